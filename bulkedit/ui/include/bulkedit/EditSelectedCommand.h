#pragma once
// Edit Selected and Undo Edit Selected as the window shows them: the feature makes its actions
// and hands them to the window, which places them (the list's context menu, Extras) and says
// when a build runs. The selected variations' files are read on a worker behind the progress
// window; the form shows the keys of their sections and a preview of every line that changes;
// the write runs on a worker with Cancel; the message after it offers its undo; then the
// catalogue is built again as Reload does (rebuildRequested).
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bulkedit/BulkEdit.h"
#include "bulkedit/EditSelectedDialog.h"
#include "common/WorkBehindProgress.h"

class QAction;
class QWidget;

namespace hb {

class Catalogue;
class Dialogs;
class ProgressSink;
namespace undo {
class UndoStore;
}

class EditSelectedCommand : public QObject {
  Q_OBJECT
 public:
  // The selected variations as (aircraft index, variation index) among the catalogue's nodes.
  using SelectionQuery = std::function<std::vector<std::pair<int, int>>()>;

  // store: the undo store (empty = the user's own).
  EditSelectedCommand(const Catalogue& catalogue, QWidget* window, Dialogs& dialogs,
                      ProgressSink& progress, SelectionQuery selection,
                      std::shared_ptr<undo::UndoStore> store = {}, QObject* parent = nullptr);
  // Cancels work still running on the worker and waits for it.
  ~EditSelectedCommand() override;

  // Actions for the window to place (object names actEditSelected, actUndoEditSelected).
  QAction* editSelected = nullptr;
  QAction* undo = nullptr;
  QList<QAction*> Actions() const;

  // idle: no build runs.
  void UpdateActions(bool idle);
  bool Busy() const { return busy_; }

  // Test seam: how the form is shown (default exec()).
  std::function<int(EditSelectedDialog&)> runDialog;

 public Q_SLOTS:
  void EditSelected();
  void Undo();

 Q_SIGNALS:
  // Files changed: the catalogue must be built again, keeping the selection and the filter.
  void rebuildRequested();
  void commandsChanged();
  // A command has ended (done, refused or cancelled).
  void finished();

 private:
  // Runs work on a worker behind the progress window, then done on the UI thread.
  void Run(const QString& headline, std::function<void()> work, std::function<void()> done,
           std::shared_ptr<std::atomic<bool>> cancel = {});
  // A worker's progress, shown on the UI thread.
  bulkedit::Progress ProgressTo(const QString& caption);
  // keepUndo false: written without an undo step (the user chose so).
  void Write(const bulkedit::Plan& plan, bool keepUndo);
  // Undoes the newest step on a worker (busy_ already set), then rebuildRequested.
  void RunUndo(const QString& stepId);
  void End();

  const Catalogue& catalogue_;
  QWidget* window_;
  Dialogs& dialogs_;
  ProgressSink& progress_;
  SelectionQuery selection_;
  std::shared_ptr<undo::UndoStore> store_;
  bool busy_ = false;
  bool idle_ = true;
  WorkBehindProgress worker_;  // last: its end waits for work that uses the members above
};

}  // namespace hb
