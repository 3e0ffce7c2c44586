#include "app/MainForm.h"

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

#include "views/AboutForm.h"
#include "views/AircraftList.h"
#include "views/AircraftTree.h"
#include "app/Application.h"
#include "app/BackgroundBuild.h"
#include "app/Catalogue.h"
#include "app/Dialogs.h"
#include "app/EventLog.h"
#include "install/InstallCommands.h"
#include "bulkedit/CatalogueSelection.h"
#include "bulkedit/EditSelectedCommand.h"
#include "undo/UndoStore.h"
#include "views/GroupedListView.h"
#include "pages/HtmlView.h"
#include "views/Icons.h"
#include "views/NavPane.h"
#include "pages/PagesController.h"
#include "app/SplashForm.h"
#include "app/Version.h"
#include "ini/inifile.h"
#include "ini/textcodec.h"
#include "views/tevro_viewutils.h"
#include "options/PropertiesForm.h"
#include "callsigns/CallsignEditor.h"
#include "archiveclient/ArchiveCommand.h"
#include "check/CheckCommand.h"
#include "views/ListFilter.h"
#include "archiveclient/RestoreCommand.h"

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

TfrmMain::TfrmMain(const AppPaths& paths, QWidget* parent) : QMainWindow(parent), paths_(paths) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QString::fromLatin1(kMainCaption));
  BuildLayout();
  BuildMenus();
  FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

// ---------------------------------------------------------------------------------------------
// Creation and destruction

void TfrmMain::FormCreate() {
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
  // 5. View paints double-buffered: every Qt widget does.
  // 6. Folder list and catalogue.
  database_ = std::make_unique<Catalogue>();
  list_ = std::make_unique<AircraftList>(View, *database_);
  filter_ = new ListFilter(txtSearch, lbFilterCount, *list_, *database_, this);
  connect(filter_, &ListFilter::cleared, this, [this] {
    // Back to what the tree selection lists: the filter ran on the whole list, which is
    // what no selection and the root list.
    const QList<QTreeWidgetItem*> selected = Tree->selectedItems();
    TItemRef ref;
    if (!selected.isEmpty() && AircraftTree::ItemRefOf(selected.constFirst(), ref) &&
        ref.SectionIndex != -2)
      TreeClick();
  });
  // The parts take the settings, the catalogue and the callsign lines made above.
  CreateParts();
  ConnectActions();
  // 7. The no-selection page in the detail viewer.
  pages_->AssignPage(DetailView, pages_->LoadResourceText(QStringLiteral("html_noselected")));
  // 8. First page of the navigation pane, Home page of the page book.
  Nav->setActivePage(0);
  APages->setCurrentIndex(0);
  // 9. The archive progress callback, when the library is bound.
  RegisterProgressCallback(*this, this);
  UpdateActions();
}

void TfrmMain::FormDestroy() {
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
  delete install_;
  install_ = nullptr;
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

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // The detail viewer starts 377 pixels high and the list takes the rest. A splitter can only
  // share out the room it has, so this waits for its first real size; after that the stretch
  // factors keep the viewer's height while the window is resized.
  if (watched == JvOutlookSplitter2 && event->type() == QEvent::Resize) {
    const int total = JvOutlookSplitter2->height() - JvOutlookSplitter2->handleWidth();
    if (total > 377 + 60) {
      JvOutlookSplitter2->setSizes({total - 377, 377});
      JvOutlookSplitter2->removeEventFilter(this);
    }
  }
  // Enter on a tree node does what a click does, for those who move through the tree by keys;
  // so does moving the current node with a key, once the tree has moved it.
  if (watched == Tree && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      TreeClick();
      return true;
    }
    // Compared, never dereferenced: the tree may have been rebuilt by then.
    QTreeWidgetItem* before = Tree->currentItem();
    QTimer::singleShot(0, this, [this, before] {
      if (Tree->currentItem() && Tree->currentItem() != before) TreeClick();
    });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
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

void TfrmMain::BuildLayout() {
  JvOutlookSplitter1 = new QSplitter(Qt::Horizontal, this);
  JvOutlookSplitter1->setObjectName(QStringLiteral("JvOutlookSplitter1"));
  JvOutlookSplitter1->setChildrenCollapsible(false);
  JvOutlookSplitter1->setHandleWidth(5);

  // Left: the navigation pane with its two pages.
  ApnlLeft = new QWidget(JvOutlookSplitter1);
  ApnlLeft->setObjectName(QStringLiteral("ApnlLeft"));
  auto* leftLayout = new QVBoxLayout(ApnlLeft);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  Nav = new NavPane(ApnlLeft);
  Nav->setObjectName(QStringLiteral("Nav"));
  leftLayout->addWidget(Nav);

  pnlAircrafts = new QWidget(Nav);
  pnlAircrafts->setObjectName(QStringLiteral("pnlAircrafts"));
  auto* airLayout = new QVBoxLayout(pnlAircrafts);
  airLayout->setContentsMargins(0, 0, 0, 0);
  airLayout->setSpacing(0);
  auto* treeBar = new QToolBar(pnlAircrafts);
  treeBar->setObjectName(QStringLiteral("SpTBXToolbar3"));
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

  Tree = new QTreeWidget(pnlAircrafts);
  Tree->setObjectName(QStringLiteral("Tree"));
  Tree->setHeaderHidden(true);
  Tree->setColumnCount(1);
  // Hidden, but read by accessibility tools, which would otherwise name the column "1".
  Tree->setHeaderLabel(QStringLiteral("Aircraft"));
  Tree->setAccessibleName(QStringLiteral("Aircraft"));
  Tree->setIndentation(27);
  Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Tree->setSelectionMode(QAbstractItemView::SingleSelection);
  Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  Tree->setAllColumnsShowFocus(true);
  Tree->setFrameShape(QFrame::NoFrame);
  Tree->setIconSize(QSize(16, 16));
  Tree->setUniformRowHeights(true);
  airLayout->addWidget(Tree, 1);
  Nav->addPage(pnlAircrafts, QStringLiteral("Aircraft"), icons::TreeIcon(1));

  pnlAirLiners = new QWidget(Nav);
  pnlAirLiners->setObjectName(QStringLiteral("pnlAirLiners"));
  auto* linersLayout = new QVBoxLayout(pnlAirLiners);
  linersLayout->setContentsMargins(10, 10, 10, 10);
  linersLayout->setSpacing(8);
  auto* instruction =
      new QLabel(QStringLiteral("To modify an airline callsign, doubleclick on the item."),
                 pnlAirLiners);
  instruction->setObjectName(QStringLiteral("Label2"));
  instruction->setWordWrap(true);
  linersLayout->addWidget(instruction);
  for (auto [caption, tag] : {std::pair{"Add Callsign", 10}, std::pair{"Remove Callsign", 11}}) {
    auto* button = new QPushButton(QString::fromLatin1(caption), pnlAirLiners);
    button->setObjectName(tag == 10 ? QStringLiteral("SpTBXButton1")
                                    : QStringLiteral("SpTBXButton2"));
    SetTag(button, tag);
    connect(button, &QPushButton::clicked, this, &TfrmMain::CallsignAction);
    linersLayout->addWidget(button);
  }
  linersLayout->addStretch(1);
  Nav->addPage(pnlAirLiners, QStringLiteral("Airline Callsigns"), icons::TreeIcon(2));

  // Right: the page book, framed by one-pixel lines.
  auto* frame = new QFrame(JvOutlookSplitter1);
  frame->setObjectName(QStringLiteral("pnlMain"));
  frame->setFrameShape(QFrame::Box);
  frame->setLineWidth(1);
  frame->setStyleSheet(QStringLiteral("QFrame#pnlMain { border: 1px solid #8c9bb0; }"));
  pnlMain = frame;
  auto* mainLayout = new QVBoxLayout(pnlMain);
  mainLayout->setContentsMargins(1, 1, 1, 1);
  APages = new QStackedWidget(pnlMain);
  APages->setObjectName(QStringLiteral("APages"));
  mainLayout->addWidget(APages);
  APages->addWidget(BuildHomePage());
  APages->addWidget(BuildAircraftPage());
  APages->addWidget(BuildCallsignPage());

  JvOutlookSplitter1->addWidget(ApnlLeft);
  JvOutlookSplitter1->addWidget(pnlMain);
  JvOutlookSplitter1->setStretchFactor(0, 0);
  JvOutlookSplitter1->setStretchFactor(1, 1);
  JvOutlookSplitter1->setSizes({329, 1035 - 329 - JvOutlookSplitter1->handleWidth()});
  setCentralWidget(JvOutlookSplitter1);
  // Names for accessibility tools, where a control shows no text of its own.
  HTML->setAccessibleName(QStringLiteral("Welcome"));
  View->setAccessibleName(QStringLiteral("Aircraft List"));
  DetailView->setAccessibleName(QStringLiteral("Aircraft details"));
  ViewCallsign->setAccessibleName(QStringLiteral("Airline Callsigns"));
  txtCallsignEdit->setAccessibleName(QStringLiteral("Callsign"));

  // Bottom: the two counters.
  auto* bar = statusBar();
  bar->setObjectName(QStringLiteral("SpTBXStatusBar1"));
  QFont bold = font();
  bold.setBold(true);
  auto* installed = new QLabel(QStringLiteral("Aircrafts Installed"), bar);
  lbAircraftsCount = new QLabel(QStringLiteral("0"), bar);
  lbAircraftsCount->setObjectName(QStringLiteral("lbAircraftsCount"));
  lbAircraftsCount->setFont(bold);
  auto* separator = new QFrame(bar);
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  auto* variations = new QLabel(QStringLiteral("Variations"), bar);
  lbAircraftsVarCount = new QLabel(QStringLiteral("0"), bar);
  lbAircraftsVarCount->setObjectName(QStringLiteral("lbAircraftsVarCount"));
  lbAircraftsVarCount->setFont(bold);
  auto* counters = new QWidget(bar);
  auto* row = new QHBoxLayout(counters);
  row->setContentsMargins(6, 0, 6, 0);
  row->setSpacing(6);
  row->addWidget(installed);
  row->addWidget(lbAircraftsCount);
  row->addSpacing(4);
  row->addWidget(separator);
  row->addSpacing(4);
  row->addWidget(variations);
  row->addWidget(lbAircraftsVarCount);
  bar->addWidget(counters);
  lbFilterCount = new QLabel(bar);
  lbFilterCount->setObjectName(QStringLiteral("lbFilterCount"));
  bar->addWidget(lbFilterCount);
  lbSelectedCount = new QLabel(bar);
  lbSelectedCount->setObjectName(QStringLiteral("lbSelectedCount"));
  lbSelectedCount->hide();
  bar->addWidget(lbSelectedCount);

  // Client area 1035 x 756, centred on the screen.
  resize(1035, 756);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(1035 / 2, 756 / 2));
}

QWidget* TfrmMain::BuildHomePage() {
  auto* page = new QWidget(APages);
  page->setObjectName(QStringLiteral("Home"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PageHeader(QStringLiteral("Welcome"), page));
  HTML = Viewer(QStringLiteral("HTML"), page);
  layout->addWidget(HTML, 1);
  return page;
}

QWidget* TfrmMain::BuildAircraftPage() {
  auto* page = new QWidget(APages);
  page->setObjectName(QStringLiteral("Aircrafts"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PageHeader(QStringLiteral("Aircraft List"), page));

  auto* bar = new QToolBar(page);
  bar->setObjectName(QStringLiteral("SpTBXToolbar2"));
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
  txtSearch = ListFilter::MakeSearchBox(bar);
  bar->addWidget(txtSearch);
  layout->addWidget(bar);

  auto* split = new QSplitter(Qt::Vertical, page);
  split->setObjectName(QStringLiteral("JvOutlookSplitter2"));
  split->setChildrenCollapsible(false);
  split->setHandleWidth(5);
  JvOutlookSplitter2 = split;
  View = new GroupedListView(split);
  View->setObjectName(QStringLiteral("View"));
  View->setFrameShape(QFrame::NoFrame);
  View->SetColumns({ListColumn{QStringLiteral("Aircraft"), 500, false},
                    ListColumn{QStringLiteral("Folder"), 100, true}});
  View->setContextMenuPolicy(Qt::DefaultContextMenu);
  SetTag(View, kTagOpenFolder);
  DetailView = Viewer(QStringLiteral("DetailView"), split);
  split->addWidget(View);
  split->addWidget(DetailView);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->installEventFilter(this);
  layout->addWidget(split, 1);
  return page;
}

QWidget* TfrmMain::BuildCallsignPage() {
  auto* page = new QWidget(APages);
  page->setObjectName(QStringLiteral("Callsigns"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PageHeader(QStringLiteral("Edit Airline Callsigns"), page));
  ViewCallsign = new GroupedListView(page);
  ViewCallsign->setObjectName(QStringLiteral("ViewCallsign"));
  ViewCallsign->setFrameShape(QFrame::NoFrame);
  ViewCallsign->SetColumns({ListColumn{QStringLiteral("Airline Name / Callsign"), 300, false}});
  layout->addWidget(ViewCallsign, 1);
  // Laid over a cell of the list when an entry is edited; shares the list's parent.
  txtCallsignEdit = new QLineEdit(page);
  txtCallsignEdit->setObjectName(QStringLiteral("txtCallsignEdit"));
  txtCallsignEdit->hide();
  return page;
}

QAction* TfrmMain::MakeAction(const QString& text, int tag, const QIcon& icon) {
  auto* action = new QAction(icon, text, this);
  SetTag(action, tag);
  actions_.append(action);
  return action;
}

void TfrmMain::BuildMenus() {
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
  bar->setObjectName(QStringLiteral("SpTBXToolbar1"));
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
  tools->setObjectName(QStringLiteral("SpTBXToolbar4"));
  tools->setIconSize(QSize(24, 24));
  tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tools->setMovable(false);
  tools->addAction(home);
  tools->addAction(reload);
  tools->addSeparator();
  tools->addAction(options);

  // The list page's toolbar: Print, then the view styles.
  auto* listBar = findChild<QToolBar*>(QStringLiteral("SpTBXToolbar2"));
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
  SpTBXPopupMenu1 = new QMenu(this);
  SpTBXPopupMenu1->setObjectName(QStringLiteral("SpTBXPopupMenu1"));
  QAction* open = MakeAction(QStringLiteral("Open Aircraft Folder"), kTagOpenFolder);
  open->setObjectName(QStringLiteral("actOpenFolder"));
  QFont boldFont = open->font();
  boldFont.setBold(true);
  open->setFont(boldFont);
  SpTBXPopupMenu1->addAction(open);
  SpTBXPopupMenu1->addSeparator();
  SpTBXPopupMenu1->addAction(backupAircraft);
  SpTBXPopupMenu1->addAction(backupTexture);
  SpTBXPopupMenu1->addAction(importBackup);

  // The callsign list's context menu; its other entries belong to the callsign editor.
  ViewCallsignsPopup = new QMenu(this);
  ViewCallsignsPopup->setObjectName(QStringLiteral("ViewCallsignsPopup"));
  auto* modify = ViewCallsignsPopup->addAction(QStringLiteral("Modify"));
  modify->setObjectName(QStringLiteral("actCallsignModify"));
  modify->setFont(boldFont);
  connect(modify, &QAction::triggered, this, [this] { callsignEditor_->ViewCallsignDblClick(); });
  for (auto [caption, tag] : {std::pair{"Add Callsign", 10}, std::pair{"Remove Callsign", 11}}) {
    QAction* a = ViewCallsignsPopup->addAction(QString::fromLatin1(caption));
    SetTag(a, tag);
    connect(a, &QAction::triggered, this, &TfrmMain::CallsignAction);
  }
  ViewCallsignsPopup->addSeparator();
  QAction* calloptions = MakeAction(QStringLiteral("Options..."), kTagOptions);
  calloptions->setObjectName(QStringLiteral("actCallsignOptions"));
  ViewCallsignsPopup->addAction(calloptions);
}

// ---------------------------------------------------------------------------------------------
// Parts and wiring

void TfrmMain::CreateParts() {
  tree_ = std::make_unique<AircraftTree>(Tree);
  // The aircraft list is made in FormCreate, with the catalogue it shows.
  pages_ = new PagesController(
      *database_, *settings_, this, CurrentDialogs(),
      [this](TItemRef& ref, QString& caption) { return SelectedItem(ref, caption); }, HTML,
      DetailView, this);
  callsignEditor_ = new CallsignEditor(*settings_, callsigns_, this, CurrentDialogs(), ViewCallsign,
                                       txtCallsignEdit, this);
  check_ = new CheckCommand(*database_, this, CurrentDialogs(), *this, this);
  archive_ = new ArchiveCommand(
      *database_, this, CurrentDialogs(), *this,
      [this](TItemRef& ref, QString& caption) { return SelectedItem(ref, caption); }, this);
  restore_ = new RestoreCommand(*database_, this, CurrentDialogs(), *this, this);
  // One undo store for every command that keeps undo steps.
  auto undoStore = std::make_shared<undo::UndoStore>();
  install_ = new InstallCommands(
      *database_, this, CurrentDialogs(), *this,
      [this](TItemRef& ref, QString& caption) { return SelectedItem(ref, caption); }, undoStore,
      this);
  editSelected_ = new EditSelectedCommand(
      *database_, this, CurrentDialogs(), *this,
      [this] { return list_ ? list_->SelectedVariations() : std::vector<std::pair<int, int>>(); },
      undoStore, this);
  // The install commands: the list's context menu, and Install Texture and Undo in File.
  SpTBXPopupMenu1->addSeparator();
  SpTBXPopupMenu1->addAction(install_->installAircraft);
  SpTBXPopupMenu1->addAction(install_->removeAircraft);
  SpTBXPopupMenu1->addSeparator();
  SpTBXPopupMenu1->addAction(install_->installTexture);
  SpTBXPopupMenu1->addAction(install_->removeTexture);
  // Edit Selected: the context menu and Extras (Ctrl+E lives there).
  SpTBXPopupMenu1->addSeparator();
  SpTBXPopupMenu1->addAction(editSelected_->editSelected);
  if (auto* extras = menuBar()->findChild<QMenu*>(QStringLiteral("mnuExtras"))) {
    extras->addSeparator();
    extras->addAction(editSelected_->editSelected);
    extras->addAction(editSelected_->undo);
    connect(extras, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
  }
  if (auto* file = menuBar()->findChild<QMenu*>(QStringLiteral("mnuFile"))) {
    const QList<QAction*> entries = file->actions();
    const qsizetype at = entries.indexOf(findChild<QAction*>(QStringLiteral("actImportBackup")));
    QAction* before = at >= 0 && at + 1 < entries.size() ? entries[at + 1] : nullptr;
    file->insertSeparator(before);
    file->insertAction(before, install_->installTexture);
    file->insertAction(before, install_->undo);
    connect(file, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
  }
}

void TfrmMain::ConnectActions() {
  for (QAction* a : actions_) connect(a, &QAction::triggered, this, &TfrmMain::HandleMenu);
  connect(Nav, &NavPane::currentChanged, this, &TfrmMain::NavChange);
  connect(Tree, &QTreeWidget::itemClicked, this, &TfrmMain::TreeClick);
  Tree->installEventFilter(this);
  connect(View, &GroupedListView::ListClicked, this, &TfrmMain::ShowAircraft);
  connect(View, &GroupedListView::ListKeyReleased, this, &TfrmMain::ShowAircraft2);
  connect(View, &GroupedListView::ListDoubleClicked, this, &TfrmMain::HandleMenu);
  connect(View, &GroupedListView::ListContextMenu, this, [this](const QPoint& pos) {
    UpdateActions();
    SpTBXPopupMenu1->popup(pos);
  });
  connect(HTML, &HtmlView::hotSpotClick, this, &TfrmMain::HotSpotClicked);
  connect(DetailView, &HtmlView::objectClick, this,
          [this](const QString& onClick, const QStringList& formLines) {
            pages_->DetailViewObjectClick(onClick, formLines);
          });
  connect(pages_, &PagesController::thumbnailReplaced, this, &TfrmMain::ReplaceListThumbnail);
  connect(check_, &CheckCommand::pageReady, this, [this](const QString& html) {
    pages_->AssignPage(HTML, html);
    SetPageBook(0);
  });
  connect(check_, &CheckCommand::selectRequested, this, &TfrmMain::SelectListVariation);
  connect(check_, &CheckCommand::rebuildRequested, this, &TfrmMain::InitializeApplication);
  connect(check_, &CheckCommand::homeRequested, this, &TfrmMain::ShowHomePage);
  connect(archive_, &ArchiveCommand::commandsChanged, this, &TfrmMain::UpdateActions);
  connect(restore_, &RestoreCommand::rebuildRequested, this, &TfrmMain::InitializeApplication);
  connect(install_, &InstallCommands::rebuildRequested, this, &TfrmMain::InitializeApplication);
  connect(install_, &InstallCommands::commandsChanged, this, &TfrmMain::UpdateActions);
  connect(editSelected_, &EditSelectedCommand::rebuildRequested, this,
          &TfrmMain::RebuildKeepingSelection);
  connect(editSelected_, &EditSelectedCommand::commandsChanged, this, &TfrmMain::UpdateActions);
  connect(View->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    ShowSelectedCount();
    if (editSelected_) editSelected_->UpdateActions(!job_);
  });
  connect(this, &TfrmMain::BuildEnded, this, &TfrmMain::RestoreKeptSelection);
  connect(ViewCallsign, &GroupedListView::ListContextMenu, this,
          [this](const QPoint& pos) { ViewCallsignsPopup->popup(pos); });
}

QAction* TfrmMain::ActionByTag(int tag) const {
  for (QAction* a : actions_)
    if (TagOf(a) == tag) return a;
  return nullptr;
}

void TfrmMain::UpdateActions() {
  // The one gate: while a build runs, no command that reads or rebuilds the catalogue can
  // start, and the views that lead to such commands take no input (they show greyed).
  const bool idle = !job_;
  for (QWidget* view : {static_cast<QWidget*>(Tree), static_cast<QWidget*>(View),
                        static_cast<QWidget*>(HTML), static_cast<QWidget*>(DetailView),
                        static_cast<QWidget*>(txtSearch)})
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
  if (install_) install_->UpdateActions(idle);
  if (editSelected_) editSelected_->UpdateActions(idle);
}

// ---------------------------------------------------------------------------------------------
// Start-up sequence and progress window

void TfrmMain::SetSplash(TfrmSplash* splash) {
  if (splash_) disconnect(splash_, nullptr, this, nullptr);
  splash_ = splash;
  // One Cancel for whatever the progress window shows: a build, or a command's own work.
  if (splash_)
    connect(splash_, &TfrmSplash::CancelRequested, this, [this] {
      if (job_) return CancelBuild();
      if (progressCancel_) progressCancel_();
    });
}

void TfrmMain::InitializeApplication() {
  if (job_) return;  // one build at a time
  WriteLog(u"Allocation Application");
  repaint();
  if (splash_) {
    splash_->SetCancellable(true);
    splash_->ShowCentred();
    splash_->Pbar->setValue(0);
    splash_->SetCaption(QStringLiteral("Compiling List..."));
    splash_->repaint();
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
  connect(job_, &BackgroundBuild::Finished, this, &TfrmMain::HandOver);
  UpdateActions();
  job_->Start();
}

void TfrmMain::HandOver() {
  std::unique_ptr<Catalogue> built = job_->TakeCatalogue();
  job_->deleteLater();  // this runs inside its signal
  job_ = nullptr;
  Q_EMIT BuildHandedOver();
  if (built) database_->Swap(*built);
  lbAircraftsCount->setText(QString::number(database_->Database.ChildCount()));
  if (splash_) {
    splash_->SetCaption(QStringLiteral("Initializing Database..."));
    splash_->repaint();
  }
  UpdateTree(0);
  ReleaseInBackground(std::move(built));  // the catalogue shown before, no longer referred to
  EndBuild(true, false);
}

void TfrmMain::CancelBuild() { StopBuild(false); }

void TfrmMain::StopBuild(bool closing) {
  if (!job_) return;
  job_->Cancel();
  job_->deleteLater();
  job_ = nullptr;
  WriteLog(u"Catalogue build cancelled.");
  // At start-up nothing was shown yet: the tree then shows the empty catalogue.
  if (!closing && Tree->topLevelItemCount() == 0) UpdateTree(0);
  EndBuild(false, closing);
}

void TfrmMain::EndBuild(bool completed, bool closing) {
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

void TfrmMain::ShowSelectedCount() {
  const int n = list_ ? list_->SelectedCount() : 0;
  lbSelectedCount->setText(QStringLiteral("%1 selected").arg(n));
  lbSelectedCount->setVisible(n > 1);
}

void TfrmMain::RebuildKeepingSelection() {
  kept_ = Kept();
  kept_.pending = true;
  if (filter_ && filter_->Active()) kept_.search = txtSearch->text();
  for (const bulkedit::Variation& v : bulkedit::VariationsOf(*database_, list_->SelectedVariations()))
    kept_.variations.emplace_back(v.cfg, v.number);
  TItemRef ref;
  QString caption;
  if (list_->SelectedItem(ref, caption))
    for (const bulkedit::Variation& v :
         bulkedit::VariationsOf(*database_, {{ref.SectionIndex, ref.VariationIndex}}))
      kept_.current = {v.cfg, v.number};
  InitializeApplication();
}

void TfrmMain::RestoreKeptSelection() {
  if (!kept_.pending) return;
  const Kept kept = std::move(kept_);
  kept_ = Kept();
  if (kept.variations.empty()) return;
  if (!kept.search.isEmpty()) {
    txtSearch->setText(kept.search);
    filter_->Apply();
  }
  std::vector<bulkedit::Variation> wanted;
  for (const auto& [cfg, number] : kept.variations) wanted.push_back({cfg, number});
  const auto positions = bulkedit::PositionsOf(*database_, wanted);
  const auto current = bulkedit::PositionsOf(*database_, {{kept.current.first, kept.current.second}});
  SetPageBook(1);
  list_->SelectVariations(positions, current.empty() ? std::pair<int, int>(-1, -1) : current.front());
  ShowSelectedCount();
  ShowAircraft();
}

void TfrmMain::LoadCallsigns() {
  // Steps 8 and 9 of the start-up: the lines of the callsign file, then its list.
  callsignEditor_->LoadCallsigns();
}

void TfrmMain::ShowProgressWindow(const QString& headline) {
  if (!splash_) return;
  splash_->SetCancellable(false);
  splash_->SetHeadline(headline);
  splash_->ShowCentred();
  splash_->repaint();
}

void TfrmMain::HideProgressWindow() {
  if (splash_) splash_->hide();
}

void TfrmMain::SetProgress(const QString& caption, int position, int maximum) {
  if (splash_) splash_->SetProgress(caption, position, maximum);
}

void TfrmMain::SetProgressCancel(std::function<void()> onCancel) {
  progressCancel_ = std::move(onCancel);
  if (!splash_) return;
  // While work can be cancelled, the progress window keeps the program's input to itself.
  splash_->setWindowModality(progressCancel_ ? Qt::ApplicationModal : Qt::NonModal);
  splash_->SetCancellable(bool(progressCancel_));
}

// ---------------------------------------------------------------------------------------------
// Tree and list

void TfrmMain::UpdateTree(int mode) {
  const int variations = tree_->UpdateTree(*database_, mode, [this] { ShowAll(); });
  lbAircraftsVarCount->setText(QString::number(variations));
}

void TfrmMain::TreeClick() {
  // The list is refilled: an edit form with changed fields asks first.
  if (pages_->Editing()) return pages_->ConfirmLeave([this] { TreeClick(); });
  WriteLog(u"Trying TreeClick");
  const QList<QTreeWidgetItem*> selected = Tree->selectedItems();
  TItemRef ref;
  if (selected.isEmpty() || !AircraftTree::ItemRefOf(selected.constFirst(), ref)) return;
  if (APages->currentIndex() != 1) APages->setCurrentIndex(1);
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
  EnableGroupView(View, true);
  LVSort(list_->ListSortMode());
  ShowNoSelectionAfterRefill();
  UpdateActions();
}

void TfrmMain::ShowNoSelectionAfterRefill() {
  // A refilled list selects nothing: the viewer must not go on showing a variation whose
  // buttons would then do nothing.
  TItemRef ref;
  QString caption;
  if (pages_->ShownItem() && !list_->SelectedItem(ref, caption)) pages_->ShowNoSelectionPage();
}

void TfrmMain::UpdateAircraftView(int sectionIndex, bool clear, bool clearOnly) {
  list_->UpdateAircraftView(sectionIndex, clear, clearOnly);
}

void TfrmMain::ShowAll() {
  if (filter_) filter_->Reset();
  const int listed = list_->ShowAll([this](int k, const QString& airtype) {
    CurrentDialogs().ShowMessage(this, ApplicationTitle(),
                                 FormatLog(u"Could not add %d = %s", {k, airtype}),
                                 Dialogs::Icon::Warning);
  });
  // The counter names what the list holds after it was filled with everything.
  lbAircraftsVarCount->setText(QString::number(listed));
  ShowNoSelectionAfterRefill();
  UpdateActions();
}

void TfrmMain::LVSort(int style) {
  list_->LVSort(style);
  // The radio items always name the style on show, however it was chosen.
  if (QAction* mark = ActionByTag(kTagList + style)) mark->setChecked(true);
}

int TfrmMain::ListSortMode() const { return list_ ? list_->ListSortMode() : 0; }

bool TfrmMain::SelectedItem(TItemRef& ref, QString& caption) const {
  return list_ && list_->SelectedItem(ref, caption);
}

void TfrmMain::ReplaceListThumbnail(int imageIndex, const QImage& image) {
  list_->ReplaceThumbnail(imageIndex, image);
}

void TfrmMain::ShowAircraft() {
  UpdateActions();
  if (!pages_->Editing()) return pages_->ShowAircraftPage(0);
  // Leaving an edit form with changed fields asks first; Cancel puts the selection back on the
  // variation being edited.
  const TItemRef edited = pages_->ShownItem().value_or(TItemRef{});
  pages_->ConfirmLeave([this] { pages_->ShowAircraftPage(0); },
                       [this, edited] { SelectListItem(edited); });
}

void TfrmMain::ShowAircraft2(int, Qt::KeyboardModifiers) {
  // A key that leaves the selection where it was (Escape closing a dialog, Shift, ...) keeps
  // the page.
  TItemRef ref;
  QString caption;
  const bool selected = list_->SelectedItem(ref, caption);
  const std::optional<TItemRef>& shown = pages_->ShownItem();
  if (selected ? (shown && *shown == ref) : !shown) return;
  ShowAircraft();
}

void TfrmMain::SelectListItem(const TItemRef& ref) {
  GroupedListModel* model = View->ListModel();
  for (int i = 0; i < model->ItemCount(); ++i)
    if (model->ItemRef(i) == ref) return View->SelectItem(i);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmMain::HandleMenu() {
  const int tag = TagOf(sender());
  // Commands that replace the page or the catalogue ask first about an edit form with changed
  // fields.
  if (pages_->Editing() &&
      (tag == kTagExit || tag == kTagHome || tag == kTagReload || tag == kTagOptions))
    return pages_->ConfirmLeave([this, tag] { hb::HandleMenu(tag, *this, CurrentDialogs()); });
  hb::HandleMenu(tag, *this, CurrentDialogs());
}

void TfrmMain::HTMLHotSpotClick(const QString& src, bool& handled) {
  hb::HTMLHotSpotClick(src, handled, *this);
}

void TfrmMain::HotSpotClicked(const QString& src) {
  bool handled = false;
  HTMLHotSpotClick(src, handled);
}

void TfrmMain::NavChange(int page) { hb::NavChange(page, *this); }

void TfrmMain::CloseMainWindow() { close(); }

void TfrmMain::PrintDetailView() { pages_->Print(); }

void TfrmMain::ShowHomePage() { pages_->ShowHomePage(); }

void TfrmMain::ShowAbout() { ShowAboutBox(this, windowTitle()); }

void TfrmMain::ShowOptions() {
  if (hb::ShowOptions(*settings_, database_->SearchFolders, this, CurrentDialogs()))
    InitializeApplication();
}

void TfrmMain::CreateArchive(int mode) { archive_->Create(mode); }

void TfrmMain::ImportBackup() { restore_->Import(); }

void TfrmMain::DetailViewObjectClick(const QString& onClick) {
  pages_->DetailViewObjectClick(onClick);
}

void TfrmMain::SetPageBook(int page) { APages->setCurrentIndex(page); }

void TfrmMain::FocusSearch() {
  SetPageBook(1);
  SetNavPage(0);
  filter_->Focus();
}

void TfrmMain::CheckCatalogue() { check_->Start(); }

bool TfrmMain::CheckReportLink(const QString& src) { return check_->Link(src); }

void TfrmMain::SelectListVariation(int sectionIndex, int variationIndex) {
  if (BuildRunning() || !database_->Variation(sectionIndex, variationIndex)) return;
  filter_->Reset();
  list_->UpdateAircraftView(sectionIndex, true, false);
  EnableGroupView(View, true);
  LVSort(list_->ListSortMode());
  SetPageBook(1);
  SetNavPage(0);
  if (list_->SelectVariation(variationIndex)) ShowAircraft();
  View->setFocus();
}

void TfrmMain::SetNavPage(int page) { Nav->setActivePage(page); }

void TfrmMain::CallsignAction() {
  callsignEditor_->CallsignAction(sender());
}

}  // namespace hb
