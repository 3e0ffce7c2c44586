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
  QByteArray before;    // the bytes the command found (empty in a step loaded without them)
  bool existed = true;  // false: the command created the file
  QByteArray after;     // SHA-1 of the bytes the command wrote; empty: it removed the file
  qint64 offset = -1, size = -1;  // where `before` stands in the saved step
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
  // Saved before its command writes, completed (Update) when it is done. One its process left
  // incomplete, nothing of it on disk, is dead: passed over (and dropped), never named, never
  // undone.
  bool complete = true;
  int writerPid = 0;
  std::uint64_t writerStart = 0;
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
  const Bounds& bounds() const { return bounds_; }

  // Writes the step (its old bytes first, one file after the other), gives it an id, marks it
  // not yet complete, and drops the oldest steps past the bounds. Throws
  // hb::files::WriteError.
  void Save(UndoStep& step);
  // Rewrites a saved step, complete (the command finished: trash paths, fingerprints).
  void Update(const UndoStep& step);
  // Removes a step (its command failed and put everything back).
  void Drop(const QString& id);

  // The newest step that is not dead, if any.
  std::optional<UndoStep> Last() const;
  // The same without its old bytes (what a menu caption needs; cheap for big steps).
  std::optional<UndoStep> Peek() const;
  // The step of that id without its old bytes; nullopt when it is gone or unreadable.
  std::optional<UndoStep> Step(const QString& id) const { return Load(id, false); }
  // Its command alone, without reading its old bytes (for a menu caption).
  std::optional<QString> LastCommand() const;
  std::vector<QString> Ids() const;  // oldest first, dead steps too

  // Undoes the newest step and removes it from the store; refuses when anything it touched
  // changed since. A file that holds its old bytes again needs nothing (a command cut short
  // before it reached that file). Many files are put back on several threads, each file's
  // old bytes read from the store as it is put back. The files are written before any folder
  // moves (a full disk fails there); a folder that cannot move puts back what the undo did so
  // far, and a step not undone stays in the store.
  UndoResult UndoLast();
  UndoResult Undo(const UndoStep& step);
  // Undoes the step of that id, and no other: refused when it is gone, dead or unreadable.
  UndoResult Undo(const QString& id);

 private:
  std::optional<UndoStep> Load(const QString& id, bool withBytes = true) const;
  // Cut short by a process that is gone, with nothing of it on disk.
  bool Dead(const UndoStep& step) const;
  // The newest step not dead; the dead ones above it are dropped on the way.
  std::optional<QString> LastLive() const;
  void WriteManifest(const UndoStep& step, bool complete);
  void Prune();
  QString folder_;
  Bounds bounds_;
};

}  // namespace hb::undo
