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
  QLabel* simulator() const;  // the simulator the catalogue follows; hidden when none
  QPushButton* closeButton() const;

 private:
  std::unique_ptr<Ui::AboutDialog> ui_;
};

// Fills the box with the module name, the version and, when not empty, the sentence on the
// simulator the catalogue follows; shows it modally and frees it.
void ShowAboutBox(QWidget* owner, const QString& moduleName, const QString& followed = {});

}  // namespace hb
