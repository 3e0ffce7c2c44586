#include "options/SimulatorFoldersBox.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QFutureWatcher>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>
#include <utility>

namespace hb {
namespace {

std::mutex g_readerMutex;
std::function<simulators::ListReport(const Simulator&)> g_reader;

simulators::ListReport ReadLists(const Simulator& simulator,
                                 const std::shared_ptr<const RegistrySnapshot>& registry) {
  std::function<simulators::ListReport(const Simulator&)> reader;
  {
    std::lock_guard<std::mutex> lock(g_readerMutex);
    reader = g_reader;
  }
  return reader ? reader(simulator) : simulators::ListsOf(simulator, registry.get());
}

}  // namespace

void SetListReaderForTesting(std::function<simulators::ListReport(const Simulator&)> reader) {
  std::lock_guard<std::mutex> lock(g_readerMutex);
  g_reader = std::move(reader);
}

SimulatorFoldersBox::SimulatorFoldersBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SimulatorFoldersBox"));
  includeCheck =
      new QCheckBox(tr("Include the simulator's own aircraft folders"), this);
  includeCheck->setObjectName(QStringLiteral("includeSimulatorFolders"));
  simulatorLabel = new QLabel(this);
  simulatorLabel->setObjectName(QStringLiteral("simulatorLabel"));
  simulatorLabel->setWordWrap(true);
  folderTree = new QTreeWidget(this);
  folderTree->setObjectName(QStringLiteral("simulatorFolderTree"));
  folderTree->setAccessibleName(tr("The simulator's own aircraft folders"));
  folderTree->setHeaderLabels({tr("Folder"), tr("Named by")});
  folderTree->setRootIsDecorated(false);
  folderTree->setUniformRowHeights(true);
  folderTree->header()->setStretchLastSection(true);
  folderTree->setColumnWidth(0, 300);
  folderTree->setTextElideMode(Qt::ElideLeft);  // the end of a path says most
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(includeCheck);
  layout->addWidget(simulatorLabel);
  layout->addWidget(folderTree, 1);
  connect(includeCheck, &QCheckBox::toggled, folderTree, &QWidget::setEnabled);
  Fill();
}

void SimulatorFoldersBox::Show(const simulators::FollowedSimulator& followed,
                               const simulators::ListReport& lists,
                               const QStringList& userFolders) {
  ++generation_;
  reading_ = false;
  followed_ = followed;
  lists_ = lists;
  userFolders_ = userFolders;
  Fill();
}

void SimulatorFoldersBox::Read(const simulators::FollowedSimulator& followed,
                               const QStringList& userFolders,
                               std::shared_ptr<const RegistrySnapshot> registry) {
  const int generation = ++generation_;
  reading_ = true;
  followed_ = followed;
  lists_ = {};
  userFolders_ = userFolders;
  Fill();
  // A child of the box: when the dialog goes first, the result is dropped with it.
  auto* watcher = new QFutureWatcher<simulators::ListReport>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (generation != generation_) return;  // a later Read or Show replaced it
    TakeTicks();  // the switch as the user left it meanwhile
    reading_ = false;
    lists_ = watcher->result();
    Fill();
    Q_EMIT listsArrived();
  });
  watcher->setFuture(QtConcurrent::run(ReadLists, followed.AsSimulator(), std::move(registry)));
}

void SimulatorFoldersBox::SetUserFolders(const QStringList& userFolders) {
  if (userFolders == userFolders_) return;
  TakeTicks();
  userFolders_ = userFolders;
  Fill();
}

std::vector<simulators::Offer> SimulatorFoldersBox::CurrentOffers() const {
  std::vector<simulators::Offer> offers = offers_;
  for (int i = 0; i < folderTree->topLevelItemCount() && std::size_t(i) < offers.size();
       ++i)
    offers[std::size_t(i)].ticked =
        folderTree->topLevelItem(i)->checkState(0) == Qt::Checked;
  return offers;
}

void SimulatorFoldersBox::TakeTicks() {
  simulators::ApplyTicks(followed_, CurrentOffers());
  if (HasSimulator()) followed_.include = includeCheck->isChecked();
}

simulators::FollowedSimulator SimulatorFoldersBox::Followed() const {
  simulators::FollowedSimulator f = followed_;
  simulators::ApplyTicks(f, CurrentOffers());
  f.include = includeCheck->isChecked();
  return f;
}

void SimulatorFoldersBox::Fill() {
  folderTree->clear();
  offers_.clear();
  const bool chosen = HasSimulator();
  includeCheck->setEnabled(chosen);
  includeCheck->setChecked(chosen && followed_.include);
  folderTree->setEnabled(chosen && followed_.include);
  if (!chosen) {
    simulatorLabel->setText(
        tr("No simulator chosen: \"Search for FSX\" chooses one and lists its own "
                       "aircraft folders here."));
    return;
  }
  if (reading_) {
    simulatorLabel->setText(tr("%1 in %2: reading its lists of aircraft folders...")
                                .arg(followed_.name, QDir::toNativeSeparators(followed_.folder)));
    return;
  }
  offers_ = simulators::OffersFor(followed_, lists_, userFolders_);
  // One arg() call: a "%3" in a folder's name stays as it is.
  simulatorLabel->setText(tr("%1 in %2: its lists name %3.")
                           .arg(followed_.name, QDir::toNativeSeparators(followed_.folder),
                                offers_.size() == 1
                                    ? tr("1 more folder")
                                    : tr("%1 more folders").arg(offers_.size())));
  for (const simulators::Offer& offer : offers_) {
    auto* item = new QTreeWidgetItem(folderTree,
                                     {QDir::toNativeSeparators(offer.listed.folder), offer.origin});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, offer.ticked ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(0, QDir::toNativeSeparators(offer.listed.folder));
    item->setToolTip(1, QDir::toNativeSeparators(offer.listed.listFile));
  }
}

}  // namespace hb
