// Edit Selected in the main window, offscreen: several variations selected in a searched list
// (Ctrl+A), the status bar's count, Ctrl+E, the write, the rebuild that keeps the search and
// the selection, and Edit > Undo Edit Selected by Ctrl+Z (and Redo by Ctrl+Y).
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "bulkedit/EditSelectedCommand.h"
#include "hbtest/AppPaths.h"
#include "hbtest/FleetFixture.h"
#include "catalogue/AircraftList.h"
#include "common/GroupedListView.h"
#include "search/ListFilter.h"

using namespace hb;

namespace {

// Binary mode keeps the CR LF pairs, which the byte comparisons and the search for "\r\n" below
// rely on. A file that cannot be opened reads as an empty string.
std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

class EditSelectedWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString sim_;
  ScriptedDialogs dialogs_;
  // Declared last, so it is destroyed before the dialogs and the temporary folder it works with.
  std::unique_ptr<MainWindow> window_;

  // Needs sim_ from initTestCase. The settings file is written before the window is constructed,
  // so the window can find the fleet folder in it. A timeout here only warns, because QVERIFY
  // returns without a value and cannot be used in a function that returns a reference.
  MainWindow& Start() {
    fixture::WriteSettings(hbtest::AppPathsIn(dir_.path()).settingsFile, {sim_});
    window_ = std::make_unique<MainWindow>(hbtest::AppPathsIn(dir_.path()), dialogs_);
    window_->show();
    // The spy exists before Build() starts, so the end of the build cannot slip past it.
    QSignalSpy ended(window_.get(), &MainWindow::buildEnded);
    window_->Browser().Build();
    if (!ended.wait(30000)) qWarning("the build did not end");
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("main window not active");
    return *window_;
  }
  // Walks the menu's own actions, so a match proves the entry really sits in that menu. Gives
  // nullptr when the menu or the entry is absent.
  QAction* ExtrasAction(const char* name) const {
    const QMenu* extras = window_->menuBar()->findChild<QMenu*>(QStringLiteral("mnuExtras"));
    for (QAction* a : extras ? extras->actions() : QList<QAction*>())
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Set before any window exists, so that state looked up through this variable lands in the
    // temporary folder.
    qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
    sim_ = fixture::WriteFleet(dir_.filePath(QStringLiteral("fsx")));
  }
  void cleanupTestCase() {
    window_.reset();
  }

  void editSearchedSelectionKeepsItThroughTheRebuild() {
    MainWindow& w = Start();
    QVERIFY(!w.EditSelected().editSelected->isEnabled());
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);  // the list page, into the box
    QTest::keyClicks(w.searchBox, QStringLiteral("boeing"));
    // The filter is applied with a delay; counting rows earlier could still see the unfiltered
    // list.
    QTRY_VERIFY(!w.Filter().Pending());
    int listed = 0;
    // Header rows are part of rowCount() but are no variations, so each adds 0 and every other row
    // adds 1.
    for (int r = 0; r < w.aircraftList->ListModel()->rowCount(); ++r)
      listed += !w.aircraftList->ListModel()->IsHeaderRow(r);
    // More than two makes it a real multiple selection; fewer than the whole fleet proves that the
    // search narrowed the list.
    QVERIFY(listed > 2 && listed < fixture::kVariations);
    w.aircraftList->setFocus();
    QTest::keyClick(w.aircraftList, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.Browser().List().SelectedCount(), listed);
    QVERIFY(w.selectedCount->isVisible());
    QCOMPARE(w.selectedCount->text(), QStringLiteral("%1 selected").arg(listed));
    QVERIFY(w.EditSelected().editSelected->isEnabled());
    QCOMPARE(ExtrasAction("actEditSelected"), w.EditSelected().editSelected);

    const QString a01 = sim_ + QStringLiteral("/A01/aircraft.cfg");
    const std::string before = ReadFile(a01);
    int rows = 0;
    // Takes the place of running the dialog: fills the field, clicks the buttons and hands back
    // the dialog's result. The row count is copied out because the dialog is only reachable in
    // here.
    w.EditSelected().runDialog = [&](EditSelectedDialog& dlg) {
      rows = int(dlg.rows().size());
      QLineEdit* field = dlg.Field(QStringLiteral("ui_manufacturer"));
      if (!field) return int(QDialog::Rejected);
      field->selectAll();
      // Replaces the old value, since the whole text is selected first.
      field->insert(QStringLiteral("Boeing Company"));
      dlg.previewButton->click();
      dlg.writeButton->click();
      return dlg.result();
    };
    // One spy serves all three rebuilds. Each wait() counts only signals that arrive while it
    // waits, so a rebuild must end after its key click has returned.
    QSignalSpy rebuilt(&w, &MainWindow::buildEnded);
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(rebuilt.wait(30000));
    QVERIFY(rows > 0);
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowDone"));
    QVERIFY(ReadFile(a01).find("ui_manufacturer=Boeing Company\r\n") != std::string::npos);
    // The rebuilt catalogue shows the new values, the search and the selection as they were.
    QCOMPARE(w.searchBox->text(), QStringLiteral("boeing"));
    QVERIFY(w.Filter().Active());
    QCOMPARE(w.pageBook->currentIndex(), 1);
    QCOMPARE(w.Browser().List().SelectedCount(), listed);
    QVERIFY(w.aircraftList->ListModel()->Caption(w.aircraftList->SelectedItem()).startsWith(
        QStringLiteral("Boeing Company")));

    // Edit > Undo Edit Selected by Ctrl+Z: put back, rebuilt with the selection again; Ctrl+Y
    // writes it again.
    const std::string edited = ReadFile(a01);
    QAction* undo = w.findChild<QAction*>(QStringLiteral("actUndo"));
    QVERIFY(undo && undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("&Undo Edit Selected"));
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(rebuilt.wait(30000));
    QCOMPARE(ReadFile(a01), before);
    QCOMPARE(w.Browser().List().SelectedCount(), listed);
    // The edit was the only step, so nothing is left to undo.
    QVERIFY(!undo->isEnabled());
    QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(rebuilt.wait(30000));
    QCOMPARE(ReadFile(a01), edited);
    QCOMPARE(w.Browser().List().SelectedCount(), listed);

    // One selected: the status bar says nothing more than today.
    w.aircraftList->SelectItem(w.aircraftList->SelectedItem());
    // A single selection hides the label altogether instead of showing "1 selected".
    QVERIFY(!w.selectedCount->isVisible());
  }
};

QTEST_MAIN(EditSelectedWindowTest)
#include "EditSelectedWindowTest.moc"
