#include "app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>

#include "app/AboutDialog.h"
#include "archive/BackupCommand.h"
#include "archive/RestoreCommand.h"
#include "callsigns/CallsignEditor.h"
#include "callsigns/CallsignPage.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBrowser.h"
#include "check/CheckCommand.h"
#include "common/Application.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/GroupedListView.h"
#include "common/Icons.h"
#include "common/NavPane.h"
#include "common/PageHeader.h"
#include "common/Version.h"
#include "bulkedit/EditSelectedCommand.h"
#include "install/InstallCommands.h"
#include "options/OptionsDialog.h"
#include "pages/PageView.h"
#include "pages/PagesController.h"
#include "search/ListFilter.h"
#include "text/inifile.h"
#include "thumbs/ThumbStore.h"
#include "SelectionKeeper.h"
#include "WindowPlace.h"
#include "ui_MainWindow.h"
#include "undo/HistoryCommand.h"
#include "undo/UndoStore.h"

namespace hb {

MainWindow::MainWindow(const AppPaths& paths, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), ui_(new Ui::MainWindow), paths_(paths), dialogs_(dialogs) {
  ui_->setupUi(this);
  navPane = ui_->navPane;
  aircraftTree = ui_->aircraftTree;
  mainSplitter = ui_->mainSplitter;
  pageBook = ui_->pageBook;
  aircraftList = ui_->aircraftList;
  listSplitter = ui_->listSplitter;
  // The page views are the one this build has (the layout file holds their places).
  welcomeViewer = CreatePageView();
  welcomeViewer->setObjectName(QStringLiteral("welcomeViewer"));
  welcomeViewer->setAccessibleName(tr("Welcome"));
  delete ui_->homeLayout->replaceWidget(ui_->welcomeViewerSlot, welcomeViewer);
  delete ui_->welcomeViewerSlot;
  detailViewer = CreatePageView();
  detailViewer->setObjectName(QStringLiteral("detailViewer"));
  detailViewer->setAccessibleName(tr("Aircraft details"));
  delete listSplitter->replaceWidget(listSplitter->indexOf(ui_->detailViewerSlot), detailViewer);
  setWindowTitle(tr(kMainCaption));
  StylePageHeader(ui_->welcomeHeader);
  StylePageHeader(ui_->listHeader);
  navPane->addPage(ui_->aircraftPanel, tr("Aircraft"), icons::TreeIcon(1));
  navPane->addPage(ui_->callsignPanel, tr("Airline Callsigns"), icons::TreeIcon(2));
  aircraftList->SetColumns({ListColumn{tr("Aircraft"), 500, false},
                            ListColumn{tr("Folder"), 100, true}});
  callsignPage_ = new CallsignPage(pageBook);
  callsignList = callsignPage_->callsignList();
  callsignEdit = callsignPage_->callsignEdit();
  pageBook->addWidget(callsignPage_);
  Start();
  // Size, panes, list style and the file dialogs' folders as the last run left them.
  place_ = std::make_unique<WindowPlace>(*settings_, *this, *mainSplitter, *listSplitter, *browser_);
  place_->Restore();
  dialogs_.SetFolderStore(place_.get());
}

MainWindow::~MainWindow() { Finish(); }

// ---------------------------------------------------------------------------------------------
// Start and end of the run

void MainWindow::Start() {
  // The banner is the first line of the run and replaces an earlier run's log.
  callsigns_.clear();
  Log() = EventLog();
  Log().Open(paths_.logFile);
  WriteLog(u"FSXHangarbook (Version %d.%d.%d Build %d)",
           {kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuild});
  // For message boxes (not the display name, which Qt would append to every window's caption).
  SetApplicationTitle(windowTitle());
  // Settings, reread whenever the file changed on disk.
  settings_ = std::make_unique<ini::IniFile>(QFile::encodeName(paths_.settingsFile).toStdString(),
                                             ini::IniFile::Reload::OnChange);
  catalogue_ = std::make_unique<Catalogue>();
  // The one thumbnail cache, which also speaks from its writer and from the workers.
  catalogue_->Thumbnails = thumbs::OpenShared(
      thumbs::DefaultCacheFolder(), [](const QString& line) { WriteLogMessageFromAnyThread(line); });
  archive_ = std::make_unique<ArchiveLibrary>();
  CreateFeatures();
  PlaceActions();
  ConnectFeatures();
  pages_->AssignPage(detailViewer, pages_->LoadResourceText(QStringLiteral("html_noselected")));
  navPane->setActivePage(0);
  pageBook->setCurrentIndex(0);
  archive_->RegisterProgress(progress_, this);
  UpdateActions();
}

void MainWindow::Finish() {
  if (finished_) return;
  finished_ = true;
  browser_->StopThumbnails();
  browser_->StopBuild(true);
  WriteLog(u"Deallocating Application.");
  callsigns_.clear();
  if (settings_ && settings_->ReadBool("Debug", "DumpDB", false)) {
    try {
      catalogue_->Database.SaveToFile(QFile::encodeName(paths_.dumpFile).toStdString());
    } catch (const std::exception& e) {
      // The log is closed for this run; the catalogue and settings are released all the same.
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
  // The features that hold the catalogue, the settings and the callsign lines go first, so
  // nothing can reach them once they are released.
  archive_->UnregisterProgress();
  for (QObject* feature : std::initializer_list<QObject*>{history_, editSelected_, install_, restore_, backup_, check_, options_,
                                                          callsignEditor_, pages_, browser_})
    delete feature;
  archive_.reset();
  catalogue_.reset();
  if (dialogs_.Store() == place_.get()) dialogs_.SetFolderStore(nullptr);
  place_.reset();
  settings_.reset();
}

void MainWindow::CreateFeatures() {
  const auto selection = [this](NodeRef& ref, QString& caption) {
    return browser_->SelectedItem(ref, caption);
  };
  browser_ = new CatalogueBrowser(*catalogue_, *settings_, this, dialogs_,
                                  {aircraftTree, aircraftList}, this);
  statusBar()->addWidget(browser_->MakeCounters(statusBar()));
  aircraftCount = browser_->aircraftCount();
  variationCount = browser_->variationCount();
  filterCount = new QLabel(statusBar());
  filterCount->setObjectName(QStringLiteral("filterCount"));
  statusBar()->addWidget(filterCount);
  statusBar()->addPermanentWidget(browser_->MakeThumbnailProgress(statusBar()));
  selectedCount = new QLabel(statusBar());
  selectedCount->setObjectName(QStringLiteral("selectedCount"));
  selectedCount->hide();
  statusBar()->addWidget(selectedCount);
  commandStatus = new QLabel(statusBar());
  commandStatus->setObjectName(QStringLiteral("commandStatus"));
  commandStatus->setContentsMargins(12, 0, 0, 0);
  statusBar()->addWidget(commandStatus, 1);
  pages_ = new PagesController(*catalogue_, *settings_, this, dialogs_, selection, welcomeViewer,
                               detailViewer, this);
  searchBox = ListFilter::MakeSearchBox(ui_->listToolBar);
  filter_ = new ListFilter(
      searchBox, filterCount,
      {[this](const std::vector<std::pair<int, int>>& v) { return browser_->List().ShowOnly(v); },
       [this] { browser_->List().ShowEveryItem(); }},
      catalogue_->Index, this);
  callsignEditor_ = new CallsignEditor(*settings_, callsigns_, this, dialogs_, callsignList,
                                       callsignEdit, this);
  options_ = new OptionsCommand(*settings_, *catalogue_, this, dialogs_, this);
  check_ = new CheckCommand(*catalogue_, this, dialogs_, progress_, this);
  backup_ = new BackupCommand(*catalogue_, this, dialogs_, progress_, *archive_, selection, this);
  restore_ = new RestoreCommand(*catalogue_, this, dialogs_, progress_, *archive_, this);
  // One undo store, one history, for every command that writes.
  auto undoStore = std::make_shared<undo::UndoStore>();
  history_ = new HistoryCommand(undoStore, this, dialogs_, progress_, this);
  pages_->SetUndoStore(undoStore);
  callsignEditor_->SetUndoStore(undoStore);
  check_->SetUndoStore(undoStore);
  restore_->SetUndoStore(undoStore);
  install_ = new InstallCommands(*catalogue_, this, dialogs_, progress_, selection, undoStore, this);
  editSelected_ = new EditSelectedCommand(
      *catalogue_, this, dialogs_, progress_,
      [this] { return browser_->List().SelectedVariations(); }, undoStore, this);
  keeper_ = std::make_unique<SelectionKeeper>(*catalogue_, *browser_, *filter_, *searchBox,
                                              *pageBook);
  browser_->SetLeaveGuard([this](std::function<void()> proceed, std::function<void()> stayed) {
    if (pages_->Editing()) return pages_->ConfirmLeave(std::move(proceed), std::move(stayed));
    proceed();
  });
}

void MainWindow::PlaceActions() {
  QAction* home = pages_->homeAction();
  QAction* reload = browser_->reloadAction();
  QMenu* file = ui_->mnuFile;
  file->addActions({home, reload});
  file->addSeparator();
  file->addActions({backup_->backupAircraftAction(), backup_->backupTextureAction(),
                    restore_->action()});
  file->addSeparator();
  file->addActions({install_->installAircraft, install_->installTexture});
  file->addSeparator();
  file->addAction(pages_->printAction());
  file->addSeparator();
  file->addAction(ui_->actExit);
  ui_->mnuExtras->addAction(options_->action());
  ui_->mnuExtras->addSeparator();
  ui_->mnuExtras->addAction(check_->action());
  ui_->mnuExtras->addSeparator();
  ui_->mnuExtras->addAction(editSelected_->editSelected);
  ui_->mnuEdit->addActions({history_->undo, history_->redo});
  ui_->mnuEdit->addSeparator();
  ui_->mnuEdit->addAction(history_->history);
  ui_->mnuHelp->addAction(ui_->actManual);
  ui_->mnuHelp->addSeparator();
  ui_->mnuHelp->addAction(ui_->actAbout);
  addAction(filter_->findAction());

  ui_->mainToolBar->addActions({check_->backAction(), home, reload});
  ui_->mainToolBar->addSeparator();
  ui_->mainToolBar->addAction(options_->action());
  ui_->treeToolBar->addWidget(browser_->MakeTreeViewButton(ui_->treeToolBar));
  QToolBar* listBar = ui_->listToolBar;
  listBar->addWidget(ListFilter::MakeSearchButton(listBar, filter_->findAction()));
  listBar->addWidget(searchBox);
  listBar->addAction(pages_->printAction());
  listBar->addSeparator();
  listBar->addWidget(browser_->MakeStyleButton(listBar));

  // The aircraft list's context menu.
  listMenu = new QMenu(this);
  listMenu->setObjectName(QStringLiteral("listMenu"));
  listMenu->setAccessibleName(tr("Aircraft list commands"));
  listMenu->setTitle(tr("Aircraft list commands"));
  listMenu->addAction(pages_->openFolderAction());
  listMenu->addSeparator();
  listMenu->addActions({backup_->backupAircraftAction(), backup_->backupTextureAction(),
                        restore_->action()});
  listMenu->addSeparator();
  listMenu->addActions({install_->installAircraft, install_->removeAircraft});
  listMenu->addSeparator();
  listMenu->addActions({install_->installTexture, install_->removeTexture});
  listMenu->addSeparator();
  listMenu->addAction(editSelected_->editSelected);
  // The callsign list's context menu.
  callsignMenu = new QMenu(this);
  callsignMenu->setObjectName(QStringLiteral("callsignMenu"));
  callsignMenu->addActions({callsignEditor_->modifyAction(), callsignEditor_->addAction(),
                            callsignEditor_->removeAction()});
  callsignMenu->addSeparator();
  callsignMenu->addAction(options_->callsignListAction());
}

void MainWindow::ConnectFeatures() {
  // The window's own commands; those that leave the page shown settle an edited form first.
  connect(ui_->actExit, &QAction::triggered, this, [this] { Guarded([this] { close(); }); });
  connect(ui_->actManual, &QAction::triggered, this, &MainWindow::ShowManual);
  connect(ui_->actAbout, &QAction::triggered, this, [this] {
    ShowAboutBox(this, windowTitle(),
                 simulators::FollowedSummary(catalogue_->FollowedSimulator,
                                             int(catalogue_->SimulatorFolders.size())));
  });
  connect(pages_->homeAction(), &QAction::triggered, this,
          [this] { Guarded([this] { pages_->ShowHomePage(); }); });
  for (QAction* a : {options_->action(), options_->callsignListAction()})
    connect(a, &QAction::triggered, this, [this] { Guarded([this] { ShowOptions(); }); });
  connect(filter_->findAction(), &QAction::triggered, this, &MainWindow::FocusSearch);
  connect(navPane, &NavPane::currentChanged, this, [this](int page) {
    if (page == 0 || page == 1) pageBook->setCurrentIndex(page + 1);
  });

  // The catalogue: what the list, the pages and the search box follow.
  connect(browser_, &CatalogueBrowser::listPageWanted, this, &MainWindow::ShowListPage);
  connect(browser_, &CatalogueBrowser::aboutToRefill, filter_, &ListFilter::Reset);
  connect(browser_, &CatalogueBrowser::refilled, pages_, &PagesController::ListRefilled);
  connect(browser_, &CatalogueBrowser::stateChanged, this, &MainWindow::UpdateActions);
  const auto follow = [this] {
    UpdateActions();
    browser_->MakeThumbnailFirst(browser_->Selected());  // the page shows it
    pages_->FollowSelection([this](const NodeRef& ref) { browser_->SelectItem(ref); });
  };
  connect(browser_, &CatalogueBrowser::itemActivated, this, follow);
  // A key that leaves the selection where it was (Escape closing a dialog, Shift, ...) keeps
  // the page.
  connect(browser_, &CatalogueBrowser::itemKeyReleased, this, [this, follow] {
    if (!pages_->ShowsItem(browser_->Selected())) follow();
  });
  connect(browser_, &CatalogueBrowser::buildHandedOver, this, &MainWindow::BuildHandedOver);
  connect(browser_, &CatalogueBrowser::buildEnded, this, [this](bool completed, bool closing) {
    if (!closing) {
      callsignEditor_->LoadCallsigns();
      pages_->ShowHomePage();
    }
    Q_EMIT BuildEnded(completed);
  });
  connect(browser_, &CatalogueBrowser::buildEnded, this, &MainWindow::RestoreKeptSelection);
  connect(aircraftList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    ShowSelectedCount();
    editSelected_->UpdateActions(!browser_->BuildRunning());
  });
  connect(filter_, &ListFilter::cleared, this, [this] {
    // Back to what the tree selection lists; the selected variation stays selected where that
    // list holds it.
    const std::optional<NodeRef> had = browser_->Selected();
    if (browser_->RelistTreeSelection() && had && !pages_->Editing()) browser_->SelectItem(*had);
    FollowSearch();
  });
  connect(filter_, &ListFilter::filtered, this, &MainWindow::FollowSearch);
  connect(browser_, &CatalogueBrowser::buildStarting, pages_, &PagesController::LookUpSimulator);
  connect(aircraftList, &GroupedListView::ListDoubleClicked, pages_,
          [this] { pages_->DetailViewObjectClick(QStringLiteral("OpenAircraftFolder")); });
  connect(aircraftList, &GroupedListView::ListContextMenu, this, [this](const QPoint& pos) {
    UpdateActions();
    listMenu->popup(pos);
    // Opened by a key, the menu starts on its first entry, which a screen reader then reads.
    if (aircraftList->ContextMenuByKeyboard())
      for (QAction* a : listMenu->actions())
        if (!a->isSeparator() && a->isVisible() && a->isEnabled()) {
          listMenu->setActiveAction(a);
          break;
        }
  });
  connect(filter_, &ListFilter::downFromBox, this, &MainWindow::EnterList);

  // The pages.
  connect(welcomeViewer, &PageView::hotSpotClick, this, &MainWindow::OpenLink);
  connect(detailViewer, &PageView::objectClick, pages_,
          [this](const QString& onClick, const QStringList& formLines) {
            pages_->DetailViewObjectClick(onClick, formLines);
          });
  connect(pages_, &PagesController::thumbnailReplaced, this,
          [this](int imageIndex, const QImage& image) {
            browser_->List().ReplaceThumbnail(imageIndex, image);
          });
  connect(pages_, &PagesController::homePageWanted, this, [this] { pageBook->setCurrentIndex(0); });
  links_ = PageLinks({[this](int style) { browser_->ShowAllAs(style); },
                      [this] { ShowCallsignPage(); }, [this] { ShowOptions(); },
                      [this] { ShowManual(); }, [this] { check_->Start(); },
                      [this](const QString& link) { check_->Link(link); }});

  // The other features.
  connect(options_, &OptionsCommand::settingsChanged, browser_, &CatalogueBrowser::Build);
  connect(check_, &CheckCommand::pageReady, this, [this](const QString& html) {
    pages_->AssignPage(welcomeViewer, html);
    pageBook->setCurrentIndex(0);
  });
  connect(check_, &CheckCommand::selectRequested, browser_,
          &CatalogueBrowser::SelectListVariation);
  // Renumber, the install commands and Import Backup changed files the user is looking at: the
  // rebuild keeps the place (a report shown is checked again, its numbers are stale).
  connect(check_, &CheckCommand::rebuildRequested, this, [this] {
    recheck_ = pageBook->currentIndex() == 0;
    keeper_->RebuildKeeping(SelectionKeeper::Match::ByContent);
  });
  connect(check_, &CheckCommand::homeRequested, pages_, &PagesController::ShowHomePage);
  // Back to the report where a finding's link left it; the command keeps that place.
  check_->SetReportPlace([this] { return welcomeViewer->ScrollPosition(); });
  connect(check_, &CheckCommand::scrollWanted, welcomeViewer, &PageView::ScrollTo);
  connect(check_->backAction(), &QAction::triggered, this,
          [this] { Guarded([this] { check_->Back(); }); });
  connect(check_, &CheckCommand::commandsChanged, this, &MainWindow::UpdateActions);
  connect(backup_, &BackupCommand::commandsChanged, this, &MainWindow::UpdateActions);
  connect(backup_, &BackupCommand::statusMessage, this, &MainWindow::ShowCommandStatus);
  connect(check_, &CheckCommand::statusMessage, this, &MainWindow::ShowCommandStatus);
  connect(restore_, &RestoreCommand::rebuildRequested, this,
          [this] { keeper_->RebuildKeeping(SelectionKeeper::Match::ByContent); });
  connect(install_, &InstallCommands::rebuildRequested, this,
          [this] { keeper_->RebuildKeeping(SelectionKeeper::Match::ByContent); });
  connect(install_, &InstallCommands::installed, this,
          [this](const QString& cfg, int number) { keeper_->ShowAfter(cfg, number); });
  connect(restore_, &RestoreCommand::finished, this, &MainWindow::UpdateActions);
  connect(install_, &InstallCommands::commandsChanged, this, &MainWindow::UpdateActions);
  connect(editSelected_, &EditSelectedCommand::rebuildRequested, this,
          [this] { keeper_->RebuildKeeping(SelectionKeeper::Match::ByNumber); });
  connect(editSelected_, &EditSelectedCommand::commandsChanged, this, &MainWindow::UpdateActions);
  connect(ui_->mnuExtras, &QMenu::aboutToShow, this, &MainWindow::UpdateActions);
  connect(ui_->mnuEdit, &QMenu::aboutToShow, this, &MainWindow::UpdateActions);
  connect(history_, &HistoryCommand::rebuildRequested, this, [this](bool sectionsMoved) {
    keeper_->RebuildKeeping(sectionsMoved ? SelectionKeeper::Match::ByContent
                                          : SelectionKeeper::Match::ByNumber);
  });
  connect(history_, &HistoryCommand::commandsChanged, this, &MainWindow::UpdateActions);
  connect(pages_, &PagesController::changeWritten, this, &MainWindow::UpdateActions);
  connect(callsignEditor_, &CallsignEditor::changeWritten, this, &MainWindow::UpdateActions);
  // The File menu's commands on the selected variation follow the selection of the moment.
  connect(ui_->mnuFile, &QMenu::aboutToShow, this, &MainWindow::UpdateActions);
  connect(ui_->addCallsignButton, &QPushButton::clicked, callsignEditor_,
          &CallsignEditor::AddCallsign);
  connect(ui_->removeCallsignButton, &QPushButton::clicked, callsignEditor_,
          &CallsignEditor::RemoveCallsign);
  connect(callsignList, &GroupedListView::ListContextMenu, this,
          [this](const QPoint& pos) { callsignMenu->popup(pos); });
}

void MainWindow::UpdateActions() {
  // The one gate: while a build runs, no command that reads or rebuilds the catalogue can
  // start, and the views that lead to such commands take no input (they show greyed).
  const bool idle = !browser_->BuildRunning();
  for (QWidget* view : std::initializer_list<QWidget*>{aircraftTree, aircraftList, welcomeViewer,
                                                       detailViewer, searchBox})
    view->setEnabled(idle);
  const bool selected = browser_->Selected().has_value();
  const bool libraryFree = !archive_->Busy();
  pages_->openFolderAction()->setEnabled(idle && selected);
  for (QAction* a : {backup_->backupAircraftAction(), backup_->backupTextureAction()})
    a->setEnabled(idle && selected && libraryFree);
  restore_->action()->setEnabled(idle && libraryFree);
  for (QAction* a :
       {pages_->homeAction(), browser_->reloadAction(), pages_->printAction(), options_->action(),
        options_->callsignListAction(), ui_->actAbout, check_->action(), filter_->findAction(),
        browser_->styleAction(0), browser_->styleAction(1), browser_->styleAction(2)})
    a->setEnabled(idle);
  check_->backAction()->setEnabled(idle && check_->CanGoBack());
  // One writing command at a time over the one undo store.
  const bool historyFree = !history_->Busy();
  install_->UpdateActions(idle && historyFree);
  editSelected_->UpdateActions(idle && historyFree);
  history_->UpdateActions(idle && !install_->Busy() && !editSelected_->Busy());
}

// ---------------------------------------------------------------------------------------------
// Wiring helpers

void MainWindow::SetProgressWindow(ProgressWindow* window) {
  if (progress_.Window()) disconnect(progress_.Window(), nullptr, this, nullptr);
  progress_.SetWindow(window);
  browser_->SetProgressWindow(window);
  // One Cancel for whatever the progress window shows: a build, or a command's own work.
  if (window)
    connect(window, &ProgressWindow::CancelRequested, this, [this] {
      if (browser_->BuildRunning()) return browser_->CancelBuild();
      progress_.Cancel();
    });
}

bool MainWindow::OpenLink(const QString& src) { return links_.Route(src); }

void MainWindow::EnterList() {
  ShowListPage();
  aircraftList->setFocus(Qt::TabFocusReason);
  if (browser_->Selected()) return;
  // Nothing selected yet: the first variation listed, as Down in a list starts there.
  const GroupedListModel* model = aircraftList->ListModel();
  for (int r = 0; r < model->rowCount(); ++r)
    if (const int item = model->ItemOfRow(r); item >= 0 && model->ItemShown(item)) {
      aircraftList->SelectItem(item);
      Q_EMIT browser_->itemActivated();
      return;
    }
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

void MainWindow::Guarded(std::function<void()> proceed) {
  if (pages_->Editing()) return pages_->ConfirmLeave(std::move(proceed));
  proceed();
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

void MainWindow::ShowOptions() {
  // Stopped while the dialog is open (it may change the folders); a catalogue left as it was
  // goes on with the thumbnails still missing, a changed one is rebuilt (and goes on then).
  browser_->StopThumbnails();
  options_->Show();
  if (!browser_->BuildRunning()) browser_->StartThumbnails();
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
  Q_EMIT Closed();
}

void MainWindow::showEvent(QShowEvent* event) {
  browser_->SetClosed(false);
  QMainWindow::showEvent(event);
}

}  // namespace hb
