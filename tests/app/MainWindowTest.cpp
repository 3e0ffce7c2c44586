// The main window driven offscreen: start-up with and without a fleet, tree clicks, the list
// styles, commands by tag and key, the reload question, commands refused while a build runs,
// the About box, the dump at exit, and the program itself started twice and ended by SIGTERM.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <csignal>
#include <memory>

#include "FleetFixture.h"
#include "hb/AboutForm.h"
#include "hb/AircraftList.h"
#include "hb/AircraftTree.h"
#include "hb/Catalogue.h"
#include "hb/Dialogs.h"
#include "hb/EventLog.h"
#include "hb/GroupedListView.h"
#include "hb/HtmlView.h"
#include "hb/MainForm.h"
#include "hb/NavPane.h"
#include "hb/QuitSignals.h"
#include "hb/SplashForm.h"

using namespace hb;

namespace {

constexpr const char* kCaption = "Hangarbook - Aircraft Manager for Microsoft Flightsimulator X";

// The messages of this run's log, without their time stamps.
QStringList Messages() {
  QStringList out;
  for (const QString& line : Log().LogLines()) out << line.mid(24);
  return out;
}

// True when every expected message occurs in order (others may stand between them).
bool InOrder(const QStringList& messages, const QStringList& expected, QString* missing) {
  qsizetype at = 0;
  for (const QString& e : expected) {
    at = messages.indexOf(e, at);
    if (at < 0) {
      *missing = e;
      return false;
    }
    ++at;
  }
  return true;
}

QList<int> GroupIds(const GroupedListView* view) {
  QList<int> ids;
  for (int i = 0; i < view->ListModel()->GroupCount(); ++i) ids << view->ListModel()->GroupIdAt(i);
  return ids;
}

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void open(const QUrl& url) { urls << url; }
};

void SaveScreenshot(QWidget* widget, const QString& name) {
  const QString folder = qEnvironmentVariable("HB_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  widget->grab().save(QDir(folder).filePath(name));
}

// The program copied beside its own settings, as installed, started and ended by a signal.
struct Installed {
  QTemporaryDir home;
  QString exe = home.filePath(QStringLiteral("FSXHangarbook"));
  QString log = home.filePath(QStringLiteral("FSXHangarbook.log"));

  Installed() { QFile::copy(QStringLiteral(HB_PROGRAM), exe); }

  // True when the program ended normally with code 0 after the signal.
  bool Run(int signal) {
    QFile::remove(log);  // so the wait below sees this run's lines
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(exe, {});
    if (!p.waitForStarted(10000)) return false;
    // Running once the welcome page was asked for.
    for (int i = 0; i < 300; ++i) {
      QFile f(log);
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Executing Home Page")) break;
      QTest::qWait(50);
    }
    ::kill(pid_t(p.processId()), signal);
    const bool ended = p.waitForFinished(20000);
    if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      qWarning() << "program ended" << ended << p.exitStatus() << p.exitCode() << p.error();
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

  QStringList LogMessages() const {
    QFile f(log);
    f.open(QIODevice::ReadOnly);
    QStringList out;
    for (const QByteArray& l : f.readAll().split('\n'))
      if (!l.isEmpty()) out << QString::fromUtf8(l.endsWith('\r') ? l.chopped(1) : l).mid(24);
    return out;
  }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString sim_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<TfrmSplash> splash_;
  std::unique_ptr<TfrmMain> window_;

  AppPaths Paths() const {
    AppPaths p;
    p.exeFolder = dir_.path() + u'/';
    p.settingsFile = p.exeFolder + QStringLiteral("FSXHangarbook.ini");
    p.logFile = p.exeFolder + QStringLiteral("FSXHangarbook.log");
    p.dumpFile = p.exeFolder + QStringLiteral("FSXHangarbook.adb");
    return p;
  }

  // A fresh window as the program entry makes it; the start-up sequence is the caller's.
  TfrmMain& Open(bool withFleet, const QString& extraSettings = {}) {
    window_.reset();
    QFile::remove(Paths().settingsFile);
    QFile::remove(Paths().dumpFile);
    if (withFleet || !extraSettings.isEmpty())
      fixture::WriteSettings(Paths().settingsFile, withFleet ? QStringList{sim_} : QStringList{},
                             extraSettings);
    window_ = std::make_unique<TfrmMain>(Paths());
    splash_ = std::make_unique<TfrmSplash>();
    window_->SetSplash(splash_.get());
    return *window_;
  }

  TfrmMain& Start(bool withFleet, const QString& extraSettings = {}) {
    TfrmMain& w = Open(withFleet, extraSettings);
    w.show();
    w.InitializeApplication();
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) qWarning("main window not active");
    return w;
  }

  QTreeWidgetItem* Node(const QList<int>& path) const {
    QTreeWidgetItem* item = window_->Tree->topLevelItem(0);
    for (int i : path) item = item->child(i);
    return item;
  }

  void Click(QTreeWidgetItem* item) {
    window_->Tree->scrollToItem(item);
    QTest::mouseClick(window_->Tree->viewport(), Qt::LeftButton, {},
                      window_->Tree->visualItemRect(item).center());
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    sim_ = fixture::WriteFleet(dir_.filePath(QStringLiteral("fsx")));
  }
  void init() {
    dialogs_ = ScriptedDialogs();
    SetCurrentDialogs(&dialogs_);
  }
  void cleanup() {
    window_.reset();
    splash_.reset();
    SetCurrentDialogs(nullptr);
  }

  void layoutAndNames() {
    TfrmMain& w = Open(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QString::fromLatin1(kCaption));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString::fromLatin1(kCaption));
    QCOMPARE(w.centralWidget()->size().width(), 1035);
    for (const char* name :
         {"Nav", "ApnlLeft", "pnlAircrafts", "pnlAirLiners", "Tree", "JvOutlookSplitter1",
          "pnlMain", "APages", "HTML", "View", "JvOutlookSplitter2", "DetailView", "ViewCallsign",
          "txtCallsignEdit", "lbAircraftsCount", "lbAircraftsVarCount", "SpTBXPopupMenu1",
          "ViewCallsignsPopup"})
      QVERIFY2(w.findChild<QObject*>(QString::fromLatin1(name)), name);
    QCOMPARE(w.JvOutlookSplitter1->sizes().value(0), 329);
    w.APages->setCurrentIndex(1);
    QTRY_COMPARE(w.DetailView->height(), 377);
    w.APages->setCurrentIndex(0);
    QVERIFY(w.txtCallsignEdit->isHidden());
    QCOMPARE(w.Nav->count(), 2);
    QCOMPARE(w.Nav->caption(0), QStringLiteral("Aircraft"));
    QCOMPARE(w.Nav->caption(1), QStringLiteral("Airline Callsigns"));
    QCOMPARE(w.APages->count(), 3);
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("0"));
    QVERIFY(w.lbAircraftsCount->font().bold());
    QCOMPARE(w.lbAircraftsVarCount->text(), QStringLiteral("0"));

    // Menus carry their tags in the order of the menu bar.
    QStringList menus;
    for (QAction* top : w.menuBar()->actions()) {
      QStringList entries;
      for (QAction* a : top->menu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-")
                                     : a->text() + u' ' + QString::number(TagOf(a)));
      menus << top->text() + QStringLiteral(": ") + entries.join(QStringLiteral(", "));
    }
    QCOMPARE(menus, (QStringList{"File: Home 400, Reload 401, -, Print 151, -, Exit 1",
                                 "Extras: Options... 1000",
                                 "Help: Manual 9, -, About... 500"}));
    auto* tools = w.findChild<QToolBar*>(QStringLiteral("SpTBXToolbar4"));
    QStringList buttons;
    for (QAction* a : tools->actions())
      buttons << (a->isSeparator() ? QStringLiteral("-") : QString::number(TagOf(a)));
    QCOMPARE(buttons, (QStringList{"400", "401", "-", "1000"}));
    QCOMPARE(tools->iconSize(), QSize(24, 24));
    QStringList popup;
    for (QAction* a : w.SpTBXPopupMenu1->actions())
      if (!a->isSeparator() && a->isVisible()) popup << a->text();
    QCOMPARE(popup, QStringList{"Open Aircraft Folder"});
    QCOMPARE(TagOf(w.View), 3400);
  }

  void startWithoutSettings() {
    TfrmMain& w = Start(false);
    QCOMPARE(w.Tree->topLevelItemCount(), 1);
    QCOMPARE(w.Tree->topLevelItem(0)->text(0), QStringLiteral("All"));
    QCOMPARE(w.Tree->topLevelItem(0)->childCount(), 0);
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("0"));
    QCOMPARE(w.lbAircraftsVarCount->text(), QStringLiteral("0"));
    QCOMPARE(w.View->ListModel()->ItemCount(), 0);
    QCOMPARE(w.APages->currentIndex(), 0);
    QCOMPARE(w.Nav->activePageIndex(), 0);
    QVERIFY(splash_->isHidden());
    QString missing;
    QVERIFY2(InOrder(Messages(),
                     {"FSXHangarbook (Version 1.5.4 Build 22)", "Allocation Application",
                      "Building Runtime Database", "Searching for Aircraft Files",
                      "Loading Aircraft files", "Updating TreeView with Sortmode 0",
                      "Executing ShowAll", "Updating AircraftView SectionIndex=-1",
                      "Executing LVSort with Sortmode 0", "Executing Home Page"},
                     &missing),
             qPrintable(missing));
    QCOMPARE(Messages().first(), QStringLiteral("FSXHangarbook (Version 1.5.4 Build 22)"));
    window_.reset();
    QCOMPARE(Messages().last(), QStringLiteral("Deallocating Application."));
    QVERIFY(!QFile::exists(Paths().dumpFile));
  }

  void startWithFleet() {
    TfrmMain& w = Start(true);
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("7"));
    QCOMPARE(w.lbAircraftsVarCount->text(), QString::number(fixture::kVariations));
    QStringList groups;
    for (int i = 0; i < Node({})->childCount(); ++i) groups << Node({i})->text(0);
    QCOMPARE(groups, (QStringList{"All", "ATR", "Boeing", "Boeing 737-800", "Cessna", "Zeppelin"}));
    QCOMPARE(GroupIds(w.View), (QList<int>{3, 5, 0, 2, 4, 1, 6}));
    QCOMPARE(w.View->ListModel()->ItemCount(), fixture::kVariations);
    QCOMPARE(w.APages->currentIndex(), 0);
  }

  void treeClick_data() {
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<QList<int>>("groups");
    QTest::addColumn<int>("selectedVariation");  // -1: nothing selected
    QTest::newRow("root lists everything") << QList<int>{} << QList<int>{3, 5, 0, 2, 4, 1, 6} << -1;
    QTest::newRow("group: every aircraft of its airtype")
        << QList<int>{2} << QList<int>{0, 2} << -1;
    QTest::newRow("group of an airtype named All") << QList<int>{0} << QList<int>{3} << -1;
    QTest::newRow("aircraft alone") << QList<int>{2, 0} << QList<int>{0} << -1;
    QTest::newRow("variation selected") << QList<int>{2, 0, 1} << QList<int>{0} << 2;
    QTest::newRow("variation with an empty title")
        << QList<int>{5, 0, 1} << QList<int>{6} << 1;
  }
  void treeClick() {
    QFETCH(QList<int>, path);
    QFETCH(QList<int>, groups);
    QFETCH(int, selectedVariation);
    TfrmMain& w = Start(true);
    w.LVSort(1);
    QCOMPARE(w.APages->currentIndex(), 0);
    const qsizetype before = Log().LogLines().size();
    Click(Node(path));
    QCOMPARE(w.APages->currentIndex(), 1);
    QCOMPARE(GroupIds(w.View), groups);
    QCOMPARE(w.ListSortMode(), 1);  // the style survives the refill
    QCOMPARE(w.View->SmallImages(), w.ListControl().AirIcons());
    TItemRef ref;
    QString caption;
    const QStringList run = Messages().mid(before);
    QCOMPARE(run.value(0), QStringLiteral("Trying TreeClick"));
    if (selectedVariation < 0) {
      QVERIFY(!w.SelectedItem(ref, caption));
      QVERIFY(!run.contains(QStringLiteral("Trying ShowAircraft")));  // detail page kept
    } else {
      QVERIFY(w.SelectedItem(ref, caption));
      QCOMPARE(ref.VariationIndex, selectedVariation);
      QVERIFY(run.contains(QStringLiteral("Executing ShowAircraft with SX=%1 NX=%2")
                               .arg(ref.SectionIndex)
                               .arg(selectedVariation)));
    }
  }

  void stylesFromTheMenuAndTheWelcomeLinks() {
    TfrmMain& w = Start(true);
    w.ActionByTag(kTagGallery)->trigger();
    QCOMPARE(w.ListSortMode(), 2);
    QVERIFY(w.ActionByTag(kTagGallery)->isChecked());
    QVERIFY(!w.ActionByTag(kTagList)->isChecked());
    QCOMPARE(w.View->Style(), GroupedListView::ViewStyle::Icon);
    bool handled = false;
    w.HTMLHotSpotClick(QStringLiteral("ShowAircraftList:Thumb"), handled);
    QVERIFY(handled);
    QCOMPARE(w.ListSortMode(), 1);
    QVERIFY(w.ActionByTag(kTagListImages)->isChecked());
    QCOMPARE(w.APages->currentIndex(), 1);
    w.HTMLHotSpotClick(QStringLiteral("Callsigns"), handled);
    QCOMPARE(w.APages->currentIndex(), 2);
    QCOMPARE(w.Nav->activePageIndex(), 1);
    w.Nav->setActivePage(0);  // back to "Aircraft": the list, not the welcome page
    QCOMPARE(w.APages->currentIndex(), 1);
    QCOMPARE(w.lbAircraftsVarCount->text(), QString::number(fixture::kVariations));
  }

  void partsAreWired() {
    const QString airlines = dir_.filePath(QStringLiteral("airlines-wired.cfg"));
    QFile f(airlines);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("KLM\r\nLufthansa\r\n");
    f.close();
    TfrmMain& w = Start(true, QStringLiteral("[Global]\r\nCSCallsign=") + airlines +
                                  QStringLiteral("\r\n"));
    // The welcome viewer's links.
    Q_EMIT w.HTML->hotSpotClick(QStringLiteral("ShowAircraftList:Gallerie"));
    QCOMPARE(w.ListSortMode(), 2);
    QCOMPARE(w.APages->currentIndex(), 1);
    // The callsign list, loaded at start-up, and its buttons.
    QCOMPARE(w.Callsigns(), (QStringList{"KLM", "Lufthansa"}));
    QCOMPARE(w.ViewCallsign->ListModel()->ItemCount(), 2);
    w.Nav->setActivePage(1);
    QCOMPARE(w.APages->currentIndex(), 2);
    w.findChild<QPushButton*>(QStringLiteral("SpTBXButton1"))->click();  // Add Callsign
    QCOMPARE(w.Callsigns().value(2), QStringLiteral("Unnamed2"));
    QVERIFY(w.txtCallsignEdit->isVisible());
    // The Options dialog, from the menu and from the callsign list's context menu.
    QStringList opened;
    for (QAction* options : {w.ActionByTag(kTagOptions),
                             w.findChild<QAction*>(QStringLiteral("actCallsignOptions"))}) {
      QTimer::singleShot(50, &w, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
          opened << dialog->objectName();
          dialog->findChild<QPushButton*>(QStringLiteral("Button2"))->click();  // Cancel
        }
      });
      options->trigger();
    }
    QCOMPARE(opened, (QStringList{"frmProperties", "frmProperties"}));
  }

  void reloadAnsweredNoChangesNothing() {
    TfrmMain& w = Start(true);
    QTreeWidgetItem* root = w.Tree->topLevelItem(0);
    const qsizetype lines = Log().LogLines().size();
    QTest::keyClick(&w, Qt::Key_F5);  // answered No
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(dialogs_.calls[0].text, QStringLiteral("Do you really want to reload the database?"));
    QCOMPARE(w.Tree->topLevelItem(0), root);
    QCOMPARE(Log().LogLines().size(), lines);
    dialogs_.yesNo.push_back(true);
    w.ActionByTag(kTagReload)->trigger();
    QVERIFY(w.Tree->topLevelItem(0) != root);
    QCOMPARE(Messages().mid(lines).value(0), QStringLiteral("Allocation Application"));
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("7"));
  }

  void commandsWaitWhileABuildRuns() {
    TfrmMain& w = Open(true);
    w.show();
    bool sawBuild = false;
    // These run inside the build's event processing.
    QTimer::singleShot(0, &w, [&] {
      sawBuild = w.BuildRunning();
      for (int tag : {kTagReload, kTagOptions, kTagHome, kTagPrint, kTagGallery, kTagAbout})
        w.ActionByTag(tag)->trigger();
      w.TreeClick();
    });
    // Closed once the first file is being loaded: the build ends after that file.
    QTimer closer;
    connect(&closer, &QTimer::timeout, &w, [&] {
      for (const QString& m : Messages())
        if (m.startsWith(QStringLiteral("(C) Path "))) {
          closer.stop();
          w.close();
          break;
        }
    });
    closer.start(0);
    w.InitializeApplication();
    QVERIFY(sawBuild);
    QVERIFY(dialogs_.calls.empty());
    QVERIFY(!w.findChild<TfrmAbout*>());
    QCOMPARE(w.ListSortMode(), 0);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.BuildRunning());
    QVERIFY(splash_->isHidden());
    const QStringList messages = Messages();
    QCOMPARE(messages.filter(QRegularExpression(QStringLiteral("^\\(C\\) Path "))).size(), 1);
    QVERIFY(!messages.contains(QStringLiteral("Updating TreeView with Sortmode 0")));
    QVERIFY(!messages.contains(QStringLiteral("Trying TreeClick")));
  }

  void keyboard() {
    TfrmMain& w = Start(true);
    w.Tree->setFocus();
    w.Tree->setCurrentItem(Node({4}));  // the Cessna group, reached by keys
    QTest::keyClick(w.Tree, Qt::Key_Return);
    QCOMPARE(GroupIds(w.View), QList<int>{1});
    QCOMPARE(w.APages->currentIndex(), 1);
    Click(Node({2, 0, 0}));  // alpha
    w.View->setFocus();
    TItemRef ref;
    QString caption;
    QVERIFY(w.SelectedItem(ref, caption));
    QCOMPARE(caption, QStringLiteral("BOEING 737-800 alpha"));
    const qsizetype before = Log().LogLines().size();
    QTest::keyClick(w.View, Qt::Key_Down);
    QVERIFY(w.SelectedItem(ref, caption));
    QCOMPARE(caption, QStringLiteral("BOEING 737-800 Bravo"));
    QVERIFY(Messages().mid(before).contains(
        QStringLiteral("Executing ShowAircraft with SX=0 NX=%1").arg(ref.VariationIndex)));
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(dialogs_.calls[0].kind, QStringLiteral("Print"));
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.isVisible());
  }

  void openFolderByDoubleClickAndMenu() {
    TfrmMain& w = Start(true);
    UrlRecorder opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    QVERIFY(!w.ActionByTag(kTagOpenFolder)->isEnabled());  // nothing selected
    Click(Node({4, 0, 0}));  // Cessna Red
    QVERIFY(w.ActionByTag(kTagOpenFolder)->isEnabled());
    const QRect item = w.View->ItemRect(w.View->SelectedItem());
    QTest::mouseDClick(w.View->viewport(), Qt::LeftButton, {}, item.center());
    w.ActionByTag(kTagOpenFolder)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(opened.urls.size(), 2);
    QCOMPARE(opened.urls[0], opened.urls[1]);
    QVERIFY(opened.urls[0].toLocalFile().endsWith(QStringLiteral("/A02/texture.T0/")));
  }

  void aboutBox() {
    TfrmMain& w = Start(false);
    QStringList seen;
    auto inspect = [&](bool byEscape) {
      auto* box = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
      if (!box) return;
      seen << box->windowTitle() << box->lbModuleName->text() << box->lbVersion->text()
           << box->Button1->text();
      if (!box->Button1->isDefault() || TagOf(box->Button1) != 102 || !box->lbModuleName->font().bold())
        seen << "wrong button or font";
      SaveScreenshot(box, QStringLiteral("about.png"));
      if (byEscape)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->Button1->click();
    };
    QTimer::singleShot(50, &w, [&] { inspect(false); });
    w.ActionByTag(kTagAbout)->trigger();
    QCOMPARE(seen, (QStringList{"About Hangarbook", kCaption, "Version 1.5.4 Build 22", "Close"}));
    QTimer::singleShot(50, &w, [&] { inspect(true); });
    w.ActionByTag(kTagAbout)->trigger();
    QCOMPARE(seen.size(), 8);
    QVERIFY(!w.findChild<TfrmAbout*>());  // freed after each showing
  }

  void dumpAtExit_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("dumped");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0x1") << "0x1" << true;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("empty") << "" << false;
  }
  void dumpAtExit() {
    QFETCH(QString, value);
    QFETCH(bool, dumped);
    Open(false, QStringLiteral("[Debug]\r\nDumpDB=") + value + QStringLiteral("\r\n"));
    window_.reset();
    QCOMPARE(QFile::exists(Paths().dumpFile), dumped);
  }

  void screenshots() {
    if (qEnvironmentVariableIsEmpty("HB_SCREENSHOT_DIR"))
      QSKIP("pictures only; configure with -DHB_SCREENSHOTS=ON to make them");
    const QString airlines = dir_.filePath(QStringLiteral("airlines.cfg"));
    QFile f(airlines);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Air France\r\nAlitalia\r\nBritish Airways SPEEDBIRD\r\nKLM\r\nLufthansa\r\n"
            "3 Sigma\r\nbmi\r\nEasyJet EASY\r\n");
    f.close();
    TfrmMain& w = Start(true, QStringLiteral("[Global]\r\nCSCallsign=") + airlines +
                                  QStringLiteral("\r\n"));
    w.HTMLHotSpotClick(QStringLiteral("ShowAircraftList"), *std::make_unique<bool>());
    QTest::qWait(200);
    const char* names[] = {"mainwindow-list.png", "mainwindow-images.png", "mainwindow-gallery.png"};
    for (int style = 0; style < 3; ++style) {
      w.LVSort(style);
      w.View->SelectItem(2);
      w.ShowAircraft();
      QTest::qWait(800);
      SaveScreenshot(&w, QString::fromLatin1(names[style]));
    }
    w.ShowHomePage();
    QTest::qWait(800);
    SaveScreenshot(&w, QStringLiteral("mainwindow-home.png"));
    bool handled = false;
    w.HTMLHotSpotClick(QStringLiteral("Callsigns"), handled);
    QTest::qWait(100);
    SaveScreenshot(&w, QStringLiteral("mainwindow-callsigns.png"));
  }

  void programStartedTwiceAndEndedBySignal() {
    Installed program;
    const QString ini = program.home.filePath(QStringLiteral("FSXHangarbook.ini"));
    const QString dump = program.home.filePath(QStringLiteral("FSXHangarbook.adb"));
    auto run = [&] { return program.Run(SIGTERM); };
    auto lines = [&] { return program.LogMessages(); };

    fixture::WriteSettings(ini, {}, QStringLiteral("[Debug]\r\nDumpDB=1\r\n"));
    QVERIFY(run());
    QFile empty(dump);
    QVERIFY(empty.open(QIODevice::ReadOnly));
    QCOMPARE(empty.readAll(),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FSXHangarbook />\r\n"));
    empty.close();

    fixture::WriteSettings(ini, {sim_}, QStringLiteral("[Debug]\r\nDumpDB=1\r\n"));
    QVERIFY(run());
    const QStringList second = lines();
    QCOMPARE(second.first(), QStringLiteral("FSXHangarbook (Version 1.5.4 Build 22)"));
    QCOMPARE(second.count(QStringLiteral("FSXHangarbook (Version 1.5.4 Build 22)")), 1);
    QCOMPARE(second.last(), QStringLiteral("Deallocating Application."));
    QString missing;
    QVERIFY2(InOrder(second,
                     {"FSXHangarbook (Version 1.5.4 Build 22)", "Allocation Application",
                      "Building Runtime Database", "Searching for Aircraft Files",
                      "(D) Path " + sim_, "Loading Aircraft files",
                      "(C) Path " + sim_ + "/A01/aircraft.cfg",
                      " (+) Aircraft File " + sim_ + "/A01/aircraft.cfg",
                      "  (->) Aircraft Texture (00) Zulu", "Updating TreeView with Sortmode 0",
                      "Executing ShowAll", "Updating AircraftView SectionIndex=-1",
                      "Updating AircraftView SectionIndex=3", "Updating AircraftView SectionIndex=6",
                      "Executing LVSort with Sortmode 0", "Executing Home Page",
                      "Deallocating Application."},
                     &missing),
             qPrintable(missing));
    QFile xml(dump);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    int aircraft = 0, variations = 0;
    while (!reader.atEnd() && !reader.hasError()) {
      if (reader.readNext() != QXmlStreamReader::StartElement) continue;
      if (reader.name() == u"aircraft") ++aircraft;
      if (reader.name() == u"airprop") ++variations;
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(aircraft, 7);
    QCOMPARE(variations, fixture::kVariations);
  }

  void aSignalDismissesAnOpenDialogAndClosesTheWindow() {
    TfrmMain& w = Start(false);
    CloseOnQuitSignals(&w);
    QTimer::singleShot(50, &w, [] { std::raise(SIGTERM); });
    // Should the signal leave the box open, this ends the showing so the test cannot hang.
    bool leftOpen = false;
    QTimer::singleShot(5000, &w, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        leftOpen = true;
        modal->close();
      }
    });
    w.ActionByTag(kTagAbout)->trigger();  // modal until the signal comes
    QVERIFY(!leftOpen);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.findChild<TfrmAbout*>());
  }

  void otherSignalsEndTheProgramLikeExit_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void otherSignalsEndTheProgramLikeExit() {
    QFETCH(int, signal);
    Installed program;
    QVERIFY(program.Run(signal));
    QCOMPARE(program.LogMessages().value(program.LogMessages().size() - 1),
             QStringLiteral("Deallocating Application."));
  }
};

int main(int argc, char** argv) {
  HtmlView::RegisterScheme();
  QApplication app(argc, argv);
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
