#pragma once
// The History window of Edit > History..., laid out in HistoryDialog.ui.
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class HistoryDialog;
}

namespace hb {

namespace undo {
class UndoStore;
}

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
