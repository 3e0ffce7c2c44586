#pragma once
// The preview of Install Texture for several downloads at once (laid out in
// InstallTexturesDialog.ui): one row each with its texture folder and section number, or why it
// is not installed; a download installed already chooses between an update and a copy.
#include <QDialog>
#include <memory>
#include <vector>

#include "install/Install.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
namespace Ui {
class InstallTexturesDialog;
}

namespace hb {

class InstallTexturesDialog : public QDialog {
  Q_OBJECT
 public:
  // One download: its plan, or why it could not be read.
  struct Row {
    QString name;
    const install::TexturePlan* plan = nullptr;
    QString error;
  };
  explicit InstallTexturesDialog(QWidget* parent = nullptr);
  ~InstallTexturesDialog() override;
  void Show(const QString& cfgPath, const std::vector<Row>& rows);
  // The row's choice: update the installed one (false: a copy, or nothing installed).
  bool UpdateChosen(int row) const;

  QLabel* targetLabel;
  QLabel* gapLabel;
  QCheckBox* renumberCheck;
  QTableWidget* downloadsTable;
  QLabel* noteLabel;
  QPushButton* installButton;
  QPushButton* cancelButton;

 Q_SIGNALS:
  // A choice changed: the command plans again and shows the result.
  void planChanged();

 private:
  std::unique_ptr<Ui::InstallTexturesDialog> ui_;
  std::vector<char> update_;  // per row
};

}  // namespace hb
