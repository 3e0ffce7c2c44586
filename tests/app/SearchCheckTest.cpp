// The list's search box and Check Catalogue in the main window, offscreen: the filter in each
// list style, Ctrl+F and Escape, back to the tree's selection; the report's links (select,
// Renumber with its question, Save as CSV) and the rebuild after a renumber.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <optional>

#include "hbtest/FleetFixture.h"
#include "catalogue/AircraftList.h"
#include "catalogue/Catalogue.h"
#include "check/CheckCommand.h"
#include "common/Dialogs.h"
#include "common/GroupedListView.h"
#include "pages/PageView.h"
#if HB_WEBENGINE
#include "pages/WebPageView.h"
#endif
#include "hbtest/PageProbe.h"
#include "hbtest/WebWait.h"
#include "search/ListFilter.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "pages/PagesController.h"
#include "check/CheckCommand.h"
#include <QStackedWidget>
#include "common/NavPane.h"
#include "search/SearchIndex.h"
#include "files/files.h"
#include "hbtest/AppPaths.h"
#include "hbtest/WebWait.h"
#include "check/CheckReportPage.h"
#include <QToolBar>
#include <QToolButton>

using namespace hb;
using hbtest::WaitFor;

namespace {

QStringList Captions(const GroupedListView* view) {
  QStringList out;
  const GroupedListModel* m = view->ListModel();
  for (int r = 0; r < m->rowCount(); ++r) {
    if (m->IsHeaderRow(r))
      out << u'#' + m->data(m->index(r, 0)).toString();
    else
      out << m->Caption(m->ItemOfRow(r));
  }
  return out;
}

std::string Cfg(const std::string& type, const std::string& model,
                const std::vector<std::tuple<int, std::string, std::string>>& sections) {
  std::vector<fleet::Section> s{{"General", {{"atc_type", type}, {"atc_model", model}}}};
  for (const auto& [n, variation, title] : sections)
    s.push_back({"fltsim." + std::to_string(n),
                 {{"title", title}, {"ui_manufacturer", type}, {"ui_type", model},
                  {"ui_variation", variation}, {"texture", variation.substr(0, 3)},
                  {"model", ""}, {"atc_parking_codes", "X" + variation.substr(0, 2)}}});
  return fleet::CfgText(s);
}

}  // namespace

class SearchCheckTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString sim_;
  std::string a01_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;

  AppPaths Paths() const { return hbtest::AppPathsIn(dir_.path()); }

  void WriteFleet() {
    const std::string root = dir_.filePath("fsx/SimObjects").toStdString();
    a01_ = root + "/A01/aircraft.cfg";
    auto folders = [](std::vector<std::string> textures) {
      fleet::AircraftFolder a;
      for (const std::string& t : textures)
        a.thumbnails.push_back({"texture." + t + "/thumbnail.jpg", fleet::Thumb::Jpeg, 256, 128});
      a.folders.push_back("model");
      return a;
    };
    fleet::AircraftFolder a = folders({"Mex", "Swi", "Gap"});
    a.cfgText = Cfg("Boeing", "737", {{0, "Mexicana", "Boeing 737 Mexicana"},
                                      {1, "Swiss Zürich", "Boeing 737 Swiss"},
                                      {3, "Gap", "Boeing 737 Gap"}});
    fleet::WriteAircraft(root + "/A01", a);
    fleet::AircraftFolder b = folders({"Luf", "Swi"});
    b.cfgText = Cfg("Airbus", "A320", {{0, "Lufthansa", "Airbus A320 Lufthansa"},
                                      {1, "Swiss", "boeing 737 MEXICANA "}});
    fleet::WriteAircraft(root + "/A02", b);
    sim_ = QString::fromStdString(root);
  }

  MainWindow& Start() {
    window_.reset();
    fixture::WriteSettings(Paths().settingsFile, {sim_});
    window_ = std::make_unique<MainWindow>(Paths(), dialogs_);
    window_->show();
    QSignalSpy ended(window_.get(), &MainWindow::buildEnded);
    window_->Browser().Build();
    if (!ended.wait(30000)) qWarning("the build did not end");
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("main window not active");
    return *window_;
  }

#if HB_WEBENGINE
  // Runs code in the welcome viewer's isolated world and waits for its value.
  QVariant Js(MainWindow& w, const QString& code) {
    QVariant result;
    bool done = false;
    static_cast<WebPageView*>(w.welcomeViewer)->RunInApplicationWorld(code, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    if (!hbtest::WaitFor([&] { return done; })) qWarning("script timed out");
    return result;
  }
#endif

  // A click of the mouse on the report's link to href, where it stands in view.
  bool ClickLink(MainWindow& w, const QString& href) {
    const hbtest::PageProbe page(w.welcomeViewer);
#if HB_WEBENGINE
    // The middle of the link's first line (a finding's link may wrap).
    const QVariantList at =
        Js(w, QStringLiteral("(function(){var a=document.querySelector('a[href=\"%1\"]');"
                             "if(!a)return[];var r=a.getClientRects()[0];"
                             "return[r.left+r.width/2,r.top+r.height/2];})()")
                  .arg(href))
            .toList();
    if (at.size() != 2) return false;
    const QPoint pos(int(at[0].toDouble()), int(at[1].toDouble()));
#else
    const QPoint pos = page.LinkCentre(href);
#endif
    QWidget* target = page.ClickTarget();
    if (!target->rect().contains(pos)) return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, pos);
    return true;
  }

  // The report shown, loaded and taking clicks.
  bool ReportShown(MainWindow& w) {
    return hbtest::WaitFor([&] {
      return w.welcomeViewer->Prepared() && w.welcomeViewer->ReadyCount() > 0 &&
             hbtest::PageProbe(w.welcomeViewer).LinkCentre(QStringLiteral("CheckSaveCsv")) !=
                 QPoint(-1, -1);
    });
  }

  int ScrollY(MainWindow& w) { return w.welcomeViewer->ScrollPosition().y(); }

  void Type(MainWindow& w, const QString& text) {
    w.searchBox->clear();
    QTest::keyClicks(w.searchBox, text);
    // Coalesced: one run once the typing pauses.
    QVERIFY(w.Filter().Pending());
    QTRY_VERIFY(!w.Filter().Pending());
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The undo store and the trash of this run, never the user's.
    qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
  }
  void init() {
    WriteFleet();  // Renumber changes it
    dialogs_ = ScriptedDialogs();
  }
  void cleanup() {
    window_.reset();
  }

  void searchBoxIsNamedAndFocusedByCtrlF() {
    MainWindow& w = Start();
    QCOMPARE(w.searchBox->objectName(), QStringLiteral("searchBox"));
    QCOMPARE(w.searchBox->placeholderText(), QStringLiteral("Search"));
    QCOMPARE(w.searchBox->accessibleName(), QStringLiteral("Search"));
    QVERIFY(w.searchBox->isClearButtonEnabled());
    QCOMPARE(w.findChild<QAction*>(QStringLiteral("actFind"))->shortcut(), QKeySequence::Find);
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(w.pageBook->currentIndex(), 1);
    QTRY_VERIFY(w.searchBox->hasFocus());
  }

  // Wherever the user is (the welcome page, the callsigns, a list of one aircraft), Ctrl+F lists
  // every variation with the box focused, and typing there filters.
  void ctrlFFromAnyPageListsEverything_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("welcome page") << "welcome";
    QTest::newRow("callsign page") << "callsigns";
    QTest::newRow("one aircraft listed") << "aircraft";
  }
  void ctrlFFromAnyPageListsEverything() {
    QFETCH(QString, from);
    MainWindow& w = Start();
    w.aircraftTree->setCurrentItem(w.aircraftTree->topLevelItem(0)->child(0)->child(0));  // Airbus A320
    w.Browser().TreeClick();
    QCOMPARE(Captions(w.aircraftList).size(), 3);
    w.aircraftList->SelectItem(1);
    Q_EMIT w.Browser().itemActivated();
    NodeRef before;
    QString caption;
    QVERIFY(w.Browser().SelectedItem(before, caption));
    QWidget* focus = w.aircraftList;
    if (from == QLatin1String("welcome")) {
      w.Pages().ShowHomePage();
      // Into the page itself, where a user's click leaves the focus.
      focus = hbtest::PageProbe(w.welcomeViewer).ClickTarget();
    } else if (from == QLatin1String("callsigns")) {
      QVERIFY(w.OpenLink(QStringLiteral("Callsigns")));
      focus = w.callsignList;
    }
    focus->setFocus();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : focus;
    QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(w.pageBook->currentIndex(), 1);
    QCOMPARE(w.navPane->activePageIndex(), 0);
    QTRY_VERIFY(w.searchBox->hasFocus());
    QCOMPARE(Captions(w.aircraftList).size(), 2 + 4);
    NodeRef after;
    QVERIFY(w.Browser().SelectedItem(after, caption));  // still the same variation
    QCOMPARE(std::pair(after.SectionIndex, after.VariationIndex),
             std::pair(before.SectionIndex, before.VariationIndex));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zurich"));
    QTRY_VERIFY(!w.Filter().Pending());
    QCOMPARE(Captions(w.aircraftList), (QStringList{"#Boeing 737", "Boeing 737 Swiss Zürich"}));
  }

  void filterInEachStyle_data() {
    QTest::addColumn<int>("style");
    QTest::newRow("List") << 0;
    QTest::newRow("List with Images") << 1;
    QTest::newRow("Gallery") << 2;
  }
  void filterInEachStyle() {
    QFETCH(int, style);
    MainWindow& w = Start();
    w.Browser().styleAction(style)->trigger();
    const QStringList all = Captions(w.aircraftList);
    QCOMPARE(all.size(), 2 + 4);

    Type(w, QStringLiteral("zurich"));  // ui_variation "Swiss Zürich"
    QCOMPARE(Captions(w.aircraftList), (QStringList{"#Boeing 737", "Boeing 737 Swiss Zürich"}));
    QCOMPARE(w.Browser().ListSortMode(), style);
    QVERIFY(w.filterCount->isVisible());
    QCOMPARE(w.filterCount->text(), QStringLiteral("1 of 4 variations listed"));

    Type(w, QStringLiteral("  MEXICANA "));  // the title of a variation of each aircraft
    QCOMPARE(Captions(w.aircraftList), (QStringList{"#Airbus A320", "Airbus A320 Swiss", "#Boeing 737",
                                            "Boeing 737 Mexicana"}));
    Type(w, QStringLiteral("swiss xsw boeing"));  // parking code, type and title words
    QCOMPARE(Captions(w.aircraftList), (QStringList{"#Airbus A320", "Airbus A320 Swiss", "#Boeing 737",
                                            "Boeing 737 Swiss Zürich"}));
    Type(w, QStringLiteral("texture.luf"));
    QCOMPARE(Captions(w.aircraftList), (QStringList{"#Airbus A320", "Airbus A320 Lufthansa"}));
    Type(w, QStringLiteral("nothing-like-this"));
    QCOMPARE(Captions(w.aircraftList), QStringList());
    QCOMPARE(w.filterCount->text(), QStringLiteral("0 of 4 variations listed"));

    // Escape clears the box; no tree node is selected, so the list holds everything again.
    w.searchBox->setFocus();
    QTest::keyClick(w.searchBox, Qt::Key_Escape);
    QVERIFY(w.searchBox->text().isEmpty());
    QCOMPARE(Captions(w.aircraftList), all);
    QVERIFY(!w.filterCount->isVisible());
    QCOMPARE(w.Browser().ListSortMode(), style);
  }

  void aPasteIsCutWhereTheSearchStopsReading() {
    MainWindow& w = Start();
    w.searchBox->setFocus();
    QString pasted = QStringLiteral("lufthansa ");
    while (pasted.size() < 32 * 1024) pasted += QStringLiteral("a320 airbus ");
    w.searchBox->insert(pasted);  // what a paste does
    QCOMPARE(w.searchBox->text().size(), qsizetype(search::kMaxQueryChars));
    QTRY_VERIFY(!w.Filter().Pending());
    QCOMPARE(Captions(w.aircraftList), (QStringList{"#Airbus A320", "Airbus A320 Lufthansa"}));
  }

  // A search that hides the selected variation leaves the no-selection page; one that lists it
  // again brings back the selection and its page, and so does emptying the box, whether the
  // list then holds everything or the tree's aircraft again.
  void hiddenSelectionComesBackWithItsPage_data() {
    QTest::addColumn<bool>("fromTree");
    QTest::newRow("whole list") << false;
    QTest::newRow("an aircraft of the tree") << true;
  }
  void hiddenSelectionComesBackWithItsPage() {
    QFETCH(bool, fromTree);
    MainWindow& w = Start();
    if (fromTree) {
      QTreeWidgetItem* boeing = w.aircraftTree->topLevelItem(0)->child(1)->child(0);
      w.aircraftTree->setCurrentItem(boeing);
      w.Browser().TreeClick();
      QCOMPARE(Captions(w.aircraftList).size(), 1 + 2);  // its section 3 is never read
    }
    const GroupedListModel* m = w.aircraftList->ListModel();
    int swiss = -1;
    for (int i = 0; i < m->ItemCount(); ++i)
      if (m->Caption(i) == QStringLiteral("Boeing 737 Swiss Zürich")) swiss = i;
    QVERIFY(swiss >= 0);
    w.aircraftList->SelectItem(swiss);
    Q_EMIT w.Browser().itemActivated();
    NodeRef chosen;
    QString caption;
    QVERIFY(w.Browser().SelectedItem(chosen, caption));
    // The same variation (a refilled list numbers its pictures afresh).
    auto same = [&](const std::optional<NodeRef>& ref) {
      return ref && ref->SectionIndex == chosen.SectionIndex &&
             ref->VariationIndex == chosen.VariationIndex;
    };
    QVERIFY(same(w.Pages().ShownItem()));
    auto selected = [&]() -> QString {
      NodeRef ref;
      QString text;
      return w.Browser().SelectedItem(ref, text) && same(ref) ? text : QString();
    };
    Type(w, QStringLiteral("lufthansa"));
    QCOMPARE(selected(), QString());
    QVERIFY(!w.Pages().ShownItem());  // the no-selection page
    QVERIFY(!w.findChild<QAction*>(QStringLiteral("actOpenFolder"))->isEnabled());
    Type(w, QStringLiteral("mexicana"));  // still hidden
    QVERIFY(!w.Pages().ShownItem());
    Type(w, QStringLiteral("swiss"));
    QCOMPARE(selected(), QStringLiteral("Boeing 737 Swiss Zürich"));
    QVERIFY(same(w.Pages().ShownItem()));
    QVERIFY(w.findChild<QAction*>(QStringLiteral("actOpenFolder"))->isEnabled());

    Type(w, QStringLiteral("lufthansa"));
    QVERIFY(!w.Pages().ShownItem());
    w.searchBox->setFocus();
    QTest::keyClick(w.searchBox, Qt::Key_Escape);
    QCOMPARE(Captions(w.aircraftList).size(), fromTree ? 1 + 2 : 2 + 4);
    QCOMPARE(selected(), QStringLiteral("Boeing 737 Swiss Zürich"));
    QVERIFY(same(w.Pages().ShownItem()));

    // Another choice while it is hidden wins.
    Type(w, QStringLiteral("mexicana"));
    for (int i = 0; i < m->ItemCount(); ++i)
      if (m->ItemShown(i)) {
        w.aircraftList->SelectItem(i);
        break;
      }
    Q_EMIT w.Browser().itemActivated();
    Type(w, QStringLiteral("swiss"));
    QCOMPARE(selected(), QString());
  }

  void clearingReturnsToTheTreeSelection() {
    MainWindow& w = Start();
    QTreeWidgetItem* root = w.aircraftTree->topLevelItem(0);
    // The first aircraft node below its airtype group.
    QTreeWidgetItem* aircraft = root->child(0)->child(0);
    w.aircraftTree->setCurrentItem(aircraft);
    w.Browser().TreeClick();
    const QStringList listed = Captions(w.aircraftList);
    QCOMPARE(listed.size(), 3);  // Airbus A320 and its two variations
    Type(w, QStringLiteral("boeing"));
    QCOMPARE(Captions(w.aircraftList).size(), 2 + 3);
    w.searchBox->clear();  // as the clear button does
    QTRY_VERIFY(!w.Filter().Active());
    QCOMPARE(Captions(w.aircraftList), listed);
  }

  void checkReportLinksSelectRenumberAndSave() {
    const std::string before = *files::ReadFile(a01_);
    MainWindow& w = Start();
    QCOMPARE(w.Catalog().Index.Size(), std::size_t(4));
    QVERIFY(w.OpenLink(QStringLiteral(" checkcatalogue ")));  // the welcome page's link
    QVERIFY(w.Check().Running() || w.Check().LastReport());
    w.Check().WaitForFinished();
    QCOMPARE(w.pageBook->currentIndex(), 0);  // the report in the welcome viewer
    const check::Report& report = *w.Check().LastReport();
    QCOMPARE(report.Count(check::Kind::DuplicateTitle), 2);
    QCOMPARE(report.Count(check::Kind::UnreadSection), 1);
    QCOMPARE(int(report.renumber.size()), 1);

    // A duplicate's link lists its aircraft and selects it.
    int dup = -1;
    for (std::size_t i = 0; i < report.findings.size() && dup < 0; ++i)
      if (report.findings[i].kind == check::Kind::DuplicateTitle &&
          report.findings[i].title.startsWith(u'b'))
        dup = int(i);
    QVERIFY(dup >= 0);
    // Clicked on the report page itself, as the user does.
    const hbtest::PageProbe page(w.welcomeViewer);
    const QString link = QStringLiteral("CheckSelect:%1").arg(dup);
    QVERIFY(WaitFor([&] { return page.LinkCentre(link).x() >= 0; }));
    const QPoint at = page.LinkCentre(link);
    QTest::mouseMove(page.ClickTarget(), at);
    QTest::mouseClick(page.ClickTarget(), Qt::LeftButton, {}, at);
    QVERIFY(WaitFor([&] { return w.pageBook->currentIndex() == 1; }));
    NodeRef ref;
    QString caption;
    QVERIFY(w.Browser().SelectedItem(ref, caption));
    QCOMPARE(caption, QStringLiteral("Airbus A320 Swiss"));

    // Save as CSV through the seam.
    const QString csv = dir_.filePath("report.csv");
    dialogs_.files.push_back(csv);
    QVERIFY(w.OpenLink(QStringLiteral("CheckSaveCsv")));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().count("\r\n"), qsizetype(report.findings.size()) + 1);

    // Renumber: answered No, nothing changes; answered Yes, only the header changes and the
    // catalogue is rebuilt, now with the section that was never read.
    QVERIFY(w.OpenLink(QStringLiteral("CheckRenumber:0")));
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("AskYesNo"));
    QVERIFY2(dialogs_.calls.back().text.contains(": [fltsim.3]  ->  [fltsim.2]"),
             qPrintable(dialogs_.calls.back().text));
    QCOMPARE(*files::ReadFile(a01_), before);
    dialogs_.yesNo.push_back(true);
    QVERIFY(w.OpenLink(QStringLiteral("CheckRenumber:0")));
    std::string expected = before;
    expected.replace(expected.find("[fltsim.3]"), 10, "[fltsim.2]");
    QCOMPARE(*files::ReadFile(a01_), expected);
    QTRY_COMPARE(w.Catalog().Index.Size(), std::size_t(5));
  }

  // The summary's counts lead to their sections within the page; after a finding's link, Back
  // (Alt+Left, then the toolbar's button) shows the report again where it was left.
  void reportCountsJumpAndBackReturnsToThePlace() {
    MainWindow& w = Start();
    w.resize(760, 420);  // a viewer the report does not fit
    QVERIFY(w.OpenLink(QStringLiteral("CheckCatalogue")));
    w.Check().WaitForFinished();
    QVERIFY(ReportShown(w));
    QAction* back = w.findChild<QAction*>(QStringLiteral("actBack"));
    QVERIFY(back);
    QVERIFY(!back->isEnabled());  // nothing left yet
    QCOMPARE(back->shortcuts().value(0), QKeySequence(Qt::ALT | Qt::Key_Left));
    auto* button = qobject_cast<QToolButton*>(
        w.findChild<QToolBar*>(QStringLiteral("mainToolBar"))->widgetForAction(back));
    QVERIFY(button);

    // Each count's link lands its section's heading at the top (or the page at its end).
    const int last = int(check::Kind::NoThumbnail);
    QVERIFY(ClickLink(w, u'#' + check::SectionAnchor(check::Kind(last))));
    QTRY_VERIFY(ScrollY(w) > 0);
    const QString dupAnchor = check::SectionAnchor(check::Kind::DuplicateTitle);
    // Back up to the summary, as the user would scroll.
    const auto toTop = [&] {
      w.welcomeViewer->ScrollTo(QPoint());
      return hbtest::WaitFor([&] { return ScrollY(w) == 0; });
    };
#if HB_WEBENGINE
    const QString headingTop = QStringLiteral(
        "Math.round(document.getElementsByName('%1')[0].getBoundingClientRect().top)");
    const bool atEnd = [&] {
      return Js(w, QStringLiteral("Math.ceil(window.scrollY+window.innerHeight)>="
                                  "document.documentElement.scrollHeight"))
          .toBool();
    }();
    QVERIFY(atEnd || qAbs(Js(w, headingTop.arg(check::SectionAnchor(check::Kind(last)))).toInt()) <= 2);
    QVERIFY(toTop());
    QVERIFY(ClickLink(w, u'#' + dupAnchor));
    QTRY_VERIFY(qAbs(Js(w, headingTop.arg(dupAnchor)).toInt()) <= 2);  // at the top
#else
    QVERIFY(toTop());
    QVERIFY(ClickLink(w, u'#' + dupAnchor));
#endif
    QCOMPARE(w.pageBook->currentIndex(), 0);  // the same page, no other shown
    QTRY_VERIFY(ScrollY(w) > 0);
#if HB_WEBENGINE
    QTRY_COMPARE(ScrollY(w), Js(w, QStringLiteral("window.scrollY")).toInt());  // reported in full
#endif
    const int place = ScrollY(w);

    // A duplicate's link: the list with the variation; Back is on.
    const check::Report& report = *w.Check().LastReport();
    int dup = -1;
    for (std::size_t i = 0; i < report.findings.size() && dup < 0; ++i)
      if (report.findings[i].kind == check::Kind::DuplicateTitle) dup = int(i);
    QVERIFY(ClickLink(w, QStringLiteral("CheckSelect:%1").arg(dup)));
    QTRY_COMPARE(w.pageBook->currentIndex(), 1);
    QCOMPARE(ScrollY(w), place);  // the link stood in view: the click scrolled nothing
    QVERIFY(back->isEnabled());
    QVERIFY(w.aircraftList->hasFocus());
    const int loads = w.welcomeViewer->LoadCount();
    QTest::keyClick(w.aircraftList, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(w.pageBook->currentIndex(), 0);
    QVERIFY(!back->isEnabled());
    QVERIFY(hbtest::WaitFor([&] { return w.welcomeViewer->LoadCount() > loads; }));  // shown anew
    QVERIFY(hbtest::WaitFor([&] { return ScrollY(w) == place; }));
#if HB_WEBENGINE
    QCOMPARE(Js(w, QStringLiteral("window.scrollY")).toInt(), place);  // as the page has it
#endif

    // Again from a little higher up, with the toolbar's button.
    const int place2 = place - 3;
    w.welcomeViewer->ScrollTo(QPoint(0, place2));
    QTRY_COMPARE(ScrollY(w), place2);
    QVERIFY(ClickLink(w, QStringLiteral("CheckSelect:%1").arg(dup)));
    QTRY_COMPARE(w.pageBook->currentIndex(), 1);
    QCOMPARE(ScrollY(w), place2);
    w.Pages().ShowHomePage();  // another page took the viewer meanwhile
    const int loads2 = w.welcomeViewer->LoadCount();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(w.pageBook->currentIndex(), 0);
    QVERIFY(hbtest::WaitFor([&] { return w.welcomeViewer->LoadCount() > loads2; }));
    QVERIFY(ReportShown(w));
    QVERIFY(hbtest::WaitFor([&] { return ScrollY(w) == place2; }));
  }

  void renumberRefusedWhenTheFileChanged() {
    MainWindow& w = Start();
    w.Check().Start();
    w.Check().WaitForFinished();
    QCOMPARE(int(w.Check().LastReport()->renumber.size()), 1);
    const std::string changed = *files::ReadFile(a01_) + "\r\n; edited\r\n";
    {
      QFile f(QString::fromStdString(a01_));
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(changed.data(), qint64(changed.size()));
    }
    dialogs_.yesNo.push_back(true);
    QVERIFY(w.OpenLink(QStringLiteral("CheckRenumber:0")));
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowMessage"));
    QVERIFY(dialogs_.calls.back().text.contains("has changed since the check"));
    QCOMPARE(*files::ReadFile(a01_), changed);
  }
};

QTEST_MAIN(SearchCheckTest)
#include "SearchCheckTest.moc"
