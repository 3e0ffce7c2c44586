// The main window driven offscreen: start-up with and without a fleet, tree clicks, the list
// styles, commands by tag and key, the reload question, the gate while a build runs, Cancel,
// close and signals during a build, the About box, the dump at exit, and the program itself
// started twice and ended by SIGTERM.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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
#include <QMessageBox>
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
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidgetAction>
#include <QXmlStreamReader>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <sys/stat.h>
#include <memory>
#include <mutex>

#include "hbtest/FleetFixture.h"
#include "hbtest/QtFiles.h"
#include "hbtest/PageProbe.h"
#include "hbtest/WebWait.h"
#include "app/AboutDialog.h"
#include "catalogue/AircraftList.h"
#include "catalogue/AircraftTree.h"
#include "common/Application.h"
#include "catalogue/BackgroundBuild.h"
#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/GroupedListView.h"
#include "catalogue/CatalogueThumbnails.h"
#include "pages/PageView.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "pages/PagesController.h"
#include "check/CheckCommand.h"
#include <QStackedWidget>
#include "common/NavPane.h"
#include "pages/PagesController.h"
#include "options/OptionsDialog.h"
#include "thumbs/ThumbStore.h"
#include "thumbs/Thumbnailer.h"
#include "app/QuitSignals.h"
#include "common/ProgressWindow.h"
#include "archive/RestoreCommand.h"
#include "install/InstallCommands.h"
#include <QPlainTextEdit>
#include <QTreeWidgetItemIterator>
#include "archive/svt.h"
#include "hbtest/AppPaths.h"

using namespace hb;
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

// The messages from line `first` (a LineCount) on.
QStringList MessagesSince(qint64 first) {
  QStringList out;
  for (const QString& line : Log().LinesSince(first)) out << line.mid(24);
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
bool WaitForBuildEnd(MainWindow& w, QSignalSpy& ended) {
  if (ended.isEmpty() && !ended.wait(30000)) return false;
  return !w.Browser().BuildRunning();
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

// The messages of a log file, without their time stamps.
QStringList LogFileMessages(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  QStringList out;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (!l.isEmpty()) out << QString::fromUtf8(l.endsWith('\r') ? l.chopped(1) : l).mid(24);
  return out;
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

  QStringList LogMessages() const { return LogFileMessages(log); }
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


// Reads the child's output until a line `line` comes; false after 30 s.
bool WaitForLine(QProcess& p, const QByteArray& line) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000) {
    while (p.canReadLine())
      if (p.readLine().trimmed() == line) return true;
    if (p.state() == QProcess::NotRunning) return false;
    p.waitForReadyRead(100);
  }
  return false;
}

// Scripted answers, but once `real` is set every message is a real modal box, as a user sees it.
struct RealMessages : ScriptedDialogs {
  bool real = false;
  void ShowMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) override {
    ScriptedDialogs::ShowMessage(parent, title, text, icon);
    if (real) QtDialogs().ShowMessage(parent, title, text, icon);
  }
};

// This test program started again as a child, in one of two roles (HB_QUIT_CHILD), each printing
// "ready" once it waits for signals:
//  modal  the window as the program entry wires it, then a real message box (the one a restore
//         ends with) and, once it is answered, the rebuild the restore asks for;
//  stuck  a window whose close never ends (the close waits for ever).
int RunQuitChild(int argc, char** argv) {
  QApplication app(argc, argv);
  const QByteArray role = qgetenv("HB_QUIT_CHILD");
  auto say = [](const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
  };
  if (role == "stuck") {
    QWidget w;
    w.show();
    CloseOnQuitSignals(&w, [&] {
      say("closing");
      for (;;) ::pause();
    });
    QTimer::singleShot(0, &w, [&] { say("ready"); });
    return app.exec();
  }
  auto window = std::make_unique<MainWindow>(hbtest::AppPathsIn(qEnvironmentVariable("HB_QUIT_HOME")),
                                             QtDialogs());
  MainWindow* w = window.get();
  w->SetProgressWindow(new ProgressWindow(w));
  CloseOnQuitSignals(w, [w] { w->Pages().DiscardEdits(); });
  QObject::connect(w, &MainWindow::closed, &app, [] { QCoreApplication::exit(0); });
  QObject::connect(w, &MainWindow::buildEnded, w, [w, say] {
    static bool once = false;
    if (once) return;
    once = true;
    QTimer::singleShot(0, w, [w, say] {
      QTimer::singleShot(100, w, [say] {
        if (QApplication::activeModalWidget()) say("ready");
      });
      QtDialogs().ShowMessage(w, ApplicationTitle(), QStringLiteral("3 files were restored into \"/x/\"."),
                              Dialogs::Icon::Information);
      w->Browser().Build();
    });
  });
  w->show();
  w->Browser().Build();
  const int result = app.exec();
  window.reset();
  return result;
}

// Starts this test program as a child in `role`; true once it printed "ready".
bool StartQuitChild(QProcess& p, const QByteArray& role, const QString& home = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HB_QUIT_CHILD"), QString::fromLatin1(role));
  env.insert(QStringLiteral("HB_QUIT_HOME"), home);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.setReadChannel(QProcess::StandardOutput);
  p.start(QCoreApplication::applicationFilePath(), {});
  return WaitForLine(p, "ready");
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString sim_;
  ScriptedDialogs dialogs_;
  Dialogs* windowDialogs_ = nullptr;  // the window's dialogs when not dialogs_
  std::unique_ptr<ProgressWindow> splash_;
  std::unique_ptr<MainWindow> window_;

  AppPaths Paths() const { return hbtest::AppPathsIn(dir_.path()); }

  // A fresh window as the program entry makes it; the start-up sequence is the caller's.
  MainWindow& Open(bool withFleet, const QString& extraSettings = {}) {
    window_.reset();
    QFile::remove(Paths().settingsFile);
    QFile::remove(Paths().dumpFile);
    if (withFleet || !extraSettings.isEmpty())
      fixture::WriteSettings(Paths().settingsFile, withFleet ? QStringList{sim_} : QStringList{},
                             extraSettings);
    window_ = std::make_unique<MainWindow>(Paths(), windowDialogs_ ? *windowDialogs_ : dialogs_);
    splash_ = std::make_unique<ProgressWindow>();
    window_->SetProgressWindow(splash_.get());
    return *window_;
  }

  MainWindow& Start(bool withFleet, const QString& extraSettings = {}) {
    MainWindow& w = Open(withFleet, extraSettings);
    w.show();
    QSignalSpy ended(&w, &MainWindow::buildEnded);
    w.Browser().Build();
    if (!WaitForBuildEnd(w, ended)) qWarning("the build did not end");
    // The welcome page is shown once the simulator look-up has answered.
    if (!WaitFor([] { return Messages().value(Messages().size() - 1) == u"Assign Page to HTML"; }))
      qWarning("no welcome page");
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) qWarning("main window not active");
    return w;
  }

  QTreeWidgetItem* Node(const QList<int>& path) const {
    QTreeWidgetItem* item = window_->aircraftTree->topLevelItem(0);
    for (int i : path) item = item->child(i);
    return item;
  }

  void Click(QTreeWidgetItem* item) {
    window_->aircraftTree->scrollToItem(item);
    QTest::mouseClick(window_->aircraftTree->viewport(), Qt::LeftButton, {},
                      window_->aircraftTree->visualItemRect(item).center());
  }

  hbtest::PageProbe Detail() const { return hbtest::PageProbe(window_->detailViewer); }
  // The detail viewer's page, once it has loaded and takes clicks.
  bool DetailLoads(const std::function<void()>& action) { return Detail().Loads(action); }
  QString DetailHead() { return Detail().Heading(); }
  bool IsEditPage() { return Detail().IsEditForm(); }
  void SetField(const QString& name, const QString& value) {
    if (!Detail().SetField(name, value)) qWarning("no field %s", qPrintable(name));
  }
  QString SelectedCaption() {
    NodeRef ref;
    QString caption;
    return window_->Browser().SelectedItem(ref, caption) ? caption : QString();
  }
  QString SelectedFile() {
    NodeRef ref;
    QString caption;
    if (!window_->Browser().SelectedItem(ref, caption)) return {};
    return QString::fromStdU16String(
        window_->Catalog().Variation(ref.SectionIndex, ref.VariationIndex)->AttributeValue(u"FileName"));
  }
  // Boeing 737-800 alpha in edit mode, its title changed (unless typed is empty).
  MainWindow& EditAlpha(const QString& typed) {
    MainWindow& w = Start(true);
    if (!DetailLoads([&] { Click(Node({2, 0, 0})); })) qWarning("detail page not shown");
    if (!DetailLoads([&] { w.Pages().DetailViewObjectClick(QStringLiteral("EditAircraft")); }))
      qWarning("edit page not shown");
    if (!typed.isEmpty()) SetField(QStringLiteral("title"), typed);
    return w;
  }

  // The Cessna's aircraft.cfg, the install's undo store and the trash set for one test, and
  // everything put back after it.
  struct InstallScene {
    QString cfg, data, state;
    QByteArray original, dataBefore, stateBefore;
    InstallScene(const QString& sim, const QString& dir, const QByteArray& text)
        : cfg(sim + QStringLiteral("/A02/aircraft.cfg")),
          data(dir + QStringLiteral("/install-data")),
          state(dir + QStringLiteral("/install-state")),
          original(ReadAll(cfg)),
          dataBefore(qgetenv("XDG_DATA_HOME")),
          stateBefore(qgetenv("XDG_STATE_HOME")) {
      QDir().mkpath(data);
      qputenv("XDG_DATA_HOME", QFile::encodeName(data));
      qputenv("XDG_STATE_HOME", QFile::encodeName(state));
      hbtest::WriteAll(cfg, text);
    }
    ~InstallScene() {
      hbtest::WriteAll(cfg, original);
      for (const QString& f : QDir(QFileInfo(cfg).absolutePath()).entryList({"texture.Blue*"}, QDir::Dirs))
        QDir(QFileInfo(cfg).absolutePath() + u'/' + f).removeRecursively();
      QDir(data).removeRecursively();
      QDir(state).removeRecursively();
      qputenv("XDG_DATA_HOME", dataBefore);
      qputenv("XDG_STATE_HOME", stateBefore);
    }
  };

  // A repaint as published: texture.Blue and a readme to paste from, saved by Notepad as
  // "Unicode" (UTF-16 LE with its byte-order mark). Returns the readme's path.
  QString WriteRepaint() {
    const QString folder = dir_.filePath(QStringLiteral("download/Blue repaint"));
    QDir(folder).removeRecursively();
    hbtest::WriteAll(folder + QStringLiteral("/texture.Blue/thumbnail.jpg"), QByteArray(64, 'j'));
    const QString readme = QStringLiteral(
        "Copy texture.Blue into the aircraft folder, then add:\r\n\r\n"
        "[fltsim.x]\r\ntitle=Cessna Blue \u00E9\r\nui_variation=Blue\r\ntexture=Blue\r\n\r\nEnjoy.\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : readme) utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    hbtest::WriteAll(folder + QStringLiteral("/readme.txt"), utf16);
    return folder + QStringLiteral("/readme.txt");
  }

  // Answers the Install Texture preview once it is shown: `answer` sees it and clicks.
  void OnTexturePreview(QTimer& timer, std::function<void(InstallTextureDialog&)> answer) {
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&timer, answer] {
      auto* d = qobject_cast<InstallTextureDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      timer.stop();
      answer(*d);
    });
    timer.start();
  }

  // The tree item of a variation, by its caption.
  QTreeWidgetItem* VariationNode(const QString& caption) const {
    for (QTreeWidgetItemIterator it(window_->aircraftTree); *it; ++it)
      if ((*it)->childCount() == 0 && (*it)->text(0) == caption) return *it;
    return nullptr;
  }

  // Runs an install command from its action to the end of the rebuild that follows it.
  bool RunInstallCommand(MainWindow& w, const char* action) {
    QSignalSpy rebuilt(&w, &MainWindow::buildEnded);
    const std::size_t calls = dialogs_.calls.size();
    w.findChild<QAction*>(QString::fromLatin1(action))->trigger();
    // Done when the command's last word (the message with its undo) has come, and the
    // catalogue is built again.
    const bool said = WaitFor([&] {
      return dialogs_.calls.size() > calls &&
             (dialogs_.calls.back().kind == u"ShowDone" || dialogs_.calls.back().kind == u"ShowMessage");
    });
    if (!said) return false;
    if (dialogs_.calls.back().kind != u"ShowDone") return true;
    return WaitForBuildEnd(w, rebuilt);
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The undo store and the trash of this run, never the user's.
    qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
    sim_ = fixture::WriteFleet(dir_.filePath(QStringLiteral("fsx")));
  }
  void init() {
    dialogs_ = ScriptedDialogs();
  }
  void cleanup() {
    window_.reset();
    splash_.reset();
    windowDialogs_ = nullptr;
  }

  void layoutAndNames() {
    MainWindow& w = Open(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QString::fromLatin1(kCaption));
    // Message boxes are titled with the caption; no other window gets it appended.
    QCOMPARE(ApplicationTitle(), QString::fromLatin1(kCaption));
    QVERIFY(QGuiApplication::applicationDisplayName() != QString::fromLatin1(kCaption));
    QCOMPARE(w.centralWidget()->size().width(), 1035);
    for (const char* name :
         {"navPane", "leftPanel", "aircraftPanel", "callsignPanel", "aircraftTree", "mainSplitter",
          "pagePanel", "pageBook", "welcomeViewer", "aircraftList", "listSplitter", "detailViewer", "callsignList",
          "callsignEdit", "aircraftCount", "variationCount", "listMenu",
          "callsignMenu"})
      QVERIFY2(w.findChild<QObject*>(QString::fromLatin1(name)), name);
    QCOMPARE(w.mainSplitter->sizes().value(0), 329);
    w.pageBook->setCurrentIndex(1);
    QTRY_COMPARE(w.detailViewer->height(), 377);
    w.pageBook->setCurrentIndex(0);
    QVERIFY(w.callsignEdit->isHidden());
    QCOMPARE(w.navPane->count(), 2);
    QCOMPARE(w.navPane->caption(0), QStringLiteral("Aircraft"));
    QCOMPARE(w.navPane->caption(1), QStringLiteral("Airline Callsigns"));
    QCOMPARE(w.pageBook->count(), 3);
    QCOMPARE(w.aircraftCount->text(), QStringLiteral("0"));
    QVERIFY(w.aircraftCount->font().bold());
    QCOMPARE(w.variationCount->text(), QStringLiteral("0"));

    // The features' actions, placed in the order of the menu bar.
    QStringList menus;
    for (QAction* top : w.menuBar()->actions()) {
      QStringList entries;
      for (QAction* a : top->menu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text() + u' ' + a->objectName());
      menus << top->text() + QStringLiteral(": ") + entries.join(QStringLiteral(", "));
    }
    QCOMPARE(menus, (QStringList{"&File: &Home actHome, &Reload actReload, -, &Backup Aircraft actBackupAircraft, "
                                 "Backup &Texture actBackupTexture, &Import Backup actImportBackup, -, "
                                 "Install &Aircraft actInstallAircraft, I&nstall Texture actInstallTexture, -, "
                                 "&Print actPrint, -, E&xit actExit",
                                 "&Edit: &Undo actUndo, &Redo actRedo, -, &History... actHistory, -, &Disable actDisable, "
                                 "Enab&le actEnable, Disable Air&craft actDisableAircraft",
                                 "&View: Show &Disabled actShowDisabled",
                                 "E&xtras: &Options... actOptions, -, &Check Catalogue actCheckCatalogue, -, "
                                 "&Edit Selected... actEditSelected",
                                 "&Help: &Manual actManual, -, &About... actAbout"}));
    // Every control without a text of its own has the name an accessibility tool reads; the
    // tree's hidden header too.
    const std::pair<const char*, const char*> accessible[] = {
        {"StyleButton", "View style"},     {"SearchButton", "Search"},
        {"searchBox", "Search"},           {"aircraftTree", "Aircraft"},
        {"aircraftList", "Aircraft List"}, {"detailViewer", "Aircraft details"},
        {"welcomeViewer", "Welcome"},      {"callsignList", "Airline Callsigns"},
        {"callsignEdit", "Callsign"}};
    for (const auto& [name, text] : accessible) {
      QWidget* control = w.findChild<QWidget*>(QString::fromLatin1(name));
      QVERIFY2(control, name);
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
      QCOMPARE(a ? a->text(QAccessible::Name) : QString(), QString::fromLatin1(text));
    }
    QCOMPARE(w.aircraftTree->headerItem()->text(0), QStringLiteral("Aircraft"));
    auto* tools = w.findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    QStringList buttons;
    for (QAction* a : tools->actions())
      buttons << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(buttons, (QStringList{"actBack", "actHome", "actReload", "-", "actOptions"}));
    QCOMPARE(tools->iconSize(), QSize(24, 24));
    QStringList popup;
    for (QAction* a : w.listMenu->actions())
      if (!a->isSeparator() && a->isVisible()) popup << a->text();
    QCOMPARE(popup, (QStringList{"&Open Aircraft Folder", "&Backup Aircraft", "Backup &Texture", "&Import Backup",
                                 "Install &Aircraft", "&Remove Aircraft", "I&nstall Texture", "Remo&ve Texture",
                                 "&Edit Selected...", "&Disable", "Enab&le", "Disable Air&craft"}));
  }

  // Every menu, context menu, toolbar and window shortcut as the user meets them: each action's
  // text, name, shortcuts, enabled and checked state, in order. Read as a menu shows itself
  // (aboutToShow first), in the empty window, the built one, and with a variation selected.
  static QString Entries(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) {
      if (a->isSeparator()) {
        out << QStringLiteral("-");
        continue;
      }
      if (auto* widget = qobject_cast<QWidgetAction*>(a)) {
        QWidget* shown = widget->defaultWidget();
        out << QStringLiteral("[%1%2]").arg(shown ? shown->objectName() : QString(),
                                            shown && !shown->isEnabled() ? QStringLiteral(" off") : QString());
        continue;
      }
      QStringList keys;
      for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::PortableText);
      QString e = a->text() + u' ' + a->objectName();
      if (!keys.isEmpty()) e += u' ' + keys.join(u'|');
      if (!a->isEnabled()) e += QStringLiteral(" off");
      if (a->isCheckable()) e += a->isChecked() ? QStringLiteral(" (x)") : QStringLiteral(" ( )");
      if (!a->isVisible()) e += QStringLiteral(" hidden");
      if (a->menu()) {
        Q_EMIT a->menu()->aboutToShow();
        e += QStringLiteral(" {%1}").arg(Entries(a->menu()->actions()));
      }
      out << e;
    }
    return out.join(QStringLiteral(", "));
  }
  static QStringList Layout(MainWindow& w) {
    w.UpdateActions();
    QStringList out;
    for (QAction* top : w.menuBar()->actions()) {
      Q_EMIT top->menu()->aboutToShow();
      out << top->text() + QStringLiteral(": ") + Entries(top->menu()->actions());
    }
    for (QMenu* menu : {w.listMenu, w.treeMenu, w.callsignMenu})
      out << menu->objectName() + QStringLiteral(": ") + Entries(menu->actions());
    for (const char* bar : {"mainToolBar", "treeToolBar", "listToolBar"})
      out << QString::fromLatin1(bar) + QStringLiteral(": ") +
                 Entries(w.findChild<QToolBar*>(QString::fromLatin1(bar))->actions());
    out << QStringLiteral("window: ") + Entries(w.actions());
    return out;
  }
  void menusToolbarsAndShortcutsStayPut() {
    const QStringList empty = Layout(Start(false));
    const QStringList built = Layout(Start(true));
    Click(Node({2, 0, 0}));
    const QStringList selected = Layout(*window_);
    const auto compare = [](const QStringList& got, const char* expected) {
      const QStringList want = QString::fromUtf8(expected).trimmed().split(u'\n');
      if (got != want) qInfo("%s", qPrintable(got.join(u'\n')));
      return got == want;
    };
    const bool same[] = {compare(empty, R"(
&File: &Home actHome, &Reload actReload F5, -, &Backup Aircraft actBackupAircraft off, Backup &Texture actBackupTexture off, &Import Backup actImportBackup, -, Install &Aircraft actInstallAircraft, I&nstall Texture actInstallTexture off, -, &Print actPrint Ctrl+P, -, E&xit actExit Ctrl+Q
&Edit: &Undo actUndo Ctrl+Z off, &Redo actRedo Ctrl+Shift+Z|Ctrl+Y off, -, &History... actHistory, -, &Disable actDisable off, Enab&le actEnable off, Disable Air&craft actDisableAircraft off
&View: Show &Disabled actShowDisabled (x)
E&xtras: &Options... actOptions, -, &Check Catalogue actCheckCatalogue, -, &Edit Selected... actEditSelected Ctrl+E off
&Help: &Manual actManual F1, -, &About... actAbout
listMenu: &Open Aircraft Folder actOpenFolder off, -, &Backup Aircraft actBackupAircraft off, Backup &Texture actBackupTexture off, &Import Backup actImportBackup, -, Install &Aircraft actInstallAircraft, &Remove Aircraft actRemoveAircraft off, -, I&nstall Texture actInstallTexture off, Remo&ve Texture actRemoveTexture off, -, &Edit Selected... actEditSelected Ctrl+E off, -, &Disable actDisable off, Enab&le actEnable off, Disable Air&craft actDisableAircraft off
treeMenu: &Disable actDisable off, Enab&le actEnable off, Disable Air&craft actDisableAircraft off
callsignMenu: Modify actCallsignModify, Add Callsign actAddCallsign, Remove Callsign actRemoveCallsign, -, Options... actCallsignOptions
mainToolBar: &Back actBack Alt+Left|Back off, &Home actHome, &Reload actReload F5, -, &Options... actOptions
treeToolBar: [TreeViewButton off]
listToolBar: [SearchButton], [searchBox], &Print actPrint Ctrl+P, -, [StyleButton]
window: Search actFind Ctrl+F
)"),
                         compare(built, R"(
&File: &Home actHome, &Reload actReload F5, -, &Backup Aircraft actBackupAircraft off, Backup &Texture actBackupTexture off, &Import Backup actImportBackup, -, Install &Aircraft actInstallAircraft, I&nstall Texture actInstallTexture off, -, &Print actPrint Ctrl+P, -, E&xit actExit Ctrl+Q
&Edit: &Undo actUndo Ctrl+Z off, &Redo actRedo Ctrl+Shift+Z|Ctrl+Y off, -, &History... actHistory, -, &Disable actDisable off, Enab&le actEnable off, Disable Air&craft actDisableAircraft off
&View: Show &Disabled actShowDisabled (x)
E&xtras: &Options... actOptions, -, &Check Catalogue actCheckCatalogue, -, &Edit Selected... actEditSelected Ctrl+E off
&Help: &Manual actManual F1, -, &About... actAbout
listMenu: &Open Aircraft Folder actOpenFolder off, -, &Backup Aircraft actBackupAircraft off, Backup &Texture actBackupTexture off, &Import Backup actImportBackup, -, Install &Aircraft actInstallAircraft, &Remove Aircraft actRemoveAircraft off, -, I&nstall Texture actInstallTexture off, Remo&ve Texture actRemoveTexture off, -, &Edit Selected... actEditSelected Ctrl+E off, -, &Disable actDisable off, Enab&le actEnable off, Disable Air&craft actDisableAircraft off
treeMenu: &Disable actDisable off, Enab&le actEnable off, Disable Air&craft actDisableAircraft off
callsignMenu: Modify actCallsignModify, Add Callsign actAddCallsign, Remove Callsign actRemoveCallsign, -, Options... actCallsignOptions
mainToolBar: &Back actBack Alt+Left|Back off, &Home actHome, &Reload actReload F5, -, &Options... actOptions
treeToolBar: [TreeViewButton off]
listToolBar: [SearchButton], [searchBox], &Print actPrint Ctrl+P, -, [StyleButton]
window: Search actFind Ctrl+F
)"),
                         compare(selected, R"(
&File: &Home actHome, &Reload actReload F5, -, &Backup Aircraft actBackupAircraft, Backup &Texture actBackupTexture, &Import Backup actImportBackup, -, Install &Aircraft actInstallAircraft, I&nstall Texture actInstallTexture, -, &Print actPrint Ctrl+P, -, E&xit actExit Ctrl+Q
&Edit: &Undo actUndo Ctrl+Z off, &Redo actRedo Ctrl+Shift+Z|Ctrl+Y off, -, &History... actHistory, -, &Disable actDisable, Enab&le actEnable off, Disable Air&craft actDisableAircraft
&View: Show &Disabled actShowDisabled (x)
E&xtras: &Options... actOptions, -, &Check Catalogue actCheckCatalogue, -, &Edit Selected... actEditSelected Ctrl+E
&Help: &Manual actManual F1, -, &About... actAbout
listMenu: &Open Aircraft Folder actOpenFolder, -, &Backup Aircraft actBackupAircraft, Backup &Texture actBackupTexture, &Import Backup actImportBackup, -, Install &Aircraft actInstallAircraft, &Remove Aircraft actRemoveAircraft, -, I&nstall Texture actInstallTexture, Remo&ve Texture actRemoveTexture, -, &Edit Selected... actEditSelected Ctrl+E, -, &Disable actDisable, Enab&le actEnable off, Disable Air&craft actDisableAircraft
treeMenu: &Disable actDisable, Enab&le actEnable off, Disable Air&craft actDisableAircraft
callsignMenu: Modify actCallsignModify, Add Callsign actAddCallsign, Remove Callsign actRemoveCallsign, -, Options... actCallsignOptions
mainToolBar: &Back actBack Alt+Left|Back off, &Home actHome, &Reload actReload F5, -, &Options... actOptions
treeToolBar: [TreeViewButton off]
listToolBar: [SearchButton], [searchBox], &Print actPrint Ctrl+P, -, [StyleButton]
window: Search actFind Ctrl+F
)")};
    QVERIFY(same[0]);
    QVERIFY(same[1]);
    QVERIFY(same[2]);
  }

  void startWithoutSettings() {
    MainWindow& w = Start(false);
    QCOMPARE(w.aircraftTree->topLevelItemCount(), 1);
    QCOMPARE(w.aircraftTree->topLevelItem(0)->text(0), QStringLiteral("All"));
    QCOMPARE(w.aircraftTree->topLevelItem(0)->childCount(), 0);
    QCOMPARE(w.aircraftCount->text(), QStringLiteral("0"));
    QCOMPARE(w.variationCount->text(), QStringLiteral("0"));
    QCOMPARE(w.aircraftList->ListModel()->ItemCount(), 0);
    QCOMPARE(w.pageBook->currentIndex(), 0);
    QCOMPARE(w.navPane->activePageIndex(), 0);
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
    MainWindow& w = Start(true);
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
    NodeRef ref;
    QString caption;
    QVERIFY(w.Browser().SelectedItem(ref, caption));
    const QString cfg = QString::fromStdU16String(
        w.Catalog().Variation(ref.SectionIndex, ref.VariationIndex)->AttributeValue(u"FileName"));
    const QString folder = QFileInfo(cfg).absolutePath() + u'/';
    if (!shots.isEmpty()) {
      w.listMenu->popup(w.aircraftList->mapToGlobal(QPoint(40, 40)));
      QTest::qWait(50);
      w.listMenu->grab().save(shots + "/context-menu.png");
      w.listMenu->hide();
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
      cancelShown = splash_->cancelButton->isVisible();
      if (!shots.isEmpty()) splash_->grab().save(shots + "/backup-progress.png");
    });
    backup->trigger();
    QTRY_VERIFY(QFile::exists(archive));
    QVERIFY(!splash_->isVisible());
    QVERIFY(!splash_->cancelButton->isVisible());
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
    // The archive is read and checked on a worker first; the confirmation comes after.
    QTimer confirm;
    confirm.setInterval(20);
    connect(&confirm, &QTimer::timeout, this, [&] {
      auto* d = qobject_cast<RestoreDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      confirm.stop();
      target = d->targetLabel->text();
      if (!shots.isEmpty()) d->grab().save(shots + "/import-backup.png");
      d->accept();
    });
    confirm.start();
    const qint64 logBefore = Log().LineCount();
    import->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        dialogs_.calls.back().text.contains(QStringLiteral("files were restored")) ||
            dialogs_.calls.back().kind == QStringLiteral("ShowMessage"),
        30000);
    QVERIFY2(!target.isEmpty(), qPrintable(dialogs_.calls.back().kind + u' ' + dialogs_.calls.back().text));
    QCOMPARE(QDir::fromNativeSeparators(target), folder);
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QVERIFY(dialogs_.calls.back().text.contains(QStringLiteral("files were restored")));
    QVERIFY(MessagesSince(logBefore).contains(QStringLiteral("Allocation Application")));  // rebuilt
  }

  void installTextureThenRemoveGivesBackTheFile() {
    // A real shape: one [fltsim.0], a blank line, [General].
    const QByteArray before =
        "[fltsim.0]\r\ntitle=Cessna Red\r\nui_manufacturer=Cessna\r\nui_type=172\r\n"
        "ui_variation=Red\r\ntexture=T0\r\n\r\n[General]\r\natc_type=Cessna\r\natc_model=172\r\n"
        "Category=Airplane\r\n";
    InstallScene scene(sim_, dir_.path(), before);
    MainWindow& w = Start(true);
    Click(VariationNode(QStringLiteral("Red")));
    QCOMPARE(SelectedFile().toCaseFolded(), scene.cfg.toCaseFolded());

    dialogs_.files = {WriteRepaint()};
    QString section;
    QTimer preview;
    OnTexturePreview(preview, [&](InstallTextureDialog& d) {
      section = d.sectionText->toPlainText();
      QTest::mouseClick(d.installButton, Qt::LeftButton);
    });
    QVERIFY(RunInstallCommand(w, "actInstallTexture"));
    QCOMPARE(section, QStringLiteral("[fltsim.1]\ntitle=Cessna Blue \u00E9\nui_variation=Blue\ntexture=Blue"));
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowDone"));
    const QByteArray installed = ReadAll(scene.cfg);
    QCOMPARE(installed, before.left(before.indexOf("\r\n\r\n") + 2) +
                            "[fltsim.1]\r\ntitle=Cessna Blue \xE9\r\nui_variation=Blue\r\n"
                            "texture=Blue\r\n" +
                            before.mid(before.indexOf("\r\n\r\n") + 2));

    // Remove Texture on the new variation, from the list's menu: the file as it was.
    QTreeWidgetItem* blue = VariationNode(QStringLiteral("Blue"));
    QVERIFY(blue);
    Click(blue);
    dialogs_.yesNo = {true};
    QVERIFY(RunInstallCommand(w, "actRemoveTexture"));
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowDone"));
    QCOMPARE(ReadAll(scene.cfg), before);
  }

  void installTextureForAnotherAircraftGoesWhereTheUserChooses() {
    // The selected Cessna flies sim=c172; the repaint's section says sim=B747, which an aircraft
    // of the catalogue uses.
    const QByteArray cessna =
        "[fltsim.0]\r\ntitle=Cessna Red\r\nsim=c172\r\nui_variation=Red\r\ntexture=T0\r\n"
        "\r\n[General]\r\natc_type=Cessna\r\natc_model=172\r\n";
    InstallScene scene(sim_, dir_.path(), cessna);
    const QString jumbo = sim_ + QStringLiteral("/B747X");
    const QByteArray jumboCfg =
        "[fltsim.0]\r\ntitle=Jumbo House\r\nsim=b747\r\nui_variation=House\r\ntexture=\r\n"
        "\r\n[General]\r\natc_type=Jumbo\r\natc_model=747\r\n";
    hbtest::WriteAll(jumbo + QStringLiteral("/aircraft.cfg"), jumboCfg);
    const auto removeJumbo = qScopeGuard([&] { QDir(jumbo).removeRecursively(); });
    MainWindow& w = Start(true);
    Click(VariationNode(QStringLiteral("Red")));
    const QString download = dir_.filePath(QStringLiteral("download/Jumbo repaint"));
    hbtest::WriteAll(download + QStringLiteral("/texture.Blue/thumbnail.jpg"), QByteArray(64, 'j'));
    hbtest::WriteAll(download + QStringLiteral("/readme.txt"),
                     "[fltsim.x]\r\ntitle=Jumbo Blue\r\nsim=B747\r\ntexture=Blue\r\n");
    dialogs_.files = {download + QStringLiteral("/readme.txt")};
    QString warning, into;
    QTimer preview;
    OnTexturePreview(preview, [&](InstallTextureDialog& d) {
      warning = d.fitLabel->isVisible() ? d.fitLabel->text() : QString();
      SaveScreenshot(&d, QStringLiteral("install-texture-other-aircraft.png"));
      // Alt+A goes to the list of aircraft; Down picks the one that uses sim=B747.
      QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
      QTest::keyClick(d.aircraftCombo, Qt::Key_Down);
      into = d.targetLabel->text();
      QApplication::processEvents();
      SaveScreenshot(&d, QStringLiteral("install-texture-retargeted.png"));
      QTest::mouseClick(d.installButton, Qt::LeftButton);
    });
    QVERIFY(RunInstallCommand(w, "actInstallTexture"));
    QVERIFY2(warning.contains(QStringLiteral("sim= is \"B747\"")) &&
                 warning.contains(QStringLiteral("use \"c172\"")),
             qPrintable(warning));
    QCOMPARE(QDir::fromNativeSeparators(into), jumbo + QStringLiteral("/aircraft.cfg"));
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowDone"));
    QCOMPARE(ReadAll(scene.cfg), cessna);
    const qsizetype cut = jumboCfg.indexOf("\r\n\r\n") + 2;
    QCOMPARE(ReadAll(jumbo + QStringLiteral("/aircraft.cfg")),
             jumboCfg.left(cut) + "[fltsim.1]\r\ntitle=Jumbo Blue\r\nsim=B747\r\ntexture=Blue\r\n" +
                 jumboCfg.mid(cut));
    QVERIFY(QFileInfo::exists(jumbo + QStringLiteral("/texture.Blue/thumbnail.jpg")));
  }

  void installTextureRenumbersPastAHeaderWithoutKeys() {
    // [fltsim.1] holds only a comment: the simulator stops there and never reads [fltsim.2].
    const QByteArray head =
        "[fltsim.0]\r\ntitle=Cessna Red\r\nui_variation=Red\r\ntexture=T0\r\n"
        "[fltsim.1]\r\n; retired\r\n"
        "[fltsim.2]\r\ntitle=Cessna Green\r\nui_variation=Green\r\ntexture=T0\r\n";
    const QByteArray tail = "\r\n[General]\r\natc_type=Cessna\r\natc_model=172\r\n";
    InstallScene scene(sim_, dir_.path(), head + tail);
    MainWindow& w = Start(true);
    Click(VariationNode(QStringLiteral("Red")));
    dialogs_.files = {WriteRepaint()};
    bool ticked = false, refusedUnticked = false, installableUnticked = true;
    QString number, section;
    QTimer preview;
    OnTexturePreview(preview, [&](InstallTextureDialog& d) {
      ticked = d.renumberCheck->isVisible() && d.renumberCheck->isChecked();
      // Unticked, [fltsim.2] would stand twice and the empty one wins: refused.
      QTest::mouseClick(d.renumberCheck, Qt::LeftButton, {}, QPoint(4, d.renumberCheck->height() / 2));
      refusedUnticked = d.refusalLabel->isVisible() &&
                        d.refusalLabel->text().contains(QStringLiteral("without keys"));
      installableUnticked = d.installButton->isEnabled();
      QApplication::processEvents();
      SaveScreenshot(&d, QStringLiteral("install-texture-refused.png"));
      QTest::mouseClick(d.renumberCheck, Qt::LeftButton, {}, QPoint(4, d.renumberCheck->height() / 2));
      number = d.numberLabel->text();
      section = d.sectionText->toPlainText();
      QTest::mouseClick(d.installButton, Qt::LeftButton);
    });
    QVERIFY(RunInstallCommand(w, "actInstallTexture"));
    QVERIFY(ticked);
    QVERIFY(refusedUnticked);
    QVERIFY(!installableUnticked);
    QVERIFY2(number.startsWith(QStringLiteral("[fltsim.2]")), qPrintable(number));
    QVERIFY(section.startsWith(QStringLiteral("[fltsim.2]\n")));
    // Each header a number of its own: the sections with keys 0 and 1, the new one 2, the
    // header without keys after it.
    QByteArray expected = head;
    expected.replace("[fltsim.1]\r\n; retired", "[fltsim.3]\r\n; retired");
    expected.replace("[fltsim.2]\r\ntitle=Cessna Green", "[fltsim.1]\r\ntitle=Cessna Green");
    expected += "[fltsim.2]\r\ntitle=Cessna Blue \xE9\r\nui_variation=Blue\r\ntexture=Blue\r\n" + tail;
    QCOMPARE(ReadAll(scene.cfg), expected);
    QVERIFY(VariationNode(QStringLiteral("Blue")));
    QVERIFY(VariationNode(QStringLiteral("Green")));
  }

  void startWithFleet() {
    MainWindow& w = Start(true);
    QCOMPARE(w.aircraftCount->text(), QStringLiteral("7"));
    QCOMPARE(w.variationCount->text(), QString::number(fixture::kVariations));
    QStringList groups;
    for (int i = 0; i < Node({})->childCount(); ++i) groups << Node({i})->text(0);
    QCOMPARE(groups, (QStringList{"All", "ATR", "Boeing", "Boeing 737-800", "Cessna", "Zeppelin"}));
    QCOMPARE(GroupIds(w.aircraftList), (QList<int>{3, 5, 0, 2, 4, 1, 6}));
    QCOMPARE(w.aircraftList->ListModel()->ItemCount(), fixture::kVariations);
    QCOMPARE(w.pageBook->currentIndex(), 0);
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
    MainWindow& w = Start(true);
    w.Browser().SetListStyle(1);
    QCOMPARE(w.pageBook->currentIndex(), 0);
    const qint64 before = Log().LineCount();
    Click(Node(path));
    QCOMPARE(w.pageBook->currentIndex(), 1);
    QCOMPARE(GroupIds(w.aircraftList), groups);
    QCOMPARE(w.Browser().ListSortMode(), 1);  // the style survives the refill
    QCOMPARE(w.aircraftList->SmallImages(), w.Browser().List().AirIcons());
    NodeRef ref;
    QString caption;
    const QStringList run = MessagesSince(before);
    QCOMPARE(run.value(0), QStringLiteral("Trying TreeClick"));
    if (selectedVariation < 0) {
      QVERIFY(!w.Browser().SelectedItem(ref, caption));
      QVERIFY(!run.contains(QStringLiteral("Trying ShowAircraft")));  // detail page kept
    } else {
      QVERIFY(w.Browser().SelectedItem(ref, caption));
      QCOMPARE(ref.VariationIndex, selectedVariation);
      QVERIFY(run.contains(QStringLiteral("Executing ShowAircraft with SX=%1 NX=%2")
                               .arg(ref.SectionIndex)
                               .arg(selectedVariation)));
    }
  }

  void stylesFromTheMenuAndTheWelcomeLinks() {
    MainWindow& w = Start(true);
    w.findChild<QAction*>(QStringLiteral("actGallery"))->trigger();
    QCOMPARE(w.Browser().ListSortMode(), 2);
    QVERIFY(w.findChild<QAction*>(QStringLiteral("actGallery"))->isChecked());
    QVERIFY(!w.findChild<QAction*>(QStringLiteral("actList"))->isChecked());
    QCOMPARE(w.aircraftList->Style(), GroupedListView::ViewStyle::Icon);
    QVERIFY(w.OpenLink(QStringLiteral("ShowAircraftList:Thumb")));
    QCOMPARE(w.Browser().ListSortMode(), 1);
    QVERIFY(w.findChild<QAction*>(QStringLiteral("actListImages"))->isChecked());
    QCOMPARE(w.pageBook->currentIndex(), 1);
    QVERIFY(w.OpenLink(QStringLiteral("Callsigns")));
    QCOMPARE(w.pageBook->currentIndex(), 2);
    QCOMPARE(w.navPane->activePageIndex(), 1);
    w.navPane->setActivePage(0);  // back to "Aircraft": the list, not the welcome page
    QCOMPARE(w.pageBook->currentIndex(), 1);
    QCOMPARE(w.variationCount->text(), QString::number(fixture::kVariations));
  }

  void partsAreWired() {
    const QString airlines = dir_.filePath(QStringLiteral("airlines-wired.cfg"));
    QFile f(airlines);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("KLM\r\nLufthansa\r\n");
    f.close();
    MainWindow& w = Start(true, QStringLiteral("[Global]\r\nCSCallsign=") + airlines +
                                  QStringLiteral("\r\n"));
    // The welcome viewer's links.
    Q_EMIT w.welcomeViewer->hotSpotClick(QStringLiteral("ShowAircraftList:Gallerie"));
    QCOMPARE(w.Browser().ListSortMode(), 2);
    QCOMPARE(w.pageBook->currentIndex(), 1);
    // The callsign list, loaded at start-up, and its buttons.
    QCOMPARE(w.Callsigns(), (QStringList{"KLM", "Lufthansa"}));
    QCOMPARE(w.callsignList->ListModel()->ItemCount(), 2);
    w.navPane->setActivePage(1);
    QCOMPARE(w.pageBook->currentIndex(), 2);
    w.findChild<QPushButton*>(QStringLiteral("addCallsignButton"))->click();  // Add Callsign
    QCOMPARE(w.Callsigns().value(2), QStringLiteral("Unnamed2"));
    QVERIFY(w.callsignEdit->isVisible());
    // The Options dialog, from the menu and from the callsign list's context menu.
    QStringList opened;
    for (QAction* options : {w.findChild<QAction*>(QStringLiteral("actOptions")),
                             w.findChild<QAction*>(QStringLiteral("actCallsignOptions"))}) {
      QTimer::singleShot(50, &w, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
          opened << dialog->objectName();
          dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();  // Cancel
        }
      });
      options->trigger();
    }
    QCOMPARE(opened, (QStringList{"OptionsDialog", "OptionsDialog"}));
  }

  void aCallsignFileThatIsAPipeIsNoFile() {
    const QString fifo = dir_.filePath(QStringLiteral("airlines-pipe.cfg"));
    const QString link = dir_.filePath(QStringLiteral("airlines-link.cfg"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
    QVERIFY(QFile::link(fifo, link));
    for (const QString& path : {fifo, link}) {
      MainWindow& w = Start(false, QStringLiteral("[Global]\r\nCSCallsign=") + path +
                                     QStringLiteral("\r\n"));
      QVERIFY(!w.Browser().BuildRunning());  // nothing waited for a writer
      QVERIFY(w.Callsigns().isEmpty());
      QCOMPARE(w.callsignList->ListModel()->ItemCount(), 0);
    }
  }

  void reloadAnsweredNoChangesNothing() {
    MainWindow& w = Start(true);
    QTreeWidgetItem* root = w.aircraftTree->topLevelItem(0);
    const qint64 lines = Log().LineCount();
    QTest::keyClick(&w, Qt::Key_F5);  // answered No
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(dialogs_.calls[0].text, QStringLiteral("Do you really want to reload the database?"));
    QCOMPARE(w.aircraftTree->topLevelItem(0), root);
    QCOMPARE(Log().LineCount(), lines);
    dialogs_.yesNo.push_back(true);
    QSignalSpy ended(&w, &MainWindow::buildEnded);
    w.findChild<QAction*>(QStringLiteral("actReload"))->trigger();
    QVERIFY(WaitForBuildEnd(w, ended));
    QCOMPARE(ended.value(0).value(0).toBool(), true);
    QVERIFY(w.aircraftTree->topLevelItem(0) != root);
    QCOMPARE(MessagesSince(lines).value(0), QStringLiteral("Allocation Application"));
    QCOMPARE(w.aircraftCount->text(), QStringLiteral("7"));
  }

  void commandsAreRefusedWhileABuildRuns() {
    MainWindow& w = Open(true);
    w.show();
    StuckRead stuck;
    QSignalSpy ended(&w, &MainWindow::buildEnded);
    w.Browser().Build();
    QTRY_VERIFY(stuck.Reached());
    QVERIFY(w.Browser().BuildRunning());
    QVERIFY(splash_->isVisible());
    // The gate: every command but Exit and Manual is off, the views take no input.
    for (const char* name : {"actHome", "actReload", "actPrint", "actExit", "actOptions", "actManual",
                             "actAbout", "actList", "actListImages", "actGallery", "actOpenFolder",
                             "actInstallAircraft", "actRemoveAircraft", "actInstallTexture",
                             "actRemoveTexture", "actUndoInstall", "actUndo", "actRedo",
                             "actHistory"}) {
      const bool open = QLatin1String(name) == "actExit" || QLatin1String(name) == "actManual";
      QVERIFY2(w.findChild<QAction*>(QLatin1String(name))->isEnabled() == open, name);
    }
    QVERIFY(!w.findChild<QAction*>(QStringLiteral("actCallsignOptions"))->isEnabled());
    for (QWidget* view : {static_cast<QWidget*>(w.aircraftTree), static_cast<QWidget*>(w.aircraftList),
                          static_cast<QWidget*>(w.welcomeViewer), static_cast<QWidget*>(w.detailViewer)})
      QVERIFY2(!view->isEnabled(), qPrintable(view->objectName()));
    const qint64 lines = Log().LineCount();
    for (const char* name : {"actReload", "actOptions", "actHome", "actPrint", "actGallery", "actAbout"})
      w.findChild<QAction*>(QLatin1String(name))->trigger();
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::mouseDClick(w.aircraftList->viewport(), Qt::LeftButton);
    QTest::qWait(50);  // the window goes on handling events meanwhile
    QVERIFY(dialogs_.calls.empty());
    QVERIFY(!w.findChild<AboutDialog*>());
    QVERIFY(!w.findChild<OptionsDialog*>());
    QCOMPARE(w.Browser().ListSortMode(), 0);
    QVERIFY(!MessagesSince(lines).contains(QStringLiteral("Allocation Application")));
    QVERIFY(!MessagesSince(lines).contains(QStringLiteral("Executing Home Page")));

    stuck.Release();
    QVERIFY(WaitForBuildEnd(w, ended));
    QCOMPARE(ended.value(0).value(0).toBool(), true);
    QVERIFY(w.findChild<QAction*>(QStringLiteral("actReload"))->isEnabled());
    QVERIFY(w.aircraftTree->isEnabled() && w.aircraftList->isEnabled());
    QCOMPARE(w.aircraftCount->text(), QStringLiteral("7"));
    QCOMPARE(Messages().count(QStringLiteral("Allocation Application")), 1);
  }

  void cancelAtStartUpLeavesTheCatalogueEmpty_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape") << true;
  }
  void cancelAtStartUpLeavesTheCatalogueEmpty() {
    QFETCH(bool, byEscape);
    MainWindow& w = Open(true);
    w.show();
    StuckRead stuck;
    QSignalSpy ended(&w, &MainWindow::buildEnded);
    w.Browser().Build();
    QTRY_VERIFY(stuck.Reached());
    QVERIFY(splash_->cancelButton->isVisible());
    SaveScreenshot(splash_.get(), QStringLiteral("progress-cancel.png"));
    QElapsedTimer t;
    t.start();
    if (byEscape)
      QTest::keyClick(splash_.get(), Qt::Key_Escape);
    else
      splash_->cancelButton->click();
    QCOMPARE(ended.size(), 1);  // at once, with the worker still stuck
    QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(ended.value(0).value(0).toBool(), false);
    QVERIFY(!w.Browser().BuildRunning());
    QVERIFY(splash_->isHidden());
    QCOMPARE(w.Catalog().Database.ChildCount(), 0);
    QCOMPARE(w.aircraftTree->topLevelItem(0)->childCount(), 0);
    QCOMPARE(w.aircraftCount->text(), QStringLiteral("0"));
    QCOMPARE(w.variationCount->text(), QStringLiteral("0"));
    QVERIFY(w.findChild<QAction*>(QStringLiteral("actReload"))->isEnabled());
    QVERIFY(w.aircraftTree->isEnabled());
    QString missing;
    QVERIFY2(InOrder(Messages(),
                     {"Allocation Application", "Building Runtime Database",
                      "Catalogue build cancelled.", "Executing Home Page"},
                     &missing),
             qPrintable(missing));
    // The welcome page, once the simulator look-up has answered.
    QTRY_COMPARE(Messages().last(), QStringLiteral("Assign Page to HTML"));
    // The stuck worker's file, read at last, reaches nothing.
    const qint64 lines = Log().LineCount();
    stuck.Release();
    QVERIFY(WaitForBuildThreads(std::chrono::seconds(10)));
    QTest::qWait(20);
    QCOMPARE(Log().LineCount(), lines);
    QCOMPARE(w.Catalog().Database.ChildCount(), 0);
  }

  void cancelledReloadKeepsTheCatalogue() {
    MainWindow& w = Start(true);
    Click(Node({2, 0, 0}));  // a variation of the list's catalogue
    QTreeWidgetItem* root = w.aircraftTree->topLevelItem(0);
    const TreeNode* first = w.Catalog().Aircraft(0);
    const int listed = w.aircraftList->ListModel()->ItemCount();
    StuckRead stuck;
    QSignalSpy ended(&w, &MainWindow::buildEnded);
    dialogs_.yesNo.push_back(true);
    w.findChild<QAction*>(QStringLiteral("actReload"))->trigger();
    QTRY_VERIFY(stuck.Reached());
    QVERIFY(!w.aircraftTree->isEnabled());
    QCOMPARE(w.Catalog().Aircraft(0), first);  // built aside: the shown one is untouched
    SaveScreenshot(&w, QStringLiteral("mainwindow-building.png"));
    splash_->cancelButton->click();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(w.Catalog().Aircraft(0), first);
    QCOMPARE(w.Catalog().Database.ChildCount(), 7);
    QCOMPARE(w.aircraftTree->topLevelItem(0), root);
    QCOMPARE(w.aircraftList->ListModel()->ItemCount(), listed);
    QCOMPARE(w.aircraftCount->text(), QStringLiteral("7"));
    QVERIFY(w.aircraftTree->isEnabled());
    QVERIFY(Messages().contains(QStringLiteral("Catalogue build cancelled.")));
  }

  // F5 and Yes from the keyboard, then Escape wherever the keyboard now is: the build stops, and
  // the keyboard is back in the window (a list naming a big folder keeps a build searching).
  void escapeAfterAKeyboardReloadCancelsIt() {
    MainWindow& w = Start(true);
    StuckRead stuck;
    QSignalSpy ended(&w, &MainWindow::buildEnded);
    dialogs_.yesNo.push_back(true);
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY(stuck.Reached());
    QTRY_VERIFY(splash_->isActiveWindow());
    QVERIFY(QGuiApplication::focusWindow());
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.value(0).value(0).toBool(), false);
    QVERIFY(w.findChild<QAction*>(QStringLiteral("actReload"))->isEnabled());
    QTRY_VERIFY(w.isActiveWindow());
  }

  void cancelledOptionsRebuildKeepsCatalogueAndSettings() {
    const QString extra = dir_.filePath(QStringLiteral("extra"));
    hb::fleet::WriteAircraft(extra.toStdString() + "/X",
                             {"aircraft.cfg", "[General]\r\natc_type=Extra\r\n", {}, {}});
    MainWindow& w = Start(true);
    const TreeNode* first = w.Catalog().Aircraft(0);
    StuckRead stuck;
    QSignalSpy ended(&w, &MainWindow::buildEnded);
    // Ok with a second folder and DumpDB ticked: the settings are written, the rebuild starts.
    QTimer::singleShot(50, &w, [&] {
      auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->dumpCheck->setChecked(true);
      dialog->folderList->addItem(extra);
      dialog->okButton->click();
    });
    w.findChild<QAction*>(QStringLiteral("actOptions"))->trigger();
    QVERIFY(w.Browser().BuildRunning());
    QTRY_VERIFY(stuck.Reached());
    w.Browser().CancelBuild();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(w.Catalog().Aircraft(0), first);  // the catalogue before the rebuild
    QCOMPARE(w.Catalog().Database.ChildCount(), 7);
    QCOMPARE(w.aircraftCount->text(), QStringLiteral("7"));
    QVERIFY(w.Settings().ReadBool("Debug", "DumpDB", false));  // written all the same
    QCOMPARE(w.Settings().ReadInteger("Directories", "DirCount", 0), 2);
    // The next Reload builds from them.
    stuck.Release();
    dialogs_.yesNo.push_back(true);
    ended.clear();
    w.findChild<QAction*>(QStringLiteral("actReload"))->trigger();
    QVERIFY(WaitForBuildEnd(w, ended));
    QCOMPARE(w.Catalog().Database.ChildCount(), 8);
    QCOMPARE(w.aircraftCount->text(), QStringLiteral("8"));
  }

  void closeDuringABuild_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close") << "close";
    QTest::newRow("Ctrl+Q") << "Ctrl+Q";
    QTest::newRow("SIGTERM") << "SIGTERM";
  }
  void closeDuringABuild() {
    QFETCH(QString, how);
    MainWindow& w = Open(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CloseOnQuitSignals(&w);
    StuckRead stuck;
    w.Browser().Build();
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
    QVERIFY(!w.Browser().BuildRunning());
    QVERIFY(splash_->isHidden());
    QVERIFY(Messages().contains(QStringLiteral("Catalogue build cancelled.")));
    QVERIFY(!Messages().contains(QStringLiteral("Executing Home Page")));
    window_.reset();
    QCOMPARE(Messages().last(), QStringLiteral("Deallocating Application."));
  }

  void keyboard() {
    MainWindow& w = Start(true);
    w.aircraftTree->setFocus();
    w.aircraftTree->setCurrentItem(Node({4}));  // the Cessna group, reached by keys
    QTest::keyClick(w.aircraftTree, Qt::Key_Return);
    QCOMPARE(GroupIds(w.aircraftList), QList<int>{1});
    QCOMPARE(w.pageBook->currentIndex(), 1);
    Click(Node({2, 0, 0}));  // alpha
    w.aircraftList->setFocus();
    NodeRef ref;
    QString caption;
    QVERIFY(w.Browser().SelectedItem(ref, caption));
    QCOMPARE(caption, QStringLiteral("BOEING 737-800 alpha"));
    const qint64 before = Log().LineCount();
    QTest::keyClick(w.aircraftList, Qt::Key_Down);
    QVERIFY(w.Browser().SelectedItem(ref, caption));
    QCOMPARE(caption, QStringLiteral("BOEING 737-800 Bravo"));
    QVERIFY(MessagesSince(before).contains(
        QStringLiteral("Executing ShowAircraft with SX=0 NX=%1").arg(ref.VariationIndex)));
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(dialogs_.calls[0].kind, QStringLiteral("Print"));
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.isVisible());
  }

  void openFolderByDoubleClickAndMenu() {
    MainWindow& w = Start(true);
    UrlRecorder opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    QVERIFY(!w.findChild<QAction*>(QStringLiteral("actOpenFolder"))->isEnabled());  // nothing selected
    Click(Node({4, 0, 0}));  // Cessna Red
    QVERIFY(w.findChild<QAction*>(QStringLiteral("actOpenFolder"))->isEnabled());
    const QRect item = w.aircraftList->ItemRect(w.aircraftList->SelectedItem());
    QTest::mouseDClick(w.aircraftList->viewport(), Qt::LeftButton, {}, item.center());
    w.findChild<QAction*>(QStringLiteral("actOpenFolder"))->trigger();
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
    MainWindow& w = EditAlpha(QStringLiteral("Changed title"));
    QVERIFY(IsEditPage());
    const QString file = SelectedFile();
    const QByteArray original = ReadAll(file);
    const RestoreFile restore{file, original};
    dialogs_.saveDiscard.push_back(Dialogs::Choice(choice));
    dialogs_.yesNo.push_back(true);  // the reload question, after the edit one
    const QRect bravo = w.aircraftList->ItemRect(w.aircraftList->SelectedItem() + 1);
    if (way == "key") {
      w.aircraftList->setFocus();
      QTest::keyClick(w.aircraftList, Qt::Key_Down);
    } else if (way == "click") {
      QTest::mouseClick(w.aircraftList->viewport(), Qt::LeftButton, {},
                        w.aircraftList->viewport()->mapFrom(w.aircraftList, bravo.center()));
    } else if (way == "tree") {
      Click(Node({4}));  // Cessna
    } else if (way == "home") {
      w.findChild<QAction*>(QStringLiteral("actHome"))->trigger();
    } else if (way == "reload") {
      w.findChild<QAction*>(QStringLiteral("actReload"))->trigger();
    } else if (way == "options") {
      // Should the dialog open regardless, this ends it so the test cannot hang.
      QTimer::singleShot(3000, &w, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      });
      w.findChild<QAction*>(QStringLiteral("actOptions"))->trigger();
    } else if (way == "exit") {
      w.findChild<QAction*>(QStringLiteral("actExit"))->trigger();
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
      QCOMPARE(w.pageBook->currentIndex(), 1);
      QCOMPARE(SelectedCaption(), QStringLiteral("BOEING 737-800 alpha"));
      QVERIFY(w.Pages().Editing());
      QVERIFY(IsEditPage());
      QCOMPARE(Detail().FieldValue(QStringLiteral("title")).toString(),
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
      QCOMPARE(GroupIds(w.aircraftList), QList<int>{1});
    } else if (way == "home") {
      QCOMPARE(w.pageBook->currentIndex(), 0);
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
    MainWindow& w = EditAlpha(QStringLiteral("Saved title"));
    const QString file = SelectedFile();
    const QByteArray original = ReadAll(file);
    const RestoreFile restore{file, original};
    dialogs_.yesNo.push_back(true);
    QVERIFY(DetailLoads([&] {
      Detail().ClickButton(QStringLiteral("EditAircraft:Save"));
    }));
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QVERIFY(ReadAll(file).contains("title=Saved title"));
    QVERIFY(!IsEditPage());
    QVERIFY(!w.Pages().Editing());
  }

  // A form left as built asks nothing; a key that leaves the selection alone (the release of
  // Escape that closed a dialog) keeps the page, edit form included.
  void unchangedFormOrUnmovedSelectionAsksNothing() {
    MainWindow& w = EditAlpha(QString());
    const int loads = w.detailViewer->LoadCount();
    w.aircraftList->setFocus();
    QTest::keyRelease(w.aircraftList, Qt::Key_Escape);
    QTest::keyRelease(w.aircraftList, Qt::Key_Shift);
    QTest::qWait(300);
    QCOMPARE(w.detailViewer->LoadCount(), loads);
    QVERIFY(IsEditPage());
    const QString title =
        Detail().FieldValue(QStringLiteral("title")).toString();
    QVERIFY(!title.isEmpty());
    SetField(QStringLiteral("title"), QStringLiteral("Typed"));
    SetField(QStringLiteral("title"), title);  // as it was
    QVERIFY(DetailLoads([&] { QTest::keyClick(w.aircraftList, Qt::Key_Down); }));
    QVERIFY(dialogs_.calls.empty());
    QCOMPARE(DetailHead(), QStringLiteral("BOEING 737-800 Bravo"));
  }

  // A search that hides the variation being edited asks first: Discard leaves the no-selection
  // page, Cancel keeps the form and empties the box, so its variation is listed again.
  void searchHidingTheEditedVariationAsks_data() {
    QTest::addColumn<int>("choice");  // Dialogs::Choice
    QTest::newRow("Discard") << int(Dialogs::Choice::Discard);
    QTest::newRow("Cancel") << int(Dialogs::Choice::Cancel);
  }
  void searchHidingTheEditedVariationAsks() {
    QFETCH(int, choice);
    MainWindow& w = EditAlpha(QStringLiteral("Changed title"));
    const QString file = SelectedFile();
    const QByteArray original = ReadAll(file);
    dialogs_.saveDiscard.push_back(Dialogs::Choice(choice));
    QTest::keyClicks(w.searchBox, QStringLiteral("zeppelin"));
    QVERIFY(WaitFor([&] { return !dialogs_.calls.empty(); }));
    QCOMPARE(dialogs_.calls[0].kind, QStringLiteral("AskSaveDiscardCancel"));
    QCOMPARE(ReadAll(file), original);
    if (choice == int(Dialogs::Choice::Discard)) {
      QVERIFY(WaitFor([&] { return DetailHead() == QStringLiteral("No aircraft has been selected"); }));
      QVERIFY(!w.Pages().Editing());
      QCOMPARE(SelectedCaption(), QString());
    } else {
      QVERIFY(WaitFor([&] { return w.searchBox->text().isEmpty(); }));
      QCOMPARE(SelectedCaption(), QStringLiteral("BOEING 737-800 alpha"));
      QVERIFY(w.Pages().Editing());
      QVERIFY(IsEditPage());
    }
  }

  // A quit signal asks nothing and drops the edits.
  void quitSignalDiscardsWithoutAsking() {
    MainWindow& w = EditAlpha(QStringLiteral("Changed title"));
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
    MainWindow& w = Start(true);
    QVERIFY(DetailLoads([&] { Click(Node({2, 0, 0})); }));
    QCOMPARE(DetailHead(), QStringLiteral("BOEING 737-800 alpha"));
    QVERIFY(DetailLoads([&] { Click(Node({})); }));  // "All"
    QCOMPARE(DetailHead(), QStringLiteral("No aircraft has been selected"));
    QVERIFY(DetailLoads([&] { Click(Node({4, 0, 0})); }));
    QVERIFY(DetailLoads([&] { Click(Node({4, 0})); }));  // the aircraft node: nothing selected
    QCOMPARE(DetailHead(), QStringLiteral("No aircraft has been selected"));
    QVERIFY(DetailLoads([&] { Click(Node({4, 0, 0})); }));
    dialogs_.yesNo.push_back(true);
    QVERIFY(DetailLoads([&] { w.findChild<QAction*>(QStringLiteral("actReload"))->trigger(); }));
    QCOMPARE(DetailHead(), QStringLiteral("No aircraft has been selected"));
  }

  // Moving the current tree node by keys fills the list as a click does; Alt+F opens File.
  void treeKeysAndMenuMnemonics() {
    MainWindow& w = Start(true);
    w.aircraftTree->setFocus();
    w.aircraftTree->setCurrentItem(Node({3}));  // ATR... the group before Cessna
    QTest::keyClick(w.aircraftTree, Qt::Key_Down);
    QCOMPARE(w.aircraftTree->currentItem(), Node({4}));
    QVERIFY(WaitFor([&] { return GroupIds(w.aircraftList) == QList<int>{1}; }));
    QCOMPARE(w.pageBook->currentIndex(), 1);
    QMenu* file = w.findChild<QMenu*>(QStringLiteral("mnuFile"));
    QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
    QVERIFY(WaitFor([&] { return file->isVisible(); }, 3000));
    file->hide();
  }

  // The detail viewer is ready before the aircraft list is first shown.
  void detailViewerIsReadyBeforeTheListIsShown() {
    MainWindow& w = Start(false);
    QVERIFY(WaitFor([&] { return w.detailViewer->Prepared() && w.detailViewer->LoadCount() > 0; }));
    QCOMPARE(w.pageBook->currentIndex(), 0);
  }

  void aboutBox() {
    MainWindow& w = Start(false);
    QStringList seen;
    auto inspect = [&](bool byEscape) {
      auto* box = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
      if (!box) return;
      seen << box->windowTitle() << box->moduleName()->text() << box->version()->text()
           << box->closeButton()->text();
      if (!box->closeButton()->isDefault() || !box->moduleName()->font().bold())
        seen << "wrong button or font";
      if (!box->simulator()->isHidden()) seen << "a simulator line without a simulator";
      SaveScreenshot(box, QStringLiteral("about.png"));
      if (byEscape)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->closeButton()->click();
    };
    QTimer::singleShot(50, &w, [&] { inspect(false); });
    w.findChild<QAction*>(QStringLiteral("actAbout"))->trigger();
    QCOMPARE(seen, (QStringList{"About Hangarbook", kCaption, "Version 1.5.4 Build 22", "Close"}));
    QTimer::singleShot(50, &w, [&] { inspect(true); });
    w.findChild<QAction*>(QStringLiteral("actAbout"))->trigger();
    QCOMPARE(seen.size(), 8);
    QVERIFY(!w.findChild<AboutDialog*>());  // freed after each showing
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
    MainWindow& w = Start(true, QStringLiteral("[Global]\r\nCSCallsign=") + airlines +
                                  QStringLiteral("\r\n"));
    w.OpenLink(QStringLiteral("ShowAircraftList"));
    QTest::qWait(200);
    const char* names[] = {"mainwindow-list.png", "mainwindow-images.png", "mainwindow-gallery.png"};
    for (int style = 0; style < 3; ++style) {
      w.Browser().SetListStyle(style);
      w.aircraftList->SelectItem(2);
      Q_EMIT w.Browser().itemActivated();
      QTest::qWait(800);
      SaveScreenshot(&w, QString::fromLatin1(names[style]));
    }
    w.Pages().ShowHomePage();
    QTest::qWait(800);
    SaveScreenshot(&w, QStringLiteral("mainwindow-home.png"));
    QVERIFY(w.OpenLink(QStringLiteral("Callsigns")));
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

  // A first start with an empty thumbnail cache: the window is ready while the thumbnails are
  // made, the status bar counts them, the detail page's comes first; Exit stops the
  // thumbnailer, what it made stays cached and the next start finishes the rest.
  void firstStartMakesThumbnailsInTheBackgroundAndExitKeepsWhatItMade() {
    hb::fleet::Options o;
    o.folder = dir_.filePath(QStringLiteral("thumbfleet")).toStdString();
    o.aircraft = 60;
    o.variations = 5;
    o.thumbnails = {{100, 1024, 512}};
    o.quirks = false;
    const hb::fleet::Result fleet = hb::fleet::Generate(o);
    // The window opens the cache in the per-user cache folder: an empty one of this test's.
    const QByteArray xdgBefore = qgetenv("XDG_CACHE_HOME");
    const QString xdg = dir_.filePath(QStringLiteral("thumbcache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(xdg));
    const QString cache = thumbs::DefaultCacheFolder();
    const int total = int(fleet.thumbnailFiles.size());
    auto start = [&] {
      Open(false);
      window_.reset();
      fixture::WriteSettings(Paths().settingsFile, {QString::fromStdString(fleet.simFolder)});
      window_ = std::make_unique<MainWindow>(Paths(), dialogs_);
      window_->SetProgressWindow(splash_.get());
      MainWindow& w = *window_;
      w.show();
      QSignalSpy ended(&w, &MainWindow::buildEnded);
      w.Browser().Build();
      if (!WaitForBuildEnd(w, ended)) qWarning("the build did not end");
      return &w;
    };
    auto progress = [&] {
      return window_->findChild<QWidget*>(QStringLiteral("thumbnailProgress"));
    };
    auto cached = [&] {
      const auto store = thumbs::OpenShared(cache);
      return store ? store->Count() : -1;
    };

    MainWindow* w = start();
    QVERIFY(w->Browser().Thumbnails());
    QCOMPARE(w->Browser().Thumbnails()->Total(), total);
    QVERIFY(!progress()->isHidden());
    QVERIFY(window_->findChild<QLabel*>(QStringLiteral("lbThumbnails"))
                ->text()
                .startsWith(QStringLiteral("Making thumbnails: ")));
    // Exit at once: the thumbnailer stops, the window closes.
    w->close();
    QVERIFY(!w->Browser().Thumbnails());
    window_.reset();
    QVERIFY(thumbs::Thumbnailer::WaitForThreads(std::chrono::seconds(10)));
    const int made = cached();  // as at the next start
    QVERIFY2(made >= 0 && made < total, qPrintable(QStringLiteral("%1 of %2").arg(made).arg(total)));

    // The next start goes on with the rest; a variation shown meanwhile is made first.
    w = start();
    QVERIFY(w->Browser().Thumbnails());
    QCOMPARE(w->Browser().Thumbnails()->Total(), total - made);
    const ThumbnailRecord* shown = w->Catalog().PendingThumbnails.back();
    if (shown->ThumbnailPending) {
      for (int a = 0; a < w->Catalog().Database.ChildCount(); ++a)
        for (int v = 0; v < w->Catalog().Aircraft(a)->ChildCount(); ++v)
          if (w->Catalog().AirData(a, v) == shown) w->Browser().SelectListVariation(a, v);
      QVERIFY(QTest::qWaitFor([&] { return !shown->ThumbnailPending; }, 5000));
      QVERIFY(shown->HasThumbnail);
    }
    QVERIFY(QTest::qWaitFor([&] { return !w->Browser().Thumbnails(); }, 30000));
    QVERIFY(progress()->isHidden());
    for (int a = 0; a < w->Catalog().Database.ChildCount(); ++a)
      for (int v = 0; v < w->Catalog().Aircraft(a)->ChildCount(); ++v)
        QVERIFY(w->Catalog().AirData(a, v)->HasThumbnail);
    window_.reset();
    QVERIFY(thumbs::Thumbnailer::WaitForThreads(std::chrono::seconds(10)));
    QCOMPARE(cached(), total);
    qputenv("XDG_CACHE_HOME", xdgBefore);
  }

  void programEndedBySignalDuringABuild() {
    Installed program;
    hb::fleet::Options o;
    o.folder = program.home.filePath(QStringLiteral("fleet")).toStdString();
    // Enough folders that the build (which does not wait for thumbnails) is still searching
    // and reading when the signal comes.
    o.aircraft = 4000;
    o.variations = 2;
    o.thumbnails = {{100, 0, 0}};
    o.quirks = false;
    const hb::fleet::Result fleet = hb::fleet::Generate(o);
    fixture::WriteSettings(program.home.filePath(QStringLiteral("FSXHangarbook.ini")),
                           {QString::fromStdString(fleet.simFolder)});
    QVERIFY(program.Run(SIGTERM, "Searching for Aircraft Files"));
    const QStringList lines = program.LogMessages();
    QVERIFY(lines.contains(QStringLiteral("Catalogue build cancelled.")));
    QVERIFY(!lines.contains(QStringLiteral("Executing Home Page")));
    QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("Deallocating Application."));
  }

  void aSignalDismissesAnOpenDialogAndClosesTheWindow() {
    MainWindow& w = Start(false);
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
    w.findChild<QAction*>(QStringLiteral("actAbout"))->trigger();  // modal until the signal comes
    QVERIFY(!leftOpen);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.findChild<AboutDialog*>());
  }

  // SIGTERM while "N files were restored" is shown, in this process: the message goes, the
  // window closes and says so, the rebuild the restore asks for does not start, and the log ends
  // as every run does.
  void aSignalDuringTheRestoredMessageEndsTheRun() {
    svt::Initialize();
    QVERIFY(svt::Library().createArchive);
    RealMessages dialogs;
    windowDialogs_ = &dialogs;  // the parts take the dialogs when the window is made
    MainWindow& w = Start(true);
    Click(Node({2, 0, 1}));
    QDir().mkpath(dir_.filePath(QStringLiteral("backups")));
    const QString archive = dir_.filePath(QStringLiteral("backups/signal.svt"));
    QFile::remove(archive);
    dialogs.files.push_back(archive);
    w.findChild<QAction*>(QStringLiteral("actBackupAircraft"))->trigger();
    QTRY_VERIFY(QFile::exists(archive));
    QTRY_VERIFY(w.findChild<QAction*>(QStringLiteral("actImportBackup"))->isEnabled());

    CloseOnQuitSignals(&w, [&w] { w.Pages().DiscardEdits(); });
    QSignalSpy closed(&w, &MainWindow::closed);
    dialogs.real = true;
    dialogs.files.push_back(archive);
    bool messageShown = false;
    bool leftOpen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &w, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* restore = qobject_cast<RestoreDialog*>(modal)) {
        restore->accept();
      } else if (qobject_cast<QMessageBox*>(modal) && !messageShown) {
        messageShown = true;
        std::raise(SIGTERM);
      }
    });
    poll.start(50);
    // Should the signal leave a box open, this ends the showing so the test cannot hang.
    QTimer::singleShot(15000, &w, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        leftOpen = true;
        modal->close();
      }
    });
    w.findChild<QAction*>(QStringLiteral("actImportBackup"))->trigger();
    // The archive is read and checked on a worker before the questions come.
    QTRY_VERIFY_WITH_TIMEOUT(messageShown && !w.isVisible(), 20000);
    poll.stop();
    QVERIFY(messageShown);
    QVERIFY(dialogs.calls.back().text.contains(QStringLiteral("files were restored")));
    QVERIFY(!leftOpen);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.Browser().BuildRunning());
    QVERIFY(splash_->isHidden());
    QCOMPARE(closed.size(), 1);
    w.Browser().Build();  // nothing starts once the window is closed
    QVERIFY(!w.Browser().BuildRunning());
    window_.reset();
    QCOMPARE(Messages().last(), QStringLiteral("Deallocating Application."));
  }

  // The same in a process of its own: the process ends, normally, with the log's last line.
  void aSignalInAModalStateEndsTheProcess() {
    QTemporaryDir home;
    fixture::WriteSettings(home.filePath(QStringLiteral("FSXHangarbook.ini")), {sim_});
    QProcess p;
    QVERIFY(StartQuitChild(p, "modal", home.path()));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QStringList lines = LogFileMessages(home.filePath(QStringLiteral("FSXHangarbook.log")));
    QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("Deallocating Application."));
    QCOMPARE(lines.count(QStringLiteral("Allocation Application")), 1);  // no rebuild after it
  }

  // A user's drag of a splitter's handle by `by`.
  static void DragHandle(QSplitter* splitter, const QPoint& by) {
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + by);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + by);
  }

  // A window on the settings file as it stands (the restart of the program).
  MainWindow& Restart() {
    window_.reset();
    window_ = std::make_unique<MainWindow>(Paths(), dialogs_);
    splash_ = std::make_unique<ProgressWindow>();
    window_->SetProgressWindow(splash_.get());
    window_->show();
    QSignalSpy ended(window_.get(), &MainWindow::buildEnded);
    window_->Browser().Build();
    if (!WaitForBuildEnd(*window_, ended)) qWarning("the build did not end");
    return *window_;
  }

  // The window's size, its splitters, the list style and the file dialogs' folders survive a
  // restart, in keys of their own added to the settings file (the others kept byte for byte);
  // a maximised window starts maximised, with its normal size kept.
  void aRestartKeepsSizePanesStyleAndFolders() {
    MainWindow* w = &Start(true);
    const QByteArray before = ReadAll(Paths().settingsFile);
    w->resize(780, 600);  // the offscreen screen's 800 x 600 holds it
    const int tree = w->mainSplitter->sizes()[0];
    DragHandle(w->mainSplitter, QPoint(40, 0));
    QTRY_COMPARE(w->mainSplitter->sizes()[0], tree + 40);
    QVERIFY(w->OpenLink(QStringLiteral("ShowAircraftList:Gallerie")));
    QTRY_COMPARE(w->listSplitter->sizes()[1], 377);  // the details' first height
    DragHandle(w->listSplitter, QPoint(0, 30));
    QTRY_COMPARE(w->listSplitter->sizes()[1], 377 - 30);
    const QString csvFolder = dir_.filePath(QStringLiteral("reports"));
    QDir().mkpath(csvFolder);
    w->Check().Start();
    w->Check().WaitForFinished();
    dialogs_.files = {csvFolder + QStringLiteral("/fleet.csv")};
    QVERIFY(w->OpenLink(QStringLiteral("CheckSaveCsv")));
    QVERIFY(QFile::exists(csvFolder + QStringLiteral("/fleet.csv")));
    w->close();
    const QByteArray after = ReadAll(Paths().settingsFile);
    QVERIFY2(after.startsWith(before), after.constData());
    for (const char* key : {"[Window]", "Width=780", "Height=600", "Maximized=0", "ListStyle=2",
                            "[LastFolders]", "CheckCsv="})
      QVERIFY2(after.mid(before.size()).contains(key), key);

    dialogs_ = ScriptedDialogs();
    w = &Restart();
    QCOMPARE(w->size(), QSize(780, 600));
    QCOMPARE(w->mainSplitter->sizes()[0], tree + 40);
    QCOMPARE(w->Browser().ListSortMode(), 2);
    QVERIFY(w->findChild<QAction*>(QStringLiteral("actGallery"))->isChecked());
    w->pageBook->setCurrentIndex(1);
    QTRY_COMPARE(w->listSplitter->sizes()[1], 377 - 30);
    w->Check().Start();
    w->Check().WaitForFinished();
    QVERIFY(w->OpenLink(QStringLiteral("CheckSaveCsv")));  // cancelled
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("SaveFile"));
    QCOMPARE(dialogs_.calls.back().text, csvFolder + QStringLiteral("/Hangarbook check.csv"));
    w->findChild<QAction*>(QStringLiteral("actImportBackup"))->trigger();  // its own folder
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("OpenFile"));
    QCOMPARE(dialogs_.calls.back().text, QString());

    w->showMaximized();
    QTRY_VERIFY(w->isMaximized());
    w->close();
    w = &Restart();
    QVERIFY(w->isMaximized());
    w->showNormal();
    QTRY_COMPARE(w->size(), QSize(780, 600));
  }

  // Install Texture and Install Aircraft start in the folder of the last download; the backup,
  // Import Backup and Change Thumbnail keep their own start until chosen there themselves.
  void fileDialogsStartInTheLastFolderOfTheirCommand() {
    svt::Initialize();
    QVERIFY(svt::Library().createArchive);
    MainWindow& w = Start(true);
    Click(Node({2, 0, 1}));
    const QString downloads = dir_.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    dialogs_.files = {downloads + QStringLiteral("/plane.zip")};  // no such download
    QVERIFY(RunInstallCommand(w, "actInstallAircraft"));
    QCOMPARE(dialogs_.calls.front().kind, QStringLiteral("OpenFile"));
    QCOMPARE(dialogs_.calls.front().text, QString());  // the first time: the dialog's own
    const auto startOf = [&](const char* action) {
      const std::size_t calls = dialogs_.calls.size();
      w.findChild<QAction*>(QString::fromLatin1(action))->trigger();  // and cancelled
      return dialogs_.calls.size() > calls ? dialogs_.calls[calls].text : QStringLiteral("(none)");
    };
    QCOMPARE(startOf("actInstallTexture"), downloads);
    QCOMPARE(startOf("actInstallAircraft"), downloads);
    QCOMPARE(startOf("actImportBackup"), QString());
    QVERIFY(!startOf("actBackupTexture").startsWith(downloads));
    const std::size_t calls = dialogs_.calls.size();
    w.Pages().DetailViewObjectClick(QStringLiteral("ChangeThumbnail"));
    QCOMPARE(dialogs_.calls.size(), calls + 1);
    QVERIFY(!dialogs_.calls.back().text.startsWith(downloads));
    QVERIFY(dialogs_.calls.back().text.contains(QStringLiteral("A01")));  // the variation's folder

    // A backup saved elsewhere: its next one proposes that folder, the downloads stay.
    const QString backups = dir_.filePath(QStringLiteral("my backups"));
    QDir().mkpath(backups);
    dialogs_.files = {backups + QStringLiteral("/missing/x.svt")};  // a folder that is not there
    startOf("actBackupTexture");
    QVERIFY(!startOf("actBackupTexture").startsWith(backups));  // kept only where it exists
    dialogs_.files = {backups + QStringLiteral("/variation.svt")};
    startOf("actBackupTexture");
    QTRY_VERIFY(QFile::exists(backups + QStringLiteral("/variation.svt")));
    QTRY_VERIFY(w.findChild<QAction*>(QStringLiteral("actBackupTexture"))->isEnabled());
    QVERIFY(startOf("actBackupTexture").startsWith(backups + u'/'));
    QCOMPARE(startOf("actInstallTexture"), downloads);
  }

  // A close that never ends is ended by a second signal.
  void aSecondSignalEndsAStuckClose() {
    QProcess p;
    QVERIFY(StartQuitChild(p, "stuck"));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(WaitForLine(p, "closing"));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);  // ended by the signal itself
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
  PageView::RegisterScheme();
  if (qEnvironmentVariableIsSet("HB_QUIT_CHILD")) return RunQuitChild(argc, argv);
  QApplication app(argc, argv);
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
