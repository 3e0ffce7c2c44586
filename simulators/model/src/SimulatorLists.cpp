/*
 * Turns a simulator's own list files into one ListReport of aircraft folders and log lines.
 * ListsOf is the entry: it finds the user folders and picks the readers by the simulator's name,
 * fsx.cfg for FSX, simobjects.cfg for Prepar3D from v2 on, and add-ons.cfg with add-on.xml
 * packages from v3 on. An aircraft path is made native by PathMap, refused when it maps to nothing
 * or is too wide, then handed to Add, which bounds the list and marks missing folders.
 * AddOnPackages keeps state between calls, so the cfg files must be read before the discovery
 * folders.
 */
#include "simulators/SimulatorLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <optional>
#include <string>

#include "ListFiles.h"
#include "files/files.h"

namespace hb::simulators {
namespace {

using detail::ListIni;
using detail::ReadListFile;
using detail::SamePath;
using detail::Within;

// Links and dot parts are resolved; the result is empty when nothing is there, which the callers
// test before they compare it.
QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// A file or folder below a native folder, spelled as on disk where it exists.
QString Below(const QString& folder, const QString& relative) {
  // An unknown user folder stays empty here rather than becoming a path from the root; ListsOf
  // passes over such an empty result.
  if (folder.isEmpty()) return {};
#ifdef Q_OS_WIN
  return QDir::cleanPath(folder + u'/' + relative);
#else
  return QDir::cleanPath(winereg::JoinNative(folder, relative));
#endif
}

QString ListLine(const QString& file, int folders) {
  // One arg() call: a "%2" in a file's name stays as it is.
  return QStringLiteral("(S) List %1 (%2)")
      .arg(file,
           folders == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(folders));
}
QString UnreadLine(const QString& file, const QString& why) {
  return QStringLiteral("(S) (ERR) List %1 could not be read: %2").arg(file, why);
}
QString EntryLine(const QString& file, const QString& entry, const QString& why) {
  return QStringLiteral("(S) (ERR) %1, %2: %3").arg(file, entry, why);
}
QString MissingLine(const QString& file) { return QStringLiteral("(S) (-) No list %1").arg(file); }

// Adds a folder unless the bound is reached; a folder not on disk is listed as inactive.
void Add(ListReport& report, ListedFolder folder) {
  // The bound holds exactly: the folder after number kFolderLimit is the first left out, and full
  // then keeps the log line from being written again.
  if (int(report.folders.size()) >= kFolderLimit) {
    if (!report.full)
      report.lines << QStringLiteral("(S) (ERR) More than %1 folders listed; the rest is left out")
                          .arg(kFolderLimit);
    report.full = true;
    return;
  }
  // A folder already switched off is not looked for on disk, so its own reason is not replaced by
  // "missing".
  if (folder.active && !QFileInfo(folder.folder).isDir()) {
    folder.active = false;
    folder.why = QStringLiteral("missing");
  }
  report.folders.push_back(std::move(folder));
}

// A list file's text, or nothing with its log line.
std::optional<std::string> ReadList(ListReport& report, const QString& file, qint64 limit) {
  QString why;
  std::optional<std::string> bytes = ReadListFile(file, limit, why);
  if (!bytes) {
    // A missing list is an ordinary state, marked (-); one that is there but cannot be read is
    // marked (ERR).
    report.lines << (why == u"it does not exist" ? MissingLine(file) : UnreadLine(file, why));
    return std::nullopt;
  }
  if (bytes->empty()) {
    report.lines << UnreadLine(file, QStringLiteral("it is empty"));
    return std::nullopt;
  }
  return bytes;
}

QString OutsideEveryDrive(const QString& path) {
  return QStringLiteral("%1 names no folder on this machine").arg(path);
}

QString NotSearched(const QString& path, const QString& why) {
  return QStringLiteral("%1 names %2, which is not searched").arg(path, why);
}

// A folder and where it is, canonical; empty when it does not exist.
QString Resolved(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

}  // namespace

// Empty means the path names no folder: it is blank, lies on a drive or share that maps to
// nothing, or is relative with no base given. base is the folder a relative path starts from: the
// simulator's for the cfg files, the package's for add-on.xml.
QString PathMap::Native(const QString& path, const QString& base) const {
  const QString p = path.trimmed();
  if (p.isEmpty()) return {};
  const QString read = AsWindowsReadsIt(p);
  const bool network = read.startsWith(QStringLiteral("//"));
  const bool drive = read.size() >= 2 && read[1] == u':';
#ifdef Q_OS_WIN
  // \\server\share\... stays a network path: cleanPath keeps its two leading delimiters here.
  if (network || drive || QDir::isAbsolutePath(read)) return QDir::cleanPath(read);
  return base.isEmpty() ? QString() : QDir::cleanPath(base + u'/' + read);
#else
  if (network || drive) {
    const QString native = winereg::ToNativePath(prefix_, p, names_.get());
    return native.isEmpty() ? QString() : QDir::cleanPath(native);
  }
  // Rooted on no drive ("\Games"): nothing a prefix maps.
  if (read.startsWith(u'/')) return {};
  return base.isEmpty() ? QString() : QDir::cleanPath(winereg::JoinNative(base, p, names_.get()));
#endif
}

QString PathMap::TooWide(const QString& folder, const QString& simulatorFolder) const {
  // Links are followed first, so one that leads to a drive root or home folder is caught as well.
  const QString canonical = Resolved(folder);
  if (canonical.isEmpty()) return {};  // listed as missing
  if (QDir(canonical).isRoot()) {
#ifdef Q_OS_WIN
    // A whole share (\\NAS\fsx) may hold only aircraft, as under Wine; a drive is more.
    if (!canonical.startsWith(QStringLiteral("//")))
      return QStringLiteral("the root of drive %1").arg(QDir::toNativeSeparators(canonical));
#else
    return QStringLiteral("the file system's root");
#endif
  }
#ifndef Q_OS_WIN
  if (!driveRoots_) {
    driveRoots_.emplace();
    if (!prefix_.isEmpty()) {
      const QDir devices(prefix_ + QStringLiteral("/dosdevices"));
      for (const QString& name : devices.entryList(QDir::AllEntries | QDir::System)) {
        // Wine links drives here as c: or d:; names such as c:: and com1 stand for devices and
        // fail the length test.
        if (name.size() != 2 || name[1] != u':' || !name[0].isLetter()) continue;
        const QString root = Resolved(devices.filePath(name));
        if (!root.isEmpty()) driveRoots_->emplace_back(name.toUpper(), root);
      }
    }
  }
  for (const auto& [letter, root] : *driveRoots_)
    if (detail::SamePath(root, canonical)) return QStringLiteral("the root of drive %1").arg(letter);
#endif
  QStringList homes{Resolved(QDir::homePath())};
#ifndef Q_OS_WIN
  // The prefix's own users (drive_c/users/NAME) are homes as well.
  const QString users = Resolved(prefix_ + QStringLiteral("/drive_c/users"));
  if (!users.isEmpty()) {
    // This holds for drive_c/users itself and what lies above it; the next test catches
    // drive_c/users/NAME, while drive_c/users/NAME/Documents passes both.
    if (Within(users, canonical)) return QStringLiteral("a folder above the user's home folder");
    if (detail::SamePath(QFileInfo(canonical).path(), users))
      return QStringLiteral("the user's home folder");
  }
#endif
  for (const QString& home : homes) {
    if (home.isEmpty() || !Within(home, canonical)) continue;
    return detail::SamePath(home, canonical) ? QStringLiteral("the user's home folder")
                                             : QStringLiteral("a folder above the user's home folder");
  }
  const QString simulator = Resolved(simulatorFolder);
  // The simulator's own folder is let through: with the simulator in /games/P3D, a list may name
  // /games/P3D but not /games.
  if (!simulator.isEmpty() && !detail::SamePath(simulator, canonical) && Within(simulator, canonical))
    return QStringLiteral("a folder above the simulator's folder");
  return {};
}

// Fields stay empty where nothing is found, and ListsOf copes with that. Outside Windows the
// registry of the prefix is asked first, and guesses from the folder layout fill just the gaps.
UserFolders UserFoldersOf(const QString& prefix, const RegistrySnapshot* registry) {
  UserFolders u;
#ifdef Q_OS_WIN
  Q_UNUSED(prefix);
  Q_UNUSED(registry);
  u.appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
  u.localAppData = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
  u.programData = QDir::fromNativeSeparators(qEnvironmentVariable("PROGRAMDATA"));
  u.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
  if (prefix.isEmpty()) return u;
  std::optional<RegistrySnapshot> own;
  if (!registry) registry = &own.emplace();
  auto fromRegistry = [&](Hive hive, const char* value) -> QString {
    const QString windowsPath = registry->ShellFolder(prefix, hive, QLatin1String(value));
    if (windowsPath.isEmpty()) return {};
    const QString native = winereg::ToNativePath(prefix, windowsPath);
    return native.isEmpty() ? QString() : QDir::cleanPath(native);
  };
  u.appData = fromRegistry(Hive::User, "AppData");
  u.localAppData = fromRegistry(Hive::User, "Local AppData");
  u.documents = fromRegistry(Hive::User, "Personal");
  u.programData = fromRegistry(Hive::Machine, "Common AppData");

  // A prefix without those values (never started, or written by hand): its one user's folders.
  const QString driveC = prefix + QStringLiteral("/drive_c");
  // This fallback needs no user name, so it comes before the early return.
  if (u.programData.isEmpty()) u.programData = Below(driveC, QStringLiteral("ProgramData"));
  if (!u.appData.isEmpty() && !u.localAppData.isEmpty() && !u.documents.isEmpty()) return u;
  const QString users = driveC + QStringLiteral("/users");
  QStringList names = QDir(users).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  names.removeIf([](const QString& n) { return n.compare(u"Public", Qt::CaseInsensitive) == 0; });
  QString user;
  // The last match stays, so steamuser wins over USER when both folders exist.
  for (const QString& wanted : {qEnvironmentVariable("USER"), QStringLiteral("steamuser")})
    if (!wanted.isEmpty() && names.contains(wanted)) user = wanted;
  // With several unknown users there is no telling which one runs the simulator, so the fields
  // stay empty.
  if (user.isEmpty() && names.size() == 1) user = names.front();
  if (user.isEmpty()) return u;
  const QString home = users + u'/' + user;
  // Takes the first candidate that is a folder; when none is, the first name is returned all the
  // same, so a later log line has a path to show.
  auto first = [&](std::initializer_list<const char*> candidates) {
    for (const char* c : candidates) {
      const QString path = Below(home, QLatin1String(c));
      if (QFileInfo(path).isDir()) return path;
    }
    return Below(home, QLatin1String(*candidates.begin()));
  };
  if (u.appData.isEmpty()) u.appData = first({"AppData/Roaming", "Application Data"});
  if (u.localAppData.isEmpty())
    u.localAppData = first({"AppData/Local", "Local Settings/Application Data"});
  if (u.documents.isEmpty()) u.documents = first({"Documents", "My Documents"});
#endif
  return u;
}

// Reads the SimObjectPaths.N keys of [Main]. Order is by number, not by place in the file:
// SimObjectPaths.2 comes before SimObjectPaths.10. A list that cannot be read gives a report with
// its log line and no folders.
ListReport ReadFsxCfg(const QString& cfgFile, const QString& simulatorFolder,
                      const PathMap& paths) {
  ListReport report;
  const std::optional<std::string> bytes = ReadList(report, cfgFile, kListFileLimit);
  if (!bytes) return report;
  const ListIni ini(*bytes);
  std::vector<std::pair<int, QString>> keys;
  const QString head = QStringLiteral("SimObjectPaths.");
  for (const QString& key : ini.Keys(QStringLiteral("Main"))) {
    // The head is 15 characters, so SimObjectPaths.12 leaves "12"; the length test drops a key
    // that ends at the dot.
    if (key.size() <= head.size() || key.left(head.size()).compare(head, Qt::CaseInsensitive) != 0)
      continue;
    bool ok = false;
    const int n = key.mid(head.size()).toInt(&ok);
    if (ok && n >= 0) keys.emplace_back(n, key);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [n, key] : keys) {
    const QString value = ini.Value(QStringLiteral("Main"), key);
    // A blank value is passed over without a log line, unlike a blank Path in simobjects.cfg.
    if (value.trimmed().isEmpty()) continue;
    const QString folder = paths.Native(value, simulatorFolder);
    if (folder.isEmpty()) {
      report.lines << EntryLine(cfgFile, key, OutsideEveryDrive(value));
      continue;
    }
    if (const QString wide = paths.TooWide(folder, simulatorFolder); !wide.isEmpty()) {
      report.lines << EntryLine(cfgFile, key, NotSearched(value, wide));
      continue;
    }
    Add(report, {folder, cfgFile, {}, true, {}});
  }
  // Prepended last, since the count is not known earlier; it includes folders marked missing.
  report.lines.prepend(ListLine(cfgFile, int(report.folders.size())));
  return report;
}

ListReport ReadSimObjectsCfg(const QString& cfgFile, const QString& simulatorFolder,
                             const PathMap& paths) {
  ListReport report;
  const std::optional<std::string> bytes = ReadList(report, cfgFile, kListFileLimit);
  if (!bytes) return report;
  const ListIni ini(*bytes);
  for (const auto& [n, section] : detail::NumberedSections(ini, QStringLiteral("Entry"))) {
    const QString path = ini.Value(section, QStringLiteral("Path"));
    const QString entry = u'[' + section + u']';
    if (path.trimmed().isEmpty()) {
      report.lines << EntryLine(cfgFile, entry, QStringLiteral("it names no Path"));
      continue;
    }
    const QString folder = paths.Native(path, simulatorFolder);
    if (folder.isEmpty()) {
      report.lines << EntryLine(cfgFile, entry, OutsideEveryDrive(path));
      continue;
    }
    if (const QString wide = paths.TooWide(folder, simulatorFolder); !wide.isEmpty()) {
      report.lines << EntryLine(cfgFile, entry, NotSearched(path, wide));
      continue;
    }
    // Without an Active key the value is empty, which counts as true. Entries switched off are
    // still listed, with the reason.
    const bool active = detail::TrueUnlessFalse(ini.Value(section, QStringLiteral("Active")));
    Add(report, {folder, cfgFile, ini.Value(section, QStringLiteral("Title")).trimmed(), active,
                 active ? QString() : QStringLiteral("switched off")});
  }
  report.lines.prepend(ListLine(cfgFile, int(report.folders.size())));
  return report;
}

// Package entries are read at once, while discovery paths are just noted in discovery_ for
// DiscoverNamedPaths. It may be called for several cfg files in turn; what it gathers adds up in
// report_.
void AddOnPackages::ReadAddOnsCfg(const QString& cfgFile) {
  const std::optional<std::string> bytes = ReadList(report_, cfgFile, kListFileLimit);
  if (!bytes) return;
  const ListIni ini(*bytes);
  // report_ may already hold folders and lines of earlier files; these two marks let the summary
  // stand for this file alone: with 5 folders before and 8 after, it says 3 and goes ahead of this
  // file's entry lines.
  const std::size_t before = report_.folders.size();
  const qsizetype lineAt = report_.lines.size();
  for (const auto& [n, section] : detail::NumberedSections(ini, QStringLiteral("DiscoveryPath"))) {
    const QString path = ini.Value(section, QStringLiteral("PATH"));
    const QString folder = paths_.Native(path, simulatorFolder_);
    if (folder.isEmpty()) {
      report_.lines << EntryLine(
          cfgFile, u'[' + section + u']',
          path.trimmed().isEmpty() ? QStringLiteral("it names no PATH") : OutsideEveryDrive(path));
      continue;
    }
    discovery_.push_back(
        {folder, cfgFile, detail::TrueUnlessFalse(ini.Value(section, QStringLiteral("ACTIVE")))});
  }
  for (const auto& [n, section] : detail::NumberedSections(ini, QStringLiteral("Package"))) {
    const QString path = ini.Value(section, QStringLiteral("PATH"));
    const QString folder = paths_.Native(path, simulatorFolder_);
    if (folder.isEmpty()) {
      report_.lines << EntryLine(
          cfgFile, u'[' + section + u']',
          path.trimmed().isEmpty() ? QStringLiteral("it names no PATH") : OutsideEveryDrive(path));
      continue;
    }
    const bool active = detail::TrueUnlessFalse(ini.Value(section, QStringLiteral("ACTIVE")));
    // Kept under the canonical path, so the package is known as switched off through a link or
    // another spelling too. A folder not on disk has no such path and is not kept.
    if (!active && !Canonical(folder).isEmpty()) inactive_.insert(detail::PathKey(Canonical(folder)));
    ReadPackage(folder, ini.Value(section, QStringLiteral("TITLE")).trimmed(), active,
                active ? QString() : QStringLiteral("switched off"));
  }
  report_.lines.insert(lineAt, ListLine(cfgFile, int(report_.folders.size() - before)));
}

// Adds the SimObjects folders of one package's add-on.xml. The first call to name an existing file
// decides its title and state, as later ones return at the read_ test.
void AddOnPackages::ReadPackage(const QString& packageFolder, const QString& title, bool active,
                                const QString& why) {
  const QString file = Below(packageFolder, QStringLiteral("add-on.xml"));
  const QString canonicalFile = Canonical(file);
  const QString package = Canonical(packageFolder);
  if (!canonicalFile.isEmpty()) {
    const QString key = detail::PathKey(canonicalFile);
    if (read_.contains(key)) return;  // named before: read once
    read_.insert(key);
  }
  QString inactiveWhy = why;
  if (active && !package.isEmpty() && inactive_.contains(detail::PathKey(package))) {
    active = false;
    inactiveWhy = QStringLiteral("switched off in add-ons.cfg");
  }
  const std::optional<std::string> bytes = ReadList(report_, file, kAddOnFileLimit);
  if (!bytes) return;
  detail::AddOnFile addOn;
  QString fault;
  if (!detail::ParseAddOnXml(*bytes, addOn, fault)) {
    report_.lines << UnreadLine(file, fault);
    return;
  }
  // The title from add-ons.cfg goes first, then AddOn.Name, then the folder's name.
  QString name = title.isEmpty() ? addOn.name : title;
  if (name.isEmpty()) name = QFileInfo(packageFolder).fileName();
  int added = 0;
  for (const detail::AddOnFile::Component& component : addOn.simObjects) {
    const QString folder = paths_.Native(component.path, packageFolder);
    const QString entry = QStringLiteral("Path %1").arg(component.path);
    if (folder.isEmpty()) {
      report_.lines << EntryLine(file, entry, OutsideEveryDrive(component.path));
      continue;
    }
    // A component above its own package would take in the package again, and everything
    // beside it.
    const QString canonical = Canonical(folder);
    // A Path of . is the package itself and passes this test; .. is refused. Both sides are
    // canonical, so a link that leads upwards is refused too.
    if (!canonical.isEmpty() && !SamePath(canonical, package) && Within(package, canonical)) {
      report_.lines << EntryLine(file, entry,
                                 QStringLiteral("it names a folder above its package"));
      continue;
    }
    if (const QString wide = paths_.TooWide(folder, simulatorFolder_); !wide.isEmpty()) {
      report_.lines << EntryLine(file, entry, NotSearched(component.path, wide));
      continue;
    }
    // Package Fleet with component Liveries shows as "Fleet (Liveries)"; an equal or empty
    // component name is not repeated.
    const QString shown = component.name.isEmpty() || component.name == name
                              ? name
                              : name + QStringLiteral(" (") + component.name + u')';
    Add(report_, {folder, file, shown, active, active ? QString() : inactiveWhy});
    ++added;
  }
  report_.lines << ListLine(file, added);
  // Says something just when the file itself names no SimObjects folder; paths refused above have
  // their own lines.
  if (const QString none = detail::NoFolderReason(addOn); !none.isEmpty())
    report_.lines << QStringLiteral("(S) (-) %1 names no aircraft folder: %2").arg(file, none);
}

// Looks for packages in the direct subfolders, not deeper. Without listFile, as for the folders
// under documents, an absent folder is passed over in silence.
void AddOnPackages::ReadDiscoveryFolder(const QString& folder, bool active,
                                        const QString& listFile) {
  if (!QFileInfo(folder).isDir()) {
    if (!listFile.isEmpty())
      report_.lines << EntryLine(listFile, QStringLiteral("discovery path %1").arg(folder),
                                 QStringLiteral("it is no folder"));
    return;
  }
  int looked = 0;
  for (const files::DirEntry& entry :
       files::ListDirectory(QFile::encodeName(folder).toStdString())) {
    if (!entry.isDir) continue;
    // Plain files do not count towards the bound, but folders without add-on.xml do.
    if (++looked > kDiscoveryLimit) {
      report_.lines << QStringLiteral("(S) (ERR) More than %1 folders in %2; the rest is left out")
                           .arg(kDiscoveryLimit)
                           .arg(folder);
      break;
    }
    const QString package = folder + u'/' + QFile::decodeName(entry.name.c_str());
    // Anything named add-on.xml counts: one that is no file gets its log line when read.
    if (!QFileInfo::exists(Below(package, QStringLiteral("add-on.xml")))) continue;
    ReadPackage(package, {}, active,
                active ? QString() : QStringLiteral("its discovery path is switched off"));
  }
}

// discovery_ is not emptied here, so a second call would walk the same folders again.
void AddOnPackages::DiscoverNamedPaths() {
  // Read in turn: reading may name no further ones, but the list must not move under us.
  const std::vector<NamedDiscovery> named = discovery_;
  for (const NamedDiscovery& d : named) ReadDiscoveryFolder(d.folder, d.active, d.listFile);
}

// "Prepar3D v5" gives 5; a name with something other than a whole number after the v, such as
// "Prepar3D v4.5", gives 0, as does another simulator.
int Prepar3DVersion(const QString& simulatorName) {
  const QString head = QStringLiteral("Prepar3D v");
  if (!simulatorName.startsWith(head)) return 0;
  bool ok = false;
  const int version = simulatorName.mid(head.size()).toInt(&ok);
  return ok ? version : 0;
}

bool IsFsx(const QString& simulatorName) {
  return simulatorName.startsWith(QStringLiteral("Microsoft Flight Simulator X"));
}

ListReport ListsOf(const Simulator& simulator, const RegistrySnapshot* registry) {
  ListReport report;
  const PathMap paths(simulator.prefix);
  const UserFolders user = UserFoldersOf(simulator.prefix, registry);
  // Folders pass through Add a second time, so kFolderLimit holds for the sum of the lists as
  // well.
  auto take = [&report](ListReport&& part) {
    for (ListedFolder& f : part.folders) Add(report, std::move(f));
    report.lines << part.lines;
  };
  if (IsFsx(simulator.name)) {
    if (user.appData.isEmpty()) {
      report.lines << QStringLiteral("(S) (ERR) No user folder for %1").arg(simulator.name);
      return report;
    }
    QString cfg = Below(user.appData, QStringLiteral("Microsoft/FSX/fsx.cfg"));
    // The Steam Edition installed beside boxed FSX keeps a folder and file of its own.
    if (simulator.name.contains(QStringLiteral("Steam Edition"))) {
      const QString own = Below(user.appData, QStringLiteral("Microsoft/FSX-SE/fsx_se.cfg"));
      // fsx_se.cfg is chosen just when it exists; otherwise fsx.cfg is read and is the name a log
      // line shows.
      if (QFileInfo::exists(own)) cfg = own;
    }
    take(ReadFsxCfg(cfg, simulator.folder, paths));
    return report;
  }
  const int version = Prepar3DVersion(simulator.name);
  if (version < 2) return report;
  const QString own = QStringLiteral("Lockheed Martin/Prepar3D v%1/").arg(version);
  // simobjects.cfg: machine-wide from v3 on, per user in v2; both are looked at.
  for (const QString& base : {user.programData, user.appData}) {
    const QString cfg = Below(base, own + QStringLiteral("simobjects.cfg"));
    // An absent file is skipped without a line from v4 on and for the per-user place; in v2 and v3
    // the machine-wide one is still read, which logs it as missing.
    if (cfg.isEmpty() || (!QFileInfo::exists(cfg) && (version >= 4 || base == user.appData)))
      continue;
    take(ReadSimObjectsCfg(cfg, simulator.folder, paths));
  }
  if (version < 3) return report;
  // One object serves the three add-ons.cfg files and the discovery folders, so a package named in
  // several of them is read once.
  AddOnPackages packages(simulator.folder, paths);
  // The simulator's own order: per user local, per user roaming, machine-wide.
  for (const QString& base : {user.localAppData, user.appData, user.programData}) {
    const QString cfg = Below(base, own + QStringLiteral("add-ons.cfg"));
    // Just the local one may be absent in silence; the other two get their "No list" line through
    // ReadAddOnsCfg.
    if (cfg.isEmpty() || (!QFileInfo::exists(cfg) && base == user.localAppData)) continue;
    packages.ReadAddOnsCfg(cfg);
  }
  if (!user.documents.isEmpty()) {
    packages.ReadDiscoveryFolder(
        Below(user.documents, QStringLiteral("Prepar3D v%1 Add-ons").arg(version)));
    packages.ReadDiscoveryFolder(
        Below(user.documents, QStringLiteral("Prepar3D v%1 Files/add-ons").arg(version)));
  }
  packages.DiscoverNamedPaths();
  // The report is moved out, so packages must not be used after this.
  take(std::move(packages.report()));
  return report;
}

}  // namespace hb::simulators
