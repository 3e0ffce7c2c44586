#pragma once
// Where the simulators are installed. Each is found through registry values: boxed FSX through
// the current user's "AppPath" under Software\Microsoft\Microsoft Games\Flight Simulator\10.0,
// exactly as it always was (the folder is not checked); FSX Steam Edition and Prepar3D v6 down
// to v2 through their own keys, where a folder that does not exist does not count. On Windows
// the real registry; on Linux the user.reg and system.reg of the Wine prefix (WINEPREFIX,
// default ~/.wine) and of the Proton prefix Steam keeps for the Steam Edition, with the Windows
// path turned into a native one through the prefix's dosdevices links. The text is returned as
// stored: a trailing delimiter stays (as '/'), none is added. A RegistrySnapshot reads each
// file once; a catalogue build takes one (off the UI thread) and shares it.
// A value too long to be a folder is left out; notes (when given) get a line saying so.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hb {

struct Simulator {
  QString name;    // "Microsoft Flight Simulator X", "Prepar3D v5", ...
  QString folder;  // installation folder, as the registry holds it
  QString prefix;  // the Wine prefix it was found in (empty on Windows)
};

// HKEY_CURRENT_USER (a prefix's user.reg) or HKEY_LOCAL_MACHINE (its system.reg).
enum class Hive { User, Machine };

// The registry at one moment, as far as the simulators and their lists ask it: each file (a
// prefix's user.reg and system.reg; on Windows the simulators' values) is read at most once,
// on first use, by whichever thread asks first; the others wait for it. A catalogue build takes
// one that the simulator lists, the welcome page and Options share; the next build takes a new
// one, so what changed in between is seen there. Only the simulators' keys and the Shell
// Folders key are kept.
class RegistrySnapshot {
 public:
  RegistrySnapshot();
  ~RegistrySnapshot();
  RegistrySnapshot(const RegistrySnapshot&) = delete;
  RegistrySnapshot& operator=(const RegistrySnapshot&) = delete;

  // As FindSimulators; notes get the lines of what was left out at every call.
  std::vector<Simulator> Simulators(QStringList* notes = nullptr) const;
  // As winereg::FindSimulatorsInPrefixes.
  std::vector<Simulator> SimulatorsInPrefixes(const QStringList& prefixes,
                                              QStringList* notes = nullptr) const;
  // A value of a Wine prefix's Shell Folders key (Explorer's, below the current Windows
  // version's key), as stored (a Windows path); empty when it has none.
  QString ShellFolder(const QString& prefix, Hive hive, const QString& valueName) const;

  // Called with the path of every registry file read, on the reading thread (nothing: none).
  static void SetFileReadHookForTesting(std::function<void(const QString& file)> hook);

 private:
  struct Data;
  std::unique_ptr<Data> d_;
};

// Every simulator found, in this order: boxed FSX, the Steam Edition, Prepar3D from v6 down to
// v2. Within one simulator the prefixes are taken in the order of winereg::WinePrefixes; a
// folder already found is not listed twice. Reads the registry afresh.
std::vector<Simulator> FindSimulators(QStringList* notes = nullptr);

// The first simulator's folder, or empty text when none is found. On a machine with only boxed
// FSX this is its "AppPath" exactly as before.
QString FindSimulatorPath(QStringList* notes = nullptr);

// A Windows path as Windows and Wine read it: '\\' and '/' alike (as '/'), an inner part
// ending in a dot without it, the last part without its trailing dots and blanks ("Planes. "
// is Planes); "." and ".." stay for the caller to resolve.
QString AsWindowsReadsIt(const QString& windowsPath);

namespace winereg {

// Folder listings kept for one reading of many paths: a list naming thousands of packages in
// one folder, spelled in another letter case or missing, lists that folder once rather than
// once each. Its answers are as old as it is; one thread at a time.
class NameCache {
 public:
  // The entry of folder that is name ignoring letter case (the first in code order), or empty.
  QString Find(const QString& folder, const QString& name);
  // The folder a drive letter of prefix leads to, resolved; empty when the prefix has none.
  QString Drive(const QString& prefix, QChar letter);

 private:
  QHash<QString, QHash<QString, QString>> folders_;  // folder: its entries by folded name
  QHash<QString, QString> drives_;                   // prefix and letter: the drive's folder
};

enum class Lookup { Found, NoKey, NoValue, NotAString };

// Looks up a string value (REG_SZ "..." or REG_EXPAND_SZ str(2):"...", not expanded) of one key
// in the text of a Wine registry file. Key and value names match ignoring letter case; the
// value is unescaped and cut at its first zero character. Other value types give NotAString.
Lookup ReadString(std::string_view regText, const QString& key, const QString& valueName,
                  QString& value);

// The native form of a Windows path "X:\..." through prefix/dosdevices/x:, and of a network
// path "\\server\share\..." through prefix/dosdevices/unc/server/share, where Wine keeps the
// shares it reaches (also in the long forms \\?\X:\ and \\?\UNC\). '\' and '/' become '/', a
// trailing delimiter is kept, parts are read as AsWindowsReadsIt says. Empty when the path has no
// drive letter or share, or the prefix maps no such drive or share. Components that exist on
// disk in another letter case take the disk's spelling.
QString ToNativePath(const QString& prefix, const QString& windowsPath,
                     NameCache* names = nullptr);

// The native form of a path relative to a native folder: '\\' and '/' delimit, and components
// that exist on disk in another letter case take the disk's spelling (as ToNativePath).
QString JoinNative(const QString& base, const QString& relativePath,
                   NameCache* names = nullptr);

// The simulators of the given prefixes, in the order of FindSimulators.
std::vector<Simulator> FindSimulatorsInPrefixes(const QStringList& prefixes,
                                                QStringList* notes = nullptr);

// The first simulator's folder in one prefix, or empty.
QString FindSimulatorPathInPrefix(const QString& prefix);

// WINEPREFIX, or ~/.wine when it is unset or empty.
QString DefaultPrefix();

// Every prefix to look in: DefaultPrefix, then the Steam Edition's Proton prefixes below home
// (SteamPrefixes); a folder is listed once.
QStringList WinePrefixes(const QString& home);

}  // namespace winereg

namespace steam {

// The Steam Edition's app id: its Proton prefix is steamapps/compatdata/314160/pfx.
inline constexpr const char* kSteamEditionAppId = "314160";

// The library folders listed in the text of a libraryfolders.vdf: "path" of every entry of the
// current form ("libraryfolders" { "0" { "path" "..." } }) and the value of every numbered key
// of the older one ("LibraryFolders" { "1" "..." }), in file order. Malformed text gives what
// was read up to the fault; nesting deeper than a real file's ends the reading there.
QStringList LibraryFolders(std::string_view vdfText);

// The Steam roots below home (~/.steam/steam, ~/.local/share/Steam, ~/.steam/root and the
// Flatpak one), each library listed in their libraryfolders.vdf (in steamapps/ or config/), and
// of those every existing steamapps/compatdata/314160/pfx; each folder once, in that order.
QStringList SteamPrefixes(const QString& home);

}  // namespace steam
}  // namespace hb
