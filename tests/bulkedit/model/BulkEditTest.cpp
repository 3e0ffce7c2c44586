// Edit Selected without widgets: the form's keys, the preview, the byte-exact write of many
// files, the refusals, one undo step for all of them, and a cancel that leaves no file half.
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <filesystem>

#include "catalogue/Catalogue.h"
#include "bulkedit/BulkEdit.h"
#include "bulkedit/CatalogueSelection.h"
#include "hbtest/StdFiles.h"
#include "hbtest/TempDir.h"
#include "text/inifile.h"
#include "undo/UndoStore.h"

namespace be = hb::bulkedit;

namespace {

constexpr auto& Write = hbtest::WriteFile;
constexpr auto& Read = hbtest::ReadFile;
QString Q(const std::string& s) { return QString::fromStdString(s); }

struct Fixture {
  hbtest::TempDir dir;
  hb::undo::UndoStore store{Q(dir / "undo")};
  std::string File(const std::string& name, const std::string& bytes) {
    Write(dir / name, bytes);
    return dir / name;
  }
};

const be::FormRow* Row(const std::vector<be::FormRow>& rows, const QString& key) {
  for (const be::FormRow& r : rows)
    if (r.key == key) return &r;
  return nullptr;
}

}  // namespace

TEST(BulkEdit, FormRowsAgreedSeveralAndLacking) {
  Fixture fx;
  const std::string a = fx.File("a/aircraft.cfg",
                                "[General]\r\natc_type=Boeing\r\n"
                                "[fltsim.0]\r\ntitle=A0\r\natc_airline=KLM\r\n"
                                "atc_parking_codes=\"KLM\"\r\nui_variation=One\r\n"
                                "[fltsim.1]\r\ntitle=A1\r\nATC_AIRLINE=KLM\r\n"
                                "atc_parking_codes=KLM\r\nui_variation=Two\r\natc_id=PH-1\r\n"
                                "atc_airline=Other\r\n"
                                "[FLTSIM.0]\r\natc_extra=a later header adds nothing\r\n");
  const std::string b = fx.File("b/aircraft.cfg",
                                "[fltsim.0]\n; a comment\natc_airline = KLM \n"
                                "atc_parking_codes=KLM\nui_variation=Three\ntitle=B0\n");
  const be::Snapshot snap =
      be::ReadSelection({{Q(a), 0}, {Q(a), 1}, {Q(b), 0}, {Q(a), 1}});
  ASSERT_EQ(snap.files.size(), 2u);
  EXPECT_EQ(snap.Sections(), 3);
  const auto rows = be::FormRows(snap);
  std::vector<QString> keys;
  for (const auto& r : rows) keys.push_back(r.key);
  // Keys of every section first, in the order the sections give them; then the others.
  EXPECT_EQ(keys, (std::vector<QString>{"title", "atc_airline", "atc_parking_codes",
                                        "ui_variation", "atc_id"}));
  EXPECT_TRUE(Row(rows, "atc_airline")->agreed);  // the duplicate "Other" is not read
  EXPECT_EQ(Row(rows, "atc_airline")->Shown(), "KLM");
  EXPECT_EQ(Row(rows, "atc_parking_codes")->Shown(), "KLM");  // quotes are no part of it
  EXPECT_FALSE(Row(rows, "ui_variation")->agreed);
  EXPECT_EQ(Row(rows, "ui_variation")->Shown(), "(several values)");
  EXPECT_EQ(Row(rows, "atc_id")->holders, 1);
  EXPECT_EQ(Row(rows, "atc_id")->lacking, 2);
  EXPECT_EQ(Row(rows, "atc_extra"), nullptr);
}

// Only the changed value's bytes change; every case also matches the single-variation writer.
TEST(BulkEdit, ByteExactInEveryLineEndAndEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    QString key, value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"CR LF, blanks around", "[fltsim.0]\r\natc_airline = KLM \r\ntitle=x\r\n", "atc_airline",
       "Martinair", "[fltsim.0]\r\natc_airline = Martinair \r\ntitle=x\r\n"},
      {"LF, no final line end", "[fltsim.0]\nui_type=737\natc_airline=KLM", "ATC_AIRLINE",
       "  Transavia ", "[fltsim.0]\nui_type=737\natc_airline=Transavia"},
      {"Windows-1252", "[fltsim.0]\r\ndescription=Caf\xE9\r\nui_variation=Old\r\n",
       "ui_variation", QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e"),
       "[fltsim.0]\r\ndescription=Caf\xE9\r\nui_variation=Gr\xFC\xDF" "e\r\n"},
      {"UTF-8", "[fltsim.0]\nui_variation=Z\xC3\xBCrich\natc_airline=x\n", "ui_variation",
       QString::fromUtf8("K\xC3\xB6ln"), "[fltsim.0]\nui_variation=K\xC3\xB6ln\natc_airline=x\n"},
      {"byte-order mark", "\xEF\xBB\xBF[fltsim.0]\r\natc_airline=\xE2\x82\xAC\r\n", "atc_airline",
       QString::fromUtf8("\xE2\x82\xAC\xE2\x82\xAC"),
       "\xEF\xBB\xBF[fltsim.0]\r\natc_airline=\xE2\x82\xAC\xE2\x82\xAC\r\n"},
      {"quoted stays quoted", "[fltsim.0]\r\natc_parking_codes=\"KLM\"\r\n", "atc_parking_codes",
       "MPH,KLM", "[fltsim.0]\r\natc_parking_codes=\"MPH,KLM\"\r\n"},
      {"empty value filled after the blanks", "[fltsim.0]\r\natc_id= \r\n", "atc_id", "PH-BXA",
       "[fltsim.0]\r\natc_id= PH-BXA\r\n"},
      {"value with = and comment kept whole", "[fltsim.0]\r\natc_id=A ;c\r\n", "atc_id", "B=C ;d",
       "[fltsim.0]\r\natc_id=B=C ;d\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    const std::string path = fx.File("aircraft.cfg", c.bytes);
    const be::Plan plan = be::MakePlan(be::ReadSelection({{Q(path), 0}}), {{c.key, c.value}});
    ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
    ASSERT_EQ(plan.Writable(), 1);
    const be::WriteResult r = be::WritePlan(plan, fx.store);
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(Read(path), c.expected);

    const std::string twin = fx.File("twin.cfg", c.bytes);
    hb::ini::IniFile ini(twin);
    const std::u16string v = c.value.trimmed().toStdU16String();
    ini.WriteValues("fltsim.0",
                    {{c.key.toStdString(), hb::text::Encode(v, ini.encoding())}}, true);
    EXPECT_EQ(Read(twin), c.expected);
  }
}

TEST(BulkEdit, PreviewListsChangedLinesAndSkipsMissingKeys) {
  Fixture fx;
  const std::string a = fx.File("a.cfg",
                                "[fltsim.0]\r\natc_id=PH-1\r\natc_airline=KLM\r\n"
                                "[fltsim.1]\r\natc_airline=Martinair\r\n"
                                "[fltsim.2]\r\natc_airline=KLM\r\natc_id=PH-3\r\n");
  const std::string before = Read(a);
  const be::Snapshot snap = be::ReadSelection({{Q(a), 0}, {Q(a), 1}, {Q(a), 2}});
  const be::Plan plan =
      be::MakePlan(snap, {{"atc_airline", "KLM"}, {"atc_id", "PH-X"}});
  EXPECT_EQ(plan.skipped, 1);  // fltsim.1 has no atc_id: not added
  ASSERT_EQ(plan.files.size(), 1u);
  const be::FilePlan& fp = plan.files[0];
  ASSERT_EQ(fp.lines.size(), 3u);  // atc_airline=KLM where it already is: no line
  EXPECT_EQ(fp.lines[0].line, 2);
  EXPECT_EQ(fp.lines[0].before, "atc_id=PH-1");
  EXPECT_EQ(fp.lines[0].after, "atc_id=PH-X");
  EXPECT_EQ(fp.lines[1].number, 1);
  EXPECT_EQ(fp.lines[1].after, "atc_airline=KLM");
  EXPECT_EQ(fp.lines[2].line, 8);
  EXPECT_EQ(Read(a), before);  // the preview writes nothing
  be::WritePlan(plan, fx.store);
  EXPECT_EQ(Read(a), "[fltsim.0]\r\natc_id=PH-X\r\natc_airline=KLM\r\n"
                     "[fltsim.1]\r\natc_airline=KLM\r\n"
                     "[fltsim.2]\r\natc_airline=KLM\r\natc_id=PH-X\r\n");

  // Edits that cannot be written at all.
  EXPECT_FALSE(be::MakePlan(snap, {{"atc_id", "a\nb"}}).error.isEmpty());
  // A NUL would end the value for the simulator, wherever it stands (trimming takes one at the
  // end away, so the typed text is asked).
  for (const QString& nul : QStringList{QStringLiteral("a") + QChar(0) + u'b', QStringLiteral("ab") + QChar(0)})
    EXPECT_TRUE(be::MakePlan(snap, {{"atc_id", nul}}).error.contains(QStringLiteral("NUL")));
  // Blanks alone empty the key everywhere: the command asks first; an emptied field does not.
  EXPECT_EQ(be::BlankOnlyFields({{"atc_id", "   "}, {"atc_airline", ""}, {"title", " x "}}),
            QStringList{QStringLiteral("atc_id")});
  EXPECT_FALSE(be::MakePlan(snap, {{"  ", "x"}}).error.isEmpty());
  EXPECT_FALSE(be::MakePlan(snap, {}).error.isEmpty());
}

TEST(BulkEdit, RefusalsNameTheFileAndSpareTheOthers) {
  Fixture fx;
  const std::string cp = fx.File("cp.cfg", "[fltsim.0]\r\natc_airline=Caf\xE9\r\n");
  const std::string utf = fx.File("utf.cfg", "[fltsim.0]\r\natc_airline=Z\xC3\xBCrich\r\n");
  const std::string ascii = fx.File("ascii.cfg", "[fltsim.0]\r\natc_airline=x\r\n");
  const std::string stale = fx.File("stale.cfg", "[fltsim.0]\r\natc_airline=x\r\n");
  const std::string gone = fx.File("gone.cfg", "[fltsim.1]\r\natc_airline=x\r\n");
  const auto catalogued = [&](const QString& path) { return path != Q(stale); };
  const be::Snapshot snap = be::ReadSelection(
      {{Q(cp), 0}, {Q(utf), 0}, {Q(ascii), 0}, {Q(stale), 0}, {Q(gone), 0},
       {Q(fx.dir / "missing.cfg"), 0}},
      catalogued);
  EXPECT_EQ(snap.RefusedFiles(), 3);

  // U+0141 is no Windows-1252 character; UTF-8 holds it.
  const be::Plan plan = be::MakePlan(snap, {{"atc_airline", QString::fromUtf8("\xC5\x81OT")}});
  auto of = [&](const std::string& path) -> const be::FilePlan& {
    for (const be::FilePlan& f : plan.files)
      if (f.path == Q(path)) return f;
    static const be::FilePlan none;
    return none;
  };
  EXPECT_EQ(of(cp).refusedCharacters, QString::fromUtf8("\xC5\x81"));
  EXPECT_NE(of(cp).refusal.indexOf("Windows-1252"), -1);
  EXPECT_EQ(of(ascii).refusedCharacters, QString::fromUtf8("\xC5\x81"));
  EXPECT_TRUE(of(utf).Writable());
  EXPECT_NE(of(stale).refusal.indexOf("changed on disk"), -1);
  EXPECT_NE(of(gone).refusal.indexOf("fltsim.0"), -1);
  EXPECT_FALSE(of(fx.dir / "missing.cfg").refusal.isEmpty());
  EXPECT_EQ(plan.Writable(), 1);
  EXPECT_EQ(plan.Refused(), 5);
  const std::string cpBefore = Read(cp);
  EXPECT_EQ(be::WritePlan(plan, fx.store).written, 1);
  EXPECT_EQ(Read(cp), cpBefore);
  EXPECT_EQ(Read(utf), "[fltsim.0]\r\natc_airline=\xC5\x81OT\r\n");

  // Windows-1252 bytes that read as UTF-8 would change every other character of the file.
  const be::Plan flip = be::MakePlan(be::ReadSelection({{Q(ascii), 0}}),
                                     {{"atc_airline", QString::fromUtf8("\xC3\x83\xC2\xA9")}});
  ASSERT_EQ(flip.files.size(), 1u);
  EXPECT_FALSE(flip.files[0].Writable());
  EXPECT_NE(flip.files[0].refusal.indexOf("UTF-8"), -1);
}

TEST(BulkEdit, FileChangedSincePreviewIsRefusedAtTheWrite) {
  Fixture fx;
  const std::string a = fx.File("a.cfg", "[fltsim.0]\r\natc_airline=x\r\n");
  const std::string b = fx.File("b.cfg", "[fltsim.0]\r\natc_airline=x\r\n");
  const be::Plan plan =
      be::MakePlan(be::ReadSelection({{Q(a), 0}, {Q(b), 0}}), {{"atc_airline", "KLM"}});
  Write(b, "[fltsim.0]\r\natc_airline=someone else\r\n");
  const be::WriteResult r = be::WritePlan(plan, fx.store);
  EXPECT_EQ(r.written, 1);
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_EQ(r.refused[0].first, Q(b));
  EXPECT_EQ(Read(b), "[fltsim.0]\r\natc_airline=someone else\r\n");
  // The undo step holds the written file only, so the other's change does not block it.
  ASSERT_TRUE(fx.store.Peek());
  EXPECT_EQ(fx.store.Peek()->files.size(), 1u);
  EXPECT_TRUE(be::UndoLast(fx.store).done);
  EXPECT_EQ(Read(a), "[fltsim.0]\r\natc_airline=x\r\n");
}

TEST(BulkEdit, OneUndoStepForAllFiles) {
  Fixture fx;
  std::vector<be::Variation> vars;
  std::vector<std::string> paths, before;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(fx.File("f" + std::to_string(i) + ".cfg",
                            "[fltsim.0]\r\natc_airline=A" + std::to_string(i) +
                                "\r\n[fltsim.1]\natc_airline=B\n"));
    before.push_back(Read(paths.back()));
    vars.push_back({Q(paths.back()), 0});
    vars.push_back({Q(paths.back()), 1});
  }
  const be::WriteResult r =
      be::WritePlan(be::MakePlan(be::ReadSelection(vars), {{"atc_airline", "KLM"}}), fx.store);
  EXPECT_EQ(r.written, 3);
  EXPECT_FALSE(r.stepId.isEmpty());
  EXPECT_TRUE(be::CanUndo(fx.store));
  EXPECT_EQ(fx.store.Peek()->command, "Edit Selected");

  const std::string theirs = "[fltsim.0]\r\natc_airline=theirs\r\n";
  Write(paths[1], theirs);
  const be::UndoOutcome refused = be::UndoLast(fx.store);
  EXPECT_FALSE(refused.done);
  EXPECT_NE(refused.message.indexOf("f1.cfg"), -1) << refused.message.toStdString();
  EXPECT_EQ(Read(paths[0]), "[fltsim.0]\r\natc_airline=KLM\r\n[fltsim.1]\natc_airline=KLM\n");

  Write(paths[1], "[fltsim.0]\r\natc_airline=KLM\r\n[fltsim.1]\natc_airline=KLM\n");
  ASSERT_TRUE(be::UndoLast(fx.store).done);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(paths[std::size_t(i)]), before[std::size_t(i)]);
  EXPECT_FALSE(be::CanUndo(fx.store));

  // Another command's step on top: not this command's to undo.
  hb::undo::UndoStep other;
  other.command = "Install Texture";
  fx.store.Save(other);
  EXPECT_FALSE(be::CanUndo(fx.store));
  EXPECT_FALSE(be::UndoLast(fx.store).done);
}

TEST(BulkEdit, CancelHalfwayLeavesEachFileOldOrNew) {
  Fixture fx;
  std::vector<be::Variation> vars;
  std::vector<std::string> paths;
  const std::string old = "[fltsim.0]\r\natc_airline=old\r\n";
  const std::string fresh = "[fltsim.0]\r\natc_airline=new\r\n";
  for (int i = 0; i < 40; ++i) {
    paths.push_back(fx.File("f" + std::to_string(i) + ".cfg", old));
    vars.push_back({Q(paths.back()), 0});
  }
  const be::Plan plan = be::MakePlan(be::ReadSelection(vars), {{"atc_airline", "new"}});
  std::atomic<bool> cancel{false};
  const be::WriteResult r = be::WritePlan(
      plan, fx.store, [&](int done, int) { if (done == 10) cancel = true; }, &cancel, 4);
  EXPECT_TRUE(r.cancelled);
  EXPECT_GE(r.written, 10);
  EXPECT_LT(r.written, 40);
  int written = 0;
  for (const std::string& p : paths) {
    const std::string now = Read(p);
    EXPECT_TRUE(now == old || now == fresh) << p;
    written += now == fresh;
  }
  EXPECT_EQ(written, r.written);
  EXPECT_EQ(int(fx.store.Peek()->files.size()), r.written);
  ASSERT_TRUE(be::UndoLast(fx.store).done);
  for (const std::string& p : paths) EXPECT_EQ(Read(p), old);
}

TEST(BulkEdit, CatalogueGivesVariationsAndTellsChangedFiles) {
  hbtest::TempDir dir;
  const std::string a = dir / "SimObjects/A/aircraft.cfg";
  Write(a, "[General]\r\natc_type=Boeing\r\n[fltsim.0]\r\ntitle=t0\r\natc_airline=x\r\n"
           "[fltsim.1]\r\ntitle=t1\r\natc_airline=y\r\n");
  hb::Catalogue catalogue;
  hb::BuildObserver quiet;
  hb::BuildDatabase(catalogue, QStringList{Q(dir / "SimObjects")}, quiet, {1});
  ASSERT_EQ(catalogue.Database.ChildCount(), 1);
  const auto vars = be::VariationsOf(catalogue, {{0, 1}, {0, 0}, {0, 7}, {3, 0}});
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].number, 1);
  EXPECT_EQ(vars[0].cfg, Q(a));
  EXPECT_EQ(be::PositionsOf(catalogue, vars), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
  const be::Catalogued catalogued = be::CataloguedBy(catalogue, vars);
  EXPECT_TRUE(catalogued(Q(a)));
  EXPECT_TRUE(be::ReadSelection(vars, catalogued).files[0].refusal.isEmpty());
  Write(a, Read(a) + "; touched\r\n");
  EXPECT_FALSE(catalogued(Q(a)));
  EXPECT_FALSE(be::ReadSelection(vars, catalogued).files[0].refusal.isEmpty());
  EXPECT_FALSE(catalogued(Q(dir / "elsewhere.cfg")));
}
