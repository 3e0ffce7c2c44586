/*
 * Lists several downloads in one table, a row each, with the folder, the section or the reason for
 * refusal, and a choice for those installed already. Show rebuilds the rows from the plans and
 * sums them up in the note, the gap label and the Install button. A changed choice is stored in
 * update_ and announced by planChanged, and UpdateChosen gives it back by row. The next Show
 * overwrites update_ from the plans, so a choice lasts only if the new plan carries it.
 */
#include "install/InstallTexturesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "install/UpdateChoice.h"
#include "ui_InstallTexturesDialog.h"

namespace hb {
namespace {
// The section last: it holds the long texts (why a download is not installed) and stretches.
constexpr int kChoiceColumn = 2, kSectionColumn = 3;
}  // namespace

InstallTexturesDialog::InstallTexturesDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::InstallTexturesDialog) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("installTexturesDialog"));
  targetLabel = ui_->targetLabel;
  gapLabel = ui_->gapLabel;
  renumberCheck = ui_->renumberCheck;
  downloadsTable = ui_->downloadsTable;
  noteLabel = ui_->noteLabel;
  installButton = ui_->buttons->addButton(tr("&Install"), QDialogButtonBox::AcceptRole);
  installButton->setObjectName(QStringLiteral("installButton"));
  cancelButton = ui_->buttons->addButton(QDialogButtonBox::Cancel);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(renumberCheck, &QCheckBox::toggled, this, &InstallTexturesDialog::planChanged);
}

InstallTexturesDialog::~InstallTexturesDialog() = default;

// The row is an index into the rows of the latest Show. A negative row or one past the end gives
// false, as does a row whose download is not installed already.
bool InstallTexturesDialog::UpdateChosen(int row) const {
  return row >= 0 && row < int(update_.size()) && update_[std::size_t(row)];
}

void InstallTexturesDialog::Show(const QString& cfgPath, const std::vector<Row>& rows) {
  targetLabel->setText(QDir::toNativeSeparators(cfgPath));
  // Starts every row at "not an update"; only rows with an installed match are set from their plan
  // below.
  update_.assign(rows.size(), 0);
  bool gap = false, renumbers = false;
  int installable = 0, refused = 0;
  std::size_t renumbered = 0;
  downloadsTable->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    const Row& row = rows[std::size_t(r)];
    const install::TexturePlan* p = row.plan;
    auto cell = [&](int col, const QString& text) {
      auto* item = new QTableWidgetItem(text);
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      // For an update the section cell's tooltip lists the changed files and keys, which are too
      // long for the cell. Other cells repeat their own text, so a clipped one can still be read.
      item->setToolTip(p && p->update && col == kSectionColumn ? UpdateChoice::ChangesText(*p)
                                                                : text);
      downloadsTable->setItem(r, col, item);
    };
    cell(0, row.name);
    cell(kChoiceColumn, QString());
    // The table keeps its cell widgets between calls, so a box from the last Show would otherwise
    // stay on a row that no longer offers a choice.
    downloadsTable->removeCellWidget(r, kChoiceColumn);
    if (p && p->installed) {
      update_[std::size_t(r)] = p->update;
      auto* combo = new QComboBox(downloadsTable);
      combo->setObjectName(QStringLiteral("choice%1").arg(r));
      combo->setAccessibleName(tr("Installed already: %1").arg(row.name));
      combo->addItems({tr("Install as a copy"), tr("Update the installed one")});
      // Set before the signal is connected, so filling in the plan's choice does not count as a
      // change by the user.
      combo->setCurrentIndex(p->update ? 1 : 0);
      connect(combo, &QComboBox::currentIndexChanged, this, [this, r](int index) {
        update_[std::size_t(r)] = index == 1;
        // Later: planning again shows the rows anew, and this box with them.
        QMetaObject::invokeMethod(this, &InstallTexturesDialog::planChanged, Qt::QueuedConnection);
      });
      downloadsTable->setCellWidget(r, kChoiceColumn, combo);
    }
    // A row without a plan gives its own error, one with a refused plan the refusal. Its choice
    // box was placed above, so a refused download can still be switched between copy and update.
    // The continue keeps it out of the gap and renumbering texts.
    if (!p || !p->refusal.isEmpty()) {
      ++refused;
      cell(1, p ? p->offeredName : QString());
      cell(kSectionColumn, tr("Not installed: %1").arg(p ? p->refusal : row.error));
      continue;
    }
    ++installable;
    gap = gap || p->target.gap || p->renumberFirst;
    if (p->renumberFirst) {
      renumbers = true;
      // Assigned, not added up: with two renumbering rows of 12 headers each, the label says 12,
      // not 24.
      renumbered = p->renumber.size();
    }
    cell(1, p->folderName == p->offeredName
                ? p->folderName
                : tr("%1 (%2 exists already)").arg(p->folderName, p->offeredName));
    cell(kSectionColumn, p->update ? tr("[fltsim.%1], updated: %2 files added, %3 replaced, %4 left")
                            .arg(p->number)
                            .arg(p->filesAdded.size())
                            .arg(p->filesReplaced.size())
                            .arg(p->filesLeft.size())
                      : tr("[fltsim.%1]").arg(p->number));
  }
  // The choice's column only when a download is installed already.
  bool anyInstalled = false;
  for (const Row& row : rows) anyInstalled = anyInstalled || (row.plan && row.plan->installed);
  downloadsTable->setColumnHidden(kChoiceColumn, !anyInstalled);
  downloadsTable->resizeColumnsToContents();
  gapLabel->setVisible(gap);
  renumberCheck->setVisible(gap);
  if (gap)
    gapLabel->setText(renumbers ? tr("The file has sections the simulator never reads. "
                                                 "Renumbering them first changes %1 headers.")
                                      .arg(renumbered)
                                : tr("The file has sections the simulator never reads."));
  // Each row is counted once, as installable or refused. Five rows with two refused read "3 of 5
  // downloads go in", and "2 cannot be installed". With no rows the first text says 0, and Install
  // is disabled.
  noteLabel->setText(
      refused == 0
          ? tr("%1 downloads go in, as one step of Undo.").arg(installable)
          : tr("%1 of %2 downloads go in, as one step of Undo; %3 cannot be installed.")
                .arg(installable)
                .arg(rows.size())
                .arg(refused));
  installButton->setEnabled(installable > 0);
}

}  // namespace hb
