#pragma once
#include <QDialog>
#include <QStringList>
#include <memory>

#include "install/Install.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class InstallTextureDialog;
}

namespace hb {

// The preview of Install Texture (laid out in InstallTextureDialog.ui). Editing the title or the
// renumber choice asks for a new plan (planChanged), which the command shows again with Show().
class InstallTextureDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InstallTextureDialog(QWidget* parent = nullptr);
  ~InstallTextureDialog() override;
  void Show(const install::TexturePlan& plan);

  QLabel* targetLabel;
  QLabel* numberLabel;
  QLabel* gapLabel;
  QCheckBox* renumberCheck;
  QLabel* folderLabel;
  QLineEdit* titleEdit;
  QLabel* titleNote;
  QPlainTextEdit* sectionText;
  QLabel* refusalLabel;
  QPushButton* installButton;
  QPushButton* cancelButton;

 Q_SIGNALS:
  void planChanged();

 private:
  std::unique_ptr<Ui::InstallTextureDialog> ui_;
};

}  // namespace hb
