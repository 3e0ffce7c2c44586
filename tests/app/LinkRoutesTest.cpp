// Command dispatch: every tag, every link target, the navigation pane, the reload question
// and the manual, against a target that records what it was asked to do.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/LinkRoutes.h"
#include "common/Dialogs.h"
#include "hbtest/UrlOpener.h"

using namespace hb;

namespace {

class Recorder : public CommandTarget {
 public:
  QStringList calls;
  QString exeFolder = QStringLiteral("/nonexistent/");

  QWidget* Window() override { return nullptr; }
  void CloseMainWindow() override { calls << "Close"; }
  QString ExeFolder() const override { return exeFolder; }
  void PrintDetailView() override { calls << "Print"; }
  void ShowHomePage() override { calls << "ShowHomePage"; }
  void InitializeApplication() override { calls << "InitializeApplication"; }
  void ShowAbout() override { calls << "ShowAbout"; }
  void ShowAll() override { calls << "ShowAll"; }
  void SetListStyle(int style) override { calls << QStringLiteral("SetListStyle(%1)").arg(style); }
  void ShowOptions() override { calls << "ShowOptions"; }
  void CreateArchive(int mode) override { calls << QStringLiteral("CreateArchive(%1)").arg(mode); }
  void DetailViewObjectClick(const QString& onClick) override {
    calls << QStringLiteral("DetailViewObjectClick(%1)").arg(onClick);
  }
  void SetPageBook(int page) override { calls << QStringLiteral("APages=%1").arg(page); }
  void SetNavPage(int page) override { calls << QStringLiteral("Nav=%1").arg(page); }
  void FocusSearch() override { calls << "FocusSearch"; }
  void CheckCatalogue() override { calls << "CheckCatalogue"; }
  bool CheckReportLink(const QString& src) override {
    calls << QStringLiteral("CheckReportLink(%1)").arg(src);
    return true;
  }
};

}  // namespace

class CommandDispatchTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { dialogs_ = ScriptedDialogs(); }

  void handleMenu_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("1 Exit") << 1 << QStringList{"Close"};
    QTest::newRow("151 Print") << 151 << QStringList{"Print"};
    QTest::newRow("400 Home") << 400 << QStringList{"ShowHomePage"};
    QTest::newRow("500 About") << 500 << QStringList{"ShowAbout"};
    QTest::newRow("520 List") << 520 << QStringList{"SetListStyle(0)"};
    QTest::newRow("521 List with Images") << 521 << QStringList{"SetListStyle(1)"};
    QTest::newRow("522 Gallery") << 522 << QStringList{"SetListStyle(2)"};
    QTest::newRow("1000 Options") << 1000 << QStringList{"ShowOptions"};
    QTest::newRow("530 Search (Ctrl+F)") << 530 << QStringList{"FocusSearch"};
    QTest::newRow("1100 Check Catalogue") << 1100 << QStringList{"CheckCatalogue"};
    QTest::newRow("1820 Remove Texture") << 1820 << QStringList{"CreateArchive(1)"};
    QTest::newRow("3400 Open Aircraft Folder")
        << 3400 << QStringList{"DetailViewObjectClick(OpenAircraftFolder)"};
    QTest::newRow("1800 Install Aircraft") << 1800 << QStringList{};
    QTest::newRow("0 untagged entries") << 0 << QStringList{};
    QTest::newRow("102 not a menu tag") << 102 << QStringList{};
    QTest::newRow("9 Manual, missing") << 9 << QStringList{};
  }
  void handleMenu() {
    QFETCH(int, tag);
    QFETCH(QStringList, calls);
    Recorder target;
    HandleMenu(tag, target, dialogs_);
    QCOMPARE(target.calls, calls);
    QVERIFY(dialogs_.calls.empty());
  }

  void handleMenuReadsTheSendersTag() {
    QObject sender;
    SetTag(&sender, 522);
    Recorder target;
    HandleMenu(&sender, target, dialogs_);
    QCOMPARE(target.calls, QStringList{"SetListStyle(2)"});
  }

  void reloadAsksFirst_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("Yes reloads") << true << QStringList{"InitializeApplication"};
    QTest::newRow("No changes nothing") << false << QStringList{};
  }
  void reloadAsksFirst() {
    QFETCH(bool, answer);
    QFETCH(QStringList, calls);
    dialogs_.yesNo.push_back(answer);
    Recorder target;
    HandleMenu(kTagReload, target, dialogs_);
    QCOMPARE(target.calls, calls);
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(dialogs_.calls[0].kind, QStringLiteral("AskYesNo"));
    QCOMPARE(dialogs_.calls[0].title, QStringLiteral("Question"));
    QCOMPARE(dialogs_.calls[0].text, QStringLiteral("Do you really want to reload the database?"));
  }

  void hotSpot_data() {
    QTest::addColumn<QString>("src");
    QTest::addColumn<QStringList>("calls");
    const QStringList all0{"ShowAll", "SetListStyle(0)", "APages=1", "Nav=0"};
    const QStringList all1{"ShowAll", "SetListStyle(1)", "APages=1", "Nav=0"};
    const QStringList all2{"ShowAll", "SetListStyle(2)", "APages=1", "Nav=0"};
    QTest::newRow("list") << "ShowAircraftList" << all0;
    QTest::newRow("thumb") << "ShowAircraftList:Thumb" << all1;
    QTest::newRow("thumb, other case and blanks") << "  showaircraftlist:THUMB \t" << all1;
    QTest::newRow("gallery") << "ShowAircraftList:Gallerie" << all2;
    QTest::newRow("callsigns") << "Callsigns" << QStringList{"APages=2", "Nav=1"};
    QTest::newRow("options") << "OpenOptions" << QStringList{"ShowOptions"};
    QTest::newRow("manual, missing") << "Manual" << QStringList{};
    QTest::newRow("check catalogue") << " checkCatalogue " << QStringList{"CheckCatalogue"};
    QTest::newRow("a report link") << " CheckSelect:12 "
                                   << QStringList{"CheckReportLink(CheckSelect:12)"};
    QTest::newRow("unknown") << "ShowAircraftList:Other" << QStringList{};
    QTest::newRow("a web address") << "http://example.com/" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void hotSpot() {
    QFETCH(QString, src);
    QFETCH(QStringList, calls);
    Recorder target;
    bool handled = false;
    HTMLHotSpotClick(src, handled, target);
    QVERIFY(handled);
    QCOMPARE(target.calls, calls);
  }

  void navChange_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("Aircraft shows the list") << 0 << QStringList{"APages=1"};
    QTest::newRow("Airline Callsigns") << 1 << QStringList{"APages=2"};
    QTest::newRow("other page") << 2 << QStringList{};
  }
  void navChange() {
    QFETCH(int, page);
    QFETCH(QStringList, calls);
    Recorder target;
    NavChange(page, target);
    QCOMPARE(target.calls, calls);
  }

  void manualOpensTheFileBesideTheProgram() {
    hbtest::UrlOpener opened;
    QTemporaryDir dir;
    Recorder target;
    target.exeFolder = dir.path() + u'/';
    HandleMenu(kTagManual, target, dialogs_);
    QVERIFY(opened.urls.isEmpty());  // missing: nothing happens

    const QString manual = dir.filePath(QStringLiteral("Hangarbook_Manual_1_5.pdf"));
    QFile f(manual);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    HandleMenu(kTagManual, target, dialogs_);
    bool handled = false;
    HTMLHotSpotClick(QStringLiteral("manual"), handled, target);
    QCOMPARE(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(manual), QUrl::fromLocalFile(manual)}));
    QVERIFY(target.calls.isEmpty());
  }

 private:
  ScriptedDialogs dialogs_;
};

QTEST_MAIN(CommandDispatchTest)
#include "LinkRoutesTest.moc"
