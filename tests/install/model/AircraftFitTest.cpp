// Whether a repaint fits its aircraft, which aircraft it fits instead, what falls back to a
// texture folder, and a section copied for a download that brings none.
#include <gtest/gtest.h>

#include "InstallFixture.h"
#include "install/AircraftFit.h"
#include "install/Install.h"

namespace hi = hb::install;
using fixture::Lines;
using fixture::ReadFile;
using fixture::WriteFile;

namespace {

hi::FoundSection Block(const std::vector<std::string>& lines) {
  const std::string text = Lines(lines, "\n");
  auto found = hi::FindSections("readme.txt", text, false);
  return found.empty() ? hi::FoundSection{} : found.front();
}

}  // namespace

TEST(AircraftFit, SimAndModelAgainstTheAircraftsVariations) {
  const std::string cessna = Lines({"[fltsim.0]", "title=A", "sim=C172", "texture=", "[fltsim.1]",
                                    "title=B", "sim = c172 ", "model=", "texture=Blue", "[General]",
                                    "atc_type=Cessna"},
                                   "\r\n");
  const std::string twoModels = Lines(
      {"[FLTSIM.0]", "sim=B738", "model=winglets", "[fltsim.1]", "sim=b737", "model=Classic"}, "\n");
  struct Case {
    const char* name;
    std::vector<std::string> block;
    std::string cfg;
    bool simDiffers, modelDiffers;
  } cases[] = {
      {"equal ignoring case and blanks", {"[fltsim.x]", "sim=  c172", "texture=Red"}, cessna, false, false},
      {"quoted", {"[fltsim.x]", "sim=\"C172\"", "model=\"\""}, cessna, false, false},
      {"another sim", {"[fltsim.x]", "sim=B738", "texture=Red"}, cessna, true, false},
      {"model= empty, as the variations' missing or empty model=", {"[fltsim.x]", "sim=c172", "model="}, cessna, false, false},
      {"model= empty where every variation names one", {"[fltsim.x]", "sim=b738", "model="}, twoModels, false, true},
      {"one of the aircraft's sims and models", {"[fltsim.x]", "sim=B737", "model=WINGLETS"}, twoModels, false, false},
      {"both differ", {"[fltsim.x]", "sim=c172", "model=floats"}, twoModels, true, true},
      {"no sim= or model= in the download", {"[fltsim.x]", "title=Red", "texture=Red"}, twoModels, false, false},
      {"an aircraft without variations", {"[fltsim.x]", "sim=c172", "model=x"}, "[General]\natc_type=X\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const hi::AircraftFit fit = hi::FitOf(Block(c.block), c.cfg);
    EXPECT_EQ(fit.simDiffers, c.simDiffers);
    EXPECT_EQ(fit.modelDiffers, c.modelDiffers);
    EXPECT_EQ(fit.Warning().isEmpty(), fit.Fits());
  }
  // The warning names both sides.
  const hi::AircraftFit fit = hi::FitOf(Block({"[fltsim.x]", "sim=c172", "model=floats"}), twoModels);
  EXPECT_EQ(fit.Warning(),
            QStringLiteral("The download's sim= is \"c172\", the variations of this aircraft use "
                           "\"B738\", \"b737\". The download's model= is \"floats\", the "
                           "variations of this aircraft use \"winglets\", \"Classic\". It may be "
                           "made for another aircraft."));
}

class AircraftFitFolders : public fixture::InstallFixture {};

TEST_F(AircraftFitFolders, TheCataloguesAircraftThatUseTheDownloadsValues) {
  const std::string airplanes = home / "SimObjects/Airplanes";
  WriteFile(Cfg(), "[fltsim.0]\r\nsim=c172\r\n");
  WriteFile(airplanes + "/B738/Aircraft.cfg",
            "[fltsim.0]\r\ntitle=Boeing House\r\nsim=B738\r\nmodel=\r\n"
            "[fltsim.1]\r\ntitle=Boeing Two\r\nsim=b738\r\n"
            "[fltsim.2]\r\ntitle=Boeing Winglets\r\nsim=b738\r\nmodel=winglets\r\n");
  WriteFile(airplanes + "/B738W/aircraft.cfg",
            "[fltsim.0]\r\ntitle=Winglets Only\r\nsim=b738\r\nmodel=winglets\r\n");
  // The catalogue names files as found; the one on disk is read, the target never offered.
  const QString b738 = QString::fromStdString(airplanes + "/B738/aircraft.cfg");
  const QString winglets = QString::fromStdString(airplanes + "/B738W/aircraft.cfg");
  const QStringList files{QCfg(), b738, winglets, QString::fromStdString(airplanes + "/Gone/aircraft.cfg")};

  hi::AircraftFit fit = hi::FitOf(Block({"[fltsim.x]", "sim=B738", "model="}), ReadFile(Cfg()));
  ASSERT_TRUE(fit.simDiffers);
  auto uses = hi::AircraftUsing(files, fit, QCfg(), nullptr);
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_TRUE(uses[0].cfg.endsWith(QStringLiteral("B738/Aircraft.cfg")));
  EXPECT_EQ(uses[0].title, QStringLiteral("Boeing House"));
  EXPECT_EQ(uses[0].variations, 2);

  fit = hi::FitOf(Block({"[fltsim.x]", "sim=b738"}), ReadFile(Cfg()));
  EXPECT_EQ(hi::AircraftUsing(files, fit, QCfg(), nullptr).size(), 2u);
  EXPECT_EQ(hi::AircraftUsing(files, fit, QCfg(), nullptr, 1).size(), 1u);
  const std::atomic<bool> cancelled{true};
  EXPECT_TRUE(hi::AircraftUsing(files, fit, QCfg(), &cancelled).empty());
}

TEST(FallbackFolders, EntriesResolvedInsideTheAircraftFolderOnly) {
  const QString root = QStringLiteral("/fs9/Aircraft/C172/");
  struct Case {
    const char* name;
    std::string cfg;
    QStringList folders;
    bool any;
  } cases[] = {
      {"the usual pair", "[fltsim]\r\nfallback.1=..\\texture\r\nfallback.2=..\\..\\..\\Texture\r\n",
       {"texture"}, true},
      {"another variation's folder, LF, quoted, any case",
       "[FLTSIM]\nFallback.1=\"..\\Texture.Base\"\n", {"Texture.Base"}, true},
      {"dots and slashes walked", "[fltsim]\nfallback.1=.\\..\\texture.A\\..//texture.B\\\n",
       {"texture.B"}, true},
      {"out and back in is out", "[fltsim]\nfallback.1=..\\..\\C172\\texture\n", {}, true},
      {"deeper in the aircraft", "[fltsim]\nfallback.1=..\\texture\\sub\nfallback.2=sub\n", {}, true},
      {"absolute, inside", "[fltsim]\nfallback.1=/fs9/aircraft/c172/texture.Base\n",
       {"texture.Base"}, true},
      {"absolute, elsewhere", "[fltsim]\nfallback.1=/fs9/Texture\nfallback.2=C:\\fs9\\texture\n", {}, true},
      {"other sections and keys", "[other]\nfallback.1=..\\texture\n[fltsim]\nfallbacks=..\\texture\n", {}, false},
      {"blank entry", "[fltsim]\nfallback.1=\n", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool any = !c.any;
    EXPECT_EQ(hi::FallbackFolders(c.cfg, root, QStringLiteral("texture.Red"), &any), c.folders);
    EXPECT_EQ(any, c.any);
  }
  // A thousand steps up end outside at once, whatever follows.
  std::string up = "[fltsim]\nfallback.1=";
  for (int i = 0; i < 1000; ++i) up += "..\\";
  EXPECT_TRUE(hi::FallbackFolders(up + "texture\n", root, QStringLiteral("texture.Red")).isEmpty());
}

TEST_F(AircraftFitFolders, RemovingAFolderOthersFallBackTo) {
  WriteFile(Cfg(), Lines({"[fltsim.0]", "title=Base", "texture=", "[fltsim.1]", "title=Red",
                          "texture=Red", "[fltsim.2]", "title=Blue", "texture=BLUE", "[fltsim.3]",
                          "title=Green", "texture=Green", "[fltsim.4]", "title=Grey",
                          "texture=Grey", "[fltsim.5]", "title=Huge", "texture=Huge",
                          "[fltsim.6]", "title=Blue too", "texture=Blue", "", "[General]",
                          "atc_type=Cessna"},
                         "\r\n"));
  for (const char* f : {"texture", "texture.Red", "texture.Grey"})
    WriteFile(aircraft + "/" + f + "/a.bmp", "bmp");
  // Blue falls back to Red, then the simulator's own folder; Green to the base folder; Grey has
  // no texture.cfg (the base folder, then); Huge's is too large to be one.
  WriteFile(aircraft + "/texture.Blue/Texture.cfg",
            "[fltsim]\r\nfallback.1=..\\texture.red\r\nfallback.2=..\\..\\..\\..\\Texture\r\n");
  WriteFile(aircraft + "/texture.Green/texture.cfg", "[fltsim]\nfallback.1=..\\texture\n");
  WriteFile(aircraft + "/texture.Huge/texture.cfg",
            "[fltsim]\nfallback.1=..\\texture.Red\n" + std::string(100 * 1024, ';'));
  struct Case {
    int number;
    QStringList named;
  } cases[] = {
      {1, {"\"Blue\" ([fltsim.2])", "\"Blue too\" ([fltsim.6])"}},
      {0, {"\"Red\" ([fltsim.1])", "\"Green\" ([fltsim.3])", "\"Grey\" ([fltsim.4])"}},
      {4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const hi::RemoveTexturePlan plan = hi::PlanRemoveTexture(QCfg(), c.number);
    EXPECT_FALSE(plan.textureFolder.isEmpty());
    EXPECT_EQ(plan.fallingBack, c.named);
  }
  // A folder another section names stays, and nothing is said of fallbacks.
  EXPECT_TRUE(hi::PlanRemoveTexture(QCfg(), 2).fallingBack.isEmpty());
}

TEST_F(AircraftFitFolders, ASectionCopiedForADownloadWithoutOne) {
  // Mixed line ends (LF lines, then CR LF lines added later), quoted values, keys in an order
  // of their own; the copy keeps them all.
  const std::string before =
      "; banner\n[fltsim.0]\nsim=c172\ntexture=\n"
      "[Fltsim.1]  ; the blue one\r\nui_variation=Blue\r\ntexture=\"Blue\" \r\n; by me\r\n"
      "sim=c172\r\ntitle=\"Cessna Blue\"\r\natc_id=N123\r\n"
      "\r\n[General]\r\natc_type=Cessna\r\n";
  WriteFile(Cfg(), before);
  const std::string download = home / "download";
  WriteFile(download + "/texture.Ghana 1979/a.bmp", "bmp");
  WriteFile(download + "/readme.txt", "Copy the folder into the aircraft's.\r\n");
  const hi::Package pkg = hi::Package::Open(download);
  EXPECT_THROW(hi::TextureOffers(pkg), hb::install::Refused);
  auto offers = hi::RepaintOffers(pkg);
  ASSERT_EQ(offers.size(), 1u);
  ASSERT_TRUE(offers[0].sectionless);
  EXPECT_EQ(offers[0].Label(),
            QStringLiteral("texture.Ghana 1979 (no section: a copy of the selected variation's)"));
  offers[0].copyOf = 1;
  const auto taken = [](const QString&) { return false; };

  hi::TexturePlan plan = hi::PlanTexture(pkg, offers[0], QCfg(), taken, true);
  EXPECT_EQ(plan.refusal, QString());
  EXPECT_EQ(plan.title, QStringLiteral("Ghana 1979"));
  EXPECT_EQ(plan.sectionText,
            QStringLiteral("[Fltsim.2]  ; the blue one\nui_variation=Blue\ntexture=\"Ghana 1979\" "
                           "\n; by me\nsim=c172\ntitle=\"Ghana 1979\"\natc_id=N123"));
  const std::string block =
      "[Fltsim.2]  ; the blue one\r\nui_variation=Blue\r\ntexture=\"Ghana 1979\" \r\n; by me\r\n"
      "sim=c172\r\ntitle=\"Ghana 1979\"\r\natc_id=N123\r\n";
  const std::size_t at = before.find("\r\n[General]");
  EXPECT_EQ(plan.newBytes, before.substr(0, at) + block + before.substr(at));

  // The title as edited; a source without title= gets one below its header, with its own line
  // end; a title the file cannot hold is refused, naming the field.
  plan = hi::PlanTexture(pkg, offers[0], QCfg(), taken, true, QStringLiteral("Ghana \u00E9"));
  EXPECT_NE(plan.sectionText.indexOf(QStringLiteral("title=\"Ghana \u00E9\"")), -1);
  offers[0].copyOf = 0;
  plan = hi::PlanTexture(pkg, offers[0], QCfg(), taken, true);
  EXPECT_EQ(plan.newBytes, before.substr(0, at) +
                               "[fltsim.2]\ntitle=Ghana 1979\nsim=c172\ntexture=Ghana 1979\r\n" +
                               before.substr(at));
  plan = hi::PlanTexture(pkg, offers[0], QCfg(), taken, true, QStringLiteral("\u0141\u00F3d\u017A"));
  EXPECT_NE(plan.refusal.indexOf(QStringLiteral("\"title\"")), -1) << plan.refusal.toStdString();

  // Installed: the folder and exactly that section; undo gives the file back.
  plan = hi::PlanTexture(pkg, offers[0], QCfg(), taken, true);
  const hi::Outcome out = hi::InstallTexture(pkg, plan, store);
  ASSERT_TRUE(out.ok) << out.message.toStdString();
  EXPECT_EQ(ReadFile(Cfg()), plan.newBytes);
  EXPECT_EQ(ReadFile(aircraft + "/texture.Ghana 1979/a.bmp"), "bmp");
  ASSERT_TRUE(hi::UndoLast(store).ok);
  EXPECT_EQ(ReadFile(Cfg()), before);
}
