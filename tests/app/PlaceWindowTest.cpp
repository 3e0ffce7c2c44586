// The window keeps the user's place over the rebuild after Install, Remove, Undo and Renumber:
// the list as it was listed (all, searched, one aircraft from the tree), its style, the search
// and the selection; an install selects and shows its new variation, a removal the neighbour of
// the variation removed. Offscreen, with the scripted dialogs.
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app/MainWindow.h"
#include "catalogue/AircraftList.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBrowser.h"
#include "check/CheckCommand.h"
#include "common/Dialogs.h"
#include "common/GroupedListView.h"
#include "hbtest/AppPaths.h"
#include "hbtest/FleetFixture.h"
#include "install/InstallCommands.h"
#include "pages/PagesController.h"
#include "search/ListFilter.h"

using namespace hb;

namespace {

void WriteText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qWarning("cannot write %s", qPrintable(path));
  f.write(text);
}

}  // namespace

class PlaceWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString sim_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;
  int run_ = 0;

  MainWindow& Start() {
    window_.reset();
    const QString home = dir_.filePath(QStringLiteral("run%1").arg(++run_));
    QDir().mkpath(home + QStringLiteral("/data"));
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_STATE_HOME", (home + QStringLiteral("/state")).toUtf8());
    sim_ = fixture::WriteFleet(home + QStringLiteral("/fsx"));
    // A file with a gap in its numbers, for Renumber.
    WriteText(sim_ + QStringLiteral("/A08/aircraft.cfg"),
              "[General]\r\natc_type=Dornier\r\natc_model=228\r\n\r\n"
              "[fltsim.0]\r\ntitle=Dornier One\r\nui_manufacturer=Dornier\r\nui_type=228\r\n"
              "ui_variation=One\r\ntexture=One\r\n\r\n"
              "[fltsim.2]\r\ntitle=Dornier Two\r\nui_manufacturer=Dornier\r\nui_type=228\r\n"
              "ui_variation=Two\r\ntexture=Two\r\n");
    fixture::WriteSettings(hbtest::AppPathsIn(home).settingsFile, {sim_});
    dialogs_ = ScriptedDialogs();
    window_ = std::make_unique<MainWindow>(hbtest::AppPathsIn(home), dialogs_);
    window_->show();
    Rebuilt([&] { window_->Browser().Build(); });
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("main window not active");
    window_->Install().runTextureDialog = [](InstallTextureDialog&) { return int(QDialog::Accepted); };
    window_->Install().runAircraftDialog = [](InstallAircraftDialog&) { return int(QDialog::Accepted); };
    return *window_;
  }
  // Runs what starts a rebuild and waits for its end.
  bool Rebuilt(const std::function<void()>& action) {
    QSignalSpy ended(window_.get(), &MainWindow::buildEnded);
    action();
    return !ended.isEmpty() || ended.wait(30000);
  }

  AircraftList& List() const { return window_->Browser().List(); }
  const GroupedListModel* Model() const { return window_->aircraftList->ListModel(); }
  QString SelectedCaption() const {
    NodeRef ref;
    QString caption;
    return window_->Browser().SelectedItem(ref, caption) ? caption : QString();
  }
  // The captions of the items shown, in list order.
  QStringList Shown() const {
    QStringList out;
    for (int r = 0; r < Model()->rowCount(); ++r)
      if (const int item = Model()->ItemOfRow(r); item >= 0 && Model()->ItemShown(item))
        out << Model()->Caption(item);
    return out;
  }
  void Select(const QString& caption) {
    for (int i = 0; i < Model()->ItemCount(); ++i)
      if (Model()->Caption(i) == caption && Model()->ItemShown(i)) {
        window_->aircraftList->SelectItem(i);
        Q_EMIT window_->Browser().itemActivated();
        return;
      }
    QFAIL(qPrintable(QStringLiteral("no item %1 among %2").arg(caption, Shown().join(u'|'))));
  }
  QTreeWidgetItem* TreeNode(const QString& text) const {
    return window_->Browser().Tree().FindTreeNode(text);
  }
  // The page shows the selected variation.
  bool PageFollows() const {
    const auto selected = window_->Browser().Selected();
    return selected && window_->Pages().ShownItem() == selected;
  }
  void Search(const QString& text) {
    QTest::keyClicks(window_->searchBox, text);
    QTRY_VERIFY(!window_->Filter().Pending());
  }
  // An unpacked repaint for BOEING 737-800.
  QString TexturePackage() const {
    const QString pkg = dir_.filePath(QStringLiteral("pkg%1").arg(run_));
    WriteText(pkg + QStringLiteral("/texture.New/thumbnail.jpg"), "JPEG");
    WriteText(pkg + QStringLiteral("/readme.txt"),
              "[fltsim.x]\r\ntitle=BOEING 737-800 New\r\nui_manufacturer=BOEING\r\n"
              "ui_type=737-800\r\nui_variation=New\r\ntexture=New\r\n");
    return pkg + QStringLiteral("/readme.txt");
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(dir_.isValid()); }
  void cleanupTestCase() { window_.reset(); }

  void installAndRemoveInASearchedGallery() {
    MainWindow& w = Start();
    w.Browser().ShowAllAs(2);
    Search(QStringLiteral("boeing"));
    Select(QStringLiteral("BOEING 737-800 Bravo"));
    w.aircraftList->setFocus();

    dialogs_.files = {TexturePackage()};
    QVERIFY(Rebuilt([&] { w.Install().installTexture->trigger(); }));
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowDone"));
    // The new variation selected and shown; search, style and page as they were.
    QCOMPARE(SelectedCaption(), QStringLiteral("BOEING 737-800 New"));
    QVERIFY(PageFollows());
    QCOMPARE(w.pageBook->currentIndex(), 1);
    QCOMPARE(w.searchBox->text(), QStringLiteral("boeing"));
    QVERIFY(w.Filter().Active());
    QCOMPARE(w.Browser().ListSortMode(), 2);
    QVERIFY(w.aircraftList->hasFocus());

    // Remove Zulu, the first section: the rest of its file is renumbered, and the selection goes
    // to the item after it in the list (not to the section that now has its number).
    Select(QStringLiteral("BOEING 737-800 Zulu"));
    const QStringList before = Shown();
    const QString next = before.value(before.indexOf(QStringLiteral("BOEING 737-800 Zulu")) + 1);
    QVERIFY(!next.isEmpty() && !next.startsWith(QStringLiteral("BOEING 737-800")));
    dialogs_.yesNo = {true};
    QVERIFY(Rebuilt([&] { w.Install().removeTexture->trigger(); }));
    QCOMPARE(SelectedCaption(), next);
    QVERIFY(PageFollows());
    QVERIFY(!Shown().contains(QStringLiteral("BOEING 737-800 Zulu")));
    QCOMPARE(w.searchBox->text(), QStringLiteral("boeing"));
    QCOMPARE(w.Browser().ListSortMode(), 2);

    // Undo Remove: Zulu is back, the place stays.
    dialogs_.yesNo = {true};
    QVERIFY(Rebuilt([&] { w.Install().undo->trigger(); }));
    QVERIFY(Shown().contains(QStringLiteral("BOEING 737-800 Zulu")));
    QCOMPARE(SelectedCaption(), next);
    QCOMPARE(w.pageBook->currentIndex(), 1);
    QVERIFY(w.Filter().Active());
  }

  void oneAircraftFromTheTreeStaysListed() {
    MainWindow& w = Start();
    w.Browser().SetListStyle(1);
    QTreeWidgetItem* zeppelin = TreeNode(QStringLiteral("Zeppelin NT"));
    QVERIFY(zeppelin);
    w.aircraftTree->setCurrentItem(zeppelin);
    w.Browser().TreeClick();
    QCOMPARE(Model()->GroupCount(), 1);
    Select(QStringLiteral("Zeppelin NT Alpha"));

    dialogs_.yesNo = {true};
    QVERIFY(Rebuilt([&] { w.Install().removeTexture->trigger(); }));
    QCOMPARE(Shown(), (QStringList{QStringLiteral("Zeppelin NT "), QStringLiteral("Zeppelin NT Zulu")}));
    QCOMPARE(SelectedCaption(), QStringLiteral("Zeppelin NT Zulu"));
    QVERIFY(PageFollows());
    QCOMPARE(w.Browser().ListSortMode(), 1);
    QVERIFY(w.aircraftTree->currentItem());
    QCOMPARE(w.aircraftTree->currentItem()->text(0), QStringLiteral("Zeppelin NT"));

    // Undo Remove keeps that list; the variation put back is listed in it again.
    dialogs_.yesNo = {true};
    QVERIFY(Rebuilt([&] { w.Install().undo->trigger(); }));
    QCOMPARE(Model()->GroupCount(), 1);
    QCOMPARE(Shown().size(), 3);
    QCOMPARE(SelectedCaption(), QStringLiteral("Zeppelin NT Zulu"));

    // An aircraft installed from there: the list widens to show it, selected.
    const QString pkg = dir_.filePath(QStringLiteral("plane%1/Dash8").arg(run_));
    WriteText(pkg + QStringLiteral("/aircraft.cfg"),
              "[General]\r\natc_type=Dash\r\natc_model=8\r\n\r\n[fltsim.0]\r\ntitle=Dash 8 Q400\r\n"
              "ui_manufacturer=Dash\r\nui_type=8\r\nui_variation=Q400\r\ntexture=\r\n");
    dialogs_.files = {pkg + QStringLiteral("/aircraft.cfg")};
    QVERIFY(Rebuilt([&] { w.Install().installAircraft->trigger(); }));
    QCOMPARE(SelectedCaption(), QStringLiteral("Dash 8 Q400"));
    QVERIFY(PageFollows());
    QCOMPARE(w.pageBook->currentIndex(), 1);
  }

  void renumberFromTheReportChecksAgainAndKeepsTheSelection() {
    MainWindow& w = Start();
    // The simulator stops reading at the gap: Two is not listed yet.
    QVERIFY(!Shown().contains(QStringLiteral("Dornier 228 Two")));
    Select(QStringLiteral("Dornier 228 One"));
    w.Check().Start();
    w.Check().WaitForFinished();
    QVERIFY(w.Check().LastReport() && w.Check().LastReport()->renumber.size() == 1);
    dialogs_.yesNo = {true};
    QVERIFY(Rebuilt([&] { w.OpenLink(QStringLiteral("CheckRenumber:0")); }));
    if (w.Check().Running()) w.Check().WaitForFinished();
    QVERIFY(w.Check().LastReport());
    QVERIFY(w.Check().LastReport()->renumber.empty());
    QCOMPARE(w.pageBook->currentIndex(), 0);
    QVERIFY(Shown().contains(QStringLiteral("Dornier 228 Two")));
    QCOMPARE(SelectedCaption(), QStringLiteral("Dornier 228 One"));
    // The status bar names the file written.
    QCOMPARE(w.commandStatus->text(),
             QStringLiteral("Renumbered the [fltsim.N] sections of %1")
                 .arg(QDir::toNativeSeparators(sim_ + QStringLiteral("/A08/aircraft.cfg"))));
  }
};

QTEST_MAIN(PlaceWindowTest)
#include "PlaceWindowTest.moc"
