#pragma once
#include <QDialog>
#include <QStringList>
#include <memory>

#include "install/Install.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace Ui {
class InstallAircraftDialog;
}

namespace hb {

// The preview of Install Aircraft (laid out in InstallAircraftDialog.ui): the folder they go
// into and a name for each.
class InstallAircraftDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InstallAircraftDialog(QWidget* parent = nullptr);
  ~InstallAircraftDialog() override;
  void Show(const install::AircraftPlan& plan, const QStringList& folders);
  // The plan with the folder and the names as the user left them.
  install::AircraftPlan Edited(const install::AircraftPlan& plan) const;

  QComboBox* intoCombo;
  QTableWidget* aircraftTable;
  QLabel* noteLabel;
  QPushButton* installButton;
  QPushButton* cancelButton;

 Q_SIGNALS:
  void intoChanged();

 private:
  std::unique_ptr<Ui::InstallAircraftDialog> ui_;
};

}  // namespace hb
