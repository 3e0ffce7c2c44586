#include "text/textcodec.h"

#include <gtest/gtest.h>

#include <string>

using hb::text::Decode;
using hb::text::DetectEncoding;
using hb::text::Encode;
using hb::text::Encoding;

namespace {

std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace

TEST(TextCodec, Windows1252TableIncludingUndefinedBytes) {
  struct Case {
    unsigned char byte;
    char16_t ch;
  } cases[] = {
      {0x41, u'A'},    {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D},
      {0x8F, 0x008F},  {0x90, 0x0090}, {0x92, 0x2019}, {0x96, 0x2013}, {0x99, 0x2122},
      {0x9D, 0x009D},  {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xA9, 0x00A9}, {0xE4, 0x00E4},
      {0xFF, 0x00FF},  {0x00, 0x0000},
  };
  for (const Case& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.byte));
    EXPECT_EQ(Decode(byte, Encoding::Windows1252), std::u16string(1, c.ch));
    EXPECT_EQ(Encode(std::u16string(1, c.ch), Encoding::Windows1252), byte);
  }
}

TEST(TextCodec, EveryByteSurvivesWindows1252) {
  const std::string all = AllBytes();
  EXPECT_EQ(DetectEncoding(all), Encoding::Windows1252);
  const std::u16string text = Decode(all);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(Encode(text, Encoding::Windows1252), all);
}

TEST(TextCodec, DetectsOnlyValidNonAsciiUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    Encoding expected;
  } cases[] = {
      {"empty", "", Encoding::Windows1252},
      {"ascii", "title=Cessna 172", Encoding::Windows1252},
      {"utf8 e-acute", "A\xC3\xA9ro", Encoding::Utf8},
      {"utf8 euro", "\xE2\x82\xAC", Encoding::Utf8},
      {"utf8 4-byte", "\xF0\x9F\x9B\xA9", Encoding::Utf8},
      {"utf8 max", "\xF4\x8F\xBF\xBF", Encoding::Utf8},
      {"1252 e-acute", "A\xE9ro", Encoding::Windows1252},
      {"1252 en dash", "a \x96 b", Encoding::Windows1252},
      {"overlong slash", "\xC0\xAF", Encoding::Windows1252},
      {"overlong 3-byte", "\xE0\x80\xAF", Encoding::Windows1252},
      {"overlong 4-byte", "\xF0\x80\x80\xAF", Encoding::Windows1252},
      {"surrogate", "\xED\xA0\x80", Encoding::Windows1252},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Encoding::Windows1252},
      {"F5 lead", "\xF5\x80\x80\x80", Encoding::Windows1252},
      {"truncated at end", "ok \xE2\x82", Encoding::Windows1252},
      {"lone continuation", "\x80", Encoding::Windows1252},
      {"valid then invalid", "\xC3\xA9\xE9", Encoding::Windows1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectEncoding(c.bytes), c.expected);
    // Whatever the detection, encoding back in that encoding gives the same bytes.
    EXPECT_EQ(Encode(Decode(c.bytes), c.expected), c.bytes);
  }
}

TEST(TextCodec, Utf8DecodesToUtf16WithSurrogatePairs) {
  EXPECT_EQ(Decode("A\xC3\xA9ro"), u"A\u00E9ro");
  EXPECT_EQ(Decode("\xF0\x9F\x9B\xA9"), u"\U0001F6E9");
  EXPECT_EQ(hb::text::ToUtf8(u"\U0001F6E9\u20AC"), "\xF0\x9F\x9B\xA9\xE2\x82\xAC");
}

TEST(TextCodec, InvalidUtf8BecomesOneReplacementPerMaximalSubpart) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"a\xE2\x82" "b", u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE9t\xE9", u"\uFFFDt\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(hb::text::FromUtf8(c.bytes), c.expected);
  }
}

TEST(TextCodec, UnencodableCharacters) {
  EXPECT_EQ(Encode(u"\u65E5\u20AC\u00E9", Encoding::Windows1252), "?\x80\xE9");
  // C1 controls other than the five undefined bytes have no byte of their own.
  EXPECT_EQ(Encode(u"\u0080\u0081", Encoding::Windows1252), "?\x81");
  const std::u16string lone = {0xD800, u'x', 0xDC00};
  EXPECT_EQ(hb::text::ToUtf8(lone), "\xEF\xBF\xBDx\xEF\xBF\xBD");
  // Named once each, in order of first appearance; a surrogate pair is one character.
  EXPECT_EQ(hb::text::Unencodable(u"\u0141\u00F3d\u017A\u2192\u20AC\u0141", Encoding::Windows1252),
            u"\u0141\u017A\u2192");
  EXPECT_EQ(hb::text::Unencodable(u"a\U0001F600\u00E9", Encoding::Windows1252), u"\U0001F600");
  EXPECT_EQ(hb::text::Unencodable(u"\u0141\U0001F600", Encoding::Utf8), u"");
  EXPECT_EQ(hb::text::Unencodable(lone, Encoding::Utf8), lone.substr(0, 1) + lone.substr(2));
  EXPECT_EQ(hb::text::Unencodable(u"\u0081\u009D plain", Encoding::Windows1252), u"");
}

TEST(TextCodec, ByteOrderMark) {
  EXPECT_TRUE(hb::text::HasUtf8Bom("\xEF\xBB\xBFx"));
  EXPECT_FALSE(hb::text::HasUtf8Bom("\xEF\xBBx"));
  EXPECT_EQ(hb::text::WithoutUtf8Bom("\xEF\xBB\xBFx"), "x");
  EXPECT_EQ(hb::text::WithoutUtf8Bom("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
  // The mark alone makes a file of plain ASCII UTF-8.
  EXPECT_EQ(DetectEncoding("\xEF\xBB\xBF[a]\r\n"), Encoding::Utf8);
}
