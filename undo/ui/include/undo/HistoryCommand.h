#pragma once
// Edit > Undo, Redo and History... over the one undo store every writing command keeps its
// steps in. Undo and Redo run on a worker behind the progress window; then the catalogue is
// built again, keeping the user's place (rebuildRequested). The History lists the steps newest
// first; Undo to Here takes back the chosen step and every one above it, passing over (and
// dropping) steps whose saved things are gone; Drop Step forgets one step.
#include <QObject>
#include <QString>
#include <memory>

#include "common/WorkBehindProgress.h"
#include "undo/HistoryDialog.h"

class QAction;
class QWidget;

namespace hb {

class Dialogs;
class ProgressSink;
namespace undo {
class UndoStore;
}

class HistoryCommand : public QObject {
  Q_OBJECT
 public:
  HistoryCommand(std::shared_ptr<undo::UndoStore> store, QWidget* window, Dialogs& dialogs,
                 ProgressSink& progress, QObject* parent = nullptr);
  ~HistoryCommand() override;

  // Object names actUndo (Ctrl+Z), actRedo (Ctrl+Shift+Z, Ctrl+Y), actHistory.
  QAction* undo = nullptr;
  QAction* redo = nullptr;
  QAction* history = nullptr;

  // free: no build and no other writing command runs. Names the steps in the captions.
  void UpdateActions(bool free);
  bool Busy() const { return busy_; }
  // The History window while it is open (tests drive it), else null.
  HistoryDialog* Dialog() const { return dialog_; }

 public Q_SLOTS:
  void Undo();
  void Redo();
  void ShowHistory();
  // Undoes the newest steps down to the step of that id.
  void UndoTo(const QString& id);
  void DropStep(const QString& id);

 Q_SIGNALS:
  // Files changed: the catalogue must be built again, keeping the user's place; sectionsMoved:
  // sections may have been added, removed or renumbered (a variation is found by its values,
  // not its number).
  void rebuildRequested(bool sectionsMoved);
  void commandsChanged();

 private:
  struct Outcome;
  void Start(const QString& headline, std::function<void(Outcome&)> work);
  void Finish(const Outcome& out);

  std::shared_ptr<undo::UndoStore> store_;
  QWidget* window_;
  Dialogs& dialogs_;
  WorkBehindProgress worker_;
  HistoryDialog* dialog_ = nullptr;
  bool busy_ = false;
  bool free_ = true;
  QString shownVersion_;  // the store's version the captions were read at
  bool canUndo_ = false, canRedo_ = false;
};

}  // namespace hb
