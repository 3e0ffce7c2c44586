#pragma once
// The undo step of a command that rewrites a few files in place (the detail page's Save, Change
// Thumbnail, Renumber, the callsign file, Import Backup): Begin before the writes keeps the old
// bytes in the store, Finish after them records what was written. Without a store it keeps
// nothing and refuses nothing.
#include <QString>
#include <QStringList>

#include "undo/UndoStore.h"

namespace hb::undo {

class FileStep {
 public:
  FileStep(UndoStore* store, QString command, QString summary = {});

  // Keeps the bytes each path holds now (a path that is no file: the command makes it). False,
  // with the reason in *why, when the store cannot keep them: the command then writes nothing.
  // newFolders: folders the command makes (none of them inside another); those there at Finish
  // are taken back whole by the undo.
  bool Begin(const QStringList& paths, QString* why = nullptr, const QStringList& newFolders = {});
  // The writes are done (or some failed: a file that still holds its old bytes needs nothing).
  void Finish();
  // Nothing was written: the step goes.
  void Drop();

 private:
  UndoStore* store_;
  UndoStep step_;
  QStringList newFolders_;
  bool begun_ = false;
};

// "Undo <command>" for a step (the Edit menu's caption).
QString UndoCaption(const UndoStep& step);
QString RedoCaption(const UndoStep& step);

}  // namespace hb::undo
