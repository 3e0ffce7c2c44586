#pragma once
// The confirmation of Import Backup, laid out in RestoreDialog.ui.
#include <QDialog>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace Ui {
class RestoreDialog;
}

namespace hb {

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

}  // namespace hb
