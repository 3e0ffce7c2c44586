/*
 * Shows one texture plan before it is carried out: the section text, its number, the folder, the
 * title and any refusal. The constructor takes pointers to the form's widgets and turns the
 * renumber box and typed title changes into planChanged. Show writes a plan into those widgets and
 * can be called again for each new plan, since it sets every text and visibility that depends on
 * the plan.
 */
#include "install/InstallTextureDialog.h"
#include "ui_InstallTextureDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "PreviewText.h"

namespace hb {

InstallTextureDialog::InstallTextureDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::InstallTextureDialog) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("installTextureDialog"));
  targetLabel = ui_->targetLabel;
  numberLabel = ui_->numberLabel;
  gapLabel = ui_->gapLabel;
  renumberCheck = ui_->renumberCheck;
  folderLabel = ui_->folderLabel;
  titleEdit = ui_->titleEdit;
  titleNote = ui_->titleNote;
  sectionText = ui_->sectionText;
  refusalLabel = ui_->refusalLabel;
  sectionText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  installButton = ui_->buttons->addButton(QStringLiteral("&Install"), QDialogButtonBox::AcceptRole);
  installButton->setObjectName(QStringLiteral("installButton"));
  cancelButton = ui_->buttons->addButton(QDialogButtonBox::Cancel);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(renumberCheck, &QCheckBox::toggled, this, &InstallTextureDialog::planChanged);
  // textEdited fires for typing but not for setText, so Show can write the plan's title without
  // setting off another planChanged.
  connect(titleEdit, &QLineEdit::textEdited, this, &InstallTextureDialog::planChanged);
}

InstallTextureDialog::~InstallTextureDialog() = default;

void InstallTextureDialog::Show(const install::TexturePlan& plan) {
  targetLabel->setText(Shown(plan.cfgPath));
  QString number =
      QStringLiteral("[fltsim.%1], after the last section the simulator reads").arg(plan.number);
  if (plan.target.numberTaken)
    number +=
        QStringLiteral(". A header of that number stands in the file already: Renumber first");
  numberLabel->setText(number);
  // Either flag shows the label and the box. The box stays visible while renumberFirst is set, so
  // the choice can be taken back even if target.gap is false.
  const bool gap = plan.target.gap || plan.renumberFirst;
  gapLabel->setVisible(gap);
  renumberCheck->setVisible(gap);
  if (gap) {
    gapLabel->setText(
        plan.renumberFirst
            ? QStringLiteral("The file has sections the simulator never reads (a gap, a "
                             "number twice, or a header without keys on the new section's "
                             "number). Renumbering them first changes %1 headers.")
                  .arg(plan.renumber.size())
            : QStringLiteral("The file has sections the simulator never reads (a gap, a "
                             "number twice, or a header without keys on the new section's "
                             "number)."));
  }
  QString folder = QStringLiteral("%1 (%2)").arg(plan.folderName, FilesText(plan.files, plan.size));
  if (plan.folderName != plan.offeredName)
    folder +=
        QStringLiteral(". %1 exists already, so it is installed as %2 and texture= names that.")
            .arg(plan.offeredName, plan.folderName);
  folderLabel->setText(folder);
  // Writing the same text again would move the cursor to the end, so a plan shown while the user
  // types leaves a matching title alone.
  if (titleEdit->text() != plan.title) titleEdit->setText(plan.title);
  titleNote->setVisible(plan.titleTaken);
  sectionText->setPlainText(plan.sectionText);
  refusalLabel->setVisible(!plan.refusal.isEmpty());
  refusalLabel->setText(plan.refusal);
  // An empty refusal is what marks a plan as installable; the same test hides the refusal label.
  installButton->setEnabled(plan.refusal.isEmpty());
}

}  // namespace hb
