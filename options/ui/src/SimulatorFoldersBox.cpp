#include "options/SimulatorFoldersBox.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hb {

SimulatorFoldersBox::SimulatorFoldersBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SimulatorFoldersBox"));
  cbSimulatorFolders =
      new QCheckBox(QStringLiteral("Include the simulator's own aircraft folders"), this);
  cbSimulatorFolders->setObjectName(QStringLiteral("cbSimulatorFolders"));
  lbSimulator = new QLabel(this);
  lbSimulator->setObjectName(QStringLiteral("lbSimulator"));
  lbSimulator->setWordWrap(true);
  SimulatorFolderList = new QTreeWidget(this);
  SimulatorFolderList->setObjectName(QStringLiteral("SimulatorFolderList"));
  SimulatorFolderList->setAccessibleName(QStringLiteral("The simulator's own aircraft folders"));
  SimulatorFolderList->setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Named by")});
  SimulatorFolderList->setRootIsDecorated(false);
  SimulatorFolderList->setUniformRowHeights(true);
  SimulatorFolderList->header()->setStretchLastSection(true);
  SimulatorFolderList->setColumnWidth(0, 300);
  SimulatorFolderList->setTextElideMode(Qt::ElideMiddle);  // a folder's own name is at its end
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(cbSimulatorFolders);
  layout->addWidget(lbSimulator);
  layout->addWidget(SimulatorFolderList, 1);
  connect(cbSimulatorFolders, &QCheckBox::toggled, SimulatorFolderList, &QWidget::setEnabled);
  Fill();
}

void SimulatorFoldersBox::Show(const simulators::FollowedSimulator& followed,
                               const simulators::ListReport& lists,
                               const QStringList& userFolders) {
  followed_ = followed;
  lists_ = lists;
  userFolders_ = userFolders;
  Fill();
}

void SimulatorFoldersBox::SetUserFolders(const QStringList& userFolders) {
  if (userFolders == userFolders_) return;
  TakeTicks();
  userFolders_ = userFolders;
  Fill();
}

std::vector<simulators::Offer> SimulatorFoldersBox::CurrentOffers() const {
  std::vector<simulators::Offer> offers = offers_;
  for (int i = 0; i < SimulatorFolderList->topLevelItemCount() && std::size_t(i) < offers.size();
       ++i)
    offers[std::size_t(i)].ticked =
        SimulatorFolderList->topLevelItem(i)->checkState(0) == Qt::Checked;
  return offers;
}

void SimulatorFoldersBox::TakeTicks() { simulators::ApplyTicks(followed_, CurrentOffers()); }

simulators::FollowedSimulator SimulatorFoldersBox::Followed() const {
  simulators::FollowedSimulator f = followed_;
  simulators::ApplyTicks(f, CurrentOffers());
  f.include = cbSimulatorFolders->isChecked();
  return f;
}

void SimulatorFoldersBox::Fill() {
  SimulatorFolderList->clear();
  offers_.clear();
  const bool chosen = HasSimulator();
  cbSimulatorFolders->setEnabled(chosen);
  cbSimulatorFolders->setChecked(chosen && followed_.include);
  SimulatorFolderList->setEnabled(chosen && followed_.include);
  if (!chosen) {
    lbSimulator->setText(
        QStringLiteral("No simulator chosen: \"Search for FSX\" chooses one and lists its own "
                       "aircraft folders here."));
    return;
  }
  offers_ = simulators::OffersFor(followed_, lists_, userFolders_);
  // One arg() call: a "%3" in a folder's name stays as it is.
  lbSimulator->setText(QStringLiteral("%1 in %2: its lists name %3.")
                           .arg(followed_.name, QDir::toNativeSeparators(followed_.folder),
                                offers_.size() == 1
                                    ? QStringLiteral("1 more folder")
                                    : QStringLiteral("%1 more folders").arg(offers_.size())));
  for (const simulators::Offer& offer : offers_) {
    auto* item = new QTreeWidgetItem(SimulatorFolderList,
                                     {QDir::toNativeSeparators(offer.listed.folder), offer.origin});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, offer.ticked ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(0, QDir::toNativeSeparators(offer.listed.folder));
    item->setToolTip(1, QDir::toNativeSeparators(offer.listed.listFile));
  }
}

}  // namespace hb
