#pragma once
// "Import Backup": puts the files of a Skyvault back into the aircraft (mode 0) or texture
// folder (mode 1) it was made from. Every member is checked before anything is written; each
// file lands by temporary file and rename; rebuildRequested asks for the catalogue to be
// built again afterwards. Reading, checking and writing run on a worker under the progress
// window, whose Cancel stops them; the window keeps answering meanwhile.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>

#include "common/Command.h"

class QAction;
class QLabel;
class QListWidget;
class QPushButton;

namespace Ui {
class RestoreDialog;
}

namespace hb {

namespace svtread {
struct ExtractOptions;
}
class ArchiveLibrary;
class Catalogue;
class Dialogs;
class ProgressSink;
namespace undo {
class UndoStore;
}

// The confirmation: mode, member count, unpacked size, target folder and the files that would
// be replaced. Accepted = restore.
class RestoreDialog : public QDialog {
  Q_OBJECT
 public:
  explicit RestoreDialog(QWidget* parent = nullptr);
  ~RestoreDialog() override;

  // Laid out in RestoreDialog.ui.
  QLabel* archiveLabel;
  QLabel* modeLabel;
  QLabel* filesLabel;
  QLabel* sizeLabel;
  QLabel* targetLabel;
  QLabel* replacedLabel;
  QListWidget* replacedList;
  QPushButton* restoreButton;
  QPushButton* cancelButton;

 private:
  std::unique_ptr<Ui::RestoreDialog> ui_;
};

// The folders of the catalogue an archive belongs in. Mode 0: aircraft folders whose
// aircraft.cfg names the same variation titles as cfgBytes (the archive's own aircraft.cfg).
// Mode 1: texture folders of the variations whose proposed archive name (svt32's name rule)
// is archiveName. Each folder ends with '/'.
QStringList RestoreCandidates(const Catalogue& catalogue, int mode, const std::string& cfgBytes,
                              const QString& archiveName);

class RestoreCommand : public Command {
  Q_OBJECT
 public:
  // The context's window parents the dialogs.
  RestoreCommand(CommandContext context, const Catalogue& catalogue, const ArchiveLibrary& library,
                 QObject* parent = nullptr);
  // The library is busy: the archive commands wait.
  bool Busy() const override;
  // Work still running is cancelled and waited for (within one chunk of inflating).
  ~RestoreCommand() override;

  // The command. run shows the confirmation and returns its result (tests drive it there); by
  // default exec(). Returns at once; finished() says when the command has ended. Does nothing
  // while an earlier one runs.
  void Import(const std::function<int(RestoreDialog&)>& run = {});
  bool Running() const { return run_ != nullptr; }
  // File > Import Backup.
  QAction* action() const { return action_; }
  // Where a restore keeps the files it replaces, to undo it (none: nothing kept).
  void SetUndoStore(std::shared_ptr<undo::UndoStore> store) { undoStore_ = std::move(store); }

  struct Run;  // one import, shared with its worker
  // rebuildRequested: files were restored; finished: the command has ended, restored,
  // refused, failed or cancelled.

 private:
  // Runs work on the worker, then step on this thread (unless this command is gone by then).
  void OnWorker(std::function<void(Run&)> work, void (RestoreCommand::*step)());
  void ShowBusy(const QString& headline);
  void Read();     // records read: where it goes; then the streams are checked there
  void Checked();  // the confirmation; then the files are written
  void End();

  const Catalogue& catalogue_;
  const ArchiveLibrary& library_;
  QAction* action_;
  std::shared_ptr<Run> run_;
  std::thread worker_;
  std::shared_ptr<undo::UndoStore> undoStore_;
};

// Test seam: adjusts the extraction options of the next restores (member bound, free space,
// a disk that fills). Empty = off.
void SetRestoreOptionsForTesting(std::function<void(svtread::ExtractOptions&)> adjust);

}  // namespace hb
