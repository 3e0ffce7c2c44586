// The window's last word and its keys, offscreen: commands that found or opened nothing say so,
// those that wrote a file name it in the status bar; the welcome page warns of a missing
// simulator only when none is known; the list's menu, Edit Selected's fields, the search box and
// the detail form are reachable by keyboard and named for screen readers.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/MainWindow.h"
#include "archive/BackupCommand.h"
#include "archive/svt.h"
#include "bulkedit/EditSelectedCommand.h"
#include "catalogue/AircraftList.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBrowser.h"
#include "check/CheckCommand.h"
#include "common/Dialogs.h"
#include "common/GroupedListView.h"
#include "hbtest/AppPaths.h"
#include "hbtest/FleetFixture.h"
#include "hbtest/WebWait.h"
#include "hbtest/PageProbe.h"
#include "pages/PageView.h"
#include "pages/PagesController.h"
#include "search/ListFilter.h"

using namespace hb;
using hbtest::WaitFor;

namespace {

// Every accessible below iface (itself included) with that role and name.
int CountAccessible(QAccessibleInterface* iface, QAccessible::Role role, const QString& name,
                    int depth = 0) {
  if (!iface || depth > 40) return 0;
  int found = iface->role() == role && iface->text(QAccessible::Name) == name ? 1 : 0;
  for (int i = 0; i < iface->childCount(); ++i)
    found += CountAccessible(iface->child(i), role, name, depth + 1);
  return found;
}

QStringList MenuTexts(const QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) out << a->text();
  return out;
}

}  // namespace

class WordsAndKeysWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;
  int run_ = 0;

  // A window on a fleet written into folder (below it: SimObjects/...).
  MainWindow& Start(const QString& folder = QStringLiteral("fsx")) {
    window_.reset();
    const QString home = dir_.filePath(QStringLiteral("run%1").arg(++run_));
    const QString sim = fixture::WriteFleet(home + u'/' + folder);
    fixture::WriteSettings(hbtest::AppPathsIn(home).settingsFile, {sim});
    dialogs_ = ScriptedDialogs();
    window_ = std::make_unique<MainWindow>(hbtest::AppPathsIn(home), dialogs_);
    window_->show();
    QSignalSpy ended(window_.get(), &MainWindow::buildEnded);
    window_->Browser().Build();
    if (!ended.wait(30000)) qWarning("the build did not end");
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("main window not active");
    return *window_;
  }
  void SelectFirst() {
    window_->aircraftList->SelectItem(0);
    Q_EMIT window_->Browser().itemActivated();
  }
  QStringList Messages() const {
    QStringList out;
    for (const auto& c : dialogs_.calls)
      if (c.kind == QStringLiteral("ShowMessage")) out << c.title + QStringLiteral(": ") + c.text;
    return out;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // No simulator in the registry: an empty Wine prefix, no Steam below home.
    QDir().mkpath(dir_.filePath(QStringLiteral("wine")));
    qputenv("WINEPREFIX", dir_.filePath(QStringLiteral("wine")).toUtf8());
    qputenv("HOME", dir_.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
  }
  void cleanupTestCase() { window_.reset(); }

  // The registry knows no simulator: the warning stands only while no searched folder is one.
  void simulatorWarningOnlyWhenNoneIsKnown_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("warned");
    QTest::newRow("a simulator's SimObjects searched") << "fsx" << false;
    QTest::newRow("aircraft kept elsewhere") << "collection" << true;
  }
  void simulatorWarningOnlyWhenNoneIsKnown() {
    QFETCH(QString, folder);
    QFETCH(bool, warned);
    // The fleet's own folder is named SimObjects; "elsewhere" searches its aircraft folders
    // one by one, below a folder of another name.
    MainWindow& w = Start(folder);
    if (warned) {
      const QString sim = w.Catalog().SearchFolders.value(0);
      const QString moved = QFileInfo(sim).absolutePath() + QStringLiteral("/Hangar");
      QVERIFY(QDir().rename(sim, moved));
      fixture::WriteSettings(w.Paths().settingsFile, {moved});
      QSignalSpy ended(&w, &MainWindow::buildEnded);
      w.Browser().Build();
      QVERIFY(ended.wait(30000));
    }
    // The warning's look-up ends on a worker: the page may be shown again once it has.
    const auto warning = [&] {
      return hbtest::PageProbe(w.welcomeViewer).BodyText().contains(
          QStringLiteral("was not found on your computer"));
    };
    QVERIFY(WaitFor([&] {
      return hbtest::PageProbe(w.welcomeViewer).BodyText().contains(QStringLiteral("What you want to do today?")) &&
             warning() == warned;
    }));
    QCOMPARE(warning(), warned);
  }

  void commandsThatEndWithoutResultSaySo() {
    MainWindow& w = Start();
    // No manual beside the program.
    w.findChild<QAction*>(QStringLiteral("actManual"))->trigger();
    QCOMPARE(Messages().value(0),
             QStringLiteral("Manual: The manual %1 was not found.")
                 .arg(QDir::toNativeSeparators(w.Paths().exeFolder +
                                               QStringLiteral("Hangarbook_Manual_1_5.pdf"))));
    // The offscreen desktop has no program for folders.
    SelectFirst();
    w.Pages().openFolderAction()->trigger();
    QVERIFY2(Messages().value(1).startsWith(QStringLiteral(
                 "Open Folder: This desktop has no program set up to open folders. The folder is ")),
             qPrintable(Messages().value(1)));

    // Save as CSV names the file in the status bar.
    w.Check().Start();
    w.Check().WaitForFinished();
    const QString csv = dir_.filePath(QStringLiteral("report%1.csv").arg(run_));
    dialogs_.files = {csv};
    w.OpenLink(QStringLiteral("CheckSaveCsv"));
    QVERIFY(QFile::exists(csv));
    QCOMPARE(w.commandStatus->text(),
             QStringLiteral("Check report written to %1").arg(QDir::toNativeSeparators(csv)));

    // So does Backup Aircraft.
    svt::Initialize();
    QVERIFY(svt::Library().createArchive);
    SelectFirst();
    const QString archive = dir_.filePath(QStringLiteral("backup%1.svt").arg(run_));
    dialogs_.files = {archive};
    w.Backup().backupAircraftAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(archive), 20000);
    QTRY_COMPARE(w.commandStatus->text(),
                 QStringLiteral("Backup written to %1").arg(QDir::toNativeSeparators(archive)));
  }

  void listAndSearchByKeyboard() {
    MainWindow& w = Start();
    // Down from the search box enters the list, on its first variation.
    w.Browser().ShowAllAs(0);
    w.searchBox->setFocus();
    QTest::keyClicks(w.searchBox, QStringLiteral("boeing"));
    QTest::keyClick(w.searchBox, Qt::Key_Down);
    QVERIFY(w.Filter().Active());
    QVERIFY(w.aircraftList->hasFocus());
    QVERIFY(w.Browser().Selected().has_value());
    QVERIFY(w.Pages().ShownItem() == w.Browser().Selected());

    // The search box's clear button is named; the magnifier beside it is a working Search.
    auto* clear = w.searchBox->findChild<QToolButton*>();
    QVERIFY(clear);
    QCOMPARE(QAccessible::queryAccessibleInterface(clear)->text(QAccessible::Name),
             QStringLiteral("Clear search"));
    auto* magnifier = w.findChild<QToolButton*>(QStringLiteral("SearchButton"));
    QVERIFY(magnifier && magnifier->isEnabled());
    w.aircraftList->setFocus();
    magnifier->click();
    QVERIFY(w.searchBox->hasFocus());

    // The menu key opens the list's menu on its first entry: a screen reader reads it, and
    // every entry is an accessible menu item with its text.
    w.aircraftList->setFocus();
    // The menu key, as the platform hands it to the list.
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(1, 1), w.aircraftList->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(w.aircraftList, &byKey);
    QTRY_VERIFY(w.listMenu->isVisible());
    QCOMPARE(w.listMenu->activeAction(), w.Pages().openFolderAction());
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(w.listMenu);
    QVERIFY(menu);
    QCOMPARE(menu->text(QAccessible::Name), QStringLiteral("Aircraft list commands"));
    QCOMPARE(CountAccessible(menu, QAccessible::MenuItem, QStringLiteral("Remove Texture")), 1);
    w.listMenu->hide();

    // Install Aircraft is in the File menu too; the install entries have access keys.
    const QMenu* file = w.findChild<QMenu*>(QStringLiteral("mnuFile"));
    QVERIFY2(MenuTexts(file).contains(QStringLiteral("Install &Aircraft")), qPrintable(MenuTexts(file).join(u'|')));
    for (const QString& text : MenuTexts(w.listMenu)) QVERIFY2(text.contains(u'&'), qPrintable(text));

    // The detail form's fields are named as the page labels them.
    const hbtest::PageProbe detail(w.detailViewer);
    QVERIFY(WaitFor([&] { return !detail.Heading().isEmpty(); }));
    const int loads = w.detailViewer->LoadCount();
    w.Pages().DetailViewObjectClick(QStringLiteral("EditAircraft"));
    QVERIFY(WaitFor([&] { return w.detailViewer->LoadCount() > loads; }));
    QVERIFY(WaitFor([&] { return detail.IsEditForm(); }));
    QCOMPARE(detail.FieldAccessibleName(QStringLiteral("ui_variation")), QStringLiteral("ui_variation"));
    QCOMPARE(detail.FieldAccessibleName(QStringLiteral("description")), QStringLiteral("description"));
    w.Pages().DiscardEdits();
  }

  void editSelectedFieldsByKeyboard() {
    MainWindow& w = Start();
    w.aircraftList->setFocus();
    QTest::keyClick(w.aircraftList, Qt::Key_A, Qt::ControlModifier);
    bool checked = false;
    w.EditSelected().runDialog = [&](EditSelectedDialog& dlg) {
      dlg.show();
      QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&dlg);
      QLineEdit* manufacturer = dlg.Field(QStringLiteral("ui_manufacturer"));
      QLineEdit* type = dlg.Field(QStringLiteral("ui_type"));
      if (!manufacturer || !type) return int(QDialog::Rejected);
      // Each field is on the accessibility tree under its key's name, and in the tab order.
      // (Focus is asked of the dialog: offscreen, the window is not always made active.)
      [&] {
        QCOMPARE(CountAccessible(root, QAccessible::EditableText,
                                 QStringLiteral("New value of ui_manufacturer")),
                 1);
        QVERIFY(manufacturer->focusPolicy() & Qt::TabFocus);
        // Enter goes on to the next field; the form stays.
        manufacturer->setFocus();
        QTest::keyClicks(manufacturer, QStringLiteral("X"));
        QTest::keyClick(manufacturer, Qt::Key_Return);
        QCOMPARE(dlg.pages->currentIndex(), 0);
        QVERIFY(dlg.focusWidget() != manufacturer);
        QVERIFY(qobject_cast<QLineEdit*>(dlg.focusWidget()));
        // Back from the preview returns to the field last edited.
        manufacturer->setFocus();
        QCOMPARE(dlg.previewButton->text(), QStringLiteral("&Preview..."));
        QCOMPARE(dlg.backButton->text(), QStringLiteral("< &Back"));
        dlg.previewButton->click();
        QCOMPARE(dlg.pages->currentIndex(), 1);
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.previewTree));
        dlg.backButton->click();
        QCOMPARE(dlg.pages->currentIndex(), 0);
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(manufacturer));
        checked = true;
      }();
      return int(QDialog::Rejected);
    };
    w.EditSelected().editSelected->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(checked, 20000);
    QCOMPARE(w.EditSelected().undo->text(), QStringLiteral("&Undo Edit Selected"));
  }

  void questionButtonsHaveAccessKeys() {
    const std::unique_ptr<QMessageBox> box =
        MakeSaveDiscardCancelBox(nullptr, QStringLiteral("Question"), QStringLiteral("Leave?"));
    QCOMPARE(box->button(QMessageBox::Discard)->text(), QStringLiteral("&Discard"));
    QCOMPARE(box->button(QMessageBox::Save)->text(), QStringLiteral("&Save"));
    // A key typed on past the question lands on the button that writes nothing.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
  }
};

QTEST_MAIN(WordsAndKeysWindowTest)
#include "WordsAndKeysWindowTest.moc"
