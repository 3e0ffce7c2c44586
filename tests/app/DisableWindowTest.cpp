// Disable and Enable in the main window, offscreen: a variation and a whole aircraft chosen by
// keys (the search box, Down, the menu key and the menu's access keys), the question, the
// files as the simulator reads them, the catalogue listing them greyed and marked, the View
// switch, Edit > Undo and Redo, and Enable giving back every byte.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <map>
#include <sstream>

#include "app/MainWindow.h"
#include "catalogue/AircraftList.h"
#include "catalogue/AircraftTree.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBrowser.h"
#include "common/Dialogs.h"
#include "common/GroupedListView.h"
#include "disable/DisableCommands.h"
#include "hbtest/AppPaths.h"
#include "hbtest/FleetFixture.h"
#include "hbtest/PageProbe.h"
#include "search/ListFilter.h"
#include "text/inifile.h"

using namespace hb;

namespace {

std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file below a folder, by relative path, with the SHA-1 of its bytes.
std::map<QString, QByteArray> Tree(const QString& folder) {
  std::map<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    out[QDir(folder).relativeFilePath(path)] =
        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
  }
  return out;
}

// The sections the simulator reads: fltsim.0, 1, ... up to the first missing number.
QStringList SimulatorReads(const QString& cfg) {
  const ini::IniFile file(cfg.toStdString());
  QStringList titles;
  for (int n = 0; file.SectionExists("fltsim." + std::to_string(n)); ++n)
    titles << QString::fromStdString(file.ReadString("fltsim." + std::to_string(n), "ui_variation", ""));
  return titles;
}

}  // namespace

class DisableWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString sim_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;

  MainWindow& Start() {
    window_.reset();
    fixture::WriteSettings(hbtest::AppPathsIn(dir_.path()).settingsFile, {sim_});
    window_ = std::make_unique<MainWindow>(hbtest::AppPathsIn(dir_.path()), dialogs_);
    window_->show();
    QSignalSpy ended(window_.get(), &MainWindow::buildEnded);
    window_->Browser().Build();
    if (!ended.wait(30000)) qWarning("the build did not end");
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("main window not active");
    return *window_;
  }
  // Types a search and goes down into the list, which selects the first item shown.
  static void Find(MainWindow& w, const QString& text) {
    QVERIFY(Activate(w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    w.searchBox->selectAll();
    QTest::keyClicks(w.searchBox, text);
    QTRY_VERIFY(!w.Filter().Pending());
    QTest::keyClick(w.searchBox, Qt::Key_Down);
  }
  // The list's menu by the menu key, then an entry by its access key; waits for the rebuild
  // when one is asked for.
  // The window active again (a rebuild's progress window or a menu had the keyboard).
  static bool Activate(MainWindow& w) {
    QTest::qWait(50);
    w.activateWindow();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; });
  }
  bool Command(MainWindow& w, Qt::Key accessKey, bool rebuilds = true) {
    if (!Activate(w)) return false;
    w.aircraftList->setFocus();
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(1, 1),
                            w.aircraftList->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(w.aircraftList, &byKey);
    if (!QTest::qWaitFor([&] { return w.listMenu->isVisible(); })) return false;
    QSignalSpy rebuilt(&w, &MainWindow::buildEnded);
    QTest::keyClick(w.listMenu, accessKey);
    const bool done = !rebuilds || rebuilt.wait(30000);
    return Activate(w) && done;
  }
  QString SelectedCaption(MainWindow& w) const {
    return w.aircraftList->ListModel()->Caption(w.aircraftList->SelectedItem());
  }
  void Shot(MainWindow& w, const QString& name) const {
    const QString shots = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    if (!shots.isEmpty()) w.grab().save(shots + u'/' + name);
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
    sim_ = fixture::WriteFleet(dir_.filePath(QStringLiteral("fsx")));
  }
  void cleanupTestCase() { window_.reset(); }

  void aVariationLeavesTheFileAndComesBackByteForByte() {
    MainWindow& w = Start();
    const QString cfg = sim_ + QStringLiteral("/A01/aircraft.cfg");
    const QString kept = sim_ + QStringLiteral("/A01/aircraft.cfg.disabled");
    const std::string before = ReadFile(cfg);
    const std::string bravo = before.substr(before.find("[fltsim.2]"));
    Find(w, QStringLiteral("bravo"));
    QVERIFY(SelectedCaption(w).endsWith(QStringLiteral("Bravo")));
    QVERIFY(w.Disabling().disable->isEnabled());
    QVERIFY(!w.Disabling().enable->isEnabled());

    dialogs_.yesNo = {true};
    QVERIFY(Command(w, Qt::Key_D));
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("AskYesNo"));  // asked, nothing after
    QCOMPARE(dialogs_.calls.back().title, QStringLiteral("Disable"));
    QVERIFY2(dialogs_.calls.back().text.contains(QStringLiteral("[fltsim.2] BOEING Bravo")),
             qPrintable(dialogs_.calls.back().text));
    QVERIFY(dialogs_.calls.back().text.contains(QStringLiteral("aircraft.cfg.disabled")));
    // The simulator reads the rest without a gap; the section is kept byte for byte.
    QCOMPARE(SimulatorReads(cfg), (QStringList{"Zulu", "alpha"}));
    QCOMPARE(ReadFile(kept), bravo);

    // Still listed, greyed and marked, found by the search, and shown as disabled.
    QVERIFY(w.Filter().Active());
    QVERIFY(w.Browser().Selected().has_value());
    QCOMPARE(SelectedCaption(w), QStringLiteral("BOEING 737-800 Bravo (disabled)"));
    QVERIFY(w.aircraftList->ListModel()->Dimmed(w.aircraftList->SelectedItem()));
    QTreeWidgetItem* leaf = w.Browser().Tree().FindTreeNode(QStringLiteral("Bravo (disabled)"));
    QVERIFY(leaf);
    QCOMPARE(leaf->foreground(0).color(),
             w.aircraftTree->palette().color(QPalette::Disabled, QPalette::Text));
    const hbtest::PageProbe detail(w.detailViewer);
    QTRY_VERIFY(detail.Heading().contains(QStringLiteral("(disabled)")));
    QVERIFY(detail.BodyText().contains(QStringLiteral("Bravo")));
    QVERIFY(w.Disabling().enable->isEnabled());
    QVERIFY(!w.Disabling().disable->isEnabled());
    for (QTreeWidgetItem* up = leaf->parent(); up; up = up->parent()) up->setExpanded(true);
    Shot(w, QStringLiteral("disabled-variation.png"));

    // View > Show Disabled off: left out of the list, the tree and the search; kept in the
    // settings.
    QAction* show = w.Browser().showDisabledAction();
    QVERIFY(show->isCheckable() && show->isChecked());
    show->trigger();
    QVERIFY(!w.Browser().Tree().FindTreeNode(QStringLiteral("Bravo (disabled)")));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    w.searchBox->selectAll();
    QTest::keyClicks(w.searchBox, QStringLiteral("bravo"));
    QTRY_VERIFY(!w.Filter().Pending());
    for (int r = 0; r < w.aircraftList->ListModel()->rowCount(); ++r)
      QVERIFY(w.aircraftList->ListModel()->IsHeaderRow(r));
    QVERIFY(ReadFile(hbtest::AppPathsIn(dir_.path()).settingsFile).find("Show=0") != std::string::npos);
    show->trigger();
    QVERIFY(w.Browser().Tree().FindTreeNode(QStringLiteral("Bravo (disabled)")));

    // Undo and Redo through the Edit menu's keys.
    QAction* undo = w.findChild<QAction*>(QStringLiteral("actUndo"));
    QCOMPARE(undo->text(), QStringLiteral("&Undo Disable"));
    QVERIFY(undo->isEnabled());
    w.aircraftList->setFocus();  // the search box keeps Ctrl+Z for its own text
    QVERIFY(Activate(w));
    QSignalSpy rebuilt(&w, &MainWindow::buildEnded);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY2(rebuilt.wait(30000), qPrintable(dialogs_.calls.back().kind + ": " + dialogs_.calls.back().text));
    QCOMPARE(ReadFile(cfg), before);
    QVERIFY(!QFileInfo::exists(kept));
    QVERIFY(Activate(w));
    QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(rebuilt.wait(30000));
    QCOMPARE(ReadFile(kept), bravo);

    // Enable: the last section comes back where it was, so the file is the one it was.
    Find(w, QStringLiteral("bravo"));
    QVERIFY(SelectedCaption(w).endsWith(QStringLiteral("(disabled)")));
    QVERIFY(w.Disabling().enable->isEnabled());
    dialogs_.yesNo = {true};
    QVERIFY2(Command(w, Qt::Key_L), qPrintable(dialogs_.calls.back().kind + ": " + dialogs_.calls.back().text));
    QCOMPARE(dialogs_.calls.back().title, QStringLiteral("Enable"));
    QCOMPARE(ReadFile(cfg), before);
    QVERIFY(!QFileInfo::exists(kept));
    QCOMPARE(undo->text(), QStringLiteral("&Undo Enable"));
    QCOMPARE(SelectedCaption(w), QStringLiteral("BOEING 737-800 Bravo"));

    // Declined: nothing is written.
    dialogs_.yesNo = {false};
    QVERIFY(Command(w, Qt::Key_D, false));
    QTest::qWait(50);
    QCOMPARE(ReadFile(cfg), before);
  }

  void aWholeAircraftMovesOutOfTheSimulatorsSightAndBack() {
    MainWindow& w = Start();
    const QString folder = sim_ + QStringLiteral("/A02");
    const QString root = sim_ + QStringLiteral(" Disabled Aircraft");
    const auto before = Tree(folder);
    Find(w, QStringLiteral("red"));
    QVERIFY(SelectedCaption(w).endsWith(QStringLiteral("Red")));

    dialogs_.yesNo = {true};
    QVERIFY(Command(w, Qt::Key_C));
    QCOMPARE(dialogs_.calls.back().title, QStringLiteral("Disable Aircraft"));
    QVERIFY(dialogs_.calls.back().text.contains(QDir::toNativeSeparators(root + QStringLiteral("/A02"))));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(Tree(root + QStringLiteral("/A02")) == before);
    // Listed from there, greyed and marked; Enable is offered, Disable no longer.
    QCOMPARE(SelectedCaption(w), QStringLiteral("Cessna 172 Red (disabled)"));
    QVERIFY(w.aircraftList->ListModel()->Dimmed(w.aircraftList->SelectedItem()));
    QVERIFY(w.Disabling().enable->isEnabled());
    QVERIFY(!w.Disabling().disableAircraft->isEnabled());
    Shot(w, QStringLiteral("disabled-aircraft.png"));

    QAction* undo = w.findChild<QAction*>(QStringLiteral("actUndo"));
    QCOMPARE(undo->text(), QStringLiteral("&Undo Disable"));
    QVERIFY(undo->isEnabled());
    w.aircraftList->setFocus();
    QVERIFY(Activate(w));
    QSignalSpy rebuilt(&w, &MainWindow::buildEnded);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY2(rebuilt.wait(30000), qPrintable(dialogs_.calls.back().kind + ": " + dialogs_.calls.back().text));
    QVERIFY(Tree(folder) == before);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/A02.origin")));
    QVERIFY(Activate(w));
    QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(rebuilt.wait(30000));
    QVERIFY(!QFileInfo::exists(folder));

    Find(w, QStringLiteral("red"));
    dialogs_.yesNo = {true};
    QVERIFY(Command(w, Qt::Key_L));
    QVERIFY(Tree(folder) == before);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/A02")));
    QCOMPARE(SelectedCaption(w), QStringLiteral("Cessna 172 Red"));

    // Something stands where it would go: refused by name before anything moves.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/A02")));
    const std::size_t calls = dialogs_.calls.size();
    QVERIFY(Command(w, Qt::Key_C, false));
    QTRY_VERIFY(dialogs_.calls.size() > calls);
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowMessage"));
    QVERIFY(dialogs_.calls.back().text.contains(QStringLiteral("exists already")));
    QVERIFY(Tree(folder) == before);
  }
};

QTEST_MAIN(DisableWindowTest)
#include "DisableWindowTest.moc"
