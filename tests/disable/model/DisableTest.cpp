// Disable and Enable on files: both files written, one undo step that puts back every byte.
#include <gtest/gtest.h>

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
  ASSERT_TRUE(hd::Execute(plan, store).ok);
  EXPECT_EQ(ReadFile(Cfg()), "[fltsim.0]\r\ntitle=B\r\ntexture=B\r\n[General]\r\natc_type=X\r\n");
  EXPECT_EQ(ReadFile(Disabled()), "[fltsim.2]\r\ntitle=C\r\ntexture=C\r\n"
                                  "[fltsim.0]\r\ntitle=A\r\ntexture=A\r\n");
  EXPECT_EQ(ReadFile(aircraft + "/texture.A/thumbnail.jpg"), "A");  // stays

  const hd::Plan enable = hd::PlanEnable({{QCfg(), 0}, {QCfg(), 1}});
  ASSERT_TRUE(enable.refusal.isEmpty());
  EXPECT_TRUE(enable.Question().contains(QStringLiteral("[fltsim.2] C as [fltsim.1]")));
  ASSERT_TRUE(hd::Execute(enable, store).ok);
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
