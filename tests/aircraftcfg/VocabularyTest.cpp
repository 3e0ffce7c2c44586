#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "aircraftcfg/Vocabulary.h"
#include "hbtest/TempDir.h"

namespace cfg = hb::aircraftcfg;
using namespace std::string_literals;

// Every caller takes a texture value to its folder and thumbnail through this one rule: the
// value trimmed of codes 32 and below, and never a path that leaves the aircraft folder.
TEST(Vocabulary, TextureValueToFolderAndThumbnail) {
  struct Case {
    std::string value, folder, thumbnail;  // thumbnail below "A/"; empty: never looked up
  } cases[] = {
      {"", "texture", "A/texture/thumbnail.jpg"},
      {" \t\r", "texture", "A/texture/thumbnail.jpg"},
      {"Red", "texture.Red", "A/texture.Red/thumbnail.jpg"},
      {"  Pan Am\t", "texture.Pan Am", "A/texture.Pan Am/thumbnail.jpg"},
      {"Red\xC2\xA0", "texture.Red\xC2\xA0", "A/texture.Red\xC2\xA0/thumbnail.jpg"},  // above 32
      {"..", "texture...", "A/texture.../thumbnail.jpg"},  // one step, a name of dots
      {"/../../x", "texture./../../x", ""},
      {"../x", "texture.../x", ""},
      {"..\\..\\x", "texture...\\..\\x", ""},  // a separator whatever the platform
      {"a\0b"s, "texture.a\0b"s, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(cfg::TextureFolderName(c.value), c.folder);
    EXPECT_EQ(cfg::IsOwnFolderName(c.folder), !c.thumbnail.empty());
    EXPECT_EQ(cfg::ThumbnailPath("A/", c.value), c.thumbnail);
    // The 16-bit form (the features' decoded values) says the same.
    const std::u16string wide(c.value.begin(), c.value.end());
    const std::u16string folder = cfg::TextureFolderName(wide);
    EXPECT_EQ(std::string(folder.begin(), folder.end()), c.folder);
    EXPECT_EQ(cfg::IsOwnFolderName(folder), !c.thumbnail.empty());
  }
  EXPECT_EQ(cfg::ModelFolderName(u" "), u"model");
  EXPECT_EQ(cfg::ModelFolderName(u" 737 "), u"model.737");
}

TEST(Vocabulary, SectionNames) {
  struct Case {
    std::string name;
    long long number;
    bool canonical;
  } cases[] = {
      {"fltsim.0", 0, true},
      {"FltSim.12", 12, true},
      {"fltsim.01", 1, false},
      {"fltsim.00", 0, false},
      {"fltsim.123456789", 123456789, true},
      {"fltsim.1234567890", -1, false},  // ten digits: no number the simulator asks for
      {"fltsim.", -1, false},
      {"fltsim.x", -1, false},
      {"fltsim.-1", -1, false},
      {"fltsim 1", -1, false},
      {"fltsim.1 ", -1, false},
      {"general", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool canonical = !c.canonical;
    EXPECT_EQ(cfg::FltsimNumber(c.name, &canonical), c.number);
    if (c.number >= 0) {
      EXPECT_EQ(canonical, c.canonical);
    }
  }
  EXPECT_EQ(cfg::FltsimSection(0), "fltsim.0");
  EXPECT_EQ(cfg::FltsimSection(42), "fltsim.42");
  EXPECT_EQ(cfg::FltsimNumber(cfg::FltsimSection(987654321)), 987654321);
  EXPECT_TRUE(cfg::IsFltsimLike("FLTSIM.x"));
  EXPECT_FALSE(cfg::IsFltsimLike("fltsim."));
  EXPECT_TRUE(cfg::IsTextureFolderName("Texture.Red"));
  EXPECT_FALSE(cfg::IsTextureFolderName("texture"));
  EXPECT_FALSE(cfg::IsTextureFolderName("textures.Red"));
}

// Key and section names are A-Z blind only (the profile functions' rule); folder names are
// compared as the file system compares them, beyond A-Z too.
TEST(Vocabulary, CaseBlindComparing) {
  EXPECT_TRUE(cfg::SameName("Texture", "texture"));
  EXPECT_FALSE(cfg::SameName("texture", "texture "));
  EXPECT_FALSE(cfg::SameName("\xC9t\xE9", "\xE9t\xE9"));  // Windows-1252 bytes stay apart
  EXPECT_TRUE(cfg::SameName(u"TITLE", u"title"));
  EXPECT_FALSE(cfg::SameName(u"\u00C9t\u00E9", u"\u00E9t\u00E9"));
  EXPECT_EQ(cfg::FoldedName("Fltsim.A\xC9"), "fltsim.a\xC9");
  EXPECT_TRUE(cfg::SameFolderName(u"texture.\u00C9t\u00E9", u"Texture.\u00E9T\u00C9"));
  EXPECT_FALSE(cfg::SameFolderName(u"texture.Red", u"texture.Red "));
}

namespace {
void Touch(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "x";
}
}  // namespace

TEST(Vocabulary, ThumbnailAndFolderAsSpelledOnDisk) {
  hbtest::TempDir tmp("hb-aircraftcfg");
  const std::string a = tmp / "A/";
  Touch(a + "Texture.Red/THUMBNAIL.JPG");
  Touch(a + "texture/thumbnail.jpg");
  Touch(tmp / "x/thumbnail.jpg");  // beside the aircraft folder
  std::vector<std::string> asked;
  auto exists = [&asked](const std::string& path) {
    asked.push_back(path);
    return std::filesystem::exists(path);
  };

  // The exact spelling costs one look.
  EXPECT_EQ(cfg::FindThumbnail(a, " ", exists), a + "texture/thumbnail.jpg");
  EXPECT_EQ(asked, std::vector<std::string>{a + "texture/thumbnail.jpg"});
  // Another spelling: the folder, then the file, and the one found is asked again. A file
  // system blind to letter case (Windows) finds the picture by the first look.
  const bool caseBlind = std::filesystem::exists(a + "texture.red/thumbnail.jpg");
  asked.clear();
  if (caseBlind) {
    EXPECT_EQ(cfg::FindThumbnail(a, "RED", exists), a + "texture.RED/thumbnail.jpg");
    EXPECT_EQ(asked.size(), 1u);
  } else {
    EXPECT_EQ(cfg::FindThumbnail(a, "RED", exists), a + "Texture.Red/THUMBNAIL.JPG");
    EXPECT_EQ(asked, (std::vector<std::string>{a + "texture.RED/thumbnail.jpg",
                                               a + "Texture.Red/THUMBNAIL.JPG"}));
  }
  // Nothing there: the exact spelling comes back.
  asked.clear();
  EXPECT_EQ(cfg::FindThumbnail(a, "Blue", exists), a + "texture.Blue/thumbnail.jpg");
  EXPECT_EQ(asked.size(), 1u);
  // A value that would reach the picture beside the folder is never looked at.
  std::filesystem::create_directories(a + "texture.");
  asked.clear();
  EXPECT_EQ(cfg::FindThumbnail(a, "/../../x", exists), "");
  EXPECT_TRUE(asked.empty());

  EXPECT_EQ(cfg::FindTextureFolder(a, "red"), a + (caseBlind ? "texture.red" : "Texture.Red"));
  EXPECT_EQ(cfg::FindTextureFolder(a, ""), a + "texture");
  EXPECT_EQ(cfg::FindTextureFolder(a, "Blue"), std::nullopt);
  EXPECT_EQ(cfg::FindTextureFolder(a, "/.."), std::nullopt);
  EXPECT_EQ(cfg::FindTextureFolder(a, "/../../x"), std::nullopt);
}
