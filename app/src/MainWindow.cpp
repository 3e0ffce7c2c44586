#include "app/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "app/AboutDialog.h"
#include "catalogue/AircraftList.h"
#include "catalogue/AircraftTree.h"
#include "common/Application.h"
#include "catalogue/BackgroundBuild.h"
#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/GroupedListView.h"
#include "pages/HtmlView.h"
#include "common/Icons.h"
#include "common/NavPane.h"
#include "pages/PagesController.h"
#include "common/ProgressWindow.h"
#include "common/Version.h"
#include "text/inifile.h"
#include "text/textcodec.h"
#include "common/ListViewUtils.h"
#include "options/OptionsDialog.h"
#include "callsigns/CallsignEditor.h"
#include "archive/BackupCommand.h"
#include "check/CheckCommand.h"
#include "search/ListFilter.h"
#include "archive/RestoreCommand.h"

namespace hb {
namespace {

// The gradient bar above each page of the page book ("Welcome", "Aircraft List", ...).
QLabel* PageHeader(const QString& text, QWidget* parent) {
  auto* header = new QLabel(text, parent);
  header->setObjectName(QStringLiteral("PageHeader"));
  header->setIndent(10);
  header->setMinimumHeight(28);
  QFont f = header->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.15);
  header->setFont(f);
  header->setStyleSheet(QStringLiteral(
      "QLabel#PageHeader { color: white; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 #4a78b8, stop:1 #2f5a99); border-bottom: 1px solid #23477c; }"));
  return header;
}

HtmlView* Viewer(const QString& name, QWidget* parent) {
  auto* viewer = new HtmlView(parent);
  viewer->setObjectName(name);
  return viewer;
}

}  // namespace

MainWindow::MainWindow(const AppPaths& paths, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), paths_(paths), dialogs_(dialogs) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QString::fromLatin1(kMainCaption));
  BuildLayout();
  BuildMenus();
  FormCreate();
}

MainWindow::~MainWindow() { FormDestroy(); }

// ---------------------------------------------------------------------------------------------
// Creation and destruction

void MainWindow::FormCreate() {
  // 1. Callsigns and LogLines start empty.
  callsigns_.clear();
  Log() = EventLog();
  // 2. The banner is the first line of the run and replaces an earlier run's log.
  Log().Open(paths_.logFile);
  WriteLog(u"FSXHangarbook (Version %d.%d.%d Build %d)",
           {kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuild});
  // 3. Application title, for message boxes (not the display name, which Qt would append to
  // every window's caption).
  SetApplicationTitle(windowTitle());
  // 4. Settings, reread whenever the file changed on disk.
  settings_ = std::make_unique<ini::IniFile>(QFile::encodeName(paths_.settingsFile).toStdString(),
                                             ini::IniFile::Reload::OnChange);
  // 5. The list paints double-buffered: every Qt widget does.
  // 6. Folder list and catalogue.
  database_ = std::make_unique<Catalogue>();
  list_ = std::make_unique<AircraftList>(aircraftList, *database_);
  filter_ = new ListFilter(
      searchBox, filterCount,
      {[this](const std::vector<std::pair<int, int>>& v) { return list_->ShowOnly(v); },
       [this] { list_->ShowEveryItem(); }},
      *database_, this);
  connect(filter_, &ListFilter::cleared, this, [this] {
    // Back to what the tree selection lists: the filter ran on the whole list, which is
    // what no selection and the root list.
    const QList<QTreeWidgetItem*> selected = aircraftTree->selectedItems();
    TItemRef ref;
    if (!selected.isEmpty() && AircraftTree::ItemRefOf(selected.constFirst(), ref) &&
        ref.SectionIndex != -2)
      TreeClick();
  });
  // The parts take the settings, the catalogue and the callsign lines made above.
  CreateParts();
  ConnectActions();
  // 7. The no-selection page in the detail viewer.
  pages_->AssignPage(detailViewer, pages_->LoadResourceText(QStringLiteral("html_noselected")));
  // 8. First page of the navigation pane, Home page of the page book.
  navPane->setActivePage(0);
  pageBook->setCurrentIndex(0);
  // 9. The archive progress callback, when the library is bound.
  RegisterProgressCallback(*this, this);
  UpdateActions();
}

void MainWindow::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  StopBuild(true);
  WriteLog(u"Deallocating Application.");
  callsigns_.clear();
  if (settings_ && settings_->ReadBool("Debug", "DumpDB", false)) {
    try {
      database_->Database.SaveToFile(QFile::encodeName(paths_.dumpFile).toStdString());
    } catch (const std::exception& e) {
      // The log is closed for this run; the catalogue and settings are released all the same.
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
  // The parts that hold the catalogue, the settings and the callsign lines go first, so
  // nothing can reach them once they are released.
  UnregisterProgressCallback(*this);
  delete restore_;
  restore_ = nullptr;
  delete archive_;
  archive_ = nullptr;
  delete check_;
  check_ = nullptr;
  delete callsignEditor_;
  callsignEditor_ = nullptr;
  delete pages_;
  pages_ = nullptr;
  list_.reset();
  database_.reset();
  settings_.reset();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The detail viewer starts 377 pixels high and the list takes the rest. A splitter can only
  // share out the room it has, so this waits for its first real size; after that the stretch
  // factors keep the viewer's height while the window is resized.
  if (watched == listSplitter && event->type() == QEvent::Resize) {
    const int total = listSplitter->height() - listSplitter->handleWidth();
    if (total > 377 + 60) {
      listSplitter->setSizes({total - 377, 377});
      listSplitter->removeEventFilter(this);
    }
  }
  // Enter on a tree node does what a click does, for those who move through the tree by keys;
  // so does moving the current node with a key, once the tree has moved it.
  if (watched == aircraftTree && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      TreeClick();
      return true;
    }
    // Compared, never dereferenced: the tree may have been rebuilt by then.
    QTreeWidgetItem* before = aircraftTree->currentItem();
    QTimer::singleShot(0, this, [this, before] {
      if (aircraftTree->currentItem() && aircraftTree->currentItem() != before) TreeClick();
    });
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // An edit form with changed fields asks first; the window closes once that is settled.
  if (!BuildRunning() && pages_ && pages_->Editing()) {
    event->ignore();
    pages_->ConfirmLeave([this] { close(); });
    return;
  }
  // A build still running is abandoned; the window closes at once.
  StopBuild(true);
  QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Layout

void MainWindow::BuildLayout() {
  mainSplitter = new QSplitter(Qt::Horizontal, this);
  mainSplitter->setObjectName(QStringLiteral("mainSplitter"));
  mainSplitter->setChildrenCollapsible(false);
  mainSplitter->setHandleWidth(5);

  // Left: the navigation pane with its two pages.
  leftPanel = new QWidget(mainSplitter);
  leftPanel->setObjectName(QStringLiteral("leftPanel"));
  auto* leftLayout = new QVBoxLayout(leftPanel);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  navPane = new NavPane(leftPanel);
  navPane->setObjectName(QStringLiteral("navPane"));
  leftLayout->addWidget(navPane);

  aircraftPanel = new QWidget(navPane);
  aircraftPanel->setObjectName(QStringLiteral("aircraftPanel"));
  auto* airLayout = new QVBoxLayout(aircraftPanel);
  airLayout->setContentsMargins(0, 0, 0, 0);
  airLayout->setSpacing(0);
  auto* treeBar = new QToolBar(aircraftPanel);
  treeBar->setObjectName(QStringLiteral("treeToolBar"));
  treeBar->setIconSize(QSize(16, 16));
  treeBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto* treeViewMenu = new QMenu(QStringLiteral("View"), treeBar);
  treeViewMenu->setObjectName(QStringLiteral("TreeViewMenu"));
  auto* treeModes = new QActionGroup(treeViewMenu);
  for (const char* caption : {"Categories", "Grouped", "Explorer"}) {
    QAction* a = treeViewMenu->addAction(QString::fromLatin1(caption));
    a->setCheckable(true);
    a->setChecked(QLatin1String(caption) == QLatin1String("Grouped"));
    treeModes->addAction(a);
  }
  auto* treeViewButton = new QToolButton(treeBar);
  treeViewButton->setObjectName(QStringLiteral("TreeViewButton"));
  treeViewButton->setText(QStringLiteral("View"));
  treeViewButton->setIcon(icons::TreeIcon(3));
  treeViewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  treeViewButton->setPopupMode(QToolButton::InstantPopup);
  treeViewButton->setMenu(treeViewMenu);
  treeViewButton->setEnabled(false);  // the tree mode cannot be chosen
  treeBar->addWidget(treeViewButton);
  airLayout->addWidget(treeBar);

  aircraftTree = new QTreeWidget(aircraftPanel);
  aircraftTree->setObjectName(QStringLiteral("aircraftTree"));
  aircraftTree->setHeaderHidden(true);
  aircraftTree->setColumnCount(1);
  // Hidden, but read by accessibility tools, which would otherwise name the column "1".
  aircraftTree->setHeaderLabel(QStringLiteral("Aircraft"));
  aircraftTree->setAccessibleName(QStringLiteral("Aircraft"));
  aircraftTree->setIndentation(27);
  aircraftTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  aircraftTree->setSelectionMode(QAbstractItemView::SingleSelection);
  aircraftTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  aircraftTree->setAllColumnsShowFocus(true);
  aircraftTree->setFrameShape(QFrame::NoFrame);
  aircraftTree->setIconSize(QSize(16, 16));
  aircraftTree->setUniformRowHeights(true);
  airLayout->addWidget(aircraftTree, 1);
  navPane->addPage(aircraftPanel, QStringLiteral("Aircraft"), icons::TreeIcon(1));

  callsignPanel = new QWidget(navPane);
  callsignPanel->setObjectName(QStringLiteral("callsignPanel"));
  auto* linersLayout = new QVBoxLayout(callsignPanel);
  linersLayout->setContentsMargins(10, 10, 10, 10);
  linersLayout->setSpacing(8);
  auto* instruction =
      new QLabel(QStringLiteral("To modify an airline callsign, doubleclick on the item."),
                 callsignPanel);
  instruction->setObjectName(QStringLiteral("Label2"));
  instruction->setWordWrap(true);
  linersLayout->addWidget(instruction);
  for (auto [caption, tag] : {std::pair{"Add Callsign", 10}, std::pair{"Remove Callsign", 11}}) {
    auto* button = new QPushButton(QString::fromLatin1(caption), callsignPanel);
    button->setObjectName(tag == 10 ? QStringLiteral("addCallsignButton")
                                    : QStringLiteral("removeCallsignButton"));
    SetTag(button, tag);
    connect(button, &QPushButton::clicked, this, &MainWindow::CallsignAction);
    linersLayout->addWidget(button);
  }
  linersLayout->addStretch(1);
  navPane->addPage(callsignPanel, QStringLiteral("Airline Callsigns"), icons::TreeIcon(2));

  // Right: the page book, framed by one-pixel lines.
  auto* frame = new QFrame(mainSplitter);
  frame->setObjectName(QStringLiteral("pagePanel"));
  frame->setFrameShape(QFrame::Box);
  frame->setLineWidth(1);
  frame->setStyleSheet(QStringLiteral("QFrame#pagePanel { border: 1px solid #8c9bb0; }"));
  pagePanel = frame;
  auto* mainLayout = new QVBoxLayout(pagePanel);
  mainLayout->setContentsMargins(1, 1, 1, 1);
  pageBook = new QStackedWidget(pagePanel);
  pageBook->setObjectName(QStringLiteral("pageBook"));
  mainLayout->addWidget(pageBook);
  pageBook->addWidget(BuildHomePage());
  pageBook->addWidget(BuildAircraftPage());
  pageBook->addWidget(BuildCallsignPage());

  mainSplitter->addWidget(leftPanel);
  mainSplitter->addWidget(pagePanel);
  mainSplitter->setStretchFactor(0, 0);
  mainSplitter->setStretchFactor(1, 1);
  mainSplitter->setSizes({329, 1035 - 329 - mainSplitter->handleWidth()});
  setCentralWidget(mainSplitter);
  // Names for accessibility tools, where a control shows no text of its own.
  welcomeViewer->setAccessibleName(QStringLiteral("Welcome"));
  aircraftList->setAccessibleName(QStringLiteral("Aircraft List"));
  detailViewer->setAccessibleName(QStringLiteral("Aircraft details"));
  callsignList->setAccessibleName(QStringLiteral("Airline Callsigns"));
  callsignEdit->setAccessibleName(QStringLiteral("Callsign"));

  // Bottom: the two counters.
  auto* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusBar"));
  QFont bold = font();
  bold.setBold(true);
  auto* installed = new QLabel(QStringLiteral("Aircrafts Installed"), bar);
  aircraftCount = new QLabel(QStringLiteral("0"), bar);
  aircraftCount->setObjectName(QStringLiteral("aircraftCount"));
  aircraftCount->setFont(bold);
  auto* separator = new QFrame(bar);
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  auto* variations = new QLabel(QStringLiteral("Variations"), bar);
  variationCount = new QLabel(QStringLiteral("0"), bar);
  variationCount->setObjectName(QStringLiteral("variationCount"));
  variationCount->setFont(bold);
  auto* counters = new QWidget(bar);
  auto* row = new QHBoxLayout(counters);
  row->setContentsMargins(6, 0, 6, 0);
  row->setSpacing(6);
  row->addWidget(installed);
  row->addWidget(aircraftCount);
  row->addSpacing(4);
  row->addWidget(separator);
  row->addSpacing(4);
  row->addWidget(variations);
  row->addWidget(variationCount);
  bar->addWidget(counters);
  filterCount = new QLabel(bar);
  filterCount->setObjectName(QStringLiteral("filterCount"));
  bar->addWidget(filterCount);

  // Client area 1035 x 756, centred on the screen.
  resize(1035, 756);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(1035 / 2, 756 / 2));
}

QWidget* MainWindow::BuildHomePage() {
  auto* page = new QWidget(pageBook);
  page->setObjectName(QStringLiteral("Home"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PageHeader(QStringLiteral("Welcome"), page));
  welcomeViewer = Viewer(QStringLiteral("welcomeViewer"), page);
  layout->addWidget(welcomeViewer, 1);
  return page;
}

QWidget* MainWindow::BuildAircraftPage() {
  auto* page = new QWidget(pageBook);
  page->setObjectName(QStringLiteral("Aircrafts"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PageHeader(QStringLiteral("Aircraft List"), page));

  auto* bar = new QToolBar(page);
  bar->setObjectName(QStringLiteral("listToolBar"));
  bar->setIconSize(QSize(16, 16));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A search drop-down that is not in use: disabled, two empty entries.
  auto* searchMenu = new QMenu(bar);
  searchMenu->addAction(QString());
  searchMenu->addAction(QString());
  auto* search = new QToolButton(bar);
  search->setObjectName(QStringLiteral("SearchButton"));
  search->setIcon(icons::Magnifier());
  search->setPopupMode(QToolButton::InstantPopup);
  search->setMenu(searchMenu);
  search->setEnabled(false);
  search->setAccessibleName(QStringLiteral("Search"));
  searchMenu->setAccessibleName(QStringLiteral("Search"));
  bar->addWidget(search);
  searchBox = ListFilter::MakeSearchBox(bar);
  bar->addWidget(searchBox);
  layout->addWidget(bar);

  auto* split = new QSplitter(Qt::Vertical, page);
  split->setObjectName(QStringLiteral("listSplitter"));
  split->setChildrenCollapsible(false);
  split->setHandleWidth(5);
  listSplitter = split;
  aircraftList = new GroupedListView(split);
  aircraftList->setObjectName(QStringLiteral("aircraftList"));
  aircraftList->setFrameShape(QFrame::NoFrame);
  aircraftList->SetColumns({ListColumn{QStringLiteral("Aircraft"), 500, false},
                    ListColumn{QStringLiteral("Folder"), 100, true}});
  aircraftList->setContextMenuPolicy(Qt::DefaultContextMenu);
  SetTag(aircraftList, kTagOpenFolder);
  detailViewer = Viewer(QStringLiteral("detailViewer"), split);
  split->addWidget(aircraftList);
  split->addWidget(detailViewer);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->installEventFilter(this);
  layout->addWidget(split, 1);
  return page;
}

QWidget* MainWindow::BuildCallsignPage() {
  auto* page = new QWidget(pageBook);
  page->setObjectName(QStringLiteral("Callsigns"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PageHeader(QStringLiteral("Edit Airline Callsigns"), page));
  callsignList = new GroupedListView(page);
  callsignList->setObjectName(QStringLiteral("callsignList"));
  callsignList->setFrameShape(QFrame::NoFrame);
  callsignList->SetColumns({ListColumn{QStringLiteral("Airline Name / Callsign"), 300, false}});
  layout->addWidget(callsignList, 1);
  // Laid over a cell of the list when an entry is edited; shares the list's parent.
  callsignEdit = new QLineEdit(page);
  callsignEdit->setObjectName(QStringLiteral("callsignEdit"));
  callsignEdit->hide();
  return page;
}

QAction* MainWindow::MakeAction(const QString& text, int tag, const QIcon& icon) {
  auto* action = new QAction(icon, text, this);
  SetTag(action, tag);
  actions_.append(action);
  return action;
}

void MainWindow::BuildMenus() {
  QAction* home = MakeAction(QStringLiteral("&Home"), kTagHome, icons::Home());
  home->setObjectName(QStringLiteral("actHome"));
  QAction* reload = MakeAction(QStringLiteral("&Reload"), kTagReload, icons::Reload());
  reload->setObjectName(QStringLiteral("actReload"));
  reload->setShortcut(QKeySequence(Qt::Key_F5));
  QAction* print = MakeAction(QStringLiteral("&Print"), kTagPrint, icons::Print());
  print->setObjectName(QStringLiteral("actPrint"));
  print->setShortcut(QKeySequence::Print);
  QAction* exit = MakeAction(QStringLiteral("E&xit"), kTagExit);
  exit->setObjectName(QStringLiteral("actExit"));
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  exit->setMenuRole(QAction::QuitRole);
  QAction* options = MakeAction(QStringLiteral("&Options..."), kTagOptions, icons::Options());
  options->setObjectName(QStringLiteral("actOptions"));
  QAction* manual = MakeAction(QStringLiteral("&Manual"), kTagManual);
  manual->setObjectName(QStringLiteral("actManual"));
  manual->setShortcut(QKeySequence::HelpContents);
  QAction* about = MakeAction(QStringLiteral("&About..."), kTagAbout);
  about->setObjectName(QStringLiteral("actAbout"));
  about->setMenuRole(QAction::AboutRole);
  QAction* check = MakeAction(QStringLiteral("&Check Catalogue"), kTagCheckCatalogue);
  check->setObjectName(QStringLiteral("actCheckCatalogue"));
  QAction* find = MakeAction(QStringLiteral("Search"), kTagFind);
  find->setObjectName(QStringLiteral("actFind"));
  find->setShortcut(QKeySequence::Find);
  addAction(find);
  for (QAction* a : {home, reload, print, exit, options, manual, about, check, find})
    a->setShortcutContext(Qt::WindowShortcut);

  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("menuBar"));
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("mnuFile"));
  file->addAction(home);
  file->addAction(reload);
  file->addSeparator();
  // The backup commands, shared with the aircraft list's context menu.
  QAction* backupAircraft = MakeAction(QStringLiteral("&Backup Aircraft"), kTagBackupAircraft);
  backupAircraft->setObjectName(QStringLiteral("actBackupAircraft"));
  QAction* backupTexture = MakeAction(QStringLiteral("Backup &Texture"), kTagBackupTexture);
  backupTexture->setObjectName(QStringLiteral("actBackupTexture"));
  QAction* importBackup = MakeAction(QStringLiteral("&Import Backup"), kTagImportBackup);
  importBackup->setObjectName(QStringLiteral("actImportBackup"));
  file->addAction(backupAircraft);
  file->addAction(backupTexture);
  file->addAction(importBackup);
  file->addSeparator();
  file->addAction(print);
  file->addSeparator();
  file->addAction(exit);
  QMenu* extras = bar->addMenu(QStringLiteral("E&xtras"));
  extras->setObjectName(QStringLiteral("mnuExtras"));
  extras->addAction(options);
  extras->addSeparator();
  extras->addAction(check);
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("mnuHelp"));
  help->addAction(manual);
  help->addSeparator();
  help->addAction(about);

  QToolBar* tools = addToolBar(QStringLiteral("Main"));
  tools->setObjectName(QStringLiteral("mainToolBar"));
  tools->setIconSize(QSize(24, 24));
  tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tools->setMovable(false);
  tools->addAction(home);
  tools->addAction(reload);
  tools->addSeparator();
  tools->addAction(options);

  // The list page's toolbar: Print, then the view styles.
  auto* listBar = findChild<QToolBar*>(QStringLiteral("listToolBar"));
  listBar->addAction(print);
  listBar->addSeparator();
  styleGroup_ = new QActionGroup(this);
  styleGroup_->setExclusive(true);
  auto* styles = new QMenu(listBar);
  styles->setObjectName(QStringLiteral("StyleMenu"));
  QAction* list = MakeAction(QStringLiteral("List"), kTagList);
  list->setObjectName(QStringLiteral("actList"));
  QAction* images = MakeAction(QStringLiteral("List with Images"), kTagListImages);
  images->setObjectName(QStringLiteral("actListImages"));
  QAction* gallery = MakeAction(QStringLiteral("Gallery"), kTagGallery);
  gallery->setObjectName(QStringLiteral("actGallery"));
  for (QAction* a : {list, images, gallery}) {
    a->setCheckable(true);
    styleGroup_->addAction(a);
  }
  list->setChecked(true);
  styles->addAction(list);
  styles->addSeparator();
  styles->addAction(images);
  styles->addAction(gallery);
  auto* styleButton = new QToolButton(listBar);
  styleButton->setObjectName(QStringLiteral("StyleButton"));
  styleButton->setIcon(icons::TreeIcon(3));
  styleButton->setPopupMode(QToolButton::InstantPopup);
  styleButton->setMenu(styles);
  styleButton->setToolTip(QStringLiteral("View"));
  styleButton->setAccessibleName(QStringLiteral("View style"));
  styles->setAccessibleName(QStringLiteral("View style"));
  listBar->addWidget(styleButton);

  // The aircraft list's context menu: only its first entry is ever shown.
  listMenu = new QMenu(this);
  listMenu->setObjectName(QStringLiteral("listMenu"));
  QAction* open = MakeAction(QStringLiteral("Open Aircraft Folder"), kTagOpenFolder);
  open->setObjectName(QStringLiteral("actOpenFolder"));
  QFont boldFont = open->font();
  boldFont.setBold(true);
  open->setFont(boldFont);
  listMenu->addAction(open);
  listMenu->addSeparator();
  listMenu->addAction(backupAircraft);
  listMenu->addAction(backupTexture);
  listMenu->addAction(importBackup);
  const std::pair<const char*, int> hidden[] = {{"Install Aircraft", 1800}, {"Remove Aircraft", 0},
                                                {"Install Texture", 0},  {"Remove Texture", 1820}};
  for (const auto& [caption, tag] : hidden) {
    QAction* a = MakeAction(QString::fromLatin1(caption), tag);
    a->setVisible(false);
    listMenu->addAction(a);
  }

  // The callsign list's context menu; its other entries belong to the callsign editor.
  callsignMenu = new QMenu(this);
  callsignMenu->setObjectName(QStringLiteral("callsignMenu"));
  auto* modify = callsignMenu->addAction(QStringLiteral("Modify"));
  modify->setObjectName(QStringLiteral("actCallsignModify"));
  modify->setFont(boldFont);
  connect(modify, &QAction::triggered, this, [this] { callsignEditor_->ViewCallsignDblClick(); });
  for (auto [caption, tag] : {std::pair{"Add Callsign", 10}, std::pair{"Remove Callsign", 11}}) {
    QAction* a = callsignMenu->addAction(QString::fromLatin1(caption));
    SetTag(a, tag);
    connect(a, &QAction::triggered, this, &MainWindow::CallsignAction);
  }
  callsignMenu->addSeparator();
  QAction* calloptions = MakeAction(QStringLiteral("Options..."), kTagOptions);
  calloptions->setObjectName(QStringLiteral("actCallsignOptions"));
  callsignMenu->addAction(calloptions);
}

// ---------------------------------------------------------------------------------------------
// Parts and wiring

void MainWindow::CreateParts() {
  tree_ = std::make_unique<AircraftTree>(aircraftTree);
  // The aircraft list is made in FormCreate, with the catalogue it shows.
  pages_ = new PagesController(
      *database_, *settings_, this, dialogs_,
      [this](TItemRef& ref, QString& caption) { return SelectedItem(ref, caption); }, welcomeViewer,
      detailViewer, this);
  callsignEditor_ = new CallsignEditor(*settings_, callsigns_, this, dialogs_, callsignList,
                                       callsignEdit, this);
  check_ = new CheckCommand(*database_, this, dialogs_, *this, this);
  archive_ = new BackupCommand(
      *database_, this, dialogs_, *this,
      [this](TItemRef& ref, QString& caption) { return SelectedItem(ref, caption); }, this);
  restore_ = new RestoreCommand(*database_, this, dialogs_, *this, this);
}

void MainWindow::ConnectActions() {
  for (QAction* a : actions_) connect(a, &QAction::triggered, this, &MainWindow::HandleMenu);
  connect(navPane, &NavPane::currentChanged, this, &MainWindow::NavChange);
  connect(aircraftTree, &QTreeWidget::itemClicked, this, &MainWindow::TreeClick);
  aircraftTree->installEventFilter(this);
  connect(aircraftList, &GroupedListView::ListClicked, this, &MainWindow::ShowAircraft);
  connect(aircraftList, &GroupedListView::ListKeyReleased, this, &MainWindow::ShowAircraftAfterKey);
  connect(aircraftList, &GroupedListView::ListDoubleClicked, this, &MainWindow::HandleMenu);
  connect(aircraftList, &GroupedListView::ListContextMenu, this, [this](const QPoint& pos) {
    UpdateActions();
    listMenu->popup(pos);
  });
  connect(welcomeViewer, &HtmlView::hotSpotClick, this, &MainWindow::HotSpotClicked);
  connect(detailViewer, &HtmlView::objectClick, this,
          [this](const QString& onClick, const QStringList& formLines) {
            pages_->DetailViewObjectClick(onClick, formLines);
          });
  connect(pages_, &PagesController::thumbnailReplaced, this, &MainWindow::ReplaceListThumbnail);
  connect(check_, &CheckCommand::pageReady, this, [this](const QString& html) {
    pages_->AssignPage(welcomeViewer, html);
    SetPageBook(0);
  });
  connect(check_, &CheckCommand::selectRequested, this, &MainWindow::SelectListVariation);
  connect(check_, &CheckCommand::rebuildRequested, this, &MainWindow::InitializeApplication);
  connect(check_, &CheckCommand::homeRequested, this, &MainWindow::ShowHomePage);
  connect(archive_, &BackupCommand::commandsChanged, this, &MainWindow::UpdateActions);
  connect(restore_, &RestoreCommand::rebuildRequested, this, &MainWindow::InitializeApplication);
  connect(callsignList, &GroupedListView::ListContextMenu, this,
          [this](const QPoint& pos) { callsignMenu->popup(pos); });
}

QAction* MainWindow::ActionByTag(int tag) const {
  for (QAction* a : actions_)
    if (TagOf(a) == tag) return a;
  return nullptr;
}

void MainWindow::UpdateActions() {
  // The one gate: while a build runs, no command that reads or rebuilds the catalogue can
  // start, and the views that lead to such commands take no input (they show greyed).
  const bool idle = !job_;
  for (QWidget* view : {static_cast<QWidget*>(aircraftTree), static_cast<QWidget*>(aircraftList),
                        static_cast<QWidget*>(welcomeViewer), static_cast<QWidget*>(detailViewer),
                        static_cast<QWidget*>(searchBox)})
    if (view) view->setEnabled(idle);
  TItemRef ref;
  QString caption;
  const bool selected = list_ && list_->SelectedItem(ref, caption);
  for (QAction* a : actions_) {
    switch (TagOf(a)) {
      case kTagExit:
      case kTagManual:
        a->setEnabled(true);
        break;
      case kTagOpenFolder:
        a->setEnabled(idle && selected);
        break;
      case kTagRemoveTexture:
      case kTagBackupAircraft:
      case kTagBackupTexture:
        a->setEnabled(idle && selected && !ArchiveBusy());
        break;
      case kTagImportBackup:
        a->setEnabled(idle && !ArchiveBusy());
        break;
      default:
        a->setEnabled(idle);
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up sequence and progress window

void MainWindow::SetSplash(ProgressWindow* splash) {
  if (splash_) disconnect(splash_, nullptr, this, nullptr);
  splash_ = splash;
  // One Cancel for whatever the progress window shows: a build, or a command's own work.
  if (splash_)
    connect(splash_, &ProgressWindow::CancelRequested, this, [this] {
      if (job_) return CancelBuild();
      if (progressCancel_) progressCancel_();
    });
}

void MainWindow::InitializeApplication() {
  if (job_) return;  // one build at a time
  WriteLog(u"Allocation Application");
  if (splash_) {
    splash_->SetCancellable(true);
    splash_->ShowCentred();
    splash_->Pbar->setValue(0);
    splash_->SetCaption(QStringLiteral("Compiling List..."));
  }
  // The new catalogue is built aside; the one shown stays until it is complete.
  job_ = new BackgroundBuild(SearchFoldersOf(*settings_), {}, this);
  connect(job_, &BackgroundBuild::Headline, this, [this](const QString& text) {
    if (splash_) splash_->SetHeadline(text);
  });
  connect(job_, &BackgroundBuild::Progress, this,
          [this](const QString& caption, int position, int maximum) {
            if (!splash_) return;
            splash_->SetProgress(caption, position, maximum);
            // The web viewers come to life during the first build, and making them can put
            // the main window back on top of the progress window; lift it again now and then.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (splash_->isVisible() && now - splashRaised_ > 250) {
              splash_->raise();
              splashRaised_ = now;
            }
          });
  connect(job_, &BackgroundBuild::Finished, this, &MainWindow::HandOver);
  UpdateActions();
  job_->Start();
}

void MainWindow::HandOver() {
  std::unique_ptr<Catalogue> built = job_->TakeCatalogue();
  job_->deleteLater();  // this runs inside its signal
  job_ = nullptr;
  Q_EMIT BuildHandedOver();
  if (built) database_->Swap(*built);
  aircraftCount->setText(QString::number(database_->Database.ChildCount()));
  if (splash_) {
    splash_->SetCaption(QStringLiteral("Initializing Database..."));
  }
  UpdateTree(0);
  ReleaseInBackground(std::move(built));  // the catalogue shown before, no longer referred to
  EndBuild(true, false);
}

void MainWindow::CancelBuild() { StopBuild(false); }

void MainWindow::StopBuild(bool closing) {
  if (!job_) return;
  job_->Cancel();
  job_->deleteLater();
  job_ = nullptr;
  WriteLog(u"Catalogue build cancelled.");
  // At start-up nothing was shown yet: the tree then shows the empty catalogue.
  if (!closing && aircraftTree->topLevelItemCount() == 0) UpdateTree(0);
  EndBuild(false, closing);
}

void MainWindow::EndBuild(bool completed, bool closing) {
  if (splash_) {
    splash_->hide();
    splash_->SetCancellable(false);
  }
  UpdateActions();
  if (!closing) {
    LoadCallsigns();
    ShowHomePage();
  }
  Q_EMIT BuildEnded(completed);
}

void MainWindow::LoadCallsigns() {
  // Steps 8 and 9 of the start-up: the lines of the callsign file, then its list.
  callsignEditor_->LoadCallsigns();
}

void MainWindow::ShowProgressWindow(const QString& headline) {
  if (!splash_) return;
  splash_->SetCancellable(false);
  splash_->SetHeadline(headline);
  splash_->ShowCentred();
}

void MainWindow::HideProgressWindow() {
  if (splash_) splash_->hide();
}

void MainWindow::SetProgress(const QString& caption, int position, int maximum) {
  if (splash_) splash_->SetProgress(caption, position, maximum);
}

void MainWindow::SetProgressCancel(std::function<void()> onCancel) {
  progressCancel_ = std::move(onCancel);
  if (!splash_) return;
  // While work can be cancelled, the progress window keeps the program's input to itself.
  splash_->setWindowModality(progressCancel_ ? Qt::ApplicationModal : Qt::NonModal);
  splash_->SetCancellable(bool(progressCancel_));
}

// ---------------------------------------------------------------------------------------------
// aircraftTree and list

void MainWindow::UpdateTree(int mode) {
  const int variations = tree_->UpdateTree(*database_, mode, [this] { ShowAll(); });
  variationCount->setText(QString::number(variations));
}

void MainWindow::TreeClick() {
  // The list is refilled: an edit form with changed fields asks first.
  if (pages_->Editing()) return pages_->ConfirmLeave([this] { TreeClick(); });
  WriteLog(u"Trying TreeClick");
  const QList<QTreeWidgetItem*> selected = aircraftTree->selectedItems();
  TItemRef ref;
  if (selected.isEmpty() || !AircraftTree::ItemRefOf(selected.constFirst(), ref)) return;
  if (pageBook->currentIndex() != 1) pageBook->setCurrentIndex(1);
  if (filter_) filter_->Reset();
  const int sx = ref.SectionIndex;
  const int nx = ref.VariationIndex;
  WriteLog(u"Execute TreeClick with SX=%d NX=%d", {sx, nx});
  if (sx == -2) {
    ShowAll();
    return;
  }
  if (nx == -2) {
    list_->ShowAirtype(sx);
  } else {
    list_->UpdateAircraftView(sx, true, false);
    if (nx != -1 && list_->SelectVariation(nx)) ShowAircraft();
  }
  EnableGroupView(aircraftList, true);
  SetListStyle(list_->ListSortMode());
  ShowNoSelectionAfterRefill();
  UpdateActions();
}

void MainWindow::ShowNoSelectionAfterRefill() {
  // A refilled list selects nothing: the viewer must not go on showing a variation whose
  // buttons would then do nothing.
  TItemRef ref;
  QString caption;
  if (pages_->ShownItem() && !list_->SelectedItem(ref, caption)) pages_->ShowNoSelectionPage();
}

void MainWindow::ShowAll() {
  if (filter_) filter_->Reset();
  const int listed = list_->ShowAll([this](int k, const QString& airtype) {
    dialogs_.ShowMessage(this, ApplicationTitle(),
                                 FormatLog(u"Could not add %d = %s", {k, airtype}),
                                 Dialogs::Icon::Warning);
  });
  // The counter names what the list holds after it was filled with everything.
  variationCount->setText(QString::number(listed));
  ShowNoSelectionAfterRefill();
  UpdateActions();
}

void MainWindow::SetListStyle(int style) {
  list_->SetListStyle(style);
  // The radio items always name the style on show, however it was chosen.
  if (QAction* mark = ActionByTag(kTagList + style)) mark->setChecked(true);
}

int MainWindow::ListSortMode() const { return list_ ? list_->ListSortMode() : 0; }

bool MainWindow::SelectedItem(TItemRef& ref, QString& caption) const {
  return list_ && list_->SelectedItem(ref, caption);
}

void MainWindow::ReplaceListThumbnail(int imageIndex, const QImage& image) {
  list_->ReplaceThumbnail(imageIndex, image);
}

void MainWindow::ShowAircraft() {
  UpdateActions();
  if (!pages_->Editing()) return pages_->ShowAircraftPage(0);
  // Leaving an edit form with changed fields asks first; Cancel puts the selection back on the
  // variation being edited.
  const TItemRef edited = pages_->ShownItem().value_or(TItemRef{});
  pages_->ConfirmLeave([this] { pages_->ShowAircraftPage(0); },
                       [this, edited] { SelectListItem(edited); });
}

void MainWindow::ShowAircraftAfterKey(int, Qt::KeyboardModifiers) {
  // A key that leaves the selection where it was (Escape closing a dialog, Shift, ...) keeps
  // the page.
  TItemRef ref;
  QString caption;
  const bool selected = list_->SelectedItem(ref, caption);
  const std::optional<TItemRef>& shown = pages_->ShownItem();
  if (selected ? (shown && *shown == ref) : !shown) return;
  ShowAircraft();
}

void MainWindow::SelectListItem(const TItemRef& ref) {
  GroupedListModel* model = aircraftList->ListModel();
  for (int i = 0; i < model->ItemCount(); ++i)
    if (model->ItemRef(i) == ref) return aircraftList->SelectItem(i);
}

// ---------------------------------------------------------------------------------------------
// Commands

void MainWindow::HandleMenu() {
  const int tag = TagOf(sender());
  // Commands that replace the page or the catalogue ask first about an edit form with changed
  // fields.
  if (pages_->Editing() &&
      (tag == kTagExit || tag == kTagHome || tag == kTagReload || tag == kTagOptions))
    return pages_->ConfirmLeave([this, tag] { hb::HandleMenu(tag, *this, dialogs_); });
  hb::HandleMenu(tag, *this, dialogs_);
}

void MainWindow::HTMLHotSpotClick(const QString& src, bool& handled) {
  hb::HTMLHotSpotClick(src, handled, *this);
}

void MainWindow::HotSpotClicked(const QString& src) {
  bool handled = false;
  HTMLHotSpotClick(src, handled);
}

void MainWindow::NavChange(int page) { hb::NavChange(page, *this); }

void MainWindow::CloseMainWindow() { close(); }

void MainWindow::PrintDetailView() { pages_->Print(); }

void MainWindow::ShowHomePage() { pages_->ShowHomePage(); }

void MainWindow::ShowAbout() { ShowAboutBox(this, windowTitle()); }

void MainWindow::ShowOptions() {
  if (hb::ShowOptions(*settings_, database_->SearchFolders, this, dialogs_))
    InitializeApplication();
}

void MainWindow::CreateArchive(int mode) { archive_->Create(mode); }

void MainWindow::ImportBackup() { restore_->Import(); }

void MainWindow::DetailViewObjectClick(const QString& onClick) {
  pages_->DetailViewObjectClick(onClick);
}

void MainWindow::SetPageBook(int page) { pageBook->setCurrentIndex(page); }

void MainWindow::FocusSearch() {
  SetPageBook(1);
  SetNavPage(0);
  filter_->Focus();
}

void MainWindow::CheckCatalogue() { check_->Start(); }

bool MainWindow::CheckReportLink(const QString& src) { return check_->Link(src); }

void MainWindow::SelectListVariation(int sectionIndex, int variationIndex) {
  if (BuildRunning() || !database_->Variation(sectionIndex, variationIndex)) return;
  filter_->Reset();
  list_->UpdateAircraftView(sectionIndex, true, false);
  EnableGroupView(aircraftList, true);
  SetListStyle(list_->ListSortMode());
  SetPageBook(1);
  SetNavPage(0);
  if (list_->SelectVariation(variationIndex)) ShowAircraft();
  aircraftList->setFocus();
}

void MainWindow::SetNavPage(int page) { navPane->setActivePage(page); }

void MainWindow::CallsignAction() {
  callsignEditor_->CallsignAction(sender());
}

}  // namespace hb
