/*
 * Shows an aircraft plan for editing and gives back a copy with the user's changes. Show fills the
 * folder list and one table row per plan item; Edited reads them back by row number, so it must
 * get the plan shown last. A change of folder is only signalled through intoChanged: whoever
 * listens makes the new plan and calls Show again.
 */
#include "install/InstallAircraftDialog.h"
#include "ui_InstallAircraftDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include "PreviewText.h"

namespace hb {

InstallAircraftDialog::InstallAircraftDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::InstallAircraftDialog) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("installAircraftDialog"));
  intoCombo = ui_->intoCombo;
  aircraftTable = ui_->aircraftTable;
  noteLabel = ui_->noteLabel;
  installButton = ui_->buttons->addButton(QStringLiteral("&Install"), QDialogButtonBox::AcceptRole);
  installButton->setObjectName(QStringLiteral("installButton"));
  cancelButton = ui_->buttons->addButton(QDialogButtonBox::Cancel);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(intoCombo, &QComboBox::currentIndexChanged, this, &InstallAircraftDialog::intoChanged);
}

InstallAircraftDialog::~InstallAircraftDialog() = default;

void InstallAircraftDialog::Show(const install::AircraftPlan& plan, const QStringList& folders) {
  {
    // Clearing and filling the list change its current index; unblocked, that would emit
    // intoChanged, and a listener that answers with Show would come back in here.
    const QSignalBlocker block(intoCombo);
    intoCombo->clear();
    for (const QString& f : folders) intoCombo->addItem(Shown(f), f);
    // The plan's folder may not be among those offered; it is added so that findData below finds
    // it.
    if (intoCombo->findData(plan.into) < 0) intoCombo->addItem(Shown(plan.into), plan.into);
    intoCombo->setCurrentIndex(intoCombo->findData(plan.into));
  }
  aircraftTable->setRowCount(int(plan.items.size()));
  QStringList notes;
  for (int row = 0; row < int(plan.items.size()); ++row) {
    const auto& item = plan.items[std::size_t(row)];
    auto* name = new QTableWidgetItem(item.name);
    aircraftTable->setItem(row, 0, name);
    for (int col : {1, 2}) {
      auto* cell =
          new QTableWidgetItem(col == 1 ? item.offer.title : FilesText(item.files, item.size));
      // Title and size are for reading; column 0 stays editable.
      cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
      aircraftTable->setItem(row, col, cell);
    }
    if (item.renamed)
      notes << QStringLiteral("%1 exists already and is never overwritten: this one is named %2.")
                   .arg(item.offer.name, item.name);
  }
  aircraftTable->resizeColumnsToContents();
  notes << QStringLiteral("Folder names can be edited in the list.");
  noteLabel->setText(notes.join(u'\n'));
}

install::AircraftPlan InstallAircraftDialog::Edited(const install::AircraftPlan& plan) const {
  install::AircraftPlan out = plan;
  out.into = intoCombo->currentData().toString();
  // A row without a name item keeps the plan's name.
  for (int row = 0; row < int(out.items.size()) && row < aircraftTable->rowCount(); ++row)
    if (const QTableWidgetItem* name = aircraftTable->item(row, 0))
      out.items[std::size_t(row)].name = name->text().trimmed();
  return out;
}

}  // namespace hb
