#pragma once
// A Wine prefix in a temporary folder: drive c: and a second drive d: elsewhere (as a games
// disk would be), the user "pilot" with its Shell Folders in user.reg and ProgramData in
// system.reg, as Wine writes them.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <ostream>
#include <string>

#include "hbtest/TempDir.h"

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace fixture {

class FakePrefix {
 public:
  FakePrefix() {
    namespace fs = std::filesystem;
    const fs::path root(tmp_.path());
    fs::create_directories(root / "pfx" / "dosdevices");
    fs::create_directories(root / "pfx" / "drive_c" / "users" / "pilot");
    fs::create_directories(root / "games");
    fs::create_directory_symlink("../drive_c", root / "pfx" / "dosdevices" / "c:");
    fs::create_directory_symlink(root / "games", root / "pfx" / "dosdevices" / "d:");
    Write("pfx/user.reg",
          "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
          "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
          "1700000000\n#time=1da0000000000000\n"
          "\"AppData\"=\"C:\\\\users\\\\pilot\\\\AppData\\\\Roaming\"\n"
          "\"Local AppData\"=\"C:\\\\users\\\\pilot\\\\AppData\\\\Local\"\n"
          "\"Personal\"=\"C:\\\\users\\\\pilot\\\\Documents\"\n");
    Write("pfx/system.reg",
          "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
          "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
          "1700000000\n\"Common AppData\"=\"C:\\\\ProgramData\"\n");
  }

  QString Prefix() const { return Path("pfx"); }
  QString DriveC() const { return Path("pfx/drive_c"); }
  QString DriveD() const { return Path("games"); }
  QString AppData() const { return Path("pfx/drive_c/users/pilot/AppData/Roaming"); }
  QString LocalAppData() const { return Path("pfx/drive_c/users/pilot/AppData/Local"); }
  QString Documents() const { return Path("pfx/drive_c/users/pilot/Documents"); }
  QString ProgramData() const { return Path("pfx/drive_c/ProgramData"); }

  // A path below the temporary folder (canonical: the temporary folder may itself be a link);
  // an absolute path stays as it is.
  QString Path(const QString& relative) const {
    if (relative.startsWith(u'/')) return QDir::cleanPath(relative);
    return QDir::cleanPath(
        QString::fromStdString(std::filesystem::weakly_canonical(tmp_.path()).string()) + u'/' +
        relative);
  }
  // Writes a file below the temporary folder, making its folders.
  QString Write(const QString& relative, const std::string& bytes) const {
    const QString path = Path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes.data(), qint64(bytes.size()));
    return path;
  }
  QString Folder(const QString& relative) const {
    const QString path = Path(relative);
    QDir().mkpath(path);
    return path;
  }

 private:
  hbtest::TempDir tmp_{"hb-prefix"};
};

}  // namespace fixture
