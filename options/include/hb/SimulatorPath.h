#pragma once
// Where the simulator is installed: the current user's registry value "AppPath" under
// Software\Microsoft\Microsoft Games\Flight Simulator\10.0. On Windows the real registry; on
// Linux the user.reg of the Wine prefix (WINEPREFIX, default ~/.wine), with the Windows path
// turned into a native one through the prefix's dosdevices links. The text is returned as
// stored: a trailing delimiter stays (as '/'), none is added. Every call reads afresh.
#include <QString>
#include <string>
#include <string_view>

namespace hb {

// The installation folder, or empty text when the key, the value, or (on Linux) the prefix
// or its drive link is missing, or the value is not a string.
QString FindSimulatorPath();

namespace winereg {

enum class Lookup { Found, NoKey, NoValue, NotAString };

// Looks up a string value (REG_SZ "..." or REG_EXPAND_SZ str(2):"...", not expanded) of one key
// in the text of a Wine registry file. Key and value names match ignoring letter case; the
// value is unescaped and cut at its first zero character. Other value types give NotAString.
Lookup ReadString(std::string_view regText, const QString& key, const QString& valueName,
                  QString& value);

// The native form of a Windows path "X:\..." through prefix/dosdevices/x: ('\' and '/' become
// '/', a trailing delimiter is kept). Empty when the path has no drive letter or the drive link
// does not exist. Components that exist on disk in another letter case take the disk's spelling.
QString ToNativePath(const QString& prefix, const QString& windowsPath);

// FindSimulatorPath against one prefix folder.
QString FindSimulatorPathInPrefix(const QString& prefix);

// WINEPREFIX, or ~/.wine when it is unset or empty.
QString DefaultPrefix();

}  // namespace winereg
}  // namespace hb
