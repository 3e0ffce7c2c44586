#include "text/TextHelpers.h"

#include <gtest/gtest.h>

#include "text/textcodec.h"

using namespace hb;

namespace {
std::string U8(const std::u16string& s) { return text::ToUtf8(s); }
}  // namespace

TEST(TextHelpers, Trim) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"", u""},
      {u" \t\r\n", u""},
      {u"  a b  ", u"a b"},
      {u"\x01x\x1F", u"x"},
      {u"\u00A0x\u00A0", u"\u00A0x\u00A0"},  // no-break space is above code 32
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in), c.out) << U8(c.in);
  }
}

TEST(TextHelpers, SplitFirst) {
  struct Case {
    std::u16string rest, delimiter, head, restAfter;
  } cases[] = {
      {u"key=value=more", u"=", u"key", u"value=more"},
      {u"novalue", u"=", u"novalue", u""},
      {u"", u"=", u"", u""},
      {u"=v", u"=", u"", u"v"},
      {u"k=", u"=", u"k", u""},
      {u"a::b::c", u"::", u"a", u"b::c"},
      {u"abc", u"", u"abc", u""},
  };
  for (const Case& c : cases) {
    std::u16string rest = c.rest;
    EXPECT_EQ(SplitFirst(rest, c.delimiter), c.head) << U8(c.rest);
    EXPECT_EQ(rest, c.restAfter) << U8(c.rest);
  }
}

TEST(TextHelpers, ReplaceAll) {
  struct Case {
    std::u16string pattern, replacement, source, expected;
  } cases[] = {
      {u"{WARNMSG}", u"Set up!", u"<p>{WARNMSG}</p>", u"<p>Set up!</p>"},
      {u"{WARNMSG}", u"x", u"{WARNMSG}-{WARNMSG}", u"x-x"},
      {u"{A}", u"[{A}]", u"{A}{A}", u"[{A}][{A}]"},
      {u"Mcd", u"McD", u"Mcd MCD mcd McD mCd", u"McD MCD mcd McD mCd"},
      {u"", u"x", u"abc", u"abc"},
      {u"zz", u"x", u"abc", u"abc"},
      {u"b", u"", u"abba", u"aa"},
      {u"aa", u"b", u"aaa", u"ba"},
      {u"abc", u"x", u"abc", u"x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAll(c.pattern, c.replacement, c.source), c.expected) << U8(c.source);
  }
}

TEST(TextHelpers, LeftPart) {
  struct Case {
    std::u16string text;
    int count;
    std::u16string expected;
  } cases[] = {
      {u"@logo.png", 1, u"@"}, {u"", 1, u""},        {u"abc", 0, u""},
      {u"abc", -5, u""},       {u"abc", 3, u"abc"},  {u"abc", 99, u"abc"},
      {u"abc", 2, u"ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LeftPart(c.text, c.count), c.expected) << U8(c.text) << " " << c.count;
  }
}

TEST(TextHelpers, IsBlank) {
  EXPECT_TRUE(IsBlank(u""));
  EXPECT_TRUE(IsBlank(u" \t\r\n \t"));
  EXPECT_FALSE(IsBlank(u"."));
  EXPECT_FALSE(IsBlank(u"  \u00A0 "));
}

TEST(TextHelpers, SameTrimmedText) {
  struct Case {
    std::u16string a, b;
    bool same;
  } cases[] = {
      {u" AIRCRAFT.cfg", u"aircraft.cfg", true},
      {u"fltsim.0\t", u"FLTSIM.0", true},
      {u"", u"  ", true},
      {u"\u00C4", u"\u00E4", false},        // A umlaut: only A-Z fold
      {u"\u00C4", u"\u00C4", true},
      {u"ab", u"a b", false},
      {u"abc", u"ab", false},
      {u"[", u"{", false},                    // neighbours of A-Z do not fold
      {u"@", u"`", false},
      {u"\u65E5", u"\u672C", false},          // outside the code page: not both '?'
      {u"?", u"\u65E5", false},
      {u"Texture.Red", u"texture.RED", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameTrimmedText(c.a, c.b), c.same) << U8(c.a) << " | " << U8(c.b);
    EXPECT_EQ(SameTrimmedText(c.b, c.a), c.same) << U8(c.b) << " | " << U8(c.a);
  }
}
