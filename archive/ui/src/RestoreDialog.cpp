#include "archive/RestoreDialog.h"
#include "ui_RestoreDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace hb {

RestoreDialog::RestoreDialog(QWidget* parent) : QDialog(parent), ui_(new Ui::RestoreDialog) {
  ui_->setupUi(this);
  setWindowTitle(QStringLiteral("Import Backup"));
  archiveLabel = ui_->archiveLabel;
  modeLabel = ui_->modeLabel;
  filesLabel = ui_->filesLabel;
  sizeLabel = ui_->sizeLabel;
  targetLabel = ui_->targetLabel;
  replacedLabel = ui_->replacedLabel;
  replacedList = ui_->replacedList;
  // A button of its own text first, then the standard Cancel, which is the default.
  restoreButton = ui_->buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::AcceptRole);
  restoreButton->setObjectName(QStringLiteral("restoreButton"));
  cancelButton = ui_->buttons->addButton(QDialogButtonBox::Cancel);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setDefault(true);
}

RestoreDialog::~RestoreDialog() = default;

}  // namespace hb
