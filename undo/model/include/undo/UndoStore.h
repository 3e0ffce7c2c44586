#pragma once
// A per-user store of undo steps ($XDG_STATE_HOME/FSXHangarbook/undo on Linux). A step is what
// one command changed: the old bytes of every file it rewrote (one file or many), the folders it
// added and the paths it moved to the trash. A step is saved before its command writes and
// completed after; the store keeps the newest steps within its bounds and drops the oldest.
// Undo puts back exactly what was there, and refuses, changing nothing, when anything the step
// touched changed since.
#include <QByteArray>
#include <QDateTime>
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

// A folder the command moved (never over anything): undo moves it back.
struct MovedFolder {
  QString original;
  QString now;
};

struct UndoStep {
  QString id;       // given by Save
  QString command;  // "Install Texture", "Remove Aircraft", ...
  QString summary;  // what it did, one line
  std::vector<FileChange> files;
  std::vector<AddedFolder> added;
  std::vector<TrashedPath> trashed;
  std::vector<MovedFolder> moved;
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
  std::vector<TrashedPath> movedToTrash;  // done: the added folders it moved to the trash
};

// Whether a kept step can still be undone, as far as can be seen without writing.
struct StepState {
  enum Kind { Ready, Changed, Gone };
  Kind kind = Ready;
  QString what;    // the first file or folder that changed or is gone
  QString reason;  // "changed since", "is no longer in the trash", ...
};

// One line of the History: a kept step without its old bytes.
struct StepInfo {
  UndoStep step;
  QDateTime time;           // when it was kept
  std::uint64_t bytes = 0;  // what it takes in the store
  StepState state;
};

// A step the store dropped to make room for newer ones.
struct DroppedStep {
  QString command, summary;
  QDateTime time, dropped;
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
  // The step undone goes to the steps to redo, with the bytes the undo found.
  UndoResult UndoLast();
  UndoResult Undo(const UndoStep& step);
  // Undoes the step of that id, and no other: refused when it is gone, dead or unreadable.
  UndoResult Undo(const QString& id);

  // Redo puts back what the newest undo took back, only while everything it touched is exactly
  // as that undo left it; the step goes to the steps to undo again. Any other step saved
  // clears the steps to redo.
  QString RedoFolder() const { return folder_ + QStringLiteral(".redo"); }
  std::optional<UndoStep> NextRedo() const;  // without its old bytes
  UndoResult Redo();
  void ClearRedo();

  // The steps kept, newest first, each with what an undo would find.
  std::vector<StepInfo> History() const;
  StepState Check(const UndoStep& step) const;
  // The steps dropped for room, newest first (the last few).
  std::vector<DroppedStep> DroppedForRoom() const;
  // Changes whenever a step is kept or goes, here or among the steps to redo (cheap: what a
  // menu caption waits for).
  QString Version() const;

 private:
  UndoResult Apply(const UndoStep& step, std::vector<TrashedPath>* movedToTrash);
  void DropForRoom(const QString& id);
  std::optional<UndoStep> Load(const QString& id, bool withBytes = true) const;
  // Cut short by a process that is gone, with nothing of it on disk.
  bool Dead(const UndoStep& step) const;
  // The newest step not dead; the dead ones above it are dropped on the way.
  std::optional<QString> LastLive() const;
  void WriteManifest(const UndoStep& step, bool complete);
  void Prune();
  QString folder_;
  Bounds bounds_;
  bool isRedo_ = false;    // the store of the steps to redo
  bool keepsRedo_ = false;  // saving the step a redo made: the other steps to redo stay
};

}  // namespace hb::undo
