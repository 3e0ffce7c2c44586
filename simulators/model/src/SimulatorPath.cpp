#include "simulators/SimulatorPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "files/files.h"
#include "text/textcodec.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <cwchar>
#endif

namespace hb {
namespace {

// One registry value that may name a simulator's folder. view32 is the 32-bit view of the
// machine's key on 64-bit Windows (Software\Wow6432Node\... in a Wine prefix's system.reg).
struct Source {
  Hive hive;
  QString key;
  QString value;
  bool view32 = false;
};

struct Kind {
  QString name;
  std::vector<Source> sources;  // the first that gives a folder counts
  bool checked;                 // a folder that does not exist is not found
};

const QString kSimulatorKey =
    QStringLiteral("Software\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0");
const QString kAppPathValue = QStringLiteral("AppPath");
const QString kShellFoldersKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

// Boxed FSX first, unchecked as it always was; the others only with a folder on disk. Prepar3D
// writes AppPath for the current user; older releases only SetupPath for the machine, from a
// 32-bit installer, so also in the 32-bit view.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = [] {
    std::vector<Kind> all;
    all.push_back({QStringLiteral("Microsoft Flight Simulator X"),
                   {{Hive::User, kSimulatorKey, kAppPathValue}},
                   false});
    all.push_back({QStringLiteral("Microsoft Flight Simulator X: Steam Edition"),
                   {{Hive::User,
                     QStringLiteral("Software\\Microsoft\\Microsoft Games\\Flight Simulator - "
                                    "Steam Edition\\10.0"),
                     kAppPathValue}},
                   true});
    for (int version = 6; version >= 2; --version) {
      const QString key = QStringLiteral("Software\\Lockheed Martin\\Prepar3D v%1").arg(version);
      const QString setupPath = QStringLiteral("SetupPath");
      all.push_back({QStringLiteral("Prepar3D v%1").arg(version),
                     {{Hive::User, key, kAppPathValue},
                      {Hive::Machine, key, setupPath},
                      {Hive::Machine, key, setupPath, true}},
                     true});
    }
    return all;
  }();
  return kinds;
}

bool SameFolder(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
  return a.compare(b, Qt::CaseInsensitive) == 0;
#else
  return a == b;
#endif
}

// Appends the first folder that kind's sources give (folderOf turns one source into a folder,
// or empty), unless that folder is listed already.
template <typename FolderOf>
bool AddFound(std::vector<Simulator>& found, const Kind& kind, FolderOf folderOf,
              const QString& prefix = {}) {
  for (const Source& source : kind.sources) {
    const QString folder = folderOf(source);
    if (folder.isEmpty()) continue;
    if (kind.checked && !QFileInfo(folder).isDir()) continue;
    for (const Simulator& known : found)
      if (SameFolder(known.folder, folder)) return true;
    found.push_back({kind.name, folder, prefix});
    return true;
  }
  return false;
}

bool IsOctal(QChar c) { return c >= u'0' && c <= u'7'; }

// ASCII hex digits only: a letter beyond Latin-1 is no digit.
int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Reads a Wine-escaped text from text[pos] up to the unescaped terminator; pos ends just past
// the terminator. False when the terminator never comes.
bool ReadEscaped(const QString& text, qsizetype& pos, QChar terminator, QString& out) {
  out.clear();
  while (pos < text.size()) {
    const QChar c = text[pos++];
    if (c == terminator) return true;
    if (c != u'\\') {
      out += c;
      continue;
    }
    if (pos >= text.size()) return false;
    const QChar e = text[pos++];
    switch (e.unicode()) {
      case 'a': out += QChar(0x07); break;
      case 'b': out += QChar(0x08); break;
      case 'e': out += QChar(0x1b); break;
      case 'f': out += QChar(0x0c); break;
      case 'n': out += QChar(0x0a); break;
      case 'r': out += QChar(0x0d); break;
      case 't': out += QChar(0x09); break;
      case 'v': out += QChar(0x0b); break;
      case 'x': {
        // Up to four hex digits name one UTF-16 unit.
        char16_t code = 0;
        int digits = 0;
        int digit = 0;
        while (digits < 4 && pos < text.size() && (digit = HexDigit(text[pos])) >= 0) {
          code = char16_t(code * 16 + digit);
          ++pos;
          ++digits;
        }
        if (digits == 0) out += u'x';
        else out += QChar(code);
        break;
      }
      default:
        if (IsOctal(e)) {
          char16_t code = char16_t(e.unicode() - '0');
          for (int i = 0; i < 2 && pos < text.size() && IsOctal(text[pos]); ++i)
            code = char16_t(code * 8 + (text[pos++].unicode() - '0'));
          out += QChar(code);
        } else {
          out += e;  // \\, \", \[, \] and anything else stand for themselves
        }
    }
  }
  return false;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// False when the raw header text after '[' surely names another key than `key`: compared
// while it holds plain ASCII and "\\\\" pairs, which is all Wine writes for an ASCII name.
bool MayNameKey(std::string_view raw, const QString& key) {
  qsizetype k = 0;
  std::size_t i = 1;
  while (i < raw.size()) {
    char c = raw[i];
    if (c == ']') return k == key.size();
    if (static_cast<unsigned char>(c) >= 0x80) return true;  // decode to be sure
    if (c == '\\') {
      if (i + 1 >= raw.size() || raw[i + 1] != '\\') return true;
      ++i;
    }
    if (k >= key.size() || key[k].unicode() >= 0x80 ||
        AsciiLower(char(key[k].unicode())) != AsciiLower(c))
      return false;
    ++k;
    ++i;
  }
  return true;
}

// A drive's folder: the dosdevices link resolved; empty when it is missing or dangling.
QString DriveFolder(const QString& prefix, QChar letter) {
  const QFileInfo link(prefix + QStringLiteral("/dosdevices/") + letter.toLower() + u':');
  if (!link.exists()) return {};
  return link.canonicalFilePath();
}

// A share Wine reaches: dosdevices/unc/server/share (names ignoring letter case), resolved;
// empty when the prefix maps no such share.
QString ShareFolder(const QString& prefix, const QString& server, const QString& share) {
  QString folder = prefix + QStringLiteral("/dosdevices/unc");
  for (const QString& name : {server, share}) {
    const QDir dir(folder);
    QString found;
    if (QFileInfo(dir.filePath(name)).isDir()) {
      found = name;
    } else {
      QStringList entries = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
      entries.sort(Qt::CaseSensitive);
      for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
          found = entry;
          break;
        }
    }
    if (found.isEmpty()) return {};
    folder += u'/' + found;
  }
  return QFileInfo(folder).canonicalFilePath();
}

// Appends the components of rest (delimited by '/') to base, taking the spelling on disk of
// each component that exists in another letter case (Windows paths ignore case).
// names: listings kept from earlier calls, or nullptr to list afresh.
QString ResolveComponents(QString base, const QString& rest, winereg::NameCache* names = nullptr) {
  const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
  bool onDisk = true;
  for (const QString& part : parts) {
    QString name = part;
    if (onDisk && part != u"." && part != u"..") {
      const QDir dir(base.isEmpty() ? QStringLiteral("/") : base);
      if (!QFileInfo::exists(dir.filePath(part))) {
        winereg::NameCache once;
        const QString match = (names ? *names : once).Find(dir.path(), part);
        if (match.isEmpty()) onDisk = false;
        else name = match;
      }
    }
    if (!base.endsWith(u'/')) base += u'/';
    base += name;
  }
  if (rest.endsWith(u'/') && !base.endsWith(u'/')) base += u'/';
  return base;
}

}  // namespace

QString AsWindowsReadsIt(const QString& windowsPath) {
  QStringList parts = QString(windowsPath).replace(u'\\', u'/').split(u'/');
  auto onlyDots = [](const QString& part) {
    return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c == u'.'; });
  };
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString& part = parts[i];
    if (i + 1 < parts.size()) {
      // An inner part loses one trailing dot ("Planes." is Planes).
      if (!onlyDots(part) && part.endsWith(u'.')) part.chop(1);
    } else if (part != u"." && part != u"..") {
      // The last one loses every trailing dot and blank.
      while (!part.isEmpty() && (part.back() == u'.' || part.back() == u' ')) part.chop(1);
    }
  }
  return parts.join(u'/');
}

namespace winereg {

QString NameCache::Find(const QString& folder, const QString& name) {
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot);
    entries.sort(Qt::CaseSensitive);
    QHash<QString, QString> byFolded;
    byFolded.reserve(entries.size());
    // The first in code order wins among names that differ only in letter case.
    for (auto e = entries.crbegin(); e != entries.crend(); ++e) byFolded[e->toCaseFolded()] = *e;
    it = folders_.insert(folder, std::move(byFolded));
  }
  return it->value(name.toCaseFolded());
}

QString NameCache::Drive(const QString& prefix, QChar letter) {
  const QString key = prefix + u'/' + letter.toLower();
  auto it = drives_.find(key);
  if (it == drives_.end()) it = drives_.insert(key, DriveFolder(prefix, letter));
  return *it;
}

Lookup ReadString(std::string_view regText, const QString& key, const QString& valueName,
                  QString& value) {
  // Registry files run to megabytes: walk the bytes and decode only the lines that matter
  // (key headers, and the value lines of the one key).
  bool inKey = false;
  bool keySeen = false;
  std::size_t pos = 0;
  while (pos < regText.size()) {
    std::size_t end = regText.find('\n', pos);
    if (end == std::string_view::npos) end = regText.size();
    std::string_view raw = regText.substr(pos, end - pos);
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.empty()) continue;
    if (raw.front() == '[') {
      if (keySeen) return Lookup::NoValue;  // the first section of the key ends here
      inKey = false;
      if (!MayNameKey(raw, key)) continue;
      const QString line = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
      qsizetype at = 1;
      QString name;
      inKey = ReadEscaped(line, at, u']', name) && name.compare(key, Qt::CaseInsensitive) == 0;
      keySeen = inKey;
      continue;
    }
    if (!inKey || raw.front() != '"') continue;
    const QString line = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    qsizetype at = 1;
    QString name;
    if (!ReadEscaped(line, at, u'"', name) || at >= line.size() || line[at] != u'=') continue;
    if (name.compare(valueName, Qt::CaseInsensitive) != 0) continue;
    ++at;
    // "..." is REG_SZ, str(2):"..." REG_EXPAND_SZ; dword:, hex(..):, str(7): and the rest
    // are other types (a hex(2) form included: Wine writes it only for malformed strings).
    if (line.mid(at).startsWith(QStringLiteral("str(2):"))) at += 7;
    if (at >= line.size() || line[at] != u'"') return Lookup::NotAString;
    ++at;
    QString data;
    if (!ReadEscaped(line, at, u'"', data)) return Lookup::NotAString;
    const qsizetype zero = data.indexOf(QChar(0));
    if (zero >= 0) data.truncate(zero);
    value = data;
    return Lookup::Found;
  }
  return keySeen ? Lookup::NoValue : Lookup::NoKey;
}

QString ToNativePath(const QString& prefix, const QString& windowsPath, NameCache* names) {
  QString path = AsWindowsReadsIt(windowsPath);
  // The long form (\\?\C:\..., \\?\UNC\server\share\...) names the same as the short one.
  if (path.startsWith(QStringLiteral("//?/"))) {
    path.remove(0, 4);
    if (path.left(4).compare(u"UNC/", Qt::CaseInsensitive) == 0) path.replace(0, 4, QStringLiteral("//"));
  }
  if (path.startsWith(QStringLiteral("//"))) {
    // \\server\share\...: Wine keeps the shares it reaches in dosdevices/unc/server/share.
    const qsizetype serverEnd = path.indexOf(u'/', 2);
    if (serverEnd < 0) return {};
    const qsizetype shareEnd = path.indexOf(u'/', serverEnd + 1);
    const QString server = path.mid(2, serverEnd - 2);
    const QString share = path.mid(serverEnd + 1, shareEnd < 0 ? -1 : shareEnd - serverEnd - 1);
    if (server.isEmpty() || share.isEmpty() || server == u"." || server == u"?" ||
        share == u"." || share == u"..")
      return {};
    const QString shareFolder = ShareFolder(prefix, server, share);
    if (shareFolder.isEmpty()) return {};
    return shareEnd < 0 ? shareFolder : ResolveComponents(shareFolder, path.mid(shareEnd), names);
  }
  if (path.size() < 2 || path[1] != u':' || !path[0].isLetter() || path[0].unicode() > 0x7f)
    return {};
  const QString drive = names ? names->Drive(prefix, path[0]) : DriveFolder(prefix, path[0]);
  if (drive.isEmpty()) return {};
  return ResolveComponents(drive, path.mid(2), names);
}

QString JoinNative(const QString& base, const QString& relativePath, NameCache* names) {
  return ResolveComponents(base, AsWindowsReadsIt(relativePath), names);
}

}  // namespace winereg

namespace {

// The key of a source as a Wine prefix's registry file names it.
QString PrefixKey(const Source& source) {
  QString key = source.key;
  if (source.view32) key.replace(0, 9, QStringLiteral("Software\\Wow6432Node\\"));
  return key;
}

// The text of the first section of each wanted key (its header line and values), keyed by the
// key's name in lower case. One pass over the file, so each lookup then reads a few lines
// rather than the whole file again (registry files of a well-used prefix run to megabytes).
using Sections = std::map<QString, std::string>;

// A value that names a folder is a path (Windows allows 32,767 characters, escaped up to six
// bytes each in a registry file, yet a real one is a few dozen); the keys read here hold a
// handful of values. A longer line or section is no folder: it is left out, and said so.
constexpr std::size_t kMaxValueLine = 16u << 10;
constexpr std::size_t kMaxSection = 64u << 10;

// Registry files of a well-used prefix run to a few megabytes.
constexpr std::uint64_t kMaxRegistryFile = files::kReadLimit;

std::mutex g_hookMutex;
std::function<void(const QString&)> g_readHook;

Sections ReadSections(const QString& path, const QStringList& keys, QStringList* notes) {
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_readHook) g_readHook(path);
  }
  Sections sections;
  const std::optional<std::string> bytes =
      files::ReadFile(QFile::encodeName(path).toStdString(), kMaxRegistryFile);
  if (!bytes) {
    const QFileInfo file(path);
    if (notes && file.isFile() && std::uint64_t(file.size()) > kMaxRegistryFile)
      *notes << QStringLiteral("Registry file %1 is larger than %2 MB and was not read.")
                    .arg(path)
                    .arg(kMaxRegistryFile >> 20);
    return sections;
  }
  const std::string_view text(*bytes);
  std::string* open = nullptr;  // the section being collected
  QString openKey;
  bool noted = false;  // one note per section
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end;
    if (raw.front() == '[') {
      open = nullptr;
      for (const QString& key : keys) {
        if (raw.size() > kMaxValueLine) break;
        if (!MayNameKey(raw, key) || sections.count(key.toLower())) continue;
        QString name;
        qsizetype at = 1;
        const QString line = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        if (ReadEscaped(line, at, u']', name) && name.compare(key, Qt::CaseInsensitive) == 0) {
          open = &sections[key.toLower()];
          openKey = key;
          noted = false;
          break;
        }
      }
    }
    if (!open) continue;
    if (raw.size() > kMaxValueLine || open->size() + raw.size() > kMaxSection) {
      if (notes && !noted)
        *notes << QStringLiteral(
                      "Registry key %1 in %2 holds a value longer than %3 KB, which "
                      "was not read.")
                      .arg(openKey, path)
                      .arg(raw.size() > kMaxValueLine ? kMaxValueLine >> 10 : kMaxSection >> 10);
      noted = true;
      continue;
    }
    open->append(raw);
  }
  return sections;
}

// A prefix's registry values that name simulators; either file may be missing.
struct PrefixFiles {
  QString prefix;
  Sections user;
  Sections machine;
};

// The simulators' keys and the Shell Folders (the lists start from the user's folders).
PrefixFiles ReadPrefix(const QString& prefix, QStringList* notes) {
  QStringList userKeys{kShellFoldersKey};
  QStringList machineKeys{kShellFoldersKey};
  for (const Kind& kind : Kinds())
    for (const Source& source : kind.sources)
      (source.hive == Hive::User ? userKeys : machineKeys) << PrefixKey(source);
  return {prefix, ReadSections(prefix + QStringLiteral("/user.reg"), userKeys, notes),
          ReadSections(prefix + QStringLiteral("/system.reg"), machineKeys, notes)};
}

QString ValueOf(const Sections& sections, const QString& key, const QString& valueName) {
  const auto section = sections.find(key.toLower());
  if (section == sections.end()) return {};
  QString value;
  if (winereg::ReadString(section->second, key, valueName, value) != winereg::Lookup::Found)
    return {};
  return value;
}

QString FolderInPrefix(const PrefixFiles& files, const Source& source) {
  const QString windowsPath = ValueOf(source.hive == Hive::User ? files.user : files.machine,
                                      PrefixKey(source), source.value);
  if (windowsPath.isEmpty()) return {};
  return winereg::ToNativePath(files.prefix, windowsPath);
}

// Names a folder once however it is reached (a link, a trailing '/').
QString FolderIdentity(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

}  // namespace

namespace winereg {

std::vector<Simulator> FindSimulatorsInPrefixes(const QStringList& prefixes, QStringList* notes) {
  return RegistrySnapshot().SimulatorsInPrefixes(prefixes, notes);
}

QString FindSimulatorPathInPrefix(const QString& prefix) {
  const std::vector<Simulator> found = FindSimulatorsInPrefixes(QStringList{prefix});
  return found.empty() ? QString() : found.front().folder;
}

QString DefaultPrefix() {
  const QString prefix = qEnvironmentVariable("WINEPREFIX");
  if (!prefix.isEmpty()) return prefix;
  return QDir::homePath() + QStringLiteral("/.wine");
}

QStringList WinePrefixes(const QString& home) {
  QStringList prefixes;
  QSet<QString> seen;
  for (const QString& prefix : QStringList{DefaultPrefix()} + steam::SteamPrefixes(home))
    if (!seen.contains(FolderIdentity(prefix))) {
      seen.insert(FolderIdentity(prefix));
      prefixes << prefix;
    }
  return prefixes;
}

}  // namespace winereg

namespace {

// Real libraryfolders.vdf files are a few kilobytes and three levels deep.
constexpr std::uint64_t kVdfReadLimit = 1u << 20;
constexpr int kVdfMaxDepth = 16;

// Tokens of Valve's KeyValues text: quoted or bare strings, braces; "//" comments and
// "[$WIN32]"-style conditions are skipped.
class VdfTokens {
 public:
  enum class Kind { String, Open, Close, End };

  explicit VdfTokens(std::string_view text) : text_(hb::text::WithoutUtf8Bom(text)) {}

  Kind Next(std::string& out) {
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size()) return Kind::End;
      const char c = text_[pos_];
      if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        SkipLine();
      } else if (c == '[') {
        const std::size_t close = text_.find(']', pos_);
        pos_ = close == std::string_view::npos ? text_.size() : close + 1;
      } else if (c == '{') {
        ++pos_;
        return Kind::Open;
      } else if (c == '}') {
        ++pos_;
        return Kind::Close;
      } else if (c == '"') {
        ++pos_;
        ReadQuoted(out);
        return Kind::String;
      } else {
        ReadBare(out);
        return Kind::String;
      }
    }
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
  }
  void SkipLine() {
    const std::size_t end = text_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
  }
  // An unterminated string runs to the end of the text.
  void ReadQuoted(std::string& out) {
    out.clear();
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return;
      if (c == '\\' && pos_ < text_.size()) {
        const char e = text_[pos_++];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        out += c;
      }
    }
  }
  void ReadBare(std::string& out) {
    out.clear();
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '{' || c == '}') return;
      out += c;
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool SameAscii(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace

namespace steam {

QStringList LibraryFolders(std::string_view vdfText) {
  QStringList folders;
  VdfTokens tokens(vdfText);
  std::vector<std::string> keys;  // the blocks we are in, outermost first
  std::string key;
  std::string value;
  for (;;) {
    VdfTokens::Kind kind = tokens.Next(key);
    if (kind == VdfTokens::Kind::End) break;
    if (kind == VdfTokens::Kind::Close) {
      if (keys.empty()) break;
      keys.pop_back();
      continue;
    }
    if (kind == VdfTokens::Kind::Open) break;  // a block without a key: not this format
    kind = tokens.Next(value);
    if (kind == VdfTokens::Kind::Open) {
      if (keys.size() >= std::size_t(kVdfMaxDepth)) break;
      keys.push_back(key);
      continue;
    }
    if (kind != VdfTokens::Kind::String) break;
    if (keys.empty() || !SameAscii(keys.front(), "libraryfolders")) continue;
    const bool oldForm = keys.size() == 1 && IsNumber(key);
    const bool newForm = keys.size() == 2 && IsNumber(keys[1]) && SameAscii(key, "path");
    if (oldForm || newForm) folders << QString::fromUtf8(value.data(), qsizetype(value.size()));
  }
  return folders;
}

QStringList SteamPrefixes(const QString& home) {
  const QStringList roots{
      home + QStringLiteral("/.steam/steam"), home + QStringLiteral("/.local/share/Steam"),
      home + QStringLiteral("/.steam/root"),
      home + QStringLiteral("/.var/app/com.valvesoftware.Steam/.local/share/Steam")};
  QStringList libraries;
  QSet<QString> seen;
  auto add = [&](QStringList& list, const QString& folder) {
    const QString identity = FolderIdentity(folder);
    if (seen.contains(identity)) return;
    seen.insert(identity);
    list << folder;
  };
  for (const QString& root : roots) {
    if (!QFileInfo(root).isDir()) continue;
    add(libraries, root);
    for (const char* at : {"/steamapps/libraryfolders.vdf", "/config/libraryfolders.vdf"}) {
      const std::optional<std::string> text =
          files::ReadFile(QFile::encodeName(root + QLatin1String(at)).toStdString(), kVdfReadLimit);
      if (!text) continue;
      // Only absolute native paths: a library named by a Windows path is not on this machine.
      for (const QString& library : LibraryFolders(*text))
        if (library.startsWith(u'/') && QFileInfo(library).isDir()) add(libraries, library);
    }
  }
  QStringList prefixes;
  for (const QString& library : libraries) {
    const QString prefix = library + QStringLiteral("/steamapps/compatdata/") +
                           QLatin1String(kSteamEditionAppId) + QStringLiteral("/pfx");
    if (QFileInfo(prefix).isDir()) add(prefixes, prefix);
  }
  return prefixes;
}

}  // namespace steam

#ifdef Q_OS_WIN
namespace {

// A string value (plain or expandable, not expanded) of one key; empty when the key or value is
// missing, of another type, or too long to be a folder (then said in notes).
QString ReadRegistryString(const Source& source, QStringList* notes) {
  const HKEY root = source.hive == Hive::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  REGSAM access = KEY_QUERY_VALUE;
  if (source.hive == Hive::Machine) access |= source.view32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  const std::wstring key = source.key.toStdWString();
  const std::wstring name = source.value.toStdWString();
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, access, &opened) != ERROR_SUCCESS) return {};
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD size = 0;
  QString result;
  const bool found =
      RegGetValueW(opened, nullptr, name.c_str(), flags, nullptr, nullptr, &size) == ERROR_SUCCESS;
  if (found && size > kMaxValueLine) {
    if (notes)
      *notes << QStringLiteral("Registry value %1 of %2 is longer than %3 KB and was not read.")
                    .arg(source.value, source.key)
                    .arg(kMaxValueLine >> 10);
  } else if (found && size > 0) {
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(data.size() * sizeof(wchar_t));
    if (RegGetValueW(opened, nullptr, name.c_str(), flags, nullptr, data.data(), &size) ==
        ERROR_SUCCESS) {
      data.resize(wcsnlen(data.c_str(), data.size()));
      result = QString::fromStdWString(data);
    }
  }
  RegCloseKey(opened);
  return result;
}

}  // namespace
#endif

struct RegistrySnapshot::Data {
  std::mutex mutex;
  struct Read {
    PrefixFiles files;
    QStringList notes;  // what reading them left out
  };
  std::map<QString, Read> prefixes;
  std::optional<QStringList> winePrefixes;
#ifdef Q_OS_WIN
  std::optional<std::vector<Simulator>> found;
  QStringList notes;
#endif

  // A prefix however it is spelled ("~/.wine/" in the settings, "~/.wine" found) is read once.
  const Read& Prefix(const QString& prefix) {
    const QString key = QDir::cleanPath(prefix);
    auto it = prefixes.find(key);
    if (it == prefixes.end()) {
      Read read;
      read.files = ReadPrefix(prefix, &read.notes);
      it = prefixes.emplace(key, std::move(read)).first;
    }
    return it->second;
  }

  std::vector<Simulator> InPrefixes(const QStringList& list, QStringList* notes) {
    std::vector<const PrefixFiles*> loaded;
    for (const QString& prefix : list) {
      if (prefix.isEmpty()) continue;
      const Read& read = Prefix(prefix);
      if (notes) *notes << read.notes;
      loaded.push_back(&read.files);
    }
    std::vector<Simulator> found;
    for (const Kind& kind : Kinds())
      for (const PrefixFiles* files : loaded)
        AddFound(found, kind, [&](const Source& s) { return FolderInPrefix(*files, s); },
                 files->prefix);
    return found;
  }
};

RegistrySnapshot::RegistrySnapshot() : d_(std::make_unique<Data>()) {}
RegistrySnapshot::~RegistrySnapshot() = default;

std::vector<Simulator> RegistrySnapshot::Simulators(QStringList* notes) const {
  std::lock_guard<std::mutex> lock(d_->mutex);
#ifdef Q_OS_WIN
  if (!d_->found) {
    d_->found.emplace();
    for (const Kind& kind : Kinds())
      AddFound(*d_->found, kind,
               [this](const Source& s) { return ReadRegistryString(s, &d_->notes); });
  }
  if (notes) *notes << d_->notes;
  return *d_->found;
#else
  if (!d_->winePrefixes) d_->winePrefixes = winereg::WinePrefixes(QDir::homePath());
  return d_->InPrefixes(*d_->winePrefixes, notes);
#endif
}

std::vector<Simulator> RegistrySnapshot::SimulatorsInPrefixes(const QStringList& prefixes,
                                                              QStringList* notes) const {
  std::lock_guard<std::mutex> lock(d_->mutex);
  return d_->InPrefixes(prefixes, notes);
}

QString RegistrySnapshot::ShellFolder(const QString& prefix, Hive hive,
                                      const QString& valueName) const {
  if (prefix.isEmpty()) return {};
  std::lock_guard<std::mutex> lock(d_->mutex);
  const PrefixFiles& files = d_->Prefix(prefix).files;
  return ValueOf(hive == Hive::User ? files.user : files.machine, kShellFoldersKey, valueName);
}

void RegistrySnapshot::SetFileReadHookForTesting(std::function<void(const QString&)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_readHook = std::move(hook);
}

std::vector<Simulator> FindSimulators(QStringList* notes) {
  return RegistrySnapshot().Simulators(notes);
}

QString FindSimulatorPath(QStringList* notes) {
  const std::vector<Simulator> found = FindSimulators(notes);
  return found.empty() ? QString() : found.front().folder;
}

}  // namespace hb
