#pragma once
// The simulators' own lists of aircraft folders, read as the simulators read them:
//  - FSX and its Steam Edition: [Main] SimObjectPaths.N of the user's fsx.cfg (the Steam
//    Edition installed beside boxed FSX keeps FSX-SE/fsx_se.cfg instead), each relative to the
//    simulator's folder or absolute;
//  - Prepar3D: the [Entry.N] Title/Path/Active of simobjects.cfg (v2, v3), and the add-on
//    packages of v3.3 and later: [Package.N] PATH/ACTIVE/TITLE and [DiscoveryPath.N] PATH/ACTIVE
//    of the add-ons.cfg files (per user local and roaming, then machine-wide), and every subfolder
//    of the discovery folders (Documents/Prepar3D vN Add-ons, Documents/Prepar3D vN Files/add-ons
//    and those the add-ons.cfg files name) that holds an add-on.xml; each package's
//    AddOn.Component elements of Category SimObjects name a Path, relative to the package's
//    folder or absolute.
// Windows paths in these files are mapped into the Wine prefix through its dosdevices links
// (any drive letter it defines); on Windows they are used as they stand. Every file is read
// through a size bound (XML also a nesting bound) no real file comes near; a file that is
// missing, empty, no regular file, too large or malformed costs only its own entries, and each
// such file or entry gets a log line. Nothing here writes anything. Qt Core only.
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "simulators/SimulatorPath.h"

namespace hb::simulators {

// One folder a list names.
struct ListedFolder {
  QString folder;      // native path (the spelling on disk where it exists)
  QString listFile;    // the file that names it: fsx.cfg, simobjects.cfg, add-ons.cfg or add-on.xml
  QString title;       // entry or package title; empty where the list has none (fsx.cfg)
  bool active = true;  // the simulator loads it
  QString why;         // why an inactive folder is inactive ("switched off", "missing")
};

struct ListReport {
  std::vector<ListedFolder> folders;
  QStringList lines;  // for the event log: what was read, and every file or entry that failed
  bool full = false;  // the folder bound was reached (said once in lines)
};

// Bounds no real file comes near: list files are a few kilobytes, nested a few levels.
inline constexpr qint64 kListFileLimit = 4 << 20;
inline constexpr qint64 kAddOnFileLimit = 1 << 20;
inline constexpr int kXmlDepthLimit = 32;
inline constexpr int kFolderLimit = 4096;     // folders one simulator's lists may name
inline constexpr int kDiscoveryLimit = 4096;  // subfolders looked at in one discovery folder

// Turns the paths of a simulator's files into native ones.
class PathMap {
 public:
  // prefix: the Wine prefix (on Windows ignored: paths stand as they are).
  explicit PathMap(QString prefix) : prefix_(std::move(prefix)) {}
  // path: absolute ("X:\..."), or relative to base, a native folder. Empty when it names
  // nothing on this machine (a drive the prefix does not define, a network path).
  QString Native(const QString& path, const QString& base) const;
  const QString& prefix() const { return prefix_; }
  // Why a native folder a list names is not followed, or empty when it may be: the file
  // system's root, a drive's root (Z: is the whole machine in every Wine prefix), the user's
  // home or a folder above it, or a folder above the simulator's folder. Each would take in
  // far more than aircraft.
  QString TooWide(const QString& folder, const QString& simulatorFolder) const;

 private:
  QString prefix_;
  mutable std::optional<std::vector<std::pair<QString, QString>>> driveRoots_;  // letter, folder
  // Shared by the copies of one map: the folders its paths went through, listed once.
  std::shared_ptr<winereg::NameCache> names_ = std::make_shared<winereg::NameCache>();
};

// The folders a simulator keeps its own files in, native; empty where one is unknown.
struct UserFolders {
  QString appData;       // %APPDATA% (roaming)
  QString localAppData;  // %LOCALAPPDATA%
  QString programData;   // %PROGRAMDATA%
  QString documents;     // the user's Documents
};
// Wine: the prefix's Shell Folders (user.reg, system.reg, as registry holds them; nullptr reads
// them afresh), else the folders of its one user below drive_c/users. Windows: the environment
// and the Documents location.
UserFolders UserFoldersOf(const QString& prefix, const RegistrySnapshot* registry = nullptr);

// fsx.cfg: SimObjectPaths.N of [Main] in the order of N.
ListReport ReadFsxCfg(const QString& cfgFile, const QString& simulatorFolder, const PathMap& paths);
// simobjects.cfg: [Entry.N] in the order of N; Active=False is inactive.
ListReport ReadSimObjectsCfg(const QString& cfgFile, const QString& simulatorFolder,
                             const PathMap& paths);

// Prepar3D's add-on packages, over several add-ons.cfg files and discovery folders: a package
// (its add-on.xml) is read once however often it is named; one that an add-ons.cfg switches
// off is inactive wherever it is found.
class AddOnPackages {
 public:
  AddOnPackages(QString simulatorFolder, PathMap paths)
      : simulatorFolder_(std::move(simulatorFolder)), paths_(std::move(paths)) {}
  // Its packages in section order; the discovery paths it names are kept for Discover.
  void ReadAddOnsCfg(const QString& cfgFile);
  // Every subfolder of folder (NTFS order) that holds an add-on.xml.
  void ReadDiscoveryFolder(const QString& folder, bool active = true, const QString& listFile = {});
  // The discovery paths the add-ons.cfg files read so far named.
  void DiscoverNamedPaths();
  // One package folder.
  void ReadPackage(const QString& packageFolder, const QString& title, bool active,
                   const QString& why = {});
  ListReport& report() { return report_; }

 private:
  struct NamedDiscovery {
    QString folder, listFile;
    bool active;
  };
  QString simulatorFolder_;
  PathMap paths_;
  ListReport report_;
  QSet<QString> read_;      // add-on.xml files read (canonical, as PathKey)
  QSet<QString> inactive_;  // package folders an add-ons.cfg switches off (canonical, as PathKey)
  std::vector<NamedDiscovery> discovery_;
};

// Every list of that simulator, in the order the simulator reads them. A simulator this does
// not know reports nothing. registry: where its user's folders are read (nullptr: afresh).
ListReport ListsOf(const Simulator& simulator, const RegistrySnapshot* registry = nullptr);

// The Prepar3D version of a simulator name ("Prepar3D v5" is 5), or 0.
int Prepar3DVersion(const QString& simulatorName);
bool IsFsx(const QString& simulatorName);

}  // namespace hb::simulators
