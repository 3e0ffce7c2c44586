#pragma once
// The About box (laid out in AboutDialog.ui), created for one showing and freed after it.
#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class AboutDialog;
}

namespace hb {

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* owner);
  ~AboutDialog() override;

  QLabel* moduleName() const;
  QLabel* version() const;
  QPushButton* closeButton() const;

 private:
  std::unique_ptr<Ui::AboutDialog> ui_;
};

// Fills the box with the module name and the version, shows it modally and frees it.
void ShowAboutBox(QWidget* owner, const QString& moduleName);

}  // namespace hb
