// Check Catalogue: each kind of finding on a hand-made fleet, none on a clean generated one,
// sections the simulator never reads, Renumber byte for byte and its refusal, the CSV; the
// fleet generator's bound.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "aircraftcfg/CfgSections.h"
#include "catalogue/Catalogue.h"
#include "check/CatalogueCheck.h"
#include "check/CheckReportPage.h"
#include "files/files.h"
#include "fleetgen/FleetGen.h"
#include "text/inifile.h"
#include "thumbs/ThumbStore.h"

namespace fs = std::filesystem;
namespace hc = hb::check;
using hb::fleet::Thumb;

namespace {

// Writes a settings file that lists the one given folder and builds a fresh catalogue from it,
// which the tests then pass through TakeSnapshot and Run. The settings file lives in its own
// temporary directory and is gone on return, so a fleet folder scanned by a test never holds it.
// EXPECT is used rather than ASSERT because a fatal gtest assertion needs a function that returns
// void.
std::unique_ptr<hb::Catalogue> Build(const QString& folder, const hb::BuildOptions& options = {}) {
  QTemporaryDir dir;
  QFile ini(dir.filePath("s.ini"));
  EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Directories]\r\nDirCount=1\r\nDir0=" + folder.toUtf8() + "\r\n");
  // The file must be closed before it is read by name below, as QFile may still hold the bytes in
  // its buffer.
  ini.close();
  auto catalogue = std::make_unique<hb::Catalogue>();
  catalogue->Thumbnails = options.cache;  // as the window's catalogue carries it
  hb::BuildObserver observer;
  hb::BuildDatabase(*catalogue, hb::ini::IniFile(ini.fileName().toStdString()), observer, options);
  return catalogue;
}

// The path must name a readable file: the result is dereferenced without a check.
std::string ReadAll(const std::string& path) { return *hb::files::ReadFile(path); }

// Binary mode keeps every "\r\n" and "\n" as given, on Windows too, which the byte-for-byte tests
// rely on. The stream is a temporary, so the file is flushed and closed when the statement ends
// and the next line can read it.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the findings of one kind in the order of the report, so tests may index them. The pointers
// lead into r.findings: the report must outlive the list and must not grow meanwhile.
std::vector<const hc::Finding*> Of(const hc::Report& r, hc::Kind kind) {
  std::vector<const hc::Finding*> out;
  for (const hc::Finding& f : r.findings)
    if (f.kind == kind) out.push_back(&f);
  return out;
}

// Each test runs on a fixture object of its own, so it starts with an empty temporary directory
// that is removed with the fixture.
class CheckTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running without a directory. root_ ends in a
  // slash so that a folder name can be appended directly, whereas dir_.path() has none and is what
  // Build gets.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString() + "/";
  }
  // Two aircraft with one problem of every kind.
  void WriteProblemFleet() {
    // Aircraft A has two sections that are read, 0 and 1. The second [fltsim.1] repeats a number
    // and [fltsim.3] follows a gap, so neither is read. Red, red and RED all mean the one folder
    // texture.Red, while Missing, Heavy and texture.Unused give one finding each. The title line
    // "title==cmd" holds the value "=cmd", which the CSV test needs.
    hb::fleet::WriteAircraft(
        root_ + "A",
        {"aircraft.cfg",
         "[General]\r\natc_type=Boeing\r\natc_model=B738\r\n"
         "[fltsim.0]\r\ntitle=Shared Title\r\ntexture=Red\r\nmodel=\r\nui_variation=Red\r\n"
         "[fltsim.1]\r\ntitle=Only \"A1\", red\r\ntexture=Missing\r\nmodel=\r\n"
         "ui_variation=Missing\r\n"
         "[fltsim.1]\r\ntitle=Dup number\r\ntexture=red\r\nmodel=\r\n"
         "[fltsim.3]\r\ntitle==cmd\r\ntexture=RED\r\nmodel=Heavy\r\n",
         {{"texture.Red/thumbnail.jpg", Thumb::Jpeg, 256, 128}},
         {"MODEL", "texture.Unused"}});
    // Aircraft B repeats A's first title in other case and with blanks inside quotes, so titles
    // have to be matched across files and not by their exact bytes. Its empty texture= stands for
    // the plain folder "texture", whose thumbnail is there but is no picture.
    hb::fleet::WriteAircraft(
        root_ + "B", {"aircraft.cfg",
                      "[General]\r\natc_type=Airbus\r\natc_model=A320\r\n"
                      "[fltsim.0]\r\ntitle=\"  shared TITLE \"\r\ntexture=\r\nmodel=\r\n",
                      {{"texture/thumbnail.jpg", Thumb::Garbage, 0, 0}},
                      {"model"}});
  }
  QTemporaryDir dir_;
  std::string root_;
};

// Texture folders named only in aircraft.cfg.disabled must not be offered as unused, since
// enabling the section again would need them. The value there is in quotes, in lower case and has
// a blank after it, yet it has to match texture.Off. That leaves texture.Unused as the single
// finding.
TEST_F(CheckTest, TextureFoldersOfDisabledSectionsAreInUse) {
  hb::fleet::WriteAircraft(root_ + "A",
                           {"aircraft.cfg", "[fltsim.0]\r\ntitle=On\r\ntexture=On\r\n", {},
                            {"texture.On", "texture.Off", "texture.Unused"}});
  std::ofstream(root_ + "A/aircraft.cfg.disabled", std::ios::binary)
      << "[fltsim.1]\r\ntitle=Off\r\ntexture=\"off\" \r\n";
  const auto catalogue = Build(dir_.path());
  const hc::Report r = hc::Run(hc::TakeSnapshot(*catalogue));
  const auto unused = Of(r, hc::Kind::UnusedTexture);
  // ASSERT stops the test here on a wrong size, as the next line indexes the list.
  ASSERT_EQ(unused.size(), 1u);
  EXPECT_EQ(unused[0]->name, "texture.Unused");
  EXPECT_EQ(r.files, 1);  // the file of disabled sections is no aircraft file
}

TEST_F(CheckTest, FindsEveryKindOfProblem) {
  WriteProblemFleet();
  const auto catalogue = Build(dir_.path());
  const hc::Report r = hc::Run(hc::TakeSnapshot(*catalogue));
  EXPECT_EQ(r.files, 2);
  EXPECT_EQ(r.variations, 3);  // A: fltsim.0, fltsim.1; B: fltsim.0

  const auto dup = Of(r, hc::Kind::DuplicateTitle);
  ASSERT_EQ(dup.size(), 2u);
  // Equal group numbers tie the findings of one shared title together; the page shows them in its
  // # column.
  EXPECT_EQ(dup[0]->group, 1);
  EXPECT_EQ(dup[1]->group, 1);
  EXPECT_EQ(dup[0]->title, "Shared Title");
  // Only the quotes are taken off the value. The blanks inside them stay in the reported title,
  // though they did not count when the titles were compared.
  EXPECT_EQ(dup[1]->title, "  shared TITLE ");
  EXPECT_GE(dup[0]->sectionIndex, 0);

  const auto unread = Of(r, hc::Kind::UnreadSection);
  // A gives both: its second [fltsim.1], and its [fltsim.3], because there is no [fltsim.2].
  ASSERT_EQ(unread.size(), 2u);
  EXPECT_EQ(unread[0]->title, "Dup number");
  EXPECT_TRUE(unread[0]->detail.contains("stands twice")) << unread[0]->detail.toStdString();
  EXPECT_EQ(unread[1]->title, "=cmd");
  EXPECT_TRUE(unread[1]->detail.contains("after a gap")) << unread[1]->detail.toStdString();
  EXPECT_EQ(unread[0]->sectionIndex, -1);  // not in the catalogue: nothing to select
  // Only A needs new numbers, so there is one plan. A finding's renumber field is an index into
  // r.renumber, and the page's link carries the same index, as in CheckRenumber:0 below.
  ASSERT_EQ(r.renumber.size(), 1u);
  EXPECT_EQ(unread[0]->renumber, 0);

  const auto texture = Of(r, hc::Kind::MissingTexture);
  ASSERT_EQ(texture.size(), 1u);  // texture=red and RED find texture.Red
  EXPECT_EQ(texture[0]->detail, "[fltsim.1] texture.Missing");
  // The index counts from 0 within the aircraft, so [fltsim.1] is variation 1.
  EXPECT_EQ(texture[0]->variationIndex, 1);

  const auto model = Of(r, hc::Kind::MissingModel);  // model= finds MODEL
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(model[0]->detail.toStdString(), "[fltsim.3] model.Heavy (unread section)");

  const auto unused = Of(r, hc::Kind::UnusedTexture);
  ASSERT_EQ(unused.size(), 1u);
  EXPECT_EQ(unused[0]->name, "texture.Unused");

  const auto thumbs = Of(r, hc::Kind::NoThumbnail);
  // One is A's [fltsim.1], whose texture folder does not exist, and the other is B's garbage file.
  // A's other three sections share the good picture in texture.Red.
  ASSERT_EQ(thumbs.size(), 2u);
  QStringList details;
  for (const auto* f : thumbs) {
    details << f->detail;
    EXPECT_FALSE(f->title.isEmpty()) << f->detail.toStdString();  // each names its title too
  }
  // Sorting makes the comparison independent of the order in which the two aircraft were scanned.
  details.sort();
  EXPECT_EQ(details.join('|'),
            "missing: texture.Missing/thumbnail.jpg|not a usable JPEG: texture/thumbnail.jpg");

  // The page: counts head the sections, values escaped, empty sections say so.
  const QString page = hc::ReportPage(r, 5);
  // The 5 given to ReportPage is the time in milliseconds that the page prints; it plays no part
  // in the checks below.
  EXPECT_TRUE(page.contains("Duplicate titles (2)"));
  EXPECT_TRUE(page.contains("Only &quot;A1&quot;, red"));
  EXPECT_FALSE(page.contains("Only \"A1\""));
  EXPECT_TRUE(page.contains("CheckRenumber:0"));
  EXPECT_TRUE(page.contains("never changed automatically"));
}

// A section the simulator never reads is checked like a read one, each of its findings marked;
// the finding that it is unread carries no mark, and read sections' findings none either.
TEST_F(CheckTest, UnreadSectionsAreCheckedLikeTheOthers) {
  // With no [fltsim.1], only [fltsim.0] is read and the four sections after it are not. Section 2
  // shares its title with the read one and names a folder that does not exist, section 3 has a
  // garbage picture, and both sections numbered 4 use the good texture.A and so give no thumbnail
  // finding.
  hb::fleet::WriteAircraft(
      root_ + "C",
      {"aircraft.cfg",
       "[General]\r\natc_type=Cessna\r\natc_model=C172\r\n"
       "[fltsim.0]\r\ntitle=Read One\r\ntexture=A\r\nmodel=\r\nui_variation=Blue\r\n"
       "[fltsim.2]\r\ntitle=read ONE\r\ntexture=Gone\r\nmodel=\r\n"  // after the gap
       "[fltsim.3]\r\ntitle=Junk picture\r\ntexture=Junk\r\nmodel=\r\n"
       "[fltsim.4]\r\ntitle=Good picture\r\ntexture=A\r\nmodel=\r\n"
       "[fltsim.4]\r\ntitle=Twice\r\ntexture=a\r\nmodel=\r\n",
       {{"texture.A/thumbnail.jpg", Thumb::Jpeg, 256, 128},
        {"texture.Junk/thumbnail.jpg", Thumb::Garbage, 0, 0}},
       {"model"}});
  const auto catalogue = Build(dir_.path());
  const hc::Report r = hc::Run(hc::TakeSnapshot(*catalogue));
  EXPECT_EQ(r.variations, 1);
  // Puts each finding on a line with its name, title, detail and mark, so that one comparison
  // covers the fields, the order and the number of findings, and a failure shows the whole list.
  auto text = [](const std::vector<const hc::Finding*>& list) {
    std::string out;
    for (const auto* f : list)
      out += f->name.toStdString() + " | " + f->title.toStdString() + " | " +
             f->detail.toStdString() + (f->unreadSection ? " | marked" : "") + "\n";
    return out;
  };
  // The read section is named by its ui_variation behind two blanks, the unread one by its header.
  // Both count towards the "2 variations", but only the second carries the mark.
  EXPECT_EQ(text(Of(r, hc::Kind::DuplicateTitle)),
            "  Blue | Read One | 2 variations share this title\n"
            "[fltsim.2] | read ONE | 2 variations share this title (unread section) | marked\n");
  EXPECT_EQ(text(Of(r, hc::Kind::MissingTexture)),
            "[fltsim.2] | read ONE | [fltsim.2] texture.Gone (unread section) | marked\n");
  EXPECT_EQ(text(Of(r, hc::Kind::NoThumbnail)),
            "[fltsim.2] | read ONE | missing: texture.Gone/thumbnail.jpg (unread section) | marked\n"
            "[fltsim.3] | Junk picture | not a usable JPEG: texture.Junk/thumbnail.jpg "
            "(unread section) | marked\n");
  const auto unread = Of(r, hc::Kind::UnreadSection);
  // These are [fltsim.2], [fltsim.3] and both [fltsim.4], in file order.
  ASSERT_EQ(unread.size(), 4u);
  for (const auto* f : unread) EXPECT_FALSE(f->unreadSection) << f->detail.toStdString();
  EXPECT_EQ(unread[3]->detail.toStdString(),
            "[fltsim.4] line 21: the number stands twice (first at line 17)");
  EXPECT_TRUE(hc::ReportPage(r, 1).contains("their findings are marked (unread section)"));

  // A file of many such sections (no [fltsim.0]: none is read) has their folders looked at
  // together: the same verdicts, in file order.
  hb::fleet::AircraftFolder many;
  many.cfgText = "[General]\r\natc_type=X\r\natc_model=Y\r\n";
  std::string expected;
  // The remainder by 3 picks the case. Remainder 1 gets a good picture under a name in other case,
  // which must still be found; 2 gets garbage; 0 gets no file. For 1 to 100 that is 34 good, 33
  // unusable and 33 missing, so 66 findings are expected, collected in the order of the sections.
  for (int i = 1; i <= 100; ++i) {
    const std::string n = std::to_string(i), tex = "texture.L" + n;
    many.cfgText += "[fltsim." + n + "]\r\ntitle=T" + n + "\r\ntexture=L" + n + "\r\nmodel=\r\n";
    many.folders.push_back(tex);
    if (i % 3 == 1) many.thumbnails.push_back({tex + "/Thumbnail.JPG", Thumb::Jpeg, 64, 32});
    if (i % 3 == 2) many.thumbnails.push_back({tex + "/thumbnail.jpg", Thumb::Garbage, 0, 0});
    if (i % 3 == 2) expected += "not a usable JPEG: " + tex + "/thumbnail.jpg (unread section)\n";
    if (i % 3 == 0) expected += "missing: " + tex + "/thumbnail.jpg (unread section)\n";
  }
  // The sections have an empty model=, which needs this folder.
  many.folders.push_back("model");
  // Written below "many" so that the build sees this aircraft alone, without the aircraft C from
  // above.
  hb::fleet::WriteAircraft(root_ + "many/D", many);
  // The catalogue is a temporary that is destroyed at the end of this statement; only the report
  // is used afterwards.
  const hc::Report m = hc::Run(hc::TakeSnapshot(*Build(dir_.path() + "/many")));
  std::string details;
  for (const auto* f : Of(m, hc::Kind::NoThumbnail)) details += f->detail.toStdString() + "\n";
  EXPECT_EQ(details, expected);
}

// Guards against false alarms. Quirks are switched off because the generator otherwise adds the
// very problems the check looks for, as the next test shows.
TEST_F(CheckTest, CleanFleetHasNoFinding) {
  hb::fleet::Options o;
  o.folder = root_ + "sim";
  o.aircraft = 24;
  o.variations = 4;
  o.thumbnails = {{100, 256, 128}};
  o.quirks = false;
  o.airlines = false;
  hb::fleet::Generate(o);
  const auto catalogue = Build(QString::fromStdString(o.folder));
  const hc::Report r = hc::Run(hc::TakeSnapshot(*catalogue));
  // 24 aircraft with 4 variations each make 96, which shows that the empty report comes from a
  // fleet that was really read.
  EXPECT_EQ(r.variations, 96);
  // Fails once per finding instead of comparing a count, so the output names what was wrongly
  // reported.
  for (const hc::Finding& f : r.findings)
    ADD_FAILURE() << hc::KindName(f.kind).toStdString() << ": " << f.detail.toStdString();
  const QString page = hc::ReportPage(r, 1);
  // Each kind has its own section on the page, so the text has to appear once for each of them.
  EXPECT_EQ(page.count("None found."), hc::kKindCount);
  EXPECT_FALSE(page.contains("unread section"));
}

// The options leave quirks at their default here, and the generated fleet has to yield findings.
// The checks ask for at least these, not for exact lists, so the generator may add more.
TEST_F(CheckTest, GeneratedQuirksAreFound) {
  hb::fleet::Options o;
  o.folder = root_ + "sim";
  o.aircraft = 2;
  o.variations = 2;
  o.thumbnails = {{100, 256, 128}};
  hb::fleet::Generate(o);
  const auto catalogue = Build(QString::fromStdString(o.folder));
  const hc::Report r = hc::Run(hc::TakeSnapshot(*catalogue));
  QStringList unread;
  for (const auto* f : Of(r, hc::Kind::UnreadSection)) unread << f->name;
  // The gap after fltsim.1 and the file whose first section is fltsim.1.
  EXPECT_TRUE(unread.contains("[fltsim.3]")) << unread.join(',').toStdString();
  EXPECT_TRUE(unread.contains("[fltsim.1]")) << unread.join(',').toStdString();
  EXPECT_GE(r.Count(hc::Kind::NoThumbnail), 4);  // truncated, garbage, PNG, empty
}

// A catalogue whose thumbnails are still being made in the background: the check makes them
// itself, counts them, and reports what it reports once they are all made.
TEST_F(CheckTest, ThumbnailsStillBeingMadeAreMadeAndTheReportIsTheSame) {
  hb::fleet::Options o;
  o.folder = root_ + "sim";
  o.aircraft = 6;
  o.variations = 4;
  o.thumbnails = {{60, 256, 128}, {40, 0, 0}};
  hb::fleet::Generate(o);
  hb::BuildOptions later;
  // Build then leaves thumbnails unmade, and TakeSnapshot counts them as pending.
  later.thumbnailsLater = true;
  later.cache = hb::thumbs::OpenShared(dir_.filePath("cache"));
  const auto pending = Build(QString::fromStdString(o.folder), later);
  const hc::Snapshot snapshot = hc::TakeSnapshot(*pending);
  // Without a fair number of pending thumbnails, out of 6 x 4 = 24 variations, the comparison
  // below would prove little.
  ASSERT_GT(snapshot.pendingThumbnails, 10);
  // Run raises this counter for each thumbnail it makes. It is atomic so that it can be counted up
  // and read from different threads.
  std::atomic<int> made{0};
  const hc::Report whilePending = hc::Run(snapshot, nullptr, &made);
  EXPECT_EQ(made.load(), snapshot.pendingThumbnails);
  // The reference comes from the same folder, built without the later option and without a cache.
  const hc::Report reference = hc::Run(hc::TakeSnapshot(*Build(QString::fromStdString(o.folder))));
  EXPECT_GE(reference.Count(hc::Kind::NoThumbnail), 4);
  // The CSV text holds the kind, title, folder, file and detail of every finding in order, so
  // equal bytes mean the same findings.
  EXPECT_EQ(hc::CsvText(whilePending), hc::CsvText(reference));
}

// The check sees the headers and keys the INI reader sees: a byte-order mark before the first
// header, every line end, "[" lines without "]", keys before any section.
TEST(CfgSections, SeeWhatTheIniReaderSees) {
  const std::string bytes =
      "\xEF\xBB\xBF[fltsim.0]\r\ntitle=\"Zero\"\rtexture= \n[broken\r\n; title=No\n"
      "[ fltsim.1 ]\nModel=m\nnokey\n=v\n";
  const auto sections = hb::aircraftcfg::ScanSections(bytes);
  // "[broken" has no closing bracket and so opens no section.
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].Name(bytes), "fltsim.0");
  EXPECT_EQ(sections[0].line, 1u);
  EXPECT_EQ(sections[0].lineStart, 3u);  // after the mark, which stays where it is
  // title and texture count, the latter although its value is blank. The commented title does not,
  // nor does it replace "Zero".
  EXPECT_EQ(sections[0].keyCount, 2u);
  EXPECT_EQ(sections[0].title, "Zero");
  EXPECT_EQ(sections[0].texture, "");
  EXPECT_EQ(sections[1].Name(bytes), "fltsim.1");
  EXPECT_EQ(sections[1].line, 6u);
  // Only Model=m counts: "nokey" has no equals sign and "=v" has no name before it.
  EXPECT_EQ(sections[1].keyCount, 1u);
  EXPECT_EQ(sections[1].model, "m");

  QTemporaryDir dir;
  const std::string path = dir.filePath("aircraft.cfg").toStdString();
  WriteAll(path, bytes);
  // The same bytes now go through the INI reader, which must agree with ScanSections on the
  // sections and on the keys. It hands back key names in the case of the file, hence "Model".
  const hb::ini::IniFile ini(path);
  EXPECT_EQ(ini.ReadSectionKeys("fltsim.0"), (std::vector<std::string>{"title", "texture"}));
  EXPECT_EQ(ini.ReadSectionKeys("fltsim.1"), (std::vector<std::string>{"Model"}));
  EXPECT_FALSE(ini.SectionExists("broken"));
}

// Runs with both line ends, as new headers must leave the rest of the file as it is, including a
// last line without an end.
TEST(Renumber, ChangesOnlyTheHeaderNumbers) {
  for (const std::string eol : {"\r\n", "\n"}) {
    // Builds one file from four header numbers. The first goes into a header in capitals with
    // extra blanks and a comment, the second into a header without keys; the other two have
    // titles. Comparing text(...) with other numbers thus proves that nothing but the numbers
    // changed.
    auto text = [&](const char* a, const char* b, const char* c, const char* d) {
      return "; fleet file" + eol + "[General]" + eol + "atc_type=X" + eol + "[fltsim.0]" + eol +
             "title=Zero" + eol + "  [ FLTSIM." + a + " ]  ; comment" + eol + "title=One" + eol +
             "[fltsim." + b + "]" + eol + eol + "[fltsim." + c + "]" + eol + "title=Two" + eol +
             "[fltsim." + d + "]" + eol + "title=Three";  // no final line end
    };
    // The first [fltsim.1] is a header without keys, so the chain stops there; FLTSIM.2, the
    // second fltsim.1 and fltsim.4 are never read.
    const std::string before = text("2", "1", "1", "4");
    // The plan lists its changes in file order, though the numbers are handed out in the order of
    // the old numbers.
    const auto plan = hc::PlanRenumber(before);
    // Sections with keys in reading order (0, the second 1, 2, 4) become 0, 1, 2, 3; the empty
    // header goes after them as 4. Headers that keep their number are not touched.
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].oldHeader, "[fltsim.1]");
    EXPECT_EQ(plan[0].newHeader, "[fltsim.4]");
    EXPECT_EQ(plan[1].oldHeader, "[fltsim.4]");
    EXPECT_EQ(plan[1].newHeader, "[fltsim.3]");
    const std::string after = hc::ApplyRenumber(before, plan);
    EXPECT_EQ(after, text("2", "4", "1", "3"));
    // A renumbered file must need no further change, or the page would offer Renumber for it
    // again.
    EXPECT_TRUE(hc::PlanRenumber(after).empty());
    // A header with extra blanks and a comment keeps them.
    const std::string gap = text("3", "1", "2", "4");
    // The numbers in the file are 0, 3, 1 (no keys), 2 and 4. The sections with keys, taken by
    // number, are 0, 2, 3, 4 and become 0, 1, 2, 3. So the FLTSIM.3 header, which is the first to
    // change in file order, becomes 2.
    const auto plan2 = hc::PlanRenumber(gap);
    ASSERT_FALSE(plan2.empty());
    EXPECT_EQ(plan2[0].oldHeader, "  [ FLTSIM.3 ]  ; comment");
    EXPECT_EQ(plan2[0].newHeader, "  [ FLTSIM.2 ]  ; comment");
  }
}

// Every renumber gives every header a number of its own; with a number kept free for a
// section about to be added, no header stands on it (a header without keys there would hide
// the new section: the simulator reads the first section of a name and stops at an empty one).
TEST(Renumber, EveryHeaderANumberOfItsOwnAndTheKeptNumberFree) {
  // Builds a file from pairs of a number and whether the section has keys. A section without keys
  // gets just a comment line, which must not count as a key.
  auto file = [&](std::initializer_list<std::pair<const char*, bool>> headers) {
    std::string out;
    for (const auto& [n, keys] : headers)
      out += keys ? std::string("[fltsim.") + n + "]\r\ntitle=T" + n + "\r\n"
                  : std::string("[fltsim.") + n + "]\r\n; only a comment\r\n";
    return out + "[General]\r\natc_type=X\r\n";
  };
  // The third case repeats a number with and without keys and is out of order; the fourth has no
  // [fltsim.0] and writes one number as 01.
  const std::string cases[] = {
      file({{"0", true}, {"1", false}, {"2", true}}),  // an empty header between two sections
      file({{"0", true}, {"1", true}, {"2", false}}),  // as Check Catalogue's Renumber leaves it
      file({{"0", true}, {"2", false}, {"2", true}, {"5", false}, {"3", true}}),
      file({{"1", false}, {"1", true}, {"01", true}}),
  };
  for (const std::string& before : cases) {
    // With 1, the number after the last section with keys must stay free. In the first case,
    // sections 0 and 2 become 0 and 1, so the empty header must not end up on 2.
    for (int reserved : {0, 1}) {
      const std::string after = hc::ApplyRenumber(before, hc::PlanRenumber(before, reserved));
      std::vector<long long> numbers;
      long long filled = 0;
      for (const auto& s : hb::aircraftcfg::ScanSections(after)) {
        const long long n = hb::aircraftcfg::FltsimNumber(s.Name(after));
        // Other sections, such as [General], have a negative number and take no part.
        if (n < 0) continue;
        numbers.push_back(n);
        // Sections with keys are numbered from 0 without gaps, so their count is also the number
        // that the next added section will get.
        filled += s.keyCount > 0;
      }
      std::vector<long long> sorted = numbers;
      std::sort(sorted.begin(), sorted.end());
      // An empty plan leaves the file as it was, so its numbers are checked for repeats only when
      // something changed. The list is sorted because adjacent_find sees only neighbours.
      if (!hc::PlanRenumber(before, reserved).empty()) {
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << before;
      }
      if (reserved == 1) {
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), filled), 0) << before;
      }
      // Renumbered once, nothing is left to renumber.
      EXPECT_TRUE(hc::PlanRenumber(after, reserved).empty()) << before;
    }
  }
}

// A plan is made at the time of the check and applied later, so it carries a stamp of the file.
// Renumber must refuse when the stamp no longer fits, as the planned changes belong to other
// bytes.
TEST(Renumber, WritesOnlyWhenTheFileIsAsChecked) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/aircraft.cfg";
  const std::string before = "[fltsim.0]\r\ntitle=A\r\n[fltsim.2]\r\ntitle=B\r\n";
  WriteAll(path, before);
  hc::RenumberPlan plan{QString::fromStdString(path), hc::StampOf(path, before),
                        hc::PlanRenumber(before)};
  ASSERT_EQ(plan.changes.size(), 1u);
  EXPECT_EQ(plan.changes[0].newHeader, "[fltsim.1]");

  WriteAll(path, before + "atc_id=N1\r\n");  // changed after the check
  EXPECT_EQ(hc::Renumber(plan), hc::RenumberResult::FileChanged);
  // A refusal leaves the file as it was found, with the line added since.
  EXPECT_EQ(ReadAll(path), before + "atc_id=N1\r\n");

  WriteAll(path, before);
  // The bytes are again those the changes were planned from, so the changes still fit; only the
  // stamp is taken anew because the file was rewritten.
  plan.stamp = hc::StampOf(path, before);
  EXPECT_EQ(hc::Renumber(plan), hc::RenumberResult::Written);
  EXPECT_EQ(ReadAll(path), "[fltsim.0]\r\ntitle=A\r\n[fltsim.1]\r\ntitle=B\r\n");
  EXPECT_TRUE(hc::PlanRenumber(ReadAll(path)).empty());
}

// Real pictures that libjpeg-turbo refuses (12-bit, lossless, zero height, oversized, damaged
// Huffman tables) among good ones, all decoded on one thread: each broken one once left the
// decoder refusing every picture after it, and the cache kept the wrong verdicts.
TEST_F(CheckTest, BrokenPicturesAmongGoodOnesOnOneWorker) {
  const QDir fixtures(HB_JPEG_FIXTURES);
  const QStringList bad = fixtures.entryList({"bad-*.jpg"}, QDir::Files, QDir::Name);
  const QStringList good = fixtures.entryList({"good-*.jpg"}, QDir::Files, QDir::Name);
  // Without these bounds an empty fixture folder would let the whole test pass without decoding a
  // picture.
  ASSERT_GE(bad.size(), 5);
  ASSERT_GE(good.size(), 3);
  QStringList interleaved;
  // Takes bad and good in turn until the longer list ends: five bad and three good give b g b g b
  // g b b.
  for (qsizetype i = 0; i < std::max(bad.size(), good.size()); ++i) {
    if (i < bad.size()) interleaved << bad[i];
    if (i < good.size()) interleaved << good[i];
  }
  QStringList reversed = interleaved;
  std::reverse(reversed.begin(), reversed.end());
  // The four orders vary which picture is decoded after which: alternating, the same backwards,
  // and all of one sort before the other.
  const QStringList orders[] = {interleaved, reversed, bad + good, good + bad};
  hb::BuildOptions oneWorker;
  // One thread decodes all pictures, so anything a broken one leaves behind meets the pictures
  // after it and cannot go unnoticed on another thread.
  oneWorker.threads = 1;
  for (const QStringList& order : orders) {
    SCOPED_TRACE(order.join(' ').toStdString());
    // A new folder for each order, as QFile::copy does not overwrite a file and would fail the
    // second time.
    QTemporaryDir sim;
    std::string cfg = "[General]\r\natc_type=Test\r\natc_model=T1\r\n";
    for (qsizetype i = 0; i < order.size(); ++i) {
      const std::string name = QFileInfo(order[i]).completeBaseName().toStdString();
      // The sections are numbered from 0 without a gap, so all of them are read. Title, texture
      // and ui_variation all carry the fixture's name, which lets the checks below trace a folder
      // back to its picture.
      cfg += "[fltsim." + std::to_string(i) + "]\r\ntitle=" + name + "\r\ntexture=" + name +
             "\r\nmodel=\r\nui_variation=" + name + "\r\n";
    }
    const std::string folder = sim.path().toStdString() + "/T1";
    hb::fleet::WriteAircraft(folder, {"aircraft.cfg", cfg, {}, {"model"}});
    for (const QString& file : order) {
      const QString texture =
          QString::fromStdString(folder) + "/texture." + QFileInfo(file).completeBaseName();
      ASSERT_TRUE(QDir().mkpath(texture));
      ASSERT_TRUE(QFile::copy(fixtures.filePath(file), texture + "/thumbnail.jpg"));
    }
    // Shared by both builds of one order and by no other: the cold build starts with an empty
    // cache, the warm one with what the cold one stored, so a wrong verdict kept in the cache
    // would show there.
    QTemporaryDir cache;
    for (const char* build : {"cold", "warm"}) {
      SCOPED_TRACE(build);
      hb::BuildOptions options = oneWorker;
      options.cache = hb::thumbs::OpenShared(cache.path());  // opened again, as at the next start
      const auto catalogue = Build(sim.path(), options);
      catalogue->Thumbnails = options.cache;
      ASSERT_EQ(catalogue->Database.ChildCount(), 1);
      ASSERT_EQ(catalogue->Aircraft(0)->ChildCount(), order.size());
      QStringList shown;
      for (int v = 0; v < order.size(); ++v) {
        const hb::ThumbnailRecord* d = catalogue->AirData(0, v);
        // Equal cache keys mean that the placeholder itself came back, so no pixels need
        // comparing. HasThumbnail has to agree with what is really shown.
        const bool picture =
            hb::ThumbnailOf(*d, catalogue->Thumbnails.get()).cacheKey() !=
            hb::PlaceholderThumbnail().cacheKey();
        EXPECT_EQ(d->HasThumbnail, picture) << d->ThumbnailFile.toStdString();
        // mid(8) drops "texture." from the folder name, so texture.good-x becomes good-x.jpg, the
        // name of the fixture.
        if (picture) shown << QFileInfo(d->ThumbnailFile).dir().dirName().mid(8) + ".jpg";
      }
      shown.sort();
      EXPECT_EQ(shown.join(' ').toStdString(), good.join(' ').toStdString());
      // Check Catalogue names the broken ones only.
      QStringList unusable;
      const hc::Report report = hc::Run(hc::TakeSnapshot(*catalogue));
      for (const auto* f : Of(report, hc::Kind::NoThumbnail)) {
        EXPECT_TRUE(f->detail.startsWith("not a usable JPEG: texture.")) << f->detail.toStdString();
        // The text between the first two dots of "not a usable JPEG: texture.bad-x/thumbnail.jpg"
        // is "bad-x/thumbnail", and the part before the slash is the fixture's name. A fixture
        // name must therefore have no dot but the one before jpg.
        unusable << f->detail.section('.', 1, 1).section('/', 0, 0) + ".jpg";
      }
      unusable.sort();
      EXPECT_EQ(unusable.join(' ').toStdString(), bad.join(' ').toStdString());
    }
  }
}

TEST_F(CheckTest, CsvHasOneRowPerFinding) {
  WriteProblemFleet();
  const auto catalogue = Build(dir_.path());
  const hc::Report r = hc::Run(hc::TakeSnapshot(*catalogue));
  const QString csv = QString::fromUtf8(hc::CsvText(r));
  const QStringList rows = csv.split("\r\n", Qt::SkipEmptyParts);
  // One row more than there are findings, for the header. The empty part after the last line end
  // is skipped, and no cell of this fleet holds a line break that would split a row.
  ASSERT_EQ(rows.size(), qsizetype(r.findings.size()) + 1);
  EXPECT_EQ(rows[0], "Kind,Title,Aircraft folder,File,Detail");
  const QString a = dir_.path() + "/A/";
  // A cell with a comma or quotes is put in quotes and its own quotes are doubled; the plain paths
  // beside it stay bare.
  EXPECT_TRUE(rows.contains("Missing texture folders,\"Only \"\"A1\"\", red\"," + a + "," + a +
                            "aircraft.cfg,[fltsim.1] texture.Missing"))
      << csv.toStdString();
  // A spreadsheet would take a cell that begins with "=" for a formula; the apostrophe in front
  // prevents that.
  EXPECT_TRUE(csv.contains(",'=cmd,")) << "a formula-like cell stays text";

  const QString out = dir_.path() + "/report.csv";
  hc::SaveCsv(r, out);
  // SaveCsv has to write the bytes of CsvText unchanged, with the same line ends on each platform.
  EXPECT_EQ(QString::fromStdString(ReadAll(out.toStdString())), csv);
}

}  // namespace

namespace {

// Fills a report by hand with 1000 equal findings whose values hold markup and a very long title,
// to show that the page stays valid and small while the CSV loses nothing.
TEST(ReportPage, EscapesAndBoundsEveryValue) {
  hc::Report r;
  hc::Finding f;
  f.kind = hc::Kind::MissingTexture;
  f.sectionIndex = 0;
  f.variationIndex = 0;
  f.name = "<b>Red & \"Blue\"</b>";
  f.title = QString(2047, u'x');
  f.detail = "[fltsim.0] texture.<i>";
  for (int i = 0; i < 1000; ++i) r.findings.push_back(f);
  const QString page = hc::ReportPage(r, 1);
  EXPECT_TRUE(page.contains("&lt;b&gt;Red &amp; &quot;Blue&quot;&lt;/b&gt;"));
  EXPECT_FALSE(page.contains("<i>"));
  // A run of 301 must not occur, so at most 300 characters of the 2047 are shown in a cell.
  EXPECT_FALSE(page.contains(QString(301, u'x')));  // a cell is cut, the CSV keeps it whole
  // 300 of the 1000 findings are listed and the rest are counted.
  EXPECT_TRUE(page.contains("700 more are in the CSV file."));
  // Uncut, the titles alone would take 1000 x 2047, about two million characters.
  EXPECT_LT(page.size(), 400 * 1024);
  EXPECT_TRUE(hc::CsvText(r).contains(QByteArray(2047, 'x')));
}

}  // namespace

namespace {

// A mistyped count is refused before anything is made: by the library and by the tool, which
// says why and fails.
TEST(FleetGen, RefusesFleetsPastTheBound) {
  QTemporaryDir dir;
  // Only a name so far: the folder is not created, so its absence at the end shows that nothing
  // was made.
  const QString folder = dir.filePath("fleet");
  struct Case {
    int aircraft, variations;
    std::string message;
  };
  // 1001 x 1000 is just past the bound of a million. 50000 x 50000 is 2500000000, more than the
  // 2147483647 a 32-bit int holds, so the message must show a product worked out in a wider type.
  // Two million aircraft with 0 variations have a product of 0, so the aircraft need a bound of
  // their own.
  const Case cases[] = {
      {5000, 50000, "too many variations: 5000 aircraft x 50000 = 250000000 (at most 1000000)"},
      {50000, 50000,  // past what an int holds
       "too many variations: 50000 aircraft x 50000 = 2500000000 (at most 1000000)"},
      {1001, 1000, "too many variations: 1001 aircraft x 1000 = 1001000 (at most 1000000)"},
      {2000000, 0, "too many aircraft: 2000000 (at most 1000000)"},
  };
  for (const Case& c : cases) {
    hb::fleet::Options o;
    o.folder = folder.toStdString();
    o.aircraft = c.aircraft;
    o.variations = c.variations;
    try {
      hb::fleet::Generate(o);
      // Reached only when Generate did not throw.
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    QProcess tool;
    tool.start(FLEETGEN_TOOL, {"--out", folder, "--aircraft", QString::number(c.aircraft),
                               "--variations", QString::number(c.variations)});
    // Also fails when the tool could not be started, before its exit code and output are looked
    // at.
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_NE(tool.exitCode(), 0);
    // Windows' C runtime writes stderr in text mode: each line ends in CR LF there.
    const std::string err = tool.readAllStandardError().replace("\r\n", "\n").toStdString();
    EXPECT_EQ(err, "fleetgen: " + c.message + "\n");
    // Checked after both the library and the tool have had the chance to create it.
    EXPECT_FALSE(QDir(folder).exists()) << c.message;
  }
}

}  // namespace

namespace {

// A report with every kind of finding, the cells each column treats apart (a finding without a
// variation, one without a name, an unread section, commas, quotes, formula-like text), so the
// page and the CSV stay byte for byte what they were.
hc::Report EveryKindReport() {
  // Filled by hand and not by Run, so the expected texts depend on no folder or scan. No
  // NoThumbnail finding is added, which brings the page's "None found." section into the
  // comparison as well.
  hc::Report r;
  r.files = 2;
  r.variations = 3;
  auto add = [&](hc::Kind kind, int section, int group, const char* name, const char* title,
                 const char* detail, bool unread = false) {
    hc::Finding f;
    f.kind = kind;
    f.sectionIndex = section;
    // A negative section means that the finding belongs to no variation in the catalogue; the page
    // then shows its name as plain text instead of a link.
    f.variationIndex = section < 0 ? -1 : 0;
    f.group = group;
    f.name = name;
    f.title = title;
    // The comma and the quotes in the path force quoting in every CSV row and escaping on the
    // page.
    f.aircraftFolder = "/sim/A, \"x\"/";
    f.file = "/sim/A, \"x\"/aircraft.cfg";
    f.detail = detail;
    f.unreadSection = unread;
    r.findings.push_back(f);
  };
  add(hc::Kind::DuplicateTitle, 0, 1, "Red", "Shared", "2 variations");
  // A name of blanks only would leave nothing to click, so the page writes "(no name)" in its
  // place.
  add(hc::Kind::DuplicateTitle, 1, 1, "  ", "shared", "2 variations");
  add(hc::Kind::UnreadSection, -1, 0, "[fltsim.1]", "=cmd", "[fltsim.1] stands twice");
  add(hc::Kind::MissingTexture, 0, 0, "Red <b>", "Shared", "[fltsim.0] texture.x");
  add(hc::Kind::MissingModel, 2, 0, "Blue", "+1", "[fltsim.3] model.Heavy (unread section)", true);
  add(hc::Kind::UnusedTexture, -1, 0, "texture.Unused", "", "no section names it");
  // One change in the plan is what the page prints as "(1 headers)".
  r.renumber.push_back({"/sim/A/aircraft.cfg", {}, {hc::HeaderChange{}}});
  return r;
}

// The number in CheckSelect is the position in r.findings, not the section: the model finding has
// section 2 but links to CheckSelect:4. Only the duplicate titles have the # column. A change to
// the page's wording or layout must be made here too.
const std::string kEveryKindPage =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
    "<html lang=\"en\"><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=utf-8\">\r\n"
    "<link rel=\"Stylesheet\" type=\"text/css\" href=\"@html_css\">\r\n"
    "<title>Check Catalogue</title>\r\n"
    "<style>table.check{border-collapse:collapse;width:100%}table.check td,table.check "
    "th{border-bottom:1px solid #d0d8e4;padding:2px "
    "6px;text-align:left;vertical-align:top;font-size:9pt}table.check "
    "th{background:#e8eef7}h2{margin-top:18px;margin-bottom:4px}.none{color:#4a6a2a}.note{color:#"
    "555}</style>\r\n"
    "</head><body class=\"main\"><div style=\"padding:10px 30px\">\r\n"
    "<h1>Check Catalogue</h1>\r\n"
    "<p>3 variations in 2 files checked in 7 ms: 6 findings. <a href=\"CheckSaveCsv\">Save as "
    "CSV</a> &middot; <a href=\"CheckCatalogue\">Check again</a> &middot; <a "
    "href=\"CheckHome\">Home</a></p>\r\n"
    "<table class=\"check\" style=\"width:auto\">"
    "<tr><td><a href=\"#findings-0\">Duplicate titles</a></td><td><b>2</b></td></tr>"
    "<tr><td><a href=\"#findings-1\">Sections the simulator never reads</a></td><td><b>1</b></td></tr>"
    "<tr><td><a href=\"#findings-2\">Missing texture folders</a></td><td><b>1</b></td></tr>"
    "<tr><td><a href=\"#findings-3\">Missing model folders</a></td><td><b>1</b></td></tr>"
    "<tr><td><a href=\"#findings-4\">Texture folders no section names</a></td><td><b>1</b></td></tr>"
    "<tr><td><a href=\"#findings-5\">Variations without a usable thumbnail</a></td><td><b>0</b></td></tr>"
    "</table>\r\n"
    "<p class=\"note\">Sections the simulator never reads are checked like the others: their "
    "findings are marked (unread section): the simulator meets them once the file is "
    "renumbered.</p>\r\n"
    "<h2><a name=\"findings-0\"></a>Duplicate titles (2)</h2>\r\n"
    "<p class=\"note\">Titles are never changed automatically: AI flight plans name variations by "
    "their title. Edit a title on the variation's page.</p>\r\n"
    "<table class=\"check\"><tr><th>#</th><th>Variation</th><th>Title</th><th>Aircraft "
    "folder</th><th>Detail</th></tr>\r\n"
    "<tr><td>1</td><td><a href=\"CheckSelect:0\">Red</a></td><td>Shared</td><td>/sim/A, "
    "&quot;x&quot;/</td><td>2 variations</td></tr>\r\n"
    "<tr><td>1</td><td><a href=\"CheckSelect:1\">(no name)</a></td><td>shared</td><td>/sim/A, "
    "&quot;x&quot;/</td><td>2 variations</td></tr>\r\n"
    "</table>\r\n"
    "<h2><a name=\"findings-1\"></a>Sections the simulator never reads (1)</h2>\r\n"
    "<p class=\"note\">Renumber gives the sections of a file the numbers 0, 1, 2, ... and changes "
    "nothing but those header lines.</p>\r\n"
    "<ul>\r\n"
    "<li>/sim/A/aircraft.cfg (1 headers) <a href=\"CheckRenumber:0\">Renumber</a></li>\r\n"
    "</ul>\r\n"
    "<table class=\"check\"><tr><th>Variation</th><th>Title</th><th>Aircraft "
    "folder</th><th>Detail</th></tr>\r\n"
    "<tr><td>[fltsim.1]</td><td>=cmd</td><td>/sim/A, &quot;x&quot;/</td><td>[fltsim.1] stands "
    "twice</td></tr>\r\n"
    "</table>\r\n"
    "<h2><a name=\"findings-2\"></a>Missing texture folders (1)</h2>\r\n"
    "<table class=\"check\"><tr><th>Variation</th><th>Title</th><th>Aircraft "
    "folder</th><th>Detail</th></tr>\r\n"
    "<tr><td><a href=\"CheckSelect:3\">Red &lt;b&gt;</a></td><td>Shared</td><td>/sim/A, "
    "&quot;x&quot;/</td><td>[fltsim.0] texture.x</td></tr>\r\n"
    "</table>\r\n"
    "<h2><a name=\"findings-3\"></a>Missing model folders (1)</h2>\r\n"
    "<table class=\"check\"><tr><th>Variation</th><th>Title</th><th>Aircraft "
    "folder</th><th>Detail</th></tr>\r\n"
    "<tr><td><a href=\"CheckSelect:4\">Blue</a></td><td>+1</td><td>/sim/A, "
    "&quot;x&quot;/</td><td>[fltsim.3] model.Heavy (unread section)</td></tr>\r\n"
    "</table>\r\n"
    "<h2><a name=\"findings-4\"></a>Texture folders no section names (1)</h2>\r\n"
    "<table class=\"check\"><tr><th>Folder</th><th>Aircraft folder</th><th>Detail</th></tr>\r\n"
    "<tr><td>texture.Unused</td><td>/sim/A, &quot;x&quot;/</td><td>no section names "
    "it</td></tr>\r\n"
    "</table>\r\n"
    "<h2><a name=\"findings-5\"></a>Variations without a usable thumbnail (0)</h2>\r\n"
    "<p class=\"none\">None found.</p>\r\n"
    "</div></body></html>\r\n";
// The names and group numbers are left out of the CSV. The titles "=cmd" and "+1" get an
// apostrophe here but not on the page, and the empty title of the texture folder leaves an empty
// cell.
const std::string kEveryKindCsv =
    "Kind,Title,Aircraft folder,File,Detail\r\n"
    "Duplicate titles,Shared,\"/sim/A, \"\"x\"\"/\",\"/sim/A, \"\"x\"\"/aircraft.cfg\",2 "
    "variations\r\n"
    "Duplicate titles,shared,\"/sim/A, \"\"x\"\"/\",\"/sim/A, \"\"x\"\"/aircraft.cfg\",2 "
    "variations\r\n"
    "Sections the simulator never reads,'=cmd,\"/sim/A, \"\"x\"\"/\",\"/sim/A, "
    "\"\"x\"\"/aircraft.cfg\",[fltsim.1] stands twice\r\n"
    "Missing texture folders,Shared,\"/sim/A, \"\"x\"\"/\",\"/sim/A, "
    "\"\"x\"\"/aircraft.cfg\",[fltsim.0] texture.x\r\n"
    "Missing model folders,'+1,\"/sim/A, \"\"x\"\"/\",\"/sim/A, "
    "\"\"x\"\"/aircraft.cfg\",[fltsim.3] model.Heavy (unread section)\r\n"
    "Texture folders no section names,,\"/sim/A, \"\"x\"\"/\",\"/sim/A, "
    "\"\"x\"\"/aircraft.cfg\",no section names it\r\n";

// The 7 passed to ReportPage appears in the expected text as "checked in 7 ms"; a fixed value
// keeps the page the same on every run.
TEST(ReportColumns, PageAndCsvStayAsTheyAre) {
  const hc::Report r = EveryKindReport();
  const QString page = hc::ReportPage(r, 7);
  const QByteArray csv = hc::CsvText(r);
  EXPECT_EQ(page.toStdString(), kEveryKindPage);
  EXPECT_EQ(csv.toStdString(), kEveryKindCsv);
}

}  // namespace
