// Reading downloads: every hostile entry refused at opening, before anything is written; an
// extraction that fails or is cancelled leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>

#include "ArchiveWriter.h"
#include "InstallFixture.h"
#include "files/files.h"
#include "install/Install.h"
#include "install/Package.h"

namespace hi = hb::install;
using fixture::Member;
using Type = fixture::Member::Type;

namespace {

// Serves twice: Repaint() buries it in the prose of a readme, and the package without a texture
// folder has it as its whole readme. The header ends in x instead of a number.
const std::string kSection =
    "[fltsim.x]\r\ntitle=Cessna Red\r\nsim=c172\r\ntexture=Red\r\nui_variation=Red\r\n";

// The sizes and the file count matter to the extraction test. texture.Red holds two files, so a
// fault on the second write strikes after one has succeeded, and they come to 8 + 3000 = 3008
// bytes, well past the 100 bytes of free space that test allows.
std::vector<Member> Repaint() {
  return {{"texture.Red/", "", Type::Dir},
          {"texture.Red/thumbnail.jpg", "JPEGDATA"},
          {"texture.Red/c172.bmp", std::string(3000, 'b')},
          {"readme.txt", "Add this:\r\n\r\n" + kSection + "\r\nEnjoy.\r\n"}};
}

class PackageTest : public fixture::InstallFixture {};

}  // namespace

TEST(EntryNames, UnsafeNamesAreRefused) {
  // The name with a control character is written as two literals because a hex escape swallows
  // every hex digit after it: "\x01b" in one piece would be the single character 0x1B, not \x01
  // followed by b.
  struct Case {
    const char* raw;
    const char* checked;  // nullptr: refused
  } cases[] = {
      {"texture.Red/a.bmp", "texture.Red/a.bmp"},
      {"./texture.Red\\a.bmp", "texture.Red/a.bmp"},
      {"a//b/./c", "a/b/c"},
      {"../evil.txt", nullptr},
      {"texture.Red/../../evil.txt", nullptr},
      {"a\\..\\..\\evil", nullptr},
      {"/etc/passwd", nullptr},
      {"\\windows\\x", nullptr},
      {"C:/boot.ini", nullptr},
      {"c:evil", nullptr},
      {"a\x01"
       "b",
       nullptr},
      {"a\nb", nullptr},
      {"name. /x", nullptr},
      {"", nullptr},
      // Names Windows (and so the simulator) cannot hold.
      {"texture.Red/CON", nullptr},
      {"texture.Red/aux.bmp", nullptr},
      {"com1 .txt", nullptr},
      {"LPT\xC2\xB9", nullptr},
      {"a|b.bmp", nullptr},
      {"console.bmp", "console.bmp"},
      {"texture.Red/COM10.bmp", "texture.Red/COM10.bmp"},
  };
  for (const Case& c : cases) {
    std::string why;
    // A refusal has to fill in the reason as well as return nothing, so both are checked below.
    const auto got = hi::CheckedEntryName(c.raw, &why);
    if (c.checked) {
      ASSERT_TRUE(got) << c.raw << ": " << why;
      EXPECT_EQ(*got, c.checked);
    } else {
      EXPECT_FALSE(got) << c.raw;
      EXPECT_FALSE(why.empty());
    }
  }
}

TEST_F(PackageTest, HostileArchivesAreRefusedWithNothingWritten) {
  fixture::WriteFile(Cfg(),
                     "[General]\r\natc_type=Cessna\r\n[fltsim.0]\r\ntitle=A\r\ntexture=A\r\n");
  // Taken once the aircraft.cfg exists and before the first archive does. Each archive made below
  // is deleted again, so the comparison at the end shows only what opening left behind.
  const QStringList before = fixture::Tree(home.path());
  hi::Limits small;
  // The bound is 1 MiB per entry and the two bombs unpack to 3 MiB of zeros. Zeros pack to very
  // little, so the size of the archive itself gives no hint.
  small.entrySize = 1 << 20;
  // The format is handed to the writer and is also the file's extension. The last field is a part
  // of the message, so a case refused for some other reason than its own fails.
  struct Case {
    const char* label;
    std::vector<Member> members;
    const char* format;
    const char* says;
  } cases[] = {
      {"traversal", {{"texture.Red/../../../evil.txt", "x"}}, "zip", "unsafe name"},
      {"absolute", {{"/tmp/evil.txt", "x"}}, "tar", "unsafe name"},
      {"symlink out",
       {{"texture.Red/", "", Type::Dir}, {"texture.Red/x", "/etc/passwd", Type::Symlink}},
       "tar",
       "link"},
      {"symlink in zip", {{"texture.Red/x", "../../..", Type::Symlink}}, "zip", "link"},
      {"hard link", {{"a.txt", "x"}, {"texture.Red/b", "a.txt", Type::Hardlink}}, "tar", "link"},
      {"bomb",
       {{"texture.Red/", "", Type::Dir}, {"texture.Red/big.bmp", std::string(3 << 20, '\0')}},
       "zip",
       "past the bound"},
      {"bomb in 7z", {{"texture.Red/big.bmp", std::string(3 << 20, '\0')}}, "7z", "past the bound"},
      {"twice", {{"texture.Red/a.bmp", "1"}, {"texture.Red/a.bmp", "2"}}, "tar", "twice"},
      {"letter case", {{"texture.Red/a.bmp", "1"}, {"TEXTURE.RED/A.BMP", "2"}}, "zip",
       "\"texture.Red/a.bmp\" and \"TEXTURE.RED/A.BMP\", which differ only in letter case"},
      {"letter case beyond A-Z",
       {{"texture.Red/\xC3\x84.bmp", "1"}, {"texture.Red/\xC3\xA4.bmp", "2"}},
       "tar",
       "differ only in letter case"},
      {"device name", {{"texture.Red/", "", Type::Dir}, {"texture.Red/aux.bmp", "x"}}, "zip",
       "Windows device name (aux.bmp)"},
      {"file and folder", {{"texture.Red", "1"}, {"texture.Red/a.bmp", "2"}}, "tar", "twice"},
  };
  for (const Case& c : cases) {
    const std::string path = home / (std::string("hostile.") + c.format);
    fixture::WriteArchive(path, c.format, c.members);
    try {
      hi::Package::Open(path, small);
      // ADD_FAILURE records the failure and goes on, so the archive is still removed and the
      // remaining cases still run.
      ADD_FAILURE() << c.label << " was opened";
    } catch (const hi::Refused& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.label << ": " << e.what();
    }
    std::filesystem::remove(path);
  }
  // Encrypted: refused with a message that says so.
  const std::string locked = home / "locked.zip";
  fixture::WriteArchive(locked, "zip", Repaint(), "secret");
  try {
    hi::Package::Open(locked);
    ADD_FAILURE() << "encrypted archive opened";
  } catch (const hi::Refused& e) {
    EXPECT_NE(std::string(e.what()).find("encrypted"), std::string::npos) << e.what();
  }
  std::filesystem::remove(locked);
  // Not an archive at all, and an archive cut short.
  const std::string junk = home / "junk.rar";
  // The extension and the first bytes are those of a RAR file, the rest is text, so a look at the
  // start alone would take it for an archive.
  fixture::WriteFile(junk, "Rar!\x1a\x07 this is no archive");
  EXPECT_THROW(hi::Package::Open(junk), hi::Refused);
  const std::string cut = home / "cut.7z";
  fixture::WriteArchive(cut, "7z", Repaint());
  // A 7z file keeps the directory of its entries at the end, so the first half has a valid start
  // but no list of what it holds.
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
  EXPECT_THROW(hi::Package::Open(cut), hi::Refused);
  std::filesystem::remove(junk);
  std::filesystem::remove(cut);
  // No texture folder: the package opens, but offers nothing to install.
  const std::string plain = home / "plain.zip";
  fixture::WriteArchive(plain, "zip", {{"readme.txt", kSection}, {"c172.bmp", "b"}});
  // Opened outside the try block: here Open has to succeed, and only TextureOffers may refuse.
  const hi::Package p = hi::Package::Open(plain);
  try {
    hi::TextureOffers(p);
    ADD_FAILURE() << "a package without texture folder offered something";
  } catch (const hi::Refused& e) {
    EXPECT_NE(std::string(e.what()).find("no texture folder"), std::string::npos) << e.what();
  }
  std::filesystem::remove(plain);
  EXPECT_EQ(fixture::Tree(home.path()), before);
}

TEST_F(PackageTest, FolderPackagesRefuseLinks) {
  const std::string src = home / "download";
  fixture::WriteFile(src + "/texture.Red/thumbnail.jpg", "J");
  // The link sits inside the texture folder and leads to a folder outside the download. The
  // refusal is expected from Open, before any Extract is asked for.
  std::filesystem::create_directory_symlink("/etc", src + "/texture.Red/etc");
  EXPECT_THROW(hi::Package::Open(src), hi::Refused);
}

TEST_F(PackageTest, FailedOrCancelledExtractionLeavesNothing) {
  const std::string zip = home / "repaint.zip";
  fixture::WriteArchive(zip, "zip", Repaint());
  const QStringList before = fixture::Tree(aircraft);
  const std::string to = aircraft + "/texture.Red";
  {  // cancelled
    const hi::Package p = hi::Package::Open(zip);
    // Set before Extract starts, so the test doesn't depend on timing.
    std::atomic<bool> cancel{true};
    EXPECT_THROW(p.Extract({{"texture.Red", to}}, &cancel), hi::Refused);
  }
  {  // the second file cannot be written
    const hi::Package p = hi::Package::Open(zip);
    int calls = 0;
    // The hook returns true for a write that may go ahead. The first call gives 1 < 2 and passes,
    // the second gives 2 < 2 and fails, which leaves one unpacked file to be cleared away.
    hb::files::SetWriteFaultForTesting([&](const std::string&) { return ++calls < 2; });
    EXPECT_THROW(p.Extract({{"texture.Red", to}}), hi::Refused);
    // The hook stays set until it is replaced, and it refers to the local calls, so it has to go
    // before this block ends.
    hb::files::SetWriteFaultForTesting({});
  }
  {  // too little space
    hi::Limits limits;
    limits.freeSpaceForTesting = 100;
    const hi::Package p = hi::Package::Open(zip, limits);
    try {
      p.Extract({{"texture.Red", to}});
      ADD_FAILURE() << "extracted past the free space";
    } catch (const hi::Refused& e) {
      EXPECT_NE(std::string(e.what()).find("free"), std::string::npos) << e.what();
    }
  }
  {  // the name was taken meanwhile: never replaced
    const hi::Package p = hi::Package::Open(zip);
    // The target folder appears between opening and extracting, so a check made only at opening
    // would miss it.
    fixture::WriteFile(to + "/mine.bmp", "mine");
    EXPECT_THROW(p.Extract({{"texture.Red", to}}), hi::Refused);
    EXPECT_EQ(fixture::ReadFile(to + "/mine.bmp"), "mine");
    // The user's folder has to outlive the refused extraction, so the test removes it itself.
    // Otherwise the comparison with the first tree would fail.
    std::filesystem::remove_all(to);
  }
  EXPECT_EQ(fixture::Tree(aircraft), before);
}

TEST_F(PackageTest, TextsAreReadWithinTheirBounds) {
  const std::string zip = home / "texts.zip";
  fixture::WriteArchive(zip, "zip",
                        {{"a.txt", std::string(600, 'a')},
                         {"b.cfg", std::string(600, 'b')},
                         {"c.txt", std::string(3000, 'c')},
                         {"model/c172.mdl", std::string(600, 'm')}});
  hi::Limits limits;
  // With these bounds a.txt (600) fits. Adding b.cfg would make 1200, over the total of 1000, and
  // c.txt with 3000 is over the 2000 for a single text. The .mdl file isn't read as a text at all.
  limits.textSize = 2000;
  limits.textTotal = 1000;
  const hi::Package p = hi::Package::Open(zip, limits);
  ASSERT_EQ(p.texts().size(), 1u);  // b.cfg would pass the total, c.txt its own bound
  EXPECT_EQ(p.texts().begin()->first, "a.txt");
  // Sizes count every entry, whether its text was read or not: 600 + 600 + 3000 + 600 = 4800.
  EXPECT_EQ(p.SizeBelow(""), 4800u);
}
