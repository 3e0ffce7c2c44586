// The followed simulator's settings and the folders its lists add to a build.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "FakePrefix.h"
#include "text/inifile.h"
#include "simulators/FollowedSimulator.h"

using hb::simulators::FollowedSimulator;
using hb::simulators::ListReport;

TEST(FollowedSimulator, EachFolderOnceAndOnlyAsTicked) {
  fixture::FakePrefix p;
  const QString a = p.Folder("a"), user = p.Folder("user");
  p.Folder("a/sub");
  p.Folder("user/inner");
  const QString inactive = p.Folder("inactive"), off = p.Folder("off"), last = p.Folder("last");
  ListReport lists;
  lists.lines << "(S) List x (8 folders)";
  auto listed = [](const QString& folder, bool active) {
    return hb::simulators::ListedFolder{folder, "x", {}, active, active ? "" : "switched off"};
  };
  lists.folders = {listed(a + "/sub", true),  // searched: nothing before holds it
                   listed(a, true),  // searched: holds the one before (the build skips it there)
                   listed(a + "/sub/", true),      // already: a folder taken before
                   listed(user, true),             // already: the user's own
                   listed(user + "/inner", true),  // already: inside the user's
                   listed(inactive, false),        // ticked by the user: searched
                   listed(off, true),              // unticked by the user
                   listed(p.Path("gone"), true),   // missing
                   listed(last, false)};           // inactive, not ticked
  FollowedSimulator f{"Prepar3D v5", p.Path("sim"), p.Prefix(), true, {off}, {inactive}};
  const hb::simulators::SearchList result = hb::simulators::FoldersToSearch(f, lists, {user + "/"});
  EXPECT_EQ(result.folders, (QStringList{a + "/sub", a, inactive}));
  EXPECT_EQ(result.listed.size(), lists.folders.size());
  EXPECT_EQ(result.lines.first(), "(S) Simulator Prepar3D v5 in " + p.Path("sim"));
  EXPECT_TRUE(result.lines.contains("(S) (-) Already searched " + user + "/inner"));
  EXPECT_TRUE(result.lines.contains("(S) (-) Left out " + off));
  EXPECT_TRUE(result.lines.contains("(S) (-) Missing " + p.Path("gone")));
  EXPECT_TRUE(result.lines.contains("(S) (-) Inactive " + last + " (switched off)"));

  f.include = false;  // switched off: nothing, not even a line
  EXPECT_TRUE(hb::simulators::FoldersToSearch(f, lists, {}).lines.isEmpty());
}

TEST(FollowedSimulator, SettingsAreAdditionsAnOlderFileLacks) {
  fixture::FakePrefix p;
  const std::string old =
      "[Directories]\r\nDirCount=1\r\nDir0=C:\\FSX\\\r\n[Global]\r\nCSCallsign=\r\n"
      "[Debug]\r\nDumpDB=0\r\n";
  const QString file = p.Write("FSXHangarbook.ini", old);
  hb::ini::IniFile settings(file.toStdString(), hb::ini::IniFile::Reload::OnChange);
  EXPECT_FALSE(hb::simulators::FollowedOf(settings).Follows());  // an older file follows nothing

  FollowedSimulator f{"Prepar3D v5", QString::fromUtf8("/games/Pr\xc3\xa9par3D v5"),
                      p.Prefix(),    true,
                      {"/x/off"},    {"/x/on1", "/x/on2"}};
  hb::simulators::WriteFollowed(settings, f);
  const std::string written = settings.bytes();
  EXPECT_EQ(written.substr(0, old.size()), old);  // every key it had, byte for byte
  const FollowedSimulator back = hb::simulators::FollowedOf(settings);
  EXPECT_EQ(back.name, f.name);
  EXPECT_EQ(back.folder, f.folder);
  EXPECT_EQ(back.prefix, f.prefix);
  EXPECT_TRUE(back.include);
  EXPECT_EQ(back.unticked, f.unticked);
  EXPECT_EQ(back.ticked, f.ticked);

  // A chosen simulator without the switch follows its lists; an explicit 0 turns that off.
  const QString chosen = p.Write("chosen.ini", "[Simulator]\r\nName=X\r\nFolder=/sim\r\n");
  EXPECT_TRUE(hb::simulators::FollowedOf(hb::ini::IniFile(chosen.toStdString())).Follows());
  const QString off =
      p.Write("off.ini", "[Simulator]\r\nName=X\r\nFolder=/sim\r\nIncludeOwnFolders=0\r\n");
  EXPECT_FALSE(hb::simulators::FollowedOf(hb::ini::IniFile(off.toStdString())).Follows());
}

TEST(FollowedSimulator, OptionsOffersEachFolderOnceWithItsOriginAndTick) {
  fixture::FakePrefix p;
  const QString user = p.Folder("user"), a = p.Folder("a"), b = p.Folder("b");
  p.Folder("user/inside");
  ListReport lists;
  lists.folders = {{a, "/x/add-on.xml", "Alpha", true, {}},
                   {a + "/", "/y/add-ons.cfg", "Alpha again", true, {}},  // the same folder
                   {user + "/inside", "/x/fsx.cfg", {}, true, {}},        // searched anyway
                   {b, "/z/simobjects.cfg", "Old AI", false, "switched off"},
                   {p.Path("c"), "/x/fsx.cfg", {}, true, {}}};
  FollowedSimulator f{"FSX", "/sim", {}, true, {p.Path("c")}, {}};
  std::vector<hb::simulators::Offer> offers = hb::simulators::OffersFor(f, lists, {user});
  ASSERT_EQ(offers.size(), 3u);
  EXPECT_EQ(offers[0].origin, "Alpha (add-on.xml)");
  EXPECT_TRUE(offers[0].ticked);
  EXPECT_EQ(offers[1].origin, "Old AI (simobjects.cfg) - inactive: switched off");
  EXPECT_FALSE(offers[1].ticked);
  EXPECT_EQ(offers[2].origin, "fsx.cfg");
  EXPECT_FALSE(offers[2].ticked);  // unticked before

  // The user unticks Alpha, ticks the inactive one and c again.
  offers[0].ticked = false;
  offers[1].ticked = true;
  offers[2].ticked = true;
  hb::simulators::ApplyTicks(f, offers);
  EXPECT_EQ(f.unticked, QStringList{a});
  EXPECT_EQ(f.ticked, QStringList{b});
  const hb::simulators::SearchList search = hb::simulators::FoldersToSearch(f, lists, {user});
  EXPECT_EQ(search.folders, (QStringList{b}));  // c does not exist
}

TEST(FollowedSimulator, AboutSaysWhichSimulatorAndHowManyFolders) {
  EXPECT_EQ(
      hb::simulators::FollowedSummary("Prepar3D v5", 3),
      "The catalogue follows the aircraft folders of Prepar3D v5: its lists added 3 folders.");
  EXPECT_EQ(hb::simulators::FollowedSummary("FSX", 1),
            "The catalogue follows the aircraft folders of FSX: its lists added 1 folder.");
  EXPECT_EQ(hb::simulators::FollowedSummary({}, 0), QString());
}
