#include "hb/SimulatorPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cwchar>
#endif

namespace hb {
namespace {

const QString kSimulatorKey =
    QStringLiteral("Software\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0");
const QString kAppPathValue = QStringLiteral("AppPath");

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

// Appends the components of rest (delimited by '/') to base, taking the spelling on disk of
// each component that exists in another letter case (Windows paths ignore case).
QString ResolveComponents(QString base, const QString& rest) {
  const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
  bool onDisk = true;
  for (const QString& part : parts) {
    QString name = part;
    if (onDisk && part != u"." && part != u"..") {
      const QDir dir(base.isEmpty() ? QStringLiteral("/") : base);
      if (!QFileInfo::exists(dir.filePath(part))) {
        QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot);
        entries.sort(Qt::CaseSensitive);
        QString match;
        for (const QString& entry : entries) {
          if (entry.compare(part, Qt::CaseInsensitive) == 0) {
            match = entry;
            break;
          }
        }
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

namespace winereg {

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

QString ToNativePath(const QString& prefix, const QString& windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != u':' || !windowsPath[0].isLetter() ||
      windowsPath[0].unicode() > 0x7f)
    return {};
  const QString drive = DriveFolder(prefix, windowsPath[0]);
  if (drive.isEmpty()) return {};
  QString rest = windowsPath.mid(2);
  rest.replace(u'\\', u'/');
  return ResolveComponents(drive, rest);
}

QString FindSimulatorPathInPrefix(const QString& prefix) {
  if (prefix.isEmpty()) return {};
  QFile file(prefix + QStringLiteral("/user.reg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  QString windowsPath;
  if (ReadString(std::string_view(bytes.constData(), size_t(bytes.size())), kSimulatorKey,
                 kAppPathValue, windowsPath) != Lookup::Found ||
      windowsPath.isEmpty())
    return {};
  return ToNativePath(prefix, windowsPath);
}

QString DefaultPrefix() {
  const QString prefix = qEnvironmentVariable("WINEPREFIX");
  if (!prefix.isEmpty()) return prefix;
  return QDir::homePath() + QStringLiteral("/.wine");
}

}  // namespace winereg

#ifdef Q_OS_WIN
QString FindSimulatorPath() {
  // Only the current user's key counts; a value of another type than a string is not found.
  const std::wstring key = kSimulatorKey.toStdWString();
  DWORD size = 0;
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"AppPath", flags, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0)
    return {};
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  size = DWORD(data.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"AppPath", flags, nullptr, data.data(),
                   &size) != ERROR_SUCCESS)
    return {};
  data.resize(wcsnlen(data.c_str(), data.size()));
  return QString::fromStdWString(data);
}
#else
QString FindSimulatorPath() { return winereg::FindSimulatorPathInPrefix(winereg::DefaultPrefix()); }
#endif

}  // namespace hb
