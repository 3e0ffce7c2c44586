#pragma once
// A per-user store of undo steps ($XDG_STATE_HOME/FSXHangarbook/undo on Linux). A step is what
// one command changed: the old bytes of every file it rewrote (one file or many), the folders it
// added and the paths it moved to the trash. A step is saved before its command writes and
// completed after; the store keeps the newest steps within its bounds and drops the oldest.
// Undo puts back exactly what was there, and refuses, changing nothing, when anything the step
// touched changed since.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace hb::undo {

struct FileChange {
  QString path;
  QByteArray before;    // the bytes the command found
  bool existed = true;  // false: the command created the file
  QByteArray after;     // SHA-1 of the bytes the command wrote; empty: it removed the file
};

struct AddedFolder {
  QString path;
  QByteArray fingerprint;  // FolderFingerprint() when the command had put it in place
};

struct TrashedPath {
  QString original;
  QString inTrash;
};

struct UndoStep {
  QString id;       // given by Save
  QString command;  // "Install Texture", "Remove Aircraft", ...
  QString summary;  // what it did, one line
  std::vector<FileChange> files;
  std::vector<AddedFolder> added;
  std::vector<TrashedPath> trashed;
};

// SHA-1 over the relative names of everything below a folder and the sizes and modification
// times of its files.
QByteArray FolderFingerprint(const QString& folder);
QByteArray Sha1(const QByteArray& bytes);

struct UndoResult {
  bool done = false;
  QString message;      // why it was refused, or what was put back
  bool partly = false;  // not done, yet something was changed: the message says what
};

struct UndoBounds {
  int steps = 20;
  std::uint64_t bytes = 256ull << 20;  // old bytes kept, over all steps
};

class UndoStore {
 public:
  using Bounds = UndoBounds;

  // folder empty: DefaultFolder().
  explicit UndoStore(QString folder = {}, Bounds bounds = Bounds());

  static QString DefaultFolder();
  const QString& folder() const { return folder_; }

  // Writes the step (its old bytes first), gives it an id and drops the oldest steps past
  // the bounds. Throws hb::files::WriteError.
  void Save(UndoStep& step);
  // Rewrites a saved step (the command finished: trash paths, fingerprints).
  void Update(const UndoStep& step);
  // Removes a step (its command failed and put everything back).
  void Drop(const QString& id);

  // The newest step, if any.
  std::optional<UndoStep> Last() const;
  // The newest step without its old bytes (what a menu caption needs; cheap for big steps).
  std::optional<UndoStep> Peek() const;
  // Its command alone, without reading its old bytes (for a menu caption).
  std::optional<QString> LastCommand() const;
  std::vector<QString> Ids() const;  // oldest first

  // Undoes the newest step and removes it from the store; refuses when anything it touched
  // changed since. A file that holds its old bytes again needs nothing (a command cut short
  // before it reached that file). Many files are put back on several threads. The files are
  // written before any folder moves (a full disk fails there); a folder that cannot move puts
  // back what the undo did so far, and a step not undone stays in the store.
  UndoResult UndoLast();
  UndoResult Undo(const UndoStep& step);

 private:
  std::optional<UndoStep> Load(const QString& id, bool withBytes = true) const;
  void Prune();
  QString folder_;
  Bounds bounds_;
};

}  // namespace hb::undo
