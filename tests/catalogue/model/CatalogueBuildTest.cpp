// The catalogue build: log lines, node layout, merging, thumbnails, errors, parallel = sequential,
// files that cannot be read, and the build on a thread of its own with Cancel.
#include <gtest/gtest.h>

#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <stdexcept>

#include "catalogue/BackgroundBuild.h"
#include "catalogue/Catalogue.h"
#include "common/EventLog.h"
#include "fleetgen/FleetGen.h"
#include "text/textcodec.h"

namespace fs = std::filesystem;
using hb::fleet::Thumb;

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
QString Q(const QString& s) { return s; }

class Recorder : public hb::BuildObserver {
 public:
  struct Progress {
    QString caption;
    int position, maximum;
  };
  void SetHeadline(const QString& text) override { headline = text; }
  void SetProgress(const QString& caption, int position, int maximum) override {
    progress.push_back({caption, position, maximum});
    if (cancelAfter >= 0 && int(progress.size()) >= cancelAfter) cancelled = true;
  }
  bool Cancelled() const override {
    ++asked;
    return cancelled;
  }

  QString headline;
  std::vector<Progress> progress;
  mutable int asked = 0;
  int cancelAfter = -1;
  bool cancelled = false;
};

struct Built {
  hb::Catalogue catalogue;
  QStringList log;  // messages without their time stamps
  Recorder observer;
};

// Builds from a settings file naming dirs (or the raw settings text when given).
std::unique_ptr<Built> Build(const QStringList& dirs, hb::BuildOptions options = {},
                             int cancelAfter = -1, const QByteArray& settingsText = {}) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("FSXHangarbook.ini");
  {
    QFile f(ini);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text = settingsText;
    if (text.isEmpty()) {
      text = "[Directories]\r\nDirCount=" + QByteArray::number(dirs.size()) + "\r\n";
      for (int i = 0; i < dirs.size(); ++i) {
        text += "Dir" + QByteArray::number(i) + "=" + dirs[i].toUtf8() + "\r\n";
      }
    }
    f.write(text);
  }
  auto b = std::make_unique<Built>();
  b->observer.cancelAfter = cancelAfter;
  const hb::ini::IniFile settings(ini.toStdString());
  const qint64 first = hb::Log().LineCount();
  hb::BuildDatabase(b->catalogue, settings, b->observer, options);
  for (const QString& line : hb::Log().LinesSince(first)) b->log << line.mid(24);
  return b;
}

// The catalogue as dump text, its GUIDs (new in every build) blanked out.
std::string WithoutGuids(hb::Catalogue& c) {
  EXPECT_TRUE(c.Database.BuildText());
  std::string all;
  for (const std::string& line : c.Database.Lines) all += line + "\n";
  static const std::regex guid("\\{[0-9A-F-]{36}\\}");
  return std::regex_replace(all, guid, "{GUID}");
}

// The messages the log got from line `first` on.
QStringList LogFrom(qint64 first) {
  QStringList out;
  for (const QString& line : hb::Log().LinesSince(first)) out << line.mid(24);
  return out;
}

QStringList AttributeNames(const hb::TreeNode* node) {
  QStringList names;
  for (const auto& a : node->Attributes) names << Q(a.Name);
  return names;
}

QString Attr(const hb::TreeNode* node, const char16_t* name) {
  return Q(node->AttributeValue(name));
}

class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString() + "/";
  }
  void TearDown() override { hb::SetBuildFaultForTesting(nullptr); }
  QString R(const std::string& rel = {}) const { return QString::fromStdString(root_ + rel); }

  void WriteSmallFleet() {
    using hb::fleet::AircraftFolder;
    hb::fleet::WriteAircraft(
        root_ + "a", {"Aircraft.cfg",
                      "[General]\r\natc_type=BOEING\r\natc_model= b738\r\nCategory=Glider\r\n"
                      "[fltsim.0]\r\nui_variation=KLM\r\ntexture=KL\r\n[fltsim.1]\r\n[fltsim.2]"
                      "\r\nui_variation=Never\r\n",
                      {},
                      {}});
    hb::fleet::WriteAircraft(
        root_ + "AA",
        {"aircraft.cfg",
         "[General]\natc_type=Antonov\natc_model=An-2\n[fltsim.0]\nui_variation=Aeroflot\n",
         {},
         {}});
    hb::fleet::WriteAircraft(
        root_ + "B",
        {"aircraft.cfg",
         "[fltsim.0]\r\nui_manufacturer=  Boeing  \r\nui_type=737-800\r\nui_variation=Lufthansa\r\n"
         "description=\"Star \"Alliance\" & more\"\r\ntexture=AF\r\n"
         "[fltsim.1]\r\nui_variation=One\r\ntexture=  Red  \r\n"
         "[fltsim.2]\r\nui_variation=Two\r\n"
         "[fltsim.3]\r\nui_variation=Air France\r\ntexture=\r\n"
         "[fltsim.5]\r\nui_variation=After the gap\r\n"
         "[General]\r\nATC_TYPE=Boeing\r\natc_model=B738\r\nCategory=Airliner\r\n",
         {{"Texture.af/Thumbnail.JPG", Thumb::Jpeg, 1024, 512},
          {"texture.Red/thumbnail.jpg", Thumb::Truncated, 256, 128}},
         {}});
    hb::fleet::WriteAircraft(
        root_ + "C",
        {"aircraft.cfg", "[fltsim.0]\r\nui_variation=Lonely\r\ntexture=   \r\n", {}, {}});
    hb::fleet::WriteAircraft(root_ + "D",
                             {"aircraft.cfg",
                              "[General]\r\natc_type= \r\n[fltsim.1]\r\nui_variation=Unreached\r\n",
                              {},
                              {}});
    hb::fleet::WriteAircraft(
        root_ + "E",
        {"aircraft.cfg", "[General]\r\natc_type=airbus\r\natc_model=A320\r\n", {}, {}});
    fs::create_directories(root_ + "F");
    fs::create_symlink(root_ + "F/gone.cfg", root_ + "F/aircraft.cfg");  // listed, not there
  }

  QTemporaryDir dir_;
  std::string root_;
};

TEST_F(BuildTest, LogLinesNodesAndSortOfASmallFleet) {
  WriteSmallFleet();
  auto b = Build({R().chopped(1)});
  const QString r = R();
  EXPECT_EQ(b->log, QStringList({
                        "Building Runtime Database",
                        "Searching for Aircraft Files",
                        "(D) Path " + r.chopped(1),
                        "Loading Aircraft files",
                        "(C) Path " + r + "a/Aircraft.cfg",
                        " (+) Aircraft File " + r + "a/Aircraft.cfg",
                        "  (->) Aircraft Texture (00) KLM",
                        "(C) Path " + r + "AA/aircraft.cfg",
                        " (+) Aircraft File " + r + "AA/aircraft.cfg",
                        "  (->) Aircraft Texture (00) Aeroflot",
                        "(C) Path " + r + "B/aircraft.cfg",
                        " (+) Aircraft File " + r + "B/aircraft.cfg",
                        "  (->) Aircraft Texture (00) Lufthansa",
                        "  (->) Aircraft Texture (01) One",
                        "  (->) Aircraft Texture (02) Two",
                        "  (->) Aircraft Texture (03) Air France",
                        "(C) Path " + r + "C/aircraft.cfg",
                        " (+) Aircraft File " + r + "C/aircraft.cfg",
                        "  (->) Aircraft Texture (00) Lonely",
                        "(C) Path " + r + "D/aircraft.cfg",
                        " (+) Aircraft File " + r + "D/aircraft.cfg",
                        "(C) Path " + r + "E/aircraft.cfg",
                        " (+) Aircraft File " + r + "E/aircraft.cfg",
                        "(C) Path " + r + "F/aircraft.cfg",
                        " (-) Not found " + r + "F/aircraft.cfg",
                    }));
  EXPECT_EQ(b->observer.headline, "Loading Database. This can take several minutes.");

  hb::Catalogue& c = b->catalogue;
  EXPECT_EQ(Q(c.Database.Name), "FSXHangarbook");
  EXPECT_TRUE(c.Database.Attributes.empty());
  EXPECT_EQ(c.SearchFolders, QStringList({r.chopped(1)}));
  EXPECT_EQ(c.AircraftFiles.size(), 7);
  ASSERT_EQ(c.Database.ChildCount(), 5);

  // The first file of an aircraft gives its attributes; the other in other letter case merges.
  struct Aircraft {
    const char* type;
    const char* model;
    const char* category;
    int variations;
  };
  const Aircraft expected[] = {{"BOEING", "b738", "Glider", 5},
                               {"Antonov", "An-2", "Unknown", 1},
                               {"Unknown", "", "Unknown", 1},
                               {"", "", "Unknown", 0},
                               {"airbus", "A320", "Unknown", 0}};
  const QRegularExpression guid(
      QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
  QSet<QString> guids;
  for (int k = 0; k < 5; ++k) {
    const hb::TreeNode* a = c.Aircraft(k);
    EXPECT_EQ(Q(a->Name), "aircraft");
    EXPECT_EQ(AttributeNames(a), QStringList({"airguid", "airtype", "airmodel", "aircategory"}));
    EXPECT_TRUE(guid.match(Attr(a, u"airguid")).hasMatch()) << Attr(a, u"airguid").toStdString();
    guids.insert(Attr(a, u"airguid"));
    EXPECT_EQ(Attr(a, u"airtype"), expected[k].type) << k;
    EXPECT_EQ(Attr(a, u"airmodel"), expected[k].model) << k;
    EXPECT_EQ(Attr(a, u"aircategory"), expected[k].category) << k;
    EXPECT_EQ(a->ChildCount(), expected[k].variations) << k;
  }
  EXPECT_EQ(guids.size(), 5);

  const hb::TreeNode* boeing = c.Aircraft(0);
  const QStringList variationAttrs = {"FileName",        "FileGroupIndex", "TextureId",
                                      "ui_manufacturer", "ui_type",        "ui_variation",
                                      "description",     "texture"};
  const char* groupIndex[] = {"0", "0", "1", "2", "3"};
  for (int v = 0; v < 5; ++v) {
    const hb::TreeNode* node = boeing->Child(v);
    EXPECT_EQ(Q(node->Name), "airprop");
    EXPECT_EQ(AttributeNames(node), variationAttrs);
    EXPECT_EQ(Attr(node, u"FileGroupIndex"), groupIndex[v]);
    EXPECT_EQ(Attr(node, u"TextureId"), groupIndex[v]);
    EXPECT_EQ(Attr(node, u"FileName"), v == 0 ? r + "a/Aircraft.cfg" : r + "B/aircraft.cfg");
    EXPECT_NE(node->Data, nullptr);
  }
  const hb::TreeNode* lufthansa = boeing->Child(1);
  EXPECT_EQ(Attr(lufthansa, u"ui_manufacturer"), "Boeing");
  EXPECT_EQ(Attr(lufthansa, u"description"), "Star \"Alliance\" & more");
  EXPECT_EQ(Attr(lufthansa, u"texture"), "AF");

  // Thumbnails: found in any letter case; a truncated one and a missing one give the placeholder.
  struct Thumbnail {
    int aircraft, variation;
    const char* file;
    bool has;
  };
  const Thumbnail thumbs[] = {{0, 1, "B/Texture.af/Thumbnail.JPG", true},
                              {0, 2, "B/texture.Red/thumbnail.jpg", false},
                              {0, 4, "B/texture/thumbnail.jpg", false},
                              {2, 0, "C/texture/thumbnail.jpg", false}};
  for (const Thumbnail& t : thumbs) {
    const hb::ThumbnailRecord* d = c.AirData(t.aircraft, t.variation);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ThumbnailFile, r + t.file);
    EXPECT_EQ(d->HasThumbnail, t.has) << t.file;
    EXPECT_EQ(hb::ThumbnailOf(*d).size(), QSize(180, 90));
  }
  EXPECT_EQ(c.AirData(0, 1)->Folder, r + "B/");

  // By first letter, an empty type a wall: Antonov, BOEING, Unknown | "" | airbus.
  std::vector<int> order;
  for (const auto& s : c.SortedAircraft) order.push_back(s.Index);
  EXPECT_EQ(order, std::vector<int>({1, 0, 2, 3, 4}));
  EXPECT_EQ(c.SortedAircraft[0].Key, "Antonov");

  // One progress report per file, position i of the count.
  ASSERT_EQ(b->observer.progress.size(), 7u);
  EXPECT_EQ(b->observer.progress[4].caption, r + "D/aircraft.cfg");
  EXPECT_EQ(b->observer.progress[4].position, 4);
  EXPECT_EQ(b->observer.progress[6].maximum, 7);
  EXPECT_GE(b->observer.asked, 7 + 8);  // before every file and at every folder
}

TEST_F(BuildTest, AircraftMergeByTrimmedTypeAndModelIgnoringCaseOfAToZOnly) {
  struct File {
    const char* type;  // nullptr: no atc_type key
    const char* model;
    int node;  // the aircraft node the file must land in
  };
  const File files[] = {
      {"Boeing", "B738", 0},
      {" BOEING\t", "b738 ", 0},
      {"Boeing B", "738", 1},
      {"Boeing", "B7", 2},
      {"BoeingB", "7", 3},
      {"\xc9"
       "cole",
       "", 4},
      {"\xe9"
       "cole",
       "", 5},
      {nullptr, "", 6},
      {"Unknown", "", 6},
      {"", "", 7},
      {"  ", "", 7},
      {"boeing", "b738", 0},
  };
  for (std::size_t i = 0; i < std::size(files); ++i) {
    std::string text = "[General]\r\n";
    if (files[i].type) text += std::string("atc_type=") + files[i].type + "\r\n";
    text += std::string("atc_model=") + files[i].model + "\r\n[fltsim.0]\r\nui_variation=v" +
            std::to_string(i) + "\r\n";
    char name[16];
    std::snprintf(name, sizeof name, "f%02zu", i);
    hb::fleet::WriteAircraft(root_ + name, {"aircraft.cfg", text, {}, {}});
  }
  auto b = Build({R()});
  const hb::Catalogue& c = b->catalogue;
  ASSERT_EQ(c.Database.ChildCount(), 8);
  std::vector<int> counts(8, 0);
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const int node = files[i].node;
    const hb::TreeNode* v = c.Variation(node, counts[std::size_t(node)]++);
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(Attr(v, u"ui_variation"), "v" + QString::number(i)) << i;
  }
  for (int k = 0; k < 8; ++k) EXPECT_EQ(c.Aircraft(k)->ChildCount(), counts[std::size_t(k)]) << k;
  EXPECT_EQ(Attr(c.Aircraft(4), u"airtype"), QStringLiteral("\u00c9cole"));  // Windows-1252 read

  // Indices outside the catalogue name nothing (views may ask while a rebuild runs).
  EXPECT_EQ(c.Aircraft(-1), nullptr);
  EXPECT_EQ(c.Aircraft(8), nullptr);
  EXPECT_EQ(c.Variation(0, 3), nullptr);
  EXPECT_EQ(c.AirData(0, -1), nullptr);
  EXPECT_NE(c.AirData(0, 2), nullptr);
}

TEST_F(BuildTest, TwoSpellingsOfTheFileInOneFolderAreReadOnceEach) {
  // A case-sensitive file system lets an update's Aircraft.cfg stand beside aircraft.cfg.
  hb::fleet::WriteAircraft(root_ + "dup", {"aircraft.cfg",
                                           "[General]\r\natc_type=Dash\r\n[fltsim.0]\r\n"
                                           "ui_variation=lower\r\n",
                                           {},
                                           {}});
  hb::fleet::WriteAircraft(root_ + "dup", {"Aircraft.cfg",
                                           "[General]\r\natc_type=Dash\r\n[fltsim.0]\r\n"
                                           "ui_variation=upper\r\n",
                                           {},
                                           {}});
  auto b = Build({R("dup")});
  const QString upper = R("dup/Aircraft.cfg"), lower = R("dup/aircraft.cfg");
  EXPECT_EQ(b->catalogue.AircraftFiles, QStringList({upper, lower}));
  EXPECT_EQ(b->log.filter("(+) Aircraft File"),
            QStringList({" (+) Aircraft File " + upper, " (+) Aircraft File " + lower}));
  ASSERT_EQ(b->catalogue.Database.ChildCount(), 1);
  const hb::TreeNode* dash = b->catalogue.Aircraft(0);
  ASSERT_EQ(dash->ChildCount(), 2);
  EXPECT_EQ(Attr(dash->Child(0), u"ui_variation"), "upper");
  EXPECT_EQ(Attr(dash->Child(0), u"FileName"), upper);
  EXPECT_EQ(Attr(dash->Child(1), u"ui_variation"), "lower");
  EXPECT_EQ(Attr(dash->Child(1), u"FileName"), lower);
}

// Prepar3D's sim.cfg (its SDK's sample aircraft) is read by the same rules where no
// aircraft.cfg stands; where both do, aircraft.cfg wins.
TEST_F(BuildTest, SimCfgIsReadWhereNoAircraftCfgStands) {
  hb::fleet::WriteAircraft(root_ + "F35", {"Sim.CFG",
                                           "[General]\r\natc_type=Lockheed\r\natc_model=F35\r\n"
                                           "[fltsim.0]\r\nui_variation=Sample\r\ntexture=A\r\n",
                                           {{"texture.a/thumbnail.jpg", Thumb::Jpeg, 256, 128}},
                                           {}});
  hb::fleet::WriteAircraft(root_ + "Both", {"aircraft.cfg",
                                            "[General]\r\natc_type=Both\r\n[fltsim.0]\r\n"
                                            "ui_variation=From aircraft.cfg\r\n",
                                            {},
                                            {}});
  hb::fleet::WriteAircraft(root_ + "Both", {"sim.cfg",
                                            "[General]\r\natc_type=Both\r\n[fltsim.0]\r\n"
                                            "ui_variation=From sim.cfg\r\n",
                                            {},
                                            {}});
  auto b = Build({R()});
  const QString sim = R("F35/Sim.CFG");
  EXPECT_EQ(b->catalogue.AircraftFiles, QStringList({R("Both/aircraft.cfg"), sim}));
  EXPECT_TRUE(b->log.contains(" (+) Aircraft File " + sim)) << b->log.join(u'\n').toStdString();
  ASSERT_EQ(b->catalogue.Database.ChildCount(), 2);
  const hb::TreeNode* f35 = b->catalogue.Aircraft(1);
  EXPECT_EQ(Attr(f35, u"airmodel"), "F35");
  ASSERT_EQ(f35->ChildCount(), 1);
  EXPECT_EQ(Attr(f35->Child(0), u"ui_variation"), "Sample");
  EXPECT_EQ(Attr(f35->Child(0), u"FileName"), sim);
  const auto* data = static_cast<const hb::ThumbnailRecord*>(f35->Child(0)->Data);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->Stamp.Exists());  // its thumbnail found as for any aircraft
  EXPECT_EQ(Attr(b->catalogue.Aircraft(0)->Child(0), u"ui_variation"), "From aircraft.cfg");
}

// An editor's UTF-8 byte-order mark before [fltsim.0] hides nothing.
TEST_F(BuildTest, ByteOrderMarkBeforeTheFirstSection) {
  hb::fleet::WriteAircraft(root_ + "bom", {"aircraft.cfg",
                                           "\xEF\xBB\xBF[fltsim.0]\r\nui_variation=First\r\n"
                                           "[fltsim.1]\r\nui_variation=Second \xC3\xA9\r\n"
                                           "[General]\r\natc_type=Dash\r\n",
                                           {},
                                           {}});
  auto b = Build({R("bom")});
  ASSERT_EQ(b->catalogue.Database.ChildCount(), 1);
  const hb::TreeNode* dash = b->catalogue.Aircraft(0);
  ASSERT_EQ(dash->ChildCount(), 2);
  EXPECT_EQ(Attr(dash->Child(0), u"ui_variation"), "First");
  EXPECT_EQ(Attr(dash->Child(1), u"ui_variation"), QString::fromUtf8("Second \xC3\xA9"));
}

TEST_F(BuildTest, FolderEntriesCountOnlyUpToDirCount) {
  hb::fleet::WriteAircraft(root_ + "one",
                           {"aircraft.cfg", "[General]\r\natc_type=One\r\n", {}, {}});
  hb::fleet::WriteAircraft(root_ + "two",
                           {"aircraft.cfg", "[General]\r\natc_type=Two\r\n", {}, {}});
  const QByteArray settings = "[Directories]\r\nDirCount=0x3\r\nDir0=" + R("one").toUtf8() +
                              "\r\nDir1=\r\nDir2=" + R("missing").toUtf8() +
                              "\r\nDir3=" + R("two").toUtf8() + "\r\n";
  auto b = Build({}, {}, -1, settings);
  EXPECT_EQ(b->catalogue.SearchFolders, QStringList({R("one"), "", R("missing")}));
  EXPECT_EQ(b->catalogue.AircraftFiles, QStringList({R("one/aircraft.cfg")}));
  EXPECT_EQ(b->log.mid(0, 6),
            QStringList({"Building Runtime Database", "Searching for Aircraft Files",
                         "(D) Path " + R("one"), "(D) Path ", "(D) Path " + R("missing"),
                         "Loading Aircraft files"}));

  for (const QByteArray& none : {QByteArray("[Directories]\r\nDirCount=-1\r\nDir0=/\r\n"),
                                 QByteArray("[Other]\r\nx=1\r\n")}) {
    auto empty = Build({}, {}, -1, none);
    EXPECT_EQ(empty->log, QStringList({"Building Runtime Database", "Searching for Aircraft Files",
                                       "Loading Aircraft files"}));
    EXPECT_EQ(empty->catalogue.Database.ChildCount(), 0);
    EXPECT_TRUE(empty->catalogue.SortedAircraft.empty());
    EXPECT_TRUE(empty->catalogue.SearchFolders.isEmpty());
  }
}

TEST_F(BuildTest, ErrorsAreLoggedPerFileAndPerVariation) {
  WriteSmallFleet();
  hb::SetBuildFaultForTesting([](const QString& cfg, int section) {
    if (cfg.endsWith("AA/aircraft.cfg") && section == -1)
      throw std::runtime_error("Cannot open file");
    if (cfg.endsWith("B/aircraft.cfg") && section == 1) throw std::runtime_error("Out of memory");
  });
  auto b = Build({R()});
  const QString r = R();
  const QStringList& log = b->log;
  const qsizetype aa = log.indexOf(" (+) Aircraft File " + r + "AA/aircraft.cfg");
  ASSERT_GE(aa, 0);
  EXPECT_EQ(log.mid(aa + 1, 3),
            QStringList({" (ERR) Error while loading " + r + "AA/aircraft.cfg",
                         "       Cannot open file", "(C) Path " + r + "B/aircraft.cfg"}));
  const qsizetype bb = log.indexOf(" (+) Aircraft File " + r + "B/aircraft.cfg");
  EXPECT_EQ(
      log.mid(bb + 1, 5),
      QStringList({"  (->) Aircraft Texture (00) Lufthansa", "  (ERR) Could not load texture 1",
                   "        Out of memory", "  (->) Aircraft Texture (02) Two",
                   "  (->) Aircraft Texture (03) Air France"}));
  // The failed file made no aircraft; the failed variation stays, with a placeholder record.
  hb::Catalogue& c = b->catalogue;
  ASSERT_EQ(c.Database.ChildCount(), 4);
  EXPECT_EQ(Attr(c.Aircraft(1), u"airtype"), "Unknown");
  const hb::TreeNode* failed = c.Variation(0, 2);
  EXPECT_EQ(Attr(failed, u"ui_variation"), "One");
  ASSERT_NE(c.AirData(0, 2), nullptr);
  EXPECT_FALSE(c.AirData(0, 2)->HasThumbnail);
  EXPECT_EQ(hb::ThumbnailOf(*c.AirData(0, 2)).constBits(), hb::PlaceholderThumbnail().constBits());
}

TEST_F(BuildTest, ParallelBuildEqualsSequentialOnAGeneratedFleet) {
  hb::fleet::Options o;
  o.folder = root_ + "sim";
  o.aircraft = 60;
  o.variations = 4;
  o.thumbnails = {{30, 512, 256}, {50, 256, 128}, {20, 0, 0}};
  const hb::fleet::Result fleet = hb::fleet::Generate(o);

  auto seq = Build({QString::fromStdString(fleet.simFolder)}, {1});
  auto par = Build({QString::fromStdString(fleet.simFolder)}, {8});

  EXPECT_EQ(WithoutGuids(seq->catalogue), WithoutGuids(par->catalogue));
  EXPECT_EQ(seq->log, par->log);
  EXPECT_EQ(seq->catalogue.AircraftFiles, par->catalogue.AircraftFiles);
  // Files merged while the search still ran report in the same order, with the final count.
  ASSERT_EQ(seq->observer.progress.size(), par->observer.progress.size());
  for (std::size_t k = 0; k < seq->observer.progress.size(); ++k) {
    const auto& a = seq->observer.progress[k];
    const auto& b = par->observer.progress[k];
    EXPECT_EQ(std::tie(a.caption, a.position, a.maximum), std::tie(b.caption, b.position, b.maximum));
  }
  ASSERT_EQ(seq->catalogue.SortedAircraft.size(), par->catalogue.SortedAircraft.size());
  for (std::size_t k = 0; k < seq->catalogue.SortedAircraft.size(); ++k) {
    EXPECT_EQ(seq->catalogue.SortedAircraft[k].Index, par->catalogue.SortedAircraft[k].Index);
  }
  int variations = 0, withPicture = 0;
  for (int a = 0; a < par->catalogue.Database.ChildCount(); ++a) {
    for (int v = 0; v < par->catalogue.Aircraft(a)->ChildCount(); ++v) {
      const hb::ThumbnailRecord* p = par->catalogue.AirData(a, v);
      const hb::ThumbnailRecord* s = seq->catalogue.AirData(a, v);
      ASSERT_TRUE(p && s);
      EXPECT_EQ(p->HasThumbnail, s->HasThumbnail);
      EXPECT_EQ(p->Stamp, s->Stamp);
      EXPECT_EQ(hb::ThumbnailOf(*p), hb::ThumbnailOf(*s));
      ++variations;
      withPicture += p->HasThumbnail;
    }
  }
  EXPECT_EQ(variations, fleet.variations);
  // Regular pictures plus the quirks' good ones (Merge 3, Gaps 1, NoGeneral 1, BlankType 2,
  // Quoted 1, Corrupt 1): every valid JPEG written became a thumbnail.
  EXPECT_EQ(withPicture, int(fleet.thumbnailFiles.size()));

  // Quirks: the link loop ended, nested folders inner first, the two Boeing files merged.
  const QStringList& files = par->catalogue.AircraftFiles;
  const QString quirks = QString::fromStdString(fleet.simFolder) + "SimObjects/Quirks/";
  EXPECT_LT(files.indexOf(quirks + "Outer/Inner/aircraft.cfg"),
            files.indexOf(quirks + "Outer/aircraft.cfg"));
  EXPECT_EQ(files.filter("/Quirks/").size(), 11);
  int boeings = 0;
  for (int a = 0; a < par->catalogue.Database.ChildCount(); ++a) {
    const hb::TreeNode* n = par->catalogue.Aircraft(a);
    if (Attr(n, u"airmodel") == "B737-800") {
      ++boeings;
      EXPECT_EQ(Attr(n, u"aircategory"), "Airliner");
      EXPECT_EQ(n->ChildCount(), 3);
    }
  }
  EXPECT_EQ(boeings, 1);
  // A Windows-1252 value reads as its characters.
  EXPECT_TRUE(par->log.contains("  (->) Aircraft Texture (00) Pan Am \"N\" & Caf\u00e9"));
}

TEST_F(BuildTest, TheBuildFindsEachThumbnailWhereALookupOfItsOwnFindsIt) {
  // Texture folders and pictures spelled every way: the build, whose lookups start at the
  // deepest folder spelled right, resolves them as the lookup of a single variation does.
  const std::string folder = root_ + "sim/Mixed";
  const std::vector<std::string> textures = {"Exact", "upper", "picture", "fileFirst",
                                             "noPic", "missing", "empty", "broken", "../Other", ""};
  std::vector<hb::fleet::Section> sections = {{"General", {{"atc_type", "Mixed"}}}};
  for (std::size_t i = 0; i < textures.size(); ++i) {
    sections.push_back({"fltsim." + std::to_string(i), {{"texture", textures[i]}}});
  }
  hb::fleet::WriteAircraft(
      folder, {"aircraft.cfg",
               hb::fleet::CfgText(sections),
               {{"texture.Exact/thumbnail.jpg"},
                {"TEXTURE.UPPER/thumbnail.jpg"},
                {"texture.picture/Thumbnail.JPG"},
                {"Texture.FileFirst/thumbnail.jpg"},
                {"texture.../other/thumbnail.jpg"},  // a value with a folder in it: none
                {"texture/THUMBNAIL.jpg"}},
               {"texture.empty", "texture.broken", "Texture.NoPic"}});
  // Files first in name order, beside the folders of the same names.
  QFile::copy(R("sim/Mixed/texture.Exact/thumbnail.jpg"), R("sim/Mixed/TEXTURE.FILEFIRST"));
  QFile::copy(R("sim/Mixed/texture.Exact/thumbnail.jpg"), R("sim/Mixed/TEXTURE.NOPIC"));
  fs::create_symlink(folder + "/nowhere", folder + "/texture.broken/thumbnail.jpg");

  auto b = Build({R("sim")}, {4});
  const QString cfg = R("sim/Mixed/aircraft.cfg");
  const hb::TreeNode* aircraft = b->catalogue.Aircraft(0);
  ASSERT_TRUE(aircraft);
  ASSERT_EQ(aircraft->ChildCount(), int(textures.size()));
  int pictures = 0;
  for (int v = 0; v < aircraft->ChildCount(); ++v) {
    const hb::ThumbnailRecord* built = b->catalogue.AirData(0, v);
    const auto own = hb::CreateAirData(cfg, QString::fromStdString(textures[std::size_t(v)]));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->ThumbnailFile, own->ThumbnailFile) << textures[std::size_t(v)];
    EXPECT_EQ(built->Stamp, own->Stamp) << textures[std::size_t(v)];
    EXPECT_EQ(built->HasThumbnail, own->HasThumbnail) << textures[std::size_t(v)];
    pictures += built->HasThumbnail;
  }
  // A texture folder is a folder of the aircraft's own: "../Other" names none, though a
  // picture stands at the path it spells.
  EXPECT_TRUE(b->catalogue.AirData(0, 8)->ThumbnailFile.isEmpty());
  EXPECT_EQ(pictures, 5);
}

TEST_F(BuildTest, CancelledBuildStopsAfterTheCurrentFile) {
  hb::fleet::Options o;
  o.folder = root_ + "sim";
  o.aircraft = 40;
  o.variations = 2;
  o.quirks = false;
  hb::fleet::Generate(o);
  auto b = Build({R("sim")}, {4}, 3);
  EXPECT_EQ(b->catalogue.AircraftFiles.size(), 40);
  EXPECT_EQ(b->observer.progress.size(), 3u);
  EXPECT_EQ(b->log.filter("(C) Path").size(), 3);
}

TEST_F(BuildTest, FilesThatCannotBeReadFailWithTheirLinesAndTheBuildGoesOn) {
  struct Case {
    const char* folder;
    const char* message;  // the end of the error line
  };
  const Case cases[] = {{"a-fifo", "It is no regular file."},
                        {"b-link-to-fifo", "It is no regular file."},
                        {"c-link-to-device", "It is no regular file."},
                        {"d-sparse", "It is larger than 64 MB."}};
  const std::string general = "[General]\r\natc_type=Good\r\n[fltsim.0]\r\nui_variation=";
  for (const Case& c : cases) fs::create_directories(root_ + c.folder);
  ASSERT_EQ(::mkfifo((root_ + "a-fifo/aircraft.cfg").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((root_ + "pipe").c_str(), 0644), 0);
  fs::create_symlink(root_ + "pipe", root_ + "b-link-to-fifo/aircraft.cfg");
  fs::create_symlink("/dev/zero", root_ + "c-link-to-device/aircraft.cfg");
  {
    // 8 GiB that take no room: the file's length says so, not its blocks.
    QFile sparse(R("d-sparse/aircraft.cfg"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    sparse.write(QByteArray::fromStdString(general + "Huge\r\n"));
    ASSERT_TRUE(sparse.resize(qint64(8) << 30));
  }
  // Pictures of the same kinds: the placeholder, as for any undecodable one.
  hb::fleet::WriteAircraft(root_ + "e-good", {"aircraft.cfg",
                                              general + "Fifo\r\ntexture=F\r\n[fltsim.1]\r\n"
                                                        "ui_variation=Sparse\r\ntexture=S\r\n",
                                              {},
                                              {"texture.F", "texture.S"}});
  ASSERT_EQ(::mkfifo((root_ + "e-good/texture.F/thumbnail.jpg").c_str(), 0644), 0);
  {
    QFile sparse(R("e-good/texture.S/thumbnail.jpg"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    sparse.write(hb::fleet::MakeJpeg(64, 32, 1));
    ASSERT_TRUE(sparse.resize(qint64(6) << 30));
  }

  QElapsedTimer t;
  t.start();
  auto b = Build({R().chopped(1)}, {4});
  EXPECT_LT(t.elapsed(), 10000);  // nothing read past the bound, nothing waited for
  for (const Case& c : cases) {
    const QString cfg = R(c.folder) + "/aircraft.cfg";
    const qsizetype at = b->log.indexOf(" (+) Aircraft File " + cfg);
    ASSERT_GE(at, 0) << c.folder;
    EXPECT_EQ(b->log.value(at + 1), " (ERR) Error while loading " + cfg) << c.folder;
    EXPECT_TRUE(b->log.value(at + 2).startsWith("       Cannot open file ")) << c.folder;
    EXPECT_TRUE(b->log.value(at + 2).endsWith(c.message)) << b->log.value(at + 2).toStdString();
  }
  ASSERT_EQ(b->catalogue.Database.ChildCount(), 1);
  const hb::TreeNode* good = b->catalogue.Aircraft(0);
  ASSERT_EQ(good->ChildCount(), 2);
  for (int v = 0; v < 2; ++v) {
    EXPECT_FALSE(b->catalogue.AirData(0, v)->HasThumbnail) << v;
    EXPECT_EQ(hb::ThumbnailOf(*b->catalogue.AirData(0, v)).constBits(),
              hb::PlaceholderThumbnail().constBits());
  }
}

TEST_F(BuildTest, ABuildInTheBackgroundLogsWhatTheBuildOnTheCallingThreadLogs) {
  hb::fleet::Options o;
  o.folder = root_ + "sim";
  o.aircraft = 80;
  o.variations = 4;
  o.thumbnails = {{50, 256, 128}, {50, 0, 0}};
  const hb::fleet::Result fleet = hb::fleet::Generate(o);
  const QString sim = QString::fromStdString(fleet.simFolder);
  WriteSmallFleet();  // failures and a missing file too
  hb::SetBuildFaultForTesting([](const QString& cfg, int section) {
    if (cfg.endsWith("B/aircraft.cfg") && section == 1) throw std::runtime_error("Out of memory");
  });

  auto before = Build({sim, R("B"), R("F")}, {1});  // the plain build, everything in turn
  std::unique_ptr<hb::Catalogue> built;
  const qint64 first = hb::Log().LineCount();
  {
    hb::BackgroundBuild job({sim, R("B"), R("F")});
    QEventLoop loop;
    QStringList captions;
    QObject::connect(&job, &hb::BackgroundBuild::finished, &loop, &QEventLoop::quit);
    QObject::connect(&job, &hb::BackgroundBuild::progress, &loop,
                     [&](const QString& caption, int position, int maximum) {
                       captions << caption;
                       EXPECT_EQ(maximum, before->catalogue.AircraftFiles.size());
                       EXPECT_LT(position, maximum);
                     });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    job.Start();
    loop.exec();
    ASSERT_FALSE(job.Running());
    built = job.TakeCatalogue();
    ASSERT_TRUE(built);
    EXPECT_FALSE(job.TakeCatalogue());  // once
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.last(), before->observer.progress.back().caption);
  }
  EXPECT_EQ(LogFrom(first), before->log);
  EXPECT_TRUE(before->log.contains("        Out of memory"));
  EXPECT_EQ(WithoutGuids(*built), WithoutGuids(before->catalogue));

  // Handed over in one step: the holder's object shows the new content, its nodes under it.
  hb::Catalogue shown;
  shown.Swap(*built);
  EXPECT_EQ(shown.Database.ChildCount(), before->catalogue.Database.ChildCount());
  EXPECT_EQ(shown.AircraftFiles, before->catalogue.AircraftFiles);
  EXPECT_EQ(shown.SortedAircraft.size(), before->catalogue.SortedAircraft.size());
  EXPECT_EQ(shown.Aircraft(0)->Parent, &shown.Database);
  EXPECT_NE(shown.AirData(0, 0), nullptr);
  EXPECT_EQ(built->Database.ChildCount(), 0);
  EXPECT_EQ(WithoutGuids(shown), WithoutGuids(before->catalogue));
}

TEST_F(BuildTest, CancelLeavesAStuckWorkerBehindAndItsLateResultGoesNowhere) {
  hb::fleet::WriteAircraft(root_ + "a", {"aircraft.cfg", "[General]\r\natc_type=A\r\n", {}, {}});
  hb::fleet::WriteAircraft(root_ + "b", {"aircraft.cfg", "[General]\r\natc_type=B\r\n", {}, {}});
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false, open = false;
  };
  auto gate = std::make_shared<Gate>();
  // A read that does not return until the test lets it.
  hb::SetBuildFaultForTesting([gate](const QString&, int section) {
    if (section != -1) return;
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->reached = true;
    gate->cv.notify_all();
    gate->cv.wait(lock, [&] { return gate->open; });
  });
  const qint64 first = hb::Log().LineCount();
  auto job = std::make_unique<hb::BackgroundBuild>(QStringList{R().chopped(1)});
  bool finished = false;
  QObject::connect(job.get(), &hb::BackgroundBuild::finished, [&] { finished = true; });
  job->Start();
  {
    std::unique_lock<std::mutex> lock(gate->mutex);
    ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->reached; }));
  }
  QElapsedTimer t;
  t.start();
  job->Cancel();
  job.reset();
  EXPECT_LT(t.elapsed(), 5000);  // the stuck read would hold a waiting caller for ever
  EXPECT_GE(hb::BuildThreadsRunning(), 1);  // left behind, not waited for
  const QStringList upToCancel = LogFrom(first);
  EXPECT_EQ(upToCancel.mid(0, 2),
            QStringList({"Building Runtime Database", "Searching for Aircraft Files"}));

  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->open = true;
    gate->cv.notify_all();
  }
  EXPECT_TRUE(hb::WaitForBuildThreads(std::chrono::seconds(10)));
  QCoreApplication::processEvents();
  EXPECT_EQ(LogFrom(first), upToCancel);
  EXPECT_FALSE(finished);
}

}  // namespace

// What an install has not put in place yet (its staging folder, left for good by a killed
// install) is no aircraft, whatever the staging folder's name or what it holds.
TEST_F(BuildTest, InstallStagingFoldersAreNeverCatalogued) {
  hb::fleet::WriteAircraft(root_ + "Airplanes/one",
                           {"aircraft.cfg", "[General]\r\natc_type=One\r\n", {}, {}});
  for (const char* staging : {".hangarbook-install-123456789", ".hangarbook-install-1-2-3-4"})
    hb::fleet::WriteAircraft(root_ + "Airplanes/" + staging + "/0",
                             {"aircraft.cfg", "[General]\r\natc_type=Half\r\n", {}, {}});
  for (int threads : {1, 8}) {
    auto b = Build({R("Airplanes")}, {threads});
    EXPECT_EQ(b->catalogue.AircraftFiles, QStringList({R("Airplanes/one/aircraft.cfg")}));
  }
}
