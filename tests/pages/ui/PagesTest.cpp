// The welcome page, the detail page, its edit form, the new thumbnail and printing, driven
// through the real viewer (offscreen) with a main-window context of our own.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#if HB_TEST_PDF
#include <QPdfDocument>
#endif
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#if HB_TEST_NETWORK
#include <QTcpServer>
#endif
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QVBoxLayout>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "pages/PageView.h"
#if !HB_WEBENGINE
#include <QTextBrowser>
#include <QTextCursor>

#include "pages/TextPageView.h"
#endif
#include "pages/PagesController.h"
#include "files/files.h"
#include "text/inifile.h"
#include "hbtest/Images.h"
#include "hbtest/PageProbe.h"
#include "hbtest/QtFiles.h"
#include "hbtest/UrlOpener.h"
#include "hbtest/WebWait.h"

using namespace hb;

using hbtest::JpegBytes;
using hbtest::ReadAll;
using hbtest::WaitFor;
using hbtest::WriteAll;

namespace {

// What the main window gives the controller: its widgets, catalogue, settings and selection.
class FakeContext {
 public:
  explicit FakeContext(const QString& settingsPath) : settings(settingsPath.toStdString()) {
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    apages = new QStackedWidget(&window);
    apages->setObjectName(QStringLiteral("pageBook"));
    html = CreatePageView();
    html->setObjectName(QStringLiteral("welcomeViewer"));
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    detail = CreatePageView();
    detail->setObjectName(QStringLiteral("detailViewer"));
    listLayout->addWidget(detail);
    apages->addWidget(html);
    apages->addWidget(list);
    layout->addWidget(apages);
  }

  bool SelectedItem(NodeRef& r, QString& c) const {
    if (!selected) return false;
    r = ref;
    c = caption;
    return true;
  }

  QWidget window;
  QStackedWidget* apages;
  PageView* html;
  PageView* detail;
  Catalogue catalogue;
  ini::IniFile settings;
  QStringList callsigns;
  bool selected = true;
  NodeRef ref{0, 0, 3};
  QString caption = QStringLiteral("Boeing 737-800 Red & White");
  std::vector<std::pair<int, QImage>> replaced;
};

// Windows-1252 text (é is 0xE9), CR LF, a banner line, a quoted value, an inline comment, a
// description using the simulator's "\n".
const QByteArray kCfg =
    "Banner line of the vendor\r\n"
    "[fltsim.0]\r\n"
    "title=Boeing 737-800 Red\r\n"
    "texture=Red\r\n"
    "ui_manufacturer=Boeing\r\n"
    "ui_variation=\"Red & White\"\r\n"
    "description=First line\\nSecond <b>line</b> caf\xE9\r\n"
    "atc_airline = Speedbird ; inline comment\r\n"
    "atc_id=G-ABCD\r\n"
    "atc_flight_number=1<2 & \"x\" > 'y' &amp;\r\n"
    "\r\n"
    "[fltsim.1]\r\n"
    "title=Boeing 737-800 Blue\r\n"
    "texture=Blue\r\n"
    "\r\n"
    "[General]\r\n"
    "atc_type=BOEING\r\n"
    "atc_model=B738\r\n"
    "Category=airplane\r\n";

QByteArray Replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to) {
  const qsizetype at = bytes.indexOf(from);
  if (at < 0) return {};
  return bytes.replace(at, from.size(), to);
}

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

class TestPages : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<FakeContext> ctx_;
  std::unique_ptr<PagesController> pages_;
  ScriptedDialogs dialogs_;
  QString cfg_;       // the file on disk: Aircraft.cfg
  QString thumb_;     // texture.Red/thumbnail.jpg

  hbtest::PageProbe Welcome() const { return hbtest::PageProbe(ctx_->html); }
  hbtest::PageProbe Detail() const { return hbtest::PageProbe(ctx_->detail); }

  void SetField(const QString& name, const QString& value) { QVERIFY(Detail().SetField(name, value)); }
  QVariant FieldValue(const QString& name) { return Detail().FieldValue(name); }

  // Clicks the button whose onclick text is command, as the user would, and waits for the page
  // it leads to.
  bool ClickButton(const QString& command) {
    return Detail().Loads([&] { Detail().ClickButton(command); });
  }

  bool IsEditPage() { return Detail().IsEditForm(); }

  void Screenshot(PageView* view, const QString& name) {
    const QString folder = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    ctx_->apages->setCurrentIndex(view == ctx_->html ? 0 : 1);
    Wait(300);  // let the compositor show the last frame
    view->grab().save(folder + '/' + name + ".png");
  }

  void ShowDetail(int mode) {
    QVERIFY(Detail().Loads([&] { pages_->ShowAircraftPage(mode); }));
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(WriteAll(dir_.filePath("settings.ini"), "[Global]\r\n"));
    ctx_ = std::make_unique<FakeContext>(dir_.filePath("settings.ini"));
    FakeContext* ctx = ctx_.get();
    CommandContext context;
    context.window = &ctx->window;
    context.dialogs = &dialogs_;
    context.selection = [ctx] {
      Selection s;
      NodeRef r;
      if (ctx->SelectedItem(r, s.caption)) s.current = r;
      return s;
    };
    pages_ = std::make_unique<PagesController>(context, ctx->catalogue, ctx->settings, ctx->html,
                                               ctx->detail);
    connect(pages_.get(), &PagesController::thumbnailReplaced, pages_.get(),
            [ctx](int index, const QImage& image) { ctx->replaced.emplace_back(index, image); });
    pages_->simulatorPath = [](QStringList&) { return QStringLiteral("/sim/"); };
    pages_->LookUpSimulator();
    // The window shows its Home page when the pages ask for it.
    connect(pages_.get(), &PagesController::homePageWanted, ctx_->apages,
            [ctx] { ctx->apages->setCurrentIndex(0); });
    connect(ctx_->detail, &PageView::objectClick, pages_.get(), &PagesController::DetailViewObjectClick);
    ctx_->window.show();
    ctx_->apages->setCurrentIndex(1);
    ctx_->html->Prepare();
    ctx_->detail->Prepare();
  }

  void cleanupTestCase() {
    pages_.reset();
    ctx_.reset();
  }

  // A fresh aircraft folder and catalogue for every test.
  void init() {
    dialogs_ = ScriptedDialogs();
    files::SetWriteFaultForTesting(nullptr);
    const QString air = dir_.filePath(QStringLiteral("Boeing 737 #1%"));
    QDir(air).removeRecursively();
    QVERIFY(QDir().mkpath(air + "/texture.Red"));
    QVERIFY(QDir().mkpath(air + "/texture.Blue"));
    cfg_ = air + "/Aircraft.cfg";
    thumb_ = air + "/texture.Red/thumbnail.jpg";
    QVERIFY(WriteAll(cfg_, kCfg));
    QVERIFY(WriteAll(thumb_, JpegBytes(160, 90, QColor(200, 30, 30))));
    QVERIFY(WriteAll(dir_.filePath("settings.ini"), "[Global]\r\n"));
    ctx_->settings.Reload();

    Catalogue& cat = ctx_->catalogue;
    cat.Clear();
    cat.SearchFolders = QStringList{dir_.path()};
    TreeNode* aircraft = cat.Database.AddChild(&cat.Database);
    aircraft->Name = u"aircraft";
    aircraft->AddAttribute(u"airtype", u"BOEING");
    aircraft->AddAttribute(u"airmodel", u"B738");
    aircraft->AddAttribute(u"aircategory", u"airplane");
    for (int n = 0; n < 2; ++n) {
      TreeNode* v = aircraft->AddChild(aircraft);
      v->Name = u"airprop";
      // The catalogue names the file in lower case; on disk it is Aircraft.cfg.
      v->AddAttribute(u"FileName", QString(air + "/aircraft.cfg").toStdU16String());
      v->AddAttribute(u"FileGroupIndex", n == 0 ? u"0" : u"1");
      v->Data = cat.Adopt(CreateAirData(air + "/aircraft.cfg", n == 0 ? "Red" : "Blue"));
    }
    ctx_->ref = NodeRef{0, 0, 3};
    ctx_->selected = true;
    ctx_->replaced.clear();
  }

  void welcomePage_data() {
    QTest::addColumn<bool>("setUp");
    QTest::newRow("no notices") << true;
    QTest::newRow("three notices") << false;
  }
  void welcomePage() {
    QFETCH(bool, setUp);
    if (setUp) {
      ctx_->settings.WriteString("Global", "CSCallsign", cfg_.toStdString());
      pages_->simulatorPath = [](QStringList&) { return QStringLiteral("/sim/"); };
      pages_->LookUpSimulator();
    } else {
      ctx_->catalogue.SearchFolders.clear();
      // A folder is no callsign file.
      ctx_->settings.WriteString("Global", "CSCallsign", dir_.path().toStdString());
      pages_->simulatorPath = [](QStringList&) { return QStringLiteral("  "); };
      pages_->LookUpSimulator();
    }
    QVERIFY(Welcome().Loads([&] { pages_->ShowHomePage(); }));
    QCOMPARE(ctx_->apages->currentIndex(), 0);
    const QStringList& log = Log().LogLines();
    QVERIFY(log.last().endsWith(QLatin1StringView("Assign Page to HTML")));
    QVERIFY(log[log.size() - 3].endsWith(QLatin1StringView("Executing Home Page")));

    const QStringList notices = Welcome().Notices();
    QCOMPARE(notices, setUp ? QStringList() : (QStringList{"Notice:", "Notice:", "Warning:"}));
    // Pictures and the style sheet come through the viewer's scheme.
    QCOMPARE(Welcome().NaturalSize(0).width(), 600);
    QCOMPARE(Welcome().HeadingColour(), QColor(29, 82, 164));
    if (!setUp) QCOMPARE(Welcome().NaturalSize(1).width(), 24);
    Screenshot(ctx_->html, setUp ? "welcome" : "welcome-notices");
  }

  // The simulator folder is looked up on a worker when asked (once per build), never each time
  // the welcome page is shown; a page asked for before the answer is shown when it comes.
  void welcomePageWaitsForOneLookUpOffTheUiThread() {
    struct State {
      std::mutex mutex;
      std::condition_variable released;
      bool open = false;
      int calls = 0;
      bool onUiThread = false;
    };
    auto state = std::make_shared<State>();
    QThread* ui = QThread::currentThread();
    pages_->simulatorPath = [state, ui](QStringList& notes) {
      std::unique_lock<std::mutex> lock(state->mutex);
      ++state->calls;
      state->onUiThread = QThread::currentThread() == ui;
      state->released.wait(lock, [&] { return state->open; });
      notes << QStringLiteral("a note from the look-up");
      return QStringLiteral("/sim/");
    };
    pages_->LookUpSimulator();
    const int loads = ctx_->html->LoadCount();
    pages_->ShowHomePage();
    QCOMPARE(ctx_->apages->currentIndex(), 0);
    QTest::qWait(200);
    QCOMPARE(ctx_->html->LoadCount(), loads);  // still waiting for the answer
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->open = true;
      state->released.notify_all();
    }
    QVERIFY(WaitFor([&] { return ctx_->html->LoadCount() > loads; }));
    QVERIFY(Log().LogLines().join('\n').contains(QLatin1StringView("a note from the look-up")));
    for (int i = 0; i < 3; ++i) QVERIFY(Welcome().Loads([&] { pages_->ShowHomePage(); }));
    std::lock_guard<std::mutex> lock(state->mutex);
    QCOMPARE(state->calls, 1);
    QVERIFY(!state->onUiThread);
  }

  void welcomeLinksReportTheirRawTarget() {
    pages_->simulatorPath = [](QStringList&) { return QString(); };
    pages_->LookUpSimulator();
    QVERIFY(Welcome().Loads([&] { pages_->ShowHomePage(); }));
    QSignalSpy spy(ctx_->html, &PageView::hotSpotClick);
    const int loads = ctx_->html->LoadCount();
    Welcome().ActivateEveryLink();
    QVERIFY(WaitFor([&] { return (spy.size()) == (8); }));
    QStringList targets;
    for (const auto& args : spy) targets << args.at(0).toString();
    QCOMPARE(targets, (QStringList{"OpenOptions", "Manual", "ShowAircraftList", "ShowAircraftList:Thumb",
                                   "ShowAircraftList:Gallerie", "Callsigns", "OpenOptions",
                                   "CheckCatalogue"}));

    // A real mouse click on a link (on its bold text) reaches the same signal; the viewer
    // follows nothing.
    const QPoint at = Welcome().LinkCentre(QStringLiteral("Callsigns"));
    QVERIFY(at.x() >= 0);
    QWidget* target = Welcome().ClickTarget();
    QVERIFY(target);
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QVERIFY(WaitFor([&] { return (spy.size()) == (9); }));
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Callsigns"));
    Wait(300);
    QCOMPARE(ctx_->html->LoadCount(), loads);
  }

  void nothingLeavesTheViewer() {
#if HB_TEST_NETWORK
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/x.png").arg(server.serverPort());
#else
    const QString remote = QStringLiteral("http://127.0.0.1:9/x.png");
#endif
    const QString page = QStringLiteral(
        "<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body><img src=\"%1\">"
        "<img src=\"%2\"><img src=\"%3\"><img src=\"@pictures\\html_images_air1\">"
        "<a href=\"%1\" onclick=\"document.title='clicked'\">x</a>"
        "<script>document.title='ran'</script></body></html>")
        .arg(remote, QUrl::fromLocalFile(thumb_).toString(),
             QString::fromLatin1(PageView::FileUrl(thumb_).toEncoded()));
    QVERIFY(Welcome().Loads([&] { pages_->AssignPage(ctx_->html, page); }));
    QSignalSpy spy(ctx_->html, &PageView::hotSpotClick);
    Welcome().ActivateEveryLink();
    QVERIFY(WaitFor([&] { return (spy.size()) == (1); }));
    Wait(300);
#if HB_TEST_NETWORK
    QVERIFY(!server.hasPendingConnections());
#endif
    // The page's own scripts and handlers never run.
    QCOMPARE(Welcome().Title(), QString());
    // A remote picture and a file: URL are refused; the same file through the viewer's own URL
    // is shown.
    QCOMPARE(Welcome().NaturalSize(0).width(), 0);
    QCOMPARE(Welcome().NaturalSize(1).width(), 0);
    QCOMPARE(Welcome().NaturalSize(2).width(), 160);
    // A resource source keeps only its last component.
    QCOMPARE(Welcome().NaturalSize(3).width(), 32);
  }

  void noSelectionPage() {
    ctx_->selected = false;
    for (int mode : {0, 1}) {
      const qint64 before = Log().LineCount();
      ShowDetail(mode);
      QCOMPARE(Detail().Heading(), QStringLiteral("No aircraft has been selected"));
      QCOMPARE(Detail().FolderLine(), QStringLiteral("Please selected an aircraft"));
      const QStringList log = Log().LinesSince(before);
      QVERIFY(log.first().endsWith(QLatin1StringView("Trying ShowAircraft")));
      QVERIFY(!log.join('\n').contains(QLatin1StringView("Executing ShowAircraft")));
    }
    // Every command does nothing.
    dialogs_.yesNo.push_back(true);
    pages_->DetailViewObjectClick(QStringLiteral("EditAircraft:Save"));
    pages_->DetailViewObjectClick(QStringLiteral("ChangeThumbnail"));
    QVERIFY(dialogs_.calls.empty());
    Screenshot(ctx_->detail, "no-selection");
  }

  void detailPage() {
    ShowDetail(0);
    QVERIFY(Log().LogLines().join('\n').contains(QLatin1StringView("Executing ShowAircraft with SX=0 NX=0")));
    QCOMPARE(Detail().Heading(), ctx_->caption);
    QCOMPARE(Detail().FolderLine(), QFileInfo(thumb_).path() + '/');
    QCOMPARE(Detail().NaturalSize(0).width(), 160);
    const QStringList general = Detail().ValueCells();
    QVERIFY(general.size() >= 4);
    const QStringList expectedGeneral{"Boeing", "B738", "airplane",
                                      QString::fromUtf8("First line\nSecond <b>line</b> café")};
    QCOMPARE(general.mid(0, 4), expectedGeneral);
    const QStringList labels = Detail().LabelCells();
    QCOMPARE(labels, (QStringList{"Manufacturer", "Type", "Categorie", "title", "texture",
                                  "ui_manufacturer", "ui_variation", "atc_airline", "atc_id",
                                  "atc_flight_number"}));
    QCOMPARE(general.mid(4), (QStringList{"Boeing 737-800 Red", "Red", "Boeing", "Red & White",
                                          "Speedbird ; inline comment", "G-ABCD",
                                          "1<2 & \"x\" > 'y' &amp;"}));
    const QStringList buttons = Detail().ButtonCaptions();
    QCOMPARE(buttons, (QStringList{"Open Folder", "Edit Aircraft", "Change Thumbnail"}));
    Screenshot(ctx_->detail, "detail");
  }

  void editPageAndCancel() {
    ShowDetail(0);
    QVERIFY(ClickButton("EditAircraft"));
    QVERIFY(IsEditPage());
    QCOMPARE(FieldValue("description").toString(), QString::fromUtf8("First line\nSecond <b>line</b> café"));
    QCOMPARE(FieldValue("ui_variation").toString(), QStringLiteral("Red & White"));
    // Every value comes back from the form exactly as it was read.
    std::optional<QStringList> lines;
    ctx_->detail->FormLines([&](const QStringList& l) { lines = l; });
    QVERIFY(WaitFor([&] { return lines.has_value(); }));
    const QStringList expected{QString::fromUtf8("description=First line\nSecond <b>line</b> café"),
                               "title=Boeing 737-800 Red", "texture=Red", "ui_manufacturer=Boeing",
                               "ui_variation=Red & White", "atc_airline=Speedbird ; inline comment",
                               "atc_id=G-ABCD", "atc_flight_number=1<2 & \"x\" > 'y' &amp;"};
    QCOMPARE(*lines, expected);
#if !HB_WEBENGINE
    // The native buttons and fields: named for their captions and keys, in page order, and Tab
    // goes from one field to the next.
    const QList<QWidget*> controls = static_cast<TextPageView*>(ctx_->detail)->Controls();
    QStringList names;
    for (QWidget* control : controls) names << control->accessibleName();
    QCOMPARE(names, (QStringList{"Save", "Cancel", "description", "title", "texture", "ui_manufacturer",
                                 "ui_variation", "atc_airline", "atc_id", "atc_flight_number"}));
    ctx_->apages->setCurrentIndex(1);
    ctx_->window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ctx_->window));
    controls[2]->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), controls[2]);
    QTest::keyClick(controls[2], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), controls[3]);
    // Each lies on its own place in the text, corner to corner: one drawn off it covers other
    // text (the description box once stood half its height up, over the General table).
    QTextBrowser* browser = static_cast<TextPageView*>(ctx_->detail)->Browser();
    const auto placeAt = [browser](const QPoint& point) {
      const int at = browser->cursorForPosition(point).position();
      QStringList names;
      for (int p : {at - 1, at}) {
        QTextCursor c(browser->document());
        c.setPosition(std::max(0, p + 1));
        if (c.charFormat().isImageFormat()) names << c.charFormat().toImageFormat().name();
      }
      return names;
    };
    for (int i = 0; i < controls.size(); ++i) {
      const QRect box = controls[i]->geometry().adjusted(2, 2, -2, -2);
      const QString place = QStringLiteral("hb-control:%1").arg(i);
      QVERIFY2(placeAt(box.topLeft()).contains(place), qPrintable(controls[i]->accessibleName()));
      QVERIFY2(placeAt(box.bottomRight()).contains(place), qPrintable(controls[i]->accessibleName()));
    }
#endif
    Screenshot(ctx_->detail, "edit");
    SetField("atc_id", "CHANGED");
    QVERIFY(ClickButton("EditAircraft:Cancel"));
    QVERIFY(!IsEditPage());
    QCOMPARE(ReadAll(cfg_), kCfg);
    QVERIFY(dialogs_.calls.empty());
  }

  void descriptionEmptyOrAbsent() {
    QVERIFY(WriteAll(cfg_, Replaced(kCfg, "First line\\nSecond <b>line</b> caf\xE9", "")));
    ShowDetail(0);
    QCOMPARE(Detail().ValueCells().value(3, QStringLiteral("missing")), QString());
    // Variation 1 has no description key: the text area offers "No description".
    ctx_->ref = NodeRef{0, 1, 4};
    ShowDetail(1);
    QCOMPARE(FieldValue("description").toString(), QStringLiteral("No description"));
  }

  // No file or no section: "No description", no Details rows, the rest of the page as usual.
  void missingFileOrSection_data() {
    QTest::addColumn<bool>("fileGone");
    QTest::newRow("file missing") << true;
    QTest::newRow("section missing") << false;
  }
  void missingFileOrSection() {
    QFETCH(bool, fileGone);
    if (fileGone)
      QVERIFY(QFile::remove(cfg_));
    else
      QVERIFY(WriteAll(cfg_, Replaced(kCfg, "[fltsim.0]", "[fltsim.9]")));
    ShowDetail(0);
    QCOMPARE(Detail().Heading(), ctx_->caption);
    const QStringList values = Detail().ValueCells();
    QCOMPARE(values, (QStringList{"Boeing", "B738", "airplane", "No description"}));
  }

  // Every save compares the whole file: only the changed values differ.
  void save_data() {
    QTest::addColumn<QStringList>("edits");  // name, value, name, value, ...
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("one value, Yes") << QStringList{"atc_id", "D-EFGH"} << true
                                    << Replaced(kCfg, "atc_id=G-ABCD", "atc_id=D-EFGH");
    QTest::newRow("answered No") << QStringList{"atc_id", "D-EFGH"} << false << kCfg;
    QTest::newRow("nothing changed") << QStringList{} << true << kCfg;
    QTest::newRow("equals sign and blanks")
        << QStringList{"atc_airline", "   a=b = c  "} << true
        << Replaced(kCfg, "Speedbird ; inline comment", "a=b = c");
    QTest::newRow("HTML characters")
        << QStringList{"title", "<b>\"Red\" & 'White'</b> &amp; <script>x</script>"} << true
        << Replaced(kCfg, "title=Boeing 737-800 Red\r", "title=<b>\"Red\" & 'White'</b> &amp; <script>x</script>\r");
    QTest::newRow("line breaks in the description")
        << QStringList{"description", "One\nTwo <i>\u00e9</i>\n"} << true
        << Replaced(kCfg, "First line\\nSecond <b>line</b> caf\xE9", "One\\nTwo <i>\xE9</i>\\n");
    QTest::newRow("two keys, quoted one untouched")
        << QStringList{"texture", "Green", "atc_id", "X"} << true
        << Replaced(Replaced(kCfg, "texture=Red", "texture=Green"), "atc_id=G-ABCD", "atc_id=X");
  }
  void save() {
    QFETCH(QStringList, edits);
    QFETCH(bool, answer);
    QFETCH(QByteArray, expected);
    QVERIFY(!expected.isEmpty());
    ShowDetail(1);
    for (int i = 0; i + 1 < edits.size(); i += 2) SetField(edits[i], edits[i + 1]);
    dialogs_.yesNo.push_back(answer);
    QVERIFY(ClickButton("EditAircraft:Save"));
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(dialogs_.calls[0].title, QStringLiteral("Question"));
    QCOMPARE(dialogs_.calls[0].text, QStringLiteral("Do you really want to change this aircraft? Note: Only "
                                                    "the selected variation of this aircraft will be changed."));
    QCOMPARE(ReadAll(cfg_), expected);
    QVERIFY(!IsEditPage());
    // The page is read afresh from the file.
    if (answer && edits.size() == 2 && edits[0] == "atc_id")
      QVERIFY(Detail().BodyText().contains(edits[1]));
  }

  void fieldNamedInOtherCase() {
    ShowDetail(1);
    QVERIFY(Detail().RenameField(QStringLiteral("atc_id"), QStringLiteral("ATC_ID")));
    SetField("ATC_ID", "UPPER");
    dialogs_.yesNo.push_back(true);
    QVERIFY(ClickButton("EditAircraft:Save"));
    QCOMPARE(ReadAll(cfg_), Replaced(kCfg, "atc_id=G-ABCD", "atc_id=UPPER"));
  }

  void keyRemovedBeforeSaveIsNotAdded() {
    ShowDetail(1);
    const QByteArray without = Replaced(kCfg, "atc_id=G-ABCD\r\n", "");
    QVERIFY(WriteAll(cfg_, without));
    SetField("atc_id", "NEW");
    SetField("texture", "Green");
    dialogs_.yesNo.push_back(true);
    QVERIFY(ClickButton("EditAircraft:Save"));
    QCOMPARE(ReadAll(cfg_), Replaced(without, "texture=Red", "texture=Green"));
  }

  void vanishedFileIsReported() {
    ShowDetail(1);
    QVERIFY(QFile::remove(cfg_));
    dialogs_.yesNo.push_back(true);
    QVERIFY(ClickButton("EditAircraft:Save"));
    QCOMPARE(dialogs_.calls.size(), size_t(2));
    QCOMPARE(dialogs_.calls[1].kind, QStringLiteral("ShowMessage"));
    QVERIFY(dialogs_.calls[1].text.contains(QLatin1StringView("aircraft.cfg")));
    QVERIFY(!QFile::exists(cfg_));
    QVERIFY(!IsEditPage());
  }

  void refusedWriteKeepsTheForm() {
    ShowDetail(1);
    SetField("atc_id", "KEPT");
    files::SetWriteFaultForTesting([](const std::string&) { return false; });
    dialogs_.yesNo.push_back(true);
    const int loads = ctx_->detail->LoadCount();
    QVERIFY(Detail().ClickButton(QStringLiteral("EditAircraft:Save")));
    QVERIFY(WaitFor([&] { return (dialogs_.calls.size()) == (size_t(2)); }));
    files::SetWriteFaultForTesting(nullptr);
    QCOMPARE(dialogs_.calls[1].kind, QStringLiteral("ShowMessage"));
#ifdef Q_OS_WIN
    // Windows finds the file under any letter case, so the path says it as asked for.
    const Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif
    QVERIFY2(dialogs_.calls[1].text.contains(cfg_, pathCase), qPrintable(dialogs_.calls[1].text));
    Wait(300);
    QCOMPARE(ctx_->detail->LoadCount(), loads);
    QCOMPARE(FieldValue("atc_id").toString(), QStringLiteral("KEPT"));
    QCOMPARE(ReadAll(cfg_), kCfg);
  }

  // A value longer than the 2,047-byte read is edited and written whole.
  void longValueIsWrittenWhole() {
    const QByteArray longText(4125, 'd');
    const QByteArray withLong = Replaced(kCfg, "First line\\nSecond <b>line</b> caf\xE9", longText);
    QVERIFY(WriteAll(cfg_, withLong));
    ShowDetail(1);
    QCOMPARE(FieldValue("description").toString().size(), 4125);
    SetField("description", "ab" + QString::fromLatin1(longText));
    dialogs_.yesNo.push_back(true);
    QVERIFY(ClickButton("EditAircraft:Save"));
    QCOMPARE(ReadAll(cfg_), Replaced(withLong, longText, "ab" + longText));
  }

  // Characters the file's encoding cannot hold refuse the save; a UTF-8 file takes them.
  void charactersTheFileCannotHold_data() {
    QTest::addColumn<bool>("utf8");
    QTest::newRow("Windows-1252") << false;
    QTest::newRow("UTF-8") << true;
  }
  void charactersTheFileCannotHold() {
    QFETCH(bool, utf8);
    const QString typed = QString::fromUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA\xE2\x86\x92\xE2\x82\xAC");  // Łódź→€
    const QByteArray start = utf8 ? Replaced(kCfg, "caf\xE9", "caf\xC3\xA9") : kCfg;
    QVERIFY(WriteAll(cfg_, start));
    ShowDetail(1);
    SetField("title", typed);
    dialogs_.yesNo.push_back(true);
    if (utf8) {
      QVERIFY(ClickButton("EditAircraft:Save"));
      QCOMPARE(ReadAll(cfg_), Replaced(start, "title=Boeing 737-800 Red\r", "title=" + typed.toUtf8() + "\r"));
      return;
    }
    const int loads = ctx_->detail->LoadCount();
    QVERIFY(Detail().ClickButton(QStringLiteral("EditAircraft:Save")));
    QVERIFY(WaitFor([&] { return dialogs_.calls.size() == size_t(2); }));
    QCOMPARE(dialogs_.calls[1].kind, QStringLiteral("ShowMessage"));
    const QString message = dialogs_.calls[1].text;
    QVERIFY2(message.contains(QLatin1StringView("\"title\"")), qPrintable(message));
    QVERIFY2(message.contains(QString::fromUtf8("\xC5\x81\xC5\xBA\xE2\x86\x92")), qPrintable(message));
    Wait(300);
    QCOMPARE(ctx_->detail->LoadCount(), loads);  // the form stays as typed
    QCOMPARE(FieldValue("title").toString(), typed);
    QCOMPARE(ReadAll(cfg_), start);
  }

  // A texture value climbing out of the aircraft folder: Change Thumbnail writes nothing.
  void thumbnailOutsideTheAircraftFolderIsRefused() {
    const QString air = QFileInfo(cfg_).path();
    QVERIFY(QDir().mkpath(air + "/texture..."));
    const QString outside = dir_.filePath("outside");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(WriteAll(cfg_, Replaced(kCfg, "texture=Red", "texture=../../outside")));
    TreeNode* v = ctx_->catalogue.Variation(0, 0);
    v->Data = ctx_->catalogue.Adopt(CreateAirData(air + "/aircraft.cfg", "../../outside"));
    QVERIFY(ctx_->catalogue.AirData(0, 0)->ThumbnailFile.isEmpty());
    const QString chosen = dir_.filePath("chosen.jpg");
    QVERIFY(WriteAll(chosen, JpegBytes(640, 480, Qt::darkGreen)));
    dialogs_.files.push_back(chosen);
    pages_->DetailViewObjectClick(QStringLiteral("ChangeThumbnail"));
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(dialogs_.calls[0].kind, QStringLiteral("ShowMessage"));
    QVERIFY(!QFile::exists(outside + "/thumbnail.jpg"));
    QVERIFY(ctx_->replaced.empty());
  }

  void changeThumbnail_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QSize>("size");  // of thumbnail.jpg afterwards
    QTest::newRow("jpeg") << JpegBytes(640, 480, Qt::darkGreen) << QSize(200, 150);
    QTest::newRow("1000 x 3") << JpegBytes(1000, 3, Qt::darkGreen) << QSize(200, 1);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    QImage(50, 50, QImage::Format_RGB32).save(&b, "png");
    QTest::newRow("not a jpeg") << png << QSize(160, 90);
  }
  void changeThumbnail() {
    QFETCH(QByteArray, picture);
    QFETCH(QSize, size);
    ShowDetail(0);
    const QString chosen = dir_.filePath("chosen.jpg");
    QVERIFY(WriteAll(chosen, picture));
    dialogs_.files.push_back(chosen);
    QVERIFY(ClickButton("ChangeThumbnail"));
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(dialogs_.calls[0].kind, QStringLiteral("OpenFile"));
    QCOMPARE(QImageReader(thumb_).size(), size);
    QCOMPARE(ctx_->replaced.size(), size_t(1));
    QCOMPARE(ctx_->replaced[0].first, 3);
    // The page shows the file now on disk, not a picture the renderer kept.
    QCOMPARE(Detail().NaturalSize(0).width(), size.width());
  }

  void changeThumbnailCancelledDoesNothing() {
    ShowDetail(0);
    const QByteArray before = ReadAll(thumb_);
    const int loads = ctx_->detail->LoadCount();
    pages_->DetailViewObjectClick(QStringLiteral(" changethumbnail "));
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(ReadAll(thumb_), before);
    QVERIFY(ctx_->replaced.empty());
    QCOMPARE(ctx_->detail->LoadCount(), loads);
  }

  void openFolderAndNewThumbnail() {
    hbtest::UrlOpener catcher;
    const QString air = QFileInfo(cfg_).path() + '/';
    // Variation 1 has no thumbnail: its aircraft folder opens.
    ctx_->ref = NodeRef{0, 1, 4};
    pages_->DetailViewObjectClick(QStringLiteral("OpenAircraftFolder"));
    // A new thumbnail in its existing texture folder, then its texture folder opens.
    dialogs_.files.push_back(thumb_);
    ShowDetail(0);
    QVERIFY(ClickButton("ChangeThumbnail"));
    QVERIFY(ctx_->catalogue.AirData(0, 1)->HasThumbnail);
    QCOMPARE(QImageReader(air + "texture.Blue/thumbnail.jpg").size(), QSize(200, 112));
    pages_->DetailViewObjectClick(QStringLiteral("OpenAircraftFolder"));
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(air), QUrl::fromLocalFile(air + "texture.Blue/")}));
  }

  void printToPdfFile() {
    ShowDetail(0);
    // A cancelled dialog prints nothing.
    QSignalSpy spy(pages_.get(), &PagesController::printFinished);
    dialogs_.print.push_back(false);
    pages_->Print();
    QCOMPARE(dialogs_.calls.size(), size_t(1));
    QCOMPARE(spy.size(), 0);

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    const QString pdf = dir_.filePath("page.pdf");
    printer->setOutputFileName(pdf);
    pages_->PrintTo(printer);
    QVERIFY(WaitFor([&] { return (spy.size()) == (1); }));
    QVERIFY(spy[0][0].toBool());
    QVERIFY(ReadAll(pdf).startsWith("%PDF"));
#if HB_TEST_PDF
    QPdfDocument doc;
    QCOMPARE(doc.load(pdf), QPdfDocument::Error::None);
    QCOMPARE(doc.pageCount(), 1);
    const QSizeF a4 = QPageSize(QPageSize::A4).sizePoints();
    QVERIFY(qAbs(doc.pagePointSize(0).width() - a4.width()) < 2);
    QVERIFY(qAbs(doc.pagePointSize(0).height() - a4.height()) < 2);
#endif

    // A viewer asked to print before its page has loaded prints that page once it is there.
    {
      std::unique_ptr<PageView> fresh(CreatePageView());
      fresh->SetPage(QStringLiteral("<p>Printed before it was shown</p>"));
      QByteArray bytes;
      bool done = false;
      fresh->PrintToPdf([&](const QByteArray& b) { bytes = b; done = true; },
                        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
      QVERIFY(WaitFor([&] { return done; }));
      QVERIFY(bytes.startsWith("%PDF"));
    }

    // The path of a real printer: the page drawn onto the printer itself.
    const QString drawn = dir_.filePath("drawn.pdf");
    auto second = std::make_shared<QPrinter>(QPrinter::HighResolution);
    second->setOutputFormat(QPrinter::PdfFormat);
    second->setOutputFileName(drawn);
    std::optional<bool> printed;
    ctx_->detail->PrintOn(second, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                              QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter),
                          [&](bool ok) { printed = ok; });
    QVERIFY(WaitFor([&] { return printed.has_value(); }));
    QVERIFY(*printed);
    QVERIFY(ReadAll(drawn).startsWith("%PDF"));
#if HB_TEST_PDF
    QPdfDocument doc2;
    QCOMPARE(doc2.load(drawn), QPdfDocument::Error::None);
    QCOMPARE(doc2.pageCount(), 1);
#endif

    const QString folder = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    if (!folder.isEmpty() && !QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
      QDir().mkpath(folder);
      QProcess::execute("pdftoppm", {"-png", "-r", "80", "-singlefile", pdf, folder + "/printed"});
    }
  }

  // A large thumbnail is scaled down to leave the text its room, keeping its proportions; a
  // small one is never enlarged; a missing one shows nothing. A blank heading names the title.
  void thumbnailFitsTheViewer_data() {
    QTest::addColumn<QSize>("picture");
    QTest::newRow("1024 x 512") << QSize(1024, 512);
    QTest::newRow("640 x 480") << QSize(640, 480);
    QTest::newRow("160 x 90") << QSize(160, 90);
  }
  void thumbnailFitsTheViewer() {
    QFETCH(QSize, picture);
    QVERIFY(WriteAll(thumb_, JpegBytes(picture.width(), picture.height(), QColor(30, 90, 200))));
    ShowDetail(0);
    const int natural = Detail().NaturalSize(0).width();
    const QSize shown = Detail().ShownSize(0);
    const int width = shown.width(), height = shown.height();
    const int viewer = Detail().ViewerWidth(), text = Detail().TextColumnWidth();
    QCOMPARE(natural, picture.width());
    QVERIFY2(width <= viewer / 2 && width <= natural, qPrintable(QString::number(width)));
    QVERIFY(qAbs(width * picture.height() - height * picture.width()) <= picture.width());
    if (picture.width() <= viewer * 0.4) QCOMPARE(width, natural);
    QVERIFY2(text >= viewer / 2, qPrintable(QStringLiteral("%1 of %2").arg(text).arg(viewer)));
    Screenshot(ctx_->detail, QStringLiteral("detail-%1x%2").arg(picture.width()).arg(picture.height()));
  }

  void noThumbnailShowsNothingAndABlankHeadingTheTitle() {
    ctx_->ref = NodeRef{0, 1, 4};  // texture.Blue has no thumbnail.jpg
    ctx_->caption = QStringLiteral("  ");
    ShowDetail(0);
    ctx_->caption = QStringLiteral("Boeing 737-800 Red & White");
    QCOMPARE(Detail().ShownSize(0).width(), 0);
    QCOMPARE(Detail().Heading(), QStringLiteral("Boeing 737-800 Blue"));
  }

#if HB_TEST_PDF  // the printed pages are read back through Qt Pdf
  // The printed page holds the variation's content in dark text: no buttons.
  void printedPageHoldsContentOnly() {
    QVERIFY(WriteAll(thumb_, JpegBytes(1024, 512, QColor(30, 90, 200))));
    ShowDetail(0);
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    const QString pdf = dir_.filePath("content.pdf");
    printer->setOutputFileName(pdf);
    QSignalSpy spy(pages_.get(), &PagesController::printFinished);
    pages_->PrintTo(printer);
    QVERIFY(WaitFor([&] { return spy.size() == 1; }));
    QPdfDocument doc;
    QCOMPARE(doc.load(pdf), QPdfDocument::Error::None);
    const QString text = doc.getAllText(0).text();
    for (const char* button : {"Open Folder", "Edit Aircraft", "Change Thumbnail"})
      QVERIFY2(!text.contains(QLatin1StringView(button)), button);
    QVERIFY(text.contains(QLatin1StringView("Speedbird")));
    // The folder line: dark ink where it stands.
    const QString folder = QFileInfo(thumb_).path() + '/';
    const qsizetype at = text.indexOf(folder.left(20));
    QVERIFY2(at >= 0, qPrintable(text.left(300)));
    const QRectF where = doc.getSelectionAtIndex(0, int(at), 20).boundingRectangle();
    const QImage ink = doc.render(0, doc.pagePointSize(0).toSize() * 2);
    QImage page(ink.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawImage(0, 0, ink);
    int darkest = 255;
    const QRect r = QRectF(where.topLeft() * 2, where.size() * 2).toAlignedRect() & page.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) darkest = std::min(darkest, qGray(page.pixel(x, y)));
    QVERIFY2(darkest < 80, qPrintable(QString::number(darkest)));
    const QString shots = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    if (!shots.isEmpty() && !QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
      QDir().mkpath(shots);
      QProcess::execute("pdftoppm", {"-png", "-r", "80", "-singlefile", pdf, shots + "/printed-content"});
    }
  }

  // Printed with 2 cm margins and without backgrounds: a black block prints as nothing, the
  // banner under it starts 2 cm from the paper's edge.
  void printHasMarginsAndNoBackgrounds() {
    QString lines;
    for (int i = 0; i < 12; ++i) lines += QStringLiteral("&nbsp;<br>");
    QVERIFY(Detail().Loads([&] {
      pages_->AssignPage(ctx_->detail, QStringLiteral(
          "<html><body style=\"margin:0\"><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" "
          "bgcolor=\"#000000\" style=\"background:#000\"><tr><td>%1</td></tr></table>"
          "<img src=\"@html_images_toplogo\"></body></html>").arg(lines));
    }));
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    const QString pdf = dir_.filePath("layout.pdf");
    printer->setOutputFileName(pdf);
    QSignalSpy spy(pages_.get(), &PagesController::printFinished);
    pages_->PrintTo(printer);
    QVERIFY(WaitFor([&] { return spy.size() == 1; }));
    QVERIFY(spy[0][0].toBool());
    QPdfDocument doc;
    QCOMPARE(doc.load(pdf), QPdfDocument::Error::None);
    // One pixel a point; 2 cm is 56.7 points. The renderer leaves unprinted paper transparent:
    // lay it on white.
    const QImage ink = doc.render(0, doc.pagePointSize(0).toSize());
    QImage page(ink.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawImage(0, 0, ink);
    QRect inked;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 235) inked |= QRect(x, y, 1, 1);
    QVERIFY(!inked.isEmpty());
    QVERIFY2(inked.left() >= 55 && inked.left() <= 60, qPrintable(QString::number(inked.left())));
    // The block (twelve lines) printed nothing; the banner comes under it.
    QVERIFY2(inked.top() > 57 + 60, qPrintable(QString::number(inked.top())));
    QVERIFY(inked.width() > 300);
  }
#endif
};

int main(int argc, char** argv) {
  PageView::RegisterScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestPages test;
  return QTest::qExec(&test, argc, argv);
}

#include "PagesTest.moc"
