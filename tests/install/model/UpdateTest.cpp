// Updating an installed repaint and installing several downloads at once: the aircraft.cfg and
// the texture folder byte for byte, and one undo step that gives both back.
#include <gtest/gtest.h>

#include "InstallFixture.h"
#include "files/files.h"
#include "install/CfgEdit.h"
#include "install/Install.h"
#include "undo/UndoStore.h"

namespace hi = hb::install;
using fixture::ReadFile;
using fixture::Tree;
using fixture::WriteFile;

namespace {

// Sets the lines only; the other fields of Rendered keep their defaults.
hi::Rendered Section(std::initializer_list<std::string> lines) {
  hi::Rendered r;
  r.lines = lines;
  return r;
}

// The download's new version of the Red repaint, unpacked in a folder.
std::string WriteDownload(const std::string& root, const std::string& section) {
  // Against WriteInstalled(), c172_t.bmp is a file to replace and c172_n.bmp one to add. The tests
  // rely on this split when they check the plan's file lists.
  WriteFile(root + "/texture.Red/c172_t.bmp", "NEW BMP");
  WriteFile(root + "/texture.Red/c172_n.bmp", "NORMALS");
  WriteFile(root + "/aircraft.cfg", section);
  return root;
}

// Title and texture equal those of the installed Red section, ui_variation differs and description
// is new, so an update has one key to change and one to add. The number 0 is the download's own
// and must not reach the aircraft.cfg when the installed section has another.
const std::string kNewSection =
    "[fltsim.0]\r\ntitle=Cessna Red\r\ntexture=Red\r\nui_variation=Red 2024\r\n"
    "description=Repainted again\r\n";

class UpdateTest : public fixture::InstallFixture {
 protected:
  // One file the download replaces, one it lacks, and one in a subfolder that shares its name with
  // the replaced file. The last shows that files are matched by their path within the folder, not
  // by name alone.
  void WriteInstalled() {
    WriteFile(aircraft + "/texture.Red/c172_t.bmp", "OLD BMP");
    WriteFile(aircraft + "/texture.Red/notes.txt", "my own notes");
    WriteFile(aircraft + "/texture.Red/old/c172_t.bmp", "my older one");
  }
  hi::TexturePlan Plan(const std::string& source, bool update, bool removeLeft = false) {
    // The package is kept in the fixture because InstallTexture reads from it later. Each call
    // replaces it, so a plan goes with the package of the latest call only.
    pkg = std::make_unique<hi::Package>(hi::Package::Open(source));
    const auto offers = hi::TextureOffers(*pkg);
    EXPECT_EQ(offers.size(), 1u);
    return hi::PlanTexture(*pkg, offers.at(0), QCfg(), taken, true, std::nullopt, update,
                           removeLeft);
  }
  std::unique_ptr<hi::Package> pkg;
  // Says that every title is taken. A plan that still reports its title as free must therefore
  // have recognised it as the title of the variation being updated.
  hi::TitleTaken taken = [](const QString&) { return true; };
};

}  // namespace

// The values change in place; keys only the file has, comments, the header's spelling and
// every byte around the section stay; new keys follow the section's own lines.
TEST(UpdateSection, ChangesOnlyTheValues) {
  // The header says 0 in every case, also where section 1 is updated, so the number to look for
  // comes from the argument. "texture" is passed as a key to leave alone: texture=Other must not
  // show up in any result.
  const hi::Rendered incoming =
      Section({"[fltsim.0]", "title=New", "texture=Other", "ui_variation=V2", "description=d"});
  struct Case {
    const char* name;
    std::string before, after;
    int number;
  };
  // In the first case the remark behind the old title goes with the value, while the comment line
  // of its own stays; description lands after atc_id and before the blank line. In the second the
  // spaces around = survive. The last has no texture key, and none is added, since that key is
  // left alone.
  const Case cases[] = {
      {"CR LF, a comment inside, a banner of the next section",
       "; my fleet\r\n[FLTSIM.0]\r\ntitle=Old ; was blue\r\n// repainted\r\ntexture=Red\r\n"
       "ui_variation=V1\r\natc_id=N123\r\n\r\n; ---- next\r\n[fltsim.1]\r\ntitle=B\r\n",
       "; my fleet\r\n[FLTSIM.0]\r\ntitle=New\r\n// repainted\r\ntexture=Red\r\n"
       "ui_variation=V2\r\natc_id=N123\r\ndescription=d\r\n\r\n; ---- next\r\n[fltsim.1]\r\ntitle=B\r\n",
       0},
      {"LF, the section ends the file without a line end",
       "[fltsim.0]\ntitle=A\n\n[fltsim.1]\ntitle = Old\ntexture=Red\nui_variation=V2",
       "[fltsim.0]\ntitle=A\n\n[fltsim.1]\ntitle = New\ntexture=Red\nui_variation=V2\ndescription=d",
       1},
      {"an empty value at the end of the file",
       "[fltsim.0]\r\ntitle=\r\ntexture=Red\r\nui_variation=",
       "[fltsim.0]\r\ntitle=New\r\ntexture=Red\r\nui_variation=V2\r\ndescription=d", 0},
      {"an empty header and a later duplicate stay",
       "[fltsim.0]\r\ntitle=Old\r\n[fltsim.1]\r\n[fltsim.0]\r\ntitle=Hidden\r\n",
       "[fltsim.0]\r\ntitle=New\r\nui_variation=V2\r\ndescription=d\r\n[fltsim.1]\r\n[fltsim.0]\r\n"
       "title=Hidden\r\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const hi::SectionUpdate u =
        hi::UpdateSection(c.before, c.number, hi::Inspect(c.before), incoming, {"texture"});
    ASSERT_TRUE(u.found);
    EXPECT_EQ(u.after, c.after);
  }
  // The text has the section, but the inspection passed in is empty. The section is looked up
  // there and not searched for again in the text.
  EXPECT_FALSE(hi::UpdateSection("[fltsim.0]\r\n", 0, {}, incoming, {}).found);
}

TEST_F(UpdateTest, UpdateKeepsTheNumberAndUndoGivesEveryByteBack) {
  // A real shape: comments, the Red section between two others, no line end at the end.
  const std::string before =
      "; Cessna 172 repaints\r\n[fltsim.0]\r\ntitle=Cessna Base\r\ntexture=\r\n\r\n"
      "[fltsim.1]\r\ntitle=Cessna Red\r\ntexture=Red\r\nui_variation=Red\r\natc_id=D-EFGH\r\n\r\n"
      "[fltsim.2]\r\ntitle=Cessna Blue\r\ntexture=Blue\r\n\r\n[General]\r\natc_type=Cessna";
  const std::string updated =
      "; Cessna 172 repaints\r\n[fltsim.0]\r\ntitle=Cessna Base\r\ntexture=\r\n\r\n"
      "[fltsim.1]\r\ntitle=Cessna Red\r\ntexture=Red\r\nui_variation=Red 2024\r\natc_id=D-EFGH\r\n"
      "description=Repainted again\r\n\r\n"
      "[fltsim.2]\r\ntitle=Cessna Blue\r\ntexture=Blue\r\n\r\n[General]\r\natc_type=Cessna";
  // The form Tree() returns: a file as path=content, a folder as its bare path, in sorted order.
  const QStringList oldTree = {QStringLiteral("c172_t.bmp=OLD BMP"), QStringLiteral("notes.txt=my own notes"),
                               QStringLiteral("old"), QStringLiteral("old/c172_t.bmp=my older one")};
  for (const bool removeLeft : {false, true}) {
    SCOPED_TRACE(removeLeft ? "the files the download lacks removed" : "kept");
    // Both rounds start from an empty aircraft folder, so the second doesn't see what the redo of
    // the first has put back.
    std::filesystem::remove_all(aircraft);
    WriteFile(Cfg(), before);
    WriteInstalled();
    const std::string source = WriteDownload(home / "download", kNewSection);

    // Unasked, a copy as before.
    const hi::TexturePlan copy = Plan(source, false);
    // Even a plan for a copy reports the installed variation, so the user can be offered the
    // update. The copy takes the next free number, 3 after 0, 1 and 2, and a folder name with _2
    // because texture.Red exists.
    ASSERT_TRUE(copy.installed);
    EXPECT_EQ(copy.installed->number, 1);
    EXPECT_TRUE(copy.installed->byFolder);
    EXPECT_FALSE(copy.update);
    EXPECT_EQ(copy.folderName, QStringLiteral("texture.Red_2"));
    EXPECT_EQ(copy.number, 3);

    const hi::TexturePlan plan = Plan(source, true, removeLeft);
    ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
    // The installed section's number, not the 0 in the download's header.
    EXPECT_EQ(plan.number, 1);
    EXPECT_EQ(plan.folderName, QStringLiteral("texture.Red"));
    EXPECT_FALSE(plan.titleTaken);  // its own title
    EXPECT_EQ(plan.filesAdded, QStringList{QStringLiteral("c172_n.bmp")});
    EXPECT_EQ(plan.filesReplaced, QStringList{QStringLiteral("c172_t.bmp")});
    QStringList left = plan.filesLeft;
    // Sorted here because the order of the list is no part of what is promised.
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("notes.txt"), QStringLiteral("old/c172_t.bmp")}));
    EXPECT_EQ(plan.keysChanged, QStringList{QStringLiteral("ui_variation")});
    EXPECT_EQ(plan.keysAdded, QStringList{QStringLiteral("description")});
    // The planned bytes are compared before anything is written, and the same string is compared
    // with the file after the install, so the plan and the result can't drift apart.
    EXPECT_EQ(plan.newBytes, updated);
    EXPECT_TRUE(plan.sectionText.startsWith(QStringLiteral("[fltsim.1]\ntitle=Cessna Red\n")));

    const hi::Outcome out = hi::InstallTexture(*pkg, plan, store);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(ReadFile(Cfg()), updated);
    QStringList now = {QStringLiteral("c172_n.bmp=NORMALS"), QStringLiteral("c172_t.bmp=NEW BMP")};
    if (!removeLeft)
      now << QStringLiteral("notes.txt=my own notes") << QStringLiteral("old")
          << QStringLiteral("old/c172_t.bmp=my older one");
    now.sort();
    EXPECT_EQ(Tree(aircraft + "/texture.Red"), now);
    // Names with .hangarbook in them are used while an install is under way; none may be left in
    // the aircraft folder.
    EXPECT_EQ(Tree(aircraft).filter(QStringLiteral(".hangarbook")).size(), 0);
    EXPECT_EQ(hi::UndoCaption(store), QStringLiteral("Undo Install"));

    const hi::Outcome undone = hi::UndoLast(store, out.stepId);
    ASSERT_TRUE(undone.ok) << undone.message.toStdString();
    EXPECT_EQ(ReadFile(Cfg()), before);
    // Holds in both rounds: files the update took away come back too, the one in the subfolder
    // included.
    EXPECT_EQ(Tree(aircraft + "/texture.Red"), oldTree);
    // Redo puts the update back the same way round.
    const hb::undo::UndoResult redone = store.Redo();
    ASSERT_TRUE(redone.done) << redone.message.toStdString();
    EXPECT_EQ(ReadFile(Cfg()), updated);
    EXPECT_EQ(Tree(aircraft + "/texture.Red"), now);
    std::filesystem::remove_all(home / "download");
  }
}

TEST_F(UpdateTest, MatchedByTitleAndRefusals) {
  // The title names an installed variation whose folder has another name: that folder is the
  // one updated. A link inside it refuses the update (it would reach outside the folder).
  WriteFile(Cfg(), "[fltsim.0]\ntitle=Cessna Red\ntexture=Rouge\n");
  WriteFile(aircraft + "/texture.Rouge/c172_t.bmp", "OLD");
  const std::string source = WriteDownload(home / "download", kNewSection);
  hi::TexturePlan plan = Plan(source, true);
  ASSERT_TRUE(plan.installed);
  EXPECT_FALSE(plan.installed->byFolder);
  EXPECT_EQ(plan.folderName, QStringLiteral("texture.Rouge"));
  // The section keeps texture=Rouge although the download says Red, since the files go into the
  // folder it already names. The new line ends in LF like the rest of this file, though the
  // download uses CR LF.
  EXPECT_EQ(plan.newBytes,
            "[fltsim.0]\ntitle=Cessna Red\ntexture=Rouge\nui_variation=Red 2024\n"
            "description=Repainted again\n");
  ASSERT_TRUE(plan.refusal.isEmpty());

  std::filesystem::create_symlink("/etc", aircraft + "/texture.Rouge/elsewhere");
  // Planned again because the link came after the first plan. The refusal is carried in the plan
  // and doesn't throw.
  plan = Plan(source, true);
  EXPECT_TRUE(plan.refusal.contains(QStringLiteral("is no plain file"))) << plan.refusal.toStdString();
  const std::string cfg = ReadFile(Cfg());
  // Passing a refused plan on anyway must fail without writing, so the refusal doesn't depend on
  // the caller checking it first.
  EXPECT_FALSE(hi::InstallTexture(*pkg, plan, store).ok);
  EXPECT_EQ(ReadFile(Cfg()), cfg);
  EXPECT_EQ(ReadFile(aircraft + "/texture.Rouge/c172_t.bmp"), "OLD");
}

// A failed unpack of an update leaves the installed folder and the file untouched.
TEST_F(UpdateTest, AFailedUpdateLeavesTheOldFolder) {
  const std::string before = "[fltsim.0]\r\ntitle=Cessna Red\r\ntexture=Red\r\n";
  WriteFile(Cfg(), before);
  WriteInstalled();
  const QStringList oldTree = Tree(aircraft);
  const hi::TexturePlan plan = Plan(WriteDownload(home / "download", kNewSection), true);
  ASSERT_TRUE(plan.update);
  // Only paths with .hangarbook-install- in them fail. The new files are unpacked under such a
  // name first, so the fault hits before the installed folder is touched.
  hb::files::SetWriteFaultForTesting([](const std::string& path) {
    return path.find(".hangarbook-install-") == std::string::npos;
  });
  const hi::Outcome out = hi::InstallTexture(*pkg, plan, store);
  hb::files::SetWriteFaultForTesting({});
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.message.endsWith(QStringLiteral("nothing was installed."), Qt::CaseInsensitive))
      << out.message.toStdString();
  EXPECT_EQ(ReadFile(Cfg()), before);
  EXPECT_EQ(Tree(aircraft), oldTree);
  // A failed install records no step, so there is nothing to undo.
  EXPECT_TRUE(hi::UndoCaption(store).isEmpty());
}

TEST_F(UpdateTest, SeveralDownloadsInOneStep) {
  const std::string before = "[fltsim.0]\r\ntitle=Cessna Red\r\ntexture=Red\r\n\r\n[General]\r\natc_type=Cessna\r\n";
  WriteFile(Cfg(), before);
  WriteInstalled();
  const QStringList oldTree = Tree(aircraft);
  // Red (installed: updated), Green and Blue new; Blue's section cannot be written in
  // Windows-1252 and is refused; Yellow fails as it unpacks.
  auto download = [&](const std::string& name, const std::string& section) {
    const std::string root = home / ("dl-" + name);
    WriteFile(root + "/texture." + name + "/" + name + ".bmp", name);
    WriteFile(root + "/aircraft.cfg", section);
    return root;
  };
  // The choices and the install hold plain pointers to the packages, so the packages are owned
  // here until the end of the test.
  std::vector<std::unique_ptr<hi::Package>> pkgs;
  for (const std::string& source :
       {WriteDownload(home / "dl-Red", kNewSection),
        download("Green", "[fltsim.0]\r\ntitle=Cessna Green\r\ntexture=Green\r\n"),
        download("Blue", "[fltsim.0]\r\ntitle=Cessna \xE2\x98\x85 Blue\r\ntexture=Blue\r\n"),
        download("Yellow", "[fltsim.0]\r\ntitle=Cessna Yellow\r\ntexture=Yellow\r\n")})
    pkgs.push_back(std::make_unique<hi::Package>(hi::Package::Open(source)));
  std::vector<hi::BatchChoice> choices;
  for (const auto& p : pkgs) choices.push_back({p.get(), hi::TextureOffers(*p).at(0), true});
  const auto plans = hi::PlanTextures(choices, QCfg(), taken, true);
  ASSERT_EQ(plans.size(), 4u);
  EXPECT_TRUE(plans[0].update);
  // Red keeps its 0, Green takes 1, Blue is refused and uses up no number, so Yellow gets 2. A gap
  // would otherwise be left in the file.
  EXPECT_EQ(plans[0].number, 0);
  EXPECT_EQ(plans[1].number, 1);
  EXPECT_FALSE(plans[2].refusal.isEmpty());
  EXPECT_EQ(plans[3].number, 2);  // follows on past the refused one

  // Blue is refused while planning, but Yellow fails only now, while its file is written. That
  // checks that a late failure takes out its own download and not the whole batch.
  hb::files::SetWriteFaultForTesting(
      [](const std::string& path) { return path.find("Yellow.bmp") == std::string::npos; });
  // The packages are given in the order of the plans, the refused one included, so that each plan
  // meets its own package.
  const hi::Outcome out =
      hi::InstallTextures({pkgs[0].get(), pkgs[1].get(), pkgs[2].get(), pkgs[3].get()}, plans, store);
  hb::files::SetWriteFaultForTesting({});
  ASSERT_TRUE(out.ok) << out.message.toStdString();
  EXPECT_TRUE(out.message.startsWith(QStringLiteral("Installed 2 downloads in"))) << out.message.toStdString();
  EXPECT_TRUE(out.message.contains(QStringLiteral("Not installed: dl-Blue: ")));
  EXPECT_TRUE(out.message.contains(QStringLiteral("dl-Yellow: ")));
  // Yellow's planned section must not appear, since its folder was never put in place. Green's
  // goes directly behind Red's, ahead of the blank line that belongs before [General].
  EXPECT_EQ(ReadFile(Cfg()),
            "[fltsim.0]\r\ntitle=Cessna Red\r\ntexture=Red\r\nui_variation=Red 2024\r\n"
            "description=Repainted again\r\n"
            "[fltsim.1]\r\ntitle=Cessna Green\r\ntexture=Green\r\n"
            "\r\n[General]\r\natc_type=Cessna\r\n");
  EXPECT_EQ(ReadFile(aircraft + "/texture.Green/Green.bmp"), "Green");
  EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.Yellow"));
  EXPECT_EQ(ReadFile(aircraft + "/texture.Red/notes.txt"), "my own notes");

  // One step undoes all of it.
  const hi::Outcome undone = hi::UndoLast(store, out.stepId);
  ASSERT_TRUE(undone.ok) << undone.message.toStdString();
  EXPECT_EQ(ReadFile(Cfg()), before);
  EXPECT_EQ(Tree(aircraft), oldTree);
  EXPECT_TRUE(hi::UndoCaption(store).isEmpty());
}
