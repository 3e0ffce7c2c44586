// What an attack on the archive tools found: space, names, verdicts, leftovers, links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hbtest/ArchiveFixture.h"
#include "files/files.h"
#include "archive/svt32.h"
#include "svt_file.h"
#include "archive/svt_reader.h"

namespace {

namespace fs = std::filesystem;
using fx::TempDir;
using fx::WriteFile;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the svt tool through sh, after `prefix` (ulimit ...); exit status, output in *out.
int Svt(const std::vector<std::string>& args, std::string* out = nullptr,
        const std::string& prefix = "") {
  static int n = 0;
  const std::string log = (fs::temp_directory_path() /
                           ("hb-svth-" + std::to_string(::getpid()) + "-" + std::to_string(n++)))
                              .string();
  std::string cmd = Quote(SVT_TOOL);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd = prefix + cmd + " >" + Quote(log) + " 2>&1 </dev/null";
  const int status = std::system(("sh -c " + Quote(cmd)).c_str());
  if (out) *out = fx::ReadFile(log);
  fs::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

hb::svtread::ExtractReport ExtractFile(const std::string& archive, const std::string& dest,
                                       const hb::svtread::ExtractOptions& o = {}) {
  hb::svtread::FileSource src(archive);
  hb::svtread::Reader r(src);
  return hb::svtread::Extract(r, dest, o);
}

std::string ThreeMembers() {
  return fx::ArchiveBuilder()
      .Member("a\\", "one.bin", std::string(100'000, '1'))
      .Member("a\\", "two.bin", std::string(100'000, '2'))
      .Member("", "three.bin", std::string(100'000, '3'))
      .Bytes();
}

TEST(Durability, EveryFolderRenamedIntoIsSyncedOnce) {
  TempDir d;
  WriteFile(d / "a.svt", ThreeMembers());
  const auto report = ExtractFile(d / "a.svt", d / "x");
  EXPECT_EQ(report.written, 3);
  EXPECT_EQ(report.folderSyncs, 2);  // a\ and the top folder
}

TEST(Damaged, LastMemberDamagedLeavesNoFileNorFolderOfTheEarlierOnes) {
  TempDir d;
  std::string bytes = fx::ArchiveBuilder()
                          .Member("a\\b\\", "one.bin", fx::MixedBytes(300'000, 1))
                          .Member("", "two.bin", fx::MixedBytes(300'000, 2))
                          .Member("c\\", "three.bin", fx::MixedBytes(300'000, 3))
                          .Bytes();
  bytes.back() = static_cast<char>(bytes.back() ^ 0x55);  // the last stream's check value
  WriteFile(d / "bad.svt", bytes);
  WriteFile(d / "old/keep.txt", "kept");
  for (const fs::path& dest : {d / "new", d / "old"}) {
    EXPECT_THROW(ExtractFile(d / "bad.svt", dest), hb::svtread::ReadError);
  }
  EXPECT_FALSE(fs::exists(d / "new"));
  std::vector<std::string> left;  // folders too: neither a/b nor c may stay
  for (const auto& e : fs::recursive_directory_iterator(d / "old"))
    left.push_back(fs::relative(e.path(), d / "old").string());
  EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
}

TEST(Space, ShortFreeSpaceRefusedWithTheFigureBeforeAnyWrite) {
  TempDir d;
  WriteFile(d / "a.svt", ThreeMembers());
  hb::svtread::ExtractOptions o;
  o.freeSpaceForTesting = 299'999;
  try {
    ExtractFile(d / "a.svt", d / "x", o);
    FAIL() << "extracted into a disk too small";
  } catch (const hb::svtread::NoSpace& e) {
    EXPECT_EQ(e.needed(), 300'000u);
    EXPECT_NE(std::string(e.what()).find("300000 bytes"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("299999 bytes"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(d.path() / "x"));
  o.freeSpaceForTesting = 300'000;
  EXPECT_EQ(ExtractFile(d / "a.svt", d / "x", o).written, 3);
}

TEST(Space, DiskFillingPartWayRemovesTheTemporaryAndStops) {
  TempDir d;
  WriteFile(d / "a.svt", ThreeMembers());
  WriteFile(d / "x/a/two.bin", "old two");
  for (unsigned threads : {1u, 4u}) {
    hb::svtread::ExtractOptions o;
    o.force = true;
    o.threads = threads;
    o.writeLimitForTesting = 150'000;  // the second member does not fit
    try {
      ExtractFile(d / "a.svt", d / "x", o);
      FAIL() << "no failure";
    } catch (const hb::svtread::WriteFailure& e) {
      EXPECT_LE(e.written(), 1);
      EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
    }
    // Every file old or new, none truncated, no temporary left.
    const auto tree = fx::ListTree(d.path() / "x");
    for (const auto& f : tree) EXPECT_EQ(f.find(".svt-part"), std::string::npos) << f;
    EXPECT_EQ(fx::ReadFile(d / "x/a/two.bin"), "old two");
    if (fs::exists(d.path() / "x/a/one.bin"))
      EXPECT_EQ(fs::file_size(d.path() / "x/a/one.bin"), 100'000u);
    EXPECT_FALSE(fs::exists(d.path() / "x/three.bin"));
  }
}

TEST(Space, ReadOnlyTargetHasAMessageAndGetsNothing) {
  TempDir d;
  WriteFile(d / "a.svt", ThreeMembers());
  fs::create_directories(d.path() / "ro");
  const std::string ro = d / "ro";
  hb::files::SetWriteFaultForTesting(
      [&](const std::string& path) { return path.rfind(ro, 0) != 0; });
  try {
    ExtractFile(d / "a.svt", ro);
    ADD_FAILURE() << "wrote into a refusing folder";
  } catch (const hb::svtread::WriteFailure& e) {
    EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    EXPECT_EQ(e.written(), 0);
  }
  hb::files::SetWriteFaultForTesting({});
  EXPECT_EQ(fx::ListTree(d.path() / "ro"), std::vector<std::string>{});
}

TEST(Names, ControlCharactersPrintedEscapedAndRefused) {
  TempDir d;
  WriteFile(d / "a.svt", fx::ArchiveBuilder()
                             .Member("", "evil\r\n     1      1  forged.txt", "x")
                             .Member("", "esc\x1b[2Jname", "x")
                             .Member("", std::string("nul\0tail", 8), "x")
                             .Member("", "fine.txt", "ok")
                             .Bytes());
  std::string out;
  EXPECT_EQ(Svt({"list", d / "a.svt"}, &out), 0) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_NE(out.find("evil\\x0D\\x0A"), std::string::npos) << out;
  EXPECT_NE(out.find("nul\\x00tail"), std::string::npos) << out;
  EXPECT_EQ(out.find("\n     1      1  forged.txt"), std::string::npos) << out;

  EXPECT_EQ(Svt({"extract", d / "a.svt", d / "x"}, &out), 3) << out;
  EXPECT_NE(out.find("(nul\\x00tail): "), std::string::npos) << out;
  EXPECT_EQ(fx::ListTree(d.path() / "x"), std::vector<std::string>{"fine.txt"});
}

TEST(Verdict, JunkAfterTheLastMemberIsOneVerdictWithASummary) {
  TempDir d;
  WriteFile(d / "junk.svt", fx::ArchiveBuilder().Member("", "one", "x").Bytes() + "JUNK");
  std::string out;
  EXPECT_EQ(Svt({"list", d / "junk.svt"}, &out), 1) << out;
  EXPECT_NE(out.find("4 unexpected bytes"), std::string::npos) << out;
  EXPECT_NE(out.find("DAMAGED, 1 of 1 member intact"), std::string::npos) << out;
  EXPECT_EQ(Svt({"verify", d / "junk.svt"}, &out), 1) << out;
  EXPECT_NE(out.find("DAMAGED"), std::string::npos) << out;
  EXPECT_EQ(Svt({"extract", d / "junk.svt", d / "x"}, &out), 1) << out;
  EXPECT_NE(out.find("0 files written to"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(d.path() / "x/one"));

  // Damage part-way: the members before it are listed, and the summary still comes.
  std::string cut =
      fx::ArchiveBuilder().Member("", "first", "aaaa").Member("", "second", "bbbb").Bytes();
  cut.resize(cut.size() - 3);
  WriteFile(d / "cut.svt", cut);
  EXPECT_EQ(Svt({"list", d / "cut.svt"}, &out), 1) << out;
  EXPECT_NE(out.find("  first\n"), std::string::npos) << out;
  EXPECT_NE(out.find("DAMAGED, 1 of 2 members intact"), std::string::npos) << out;
  EXPECT_EQ(Svt({"verify", d / "cut.svt"}, &out), 1) << out;
  EXPECT_NE(out.find("DAMAGED, 1 of 2 members intact"), std::string::npos) << out;
  EXPECT_EQ(Svt({"extract", d / "cut.svt", d / "y"}, &out), 1) << out;
  EXPECT_NE(out.find("0 files written to"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(d.path() / "y/first"));  // checked whole before the first write
}

void MakeAircraft(const TempDir& d) {
  WriteFile(d / "ac/aircraft.cfg",
            "[General]\natc_type=Boeing\n[fltsim.0]\nsim=b737\ntitle=Blue\ntexture=Blue\n");
  WriteFile(d / "ac/model/b737.mdl", fx::MixedBytes(3'000'000, 5));
  WriteFile(d / "ac/texture.Blue/body.dds", fx::MixedBytes(400'000, 6));
}

std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
  }
  return out;
}

TEST(Leftovers, InterruptedCreateIsSweptByTheNextOneUnlessStillLocked) {
  TempDir d;
  MakeAircraft(d);
  fs::create_directories(d.path() / "out");
  // Killed by the file-size limit part-way (SIGXFSZ), as a full quota or a kill would.
  std::string out;
  EXPECT_NE(Svt({"create", d / "ac/aircraft.cfg", d / "out"}, &out, "ulimit -f 200; "), 0) << out;
  ASSERT_EQ(Temporaries(d.path() / "out").size(), 1u) << out;
  const std::string left = Temporaries(d.path() / "out")[0];

  // One that is still being written (its lock held) stays.
  const std::string busy = d / "out/.Boeing_b737.svt.svt32-1-2-3.tmp";
  WriteFile(busy, "in progress");
  const int fd = ::open(busy.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  WriteFile(d / "out/.mine.tmp", "a user's file");  // not ours: never touched

  EXPECT_EQ(Svt({"create", d / "ac/aircraft.cfg", d / "out"}, &out), 0) << out;
  auto temps = Temporaries(d.path() / "out");
  std::sort(temps.begin(), temps.end());
  EXPECT_EQ(temps, (std::vector<std::string>{".Boeing_b737.svt.svt32-1-2-3.tmp", ".mine.tmp"}))
      << left;
  ::close(fd);
  EXPECT_EQ(Svt({"create", d / "ac/aircraft.cfg", d / "out"}, &out), 0) << out;
  EXPECT_EQ(Temporaries(d.path() / "out"), std::vector<std::string>{".mine.tmp"});
}

std::vector<std::string> MemberPaths(const std::string& archive) {
  hb::svtread::FileSource src(archive);
  hb::svtread::Reader r(src);
  std::vector<std::string> paths;
  hb::svtread::MemberInfo m;
  while (r.Next(m)) paths.push_back(m.Path());
  return paths;
}

TEST(Links, LeavingTheFolderAreSkippedAndNamedInsideStillFollowed) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", "[General]\natc_type=A\n[fltsim.0]\nsim=s\ntitle=T\n");
  WriteFile(d / "ac/texture.1/t.dds", "texture");
  WriteFile(d / "secret/id_rsa", "secret key");
  WriteFile(d / "fleet/other/aircraft.cfg", "another aircraft");
  fs::create_symlink(d / "secret/id_rsa", d.path() / "ac/key.txt");
  fs::create_directory_symlink(d / "fleet", d.path() / "ac/fleet");
  fs::create_directory_symlink(d / "ac/texture.1", d.path() / "ac/texture.2");  // inside: followed
  fs::create_symlink("texture.1/t.dds", d.path() / "ac/copy.dds");              // inside: followed
  fs::create_directories(d.path() / "out");
  std::string out;
  ASSERT_EQ(Svt({"create", d / "ac/aircraft.cfg", d / "out"}, &out), 0) << out;
  EXPECT_NE(out.find("skipped " + d / "ac/key.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("skipped " + d / "ac/fleet"), std::string::npos) << out;
  auto paths = MemberPaths(d / "out/A_s.svt");
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"aircraft.cfg", "copy.dds", "texture.1\\t.dds",
                                             "texture.2\\t.dds"}));
  EXPECT_EQ(hb::svt::SkippedLinks().size(), 0u);  // the tool ran in its own process
}

}  // namespace
