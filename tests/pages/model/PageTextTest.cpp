// Page text without a viewer: resources, the welcome page, the detail page and its edit form,
// and the new thumbnail.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "catalogue/Catalogue.h"
#include "common/EventLog.h"
#include "pages/PageText.h"
#include "resources/Resources.h"
#include "pages/Thumbnail.h"
#include "files/files.h"
#include "hbtest/Images.h"
#include "hbtest/QtFiles.h"

using namespace hb;
using namespace hb::pages;

using hbtest::JpegBytes;
using hbtest::ReadAll;
using hbtest::TurnedJpegBytes;
using hbtest::WriteAll;

TEST(PageResources, EveryTemplateEndsEachLineWithCrLfAndIsLogged) {
  for (const char* name : {"html_welcome", "HTML_DETAIL", "Html_NoSelected", "html_css"}) {
    const QString text = LoadResourceText(QString::fromLatin1(name));
    ASSERT_FALSE(text.isEmpty()) << name;
    EXPECT_TRUE(text.endsWith(QLatin1StringView("\r\n"))) << name;
    // No bare LF or CR anywhere: every line end is CR LF.
    EXPECT_EQ(text.count(u'\n'), text.count(QLatin1StringView("\r\n"))) << name;
    EXPECT_EQ(text.count(u'\r'), text.count(QLatin1StringView("\r\n"))) << name;
    EXPECT_TRUE(Log().LogLines().last().endsWith(QLatin1StringView("Resource Access to ") +
                                                 QLatin1StringView(name)));
  }
  EXPECT_THROW(LoadResourceText(QStringLiteral("html_nothing")), ResourceError);
}

TEST(PageResources, TemplatesHoldEachPlaceholderOnce) {
  const QString detail = LoadResourceText(QStringLiteral("html_detail"));
  for (const char* p : {"{AIRCRAFT_NAME}", "{AIRCRAFT_FOLDER}", "{AIRCRAFT_THUMB}",
                        "{AIRCRAFT_THUMB_NAME}", "{BUTTONS}", "{AIR_C0}", "{AIR_C1}", "{AIR_C2}",
                        "{DESCRIPTION}", "{AIR_USER}"})
    EXPECT_EQ(detail.count(QLatin1StringView(p)), 1) << p;
  EXPECT_EQ(detail.count(QLatin1StringView("{BUTTONS2}")), 0);
  EXPECT_EQ(detail.count(QLatin1StringView("{CAPTION}")), 0);
  EXPECT_EQ(LoadResourceText(QStringLiteral("html_welcome")).count(QLatin1StringView("{WARNMSG}")), 1);
}

TEST(PageResources, PicturesHaveTheirKindAndSize) {
  struct Case { const char* name; const char* format; QSize size; };
  for (const Case& c : {Case{"html_images_toplogo", "jpeg", {600, 128}},
                        Case{"html_images_air1", "jpeg", {32, 21}},
                        Case{"html_images_warn0", "gif", {24, 24}},
                        Case{"html_images_air0", "jpeg", {123, 84}}}) {
    const auto bytes = resources::Find(QString::fromLatin1(c.name));
    ASSERT_TRUE(bytes) << c.name;
    QBuffer buf;
    buf.setData(*bytes);
    QImageReader reader(&buf);
    EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name;
    const QImage img = reader.read();
    EXPECT_FALSE(img.isNull()) << c.name;
    EXPECT_EQ(img.size(), c.size) << c.name;
  }
}

TEST(PageResources, RequestFileServesOnlyAtSources) {
  const QByteArray css = *resources::Find(QStringLiteral("HTML_CSS"));
  const QByteArray air1 = *resources::Find(QStringLiteral("HTML_IMAGES_AIR1"));
  struct Case { const char16_t* source; const QByteArray* expected; };
  for (const Case& c : {Case{u"@html_css", &css}, Case{u"@HTML_CSS", &css},
                        Case{u"@Html_Css", &css}, Case{u"@images\\html_images_air1", &air1},
                        Case{u"@a\\b:c\\html_images_air1", &air1}, Case{u"@x:html_css", &css},
                        Case{u"html_css", nullptr}, Case{u"@html_nothing", nullptr},
                        Case{u"@", nullptr}, Case{u"", nullptr}, Case{u"@html_css\\", nullptr},
                        Case{u"@../pages/HTML_CSS", nullptr}}) {
    const auto got = HtmlViewRequestFile(QStringView(c.source));
    if (c.expected) {
      ASSERT_TRUE(got) << QString::fromUtf16(c.source).toStdString();
      EXPECT_EQ(*got, *c.expected);
    } else {
      EXPECT_FALSE(got) << QString::fromUtf16(c.source).toStdString();
    }
  }
}

TEST(PageText, FillTemplateDoesNotRescanInsertedText) {
  const QString out = FillTemplate(u"<{A}|{B}|{C}|{x}>",
                                   {{QStringLiteral("A"), QStringLiteral("{B}")},
                                    {QStringLiteral("B"), QStringLiteral("b")},
                                    {QStringLiteral("C"), QString()}});
  EXPECT_EQ(out, QStringLiteral("<{B}|b||{x}>"));
  EXPECT_EQ(FillTemplate(u"{{A}}{", {{QStringLiteral("A"), QStringLiteral("1")}}),
            QStringLiteral("{1}{"));
}

TEST(HomePage, AttentionBoxHoldsFailedChecksInOrder) {
  const QString tmpl = LoadResourceText(QStringLiteral("html_welcome"));
  const QString clean = BuildHomePage(tmpl, {});
  EXPECT_FALSE(clean.contains(QLatin1StringView("need your attention")));
  // Without notices the heading is followed directly by the question.
  const QString h1 = QStringLiteral(
      "<h1>Welcome to Hangarbook for Microsoft&trade; Flight Simulator&trade; X</h1>\r\n\r\n");
  EXPECT_TRUE(clean.contains(h1 + QLatin1StringView("<font size=\"4\"><b>What you want to do today?")));

  const QString dirs = QStringLiteral(
      "<tr><td class=\"graybox2\"><b>Notice:</b> Before you can start working with Hangarbook you "
      "have to configure the directories settings in the Options Dialog.<a href=\"OpenOptions\">"
      "<b>Click here to open the Options Dialog.</b></a></td></tr>");
  const QString calls = QStringLiteral(
      "<tr><td class=\"graybox2\"><b>Notice:</b> Before you can configure the airline callsigns "
      "you have to configure the airlines.cfg in the Options Dialog.<a href=\"OpenOptions\">"
      "<b>Click here to open the Options Dialog.</b></a></td></tr>");
  const QString sim = QStringLiteral(
      "<tr><td class=\"graybox2\"><b>Warning:</b> Microsoft&trade; Flightsimulator&trade; X was "
      "not found on your computer. Some features probably don not work or encounters "
      "malfunctions.To solve this problem please install Microsoft&trade; "
      "Flightsimulator&trade; X.</td></tr>");
  const QString head = QStringLiteral(
      "<hr size=\"1\" color=\"#999999\" style=\"padding-bottom:5px\"><table border=\"0\"><tr><td "
      "class=\"graybox\"><table><tr><td><img src=\"@html_images_warn0\"></td><td><b>One ore more "
      "item(s) need your attention</b></td></tr></table></td></tr></table><table border=\"0\">");
  const QString tail = QStringLiteral("</table><br><br>");
  EXPECT_EQ(AttentionBox({true, true, true}), head + dirs + calls + sim + tail);
  EXPECT_EQ(AttentionBox({false, true, false}), head + calls + tail);
  EXPECT_EQ(AttentionBox({true, false, true}), head + dirs + sim + tail);
  EXPECT_EQ(AttentionBox({}), QString());
  EXPECT_TRUE(BuildHomePage(tmpl, {true, true, true}).contains(h1.chopped(2) + head));
}

TEST(HomePage, SaysWhichSimulatorTheCatalogueFollows) {
  const QString tmpl = LoadResourceText(QStringLiteral("html_welcome"));
  EXPECT_EQ(BuildHomePage(tmpl, {}, {}), BuildHomePage(tmpl, {}));  // none followed: as before
  const QString page = BuildHomePage(tmpl, {true, false, false}, {QStringLiteral("A <&> B"), 3});
  const qsizetype box = page.indexOf(QLatin1StringView("<b>Simulator:</b>"));
  ASSERT_GT(box, page.indexOf(QLatin1StringView("need your attention")));
  EXPECT_TRUE(page.mid(box).startsWith(QLatin1StringView(
      "<b>Simulator:</b> The catalogue follows the aircraft folders of A &lt;&amp;&gt; B: its lists "
      "added 3 folders to your own.")));
  EXPECT_TRUE(FollowedBox({QStringLiteral("FSX"), 1}).contains(QLatin1StringView("added 1 folder to")));
}

namespace {
DetailContent Sample() {
  DetailContent c;
  c.caption = QStringLiteral("Boeing 737 <Red & White>");
  c.folder = QStringLiteral("/sim/B737/texture.red/");
  c.thumbUrl = QStringLiteral("hb://file/sim/B737/texture.red/thumbnail.jpg?m=1-2");
  c.airType = QStringLiteral("BOEING");
  c.airModel = QStringLiteral("B738");
  c.airCategory = QStringLiteral("Unknown");
  c.description = QStringLiteral("First line\\nSecond <b>bold</b> & \"quoted\"");
  c.rows = {{QStringLiteral("ui_manufacturer"), QStringLiteral("Boeing")},
            {QStringLiteral(" Description "), QStringLiteral("hidden")},
            {QStringLiteral("ui_variation"), QStringLiteral("Red & White")},
            {QStringLiteral("ATC AIRLINE"), QStringLiteral("x=\"1\" <script>")},
            {QStringLiteral("texture"), QStringLiteral("Red")}};
  return c;
}
}  // namespace

TEST(DetailPage, DisplayModeEscapesEveryValueAndListsRowsInFileOrder) {
  const QString html =
      BuildDetailPage(LoadResourceText(QStringLiteral("html_detail")), PageMode::Display, Sample())
          .html;
  EXPECT_TRUE(html.contains(QLatin1StringView("<div class=\"head\">Boeing 737 &lt;Red &amp; White&gt;</div>")));
  EXPECT_TRUE(html.contains(QLatin1StringView("<div class=\"box\">/sim/B737/texture.red/</div>")));
  EXPECT_TRUE(html.contains(QLatin1StringView(
      "<img class=\"thumb\" src=\"hb://file/sim/B737/texture.red/thumbnail.jpg?m=1-2\" alt=\"\" style=\"border:1px solid black\"><br><br></td>")));
  EXPECT_TRUE(html.contains(QLatin1StringView("<td class=\"td1\">Boeing</td></tr>\r\n<tr><td class=\"td0\">Type</td><td class=\"td1\">B738</td>")));
  EXPECT_TRUE(html.contains(QLatin1StringView("<td class=\"td1\">Unknown</td>")));
  EXPECT_TRUE(html.contains(QLatin1StringView(
      "First line<br>Second &lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;")));
  const QString rows = QStringLiteral(
      "<table border=\"0\"><tr><td class=\"td0\">ui_manufacturer</td><td class=\"td1\">Boeing</td></tr>"
      "<tr><td class=\"td0\">ui_variation</td><td class=\"td1\">Red &amp; White</td></tr>"
      "<tr><td class=\"td0\">Atc Airline</td><td class=\"td1\">x=&quot;1&quot; &lt;script&gt;</td></tr>"
      "<tr><td class=\"td0\">texture</td><td class=\"td1\">Red</td></tr></table>");
  EXPECT_TRUE(html.contains(rows));
  EXPECT_FALSE(html.contains(QLatin1StringView("hidden")));
  EXPECT_TRUE(html.contains(QLatin1StringView("onclick=\"OpenAircraftFolder\"")));
  EXPECT_FALSE(html.contains(QLatin1StringView("<input type=\"text\"")));
  EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("\\{[A-Z_0-9]+\\}"))));
}

TEST(DetailPage, EditModeMakesFieldsAndRemembersTheirText) {
  const DetailPage page =
      BuildDetailPage(LoadResourceText(QStringLiteral("html_detail")), PageMode::Edit, Sample());
  EXPECT_TRUE(page.html.contains(QLatin1StringView(
      "<td style=\"padding-left:3px\"><input type=\"button\" value=\"Save\" onclick=\"EditAircraft:Save\"></td>"
      "<td style=\"padding-left:3px\"><input type=\"button\" value=\"Cancel\" onclick=\"EditAircraft:Cancel\"></td>")));
  EXPECT_TRUE(page.html.contains(QLatin1StringView(
      "<textarea name=\"description\" rows=\"10\" style=\"width:450px\" aria-label=\"description\">"
      "First line\nSecond "
      "&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;</textarea>")));
  EXPECT_TRUE(page.html.contains(QLatin1StringView(
      "<input type=\"text\" name=\"ATC AIRLINE\" value=\"x=&quot;1&quot; &lt;script&gt;\" size=\"45\" "
      "aria-label=\"Atc Airline\">")));
  // The general rows stay text.
  EXPECT_TRUE(page.html.contains(QLatin1StringView("<td class=\"td1\">Boeing</td></tr>\r\n")));
  ASSERT_EQ(page.fields.size(), 5u);
  EXPECT_EQ(page.fields[0].name, QStringLiteral("description"));
  EXPECT_EQ(page.fields[0].text, QStringLiteral("First line\nSecond <b>bold</b> & \"quoted\""));
  EXPECT_EQ(page.fields[3].name, QStringLiteral("ATC AIRLINE"));
  EXPECT_EQ(page.fields[3].text, QStringLiteral("x=\"1\" <script>"));
}

TEST(DetailPage, TextAreaKeepsALeadingLineBreakAndLineBreaksRoundTrip) {
  const QString field = MakeEditField(PageMode::Edit, QStringLiteral("\\nx"), QStringLiteral("d"), 1);
  EXPECT_TRUE(field.endsWith(QLatin1StringView("px\" aria-label=\"d\">\n\nx</textarea>")));
  struct Case { const char* typed; const char* stored; };
  for (const Case& c : {Case{"a\nb", "a\\nb"}, Case{"a\r\nb\rc", "a\\nb\\nc"},
                        Case{"plain", "plain"}, Case{"\n", "\\n"}})
    EXPECT_EQ(DescriptionFromEditText(QString::fromLatin1(c.typed)), QString::fromLatin1(c.stored));
  EXPECT_EQ(DescriptionToEditText(QStringLiteral("a\\nb\\n")), QStringLiteral("a\nb\n"));
}

TEST(Thumbnail, SizeRule) {
  struct Case { QSize in, out; };
  for (const Case& c : {Case{{640, 480}, {200, 150}}, Case{{480, 640}, {150, 200}},
                        Case{{1000, 333}, {200, 66}}, Case{{100, 50}, {200, 100}},
                        Case{{300, 300}, {200, 200}}, Case{{1, 1}, {200, 200}},
                        Case{{1000, 3}, {200, 1}}, Case{{3, 1000}, {1, 200}}})
    EXPECT_EQ(NewThumbnailSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

TEST(Thumbnail, ReplaceWritesABaselineJpegOrLeavesTheOldFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ThumbnailRecord record;
  record.Folder = dir.path() + u'/';
  record.ThumbnailFile = dir.filePath(QStringLiteral("thumbnail.jpg"));
  const QByteArray old = JpegBytes(10, 10, Qt::blue);
  ASSERT_TRUE(WriteAll(record.ThumbnailFile, old));

  struct Case { const char* name; QByteArray bytes; bool written; QSize size; };
  QImage png(40, 20, QImage::Format_RGB32);
  png.fill(Qt::green);
  QByteArray pngBytes;
  {
    QBuffer b(&pngBytes);
    b.open(QIODevice::WriteOnly);
    png.save(&b, "png");
  }
  for (const Case& c : {Case{"wide.jpg", JpegBytes(640, 480), true, {200, 150}},
                        Case{"small.jpg", JpegBytes(100, 50), true, {200, 100}},
                        Case{"turned.jpg", TurnedJpegBytes(640, 480), true, {150, 200}},
                        Case{"narrow.jpg", JpegBytes(1000, 3), true, {200, 1}},
                        Case{"picture.jpg", pngBytes, false, {}},
                        Case{"garbage.jpg", QByteArray("\xFF\xD8\xFF not really", 15), false, {}}}) {
    const QByteArray before = ReadAll(record.ThumbnailFile);
    const QString source = dir.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(WriteAll(source, c.bytes));
    EXPECT_EQ(ReplaceThumbnail(source, record), c.written) << c.name;
    const QByteArray after = ReadAll(record.ThumbnailFile);
    if (!c.written) {
      EXPECT_EQ(after, before) << c.name;
      continue;
    }
    QBuffer buf;
    buf.setData(after);
    QImageReader reader(&buf, "jpeg");
    EXPECT_EQ(reader.size(), c.size) << c.name;
    // Baseline: a SOF0 marker, no progressive SOF2.
    EXPECT_TRUE(after.contains(QByteArray("\xFF\xC0", 2))) << c.name;
    EXPECT_FALSE(after.contains(QByteArray("\xFF\xC2", 2))) << c.name;
  }
  // The variation's own thumbnail rescaled in place.
  EXPECT_TRUE(ReplaceThumbnail(record.ThumbnailFile, record));
  EXPECT_EQ(QImageReader(record.ThumbnailFile).size(), QSize(200, 1));

  // Missing source, missing folder, refused write: nothing changes.
  const QByteArray kept = ReadAll(record.ThumbnailFile);
  EXPECT_FALSE(ReplaceThumbnail(dir.filePath(QStringLiteral("none.jpg")), record));
  const QString wide = dir.filePath(QStringLiteral("wide.jpg"));
  ThumbnailRecord missing;
  missing.ThumbnailFile = dir.filePath(QStringLiteral("no-folder/thumbnail.jpg"));
  EXPECT_FALSE(ReplaceThumbnail(wide, missing));
  EXPECT_FALSE(QFile::exists(missing.ThumbnailFile));
  files::SetWriteFaultForTesting([](const std::string&) { return false; });
  EXPECT_FALSE(ReplaceThumbnail(wide, record));
  files::SetWriteFaultForTesting(nullptr);
  EXPECT_EQ(ReadAll(record.ThumbnailFile), kept);
}

// A texture value climbing out of the aircraft folder ("texture.../../..") names a folder
// outside it: nothing is written there, whatever the path looks like.
TEST(Thumbnail, NeverWritesOutsideTheAircraftFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir().mkpath(dir.filePath("sim/ac/texture...")));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("sim/ac/texture.Red")));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
  const QString source = dir.filePath("wide.jpg");
  ASSERT_TRUE(WriteAll(source, JpegBytes(640, 480)));
  struct Case { const char* thumb; bool inside; };
  for (const Case& c : {Case{"sim/ac/texture.Red/thumbnail.jpg", true},
                        Case{"sim/ac/texture.../../../../elsewhere/thumbnail.jpg", false},
                        Case{"sim/ac/texture.../thumbnail.jpg", true},
                        Case{"sim/ac/texture.../../thumbnail.jpg", true},
                        Case{"sim/ac/texture.../../../thumbnail.jpg", false}}) {
    ThumbnailRecord record;
    record.Folder = dir.filePath("sim/ac/");
    record.ThumbnailFile = dir.filePath(QString::fromLatin1(c.thumb));
    EXPECT_EQ(ThumbnailInsideAircraftFolder(record), c.inside) << c.thumb;
#ifdef Q_OS_WIN
    // Windows drops a name's trailing dots: there is no folder "texture..." to write into.
    if (c.inside && QByteArray(c.thumb).contains("texture...")) continue;
#endif
    EXPECT_EQ(ReplaceThumbnail(source, record), c.inside) << c.thumb;
    EXPECT_EQ(QFile::exists(record.ThumbnailFile), c.inside) << c.thumb;
  }
  // The aircraft folder itself is its own (a variation whose texture folder is the folder).
  ThumbnailRecord self;
  self.Folder = dir.filePath("sim/ac/");
  self.ThumbnailFile = dir.filePath("sim/ac/thumbnail.jpg");
  EXPECT_TRUE(ThumbnailInsideAircraftFolder(self));
  // A sibling whose name starts with the folder's is outside.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("sim/ac2")));
  self.ThumbnailFile = dir.filePath("sim/ac2/thumbnail.jpg");
  EXPECT_FALSE(ThumbnailInsideAircraftFolder(self));
}
