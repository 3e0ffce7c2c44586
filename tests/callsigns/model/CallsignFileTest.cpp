// Reading and writing the callsign file: line ends, zero bytes, encodings, groups.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "callsigns/CallsignFile.h"
#include "files/files.h"

using namespace hb::callsigns;

namespace {

std::string Bytes(const char* s, std::size_t n) { return std::string(s, n); }

TEST(CallsignFile, SplitsAtEveryLineEndAndWritesCrLf) {
  struct Case {
    const char* name;
    std::string in;
    QStringList lines;
    std::string out;
  } cases[] = {
      {"CR LF", "Alpha\r\nbravo\r\n", {"Alpha", "bravo"}, "Alpha\r\nbravo\r\n"},
      {"lone LF", "Alpha\nbravo\n", {"Alpha", "bravo"}, "Alpha\r\nbravo\r\n"},
      {"lone CR", "Alpha\rbravo", {"Alpha", "bravo"}, "Alpha\r\nbravo\r\n"},
      {"mixed, blank lines kept", "A\n\r\n\rB\r\r\n", {"A", "", "", "B", ""},
       "A\r\n\r\n\r\nB\r\n\r\n"},
      {"LF CR is two ends", "A\n\rB", {"A", "", "B"}, "A\r\n\r\nB\r\n"},
      {"untrimmed", "  spaced \t\r\n", {"  spaced \t"}, "  spaced \t\r\n"},
      {"empty file", "", {}, ""},
      {"zero byte kept with what follows", Bytes("AB\0CD\nEF\n", 9),
       {QString::fromUtf16(u"AB\0CD", 5), "EF"}, Bytes("AB\0CD\r\nEF\r\n", 11)},
  };
  for (const Case& c : cases) {
    CallsignText t = SplitLines(c.in);
    EXPECT_EQ(t.lines, c.lines) << c.name;
    EXPECT_EQ(JoinLines(t.lines, t.encoding, t.asciiOnly), c.out) << c.name;
  }
}

TEST(CallsignFile, KeepsTheBytesOfEitherEncoding) {
  const std::string w1252 = "Caf\xe9 A\xe9ro,\x81\x9d\x80\r\n";       // not UTF-8
  const std::string utf8 = "Caf\xc3\xa9 \xe2\x82\xac\r\n";             // valid UTF-8
  for (const std::string& in : {w1252, utf8}) {
    CallsignText t = SplitLines(in);
    EXPECT_EQ(JoinLines(t.lines, t.encoding, t.asciiOnly), in);
  }
  CallsignText t = SplitLines(w1252);
  EXPECT_EQ(t.lines.first().left(4), QString::fromUtf8("Caf\xc3\xa9"));
  // Typed text a plain ASCII file cannot hold in Windows-1252 turns the file into UTF-8.
  CallsignText ascii = SplitLines("KLM\r\n");
  ascii.lines << QString::fromUtf8("\xd0\x90\xd1\x8d\xd1\x80\xd0\xbe\xd1\x84\xd0\xbb\xd0\xbe\xd1\x82");
  EXPECT_EQ(JoinLines(ascii.lines, ascii.encoding, ascii.asciiOnly),
            "KLM\r\n\xd0\x90\xd1\x8d\xd1\x80\xd0\xbe\xd1\x84\xd0\xbb\xd0\xbe\xd1\x82\r\n");
}

TEST(CallsignFile, GroupsByAsciiFirstLetter) {
  const std::pair<QString, int> cases[] = {
      {"Air France", 1}, {"zulu", 26}, {"united", 21}, {"Zz", 26}, {"1Time", 27},
      {" Blank", 27}, {QString::fromUtf8("\xc3\x89toile"), 27}, {"", 27}, {"[Section]", 27},
      {"@", 27}, {"`", 27}, {"{", 27},
  };
  for (const auto& [caption, group] : cases) EXPECT_EQ(GroupOf(caption), group) << caption.toStdString();
}

TEST(CallsignFile, WritesAtomicallyAndKeepsTheOldFileOnRefusal) {
  QTemporaryDir dir;
  const QString path = dir.filePath("airlines.cfg");
  CallsignText t;
  EXPECT_EQ(LoadFile(path, t), Load::Unreadable);
  hb::files::AtomicWriteFile(path.toStdString(), "Old\n");
  ASSERT_EQ(LoadFile(path, t), Load::Read);
  t.lines << "New";
  hb::files::SetWriteFaultForTesting([](const std::string&) { return false; });
  EXPECT_THROW(WriteFile(path, t.lines, t.encoding, t.asciiOnly), hb::files::WriteError);
  hb::files::SetWriteFaultForTesting({});
  EXPECT_EQ(*hb::files::ReadFile(path.toStdString()), "Old\n");
  WriteFile(path, t.lines, t.encoding, t.asciiOnly);
  EXPECT_EQ(*hb::files::ReadFile(path.toStdString()), "Old\r\nNew\r\n");
}

// A file past the bound is not read at all, a sparse giant one included.
TEST(CallsignFile, LargerThanTheBoundIsNotRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath("airlines.cfg");
  std::string atBound(kMaxFileSize, 'A');
  atBound[kMaxFileSize - 2] = '\r';
  atBound[kMaxFileSize - 1] = '\n';
  hb::files::AtomicWriteFile(path.toStdString(), atBound);
  CallsignText t;
  ASSERT_EQ(LoadFile(path, t), Load::Read);
  EXPECT_EQ(t.lines.size(), 1);
  hb::files::AtomicWriteFile(path.toStdString(), atBound + "B");
  EXPECT_EQ(LoadFile(path, t), Load::TooLarge);
  EXPECT_TRUE(t.lines.isEmpty());
  QFile sparse(path);
  ASSERT_TRUE(sparse.resize(48ll << 20));
  EXPECT_EQ(LoadFile(path, t), Load::TooLarge);
}

}  // namespace
