// Simulator detection against Wine registry text and a fixture Wine prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <filesystem>

#include "simulators/SimulatorPath.h"

namespace fs = std::filesystem;
using hb::winereg::Lookup;

namespace {

// Checks how simulator folders are found from Wine registry text, Windows paths, Wine prefixes and
// Steam library lists. The early tests pass text straight to the reader. The fixtures build a
// throwaway prefix on disk, write its registry files, then compare the lookup's folders with
// canonical host paths. Registry files are replaced between cases, so a result depends on what was
// written last. Two tests also change WINEPREFIX and HOME for the whole process and put them back
// at the end.
const QString kKey = QStringLiteral("Software\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0");

// Puts the header of a per-user registry file before the body, so the reader has to get past the
// version line, the comment and the #arch line before it meets a key. An empty body gives a valid
// file without keys.
std::string Reg(const std::string& body) {
  return "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-1-2-3-1000\n\n"
         "#arch=win32\n\n" +
         body;
}

// For a result other than Found, value is not compared: the test then expects the caller's string
// to be untouched.
struct ReadCase {
  const char* name;
  std::string text;
  Lookup expected;
  QString value;
};

TEST(WineRegistry, ReadsOnlyStringValuesOfTheKey) {
  // After C++ unescaping, the text still has two backslashes between key parts, as in the file,
  // while kKey has one. A match therefore proves that the reader unescapes key names. The #time
  // line stands between key and values and must be skipped.
  const std::string key = "[Software\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\10.0] 1600000000\n"
                          "#time=1d6a1b2c3d4e5f6\n";
  // The escape cases trace as follows: \x00e9 takes four hex digits and gives é, while \xe9 ends
  // early at the following backslash and gives é too. A \x with no hex digit after it yields a
  // plain x. In the zero case, FSX\0garbage ends at the zero and leaves C:\FSX. The 9.0 key comes
  // before the wanted one to show that its AppPath does not carry over into the next section.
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
    // A recognisable starting value makes an unwanted write visible; an empty start would hide a
    // reader that clears the string on failure.
    QString value = QStringLiteral("unchanged");
    EXPECT_EQ(hb::winereg::ReadString(c.text, kKey, QStringLiteral("AppPath"), value), c.expected)
        << c.name;
    if (c.expected == Lookup::Found) EXPECT_EQ(value, c.value) << c.name;
    else EXPECT_EQ(value, QStringLiteral("unchanged")) << c.name;
  }
}

// A prefix with a working c: link, a dangling e: link and no user.reg until a test writes one.
// Tests rely on that initial absence to check the result for a prefix without a registry.
class WinePrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test programs running in parallel, and tests within one
    // program, out of each other's folders.
    root_ = fs::temp_directory_path() / ("hb_wine_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an interrupted run must go first, because creating a symlink that already
    // exists throws.
    fs::remove_all(root_);
    fs::create_directories(root_ / "drive_c" / "Program Files" / "Microsoft Games" / "FSX");
    fs::create_directories(root_ / "dosdevices");
    // A relative link target is resolved from the folder holding the link, so ../drive_c leads
    // from dosdevices to root_/drive_c.
    fs::create_directory_symlink("../drive_c", root_ / "dosdevices" / "c:");
    // Creating a link does not need its target, which gives a drive that is mapped but leads
    // nowhere.
    fs::create_directory_symlink("/nonexistent-drive", root_ / "dosdevices" / "e:");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces user.reg with one holding the simulator key and the given lines, which must already
  // be in the file's escaped form. Opening with WriteOnly truncates, so nothing from an earlier
  // case survives. The file is closed when f goes out of scope, so the data is on disk before the
  // caller looks it up.
  void WriteUserReg(const std::string& appPathLine) {
    QFile f(Prefix() + "/user.reg");
    // In a helper, a failed ASSERT returns from the helper alone; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const std::string text =
        Reg("[Software\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\10.0] 1600000000\n" +
            appPathLine + "\n");
    f.write(text.data(), qint64(text.size()));
  }
  QString Prefix() const { return QString::fromStdString(root_.string()); }
  // The temporary folder may itself be reached through symlinks, and the lookup returns resolved
  // paths, so expected values have to start from the canonical form. canonical throws if drive_c
  // does not exist.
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

// Windows and Wine drop a trailing dot of an inner part and the trailing dots and blanks of the
// last one; "." and ".." are left to resolve.
TEST(WindowsPaths, PartsAsWindowsReadsThem) {
  // An inner part loses a single dot, so a.. becomes a. and not a. The last part loses the whole
  // run, so "Airplanes. ." becomes Airplanes. With a final backslash, "Air planes " counts as an
  // inner part, and its blank stays.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\SimObjects.\\Airplanes. .", "C:/SimObjects/Airplanes"},
      {"SimObjects\\Air planes \\", "SimObjects/Air planes /"},
      {"a..\\b", "a./b"},
      {"..\\x\\.", "../x/."},
      {"...\\x", ".../x"},
      {"\\\\NAS\\fsx\\", "//NAS/fsx/"},
      {"D:\\", "D:/"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(hb::AsWindowsReadsIt(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST_F(WinePrefix, EmptyWhenAnythingIsMissing) {
  // This has to come before the first WriteUserReg, while the prefix still has no registry file.
  EXPECT_EQ(hb::winereg::FindSimulatorPathInPrefix(Prefix()), QString()) << "no user.reg";
  const char* lines[] = {
      R"("AppPath"="D:\\FSX\\")",      // no link for the drive
      R"("AppPath"="E:\\FSX\\")",      // a dangling link
      R"("AppPath"="\\\\server\\fsx")",  // a share the prefix does not reach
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

// A value far longer than any folder is left out, with a note; the key's other values and the
// rest of the file are read as ever.
TEST_F(WinePrefix, OverlongValueIsLeftOutWithANote) {
  // 1 << 20 is 1,048,576 characters in one value, on one line.
  const std::string junk = "\"Junk\"=\"" + std::string(1 << 20, 'x') + "\"";
  const std::string appPath = R"("AppPath"="C:\\Program Files\\")";
  // The first case must still find AppPath after the overlong neighbour; the second loses AppPath
  // itself. In the third, the 5000 values are short and come to about 74 KB, yet AppPath behind
  // them is not reached. All three leave exactly one note.
  struct Case {
    const char* name;
    std::string lines;
    QString expected;
  } cases[] = {
      {"another value", junk + "\n" + appPath, DriveC() + "/Program Files/"},
      {"the value itself", R"("AppPath"="C:\\)" + std::string(1 << 20, 'y') + "\"", QString()},
      {"a section of many values",
       [] {
         std::string many;
         for (int i = 0; i < 5000; ++i) many += "\"V" + std::to_string(i) + "\"=\"C:\\\\\"\n";
         return many;
       }() + appPath,
       QString()},
  };
  for (const Case& c : cases) {
    WriteUserReg(c.lines);
    QStringList notes;
    const std::vector<hb::Simulator> found =
        hb::winereg::FindSimulatorsInPrefixes({Prefix()}, &notes);
    EXPECT_EQ(found.empty() ? QString() : found.front().folder, c.expected) << c.name;
    // ASSERT rather than EXPECT, since the next check indexes notes[0].
    ASSERT_EQ(notes.size(), 1) << c.name;
    // The note names the key with single backslashes, as kKey has it, not in the doubled form of
    // the file.
    EXPECT_TRUE(notes[0].startsWith("Registry key " + kKey + " in " + Prefix() + "/user.reg"))
        << notes[0].toStdString();
  }
}

// A registry file past the read bound is not read, and said so; a real one is a few MB.
TEST_F(WinePrefix, RegistryFileLargerThanTheBoundIsNotRead) {
  // A findable value at the front of the file means that the empty result below comes from the
  // size, not from missing data.
  WriteUserReg(R"("AppPath"="C:\\Program Files\\")");
  QFile f(Prefix() + "/user.reg");
  // 65 << 20 is 68,157,440 bytes, one megabyte past the 64 MB named in the note.
  ASSERT_TRUE(f.resize(qint64(65) << 20));  // sparse: nothing is written
  QStringList notes;
  EXPECT_TRUE(hb::winereg::FindSimulatorsInPrefixes({Prefix()}, &notes).empty());
  EXPECT_EQ(notes, QStringList{"Registry file " + Prefix() +
                               "/user.reg is larger than 64 MB and was not read."});
}

// The order matters: the first lookup runs without user.reg and finds nothing, then the file is
// written and the same call must find it. A result remembered from the first call would fail here.
TEST_F(WinePrefix, FindSimulatorPathReadsWinePrefixEveryCall) {
  const QByteArray saved = qgetenv("WINEPREFIX");
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", (Prefix() + "/home").toUtf8());  // no Steam there
  qputenv("WINEPREFIX", Prefix().toUtf8());
  // These checks are EXPECT, so a failed one still goes on to the lines that restore the
  // environment for later tests.
  EXPECT_EQ(hb::winereg::DefaultPrefix(), Prefix());
  EXPECT_EQ(hb::FindSimulatorPath(), QString());
  WriteUserReg(R"("AppPath"="C:\\Program Files\\")");
  EXPECT_EQ(hb::FindSimulatorPath(), DriveC() + "/Program Files/");
  qunsetenv("WINEPREFIX");
  // HOME still points into the test prefix, and QDir::homePath follows it, so the expected default
  // is a .wine folder below that.
  EXPECT_EQ(hb::winereg::DefaultPrefix(), QDir::homePath() + "/.wine");
  // WINEPREFIX is already unset at this point, so an empty saved value needs no action.
  if (!saved.isEmpty()) qputenv("WINEPREFIX", saved);
  qputenv("HOME", savedHome);
}

// Registry text as Wine writes it: key and data with every '\' doubled.
std::string Escape(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Builds a complete section with one value. The blank line at the end lets several results be
// joined with + into one registry body. Key and data are passed with single backslashes, because
// they are escaped here; the value name is written as it is.
std::string Value(const std::string& key, const std::string& name, const std::string& data) {
  return "[" + Escape(key) + "] 1600000000\n#time=1d6a1b2c3d4e5f6\n\"" + name + "\"=\"" +
         Escape(data) + "\"\n\n";
}

// The machine-wide counterpart of Reg, for system.reg; its header names Machine and a 64-bit
// prefix.
std::string MachineReg(const std::string& body) {
  return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n" + body;
}

// The same key as kKey, but as std::string for building registry text. It must keep single
// backslashes, since Value doubles them.
const std::string kBoxedKey = R"(Software\Microsoft\Microsoft Games\Flight Simulator\10.0)";
const std::string kSteamKey =
    R"(Software\Microsoft\Microsoft Games\Flight Simulator - Steam Edition\10.0)";
std::string P3dKey(int version) {
  return R"(Software\Lockheed Martin\Prepar3D v)" + std::to_string(version);
}
// Wow6432Node is where a 64-bit Windows registry keeps the machine-wide keys of 32-bit programs.
std::string P3dKey32(int version) {
  return R"(Software\Wow6432Node\Lockheed Martin\Prepar3D v)" + std::to_string(version);
}

const QString kBoxed = QStringLiteral("Microsoft Flight Simulator X");
const QString kSteam = QStringLiteral("Microsoft Flight Simulator X: Steam Edition");

// Flattens results to "name | folder" strings, which GoogleTest can compare as one list and print
// readably on failure; the order found is kept.
std::vector<std::string> Names(const std::vector<hb::Simulator>& found) {
  std::vector<std::string> out;
  for (const hb::Simulator& s : found)
    out.push_back(QString(s.name + " | " + s.folder).toStdString());
  return out;
}

// Creates the parent folders as well, so tests can write deep Steam paths directly. An existing
// file is replaced.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  QFile f(QString::fromStdString(path.string()));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.data(), qint64(text.size()));
}

// A prefix with one real folder per simulator, for tests that combine user.reg and system.reg. The
// folders matter because simulators other than boxed FSX are listed only if theirs exists. No
// registry file is written by SetUp.
class Simulators : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("hb_sims_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    prefix_ = MakePrefix(root_ / "wine");
    for (const char* folder : {"FSX", "Steam FSX", "P3D2", "P3D3", "P3D4", "P3D5", "P3D6"})
      fs::create_directories(prefix_ / "drive_c" / folder);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Expects a place without drive links, as creating one twice throws. It writes no registry file,
  // and returns its argument so that the call can initialise a path.
  static fs::path MakePrefix(const fs::path& at) {
    fs::create_directories(at / "drive_c");
    fs::create_directories(at / "dosdevices");
    fs::create_directory_symlink("../drive_c", at / "dosdevices" / "c:");
    // Z: leads to the host's root, so a value such as Z:\tmp\game can reach a folder outside
    // drive_c.
    fs::create_directory_symlink("/", at / "dosdevices" / "z:");
    return at;
  }
  // Both files are rewritten on every call. An empty argument leaves a file with just its header,
  // which clears what the previous case registered.
  void Write(const std::string& user, const std::string& machine) {
    WriteText(prefix_ / "user.reg", Reg(user));
    WriteText(prefix_ / "system.reg", MachineReg(machine));
  }
  std::vector<std::string> Found() const {
    return Names(hb::winereg::FindSimulatorsInPrefixes({Q(prefix_)}));
  }
  static QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }
  // "name | folder" with folder below drive_c.
  std::string At(const QString& name, const std::string& folder) const {
    // The folder is appended as given, so its final slash, or the lack of one, is part of the
    // comparison.
    return QString(name + " | " + Q(fs::canonical(prefix_ / "drive_c")) + "/").toStdString() +
           folder;
  }

  fs::path root_;
  fs::path prefix_;
};

TEST_F(Simulators, EachAlone) {
  struct Case {
    const char* what;
    std::string user, machine;
    std::string expected;
  };
  // The v6 value has no final backslash, and its expected folder has none either. The last two
  // cases use system.reg, where Prepar3D is read from SetupPath instead of AppPath, in the normal
  // and in the 32-bit key.
  const Case cases[] = {
      {"boxed", Value(kBoxedKey, "AppPath", R"(C:\FSX\)"), "", At(kBoxed, "FSX/")},
      {"Steam Edition", Value(kSteamKey, "AppPath", R"(C:\Steam FSX\)"), "",
       At(kSteam, "Steam FSX/")},
      {"P3D v2", Value(P3dKey(2), "AppPath", R"(C:\P3D2\)"), "", At("Prepar3D v2", "P3D2/")},
      {"P3D v3", Value(P3dKey(3), "AppPath", R"(C:\P3D3\)"), "", At("Prepar3D v3", "P3D3/")},
      {"P3D v4", Value(P3dKey(4), "AppPath", R"(C:\P3D4\)"), "", At("Prepar3D v4", "P3D4/")},
      {"P3D v5", Value(P3dKey(5), "AppPath", R"(C:\P3D5\)"), "", At("Prepar3D v5", "P3D5/")},
      {"P3D v6", Value(P3dKey(6), "AppPath", R"(C:\P3D6)"), "", At("Prepar3D v6", "P3D6")},
      {"P3D machine-wide", "", Value(P3dKey(4), "SetupPath", R"(C:\P3D4\)"),
       At("Prepar3D v4", "P3D4/")},
      {"P3D 32-bit view", "", Value(P3dKey32(3), "SetupPath", R"(C:\P3D3\)"),
       At("Prepar3D v3", "P3D3/")},
  };
  for (const Case& c : cases) {
    Write(c.user, c.machine);
    EXPECT_EQ(Found(), std::vector<std::string>{c.expected}) << c.what;
  }
}

TEST_F(Simulators, AllTogetherInOrder) {
  // The sections are deliberately out of order and split over both files, so the expected order
  // cannot come from the file: boxed FSX, Steam Edition, then Prepar3D from v6 down to v2.
  Write(Value(P3dKey(2), "AppPath", R"(C:\P3D2\)") +
            Value(kSteamKey, "AppPath", R"(C:\Steam FSX\)") +
            Value(P3dKey(5), "AppPath", R"(C:\P3D5\)") + Value(kBoxedKey, "AppPath", R"(C:\FSX\)"),
        Value(P3dKey32(4), "SetupPath", R"(C:\P3D4\)") +
            Value(P3dKey(3), "SetupPath", R"(C:\P3D3\)") +
            Value(P3dKey(6), "SetupPath", R"(C:\P3D6\)"));
  const std::vector<std::string> all{At(kBoxed, "FSX/"),         At(kSteam, "Steam FSX/"),
                                     At("Prepar3D v6", "P3D6/"), At("Prepar3D v5", "P3D5/"),
                                     At("Prepar3D v4", "P3D4/"), At("Prepar3D v3", "P3D3/"),
                                     At("Prepar3D v2", "P3D2/")};
  EXPECT_EQ(Found(), all);
  const QString driveC = Q(fs::canonical(prefix_ / "drive_c"));
  EXPECT_EQ(hb::winereg::FindSimulatorPathInPrefix(Q(prefix_)), driveC + "/FSX/");
  // Without boxed FSX the first one found stands in for it.
  Write(
      Value(P3dKey(2), "AppPath", R"(C:\P3D2\)") + Value(kSteamKey, "AppPath", R"(C:\Steam FSX\)"),
      "");
  // Prepar3D v2 is written before the Steam Edition, yet the latter wins, because the list's order
  // decides.
  EXPECT_EQ(hb::winereg::FindSimulatorPathInPrefix(Q(prefix_)), driveC + "/Steam FSX/");
}

TEST_F(Simulators, FoldersThatDoNotExist) {
  // Boxed FSX is taken as registered, as it always was; the others need their folder.
  Write(Value(kBoxedKey, "AppPath", R"(C:\Gone\)") +
            Value(kSteamKey, "AppPath", R"(C:\Gone too\)") +
            Value(P3dKey(5), "AppPath", R"(C:\Gone\P3D5\)") +
            Value(P3dKey(4), "AppPath", R"(D:\P3D4\)"),  // a drive without a link
        Value(P3dKey(5), "SetupPath", R"(C:\P3D5\)"));
  EXPECT_EQ(Found(), (std::vector<std::string>{At(kBoxed, "Gone/"), At("Prepar3D v5", "P3D5/")}));
  // One folder registered twice is listed once, under the first.
  Write(Value(kSteamKey, "AppPath", R"(C:\P3D6\)") + Value(P3dKey(6), "AppPath", R"(c:\p3d6\)"),
        "");
  EXPECT_EQ(Found(), std::vector<std::string>{At(kSteam, "P3D6/")});
}

TEST_F(Simulators, PrefixWithNone) {
  EXPECT_TRUE(Found().empty()) << "no registry files";
  // The folders named here all exist, so each entry must be rejected for its key, value name or
  // type: another version, no version, v7, a subkey, a dword, or a value name that belongs to the
  // other registry file.
  Write(
      Value(R"(Software\Microsoft\Microsoft Games\Flight Simulator\9.0)", "AppPath", R"(C:\FSX\)") +
          Value(R"(Software\Lockheed Martin\Prepar3D)", "AppPath", R"(C:\P3D2\)") +
          Value(P3dKey(7), "AppPath", R"(C:\P3D6\)") +
          Value(P3dKey(5) + R"(\Sub)", "AppPath", R"(C:\P3D5\)") + "[" + Escape(kSteamKey) +
          "] 1\n\"AppPath\"=dword:00000001\n\n" +
          Value(P3dKey(4), "SetupPath", R"(C:\P3D4\)"),  // SetupPath counts machine-wide only
      Value(P3dKey(6), "AppPath", R"(C:\P3D6\)") + Value(kBoxedKey, "AppPath", R"(C:\FSX\)"));
  EXPECT_TRUE(Found().empty());
  // A prefix folder that does not exist and an empty prefix name give no results rather than an
  // error.
  EXPECT_TRUE(hb::winereg::FindSimulatorsInPrefixes({Q(root_ / "missing"), QString()}).empty());
}

TEST_F(Simulators, ProtonPrefixThroughLibraryFolders) {
  const fs::path home = root_ / "home";
  const fs::path steamRoot = home / ".local/share/Steam";
  fs::create_directories(steamRoot / "steamapps");
  fs::create_directories(home / ".steam");
  // Both links lead to the same Steam folder, so it can be reached by several routes; the expected
  // list still has each prefix once.
  fs::create_directory_symlink(steamRoot, home / ".steam/steam");
  fs::create_directory_symlink(steamRoot, home / ".steam/root");
  const fs::path library = root_ / "games/SteamLibrary";
  const fs::path oldLibrary = root_ / "old library";
  const fs::path pfx = MakePrefix(library / "steamapps/compatdata/314160/pfx");
  const fs::path oldPfx = MakePrefix(oldLibrary / "steamapps/compatdata/314160/pfx");
  // Another game's prefix is not looked at.
  const fs::path otherPfx = MakePrefix(library / "steamapps/compatdata/1250410/pfx");
  WriteText(otherPfx / "user.reg", Reg(Value(P3dKey(6), "AppPath", R"(Z:\)")));
  const fs::path game = library / "steamapps/common/FSX";
  fs::create_directories(game);
  // The host path turns into a Windows one: Z:/tmp/x/ becomes Z:\tmp\x\, and Value then doubles
  // the backslashes for the file.
  std::string windowsGame = "Z:" + game.string() + "/";
  std::replace(windowsGame.begin(), windowsGame.end(), '/', '\\');
  WriteText(pfx / "user.reg", Reg(Value(kSteamKey, "AppPath", windowsGame)));
  // The current form, with a block per library. The first entry is the Steam folder itself, which
  // has no compatdata and so adds no prefix.
  WriteText(
      steamRoot / "steamapps/libraryfolders.vdf",
      "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steamRoot.string() +
          "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
          "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
          library.string() + "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"314160\"\t\t\"1\"\n\t\t}\n\t}\n}\n");
  // The older form, where a numbered key holds the path directly. The two named entries are not
  // libraries, and D:\SteamLibrary leads to no prefix here. The library path contains a blank,
  // which must survive the reading.
  WriteText(steamRoot / "config/libraryfolders.vdf",
            "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
            "\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"" +
                oldLibrary.string() +
                "\"\n"
                "\t\"2\"\t\t\"D:\\\\SteamLibrary\"\n}\n");
  // A file past the read bound is not read.
  const fs::path bigLibrary = MakePrefix(root_ / "big/steamapps/compatdata/314160/pfx");
  // The entry at the front is well formed and its prefix exists; the 1,048,576 blanks behind it
  // take the file past the bound. If it were read, a third prefix would show up below.
  WriteText(home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/config/libraryfolders.vdf",
            "\"LibraryFolders\" { \"1\" \"" + (root_ / "big").string() + "\" }" +
                std::string(1 << 20, ' '));

  // The library from steamapps/libraryfolders.vdf comes before the one from
  // config/libraryfolders.vdf.
  EXPECT_EQ(hb::steam::SteamPrefixes(Q(home)), (QStringList{Q(pfx), Q(oldPfx)}));
  const QByteArray saved = qgetenv("WINEPREFIX");
  const QByteArray savedHome = qgetenv("HOME");
  WriteText(prefix_ / "user.reg", Reg(Value(kBoxedKey, "AppPath", R"(C:\FSX\)")));
  qputenv("WINEPREFIX", Q(prefix_).toUtf8());
  // The Wine prefix once, though also reached as a Steam library would be.
  EXPECT_EQ(hb::winereg::WinePrefixes(Q(home)), (QStringList{Q(prefix_), Q(pfx), Q(oldPfx)}));
  qputenv("HOME", Q(home).toUtf8());
  const std::vector<std::string> expected{At(kBoxed, "FSX/"),
                                          QString(kSteam + " | " + Q(game) + "/").toStdString()};
  // Results follow the order of the prefixes: boxed FSX from WINEPREFIX, then the Steam Edition
  // from the Proton prefix, whose Z: path has become a host path again.
  EXPECT_EQ(Names(hb::FindSimulators()), expected);
  EXPECT_EQ(hb::FindSimulatorPath(), Q(fs::canonical(prefix_ / "drive_c")) + "/FSX/");
  // Only the Steam Edition under Proton: it is the simulator found (no "not found" notice).
  fs::remove(prefix_ / "user.reg");
  // Without user.reg the Wine prefix yields nothing, so the search has to carry on into the Steam
  // prefixes.
  EXPECT_EQ(hb::FindSimulatorPath(), Q(game) + "/");
  qputenv("HOME", savedHome);
  // An empty saved value is treated as a variable that was not set.
  if (saved.isEmpty())
    qunsetenv("WINEPREFIX");
  else
    qputenv("WINEPREFIX", saved);
  (void)bigLibrary;
}

TEST(SteamLibraryFolders, BothFormsReadForgivingly) {
  struct Case {
    const char* what;
    std::string text;
    QStringList expected;
  };
  // The outer name must be libraryfolders in any case, and a path counts only directly inside a
  // numbered block or as a numbered key's own value. Damaged text keeps what was complete before
  // the damage: the cut and the keyless block both still give /a, while a stray brace at the start
  // leaves nothing.
  const Case cases[] = {
      {"current form",
       "\"libraryfolders\"\n{\n \"0\"\n {\n  \"path\" \"/a\"\n  \"apps\" { \"1\" \"2\" }\n }\n"
       " \"1\" { \"path\" \"/b c\" \"label\" \"x\" }\n}\n",
       {"/a", "/b c"}},
      {"older form",
       "\"LibraryFolders\" { \"TimeNextStatsReport\" \"1\" \"1\" \"/old\" \"2\" \"/o2\" }",
       {"/old", "/o2"}},
      {"BOM, comments, conditions, bare words, escapes",
       "\xef\xbb\xbf// list\nlibraryfolders\n{\n \"0\" { path \"D:\\\\Lib\" [$WIN32] } // x\n"
       " \"1\" { \"path\" \"/q\\\"uote\" }\n}",
       {"D:\\Lib", "/q\"uote"}},
      {"another file", "\"AppState\" { \"0\" { \"path\" \"/x\" } \"1\" \"/y\" }", {}},
      {"path out of place",
       "\"libraryfolders\" { \"path\" \"/x\" \"0\" { \"sub\" { \"path\" \"/y\" } } "
       "\"name\" { \"path\" \"/z\" } }",
       {}},
      {"cut short", "\"libraryfolders\" { \"0\" { \"path\" \"/a\" } \"1\" { \"path\"", {"/a"}},
      {"stray brace", "} \"libraryfolders\" { \"1\" \"/a\" }", {}},
      {"block without a key", "\"libraryfolders\" { \"1\" \"/a\" { \"2\" \"/b\" } }", {"/a"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(hb::steam::LibraryFolders(c.text), c.expected) << c.what;

  // Nesting far past a real file's ends the reading without harm.
  std::string deep = "\"libraryfolders\" { \"1\" \"/a\" ";
  // 200,000 open blocks of six bytes make about 1.2 MB. A reader that recursed once per brace
  // could exhaust the stack here; the expected result is the /a read before the nesting, without
  // /deep.
  for (int i = 0; i < 200000; ++i) deep += "\"k\" { ";
  deep += "\"path\" \"/deep\"";
  EXPECT_EQ(hb::steam::LibraryFolders(deep), QStringList{"/a"});
}

}  // namespace
