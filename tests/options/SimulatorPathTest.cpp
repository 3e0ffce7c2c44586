// Simulator detection against Wine registry text and a fixture Wine prefix.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <unistd.h>

#include "hb/SimulatorPath.h"

namespace fs = std::filesystem;
using hb::winereg::Lookup;

namespace {

const QString kKey = QStringLiteral("Software\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0");

std::string Reg(const std::string& body) {
  return "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-1-2-3-1000\n\n"
         "#arch=win32\n\n" +
         body;
}

struct ReadCase {
  const char* name;
  std::string text;
  Lookup expected;
  QString value;
};

TEST(WineRegistry, ReadsOnlyStringValuesOfTheKey) {
  const std::string key = "[Software\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\10.0] 1600000000\n"
                          "#time=1d6a1b2c3d4e5f6\n";
  const ReadCase cases[] = {
      {"plain", Reg(key + "\"AppPath\"=\"C:\\\\FSX\\\\\"\n"), Lookup::Found, "C:\\FSX\\"},
      {"expandable, not expanded", Reg(key + "\"AppPath\"=str(2):\"%ProgramFiles%\\\\FSX\"\n"),
       Lookup::Found, "%ProgramFiles%\\FSX"},
      {"names ignore case",
       Reg("[software\\\\MICROSOFT\\\\Microsoft Games\\\\Flight Simulator\\\\10.0] 1\n"
           "\"apppath\"=\"D:\\\\Games\"\n"),
       Lookup::Found, "D:\\Games"},
      {"escaped key name",
       Reg("[\\x53oftware\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\10.0] 1\n"
           "\"AppPath\"=\"E:\\\\FSX\"\n"),
       Lookup::Found, "E:\\FSX"},
      {"escapes", Reg(key + "\"AppPath\"=\"C:\\\\Jeux \\\"X\\\" \\x00e9t\\xe9\\\\\"\n"),
       Lookup::Found, QString::fromUtf8("C:\\Jeux \"X\" \xc3\xa9t\xc3\xa9\\")},
      {"\\x before a non-ASCII letter", Reg(key + "\"AppPath\"=\"C:\\\\\\x\xc3\xa9\"\n"), Lookup::Found,
       QString::fromUtf8("C:\\x\xc3\xa9")},
      {"cut at zero", Reg(key + "\"AppPath\"=\"C:\\\\FSX\\0garbage\"\n"), Lookup::Found, "C:\\FSX"},
      {"empty", Reg(key + "\"AppPath\"=\"\"\n"), Lookup::Found, ""},
      {"CR LF lines", Reg(key + "\"Other\"=dword:00000001\r\n\"AppPath\"=\"C:\\\\A\\\\\"\r\n"),
       Lookup::Found, "C:\\A\\"},
      {"hex(2) form", Reg(key + "\"AppPath\"=hex(2):43,00,3a,00,00,00\n"), Lookup::NotAString, ""},
      {"dword", Reg(key + "\"AppPath\"=dword:00000001\n"), Lookup::NotAString, ""},
      {"multi-string", Reg(key + "\"AppPath\"=str(7):\"C:\\\\FSX\\0\"\n"), Lookup::NotAString, ""},
      {"value missing", Reg(key + "\"SetupPath\"=\"C:\\\\FSX\"\n"), Lookup::NoValue, ""},
      {"value of another key",
       Reg("[Software\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\9.0] 1\n"
           "\"AppPath\"=\"C:\\\\FS9\"\n" + key + "\"Language\"=\"en\"\n"),
       Lookup::NoValue, ""},
      {"subkey does not count",
       Reg("[Software\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\10.0\\\\Sub] 1\n"
           "\"AppPath\"=\"C:\\\\FSX\"\n"),
       Lookup::NoKey, ""},
      {"no key", Reg(""), Lookup::NoKey, ""},
      {"unterminated", Reg(key + "\"AppPath\"=\"C:\\\\FSX\n"), Lookup::NotAString, ""},
  };
  for (const ReadCase& c : cases) {
    QString value = QStringLiteral("unchanged");
    EXPECT_EQ(hb::winereg::ReadString(c.text, kKey, QStringLiteral("AppPath"), value), c.expected)
        << c.name;
    if (c.expected == Lookup::Found) EXPECT_EQ(value, c.value) << c.name;
    else EXPECT_EQ(value, QStringLiteral("unchanged")) << c.name;
  }
}

class WinePrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("hb_wine_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "drive_c" / "Program Files" / "Microsoft Games" / "FSX");
    fs::create_directories(root_ / "dosdevices");
    fs::create_directory_symlink("../drive_c", root_ / "dosdevices" / "c:");
    fs::create_directory_symlink("/nonexistent-drive", root_ / "dosdevices" / "e:");
  }
  void TearDown() override { fs::remove_all(root_); }

  void WriteUserReg(const std::string& appPathLine) {
    QFile f(Prefix() + "/user.reg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const std::string text =
        Reg("[Software\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\10.0] 1600000000\n" +
            appPathLine + "\n");
    f.write(text.data(), qint64(text.size()));
  }
  QString Prefix() const { return QString::fromStdString(root_.string()); }
  QString DriveC() const {
    return QString::fromStdString(fs::canonical(root_ / "drive_c").string());
  }

  fs::path root_;
};

TEST_F(WinePrefix, ConvertsThroughTheDriveLink) {
  struct Case {
    const char* line;
    QString expected;  // relative to drive_c; empty = not found
  } cases[] = {
      {R"("AppPath"="C:\\Program Files\\Microsoft Games\\FSX\\")", "/Program Files/Microsoft Games/FSX/"},
      {R"("AppPath"="C:\\Program Files\\Microsoft Games\\FSX")", "/Program Files/Microsoft Games/FSX"},
      {R"("AppPath"="c:\\PROGRAM FILES\\microsoft games\\fsx\\")", "/Program Files/Microsoft Games/FSX/"},
      {R"("AppPath"="C:\\Program Files\\Missing\\")", "/Program Files/Missing/"},
      {R"("AppPath"="C:\\")", "/"},
      {R"("AppPath"="C:/Program Files/")", "/Program Files/"},
  };
  for (const Case& c : cases) {
    WriteUserReg(c.line);
    EXPECT_EQ(hb::winereg::FindSimulatorPathInPrefix(Prefix()), DriveC() + c.expected) << c.line;
  }
}

TEST_F(WinePrefix, EmptyWhenAnythingIsMissing) {
  EXPECT_EQ(hb::winereg::FindSimulatorPathInPrefix(Prefix()), QString()) << "no user.reg";
  const char* lines[] = {
      R"("AppPath"="D:\\FSX\\")",      // no link for the drive
      R"("AppPath"="E:\\FSX\\")",      // a dangling link
      R"("AppPath"="\\\\server\\fsx")",  // no drive letter
      R"("AppPath"="")",
      R"("AppPath"=dword:00000001)",
      R"("Path"="C:\\FSX")",
  };
  for (const char* line : lines) {
    WriteUserReg(line);
    EXPECT_EQ(hb::winereg::FindSimulatorPathInPrefix(Prefix()), QString()) << line;
  }
  EXPECT_EQ(hb::winereg::FindSimulatorPathInPrefix(Prefix() + "/missing"), QString());
}

TEST_F(WinePrefix, FindSimulatorPathReadsWinePrefixEveryCall) {
  const QByteArray saved = qgetenv("WINEPREFIX");
  qputenv("WINEPREFIX", Prefix().toUtf8());
  EXPECT_EQ(hb::winereg::DefaultPrefix(), Prefix());
  EXPECT_EQ(hb::FindSimulatorPath(), QString());
  WriteUserReg(R"("AppPath"="C:\\Program Files\\")");
  EXPECT_EQ(hb::FindSimulatorPath(), DriveC() + "/Program Files/");
  qunsetenv("WINEPREFIX");
  EXPECT_EQ(hb::winereg::DefaultPrefix(), QDir::homePath() + "/.wine");
  if (!saved.isEmpty()) qputenv("WINEPREFIX", saved);
}

}  // namespace
