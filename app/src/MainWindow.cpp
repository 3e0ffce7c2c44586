#include "app/MainWindow.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdio>
#include <map>

#include "app/AboutDialog.h"
#include "app/LinkRoutes.h"
#include "archive/BackupCommand.h"
#include "archive/RestoreCommand.h"
#include "callsigns/CallsignEditor.h"
#include "callsigns/CallsignPage.h"
#include "catalogue/Catalogue.h"
#include "catalogue/AircraftList.h"
#include "catalogue/CatalogueBrowser.h"
#include "check/CheckCommand.h"
#include "common/Application.h"
#include "common/Command.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/GroupedListView.h"
#include "common/Icons.h"
#include "common/NavPane.h"
#include "common/PageHeader.h"
#include "common/Version.h"
#include "bulkedit/EditSelectedCommand.h"
#include "disable/DisableCommands.h"
#include "install/DownloadDrops.h"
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
namespace {

// The window's own commands, laid out in MainWindow.ui.
class WindowCommands : public Command {
 public:
  using Command::Command;
  using Command::Place;
};

}  // namespace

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
  PlaceFeatures();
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
  while (!features_.empty()) {
    delete features_.back();
    features_.pop_back();
  }
  archive_.reset();
  catalogue_.reset();
  if (dialogs_.Store() == place_.get()) dialogs_.SetFolderStore(nullptr);
  place_.reset();
  settings_.reset();
}

void MainWindow::CreateFeatures() {
  // What every feature may use of the window; the selection is read once per update.
  const CommandContext context{
      this, &dialogs_, &progress_,
      [this] { return shownSelection_ ? *shownSelection_ : browser_->CurrentSelection(); },
      [this](std::function<void()> proceed) { Guarded(std::move(proceed)); },
      std::make_shared<CommandLane>()};
  browser_ = Add(new CatalogueBrowser(context, *catalogue_, *settings_,
                                      {aircraftTree, aircraftList}, this));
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
  pages_ = Add(new PagesController(context, *catalogue_, *settings_, welcomeViewer, detailViewer, this));
  searchBox = ListFilter::MakeSearchBox(ui_->listToolBar);
  filter_ = Add(new ListFilter(
      searchBox, filterCount,
      {[this](const std::vector<std::pair<int, int>>& v) { return browser_->List().ShowOnly(v); },
       [this] { browser_->List().ShowEveryItem(); }},
      catalogue_->Index, this));
  callsignEditor_ = Add(new CallsignEditor(context, *settings_, callsigns_, callsignList,
                                           callsignEdit, this));
  options_ = Add(new OptionsCommand(context, *settings_, *catalogue_, this));
  check_ = Add(new CheckCommand(context, *catalogue_, this));
  backup_ = Add(new BackupCommand(context, *catalogue_, *archive_, this));
  restore_ = Add(new RestoreCommand(context, *catalogue_, *archive_, this));
  // One undo store, one history, for every command that writes.
  auto undoStore = std::make_shared<undo::UndoStore>();
  history_ = Add(new HistoryCommand(context, undoStore, this));
  pages_->SetUndoStore(undoStore);
  callsignEditor_->SetUndoStore(undoStore);
  check_->SetUndoStore(undoStore);
  restore_->SetUndoStore(undoStore);
  install_ = Add(new InstallCommands(context, *catalogue_, undoStore, this));
  editSelected_ = Add(new EditSelectedCommand(context, *catalogue_, undoStore, this));
  disable_ = Add(new DisableCommands(context, *catalogue_, *settings_, undoStore, this));
  auto* own = Add(new WindowCommands(context, this));
  own->Place(ui_->actExit, {{Spot::FileMenu, 90}}).duringBuild = true;
  own->Place(ui_->actManual, {{Spot::HelpMenu, 10}}).duringBuild = true;
  own->Place(ui_->actAbout, {{Spot::HelpMenu, 20}});
  keeper_ = std::make_unique<SelectionKeeper>(*catalogue_, *browser_, *filter_, *searchBox,
                                              *pageBook);
  browser_->SetLeaveGuard([this](std::function<void()> proceed, std::function<void()> stayed) {
    if (pages_->Editing()) return pages_->ConfirmLeave(std::move(proceed), std::move(stayed));
    proceed();
  });
}

void MainWindow::PlaceFeatures() {
  listMenu = new QMenu(tr("Aircraft list commands"), this);
  listMenu->setObjectName(QStringLiteral("listMenu"));
  listMenu->setAccessibleName(listMenu->title());
  treeMenu = new QMenu(tr("Aircraft tree commands"), this);
  treeMenu->setObjectName(QStringLiteral("treeMenu"));
  treeMenu->setAccessibleName(treeMenu->title());
  callsignMenu = new QMenu(this);
  callsignMenu->setObjectName(QStringLiteral("callsignMenu"));
  const std::map<Spot::Place, QWidget*> targets{
      {Spot::FileMenu, ui_->mnuFile},         {Spot::EditMenu, ui_->mnuEdit},
      {Spot::ExtrasMenu, ui_->mnuExtras},     {Spot::HelpMenu, ui_->mnuHelp},
      {Spot::ListMenu, listMenu},             {Spot::CallsignMenu, callsignMenu},
      {Spot::ViewMenu, ui_->mnuView},         {Spot::TreeMenu, treeMenu},
      {Spot::MainToolBar, ui_->mainToolBar},  {Spot::TreeToolBar, ui_->treeToolBar},
      {Spot::ListToolBar, ui_->listToolBar},  {Spot::Window, this}};
  PlaceEntries(features_, targets);
}

void MainWindow::ConnectFeatures() {
  // Downloads dropped on the tree or the list go into the aircraft of the variation dropped on,
  // chosen as a click chooses it.
  new DownloadDrops(aircraftTree, [this](const QPoint& at, const QStringList& files) {
    if (QTreeWidgetItem* item = aircraftTree->itemAt(at)) {
      aircraftTree->setCurrentItem(item);
      browser_->TreeClick();
    }
    install_->InstallTextureFiles(files);
  });
  new DownloadDrops(aircraftList, [this](const QPoint& at, const QStringList& files) {
    if (const int item = aircraftList->ItemAt(at); item >= 0) aircraftList->SelectItem(item);
    install_->InstallTextureFiles(files);
  });
  // The window's own commands; those that leave the page shown settle an edited form first.
  connect(ui_->actExit, &QAction::triggered, this, [this] { Guarded([this] { close(); }); });
  connect(ui_->actManual, &QAction::triggered, this, &MainWindow::ShowManual);
  connect(ui_->actAbout, &QAction::triggered, this, [this] {
    ShowAboutBox(this, windowTitle(),
                 simulators::FollowedSummary(catalogue_->FollowedSimulator,
                                             int(catalogue_->SimulatorFolders.size())));
  });
  connect(filter_->findAction(), &QAction::triggered, this, &MainWindow::FocusSearch);
  connect(navPane, &NavPane::currentChanged, this, [this](int page) {
    if (page == 0 || page == 1) pageBook->setCurrentIndex(page + 1);
  });

  // The catalogue: what the list, the pages and the search box follow.
  connect(browser_, &CatalogueBrowser::listPageWanted, this, &MainWindow::ShowListPage);
  connect(browser_, &CatalogueBrowser::aboutToRefill, filter_, &ListFilter::Reset);
  connect(browser_, &CatalogueBrowser::refilled, pages_, &PagesController::ListRefilled);
  connect(browser_, &CatalogueBrowser::stateChanged, this, &MainWindow::UpdateActions);
  for (QMenu* menu : {ui_->mnuFile, ui_->mnuEdit, ui_->mnuView, ui_->mnuExtras})
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateActions);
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
  connect(browser_, &CatalogueBrowser::buildHandedOver, this, &MainWindow::buildHandedOver);
  connect(browser_, &CatalogueBrowser::buildEnded, this, [this](bool completed, bool closing) {
    if (!closing) {
      callsignEditor_->LoadCallsigns();
      pages_->ShowHomePage();
    }
    Q_EMIT buildEnded(completed);
  });
  connect(browser_, &CatalogueBrowser::buildEnded, this, &MainWindow::RestoreKeptSelection);
  connect(aircraftList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    ShowSelectedCount();
    UpdateActions();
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
  connect(aircraftList, &GroupedListView::listDoubleClicked, pages_,
          [this] { pages_->DetailViewObjectClick(QStringLiteral("OpenAircraftFolder")); });
  connect(aircraftList, &GroupedListView::listContextMenu, this, [this](const QPoint& pos) {
    UpdateActions();
    PopUpMenu(listMenu, pos, aircraftList->ContextMenuByKeyboard());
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
                      [this] { ShowCallsignPage(); }, [this] { options_->Show(); },
                      [this] { ShowManual(); }, [this] { check_->Start(); },
                      [this](const QString& link) { check_->Link(link); }});

  // The other features. Options stops the background thumbnailer while its dialog is open (it
  // may change the folders); a catalogue left as it was goes on with the thumbnails missing.
  connect(options_, &OptionsCommand::opening, browser_, &CatalogueBrowser::StopThumbnails);
  connect(options_, &OptionsCommand::settingsChanged, browser_, &CatalogueBrowser::Build);
  connect(options_, &OptionsCommand::closed, this, [this] {
    if (!browser_->BuildRunning()) browser_->StartThumbnails();
  });
  connect(check_, &CheckCommand::pageReady, this, [this](const QString& html) {
    pages_->AssignPage(welcomeViewer, html);
    pageBook->setCurrentIndex(0);
  });
  connect(check_, &CheckCommand::selectRequested, browser_,
          &CatalogueBrowser::SelectListVariation);
  // Renumber changed files the report shows: it is checked again once rebuilt (its numbers
  // are stale).
  connect(check_, &Command::rebuildRequested, this, [this] { recheck_ = pageBook->currentIndex() == 0; });
  connect(check_, &CheckCommand::homeRequested, pages_, &PagesController::ShowHomePage);
  // Back to the report where a finding's link left it; the command keeps that place.
  check_->SetReportPlace([this] { return welcomeViewer->ScrollPosition(); });
  connect(check_, &CheckCommand::scrollWanted, welcomeViewer, &PageView::ScrollTo);
  // Every feature: a command that changed files has the catalogue rebuilt keeping the user's
  // place; its state and its last word reach the window.
  for (Command* feature : features_) {
    connect(feature, &Command::commandsChanged, this, &MainWindow::UpdateActions);
    connect(feature, &Command::finished, this, &MainWindow::UpdateActions);
    connect(feature, &Command::statusMessage, this, &MainWindow::ShowCommandStatus);
    connect(feature, &Command::rebuildRequested, this,
            [this](Command::Keep keep) { keeper_->RebuildKeeping(keep); });
    connect(feature, &Command::variationWanted, this,
            [this](const QString& cfg, int number) { keeper_->ShowAfter(cfg, number); });
  }
  // Disable and Enable of an aircraft move its folder: the kept place follows it.
  connect(disable_, &DisableCommands::folderMoved, this,
          [this](const QString& from, const QString& to) { keeper_->FolderMoved(from, to); });
  aircraftTree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(aircraftTree, &QTreeWidget::customContextMenuRequested, this, &MainWindow::ShowTreeMenu);
  connect(ui_->addCallsignButton, &QPushButton::clicked, callsignEditor_,
          &CallsignEditor::AddCallsign);
  connect(ui_->removeCallsignButton, &QPushButton::clicked, callsignEditor_,
          &CallsignEditor::RemoveCallsign);
  connect(callsignList, &GroupedListView::listContextMenu, this,
          [this](const QPoint& pos) { callsignMenu->popup(pos); });
}

void MainWindow::UpdateActions() {
  // The one gate: while a build runs, no command that reads or rebuilds the catalogue can
  // start, and the views that lead to such commands take no input (they show greyed).
  const bool idle = !browser_->BuildRunning();
  for (QWidget* view : std::initializer_list<QWidget*>{aircraftTree, aircraftList, welcomeViewer,
                                                       detailViewer, searchBox})
    view->setEnabled(idle);
  shownSelection_ = browser_->CurrentSelection();
  for (Command* feature : features_) feature->UpdateActions(idle);
  shownSelection_.reset();
}

// ---------------------------------------------------------------------------------------------
// Wiring helpers

void MainWindow::SetProgressWindow(ProgressWindow* window) {
  if (progress_.Window()) disconnect(progress_.Window(), nullptr, this, nullptr);
  progress_.SetWindow(window);
  browser_->SetProgressWindow(window);
  // One Cancel for whatever the progress window shows: a build, or a command's own work.
  if (window)
    connect(window, &ProgressWindow::cancelRequested, this, [this] {
      if (browser_->BuildRunning()) return browser_->CancelBuild();
      progress_.Cancel();
    });
}

}  // namespace hb
