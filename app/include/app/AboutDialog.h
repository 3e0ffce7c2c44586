#pragma once
// AboutDialog: the About box, created for one showing and freed after it.
#include <QDialog>

class QLabel;
class QPushButton;

namespace hb {

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* owner);

  QLabel* lbModuleName = nullptr;
  QLabel* lbVersion = nullptr;
  QPushButton* Button1 = nullptr;  // "Close", tag 102

 public Q_SLOTS:
  void HandleButton();
};

// Fills the box with the module name and the version, shows it modally and frees it.
void ShowAboutBox(QWidget* owner, const QString& moduleName);

}  // namespace hb
