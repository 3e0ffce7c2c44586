// The main window driven offscreen: start-up with and without a fleet, tree clicks, the list
// styles, commands by tag and key, the reload question, the gate while a build runs, Cancel,
// close and signals during a build, the About box, the dump at exit, and the program itself
// started twice and ended by SIGTERM.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <sys/stat.h>
#include <memory>
#include <mutex>

#include "hbtest/FleetFixture.h"
#include "hbtest/QtFiles.h"
#include "hbtest/WebWait.h"
#include "views/AboutForm.h"
#include "views/AircraftList.h"
#include "views/AircraftTree.h"
#include "app/Application.h"
#include "app/BackgroundBuild.h"
#include "app/Catalogue.h"
#include "app/Dialogs.h"
#include "app/EventLog.h"
#include "views/GroupedListView.h"
#include "pages/HtmlView.h"
#include "app/MainForm.h"
#include "views/NavPane.h"
#include "pages/PagesController.h"
#include "options/PropertiesForm.h"
#include "app/QuitSignals.h"
#include "app/SplashForm.h"
#include "archiveclient/RestoreCommand.h"
#include "svt.h"
#include "hbtest/AppPaths.h"

using namespace hb;
using hbtest::JsString;
using hbtest::ReadAll;
using hbtest::WaitFor;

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

// Every file read of the build blocks until Release (or the end of the test): a worker stuck
// in a read that does not return.
class StuckRead {
 public:
  StuckRead() : state_(std::make_shared<State>()) {
    SetBuildFaultForTesting([state = state_](const QString&, int section) {
      if (section != -1) return;
      std::unique_lock<std::mutex> lock(state->mutex);
      state->reached = true;
      state->released.wait(lock, [&] { return state->open; });
    });
  }
  ~StuckRead() {
    Release();
    SetBuildFaultForTesting(nullptr);
  }
  bool Reached() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->reached;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = true;
    state_->released.notify_all();
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable released;
    bool reached = false;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

// Waits for the start-up sequence that w runs to end; false after 30 s.
bool WaitForBuildEnd(TfrmMain& w, QSignalSpy& ended) {
  if (ended.isEmpty() && !ended.wait(30000)) return false;
  return !w.BuildRunning();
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

  // True when the program ended normally with code 0 after the signal, sent once the log
  // holds `sendAt`.
  bool Run(int signal, const QByteArray& sendAt = "Executing Home Page") {
    QFile::remove(log);  // so the wait below sees this run's lines
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(exe, {});
    if (!p.waitForStarted(10000)) return false;
    // Running once the welcome page was asked for.
    for (int i = 0; i < 300; ++i) {
      QFile f(log);
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(sendAt)) break;
      QTest::qWait(10);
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

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// Puts a file's earlier bytes back when the test ends, whichever way it ends.
struct RestoreFile {
  QString file;
  QByteArray bytes;
  ~RestoreFile() { WriteBytes(file, bytes); }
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

  AppPaths Paths() const { return hbtest::AppPathsIn(dir_.path()); }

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
    QSignalSpy ended(&w, &TfrmMain::BuildEnded);
    w.InitializeApplication();
    if (!WaitForBuildEnd(w, ended)) qWarning("the build did not end");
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

  QVariant Js(const QString& code) {
    QVariant result;
    bool done = false;
    window_->DetailView->RunInApplicationWorld(code, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    if (!WaitFor([&] { return done; })) qWarning("script timed out");
    return result;
  }
  // The detail viewer's page, once it has loaded and its bridge is up.
  bool DetailLoads(const std::function<void()>& action) {
    HtmlView* view = window_->DetailView;
    view->EnsureView();
    const int loads = view->LoadCount();
    const int bridges = view->BridgeCount();
    action();
    return WaitFor([&] { return view->LoadCount() > loads && view->BridgeCount() > bridges; });
  }
  QString DetailHead() {
    return Js(QStringLiteral("(document.querySelector('div.head')||{}).innerText")).toString();
  }
  bool IsEditPage() { return Js(QStringLiteral("!!document.querySelector('textarea')")).toBool(); }
  void SetField(const QString& name, const QString& value) {
    Js(QStringLiteral("(function(){var f=document.querySelectorAll('input,textarea');"
                      "for(var i=0;i<f.length;++i) if(f[i].getAttribute('name')===%1)"
                      "{f[i].value=%2;return true;} return false;})()")
           .arg(JsString(name), JsString(value)));
  }
  QString SelectedCaption() {
    TItemRef ref;
    QString caption;
    return window_->SelectedItem(ref, caption) ? caption : QString();
  }
  QString SelectedFile() {
    TItemRef ref;
    QString caption;
    if (!window_->SelectedItem(ref, caption)) return {};
    return QString::fromStdU16String(
        window_->Catalog().Variation(ref.SectionIndex, ref.VariationIndex)->AttributeValue(u"FileName"));
  }
  // Boeing 737-800 alpha in edit mode, its title changed (unless typed is empty).
  TfrmMain& EditAlpha(const QString& typed) {
    TfrmMain& w = Start(true);
    if (!DetailLoads([&] { Click(Node({2, 0, 0})); })) qWarning("detail page not shown");
    if (!DetailLoads([&] { w.DetailViewObjectClick(QStringLiteral("EditAircraft")); }))
      qWarning("edit page not shown");
    if (!typed.isEmpty()) SetField(QStringLiteral("title"), typed);
    return w;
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
    // Message boxes are titled with the caption; no other window gets it appended.
    QCOMPARE(ApplicationTitle(), QString::fromLatin1(kCaption));
    QVERIFY(QGuiApplication::applicationDisplayName() != QString::fromLatin1(kCaption));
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
    QCOMPARE(menus, (QStringList{"&File: &Home 400, &Reload 401, -, &Backup Aircraft 1830, Backup &Texture 1831, "
                                 "&Import Backup 1840, -, Install Texture 0, Undo Install 0, -, &Print 151, -, E&xit 1",
                                 "E&xtras: &Options... 1000, -, &Check Catalogue 1100, -, "
                                 "Edit Selected... 0, Undo Edit Selected 0",
                                 "&Help: &Manual 9, -, &About... 500"}));
    // Every control has a name an accessibility tool can read; the tree's hidden header too.
    for (const char* name : {"StyleButton", "SearchButton", "txtSearch", "Tree", "View",
                             "DetailView", "HTML", "ViewCallsign", "txtCallsignEdit"})
      QVERIFY2(!w.findChild<QWidget*>(QString::fromLatin1(name))->accessibleName().isEmpty(), name);
    QCOMPARE(w.Tree->headerItem()->text(0), QStringLiteral("Aircraft"));
    auto* tools = w.findChild<QToolBar*>(QStringLiteral("SpTBXToolbar4"));
    QStringList buttons;
    for (QAction* a : tools->actions())
      buttons << (a->isSeparator() ? QStringLiteral("-") : QString::number(TagOf(a)));
    QCOMPARE(buttons, (QStringList{"400", "401", "-", "1000"}));
    QCOMPARE(tools->iconSize(), QSize(24, 24));
    QStringList popup;
    for (QAction* a : w.SpTBXPopupMenu1->actions())
      if (!a->isSeparator() && a->isVisible()) popup << a->text();
    QCOMPARE(popup, (QStringList{"Open Aircraft Folder", "&Backup Aircraft", "Backup &Texture", "&Import Backup",
                                 "Install Aircraft", "Remove Aircraft", "Install Texture", "Remove Texture",
                                 "Edit Selected..."}));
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

  // Both backup commands and the restore, as a user runs them: the whole aircraft of the selected
  // variation is backed up, a file is changed, and Import Backup puts it back. Screenshots of each
  // window land in $HB_SHOTS when it is set.
  void backupAndImportInTheWindow() {
    svt::Initialize();
    QVERIFY(svt::Library().createArchive);
    const QString shots = qEnvironmentVariable("HB_SHOTS");
    TfrmMain& w = Start(true);
    QAction* backup = w.findChild<QAction*>(QStringLiteral("actBackupAircraft"));
    QAction* backupTexture = w.findChild<QAction*>(QStringLiteral("actBackupTexture"));
    QAction* import = w.findChild<QAction*>(QStringLiteral("actImportBackup"));
    QVERIFY(backup && backupTexture && import);
    QVERIFY(!backup->isEnabled());  // nothing selected yet
    QVERIFY(!backupTexture->isEnabled());
    QVERIFY(import->isEnabled());
    Click(Node({2, 0, 1}));
    QVERIFY(backup->isEnabled());
    QVERIFY(backupTexture->isEnabled());
    TItemRef ref;
    QString caption;
    QVERIFY(w.SelectedItem(ref, caption));
    const QString cfg = QString::fromStdU16String(
        w.Catalog().Variation(ref.SectionIndex, ref.VariationIndex)->AttributeValue(u"FileName"));
    const QString folder = QFileInfo(cfg).absolutePath() + u'/';
    if (!shots.isEmpty()) {
      w.SpTBXPopupMenu1->popup(w.View->mapToGlobal(QPoint(40, 40)));
      QTest::qWait(50);
      w.SpTBXPopupMenu1->grab().save(shots + "/context-menu.png");
      w.SpTBXPopupMenu1->hide();
      auto* fileMenu = w.findChild<QMenu*>(QStringLiteral("mnuFile"));
      fileMenu->popup(w.mapToGlobal(QPoint(0, 20)));
      QTest::qWait(50);
      fileMenu->grab().save(shots + "/file-menu.png");
      fileMenu->hide();
    }

    const QString out = dir_.filePath(QStringLiteral("backups"));
    QDir().mkpath(out);
    const QString archive = out + QStringLiteral("/mine.svt");
    dialogs_.files.push_back(archive);
    bool cancelShown = false;
    QTimer::singleShot(0, [&] {
      cancelShown = splash_->btnCancel->isVisible();
      if (!shots.isEmpty()) splash_->grab().save(shots + "/backup-progress.png");
    });
    backup->trigger();
    QTRY_VERIFY(QFile::exists(archive));
    QVERIFY(!splash_->isVisible());
    QVERIFY(!splash_->btnCancel->isVisible());
    Q_UNUSED(cancelShown);
    QCOMPARE(dialogs_.calls.size(), size_t(1));  // the save dialog, and no message
    QCOMPARE(dialogs_.calls[0].title, QStringLiteral("Save Skyvault"));

    // The texture backup proposes the variation's name.
    backupTexture->trigger();
    QCOMPARE(dialogs_.calls.size(), size_t(2));
    QVERIFY2(dialogs_.calls[1].text.contains(u'_'), qPrintable(dialogs_.calls[1].text));

    const QString victim = folder + QStringLiteral("texture.T0/thumbnail.jpg");  // a repaint gone wrong
    const QByteArray before = [&] {
      QFile f(victim);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    struct PutBack {
      QString path;
      QByteArray bytes;
      ~PutBack() {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
      }
    } putBack{victim, before};
    {
      QFile f(victim);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write("broken by the user");
    }
    dialogs_.files.push_back(archive);
    QString target;
    QTimer::singleShot(100, [&] {
      auto* d = qobject_cast<TfrmRestore*>(QApplication::activeModalWidget());
      if (!d) return;
      target = d->lbTarget->text();
      if (!shots.isEmpty()) d->grab().save(shots + "/import-backup.png");
      d->accept();
    });
    const qsizetype logBefore = Log().LogLines().size();
    import->trigger();
    QVERIFY2(!target.isEmpty(), qPrintable(dialogs_.calls.back().kind + u' ' + dialogs_.calls.back().text));
    QCOMPARE(QDir::fromNativeSeparators(target), folder);
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QVERIFY(dialogs_.calls.back().text.contains(QStringLiteral("files were restored")));
    QVERIFY(Messages().mid(logBefore).contains(QStringLiteral("Allocation Application")));  // rebuilt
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

  void aCallsignFileThatIsAPipeIsNoFile() {
    const QString fifo = dir_.filePath(QStringLiteral("airlines-pipe.cfg"));
    const QString link = dir_.filePath(QStringLiteral("airlines-link.cfg"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
    QVERIFY(QFile::link(fifo, link));
    for (const QString& path : {fifo, link}) {
      TfrmMain& w = Start(false, QStringLiteral("[Global]\r\nCSCallsign=") + path +
                                     QStringLiteral("\r\n"));
      QVERIFY(!w.BuildRunning());  // nothing waited for a writer
      QVERIFY(w.Callsigns().isEmpty());
      QCOMPARE(w.ViewCallsign->ListModel()->ItemCount(), 0);
    }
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
    QSignalSpy ended(&w, &TfrmMain::BuildEnded);
    w.ActionByTag(kTagReload)->trigger();
    QVERIFY(WaitForBuildEnd(w, ended));
    QCOMPARE(ended.value(0).value(0).toBool(), true);
    QVERIFY(w.Tree->topLevelItem(0) != root);
    QCOMPARE(Messages().mid(lines).value(0), QStringLiteral("Allocation Application"));
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("7"));
  }

  void commandsAreRefusedWhileABuildRuns() {
    TfrmMain& w = Open(true);
    w.show();
    StuckRead stuck;
    QSignalSpy ended(&w, &TfrmMain::BuildEnded);
    w.InitializeApplication();
    QTRY_VERIFY(stuck.Reached());
    QVERIFY(w.BuildRunning());
    QVERIFY(splash_->isVisible());
    // The gate: every command but Exit and Manual is off, the views take no input.
    for (int tag : {kTagHome, kTagReload, kTagPrint, kTagExit, kTagOptions, kTagManual, kTagAbout,
                    kTagList, kTagListImages, kTagGallery, kTagOpenFolder}) {
      const bool open = tag == kTagExit || tag == kTagManual;
      QVERIFY2(w.ActionByTag(tag)->isEnabled() == open, qPrintable(QString::number(tag)));
    }
    QVERIFY(!w.findChild<QAction*>(QStringLiteral("actCallsignOptions"))->isEnabled());
    for (const char* name : {"actInstallAircraft", "actRemoveAircraft", "actInstallTexture",
                             "actRemoveTexture", "actUndoInstall"})
      QVERIFY2(!w.findChild<QAction*>(QString::fromLatin1(name))->isEnabled(), name);
    for (QWidget* view : {static_cast<QWidget*>(w.Tree), static_cast<QWidget*>(w.View),
                          static_cast<QWidget*>(w.HTML), static_cast<QWidget*>(w.DetailView)})
      QVERIFY2(!view->isEnabled(), qPrintable(view->objectName()));
    const qsizetype lines = Log().LogLines().size();
    for (int tag : {kTagReload, kTagOptions, kTagHome, kTagPrint, kTagGallery, kTagAbout})
      w.ActionByTag(tag)->trigger();
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::mouseDClick(w.View->viewport(), Qt::LeftButton);
    QTest::qWait(50);  // the window goes on handling events meanwhile
    QVERIFY(dialogs_.calls.empty());
    QVERIFY(!w.findChild<TfrmAbout*>());
    QVERIFY(!w.findChild<TfrmProperties*>());
    QCOMPARE(w.ListSortMode(), 0);
    QVERIFY(!Messages().mid(lines).contains(QStringLiteral("Allocation Application")));
    QVERIFY(!Messages().mid(lines).contains(QStringLiteral("Executing Home Page")));

    stuck.Release();
    QVERIFY(WaitForBuildEnd(w, ended));
    QCOMPARE(ended.value(0).value(0).toBool(), true);
    QVERIFY(w.ActionByTag(kTagReload)->isEnabled());
    QVERIFY(w.Tree->isEnabled() && w.View->isEnabled());
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("7"));
    QCOMPARE(Messages().count(QStringLiteral("Allocation Application")), 1);
  }

  void cancelAtStartUpLeavesTheCatalogueEmpty_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape") << true;
  }
  void cancelAtStartUpLeavesTheCatalogueEmpty() {
    QFETCH(bool, byEscape);
    TfrmMain& w = Open(true);
    w.show();
    StuckRead stuck;
    QSignalSpy ended(&w, &TfrmMain::BuildEnded);
    w.InitializeApplication();
    QTRY_VERIFY(stuck.Reached());
    QVERIFY(splash_->btnCancel->isVisible());
    SaveScreenshot(splash_.get(), QStringLiteral("progress-cancel.png"));
    QElapsedTimer t;
    t.start();
    if (byEscape)
      QTest::keyClick(splash_.get(), Qt::Key_Escape);
    else
      splash_->btnCancel->click();
    QCOMPARE(ended.size(), 1);  // at once, with the worker still stuck
    QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(ended.value(0).value(0).toBool(), false);
    QVERIFY(!w.BuildRunning());
    QVERIFY(splash_->isHidden());
    QCOMPARE(w.Catalog().Database.ChildCount(), 0);
    QCOMPARE(w.Tree->topLevelItem(0)->childCount(), 0);
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("0"));
    QCOMPARE(w.lbAircraftsVarCount->text(), QStringLiteral("0"));
    QVERIFY(w.ActionByTag(kTagReload)->isEnabled());
    QVERIFY(w.Tree->isEnabled());
    QString missing;
    QVERIFY2(InOrder(Messages(),
                     {"Allocation Application", "Building Runtime Database",
                      "Catalogue build cancelled.", "Executing Home Page"},
                     &missing),
             qPrintable(missing));
    // The stuck worker's file, read at last, reaches nothing.
    const qsizetype lines = Log().LogLines().size();
    stuck.Release();
    QVERIFY(WaitForBuildThreads(std::chrono::seconds(10)));
    QTest::qWait(20);
    QCOMPARE(Log().LogLines().size(), lines);
    QCOMPARE(w.Catalog().Database.ChildCount(), 0);
  }

  void cancelledReloadKeepsTheCatalogue() {
    TfrmMain& w = Start(true);
    Click(Node({2, 0, 0}));  // a variation of the list's catalogue
    QTreeWidgetItem* root = w.Tree->topLevelItem(0);
    const TtvXMLNode* first = w.Catalog().Aircraft(0);
    const int listed = w.View->ListModel()->ItemCount();
    StuckRead stuck;
    QSignalSpy ended(&w, &TfrmMain::BuildEnded);
    dialogs_.yesNo.push_back(true);
    w.ActionByTag(kTagReload)->trigger();
    QTRY_VERIFY(stuck.Reached());
    QVERIFY(!w.Tree->isEnabled());
    QCOMPARE(w.Catalog().Aircraft(0), first);  // built aside: the shown one is untouched
    SaveScreenshot(&w, QStringLiteral("mainwindow-building.png"));
    splash_->btnCancel->click();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(w.Catalog().Aircraft(0), first);
    QCOMPARE(w.Catalog().Database.ChildCount(), 7);
    QCOMPARE(w.Tree->topLevelItem(0), root);
    QCOMPARE(w.View->ListModel()->ItemCount(), listed);
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("7"));
    QVERIFY(w.Tree->isEnabled());
    QVERIFY(Messages().contains(QStringLiteral("Catalogue build cancelled.")));
  }

  void cancelledOptionsRebuildKeepsCatalogueAndSettings() {
    const QString extra = dir_.filePath(QStringLiteral("extra"));
    hb::fleet::WriteAircraft(extra.toStdString() + "/X",
                             {"aircraft.cfg", "[General]\r\natc_type=Extra\r\n", {}, {}});
    TfrmMain& w = Start(true);
    const TtvXMLNode* first = w.Catalog().Aircraft(0);
    StuckRead stuck;
    QSignalSpy ended(&w, &TfrmMain::BuildEnded);
    // Ok with a second folder and DumpDB ticked: the settings are written, the rebuild starts.
    QTimer::singleShot(50, &w, [&] {
      auto* dialog = qobject_cast<TfrmProperties*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->cbDebugDumpDB->setChecked(true);
      dialog->DirList->addItem(extra);
      dialog->Button1->click();
    });
    w.ActionByTag(kTagOptions)->trigger();
    QVERIFY(w.BuildRunning());
    QTRY_VERIFY(stuck.Reached());
    w.CancelBuild();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(w.Catalog().Aircraft(0), first);  // the catalogue before the rebuild
    QCOMPARE(w.Catalog().Database.ChildCount(), 7);
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("7"));
    QVERIFY(w.Settings().ReadBool("Debug", "DumpDB", false));  // written all the same
    QCOMPARE(w.Settings().ReadInteger("Directories", "DirCount", 0), 2);
    // The next Reload builds from them.
    stuck.Release();
    dialogs_.yesNo.push_back(true);
    ended.clear();
    w.ActionByTag(kTagReload)->trigger();
    QVERIFY(WaitForBuildEnd(w, ended));
    QCOMPARE(w.Catalog().Database.ChildCount(), 8);
    QCOMPARE(w.lbAircraftsCount->text(), QStringLiteral("8"));
  }

  void closeDuringABuild_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close") << "close";
    QTest::newRow("Ctrl+Q") << "Ctrl+Q";
    QTest::newRow("SIGTERM") << "SIGTERM";
  }
  void closeDuringABuild() {
    QFETCH(QString, how);
    TfrmMain& w = Open(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CloseOnQuitSignals(&w);
    StuckRead stuck;
    w.InitializeApplication();
    QTRY_VERIFY(stuck.Reached());
    QElapsedTimer t;
    t.start();
    if (how == QLatin1String("close")) {
      w.close();
    } else if (how == QLatin1String("Ctrl+Q")) {
      w.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&w));
      QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    } else {
      std::raise(SIGTERM);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 500);
    QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!w.BuildRunning());
    QVERIFY(splash_->isHidden());
    QVERIFY(Messages().contains(QStringLiteral("Catalogue build cancelled.")));
    QVERIFY(!Messages().contains(QStringLiteral("Executing Home Page")));
    window_.reset();
    QCOMPARE(Messages().last(), QStringLiteral("Deallocating Application."));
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

  // Leaving an edit form with changed fields asks Save / Discard / Cancel, whatever the way.
  void leavingAnEditedPageAsks_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("choice");  // Dialogs::Choice
    const int save = int(Dialogs::Choice::Save), discard = int(Dialogs::Choice::Discard),
              cancel = int(Dialogs::Choice::Cancel);
    QTest::newRow("arrow key in the list, Save") << "key" << save;
    QTest::newRow("arrow key in the list, Cancel") << "key" << cancel;
    QTest::newRow("click in the list, Discard") << "click" << discard;
    QTest::newRow("click in the list, Cancel") << "click" << cancel;
    QTest::newRow("tree, Save") << "tree" << save;
    QTest::newRow("tree, Cancel") << "tree" << cancel;
    QTest::newRow("Home, Discard") << "home" << discard;
    QTest::newRow("Reload, Cancel") << "reload" << cancel;
    QTest::newRow("Reload, Save") << "reload" << save;
    QTest::newRow("Options, Cancel") << "options" << cancel;
    QTest::newRow("Exit, Cancel") << "exit" << cancel;
    QTest::newRow("closing the window, Save") << "close" << save;
    QTest::newRow("closing the window, Discard") << "close" << discard;
  }
  void leavingAnEditedPageAsks() {
    QFETCH(QString, way);
    QFETCH(int, choice);
    TfrmMain& w = EditAlpha(QStringLiteral("Changed title"));
    QVERIFY(IsEditPage());
    const QString file = SelectedFile();
    const QByteArray original = ReadAll(file);
    const RestoreFile restore{file, original};
    dialogs_.saveDiscard.push_back(Dialogs::Choice(choice));
    dialogs_.yesNo.push_back(true);  // the reload question, after the edit one
    const QRect bravo = w.View->ItemRect(w.View->SelectedItem() + 1);
    if (way == "key") {
      w.View->setFocus();
      QTest::keyClick(w.View, Qt::Key_Down);
    } else if (way == "click") {
      QTest::mouseClick(w.View->viewport(), Qt::LeftButton, {},
                        w.View->viewport()->mapFrom(w.View, bravo.center()));
    } else if (way == "tree") {
      Click(Node({4}));  // Cessna
    } else if (way == "home") {
      w.ActionByTag(kTagHome)->trigger();
    } else if (way == "reload") {
      w.ActionByTag(kTagReload)->trigger();
    } else if (way == "options") {
      // Should the dialog open regardless, this ends it so the test cannot hang.
      QTimer::singleShot(3000, &w, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      });
      w.ActionByTag(kTagOptions)->trigger();
    } else if (way == "exit") {
      w.ActionByTag(kTagExit)->trigger();
    } else {
      w.close();
    }
    QVERIFY(WaitFor([&] { return !dialogs_.calls.empty(); }));
    QCOMPARE(dialogs_.calls[0].kind, QStringLiteral("AskSaveDiscardCancel"));
    const QByteArray written = ReadAll(file);
    if (choice == int(Dialogs::Choice::Save))
      QVERIFY(written.contains("title=Changed title"));
    else
      QCOMPARE(written, original);

    if (choice == int(Dialogs::Choice::Cancel)) {
      // Nothing happened: the form and its typed text stay, so does the selection.
      QTest::qWait(200);
      QVERIFY(w.isVisible());
      QCOMPARE(w.APages->currentIndex(), 1);
      QCOMPARE(SelectedCaption(), QStringLiteral("BOEING 737-800 alpha"));
      QVERIFY(w.Pages().Editing());
      QVERIFY(IsEditPage());
      QCOMPARE(Js(QStringLiteral("document.querySelector('input[name=\"title\"]').value")).toString(),
               QStringLiteral("Changed title"));
      QCOMPARE(dialogs_.calls.size(), size_t(1));
      return;
    }
    // Settled: the interrupted command went on.
    QVERIFY(!w.Pages().Editing());
    if (way == "key" || way == "click") {
      QCOMPARE(SelectedCaption(), QStringLiteral("BOEING 737-800 Bravo"));
      QVERIFY(WaitFor([&] { return DetailHead() == QStringLiteral("BOEING 737-800 Bravo"); }));
      QVERIFY(!IsEditPage());
    } else if (way == "tree") {
      QCOMPARE(GroupIds(w.View), QList<int>{1});
    } else if (way == "home") {
      QCOMPARE(w.APages->currentIndex(), 0);
    } else if (way == "reload") {
      QCOMPARE(dialogs_.calls.size(), size_t(2));
      QCOMPARE(dialogs_.calls[1].text, QStringLiteral("Do you really want to reload the database?"));
      QVERIFY(Messages().contains(QStringLiteral("Allocation Application")));
    } else {
      QVERIFY(WaitFor([&] { return !w.isVisible(); }));
    }
  }

  // The page's own Save button writes the form it was clicked on.
  void saveButtonWritesTheForm() {
    TfrmMain& w = EditAlpha(QStringLiteral("Saved title"));
    const QString file = SelectedFile();
    const QByteArray original = ReadAll(file);
    const RestoreFile restore{file, original};
    dialogs_.yesNo.push_back(true);
    QVERIFY(DetailLoads([&] {
      Js(QStringLiteral("document.querySelector('input[onclick=\"EditAircraft:Save\"]').click()"));
    }));
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QVERIFY(ReadAll(file).contains("title=Saved title"));
    QVERIFY(!IsEditPage());
    QVERIFY(!w.Pages().Editing());
  }

  // A form left as built asks nothing; a key that leaves the selection alone (the release of
  // Escape that closed a dialog) keeps the page, edit form included.
  void unchangedFormOrUnmovedSelectionAsksNothing() {
    TfrmMain& w = EditAlpha(QString());
    const int loads = w.DetailView->LoadCount();
    w.View->setFocus();
    QTest::keyRelease(w.View, Qt::Key_Escape);
    QTest::keyRelease(w.View, Qt::Key_Shift);
    QTest::qWait(300);
    QCOMPARE(w.DetailView->LoadCount(), loads);
    QVERIFY(IsEditPage());
    const QString title =
        Js(QStringLiteral("document.querySelector('input[name=\"title\"]').value")).toString();
    QVERIFY(!title.isEmpty());
    SetField(QStringLiteral("title"), QStringLiteral("Typed"));
    SetField(QStringLiteral("title"), title);  // as it was
    QVERIFY(DetailLoads([&] { QTest::keyClick(w.View, Qt::Key_Down); }));
    QVERIFY(dialogs_.calls.empty());
    QCOMPARE(DetailHead(), QStringLiteral("BOEING 737-800 Bravo"));
  }

  // A quit signal asks nothing and drops the edits.
  void quitSignalDiscardsWithoutAsking() {
    TfrmMain& w = EditAlpha(QStringLiteral("Changed title"));
    const QString file = SelectedFile();
    const QByteArray original = ReadAll(file);
    CloseOnQuitSignals(&w, [&w] { w.Pages().DiscardEdits(); });
    std::raise(SIGTERM);
    QVERIFY(WaitFor([&] { return !w.isVisible(); }));
    QVERIFY(dialogs_.calls.empty());
    QCOMPARE(ReadAll(file), original);
  }

  // A refilled list selects nothing, and the viewer then shows the no-selection page.
  void refilledListShowsTheNoSelectionPage() {
    TfrmMain& w = Start(true);
    QVERIFY(DetailLoads([&] { Click(Node({2, 0, 0})); }));
    QCOMPARE(DetailHead(), QStringLiteral("BOEING 737-800 alpha"));
    QVERIFY(DetailLoads([&] { Click(Node({})); }));  // "All"
    QCOMPARE(DetailHead(), QStringLiteral("No aircraft has been selected"));
    QVERIFY(DetailLoads([&] { Click(Node({4, 0, 0})); }));
    QVERIFY(DetailLoads([&] { Click(Node({4, 0})); }));  // the aircraft node: nothing selected
    QCOMPARE(DetailHead(), QStringLiteral("No aircraft has been selected"));
    QVERIFY(DetailLoads([&] { Click(Node({4, 0, 0})); }));
    dialogs_.yesNo.push_back(true);
    QVERIFY(DetailLoads([&] { w.ActionByTag(kTagReload)->trigger(); }));
    QCOMPARE(DetailHead(), QStringLiteral("No aircraft has been selected"));
  }

  // Moving the current tree node by keys fills the list as a click does; Alt+F opens File.
  void treeKeysAndMenuMnemonics() {
    TfrmMain& w = Start(true);
    w.Tree->setFocus();
    w.Tree->setCurrentItem(Node({3}));  // ATR... the group before Cessna
    QTest::keyClick(w.Tree, Qt::Key_Down);
    QCOMPARE(w.Tree->currentItem(), Node({4}));
    QVERIFY(WaitFor([&] { return GroupIds(w.View) == QList<int>{1}; }));
    QCOMPARE(w.APages->currentIndex(), 1);
    QMenu* file = w.findChild<QMenu*>(QStringLiteral("mnuFile"));
    QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
    QVERIFY(WaitFor([&] { return file->isVisible(); }, 3000));
    file->hide();
  }

  // The detail viewer is ready before the aircraft list is first shown.
  void detailViewerIsReadyBeforeTheListIsShown() {
    TfrmMain& w = Start(false);
    QVERIFY(WaitFor([&] { return w.DetailView->View() && w.DetailView->LoadCount() > 0; }));
    QCOMPARE(w.APages->currentIndex(), 0);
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

  void programEndedBySignalDuringABuild() {
    Installed program;
    hb::fleet::Options o;
    o.folder = program.home.filePath(QStringLiteral("fleet")).toStdString();
    o.aircraft = 400;
    o.variations = 5;
    o.thumbnails = {{100, 256, 128}};
    o.quirks = false;
    const hb::fleet::Result fleet = hb::fleet::Generate(o);
    fixture::WriteSettings(program.home.filePath(QStringLiteral("FSXHangarbook.ini")),
                           {QString::fromStdString(fleet.simFolder)});
    QVERIFY(program.Run(SIGTERM, "(C) Path "));
    const QStringList lines = program.LogMessages();
    QVERIFY(lines.contains(QStringLiteral("Catalogue build cancelled.")));
    QVERIFY(!lines.contains(QStringLiteral("Executing Home Page")));
    QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("Deallocating Application."));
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
