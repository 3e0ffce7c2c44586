#pragma once
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "bulkedit/BulkEdit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
namespace Ui {
class EditSelectedDialog;
}

namespace hb {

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

}  // namespace hb
