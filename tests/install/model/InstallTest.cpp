// The four commands on a fixture aircraft, compared byte for byte, and their undo.
#include <gtest/gtest.h>

#include "ArchiveWriter.h"
#include "InstallFixture.h"
#include "aircraftcfg/CfgSections.h"
#include "check/CatalogueCheck.h"
#include "common/EventLog.h"
#include "files/files.h"
#include "install/Install.h"
#include "text/inifile.h"
#include "undo/UndoStore.h"

namespace hi = hb::install;
using fixture::Lines;
using fixture::Member;
using fixture::ReadFile;
using fixture::WriteFile;
using Type = fixture::Member::Type;

namespace {

// "è" and "é" in each encoding.
struct Enc {
  const char* name;
  std::string e_grave, e_acute, bom;
};
const Enc k1252{"1252", "\xE8", "\xE9", ""};
const Enc kUtf8{"utf8", "\xC3\xA8", "\xC3\xA9", ""};
const Enc kBom{"bom", "\xC3\xA8", "\xC3\xA9", "\xEF\xBB\xBF"};

std::vector<std::string> Head(const Enc& e) {
  return {"[fltsim.0]",
          "title=Cessna Base",
          "sim=c172",
          "texture=",
          "ui_variation=Base " + e.e_acute,
          "[fltsim.1]",
          "title=Cessna Blue",
          "sim=c172",
          "texture=Blue"};
}
std::vector<std::string> Tail() { return {"", "[General]", "atc_type=Cessna", "atc_model=C172"}; }
std::vector<std::string> Added(const Enc& e, int n, const std::string& texture = "Red",
                               const std::string& title = "Cessna Cr") {
  return {"[fltsim." + std::to_string(n) + "]", "title=" + title + e.e_grave + "me", "sim=c172",
          "texture=" + texture, "ui_variation=Cr" + e.e_grave + "me"};
}
template <typename... V>
std::vector<std::string> Join(const V&... parts) {
  std::vector<std::string> out;
  (out.insert(out.end(), parts.begin(), parts.end()), ...);
  return out;
}

// The repaint: texture.Red and its section, the section in a readme (UTF-8, LF) or in an
// aircraft.cfg of the download (Windows-1252, CR LF).
std::vector<Member> Repaint(bool fromCfg) {
  std::vector<Member> m{{"Red repaint/texture.Red/", "", Type::Dir},
                        {"Red repaint/texture.Red/thumbnail.jpg", "JPEG"},
                        {"Red repaint/texture.Red/c172_t.bmp", std::string(5000, 'r')}};
  if (fromCfg)
    m.push_back({"Red repaint/aircraft.cfg",
                 Lines({"[fltsim.0]", "title=Cessna Cr\xE8me", "sim=c172", "texture=Red",
                        "ui_variation=Cr\xE8me", "", "[General]", "atc_type=Cessna"},
                       "\r\n")});
  else
    m.push_back({"Red repaint/Readme.txt",
                 Lines({"Copy the folder, then add:", "", "[fltsim.x]", "title=Cessna Cr\xC3\xA8me",
                        "sim=c172", "texture=Red", "ui_variation=Cr\xC3\xA8me", "", "Have fun."},
                       "\n")});
  return m;
}

std::string MakePackage(const std::string& folder, const std::string& kind) {
  const std::vector<Member> members = Repaint(kind == "7z");
  if (kind == "folder") {
    const std::string root = folder + "/download";
    for (const Member& m : members)
      if (m.type == Type::File) WriteFile(root + "/" + m.name, m.data);
    return root;
  }
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/repaint." + kind;
  fixture::WriteArchive(path, kind, members);
  return path;
}

class InstallTest : public fixture::InstallFixture {
 protected:
  hi::TexturePlan Plan(const std::string& package, bool renumberFirst = false,
                       const std::optional<QString>& title = std::nullopt) {
    pkg = std::make_unique<hi::Package>(hi::Package::Open(package));
    const auto offers = hi::TextureOffers(*pkg);
    EXPECT_EQ(offers.size(), 1u);
    return hi::PlanTexture(*pkg, offers.at(0), QCfg(), taken, renumberFirst, title);
  }
  std::unique_ptr<hi::Package> pkg;
  hi::TitleTaken taken = [](const QString&) { return false; };
};

}  // namespace

TEST_F(InstallTest, RepaintInstalledByteForByte) {
  for (const Enc* enc : {&k1252, &kUtf8, &kBom}) {
    for (const std::string eol : {"\r\n", "\n"}) {
      for (const std::string kind : {"zip", "7z", "folder"}) {
        SCOPED_TRACE(std::string(enc->name) + " " + (eol == "\n" ? "LF" : "CRLF") + " " + kind);
        std::filesystem::remove_all(aircraft);
        const std::string before = enc->bom + Lines(Join(Head(*enc), Tail()), eol);
        WriteFile(Cfg(), before);
        const std::string source = MakePackage(home / kind, kind);
        const hi::TexturePlan plan = Plan(source);
        EXPECT_EQ(plan.number, 2);
        EXPECT_FALSE(plan.target.gap);
        EXPECT_EQ(plan.folderName, QStringLiteral("texture.Red"));
        EXPECT_EQ(plan.files, 2);
        EXPECT_EQ(plan.size, 5004u);
        EXPECT_TRUE(
            plan.sectionText.startsWith(QStringLiteral("[fltsim.2]\ntitle=Cessna Cr\u00E8me\n")))
            << plan.sectionText.toStdString();
        const hi::Outcome out = hi::InstallTexture(*pkg, plan, store);
        ASSERT_TRUE(out.ok) << out.message.toStdString();
        EXPECT_EQ(ReadFile(Cfg()), enc->bom + Lines(Join(Head(*enc), Added(*enc, 2), Tail()), eol));
        EXPECT_EQ(fixture::Tree(aircraft + "/texture.Red"),
                  QStringList({QStringLiteral("c172_t.bmp=") + QString(5000, u'r'),
                               QStringLiteral("thumbnail.jpg=JPEG")}));
        // Nothing else appeared beside it (no staging folder left).
        EXPECT_EQ(fixture::Tree(aircraft).filter(QStringLiteral(".hangarbook")).size(), 0);
        std::filesystem::remove_all(home / kind);
      }
    }
  }
  EXPECT_TRUE(hb::Log().LogLines().filter(QStringLiteral("Install Texture from ")).size() > 0);
  EXPECT_TRUE(hb::Log()
                  .LogLines()
                  .filter(QStringLiteral("Installed texture texture.Red as [fltsim.2]"))
                  .size() > 0);
}

TEST_F(InstallTest, SectionNumberAfterAGap) {
  // 0, 1, 3: the simulator reads 0 and 1, so the new section is 2; or, renumbered first, 3.
  std::vector<std::string> head = Head(kUtf8);
  head.insert(head.end(), {"[fltsim.3]", "title=Cessna Hidden", "texture=Hidden"});
  const std::string before = Lines(Join(head, Tail()), "\r\n");
  WriteFile(Cfg(), before);
  const std::string source = MakePackage(home.path(), "zip");
  hi::TexturePlan plan = Plan(source);
  EXPECT_TRUE(plan.target.gap);
  EXPECT_EQ(plan.number, 2);
  EXPECT_EQ(plan.newBytes, Lines(Join(head, Added(kUtf8, 2), Tail()), "\r\n"));

  plan = Plan(source, true);
  ASSERT_EQ(plan.renumber.size(), 1u);
  EXPECT_EQ(plan.number, 3);
  std::vector<std::string> renumbered = head;
  renumbered[9] = "[fltsim.2]";
  ASSERT_TRUE(hi::InstallTexture(*pkg, plan, store).ok);
  EXPECT_EQ(ReadFile(Cfg()), Lines(Join(renumbered, Added(kUtf8, 3), Tail()), "\r\n"));
  // Undo puts back the file as it was, gap and all.
  ASSERT_TRUE(hi::UndoLast(store).ok);
  EXPECT_EQ(ReadFile(Cfg()), before);
}

TEST_F(InstallTest, NameConflictsAndTitles) {
  WriteFile(Cfg(), Lines(Join(Head(k1252), Tail()), "\r\n"));
  WriteFile(aircraft + "/TEXTURE.RED/thumbnail.jpg", "theirs");
  taken = [](const QString& t) { return t == QStringLiteral("Cessna Cr\u00E8me"); };
  hi::TexturePlan plan = Plan(MakePackage(home.path(), "zip"));
  EXPECT_EQ(plan.folderName, QStringLiteral("texture.Red_2"));
  EXPECT_TRUE(plan.titleTaken);
  plan = Plan(MakePackage(home.path(), "zip"), false, QStringLiteral("Cessna Cr\u00E8me II"));
  EXPECT_FALSE(plan.titleTaken);
  ASSERT_TRUE(hi::InstallTexture(*pkg, plan, store).ok);
  std::vector<std::string> added = Added(k1252, 2, "Red_2");
  added[1] = "title=Cessna Cr\xE8me II";
  EXPECT_EQ(ReadFile(Cfg()), Lines(Join(Head(k1252), added, Tail()), "\r\n"));
  EXPECT_EQ(ReadFile(aircraft + "/TEXTURE.RED/thumbnail.jpg"), "theirs");
  EXPECT_EQ(ReadFile(aircraft + "/texture.Red_2/thumbnail.jpg"), "JPEG");

  // A title the file's encoding cannot hold is refused, naming the field; nothing is written.
  const std::string now = ReadFile(Cfg());
  plan = Plan(MakePackage(home.path(), "zip"), false, QStringLiteral("Cessna \u0141\u00F3d\u017A"));
  EXPECT_NE(plan.refusal.indexOf(QStringLiteral("\"title\"")), -1) << plan.refusal.toStdString();
  EXPECT_NE(plan.refusal.indexOf(QStringLiteral("Windows-1252")), -1);
  EXPECT_FALSE(hi::InstallTexture(*pkg, plan, store).ok);
  EXPECT_EQ(ReadFile(Cfg()), now);
  EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.Red_3"));
}

TEST_F(InstallTest, InstallRefusedWhenTheFileChangedSinceThePreview) {
  WriteFile(Cfg(), Lines(Join(Head(kUtf8), Tail()), "\n"));
  const hi::TexturePlan plan = Plan(MakePackage(home.path(), "zip"));
  WriteFile(Cfg(), Lines(Head(kUtf8), "\n"));
  EXPECT_FALSE(hi::InstallTexture(*pkg, plan, store).ok);
  EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.Red"));
  EXPECT_FALSE(store.Last());
}

TEST_F(InstallTest, RemoveTextureByteExactWithRenumberingAndUndo) {
  const std::vector<std::string> s0{"[fltsim.0]", "title=A", "texture=A"};
  const std::vector<std::string> s1{"[FLTSIM.1]  ; the blue one", "title=B", "texture=B",
                                    "// note"};
  const std::vector<std::string> s2{"[fltsim.2]", "title=C", "texture=C"};
  const std::vector<std::string> s3{"[fltsim.3]", "title=D", "texture=b"};
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "texture.B also named by [fltsim.3]" : "texture.B named once");
    std::filesystem::remove_all(aircraft);
    std::vector<std::string> lines = Join(s0, s1, s2);
    if (shared) lines = Join(lines, s3);
    const std::string before = Lines(Join(lines, Tail()), "\r\n");
    WriteFile(Cfg(), before);
    for (const char* t : {"A", "B", "C"})
      WriteFile(aircraft + "/texture." + t + "/thumbnail.jpg", t);

    const hi::RemoveTexturePlan plan = hi::PlanRemoveTexture(QCfg(), 1);
    EXPECT_EQ(plan.header, QStringLiteral("[FLTSIM.1]  ; the blue one"));
    EXPECT_EQ(plan.title, QStringLiteral("B"));
    EXPECT_EQ(plan.textureFolder.isEmpty(), shared);
    const hi::Outcome out = hi::RemoveTexture(plan, store);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    std::vector<std::string> after = Join(s0, s2);
    after[3] = "[fltsim.1]";
    if (shared) {
      after = Join(after, s3);
      after[6] = "[fltsim.2]";
    }
    EXPECT_EQ(ReadFile(Cfg()), Lines(Join(after, Tail()), "\r\n"));
    EXPECT_EQ(std::filesystem::exists(aircraft + "/texture.B"), shared);
    EXPECT_EQ(std::filesystem::exists(TrashFiles() + "/texture.B"), !shared);

    const std::string removed = ReadFile(Cfg());
    ASSERT_TRUE(hi::UndoLast(store).ok);
    EXPECT_EQ(ReadFile(Cfg()), before);
    EXPECT_EQ(ReadFile(aircraft + "/texture.B/thumbnail.jpg"), "B");
    EXPECT_FALSE(std::filesystem::exists(TrashFiles() + "/texture.B"));
    // Redo removes it again, byte for byte; undone once more.
    ASSERT_TRUE(store.Redo().done);
    EXPECT_EQ(ReadFile(Cfg()), removed);
    EXPECT_EQ(std::filesystem::exists(aircraft + "/texture.B"), shared);
    ASSERT_TRUE(hi::UndoLast(store).ok);
    EXPECT_EQ(ReadFile(Cfg()), before);
    EXPECT_EQ(ReadFile(aircraft + "/texture.B/thumbnail.jpg"), "B");
  }
  EXPECT_THROW(hi::PlanRemoveTexture(QCfg(), 7), hi::Refused);
}

// Remove Texture takes the folder its value names as the catalogue does: trimmed and spelled
// otherwise on disk it is found; one that would leave the aircraft folder is never touched.
TEST_F(InstallTest, RemoveTextureTouchesOnlyAFolderOfTheAircraftsOwn) {
  WriteFile(aircraft + "/texture.Blue/thumbnail.jpg", "B");
  WriteFile(aircraft + "/../outside/thumbnail.jpg", "O");
  struct Case {
    const char* value;
    std::string folder;  // the plan's texture folder
    const char* stray;
  } cases[] = {
      {"\" blue \"", aircraft + "/texture.Blue", ""},
      {"/../../outside", "", "texture./../../outside"},
      {"..\\..\\outside", "", "texture...\\..\\outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WriteFile(Cfg(), Lines({"[fltsim.0]", "title=A", std::string("texture=") + c.value}, "\r\n"));
    const hi::RemoveTexturePlan plan = hi::PlanRemoveTexture(QCfg(), 0);
    EXPECT_EQ(plan.textureFolder, QString::fromStdString(c.folder));
    EXPECT_EQ(plan.strayTexture, QString::fromUtf8(c.stray));
    if (c.folder.empty()) {
      ASSERT_TRUE(hi::RemoveTexture(plan, store).ok);
      EXPECT_EQ(ReadFile(aircraft + "/../outside/thumbnail.jpg"), "O");
    }
  }
}

// Undo Remove on a full disk: the file is written before the folder comes back, so a write
// refused leaves the folder in the trash, and a folder that cannot come back puts the file
// back as the remove left it; either way nothing is changed and the undo can be tried again.
TEST_F(InstallTest, UndoRemoveNeverLeftHalfDone) {
  const std::string before =
      Lines({"[fltsim.0]", "title=A", "texture=A", "[fltsim.1]", "title=B", "texture=B"}, "\r\n");
  WriteFile(Cfg(), before);
  WriteFile(aircraft + "/texture.A/thumbnail.jpg", "A");
  ASSERT_TRUE(hi::RemoveTexture(hi::PlanRemoveTexture(QCfg(), 0), store).ok);
  const std::string removed = ReadFile(Cfg());
  struct Case {
    const char* what;
    std::string refused;
    const char* says;
  };
  for (const Case& c : {Case{"the file cannot be written", Cfg(), "Cannot write file"},
                        Case{"the folder cannot come back", aircraft + "/texture.A",
                             "cannot be taken back from the trash"}}) {
    SCOPED_TRACE(c.what);
    hb::files::SetWriteFaultForTesting([&](const std::string& p) { return p != c.refused; });
    const hi::Outcome out = hi::UndoLast(store);
    hb::files::SetWriteFaultForTesting({});
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.partly);
    EXPECT_NE(out.message.indexOf(QLatin1String(c.says)), -1) << out.message.toStdString();
    EXPECT_NE(out.message.indexOf(QLatin1String("Nothing was changed.")), -1)
        << out.message.toStdString();
    EXPECT_EQ(ReadFile(Cfg()), removed);
    EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.A"));
    EXPECT_EQ(ReadFile(TrashFiles() + "/texture.A/thumbnail.jpg"), "A");
    EXPECT_TRUE(std::filesystem::exists(home / "data/Trash/info/texture.A.trashinfo"));
  }
  const hi::Outcome undone = hi::UndoLast(store);
  ASSERT_TRUE(undone.ok) << undone.message.toStdString();
  EXPECT_EQ(ReadFile(Cfg()), before);
  EXPECT_EQ(ReadFile(aircraft + "/texture.A/thumbnail.jpg"), "A");
  EXPECT_FALSE(std::filesystem::exists(home / "data/Trash/info/texture.A.trashinfo"));

  // The remove itself on a full disk, its folder in the trash already and not coming back:
  // the message says where it is, and Undo Remove brings it.
  hb::files::SetWriteFaultForTesting(
      [&](const std::string& p) { return p != Cfg() && p != aircraft + "/texture.A"; });
  const hi::Outcome cut = hi::RemoveTexture(hi::PlanRemoveTexture(QCfg(), 0), store);
  hb::files::SetWriteFaultForTesting({});
  EXPECT_FALSE(cut.ok);
  EXPECT_NE(cut.message.indexOf(QString::fromStdString(TrashFiles() + "/texture.A")), -1)
      << cut.message.toStdString();
  EXPECT_EQ(ReadFile(Cfg()), before);
  ASSERT_TRUE(hi::UndoLast(store).ok);
  EXPECT_EQ(ReadFile(aircraft + "/texture.A/thumbnail.jpg"), "A");
}

TEST_F(InstallTest, UndoInstallTextureAndItsRefusal) {
  const std::string before = Lines(Join(Head(k1252), Tail()), "\r\n");
  WriteFile(Cfg(), before);
  const std::string source = MakePackage(home.path(), "zip");
  ASSERT_TRUE(hi::InstallTexture(*std::make_unique<hi::Package>(hi::Package::Open(source)),
                                 Plan(source), store)
                  .ok);
  EXPECT_EQ(hi::UndoCaption(store), QStringLiteral("Undo Install"));
  // The file changed since: refused, nothing put back.
  const std::string edited = ReadFile(Cfg()) + "[fltsim.3]\r\ntitle=Mine\r\n";
  WriteFile(Cfg(), edited);
  const hi::Outcome refused = hi::UndoLast(store);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.indexOf(QStringLiteral("changed since")), -1)
      << refused.message.toStdString();
  EXPECT_EQ(ReadFile(Cfg()), edited);
  EXPECT_TRUE(std::filesystem::exists(aircraft + "/texture.Red"));
  // The file as the install left it: undone exactly.
  WriteFile(Cfg(),
            edited.substr(0, edited.size() - std::string("[fltsim.3]\r\ntitle=Mine\r\n").size()));
  const std::string installed = ReadFile(Cfg());
  const hi::Outcome undone = hi::UndoLast(store);
  ASSERT_TRUE(undone.ok) << undone.message.toStdString();
  EXPECT_EQ(ReadFile(Cfg()), before);
  EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.Red"));
  EXPECT_TRUE(hi::UndoCaption(store).isEmpty());
  // Redo installs it again from the trash; a file changed in between refuses it.
  WriteFile(Cfg(), before + "; mine\r\n");
  EXPECT_FALSE(store.Redo().done);
  EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.Red"));
  WriteFile(Cfg(), before);
  ASSERT_TRUE(store.Redo().done);
  EXPECT_EQ(ReadFile(Cfg()), installed);
  EXPECT_TRUE(std::filesystem::exists(aircraft + "/texture.Red"));
  EXPECT_EQ(hi::UndoCaption(store), QStringLiteral("Undo Install"));
}

TEST_F(InstallTest, InstallAircraftNeverOverwritesAndUndoes) {
  const std::string airplanes = home / "SimObjects/Airplanes";
  const std::string zip = home / "plane.zip";
  fixture::WriteArchive(zip, "zip",
                        {{"C172/aircraft.cfg", "[fltsim.0]\r\ntitle=New 172\r\ntexture=\r\n"},
                         {"C172/model/c172.mdl", "MDL"},
                         {"C172/texture/c172.bmp", "BMP"},
                         {"C172/panel/", "", Type::Dir},
                         {"Docs/manual.txt", "read me"}});
  const hi::Package p = hi::Package::Open(zip);
  const auto offers = hi::AircraftOffers(p);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].title, QStringLiteral("New 172"));
  const QStringList before = fixture::Tree(airplanes);
  hi::AircraftPlan plan = hi::PlanAircraft(p, offers, QString::fromStdString(airplanes));
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_TRUE(plan.items[0].renamed);  // C172 is there
  EXPECT_EQ(plan.items[0].name, QStringLiteral("C172_2"));
  // A name the user typed that is taken is refused, whatever its letter case.
  plan.items[0].name = QStringLiteral("c172");
  EXPECT_FALSE(hi::InstallAircraft(p, plan, store).ok);
  plan.items[0].name = QStringLiteral("../x");
  EXPECT_FALSE(hi::InstallAircraft(p, plan, store).ok);
  EXPECT_EQ(fixture::Tree(airplanes), before);
  plan.items[0].name = QStringLiteral("C172_2");
  ASSERT_TRUE(hi::InstallAircraft(p, plan, store).ok);
  EXPECT_EQ(fixture::Tree(airplanes + "/C172_2"),
            QStringList({QStringLiteral("aircraft.cfg=[fltsim.0]\r\ntitle=New 172\r\ntexture=\r\n"),
                         QStringLiteral("model"), QStringLiteral("model/c172.mdl=MDL"),
                         QStringLiteral("panel"), QStringLiteral("texture"),
                         QStringLiteral("texture/c172.bmp=BMP")}));
  const QStringList installed = fixture::Tree(airplanes);
  ASSERT_TRUE(hi::UndoLast(store).ok);
  EXPECT_EQ(fixture::Tree(airplanes), before);
  ASSERT_TRUE(store.Redo().done);
  EXPECT_EQ(fixture::Tree(airplanes), installed);
  ASSERT_TRUE(hi::UndoLast(store).ok);
  EXPECT_EQ(fixture::Tree(airplanes), before);

  // Remove Aircraft: to the trash, and back.
  WriteFile(Cfg(), "[fltsim.0]\r\ntitle=Old\r\n");
  const QStringList withOld = fixture::Tree(airplanes);
  ASSERT_TRUE(hi::RemoveAircraft(QString::fromStdString(aircraft) + u'/', store).ok);
  EXPECT_FALSE(std::filesystem::exists(aircraft));
  EXPECT_TRUE(std::filesystem::exists(TrashFiles() + "/C172/aircraft.cfg"));
  EXPECT_EQ(hi::UndoCaption(store), QStringLiteral("Undo Remove"));
  const QStringList removed = fixture::Tree(airplanes);
  ASSERT_TRUE(hi::UndoLast(store).ok);
  EXPECT_EQ(fixture::Tree(airplanes), withOld);
  ASSERT_TRUE(store.Redo().done);
  EXPECT_EQ(fixture::Tree(airplanes), removed);
  ASSERT_TRUE(hi::UndoLast(store).ok);
  EXPECT_EQ(fixture::Tree(airplanes), withOld);
}

TEST_F(InstallTest, AircraftFoldersAreTheOutermostWithAnAircraftCfg) {
  const std::string zip = home / "two.zip";
  fixture::WriteArchive(zip, "zip",
                        {{"Pack/A/aircraft.cfg", "[fltsim.0]\ntitle=Alpha\n"},
                         {"Pack/A/extra/Aircraft.CFG", "[fltsim.0]\ntitle=Inner\n"},
                         {"Pack/B/AIRCRAFT.CFG", "[fltsim.0]\ntitle=Bravo\n"},
                         {"Pack/C/readme.txt", "no aircraft"}});
  const auto offers = hi::AircraftOffers(hi::Package::Open(zip));
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].folder, "Pack/A");
  EXPECT_EQ(offers[0].title, QStringLiteral("Alpha"));
  EXPECT_EQ(offers[1].name, QStringLiteral("B"));
  EXPECT_EQ(offers[1].title, QStringLiteral("Bravo"));
}

// Prepar3D's sim.cfg makes an aircraft folder where no aircraft.cfg stands; where both do,
// the title comes from aircraft.cfg.
TEST_F(InstallTest, ASimCfgMakesAnAircraftFolderToo) {
  const std::string zip = home / "sim.zip";
  fixture::WriteArchive(zip, "zip",
                        {{"Pack/D/Sim.cfg", "[fltsim.0]\ntitle=Delta\n"},
                         {"Pack/D/inner/sim.cfg", "[fltsim.0]\ntitle=Inner\n"},
                         {"Pack/E/sim.cfg", "[fltsim.0]\ntitle=Echo sim\n"},
                         {"Pack/E/aircraft.cfg", "[fltsim.0]\ntitle=Echo\n"}});
  const auto offers = hi::AircraftOffers(hi::Package::Open(zip));
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].folder, "Pack/D");
  EXPECT_EQ(offers[0].title, QStringLiteral("Delta"));
  EXPECT_EQ(offers[1].folder, "Pack/E");
  EXPECT_EQ(offers[1].title, QStringLiteral("Echo"));
}

// The headers' numbers in file order.
static std::vector<long long> Numbers(const std::string& bytes) {
  std::vector<long long> out;
  for (const auto& s : hb::aircraftcfg::ScanSections(bytes)) {
    const long long n = hb::aircraftcfg::FltsimNumber(s.Name(bytes));
    if (n >= 0) out.push_back(n);
  }
  return out;
}

TEST_F(InstallTest, AHeaderWithoutKeysNeverHidesTheNewSection) {
  // [fltsim.1] holds only a comment: the simulator stops there, and [fltsim.2] is never read.
  const std::vector<std::string> head{"[fltsim.0]", "title=Cessna Base", "texture=",
                                      "[fltsim.1]", "; retired livery",
                                      "[fltsim.2]", "title=Cessna Blue", "texture=Blue"};
  const std::string before = Lines(Join(head, Tail()), "\r\n");
  const std::string source = MakePackage(home.path(), "zip");
  // What the simulator reads under that number.
  auto readsNew = [&](const std::string& bytes, int number) {
    const std::string path = home / "read.cfg";
    WriteFile(path, bytes);
    return hb::ini::IniFile(path).ReadString("fltsim." + std::to_string(number), "texture", "") ==
           "Red";
  };
  // As the file is, and as Check Catalogue's own Renumber leaves it (the empty header last).
  const std::string checked = hb::check::ApplyRenumber(before, hb::check::PlanRenumber(before));
  ASSERT_EQ(Numbers(checked), (std::vector<long long>{0, 2, 1}));
  for (const std::string& file : {before, checked}) {
    SCOPED_TRACE(file == before ? "as found" : "after Check Catalogue's Renumber");
    std::filesystem::remove_all(aircraft);
    WriteFile(Cfg(), file);
    // Not renumbered: [fltsim.2] would stand twice, the empty one first; refused.
    hi::TexturePlan plan = Plan(source);
    EXPECT_TRUE(plan.target.gap);
    EXPECT_NE(plan.refusal.indexOf(QStringLiteral("without keys")), -1)
        << plan.refusal.toStdString();
    EXPECT_FALSE(hi::InstallTexture(*pkg, plan, store).ok);
    EXPECT_EQ(ReadFile(Cfg()), file);
    // Renumbered first: every header has a number of its own, the new section comes after the
    // ones the simulator reads, and the header without keys after it.
    plan = Plan(source, true);
    ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
    EXPECT_EQ(plan.number, 2);
    ASSERT_TRUE(hi::InstallTexture(*pkg, plan, store).ok);
    const std::string after = ReadFile(Cfg());
    EXPECT_EQ(Numbers(after), (std::vector<long long>{0, 3, 1, 2}));
    EXPECT_TRUE(readsNew(after, 2));
    // The next install goes on the same way.
    plan = Plan(source, true);
    EXPECT_EQ(plan.number, 3);
    EXPECT_EQ(Numbers(plan.newBytes), (std::vector<long long>{0, 4, 1, 2, 3}));
  }
}

TEST_F(InstallTest, InstallThenRemoveTextureGivesBackTheFile) {
  const std::vector<std::string> one{"[fltsim.0]", "title=Cessna Base", "texture="};
  struct Case {
    const char* label;
    std::string before;
  } cases[] = {
      {"one section, a blank line, [General]", Lines(Join(one, Tail()), "\r\n")},
      {"no blank lines, LF", Lines(Join(one, std::vector<std::string>{"[General]", "a=1"}), "\n")},
      {"no line end at the end", Lines(Join(Tail(), one), "\r\n") + "model="},
  };
  const std::string source = MakePackage(home.path(), "zip");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(aircraft);
    WriteFile(Cfg(), c.before);
    const hi::TexturePlan plan = Plan(source);
    ASSERT_TRUE(hi::InstallTexture(*pkg, plan, store).ok);
    const hi::RemoveTexturePlan removal = hi::PlanRemoveTexture(QCfg(), plan.number);
    ASSERT_TRUE(hi::RemoveTexture(removal, store).ok);
    EXPECT_EQ(ReadFile(Cfg()), c.before);
    EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.Red"));
  }
}

TEST_F(InstallTest, ReadmesInUnicodeAndTextsPastTheBound) {
  const std::string block = "[fltsim.x]\r\ntitle=Cessna Cr\u00E8me\r\ntexture=Red\r\n";
  auto utf16 = [](const std::u16string& text, bool le) {
    std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
      const char lo = char(c & 0xFF), hi = char(c >> 8);
      out += le ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
  };
  const std::u16string wide = u"Paste this:\r\n[fltsim.x]\r\ntitle=Cessna Cr\u00E8me\r\ntexture=Red\r\n";
  struct Case {
    const char* label;
    std::string readme;
  } cases[] = {
      {"UTF-16 LE", utf16(wide, true)},
      {"UTF-16 BE", utf16(wide, false)},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + block},
  };
  WriteFile(Cfg(), Lines(Join(Head(kUtf8), Tail()), "\r\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string zip = home / "unicode.zip";
    fixture::WriteArchive(zip, "zip",
                          {{"texture.Red/c172_t.bmp", "BMP"}, {"readme.txt", c.readme}});
    const hi::TexturePlan plan = Plan(zip);
    EXPECT_EQ(plan.title, QStringLiteral("Cessna Cr\u00E8me"));
    EXPECT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
  }
  // A readme past the bound says so.
  const std::string zip = home / "large.zip";
  fixture::WriteArchive(zip, "zip",
                        {{"texture.Red/c172_t.bmp", "BMP"},
                         {"readme.txt", block + std::string(2u << 20, ' ')}});
  try {
    hi::TextureOffers(hi::Package::Open(zip));
    ADD_FAILURE() << "not refused";
  } catch (const hi::Refused& e) {
    const std::string why = e.what();
    EXPECT_NE(why.find("\"readme.txt\" of 2"), std::string::npos) << why;
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
  }
}

TEST_F(InstallTest, AUnicodeAircraftCfgIsRefusedUntouched) {
  // "[fltsim.0]" and a line end, as Notepad saves "Unicode".
  const char raw[] = "\xFF\xFE[\0f\0l\0t\0s\0i\0m\0.\0" "0\0]\0\r\0\n\0";
  WriteFile(Cfg(), std::string(raw, sizeof raw - 1));
  const std::string kept = ReadFile(Cfg());
  ASSERT_EQ(kept.size(), 26u);
  const hi::TexturePlan plan = Plan(MakePackage(home.path(), "zip"));
  EXPECT_NE(plan.refusal.indexOf(QStringLiteral("UTF-16")), -1) << plan.refusal.toStdString();
  EXPECT_FALSE(hi::InstallTexture(*pkg, plan, store).ok);
  EXPECT_EQ(ReadFile(Cfg()), kept);
  EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.Red"));
}
