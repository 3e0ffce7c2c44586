#pragma once
// Edit Selected and Undo Edit Selected as the window shows them: the feature makes its actions
// and hands them to the window, which places them (the list's context menu, Extras) and says
// when a build runs. The selected variations' files are read on a worker behind the progress
// window; the form shows the keys of their sections and a preview of every line that changes;
// the write runs on a worker with Cancel; the message after it offers its undo; then the
// catalogue is built again as Reload does (rebuildRequested).
#include <QDialog>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bulkedit/BulkEdit.h"
#include "common/Command.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
namespace Ui {
class EditSelectedDialog;
}

namespace hb {

class Catalogue;
class Dialogs;
class ProgressSink;
namespace undo {
class UndoStore;
}

// The form and its preview, on two pages of one dialog (EditSelectedDialog.ui): Preview leads from the form to the
// preview, Back returns, Write accepts (plan() is then what to write).
class EditSelectedDialog : public QDialog {
  Q_OBJECT
 public:
  // rows: FormRows(*snapshot) (made on the worker beside the reading).
  EditSelectedDialog(std::shared_ptr<const bulkedit::Snapshot> snapshot,
                     std::vector<bulkedit::FormRow> rows, QWidget* parent = nullptr);
  ~EditSelectedDialog() override;

  // The fields the user changed, in form order.
  std::vector<bulkedit::FieldEdit> Edits() const;
  // Makes the plan of the changed fields and shows it (the preview page); a plan that cannot
  // be written stays on the form with its reason shown.
  void ShowPreview();
  void ShowForm();
  const bulkedit::Plan& plan() const { return plan_; }
  const std::vector<bulkedit::FormRow>& rows() const { return rows_; }

  // The new value's field of a key (nullptr when the form has no such key).
  QLineEdit* Field(const QString& key) const;
  // How many sections lack the key, as the form shows it (empty when none does).
  QString Lacking(const QString& key) const;

  // The controls, laid out in EditSelectedDialog.ui.
  QStackedWidget* pages = nullptr;
  QLabel* summaryLabel = nullptr;
  QCheckBox* showLackingCheck = nullptr;
  QLabel* formNote = nullptr;
  QPushButton* previewButton = nullptr;
  QLabel* previewLabel = nullptr;
  QTreeWidget* previewTree = nullptr;
  QPushButton* backButton = nullptr;
  QPushButton* writeButton = nullptr;

  // Lines the preview lists at most; the rest are counted.
  static constexpr int kPreviewLines = 2000;

 private:
  void ShowLacking(bool show);
  bool eventFilter(QObject* watched, QEvent* event) override;
  struct Row {
    QLabel* key;
    QLabel* now;
    QLineEdit* edit;
    QLabel* lacking;
  };
  std::unique_ptr<Ui::EditSelectedDialog> ui_;
  std::shared_ptr<const bulkedit::Snapshot> snapshot_;
  std::vector<bulkedit::FormRow> rows_;
  std::vector<QLineEdit*> fields_;
  std::vector<Row> rowWidgets_;
  bool lackingShown_ = false;      // some section lacks a key: the column is there
  QLineEdit* lastField_ = nullptr;  // focused when the preview was asked for
  bulkedit::Plan plan_;
};

class EditSelectedCommand : public Command {
  Q_OBJECT
 public:
  // Edits the context's selected variations. store: the undo store (empty = the user's own).
  EditSelectedCommand(CommandContext context, const Catalogue& catalogue,
                      std::shared_ptr<undo::UndoStore> store = {}, QObject* parent = nullptr);
  // Cancels work still running on the worker and waits for it.
  ~EditSelectedCommand() override;

  // Actions for the window to place (object names actEditSelected, actUndoEditSelected).
  QAction* editSelected = nullptr;
  QAction* undo = nullptr;
  QList<QAction*> Actions() const;

  // Test seam: how the form is shown (default exec()).
  std::function<int(EditSelectedDialog&)> runDialog;

 public Q_SLOTS:
  void EditSelected();
  void Undo();

 private:
  // A worker's progress, shown on the UI thread.
  bulkedit::Progress ProgressTo(const QString& caption);
  // keepUndo false: written without an undo step (the user chose so).
  void Write(const bulkedit::Plan& plan, bool keepUndo);
  // Undoes the newest step on a worker (busy_ already set), then rebuildRequested.
  void RunUndo(const QString& stepId);

  const Catalogue& catalogue_;
  std::shared_ptr<undo::UndoStore> store_;
};

}  // namespace hb
