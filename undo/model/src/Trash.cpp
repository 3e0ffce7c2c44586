// On Linux the freedesktop trash is written here rather than through QFile::moveToTrash: Qt
// 6.4 retries a note it cannot write without end (a full disk hangs the caller) and, where
// the data folder is missing, moves into files/ and info/ of the working folder.
#include "undo/Trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "aircraftcfg/Paths.h"
#include "files/files.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace hb::undo {
namespace {
using aircraftcfg::FromNativePath;
using aircraftcfg::NativePath;
using aircraftcfg::ShownPath;

void Say(QString* why, const QString& text) {
  if (why) *why = text;
}

#ifndef Q_OS_WIN

QString ErrorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Names tried in one trash: NAME, NAME.2 ... NAME.6, then random ones. Only a name that is
// taken moves on to the next; any other failure ends the move at once.
constexpr int kNameTries = 12;
constexpr int kCountedNames = 6;

bool IsFolder(const std::string& path, bool followLink) {
  struct stat st {};
  const int r = followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return r == 0 && S_ISDIR(st.st_mode);
}

// A folder of the trash, made with mode 0700 when missing; one that stands must be a folder.
bool MakeFolder(const std::string& path, QString* why) {
  if (IsFolder(path, true)) return true;
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  const int err = errno;
  if (err == EEXIST && IsFolder(path, true)) return true;
  Say(why, err == EEXIST || err == ENOTDIR
               ? QStringLiteral("%1 is no folder").arg(ShownPath(FromNativePath(path)))
               : QStringLiteral("%1 cannot be made (%2)")
                     .arg(ShownPath(FromNativePath(path)), ErrorText(err)));
  return false;
}

// Every missing folder of an absolute path, each with mode 0700 (the data folder included, as
// the base-directory rules ask).
bool MakePath(const std::string& path, QString* why) {
  for (std::size_t at = 1; at <= path.size();) {
    std::size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    if (next > at && !MakeFolder(path.substr(0, next), why)) return false;
    at = next + 1;
  }
  return true;
}

// $XDG_DATA_HOME/Trash; a relative XDG_DATA_HOME is no setting at all.
std::optional<std::string> HomeTrash(QString* why) {
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (data.isEmpty() || QDir::isRelativePath(data)) {
    const QString home = QDir::homePath();
    if (home.isEmpty() || QDir::isRelativePath(home)) {
      Say(why, QStringLiteral("there is no home folder to keep the trash in"));
      return std::nullopt;
    }
    data = home + QStringLiteral("/.local/share");
  }
  return NativePath(QDir::cleanPath(data) + QStringLiteral("/Trash"));
}

std::optional<dev_t> Device(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

// The top of the mount that holds `folder` (a path without links): the last folder up from
// it on the same device.
std::string MountTop(std::string folder, dev_t device) {
  while (folder != "/") {
    const std::size_t cut = folder.rfind('/');
    const std::string up = cut == 0 ? std::string("/") : folder.substr(0, cut);
    if (Device(up) != device) break;
    folder = up;
  }
  return folder;
}

bool OwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The trash of another drive: $top/.Trash/$uid where $top/.Trash is a folder (no link) with the
// sticky bit, else $top/.Trash-$uid.
std::optional<std::string> DriveTrash(const std::string& top, QString* why) {
  const std::string base = top == "/" ? std::string() : top;
  const std::string uid = std::to_string(::getuid());
  struct stat st {};
  const std::string shared = base + "/.Trash";
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const std::string mine = shared + "/" + uid;
    QString ignored;
    if (MakeFolder(mine, &ignored) && OwnFolder(mine)) return mine;
  }
  const std::string own = base + "/.Trash-" + uid;
  if (!MakeFolder(own, why)) return std::nullopt;
  if (!OwnFolder(own)) {
    Say(why, QStringLiteral("%1 is not a folder of this user").arg(ShownPath(FromNativePath(own))));
    return std::nullopt;
  }
  return own;
}

// rename(2) that never replaces what stands at `to`. A file system without RENAME_NOREPLACE
// gets a look first.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}

// The note first (created exclusively: a name taken is the next name's turn), then the move;
// a move that fails takes its note away again.
std::optional<QString> MoveInto(const std::string& trash, const std::string& source, QString* why) {
  const std::string filesDir = trash + "/files";
  const std::string infoDir = trash + "/info";
  QString made;
  if (!MakePath(trash, &made) || !MakeFolder(filesDir, &made) || !MakeFolder(infoDir, &made)) {
    Say(why, QStringLiteral("the trash cannot take it: %1").arg(made));
    return std::nullopt;
  }
  const std::string name = source.substr(source.rfind('/') + 1);
  const QByteArray note =
      QByteArrayLiteral("[Trash Info]\nPath=") +
      QByteArray::fromStdString(source).toPercentEncoding("/") +
      QByteArrayLiteral("\nDeletionDate=") +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
      '\n';
  for (int n = 0; n < kNameTries; ++n) {
    std::string entry = name;
    if (n > 0 && n < kCountedNames)
      entry += "." + std::to_string(n + 1);
    else if (n > 0)
      entry += "." + QString::number(QRandomGenerator::global()->generate(), 16).toStdString();
    const std::string infoPath = infoDir + "/" + entry + ".trashinfo";
    const std::string target = filesDir + "/" + entry;
    auto cannotRecord = [&](int err) {
      Say(why, QStringLiteral("the trash cannot record it (%1: %2)")
                   .arg(ShownPath(FromNativePath(infoPath)), ErrorText(err)));
      return std::nullopt;
    };
    if (!files::WriteAllowed(infoPath)) return cannotRecord(ENOSPC);
    const int fd =
        ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return cannotRecord(errno);
    }
    bool wrote = WriteAll(fd, note) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && wrote) {
      wrote = false;
      err = errno;
    }
    if (!wrote) {
      ::unlink(infoPath.c_str());
      return cannotRecord(err);
    }
    if (RenameNoReplace(source, target) == 0) return FromNativePath(target);
    err = errno;
    ::unlink(infoPath.c_str());
    if (err == EEXIST || err == ENOTEMPTY) continue;
    Say(why, err == EXDEV
                 ? QStringLiteral("it is on another drive than the trash %1")
                       .arg(ShownPath(FromNativePath(trash)))
                 : QStringLiteral("it cannot be moved into the trash (%1)").arg(ErrorText(err)));
    return std::nullopt;
  }
  Say(why, QStringLiteral("the trash holds too many entries named %1").arg(FromNativePath(name)));
  return std::nullopt;
}

#endif

}  // namespace

#ifndef Q_OS_WIN

std::optional<QString> MoveToTrash(const QString& path, QString* why) {
  QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const std::string source = NativePath(clean);
  struct stat st {};
  if (source.size() < 2 || ::lstat(source.c_str(), &st) != 0) {
    Say(why, QStringLiteral("it is gone"));
    return std::nullopt;
  }
  // The drive is the parent folder's (the entry itself may be a link).
  const std::string parent = source.substr(0, std::max<std::size_t>(source.rfind('/'), 1));
  char real[PATH_MAX];
  const auto device = Device(parent);
  if (!device || !::realpath(parent.c_str(), real)) {
    Say(why, QStringLiteral("its folder cannot be read"));
    return std::nullopt;
  }
  const auto home = HomeTrash(why);
  if (!home) return std::nullopt;
  QString homeWhy;
  const bool homeMade = MakePath(*home, &homeWhy);
  // The drive of the home trash: of its nearest folder that stands when it cannot be made.
  std::string probe = *home;
  while (!Device(probe) && probe.size() > 1)
    probe.resize(std::max<std::size_t>(probe.rfind('/'), 1));
  if (Device(probe) == device) {
    if (homeMade) return MoveInto(*home, source, why);
    Say(why, QStringLiteral("the trash cannot take it: %1").arg(homeWhy));
    return std::nullopt;
  }
  // Another drive: its own trash, as a rename cannot cross drives.
  QString driveWhy;
  if (const auto drive = DriveTrash(MountTop(real, *device), &driveWhy))
    return MoveInto(*drive, source, why);
  Say(why, QStringLiteral("it is on another drive than the trash %1, and that drive has no "
                          "trash of its own (%2)")
               .arg(ShownPath(FromNativePath(*home)), driveWhy));
  return std::nullopt;
}

#else

std::optional<QString> MoveToTrash(const QString& path, QString* why) {
  QString inTrash;
  if (!QFile::moveToTrash(path, &inTrash)) {
    Say(why, QStringLiteral("it could not be moved to the recycle bin"));
    return std::nullopt;
  }
  if (inTrash.isEmpty() || QDir::isRelativePath(inTrash)) {
    Say(why, QStringLiteral("the recycle bin did not say where it put it"));
    return std::nullopt;
  }
  return inTrash;
}

#endif

void DropTrashNote(const QString& inTrash) {
  // freedesktop trash: <trash>/files/<name> is described by <trash>/info/<name>.trashinfo.
  const QFileInfo entry(inTrash);
  QDir trash = entry.dir();
  if (trash.dirName() == QLatin1String("files") && trash.cdUp())
    QFile::remove(
        trash.filePath(QStringLiteral("info/") + entry.fileName() + QStringLiteral(".trashinfo")));
}

bool RestoreFromTrash(const QString& inTrash, const QString& original, QString* why,
                      bool keepNote) {
  if (inTrash.isEmpty() || QDir::isRelativePath(inTrash)) {
    Say(why, QStringLiteral("its place in the trash was never recorded"));
    return false;
  }
  const QFileInfo from(inTrash);
  if (!from.exists() && !from.isSymLink()) {
    Say(why, QStringLiteral("it is no longer in the trash"));
    return false;
  }
  const QFileInfo to(original);
  if (to.exists() || to.isSymLink()) {
    Say(why, QStringLiteral("something else is there now"));
    return false;
  }
  if (!files::WriteAllowed(QFile::encodeName(original).toStdString())) {
    Say(why, QStringLiteral("the move was refused"));
    return false;
  }
#ifndef Q_OS_WIN
  if (RenameNoReplace(NativePath(inTrash), NativePath(original)) != 0) {
    Say(why, errno == EEXIST || errno == ENOTEMPTY ? QStringLiteral("something else is there now")
                                                   : ErrorText(errno));
    return false;
  }
#else
  if (!QDir().rename(inTrash, original)) {
    Say(why, QStringLiteral("it could not be moved back"));
    return false;
  }
#endif
  if (!keepNote) DropTrashNote(inTrash);
  return true;
}

}  // namespace hb::undo
