#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "text/inifile.h"

namespace fs = std::filesystem;
using hb::ini::IniFile;

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("hb_ini_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string p = Path(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  fs::path dir_;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns off the write fault even when a test fails half-way.
struct FaultGuard {
  explicit FaultGuard(std::function<bool(const std::string&)> f) {
    hb::files::SetWriteFaultForTesting(std::move(f));
  }
  ~FaultGuard() { hb::files::SetWriteFaultForTesting(nullptr); }
};

constexpr const char* kDefault = "<default>";

struct ReadCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  const char* expected;  // kDefault when the key must read as missing
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, ReadsValueAsProfileFunctionsDo) {
  const ReadCase& c = GetParam();
  TempFolder tmp;
  const IniFile ini(tmp.Write("aircraft.cfg", c.file));
  EXPECT_EQ(ini.ReadString(c.section, c.key, kDefault), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadTest,
    ::testing::Values(
        ReadCase{"crlf", "[General]\r\natc_type=Cessna\r\natc_model=C172\r\n", "General", "atc_model", "C172"},
        ReadCase{"lf", "[General]\natc_type=Cessna\natc_model=C172\n", "General", "atc_model", "C172"},
        ReadCase{"mixed", "[a]\nx=1\r\ny=2\r\n", "a", "y", "2"},
        ReadCase{"cr only", "[a]\rx=1\ry=2", "a", "y", "2"},
        ReadCase{"no final line end", "[a]\r\nx=1\r\nlast=end", "a", "last", "end"},
        ReadCase{"blanks in header", "[ fltsim.0 ]\r\ntitle=A\r\n", "fltsim.0", "title", "A"},
        ReadCase{"tab after header", "[fltsim.0]\t \r\ntitle=A\r\n", "fltsim.0", "title", "A"},
        ReadCase{"comment after header", "[fuel]  // tanks\r\nx=1\r\n", "fuel", "x", "1"},
        ReadCase{"semicolon after header", "[LIGHTS] ; [lamps]\r\nlight.0 = 1\r\n", "lights", "light.0", "1"},
        ReadCase{"tab before equals", "[a]\r\nkey\t=\tv\r\n", "a", "key", "v"},
        ReadCase{"blanks around", "[a]\r\n  key  =   v  x  \r\n", "a", "key", "v  x"},
        ReadCase{"quoted inner quotes", "[a]\r\nd=\"Cessna II \"N\", was 1\"\r\n", "a", "d",
                 "Cessna II \"N\", was 1"},
        ReadCase{"quoted blanks kept", "[a]\r\nd= \" x \" \r\n", "a", "d", " x "},
        ReadCase{"lone quote", "[a]\r\nd=\"abc\r\n", "a", "d", "\"abc"},
        ReadCase{"empty quotes", "[a]\r\nd=\"\"\r\n", "a", "d", ""},
        ReadCase{"single quote char", "[a]\r\nd=\"\r\n", "a", "d", "\""},
        ReadCase{"empty value is not default", "[General]\r\natc_type= \r\n", "General", "atc_type", ""},
        ReadCase{"missing key", "[General]\r\natc_model=x\r\n", "General", "atc_type", kDefault},
        ReadCase{"missing section", "[General]\r\natc_model=x\r\n", "fltsim.0", "atc_model", kDefault},
        ReadCase{"other letter case", "[GENERAL]\r\nATC_TYPE=Piper\r\n", "General", "atc_type", "Piper"},
        ReadCase{"first key wins", "[General]\r\natc_type=One\r\nATC_TYPE=Two\r\n", "General", "atc_type", "One"},
        ReadCase{"first section wins", "[fltsim.2]\r\ntitle=One\r\n[fltsim.2]\r\ntitle=Two\r\n", "fltsim.2",
                 "title", "One"},
        ReadCase{"later duplicate section adds nothing", "[a]\r\nx=1\r\n[A]\r\ny=2\r\n", "a", "y", kDefault},
        ReadCase{"slash comment", "[a]\r\n//fly_by_wire = 1\r\n", "a", "//fly_by_wire", kDefault},
        ReadCase{"indented semicolon comment", "[a]\r\n  ;x=1\r\n", "a", ";x", kDefault},
        ReadCase{"hash line is a key", "[a]\r\n#x=1\r\n", "a", "#x", "1"},
        ReadCase{"inline comment stays", "[a]\r\ntexture=Red ; old colours\r\n", "a", "texture",
                 "Red ; old colours"},
        ReadCase{"equals in value", "[a]\r\nk=a=b\r\n", "a", "k", "a=b"},
        ReadCase{"banner before sections", "Banner = x\r\nMade by someone\r\n[a]\r\ny=1\r\n", "a", "Banner",
                 kDefault},
        ReadCase{"keys stay in their section", "[a]\nx=1\n[b]\ny=2\n", "a", "y", kDefault},
        ReadCase{"open bracket line is no header", "[a]\r\n[b\r\ny=2\r\n", "a", "y", "2"},
        ReadCase{"open bracket line is no key", "[a]\r\n[b=1\r\n", "a", "[b", kDefault},
        ReadCase{"windows-1252 bytes", "[a]\r\nd=Caf\xE9 \x96 \xA9\r\n", "a", "d", "Caf\xE9 \x96 \xA9"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(IniRead, NulByteIsPartOfValue) {
  TempFolder tmp;
  const IniFile ini(tmp.Write("a.cfg", std::string("[a]\r\nd=x\0y\r\n", 12)));
  EXPECT_EQ(ini.ReadString("a", "d", ""), std::string("x\0y", 3));
}

TEST(IniRead, LongValuesAreCut) {
  TempFolder tmp;
  const std::string plain(3000, 'x');
  const std::string cp1252(3000, '\xE9');
  std::string utf8;
  for (int i = 0; i < 1500; ++i) utf8 += "\xC3\xA9";  // é, 2 bytes each
  const IniFile a(tmp.Write("a.cfg", "[a]\r\nv=" + plain + "\r\nq=\"" + std::string(2047, 'y') +
                                         "\"\r\nw=" + std::string(2047, 'z') + "\r\n"));
  EXPECT_EQ(a.ReadString("a", "v", ""), std::string(2047, 'x'));
  EXPECT_EQ(a.ReadString("a", "q", ""), std::string(2047, 'y'));
  EXPECT_EQ(a.ReadString("a", "w", ""), std::string(2047, 'z'));
  const IniFile b(tmp.Write("b.cfg", "[a]\r\nv=" + cp1252 + "\r\n"));
  EXPECT_EQ(b.ReadString("a", "v", ""), std::string(2047, '\xE9'));
  // A UTF-8 file is never cut inside a character.
  const IniFile c(tmp.Write("c.cfg", "[a]\r\nv=" + utf8 + "\r\n"));
  EXPECT_EQ(c.encoding(), hb::text::Encoding::Utf8);
  EXPECT_EQ(c.ReadString("a", "v", ""), utf8.substr(0, 2046));
}

TEST(IniRead, WholeStringIsNotCut) {
  TempFolder tmp;
  const std::string longText(4125, 'd');
  const IniFile a(tmp.Write("a.cfg", "[a]\r\nv= " + longText + " \r\nq=\"" + longText + "\"\r\n"));
  EXPECT_EQ(a.ReadString("a", "v", "").size(), 2047u);
  EXPECT_EQ(a.ReadWholeString("a", "v", ""), longText);
  EXPECT_EQ(a.ReadWholeString("a", "q", ""), longText);
  EXPECT_EQ(a.ReadWholeString("a", "missing", "def"), "def");
}

// Some editors put EF BB BF before the first line: it is no part of the first section's name,
// and writing keeps it where it was.
TEST(IniRead, ByteOrderMarkBeforeTheFirstSection) {
  TempFolder tmp;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string path =
      tmp.Write("a.cfg", bom + "[fltsim.0]\r\ntitle=A\r\n[fltsim.1]\r\ntitle=B\r\n");
  IniFile ini(path);
  EXPECT_TRUE(ini.SectionExists("fltsim.0"));
  EXPECT_EQ(ini.ReadString("fltsim.0", "title", ""), "A");
  EXPECT_EQ(ini.encoding(), hb::text::Encoding::Utf8);
  ini.WriteString("fltsim.1", "title", "C");
  EXPECT_EQ(Slurp(path), bom + "[fltsim.0]\r\ntitle=A\r\n[fltsim.1]\r\ntitle=C\r\n");
  // A key line right after the mark, inside a section started later, is unaffected; a key on
  // the mark's line before any section stays in no section.
  const IniFile keyFirst(tmp.Write("b.cfg", bom + "x=1\r\n[s]\r\ny=2\r\n"));
  EXPECT_EQ(keyFirst.ReadSectionKeys("s"), std::vector<std::string>{"y"});
  // Only a leading mark counts: one inside a line is text.
  const IniFile inner(tmp.Write("c.cfg", "[s]\r\n" + bom + "k=v\r\n"));
  EXPECT_EQ(inner.ReadString("s", "k", kDefault), kDefault);
  EXPECT_EQ(inner.ReadString("s", bom + "k", kDefault), "v");
}

TEST(IniRead, KeyListingAndPresence) {
  TempFolder tmp;
  const IniFile ini(tmp.Write("aircraft.cfg",
                              "; banner\r\nowner=x\r\n"
                              "[fltsim.0]\r\n"
                              "title=A\r\n"
                              "//fly_by_wire = 1\r\n"
                              "; sim=old\r\n"
                              "a line without equals\r\n"
                              " = no name\r\n"
                              "Texture = Red\r\n"
                              "TITLE=dup\r\n"
                              "\r\n"
                              "[Empty]\r\n; only a comment\r\n"
                              "[Header]\r\n"));
  EXPECT_EQ(ini.ReadSectionKeys("FLTSIM.0"), (std::vector<std::string>{"title", "Texture", "TITLE"}));
  EXPECT_TRUE(ini.ValueExists("fltsim.0", "texture"));
  EXPECT_FALSE(ini.ValueExists("fltsim.0", "fly_by_wire"));
  EXPECT_FALSE(ini.ValueExists("fltsim.0", "//fly_by_wire"));
  EXPECT_FALSE(ini.ValueExists("fltsim.0", "a line without equals"));
  EXPECT_FALSE(ini.ValueExists("fltsim.0", ""));
  EXPECT_TRUE(ini.SectionExists("fltsim.0"));
  for (const char* absent : {"Empty", "Header", "", "General"}) {
    EXPECT_FALSE(ini.SectionExists(absent)) << absent;
    EXPECT_TRUE(ini.ReadSectionKeys(absent).empty()) << absent;
  }
}

TEST(IniRead, KeyListingStopsAt16384Bytes) {
  TempFolder tmp;
  const std::string a(8191, 'a'), b(8191, 'b');  // 8,192 bytes each with the terminator
  const IniFile ini(tmp.Write("a.cfg", "[s]\r\n" + a + "=1\r\n" + b + "=2\r\nc=3\r\nd=4\r\n"));
  EXPECT_EQ(ini.ReadSectionKeys("s"), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(ini.ValueExists("s", b));
  EXPECT_FALSE(ini.ValueExists("s", "c"));
  EXPECT_EQ(ini.ReadString("s", "c", ""), "3");  // reading is not limited by the listing

  const IniFile big(tmp.Write("b.cfg", "[s]\r\n" + std::string(16384, 'k') + "=1\r\n"));
  EXPECT_FALSE(big.SectionExists("s"));
}

TEST(IniRead, VariationEnumerationStopsAtGap) {
  TempFolder tmp;
  auto count = [](const IniFile& ini) {
    int n = 0;
    while (ini.SectionExists("fltsim." + std::to_string(n))) ++n;
    return n;
  };
  const struct {
    const char* file;
    int variations;
  } cases[] = {
      {"[fltsim.0]\r\ntitle=a\r\n[fltsim.1]\r\ntitle=b\r\n[fltsim.3]\r\ntitle=d\r\n", 2},
      {"[fltsim.1]\r\ntitle=b\r\n", 0},
      {"[fltsim.0]\r\n[fltsim.1]\r\ntitle=b\r\n", 0},
      {"[General]\r\natc_type=x\r\n[Fltsim.1]\r\ntitle=b\r\n[FLTSIM.0]\r\ntitle=a\r\n", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count(IniFile(tmp.Write("a.cfg", c.file))), c.variations) << c.file;
  }
}

TEST(IniRead, UnreadableOrMissingFileHasNoSections) {
  TempFolder tmp;
  fs::create_directories(tmp.Path("folder.cfg"));
  for (const std::string& path : {tmp.Path("missing.cfg"), tmp.Path("folder.cfg")}) {
    const IniFile ini(path);
    EXPECT_EQ(ini.ReadString("General", "atc_type", "Unknown"), "Unknown");
    EXPECT_EQ(ini.ReadInteger("Directories", "DirCount", 7), 7);
    EXPECT_FALSE(ini.SectionExists("General"));
    EXPECT_TRUE(ini.ReadSectionKeys("General").empty());
    EXPECT_TRUE(ini.bytes().empty());
    EXPECT_EQ(ini.encoding(), hb::text::Encoding::Windows1252);
  }
}

TEST(IniInteger, ProfileIntegerRule) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"1", 1},          {"0", 0},          {"-1", -1},        {"+7", 7},         {" 12 ", 12},
      {"0x1", 1},        {"0X1f", 31},      {"0x10", 16},      {"$10", 16},       {"$ff", 255},
      {"-$10", -16},     {"$FFFFFFFF", -1}, {"007", 7},        {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"0x", {}},        {"$", {}},         {"", {}},          {"yes", {}},       {"true", {}},
      {"1.0", {}},       {"1e3", {}},       {"1 2", {}},       {"-", {}},         {"0x-1", {}},
      {"0xg", {}},       {"x10", {}},       {"10h", {}},       {"2147483648", {}}, {"-2147483649", {}},
      {"$100000000", {}}, {"-0x1", {}},
  };
  for (const auto& c : cases) {
    int v = 12345;
    const bool ok = hb::ini::ParseProfileInteger(c.text, v);
    EXPECT_EQ(ok, c.value.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(v, c.value.value_or(12345)) << '"' << c.text << '"';
  }
}

TEST(IniInteger, BooleanIsIntegerNotZero) {
  TempFolder tmp;
  const IniFile ini(tmp.Write("FSXHangarbook.ini",
                              "[Debug]\r\none=1\r\nhex=0x1\r\nminus=-1\r\nzero=0\r\nword=yes\r\n"
                              "empty=\r\nquoted=\"1\"\r\n"));
  const struct {
    const char* key;
    bool withFalseDefault, withTrueDefault;
  } cases[] = {
      {"one", true, true},   {"hex", true, true},  {"minus", true, true}, {"quoted", true, true},
      {"zero", false, false}, {"word", false, true}, {"empty", false, true}, {"missing", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadBool("debug", c.key, false), c.withFalseDefault) << c.key;
    EXPECT_EQ(ini.ReadBool("debug", c.key, true), c.withTrueDefault) << c.key;
  }
  EXPECT_EQ(ini.ReadInteger("Debug", "hex", 9), 1);
  EXPECT_EQ(ini.ReadInteger("Debug", "word", 9), 9);
}

// --- writing -----------------------------------------------------------------------------

struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  std::string value;
  std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTest, ChangesOnlyTheValueBytes) {
  const WriteCase& c = GetParam();
  TempFolder tmp;
  const std::string path = tmp.Write("aircraft.cfg", c.before);
  IniFile ini(path);
  ini.WriteString(c.section, c.key, c.value);
  EXPECT_EQ(Slurp(path), c.after);
  EXPECT_EQ(ini.bytes(), c.after);
  EXPECT_EQ(ini.ReadString(c.section, c.key, kDefault), c.value);
  EXPECT_EQ(IniFile(path).ReadString(c.section, c.key, kDefault), c.value);
}

// A section as real files hold it: Windows-1252 bytes, comments, keys in other letter case.
const std::string kHead = "Banner line \xA9 Maker\r\n[fltsim.0]\r\ntitle=Caf\xE9 \x96 One\r\n";
const std::string kTail = "; comment \xE9\r\n//fly_by_wire = 1\r\n\r\n[General]\r\natc_type=Cessna\r\n";

std::string Lf(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    PresentKey, WriteTest,
    ::testing::Values(
        WriteCase{"crlf", kHead + "UI_Manufacturer = Cessna\r\n" + kTail, "fltsim.0", "ui_manufacturer",
                  "Piper \xE9", kHead + "UI_Manufacturer = Piper \xE9\r\n" + kTail},
        WriteCase{"lf", Lf(kHead) + "UI_TYPE\t=\tC172 \n" + Lf(kTail), "FLTSIM.0", "ui_type", "PA-28",
                  Lf(kHead) + "UI_TYPE\t=\tPA-28 \n" + Lf(kTail)},
        WriteCase{"mixed", Lf(kHead) + "Ui_Variation=Red\r\n" + kTail, "fltsim.0", "ui_variation",
                  "Bl\xE9u", Lf(kHead) + "Ui_Variation=Bl\xE9u\r\n" + kTail},
        WriteCase{"cr only", "[a]\rx=1\ry=2\r", "a", "x", "one", "[a]\rx=one\ry=2\r"},
        WriteCase{"no final line end", "[a]\r\nx=1\r\ny=2", "a", "y", "two", "[a]\r\nx=1\r\ny=two"},
        WriteCase{"quoted stays quoted", "[a]\r\nd = \"Old \"N\" one\"  \r\n", "a", "d", "New",
                  "[a]\r\nd = \"New\"  \r\n"},
        WriteCase{"empty value", "[a]\r\nk= \r\nn=1\r\n", "a", "k", "v", "[a]\r\nk= v\r\nn=1\r\n"},
        WriteCase{"to empty", "[a]\r\nk = v  \r\n", "a", "k", "", "[a]\r\nk =   \r\n"},
        WriteCase{"inline comment is value", "[a]\r\ntexture=Red ; x\r\n", "a", "texture", "Blue",
                  "[a]\r\ntexture=Blue\r\n"},
        WriteCase{"first duplicate", "[a]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\n", "A", "k", "9",
                  "[a]\r\nk=9\r\nK=2\r\n[a]\r\nk=3\r\n"},
        WriteCase{"quotes in new value kept", "[a]\r\nk=v\r\n", "a", "k", "\"x\"", "[a]\r\nk=\"\"x\"\"\r\n"},
        WriteCase{"longer line", "[a]\r\nk=v\r\nz=1\r\n", "a", "k", std::string(700, 'w'),
                  "[a]\r\nk=" + std::string(700, 'w') + "\r\nz=1\r\n"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

INSTANTIATE_TEST_SUITE_P(
    MissingKey, WriteTest,
    ::testing::Values(
        WriteCase{"after last line of section", "[a]\r\nx=1\r\n; note\r\n\r\n[b]\r\ny=2\r\n", "a", "n", "v",
                  "[a]\r\nx=1\r\n; note\r\nn=v\r\n\r\n[b]\r\ny=2\r\n"},
        WriteCase{"line end of that line", "[a]\nx=1\n[b]\r\ny=2\r\n", "a", "n", "v",
                  "[a]\nx=1\nn=v\n[b]\r\ny=2\r\n"},
        WriteCase{"last line without line end", "[a]\nx=1", "a", "n", "v", "[a]\nx=1\nn=v\n"},
        WriteCase{"header only", "[Debug]\r\n[Global]\r\ng=1\r\n", "debug", "DumpDB", "1",
                  "[Debug]\r\nDumpDB=1\r\n[Global]\r\ng=1\r\n"},
        WriteCase{"first of duplicate sections", "[a]\r\nx=1\r\n[a]\r\ny=1\r\n", "a", "n", "v",
                  "[a]\r\nx=1\r\nn=v\r\n[a]\r\ny=1\r\n"},
        WriteCase{"new section", "[a]\nx=1\n\n", "Global", "CSCallsign", "/x/airlines.cfg",
                  "[a]\nx=1\n\n[Global]\nCSCallsign=/x/airlines.cfg\n"},
        WriteCase{"new section no final line end", "[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        WriteCase{"empty file", "", "Directories", "DirCount", "0", "[Directories]\r\nDirCount=0\r\n"},
        WriteCase{"banner only", "banner", "a", "k", "v", "banner\r\n[a]\r\nk=v\r\n"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(IniWrite, NewFileUsesCrLf) {
  TempFolder tmp;
  const std::string path = tmp.Path("FSXHangarbook.ini");
  IniFile ini(path);
  ini.WriteInteger("Directories", "DirCount", 2);
  ini.WriteString("Directories", "Dir0", "/sim/SimObjects");
  ini.WriteBool("Debug", "DumpDB", true);
  ini.WriteBool("Debug", "Other", false);
  ini.WriteInteger("Directories", "DirCount", -5);
  EXPECT_EQ(Slurp(path),
            "[Directories]\r\nDirCount=-5\r\nDir0=/sim/SimObjects\r\n[Debug]\r\nDumpDB=1\r\nOther=0\r\n");
  EXPECT_EQ(ini.ReadInteger("Directories", "DirCount", 0), -5);
}

TEST(IniWrite, WriteValuesOnlyExistingNeverAddsKeys) {
  TempFolder tmp;
  const std::string before = "[fltsim.0]\r\ntitle=A\r\nui_type=B\r\n[fltsim.1]\r\ntitle=C\r\n";
  const std::string path = tmp.Write("aircraft.cfg", before);
  IniFile ini(path);
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"title", "A2"}, {"description", "new"}, {"UI_TYPE", "B2"}};
  int rewrites = 0;
  {
    FaultGuard count([&](const std::string&) { return ++rewrites > 0; });
    EXPECT_EQ(ini.WriteValues("fltsim.0", edits, true), 2);
  }
  EXPECT_EQ(rewrites, 1);
  EXPECT_EQ(Slurp(path), "[fltsim.0]\r\ntitle=A2\r\nui_type=B2\r\n[fltsim.1]\r\ntitle=C\r\n");
  EXPECT_EQ(ini.WriteValues("fltsim.7", edits, true), 0);
  EXPECT_EQ(ini.WriteValues("fltsim.1", edits, false), 3);
  EXPECT_EQ(Slurp(path), "[fltsim.0]\r\ntitle=A2\r\nui_type=B2\r\n[fltsim.1]\r\ntitle=A2\r\n"
                         "description=new\r\nUI_TYPE=B2\r\n");
}

TEST(IniWrite, SameValueLeavesFileUntouched) {
  TempFolder tmp;
  const std::string path = tmp.Write("aircraft.cfg", "[a]\r\nk = \"v\" \r\nn=1\r\n");
  // Whole seconds: NTFS keeps 100 ns, so a finer time would not read back the same.
  const fs::file_time_type old =
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24));
  fs::last_write_time(path, old);
  IniFile ini(path);
  ini.WriteString("a", "k", "v");
  EXPECT_EQ(ini.WriteValues("a", {{"n", "1"}, {"K", "v"}}, true), 2);
  EXPECT_EQ(fs::last_write_time(path), old);
}

TEST(IniWrite, RefusedValuesAndNamesWriteNothing) {
  TempFolder tmp;
  const std::string before = "[a]\r\nk=v\r\n";
  const std::string path = tmp.Write("a.cfg", before);
  IniFile ini(path);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"a", "k", "line\r\nbreak"}, {"a", "k", "cr\r"},   {"a", "k", "lf\n"},  {"a", "new", "x\n"},
      {"a", "", "v"},              {"a", " n", "v"},     {"a", "n=m", "v"},   {"a", ";n", "v"},
      {"a", "//n", "v"},           {"a", "[n]", "v"},    {"a", "n\r", "v"},   {"b]", "k", "v"},
      {"", "k", "v"},              {"b\n", "k", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), std::invalid_argument)
        << c.section << "/" << c.key;
  }
  // Nothing of a batch is written when one of its pairs is refused.
  EXPECT_THROW(ini.WriteValues("a", {{"k", "new"}, {"bad=", "x"}}, false), std::invalid_argument);
  EXPECT_EQ(Slurp(path), before);
  EXPECT_EQ(ini.ReadString("a", "k", ""), "v");
}

TEST(IniWrite, RefusedWriteKeepsFileAndStateAndNamesFile) {
  TempFolder tmp;
  const std::string before = "[a]\r\nk=v\r\n";
  const std::string path = tmp.Write("aircraft.cfg", before);
  IniFile ini(path);
  {
    FaultGuard guard([](const std::string&) { return false; });
    for (const auto& [key, value] : {std::pair{"k", "changed"}, std::pair{"added", "x"}}) {
      try {
        ini.WriteString("a", key, value);
        ADD_FAILURE() << "write was not refused";
      } catch (const hb::files::WriteError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_EQ(Slurp(path), before);
  EXPECT_EQ(ini.bytes(), before);
  EXPECT_EQ(ini.ReadString("a", "k", ""), "v");
  EXPECT_FALSE(ini.ValueExists("a", "added"));
  ini.WriteString("a", "k", "later");  // the object stays usable
  EXPECT_EQ(Slurp(path), "[a]\r\nk=later\r\n");
}

TEST(IniWrite, TargetFolderMissingOrFileUnreadable) {
  TempFolder tmp;
  IniFile noFolder(tmp.Path("gone/aircraft.cfg"));
  EXPECT_THROW(noFolder.WriteString("a", "k", "v"), hb::files::WriteError);
  EXPECT_FALSE(noFolder.SectionExists("a"));

  // Something that exists but cannot be read is never replaced by a file of one key.
  fs::create_directories(tmp.Path("folder.cfg/inner"));
  IniFile folder(tmp.Path("folder.cfg"));
  EXPECT_THROW(folder.WriteString("a", "k", "v"), hb::files::WriteError);
  EXPECT_TRUE(fs::is_directory(tmp.Path("folder.cfg/inner")));
}

TEST(IniWrite, WritesOnTopOfOtherWritersChanges) {
  TempFolder tmp;
  const std::string path = tmp.Write("FSXHangarbook.ini", "[Global]\r\nCSCallsign=\r\n");
  IniFile first(path);
  IniFile second(path);  // snapshot taken before the first writes
  first.WriteString("Directories", "DirCount", "1");
  second.WriteString("Global", "CSCallsign", "/a.cfg");
  EXPECT_EQ(Slurp(path), "[Global]\r\nCSCallsign=/a.cfg\r\n[Directories]\r\nDirCount=1\r\n");
}

TEST(IniReload, OnChangeRereadsWhenSizeOrTimeChanged) {
  TempFolder tmp;
  const std::string path = tmp.Write("FSXHangarbook.ini", "[Debug]\r\nDumpDB=0\r\n");
  const IniFile snapshot(path);
  const IniFile live(path, IniFile::Reload::OnChange);
  EXPECT_FALSE(live.ReadBool("Debug", "DumpDB", true));

  tmp.Write("FSXHangarbook.ini", "[Debug]\r\nDumpDB=1\r\n");  // same size: only the time differs
  fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_TRUE(live.ReadBool("Debug", "DumpDB", false));
  EXPECT_FALSE(snapshot.ReadBool("Debug", "DumpDB", true));

  tmp.Write("FSXHangarbook.ini", "[Debug]\r\nDumpDB=0x0\r\n");  // other size
  EXPECT_FALSE(live.ReadBool("Debug", "DumpDB", true));
  fs::remove(path);
  EXPECT_FALSE(live.SectionExists("Debug"));

  IniFile manual(tmp.Write("b.ini", "[a]\r\nk=1\r\n"));
  tmp.Write("b.ini", "[a]\r\nk=2\r\n");
  EXPECT_EQ(manual.ReadString("a", "k", ""), "1");
  manual.Reload();
  EXPECT_EQ(manual.ReadString("a", "k", ""), "2");
}

}  // namespace
