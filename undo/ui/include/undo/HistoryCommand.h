#pragma once
// Edit > Undo, Redo and History... over the one undo store every writing command keeps its
// steps in. Undo and Redo run on a worker behind the progress window; then the catalogue is
// built again, keeping the user's place (rebuildRequested). The History lists the steps newest
// first; Undo to Here takes back the chosen step and every one above it, passing over (and
// dropping) steps whose saved things are gone; Drop Step forgets one step.
#include <QDialog>
#include <QObject>
#include <QString>
#include <memory>

#include "common/Command.h"

class QAction;
class QWidget;

namespace Ui {
class HistoryDialog;
}

namespace hb {

class Dialogs;
class ProgressSink;
namespace undo {
class UndoStore;
}

class HistoryDialog;

class HistoryCommand : public Command {
  Q_OBJECT
 public:
  // Joins the context's writers: it waits while another writing command runs.
  HistoryCommand(CommandContext context, std::shared_ptr<undo::UndoStore> store,
                 QObject* parent = nullptr);
  ~HistoryCommand() override;

  // Object names actUndo (Ctrl+Z), actRedo (Ctrl+Shift+Z, Ctrl+Y), actHistory.
  QAction* undo = nullptr;
  QAction* redo = nullptr;
  QAction* history = nullptr;

  // The History window while it is open (tests drive it), else null.
  HistoryDialog* Dialog() const { return dialog_; }

 public Q_SLOTS:
  void Undo();
  void Redo();
  void ShowHistory();
  // Undoes the newest steps down to the step of that id.
  void UndoTo(const QString& id);
  void DropStep(const QString& id);

 protected:
  // Names the steps in the captions.
  void Refresh() override;

 private:
  struct Outcome;
  void Start(const QString& headline, std::function<void(Outcome&)> work);
  void Finish(const Outcome& out);

  std::shared_ptr<undo::UndoStore> store_;
  HistoryDialog* dialog_ = nullptr;
  QString shownVersion_;  // the store's version the captions were read at
  bool canUndo_ = false, canRedo_ = false;
};

// The History window: the steps and the steps dropped for room; its buttons call back into the
// command.
class HistoryDialog : public QDialog {
  Q_OBJECT
 public:
  explicit HistoryDialog(QWidget* parent);
  ~HistoryDialog() override;
  void Fill(const undo::UndoStore& store);
  void SetFree(bool free);
  // The id of the chosen step, empty when none.
  QString ChosenId() const;
  void Choose(int row);
  int Rows() const;
  // Column text of a row (0 time, 1 command, 2 what it touched, 3 size, 4 state).
  QString Text(int row, int column) const;
  QString DroppedText() const;

 Q_SIGNALS:
  void undoToWanted(const QString& id);
  void dropWanted(const QString& id);

 private:
  void UpdateButtons();
  std::unique_ptr<Ui::HistoryDialog> ui_;
  bool free_ = true;
};

}  // namespace hb
