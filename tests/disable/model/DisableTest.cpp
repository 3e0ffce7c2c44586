// Disable and Enable on files: both files written, one undo step that puts back every byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "disable/Disable.h"
#include "files/files.h"
#include "install/Install.h"
#include "../../install/model/InstallFixture.h"

namespace hd = hb::disable;
using fixture::ReadFile;
using fixture::WriteFile;

namespace {

class DisableTest : public fixture::InstallFixture {
 protected:
  std::string Disabled() const { return aircraft + "/aircraft.cfg.disabled"; }
};

const std::string kFleet =
    "[fltsim.0]\r\ntitle=A\r\ntexture=A\r\n[fltsim.1]\r\ntitle=B\r\ntexture=B\r\n"
    "[fltsim.2]\r\ntitle=C\r\ntexture=C\r\n[General]\r\natc_type=X\r\n";

}  // namespace

TEST_F(DisableTest, DisableThenEnableThroughTheStepsAndUndoEach) {
  WriteFile(Cfg(), kFleet);
  WriteFile(aircraft + "/texture.A/thumbnail.jpg", "A");
  const hd::Plan plan = hd::PlanDisable({{QCfg(), 0}, {QCfg(), 2}});
  ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
  EXPECT_TRUE(plan.Question().contains(QStringLiteral("[fltsim.0] A")));
  EXPECT_TRUE(plan.Question().contains(QStringLiteral("[fltsim.2] C")));
  const hd::Outcome disabled = hd::Execute(plan, store);
  ASSERT_TRUE(disabled.ok);
  EXPECT_EQ(disabled.message, QStringLiteral("Disabled 2 sections."));
  EXPECT_EQ(ReadFile(Cfg()), "[fltsim.0]\r\ntitle=B\r\ntexture=B\r\n[General]\r\natc_type=X\r\n");
  EXPECT_EQ(ReadFile(Disabled()), "[fltsim.2]\r\ntitle=C\r\ntexture=C\r\n"
                                  "[fltsim.0]\r\ntitle=A\r\ntexture=A\r\n");
  EXPECT_EQ(ReadFile(aircraft + "/texture.A/thumbnail.jpg"), "A");  // stays

  const hd::Plan enable = hd::PlanEnable({{QCfg(), 0}, {QCfg(), 1}});
  ASSERT_TRUE(enable.refusal.isEmpty());
  EXPECT_TRUE(enable.Question().contains(QStringLiteral("[fltsim.2] C as [fltsim.1]")));
  const hd::Outcome enabled = hd::Execute(enable, store);
  ASSERT_TRUE(enabled.ok);
  EXPECT_EQ(enabled.message, QStringLiteral("Enabled 2 sections."));
  EXPECT_FALSE(std::filesystem::exists(Disabled()));
  EXPECT_EQ(ReadFile(Cfg()),
            "[fltsim.0]\r\ntitle=B\r\ntexture=B\r\n[fltsim.1]\r\ntitle=C\r\ntexture=C\r\n"
            "[fltsim.2]\r\ntitle=A\r\ntexture=A\r\n[General]\r\natc_type=X\r\n");

  ASSERT_TRUE(hb::install::UndoLast(store).ok);  // the Enable
  EXPECT_EQ(ReadFile(Cfg()), "[fltsim.0]\r\ntitle=B\r\ntexture=B\r\n[General]\r\natc_type=X\r\n");
  EXPECT_TRUE(std::filesystem::exists(Disabled()));
  ASSERT_TRUE(hb::install::UndoLast(store).ok);  // the Disable
  EXPECT_EQ(ReadFile(Cfg()), kFleet);
  EXPECT_FALSE(std::filesystem::exists(Disabled()));
}

TEST_F(DisableTest, RefusedWhenAFileChangedAndPutBackWhenAWriteFails) {
  WriteFile(Cfg(), kFleet);
  const hd::Plan plan = hd::PlanDisable({{QCfg(), 1}});
  WriteFile(Cfg(), kFleet + "; edited\r\n");
  EXPECT_FALSE(hd::Execute(plan, store).ok);
  EXPECT_FALSE(std::filesystem::exists(Disabled()));
  EXPECT_TRUE(store.Ids().empty());

  WriteFile(Cfg(), kFleet);
  // The aircraft.cfg's write is refused after the file of disabled sections was written.
  hb::files::SetWriteFaultForTesting(
      [](const std::string& path) { return path.find("aircraft.cfg.disabled") != std::string::npos; });
  const hd::Outcome out = hd::Execute(hd::PlanDisable({{QCfg(), 1}}), store);
  hb::files::SetWriteFaultForTesting({});
  EXPECT_FALSE(out.ok);
  EXPECT_FALSE(out.partly) << out.message.toStdString();
  EXPECT_EQ(ReadFile(Cfg()), kFleet);
  EXPECT_FALSE(std::filesystem::exists(Disabled()));
  EXPECT_TRUE(store.Ids().empty());

  EXPECT_FALSE(hd::PlanDisable({{QCfg(), 7}}).refusal.isEmpty());
  EXPECT_FALSE(hd::PlanEnable({{QCfg(), 0}}).refusal.isEmpty());
}

namespace {

// Every file below a folder with its bytes, by relative path.
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> out;
  if (!std::filesystem::exists(folder)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      out[std::filesystem::relative(e.path(), folder).string()] = ReadFile(e.path().string());
  return out;
}

}  // namespace

TEST_F(DisableTest, AWholeAircraftMovesOutAndBackAndEachIsOneStepOfUndoAndRedo) {
  WriteFile(Cfg(), kFleet);
  WriteFile(aircraft + "/texture.A/thumbnail.jpg", "A");
  const auto before = Tree(aircraft);
  const std::string root = home / "FSX Disabled Aircraft";
  const QString qroot = QString::fromStdString(root);
  const QStringList searched{QString::fromStdString(home / "SimObjects")};

  const hd::AircraftPlan plan =
      hd::PlanDisableAircraft(QString::fromStdString(aircraft), qroot, searched);
  ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
  EXPECT_TRUE(plan.Question().contains(QStringLiteral("C172")));
  ASSERT_TRUE(hd::Execute(std::vector{plan}, store).ok);
  EXPECT_FALSE(std::filesystem::exists(aircraft));
  EXPECT_EQ(Tree(root + "/C172"), before);
  EXPECT_EQ(ReadFile(root + "/C172.origin"), aircraft + "\n");

  // Undo puts it back and forgets the note; Redo moves it out again.
  ASSERT_TRUE(store.UndoLast().done);
  EXPECT_EQ(Tree(aircraft), before);
  EXPECT_FALSE(std::filesystem::exists(root + "/C172"));
  EXPECT_FALSE(std::filesystem::exists(root + "/C172.origin"));
  ASSERT_TRUE(store.Redo().done);
  EXPECT_EQ(Tree(root + "/C172"), before);
  EXPECT_TRUE(std::filesystem::exists(root + "/C172.origin"));

  // Enable finds the way back in the note, from any aircraft.cfg below the moved folder.
  const hd::AircraftPlan back =
      hd::PlanEnableAircraft(QString::fromStdString(root + "/C172/aircraft.cfg"), qroot);
  ASSERT_TRUE(back.refusal.isEmpty()) << back.refusal.toStdString();
  ASSERT_TRUE(hd::Execute(std::vector{back}, store).ok);
  EXPECT_EQ(Tree(aircraft), before);
  EXPECT_FALSE(std::filesystem::exists(root + "/C172.origin"));
  ASSERT_TRUE(store.UndoLast().done);  // the Enable
  EXPECT_EQ(Tree(root + "/C172"), before);
  EXPECT_EQ(ReadFile(root + "/C172.origin"), aircraft + "\n");
}

TEST_F(DisableTest, AnAircraftIsNeverMovedOverAnythingNorIntoASearchedFolder) {
  WriteFile(Cfg(), kFleet);
  const QString folder = QString::fromStdString(aircraft);
  const std::string root = home / "Disabled";
  const QStringList searched{QString::fromStdString(home / "SimObjects")};
  std::filesystem::create_directories(root + "/C172");
  const hd::AircraftPlan taken = hd::PlanDisableAircraft(folder, QString::fromStdString(root), searched);
  EXPECT_TRUE(taken.refusal.contains(QStringLiteral("exists already"))) << taken.refusal.toStdString();
  EXPECT_FALSE(hd::Execute(std::vector{taken}, store).ok);
  EXPECT_EQ(ReadFile(Cfg()), kFleet);
  EXPECT_TRUE(std::filesystem::is_empty(root + "/C172"));

  const hd::AircraftPlan inside =
      hd::PlanDisableAircraft(folder, QString::fromStdString(home / "SimObjects/Off"), searched);
  EXPECT_TRUE(inside.refusal.contains(QStringLiteral("inside the searched folder")));

  // Something arriving at the target after the plan: the move refuses, nothing changes.
  std::filesystem::remove(root + "/C172");
  const hd::AircraftPlan late = hd::PlanDisableAircraft(folder, QString::fromStdString(root), searched);
  ASSERT_TRUE(late.refusal.isEmpty());
  WriteFile(root + "/C172", "someone else's");
  const hd::Outcome refused = hd::Execute(std::vector{late}, store);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(ReadFile(Cfg()), kFleet);
  EXPECT_EQ(ReadFile(root + "/C172"), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(root + "/C172.origin"));
  EXPECT_FALSE(store.Peek().has_value());

  // Enable without the note, or with one naming a place taken, refuses.
  std::filesystem::create_directories(root + "/Other");
  WriteFile(root + "/Other/aircraft.cfg", kFleet);
  EXPECT_FALSE(hd::PlanEnableAircraft(QString::fromStdString(root + "/Other/aircraft.cfg"),
                                      QString::fromStdString(root)).refusal.isEmpty());
  WriteFile(root + "/Other.origin", aircraft + "\n");
  EXPECT_TRUE(hd::PlanEnableAircraft(QString::fromStdString(root + "/Other/aircraft.cfg"),
                                     QString::fromStdString(root))
                  .refusal.contains(QStringLiteral("exists already")));
}
