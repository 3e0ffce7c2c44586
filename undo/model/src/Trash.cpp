#include "undo/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace hb::undo {

std::optional<QString> MoveToTrash(const QString& path, QString* why) {
  QString inTrash;
  if (!QFile::moveToTrash(path, &inTrash) || inTrash.isEmpty()) {
    if (why) *why = QStringLiteral("it could not be moved to the trash");
    return std::nullopt;
  }
  return inTrash;
}

bool RestoreFromTrash(const QString& inTrash, const QString& original, QString* why) {
  namespace fs = std::filesystem;
  const fs::path from(QFile::encodeName(inTrash).toStdString());
  const fs::path to(QFile::encodeName(original).toStdString());
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) {
    if (why) *why = QStringLiteral("it is no longer in the trash");
    return false;
  }
  if (fs::exists(fs::symlink_status(to, ec))) {
    if (why) *why = QStringLiteral("something else is there now");
    return false;
  }
  fs::rename(from, to, ec);
  if (ec) {
    if (why) *why = QString::fromStdString(ec.message());
    return false;
  }
  // freedesktop trash: <trash>/files/<name> is described by <trash>/info/<name>.trashinfo.
  const QFileInfo info(inTrash);
  const QDir filesDir = info.dir();
  if (filesDir.dirName() == QLatin1String("files")) {
    QDir trash = filesDir;
    if (trash.cdUp())
      QFile::remove(
          trash.filePath(QStringLiteral("info/") + info.fileName() + QStringLiteral(".trashinfo")));
  }
  return true;
}

}  // namespace hb::undo
