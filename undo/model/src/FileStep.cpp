/*
 * Wraps one command's writes in an undo step: Begin saves the old bytes before the command writes,
 * then either Finish completes the step or Drop removes it. begun_ is set only once Save has
 * succeeded, and the first Finish or Drop clears it, so a second call does nothing.
 */
#include "undo/FileStep.h"

#include <QFile>
#include <QFileInfo>

#include "files/files.h"

namespace hb::undo {

FileStep::FileStep(UndoStore* store, QString command, QString summary) : store_(store) {
  step_.command = std::move(command);
  step_.summary = summary.isEmpty() ? step_.command : std::move(summary);
}

bool FileStep::Begin(const QStringList& paths, QString* why, const QStringList& newFolders) {
  // Without a store the command still goes ahead, just with no step to undo.
  if (!store_) return true;
  newFolders_ = newFolders;
  step_.files.clear();
  for (const QString& path : paths) {
    FileChange c;
    c.path = path;
    const auto bytes = files::ReadFile(QFile::encodeName(path).toStdString());
    c.existed = bool(bytes);
    // No bytes and nothing at the path means the command will create the file: existed stays
    // false, and undo removes it.
    if (bytes) c.before = QByteArray(bytes->data(), qsizetype(bytes->size()));
    else if (QFileInfo(path).isSymLink() || QFileInfo(path).exists()) {
      // Something there that cannot be read back would be lost by an undo.
      if (why) *why = QStringLiteral("%1 cannot be read").arg(path);
      return false;
    }
    step_.files.push_back(std::move(c));
  }
  try {
    store_->Save(step_);
  } catch (const std::exception& e) {
    if (why) *why = QString::fromUtf8(e.what());
    return false;
  }
  begun_ = true;
  return true;
}

void FileStep::Finish() {
  if (!begun_) return;
  begun_ = false;
  for (FileChange& c : step_.files) {
    const auto bytes = files::ReadFile(QFile::encodeName(c.path).toStdString());
    // An empty hash says the command left no file here.
    c.after = bytes ? Sha1(QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size())))
                    : QByteArray();
  }
  step_.added.clear();
  // A folder the command never made is left out, since undo refuses a step whose added folder is
  // missing.
  for (const QString& folder : newFolders_)
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
      step_.added.push_back({folder, FolderFingerprint(folder)});
  try {
    // Update works out offsets again from the sizes of `before` (10 and 5 bytes give 0 and 10), so
    // step_.files must keep its bytes and order since Save.
    store_->Update(step_);
  } catch (const std::exception&) {
    // The step stays as saved: its undo refuses as "changed since", never writes blindly.
  }
}

void FileStep::Drop() {
  if (!begun_) return;
  begun_ = false;
  // The steps to redo that Save cleared do not come back.
  store_->Drop(step_.id);
}

QString UndoCaption(const UndoStep& step) { return QStringLiteral("Undo ") + step.command; }
QString RedoCaption(const UndoStep& step) { return QStringLiteral("Redo ") + step.command; }

}  // namespace hb::undo
