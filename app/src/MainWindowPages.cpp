// What the main window shows: its pages, the list's focus and the search, the tree's menu, the
// status bar's words, the place kept over a rebuild, the links of its pages, and its close. How
// the features are made, placed and connected is in MainWindow.cpp.
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTreeWidget>

#include "app/LinkRoutes.h"
#include "app/MainWindow.h"
#include "catalogue/AircraftTree.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBrowser.h"
#include "catalogue/NodeTree.h"
#include "check/CheckCommand.h"
#include "common/Dialogs.h"
#include "common/GroupedListView.h"
#include "common/NavPane.h"
#include "pages/PagesController.h"
#include "search/ListFilter.h"
#include "SelectionKeeper.h"
#include "WindowPlace.h"

namespace hb {

void MainWindow::EnterList() {
  ShowListPage();
  aircraftList->setFocus(Qt::TabFocusReason);
  // Nothing selected yet: the first variation listed, as Down in a list starts there.
  if (!browser_->Selected()) browser_->SelectFirstListed();
}

void MainWindow::ShowManual() {
  const QString failed = OpenManual(paths_.exeFolder);
  if (!failed.isEmpty())
    dialogs_.ShowMessage(this, tr("Manual"), failed, Dialogs::Icon::Information);
}

void MainWindow::ShowCommandStatus(const QString& text) {
  commandStatus->setText(text);
  commandStatus->setToolTip(text);
}

void MainWindow::ShowListPage() {
  pageBook->setCurrentIndex(1);
  navPane->setActivePage(0);
}

void MainWindow::ShowCallsignPage() {
  pageBook->setCurrentIndex(2);
  navPane->setActivePage(1);
}

void MainWindow::FocusSearch() {
  if (!filter_->Active() && !browser_->List().ShowsAll()) {
    if (pages_->Editing()) return pages_->ConfirmLeave([this] { FocusSearch(); });
    browser_->ShowAllKeepingSelection();
  }
  ShowListPage();
  filter_->Focus();
}

void MainWindow::FollowSearch() {
  pages_->FollowSearch(
      browser_->Selected(), [this] { Q_EMIT browser_->itemActivated(); },
      [this] {
        filter_->Reset();
        browser_->List().ShowEveryItem();
      });
  UpdateActions();
}

void MainWindow::ShowSelectedCount() {
  const int n = browser_->List().SelectedCount();
  selectedCount->setText(tr("%1 selected").arg(n));
  selectedCount->setVisible(n > 1);
}

void MainWindow::RestoreKeptSelection() {
  const bool recheck = std::exchange(recheck_, false) && keeper_->Pending();
  const bool selected = keeper_->PutBack([this] { ShowListPage(); });
  if (recheck) check_->Start();
  if (!selected) return;
  ShowSelectedCount();
  Q_EMIT browser_->itemActivated();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // An edit form with changed fields asks first; the window closes once that is settled.
  if (!browser_->BuildRunning() && pages_ && pages_->Editing()) {
    event->ignore();
    pages_->ConfirmLeave([this] { close(); });
    return;
  }
  // A build still running is abandoned, the thumbnailer stopped; the window closes at once.
  browser_->StopThumbnails();
  browser_->StopBuild(true);
  QMainWindow::closeEvent(event);
  if (!event->isAccepted()) return;
  // A command that was waiting on a dialog goes on once the window has closed (a restore
  // then asks for a rebuild); it must find the window closed, and the program ending.
  browser_->SetClosed(true);
  progress_.HideProgressWindow();
  place_->Save();
  Q_EMIT closed();
}

void MainWindow::showEvent(QShowEvent* event) {
  browser_->SetClosed(false);
  QMainWindow::showEvent(event);
}

bool MainWindow::OpenLink(const QString& src) { return links_.Route(src); }

void MainWindow::ShowTreeMenu(const QPoint& pos) {
  QTreeWidgetItem* node = aircraftTree->itemAt(pos);
  NodeRef ref;
  if (!node || !AircraftTree::ItemRefOf(node, ref) || ref.VariationIndex == -2) return;
  aircraftTree->setCurrentItem(node);
  browser_->TreeClick();
  // An aircraft node: the commands act on every variation it lists.
  if (ref.VariationIndex == -1) {
    std::vector<std::pair<int, int>> all;
    if (const TreeNode* aircraft = catalogue_->Aircraft(ref.SectionIndex))
      for (int v = 0; v < aircraft->ChildCount(); ++v) all.emplace_back(ref.SectionIndex, v);
    browser_->List().SelectVariations(all, all.empty() ? std::pair(-1, -1) : all.front());
  }
  UpdateActions();
  treeMenu->popup(aircraftTree->viewport()->mapToGlobal(pos));
}

void MainWindow::Guarded(std::function<void()> proceed) {
  if (pages_->Editing()) return pages_->ConfirmLeave(std::move(proceed));
  proceed();
}

}  // namespace hb
