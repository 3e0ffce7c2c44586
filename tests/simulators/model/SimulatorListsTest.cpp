// The readers of the simulators' lists of aircraft folders, over a fake Wine prefix. The files'
// shapes follow the public ones: fsx.cfg's [Main] of the FSX SDK
// ("SimObjectPaths.0=SimObjects\Airplanes"), Prepar3D's add-ons.cfg ([Package.N]
// PATH/ACTIVE/REQUIRED/TITLE, [DiscoveryPath.N]) and add-on.xml (SimBase.Document Type="AddOnXml"
// with AddOn.Name and AddOn.Component Category/Path) of the Prepar3D SDK, simobjects.cfg's
// [Entry.N] Title/Path/Active/Required.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakePrefix.h"
#include "simulators/SimulatorLists.h"

using fixture::FakePrefix;
using hb::simulators::ListedFolder;
using hb::simulators::ListReport;

namespace {

struct Expect {
  QString folder;
  bool active;
  QString title = {};
};

void ExpectFolders(const ListReport& report, const std::vector<Expect>& expected) {
  ASSERT_EQ(report.folders.size(), expected.size()) << report.lines.join(u'\n').toStdString();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(report.folders[i].folder, expected[i].folder) << i;
    EXPECT_EQ(report.folders[i].active, expected[i].active) << i;
    if (!expected[i].title.isNull()) {
      EXPECT_EQ(report.folders[i].title, expected[i].title) << i;
    }
  }
}

int LinesWith(const ListReport& report, const QString& part) {
  int n = 0;
  for (const QString& line : report.lines) n += line.contains(part) ? 1 : 0;
  return n;
}

std::string Crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

TEST(SimulatorLists, FsxCfgNamesFoldersRelativeToTheSimulatorOrOnAnyDrive) {
  FakePrefix p;
  const QString fsx = p.Folder("pfx/drive_c/Program Files/FSX");
  for (const char* f : {"SimObjects/Airplanes", "SimObjects/Rotorcraft", "SimObjects/Boats"})
    p.Folder("pfx/drive_c/Program Files/FSX/" + QLatin1String(f));
  p.Folder("games/Add-ons/AI Traffic");
  const QString cfg = p.Write("pfx/drive_c/users/pilot/AppData/Roaming/Microsoft/FSX/fsx.cfg",
                              Crlf("[Main]\n"
                                   "User Objects=Airplane, Helicopter\n"
                                   "SimObjectPaths.0=SimObjects\\Airplanes\n"
                                   "SimObjectPaths.1=SimObjects\\Rotorcraft\n"
                                   "SimObjectPaths.3=d:\\ADD-ONS\\ai traffic\n"
                                   "SimObjectPaths.2=simobjects\\BOATS\n"
                                   "SimObjectPaths.4=X:\\Nowhere\n"
                                   "SimObjectPaths.5=\\\\server\\share\\Planes\n"
                                   "SimObjectPaths.6=SimObjects\\Missing\n"
                                   "SimObjectPaths.0=SimObjects\\Second of a name\n"
                                   "[DISPLAY]\n"
                                   "SimObjectPaths.9=Elsewhere\n"));
  const ListReport report =
      hb::simulators::ReadFsxCfg(cfg, fsx, hb::simulators::PathMap(p.Prefix()));
  // In the order of N, spelled as on disk, the drive d: link followed.
  ExpectFolders(report, {{fsx + "/SimObjects/Airplanes", true},
                         {fsx + "/SimObjects/Rotorcraft", true},
                         {fsx + "/SimObjects/Boats", true},
                         {p.DriveD() + "/Add-ons/AI Traffic", true},
                         {fsx + "/SimObjects/Missing", false}});
  EXPECT_EQ(report.folders[4].why, "missing");
  EXPECT_EQ(report.folders[0].listFile, cfg);
  EXPECT_EQ(LinesWith(report, "SimObjectPaths.4: X:\\Nowhere names no folder"), 1);
  EXPECT_EQ(LinesWith(report, "SimObjectPaths.5"), 1);
  EXPECT_EQ(LinesWith(report, "(S) List " + cfg + " (5 folders)"), 1);
}

TEST(SimulatorLists, FsxAndSteamEditionReadTheirOwnFile) {
  struct Case {
    const char* name;
    bool steamFile;  // FSX-SE/fsx_se.cfg is there (installed beside boxed FSX)
    const char* expected;
  } cases[] = {
      {"Microsoft Flight Simulator X", true, "Microsoft/FSX/fsx.cfg"},
      {"Microsoft Flight Simulator X: Steam Edition", true, "Microsoft/FSX-SE/fsx_se.cfg"},
      {"Microsoft Flight Simulator X: Steam Edition", false, "Microsoft/FSX/fsx.cfg"},
  };
  for (const Case& c : cases) {
    FakePrefix p;
    const QString fsx = p.Folder("pfx/drive_c/FSX");
    p.Folder("pfx/drive_c/FSX/Boxed");
    p.Folder("pfx/drive_c/FSX/Steam");
    p.Write("pfx/drive_c/users/pilot/AppData/Roaming/Microsoft/FSX/fsx.cfg",
            "[Main]\nSimObjectPaths.0=Boxed\n");
    if (c.steamFile)
      p.Write("pfx/drive_c/users/pilot/AppData/Roaming/Microsoft/FSX-SE/fsx_se.cfg",
              "[Main]\nSimObjectPaths.0=Steam\n");
    const ListReport report = hb::simulators::ListsOf({c.name, fsx, p.Prefix()});
    ASSERT_EQ(report.folders.size(), 1u) << c.name;
    EXPECT_EQ(report.folders[0].listFile, p.AppData() + "/" + c.expected) << c.name;
  }
}

TEST(SimulatorLists, SimObjectsCfgEntriesWithTitlesAndActive) {
  FakePrefix p;
  const QString sim = p.Folder("pfx/drive_c/Prepar3D v3");
  p.Folder("pfx/drive_c/Prepar3D v3/SimObjects/Airplanes");
  p.Folder("games/AI");
  p.Write(
      "pfx/drive_c/ProgramData/Lockheed Martin/Prepar3D v3/simobjects.cfg",
      Crlf("[Entry.0]\nTitle=Airplanes\nPath=SimObjects\\Airplanes\nActive=True\nRequired=False\n\n"
           "[Entry.2]\nTitle=No path\nActive=True\n\n"
           "[Entry.1]\nTitle=Old AI\nPath=\"D:\\AI\"\nActive=False\nRequired=False\n"));
  const ListReport report = hb::simulators::ListsOf({"Prepar3D v3", sim, p.Prefix()});
  ExpectFolders(report, {{sim + "/SimObjects/Airplanes", true, "Airplanes"},
                         {p.DriveD() + "/AI", false, "Old AI"}});
  EXPECT_EQ(report.folders[1].why, "switched off");
  EXPECT_EQ(LinesWith(report, "[Entry.2]: it names no Path"), 1);
}

TEST(SimulatorLists, Prepar3DPackagesFromAddOnsCfgAndDiscoveryFolders) {
  FakePrefix p;
  const QString sim = p.Folder("pfx/drive_c/Prepar3D v5");
  const QString addOns = p.Documents() + "/Prepar3D v5 Add-ons";
  const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Alpha: in add-ons.cfg and in the discovery folder, read once; its Scenery is no aircraft.
  p.Folder("pfx/drive_c/users/pilot/Documents/Prepar3D v5 Add-ons/Alpha/SimObjects/Airplanes");
  p.Write("pfx/drive_c/users/pilot/Documents/Prepar3D v5 Add-ons/Alpha/add-on.xml",
          std::string(kHead) +
              "<SimBase.Document Type=\"AddOnXml\" version=\"4,0\" id=\"add-on\">\n"
              "  <AddOn.Name>Alpha</AddOn.Name>\n  <AddOn.Description>Jets</AddOn.Description>\n"
              "  <AddOn.Component>\n    <Category>Scenery</Category>\n    <Path>Scenery</Path>\n"
              "  </AddOn.Component>\n"
              "  <AddOn.Component>\n    <Category>SimObjects</Category>\n"
              "    <Path>SimObjects\\Airplanes</Path>\n  </AddOn.Component>\n"
              "</SimBase.Document>\n");
  // Off: switched off in the roaming add-ons.cfg, found in the discovery folder too.
  p.Folder("pfx/drive_c/users/pilot/Documents/Prepar3D v5 Add-ons/Off/Planes");
  p.Write("pfx/drive_c/users/pilot/Documents/Prepar3D v5 Add-ons/Off/Add-On.XML",
          "<SimBase.Document><AddOn.Component><Category>simobjects</Category>"
          "<Path>Planes</Path></AddOn.Component></SimBase.Document>");
  // Beta on drive d:, an absolute component path, declared Windows-1252.
  p.Folder("games/Fleet/Beta Planes");
  p.Write("games/Packages/Beta/add-on.xml",
          "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<SimBase.Document>"
          "<AddOn.Component><Category>SimObjects</Category><Name>F\xe4hre</Name>"
          "<Path>D:\\Fleet\\Beta Planes</Path></AddOn.Component></SimBase.Document>");
  // Gamma in a discovery path add-ons.cfg names: undeclared Windows-1252, and a component
  // above its own package, which is refused.
  p.Folder("games/MoreAddOns/Gamma/Aircraft");
  p.Write("games/MoreAddOns/Gamma/add-on.xml",
          "<SimBase.Document><AddOn.Name>Gamma Caf\xe9</AddOn.Name>"
          "<AddOn.Component><Category>SimObjects</Category><Path>Aircraft</Path></AddOn.Component>"
          "<AddOn.Component><Category>SimObjects</Category><Path>..</Path></AddOn.Component>"
          "</SimBase.Document>");
  // One broken package among the good ones, and a folder without add-on.xml.
  p.Write("pfx/drive_c/users/pilot/Documents/Prepar3D v5 Add-ons/Broken/add-on.xml",
          "<SimBase.Document><AddOn.Component>");
  p.Folder("pfx/drive_c/users/pilot/Documents/Prepar3D v5 Add-ons/Plain");
  p.Write("pfx/drive_c/users/pilot/AppData/Roaming/Lockheed Martin/Prepar3D v5/add-ons.cfg",
          Crlf("[Package.0]\nPATH=C:\\users\\pilot\\Documents\\Prepar3D v5 Add-ons\\Off\n"
               "ACTIVE=false\nREQUIRED=false\nTITLE=Switched off\n"));
  p.Write("pfx/drive_c/ProgramData/Lockheed Martin/Prepar3D v5/add-ons.cfg",
          Crlf("[DiscoveryPath.0]\nPATH=D:\\MoreAddOns\nACTIVE=true\n\n"
               "[Package.1]\nPATH=D:\\Packages\\Beta\nACTIVE=true\nREQUIRED=false\nTITLE=Beta\n\n"
               "[Package.0]\nPATH=C:\\users\\pilot\\Documents\\Prepar3D v5 Add-ons\\Alpha\n"
               "ACTIVE=true\nREQUIRED=false\nTITLE=Alpha Jet\n\n"
               "[Package.2]\nPATH=Q:\\Gone\nACTIVE=true\n"));

  const ListReport report = hb::simulators::ListsOf({"Prepar3D v5", sim, p.Prefix()});
  // The simulator's order: roaming add-ons.cfg, machine-wide add-ons.cfg (by section number),
  // the Documents discovery folder, then the discovery paths the files name.
  ExpectFolders(
      report,
      {{addOns + "/Off/Planes", false, "Switched off"},
       {addOns + "/Alpha/SimObjects/Airplanes", true, "Alpha Jet"},
       {p.DriveD() + "/Fleet/Beta Planes", true, QString::fromUtf8("Beta (F\xc3\xa4hre)")},
       {p.DriveD() + "/MoreAddOns/Gamma/Aircraft", true, QString::fromUtf8("Gamma Caf\xc3\xa9")}});
  EXPECT_EQ(report.folders[0].why, "switched off");
  EXPECT_EQ(report.folders[1].listFile, addOns + "/Alpha/add-on.xml");
  EXPECT_EQ(LinesWith(report, "[Package.2]: Q:\\Gone names no folder"), 1);
  EXPECT_EQ(LinesWith(report, "Path ..: it names a folder above its package"), 1);
  EXPECT_EQ(LinesWith(report, "List " + addOns +
                                  "/Broken/add-on.xml could not be read: it is no well-formed XML"),
            1);
  EXPECT_EQ(LinesWith(report, "Plain"), 0);
}

TEST(SimulatorLists, ABrokenFileCostsOnlyItsOwnEntries) {
  FakePrefix p;
  const QString sim = p.Folder("pfx/drive_c/FSX");
  const hb::simulators::PathMap paths(p.Prefix());
  std::string deep = "<SimBase.Document>";
  for (int i = 0; i < 40; ++i) deep += "<a>";
  struct Case {
    const char* name;
    std::string bytes;  // empty: see setup
    const char* why;
  };
  const Case ini[] = {
      {"missing", {}, "(S) (-) No list"},    {"empty", "", "it is empty"},
      {"fifo", {}, "it is no regular file"}, {"huge", {}, "it is larger than 4096 KB"},
      {"folder", {}, "it is a folder"},
  };
  for (const Case& c : ini) {
    const QString file = p.Path(QStringLiteral("cfg/%1.cfg").arg(c.name));
    QDir().mkpath(p.Path("cfg"));
    const std::string native = file.toStdString();
    if (std::string(c.name) == "empty") p.Write(QStringLiteral("cfg/empty.cfg"), "");
    if (std::string(c.name) == "fifo") {
      ASSERT_EQ(::mkfifo(native.c_str(), 0600), 0);
    }
    if (std::string(c.name) == "folder") QDir().mkpath(file);
    if (std::string(c.name) == "huge") {
      p.Write(QStringLiteral("cfg/huge.cfg"), "[Main]\nSimObjectPaths.0=FSX\n");
      ASSERT_EQ(::truncate(native.c_str(), 5 << 20), 0);  // sparse: no memory, no disk
    }
    const ListReport report = hb::simulators::ReadFsxCfg(file, sim, paths);
    EXPECT_TRUE(report.folders.empty()) << c.name;
    ASSERT_EQ(report.lines.size(), 1) << c.name;
    EXPECT_TRUE(report.lines[0].contains(file) && report.lines[0].contains(QLatin1String(c.why)))
        << c.name << ": " << report.lines[0].toStdString();
  }

  const Case xml[] = {
      {"notxml", "[Package.0]\nPATH=C:\\x\n", "it is no well-formed XML"},
      {"deep", deep, "it is nested deeper than 32 levels"},
      {"root", "<Launch.Addon><Path>x</Path></Launch.Addon>", "it is no add-on file"},
      {"huge", std::string(1100 << 10, ' '), "it is larger than 1024 KB"},
  };
  hb::simulators::AddOnPackages packages(sim, paths);
  p.Folder("pfx/drive_c/Good/Planes");
  p.Write("pfx/drive_c/Good/add-on.xml",
          "<SimBase.Document><AddOn.Component><Category>SimObjects</Category><Path>Planes</Path>"
          "</AddOn.Component></SimBase.Document>");
  for (const Case& c : xml) {
    const QString folder = p.Path(QStringLiteral("xml/%1").arg(c.name));
    p.Write(QStringLiteral("xml/%1/add-on.xml").arg(c.name), c.bytes);
    packages.ReadPackage(folder, {}, true);
    EXPECT_EQ(LinesWith(packages.report(), folder + "/add-on.xml could not be read: " + c.why), 1)
        << c.name << ": " << packages.report().lines.join(u'\n').toStdString();
  }
  packages.ReadPackage(p.DriveC() + "/Good", {}, true);
  ExpectFolders(packages.report(), {{p.DriveC() + "/Good/Planes", true, "Good"}});
}

TEST(SimulatorLists, UnicodeListFilesReadAsWell) {
  FakePrefix p;
  const QString sim = p.Folder("pfx/drive_c/FSX %2");  // no placeholder in the log line
  p.Folder("pfx/drive_c/FSX %2/Jets");
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[Main]\r\nSimObjectPaths.0=Jets\r\n")) utf16 += {c, '\0'};
  const QString cfg = p.Write("%2/fsx.cfg", utf16);
  const ListReport report =
      hb::simulators::ReadFsxCfg(cfg, sim, hb::simulators::PathMap(p.Prefix()));
  ExpectFolders(report, {{sim + "/Jets", true}});
  EXPECT_EQ(report.lines, QStringList{"(S) List " + cfg + " (1 folder)"});
}

TEST(SimulatorLists, UserFoldersFromTheRegistryElseTheOneUser) {
  FakePrefix p;
  hb::simulators::UserFolders u = hb::simulators::UserFoldersOf(p.Prefix());
  EXPECT_EQ(u.appData, p.AppData());
  EXPECT_EQ(u.localAppData, p.LocalAppData());
  EXPECT_EQ(u.documents, p.Documents());
  EXPECT_EQ(u.programData, p.ProgramData());

  // A prefix without Shell Folders: its one user below drive_c/users (Public is no user).
  QFile::remove(p.Prefix() + "/user.reg");
  QFile::remove(p.Prefix() + "/system.reg");
  p.Folder("pfx/drive_c/users/Public");
  p.Folder("pfx/drive_c/users/pilot/Application Data");
  u = hb::simulators::UserFoldersOf(p.Prefix());
  EXPECT_EQ(u.appData, p.DriveC() + "/users/pilot/Application Data");
  EXPECT_EQ(u.documents, p.Documents());
  EXPECT_EQ(u.programData, p.ProgramData());
}

// One reading of a prefix serves every question of a build, from any thread; it keeps what it
// read, and the next reading sees the files as they are then.
TEST(SimulatorLists, OneRegistryReadingPerPrefix) {
  FakePrefix p;
  std::mutex mutex;
  QHash<QString, int> reads;
  hb::RegistrySnapshot::SetFileReadHookForTesting([&](const QString& file) {
    std::lock_guard<std::mutex> lock(mutex);
    ++reads[file];
  });
  const QString userReg = p.Prefix() + "/user.reg";
  const QString systemReg = p.Prefix() + "/system.reg";
  const QString fsx = p.Folder("pfx/drive_c/FSX");
  p.Write("pfx/drive_c/users/pilot/AppData/Roaming/Microsoft/FSX/fsx.cfg", "[Main]\r\n");
  {
    hb::RegistrySnapshot registry;
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i)
      askers.emplace_back([&] { registry.SimulatorsInPrefixes({p.Prefix()}); });
    for (std::thread& t : askers) t.join();
    registry.SimulatorsInPrefixes({p.Prefix() + "/"});  // spelled otherwise, the same prefix
    EXPECT_EQ(hb::simulators::UserFoldersOf(p.Prefix(), &registry).appData, p.AppData());
    const ListReport lists =
        hb::simulators::ListsOf({"Microsoft Flight Simulator X", fsx, p.Prefix()}, &registry);
    EXPECT_EQ(lists.lines.value(0), "(S) List " + p.AppData() + "/Microsoft/FSX/fsx.cfg (0 folders)");
    EXPECT_EQ(reads.value(userReg), 1);
    EXPECT_EQ(reads.value(systemReg), 1);

    p.Write("pfx/user.reg",
            "WINE REGISTRY Version 2\n\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
            "\"AppData\"=\"C:\\\\Roaming\"\n");
    EXPECT_EQ(hb::simulators::UserFoldersOf(p.Prefix(), &registry).appData, p.AppData());
    EXPECT_EQ(reads.value(userReg), 1);
  }
  hb::RegistrySnapshot next;
  EXPECT_EQ(hb::simulators::UserFoldersOf(p.Prefix(), &next).appData, p.DriveC() + "/Roaming");
  EXPECT_EQ(reads.value(userReg), 2);
  hb::RegistrySnapshot::SetFileReadHookForTesting({});
}

// Z: is / in every Wine prefix: an entry that would take in the whole machine, a whole drive,
// the user's home or everything around the simulator is left out, one line each.
TEST(SimulatorLists, AnEntryThatTakesInFarMoreThanAircraftIsNotFollowed) {
  FakePrefix p;
  std::filesystem::create_directory_symlink("/", p.Prefix().toStdString() + "/dosdevices/z:");
  const QString fsx = p.Folder("pfx/drive_c/Program Files/FSX");
  p.Folder("pfx/drive_c/Program Files/FSX/SimObjects/Airplanes");
  QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
  home.replace(u'/', u'\\');
  struct Case {
    QString value, why;
  } cases[] = {
      {"Z:\\", "the file system's root"},
      {"C:\\", "the root of drive C:"},
      {"d:\\.", "the root of drive D:"},
      {"Z:" + home, "the user's home folder"},
      {"C:\\users\\pilot", "the user's home folder"},
      {"C:\\users", "a folder above the user's home folder"},
      {"C:\\Program Files", "a folder above the simulator's folder"},
      {"..", "a folder above the simulator's folder"},
  };
  std::string cfg = "[Main]\nSimObjectPaths.0=SimObjects\\Airplanes\n";
  int n = 1;
  for (const Case& c : cases)
    cfg += "SimObjectPaths." + std::to_string(n++) + "=" + c.value.toStdString() + "\n";
  const QString file = p.Write("fsx.cfg", cfg);
  const hb::simulators::PathMap paths(p.Prefix());
  const ListReport report = hb::simulators::ReadFsxCfg(file, fsx, paths);
  ExpectFolders(report, {{fsx + "/SimObjects/Airplanes", true}});
  n = 1;
  for (const Case& c : cases) {
    const QString line = QStringLiteral("SimObjectPaths.%1: %2 names %3, which is not searched")
                             .arg(n++)
                             .arg(c.value, c.why);
    EXPECT_EQ(LinesWith(report, line), 1) << line.toStdString() << "\n"
                                          << report.lines.join(u'\n').toStdString();
  }
  EXPECT_EQ(LinesWith(report, "(S) List " + file + " (1 folder)"), 1);

  // The same for a package's component and a simobjects.cfg entry.
  p.Write("pkg/add-on.xml",
          "<SimBase.Document><AddOn.Component><Category>SimObjects</Category><Path>D:\\</Path>"
          "</AddOn.Component></SimBase.Document>");
  hb::simulators::AddOnPackages packages(fsx, paths);
  packages.ReadPackage(p.Path("pkg"), {}, true);
  EXPECT_TRUE(packages.report().folders.empty());
  EXPECT_EQ(LinesWith(packages.report(), "Path D:\\: D:\\ names the root of drive D:"), 1);
  const QString objects = p.Write("simobjects.cfg", "[Entry.0]\nTitle=All\nPath=C:\\\n");
  EXPECT_TRUE(hb::simulators::ReadSimObjectsCfg(objects, fsx, paths).folders.empty());
}

// \\server\share paths go where Wine takes them: dosdevices/unc/server/share.
TEST(SimulatorLists, NetworkPathsAreFollowedThroughTheSharesWineReaches) {
  FakePrefix p;
  const QString sim = p.Folder("pfx/drive_c/FSX");
  p.Folder("nas/fsx share/Airplanes");
  p.Folder("pfx/dosdevices/unc/NAS");
  std::filesystem::create_directory_symlink(p.Path("nas/fsx share").toStdString(),
                                            p.Prefix().toStdString() + "/dosdevices/unc/NAS/FSX");
  const QString cfg = p.Write("fsx.cfg",
                              "[Main]\n"
                              "SimObjectPaths.0=\\\\nas\\fsx\\AIRPLANES\n"
                              "SimObjectPaths.1=//NAS/fsx/Airplanes/\n"
                              "SimObjectPaths.2=\\\\?\\UNC\\NAS\\FSX\\Airplanes\n"
                              "SimObjectPaths.3=\\\\NAS\\fsx\\Helicopters\n"
                              "SimObjectPaths.4=\\\\Other\\share\\Planes\n"
                              "SimObjectPaths.5=\\\\NAS\n");
  const ListReport report =
      hb::simulators::ReadFsxCfg(cfg, sim, hb::simulators::PathMap(p.Prefix()));
  const QString share = p.Path("nas/fsx share");
  ExpectFolders(report, {{share + "/Airplanes", true},
                         {share + "/Airplanes", true},
                         {share + "/Airplanes", true},
                         {share + "/Helicopters", false}});
  EXPECT_EQ(LinesWith(report, "SimObjectPaths.4: \\\\Other\\share\\Planes names no folder"), 1);
  EXPECT_EQ(LinesWith(report, "SimObjectPaths.5: \\\\NAS names no folder"), 1);
}

// add-on.xml elements match ignoring letter case, like its root; a package that names no
// aircraft folder says why. Path parts lose trailing dots and blanks as on Windows.
TEST(SimulatorLists, AddOnElementsInAnyCaseAndWhyAPackageGaveNoFolder) {
  FakePrefix p;
  const QString sim = p.Folder("pfx/drive_c/P3D");
  p.Folder("pfx/drive_c/Pkgs/lower/SimObjects/Airplanes");
  p.Write("pfx/drive_c/Pkgs/lower/add-on.xml",
          "<simbase.document><addon.name>Lower</addon.name><addon.component>"
          "<category>simobjects</category><path>SimObjects.\\Airplanes . </path>"
          "</addon.component></simbase.document>");
  struct Case {
    const char* name;
    const char* body;
    const char* why;
  } cases[] = {
      {"none", "<AddOn.Name>x</AddOn.Name>", "it holds no AddOn.Component"},
      {"scenery",
       "<AddOn.Component><Category>Scenery</Category><Path>S</Path></AddOn.Component>",
       "its one AddOn.Component is not of Category SimObjects"},
      {"twoOther",
       "<AddOn.Component><Category>Scenery</Category></AddOn.Component>"
       "<AddOn.Component><Category>Effects</Category></AddOn.Component>",
       "none of its 2 AddOn.Component elements is of Category SimObjects"},
      {"nopath", "<AddOn.Component><Category>SimObjects</Category></AddOn.Component>",
       "its SimObjects component names no Path"},
  };
  hb::simulators::AddOnPackages packages(sim, hb::simulators::PathMap(p.Prefix()));
  packages.ReadPackage(p.DriveC() + "/Pkgs/lower", {}, true);
  for (const Case& c : cases) {
    p.Write(QStringLiteral("pfx/drive_c/Pkgs/%1/add-on.xml").arg(c.name),
            std::string("<SimBase.Document>") + c.body + "</SimBase.Document>");
    packages.ReadPackage(p.DriveC() + "/Pkgs/" + c.name, {}, true);
    const QString file = p.DriveC() + "/Pkgs/" + c.name + "/add-on.xml";
    EXPECT_EQ(LinesWith(packages.report(), "(S) (-) " + file + " names no aircraft folder: " + c.why),
              1)
        << c.name << ": " << packages.report().lines.join(u'\n').toStdString();
  }
  ExpectFolders(packages.report(),
                {{p.DriveC() + "/Pkgs/lower/SimObjects/Airplanes", true, "Lower"}});
  EXPECT_EQ(LinesWith(packages.report(), "names no aircraft folder"), 4);
}
