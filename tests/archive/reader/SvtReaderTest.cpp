// The archive reader and the svt tool: round trips, damaged archives, hostile extraction.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hbtest/ArchiveFixture.h"
#include "archive/svt32.h"
#include "archive/svt_reader.h"

namespace {

namespace fs = std::filesystem;
using fx::TempDir;
using fx::WriteFile;
using hb::svtread::ReadError;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the svt tool; returns its exit status, output in *out (stdout and stderr).
int Svt(const std::vector<std::string>& args, std::string* out = nullptr) {
  static int n = 0;
  const std::string log = (fs::temp_directory_path() / ("hb-svt-out-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(n++))).string();
  std::string cmd = Quote(SVT_TOOL);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " >" + Quote(log) + " 2>&1 </dev/null";
  const int status = std::system(cmd.c_str());
  if (out) *out = fx::ReadFile(log);
  fs::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeAircraft(const TempDir& d) {
  WriteFile(d / "ac/aircraft.cfg", "[General]\natc_type=Boeing\n[fltsim.0]\nsim=b737\ntitle=Blue\ntexture=Blue\n");
  WriteFile(d / "ac/model/b737.mdl", fx::MixedBytes(2'600'000, 11));  // larger than a block
  WriteFile(d / "ac/texture.Blue/body.dds", fx::MixedBytes(300'000, 12));
  WriteFile(d / "ac/texture.Blue/empty.bmp", "");
  WriteFile(d / "ac/panel/gauges/deep/g.xml", "<gauge/>");
  WriteFile(d / "ac/readme.txt", "text\r\n");
}

TEST(RoundTrip, LibraryArchiveVerifiesAndExtractsToTheOriginalBytes) {
  TempDir d;
  MakeAircraft(d);
  fs::create_directories(d.path() / "out");
  const std::string target = d / "out/";
  const char* t = target.c_str();
  ASSERT_EQ(SVTCreateArchive((d / "ac/aircraft.cfg").c_str(), &t, 0, 0, 0), SVT_OK);
  const std::string archive = d / "out/Boeing_b737.svt";

  std::string out;
  EXPECT_EQ(Svt({"verify", archive}, &out), 0) << out;
  EXPECT_EQ(Svt({"list", archive}, &out), 0) << out;
  EXPECT_NE(out.find("2600000  model\\b737.mdl"), std::string::npos) << out;
  ASSERT_EQ(Svt({"extract", archive, d / "x"}, &out), 0) << out;
  const auto files = fx::ListTree(d.path() / "ac");
  EXPECT_EQ(fx::ListTree(d.path() / "x"), files);
  for (const auto& f : files) EXPECT_TRUE(fx::ReadFile(d / ("ac/" + f)) == fx::ReadFile(d / ("x/" + f))) << f;

  // A second extract keeps what is there, unless forced.
  WriteFile(d / "x/readme.txt", "changed");
  EXPECT_EQ(Svt({"extract", archive, d / "x"}, &out), 3) << out;
  EXPECT_EQ(fx::ReadFile(d / "x/readme.txt"), "changed");
  EXPECT_EQ(Svt({"extract", "--force", archive, d / "x"}, &out), 0) << out;
  EXPECT_EQ(fx::ReadFile(d / "x/readme.txt"), "text\r\n");
}

TEST(Tool, CreateThroughTheExportsAndExitCodes) {
  TempDir d;
  MakeAircraft(d);
  fs::create_directories(d.path() / "out");
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string made;  // archive expected in out/
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, ""},
      {{}, 2, ""},
      {{"frobnicate"}, 2, ""},
      {{"create"}, 2, ""},
      {{"create", "--texture", "x", d / "ac/aircraft.cfg", d / "out"}, 2, ""},
      {{"create", d / "nothing.cfg", d / "out"}, 10, ""},
      {{"create", d / "ac/aircraft.cfg", d / "missing"}, 11, ""},
      {{"create", d / "ac/aircraft.cfg", ""}, 2, ""},  // never the root folder
      {{"create", "--texture", "5", d / "ac/aircraft.cfg", d / "out"}, 12, ""},
      {{"create", d / "ac/aircraft.cfg", d / "out"}, 0, "Boeing_b737.svt"},
      {{"create", "--texture", "0", d / "ac/aircraft.cfg", d / "out"}, 0, "Boeing_b737_Blue.svt"},
      {{"verify", d / "missing.svt"}, 4, ""},
      {{"extract", d / "out/missing.svt"}, 2, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Svt(c.args, &out), c.exit) << out;
    if (!c.made.empty()) {
      EXPECT_EQ(Svt({"verify", d / ("out/" + c.made)}, &out), 0) << out;
    }
  }
  hb::svtread::FileSource src(d / "out/Boeing_b737_Blue.svt");
  hb::svtread::Reader r(src);
  EXPECT_EQ(r.header().mode, 1);
  EXPECT_EQ(r.header().count, 2);
}

struct Damage {
  const char* what;
  std::string bytes;
  int member;  // where the damage is reported; -1 = header
};

std::vector<Damage> DamagedArchives() {
  const std::string good = fx::ArchiveBuilder().Member("a\\", "one", "first member").Member("", "two", "second").Bytes();
  const std::string z = fx::Zlib("first member");
  std::string badAdler = good;
  badAdler[16 + 520 + z.size() - 1] ^= 0x55;
  std::string badStream = good;
  badStream[16 + 520 + 3] ^= 0xff;
  return {
      {"no magic", "PK\x03\x04 not an archive", -1},
      {"truncated header", good.substr(0, 10), -1},
      {"version 2", fx::ArchiveBuilder(0, 2).Bytes(), -1},
      {"mode 7", fx::ArchiveBuilder(7).Bytes(), -1},
      {"negative count", fx::ArchiveBuilder().Count(-1).Bytes(), -1},
      {"truncated record", good.substr(0, 16 + 300), 0},
      {"truncated data", good.substr(0, 16 + 520 + 4), 0},
      {"second member cut", good.substr(0, good.size() - 3), 1},
      {"count past the members", fx::ArchiveBuilder().Member("", "one", "x").Count(2'000'000'000).Bytes(), 1},
      {"adler-32 mismatch", badAdler, 0},
      {"broken deflate data", badStream, 0},
      {"packed size past the stream", fx::ArchiveBuilder().Raw("", "one", z + "junk").Bytes(), 0},
      {"packed size too short", fx::ArchiveBuilder().Raw("", "one", z.substr(0, z.size() - 2)).Bytes(), 0},
      {"negative packed size", fx::ArchiveBuilder().Raw("", "one", z, -5).Bytes(), 0},
      {"raw deflate without zlib header", fx::ArchiveBuilder().Raw("", "one", z.substr(2)).Bytes(), 0},
  };
}

TEST(Damaged, ReportedWithMemberAndNeverAccepted) {
  for (const auto& c : DamagedArchives()) {
    hb::svtread::MemorySource src(c.bytes);
    int where = -2;
    try {
      hb::svtread::Reader r(src);
      hb::svtread::MemberInfo m;
      while (r.Next(m)) r.Inflate(m, {});
    } catch (const ReadError& e) {
      where = e.member();
      EXPECT_LE(e.offset(), c.bytes.size()) << c.what;
    }
    EXPECT_EQ(where, c.member) << c.what;
  }
}

TEST(Damaged, VerifyAndExtractExitNonZero) {
  TempDir d;
  const auto cases = DamagedArchives();
  for (const auto& c : {cases[6], cases[9]}) {
    WriteFile(d / "bad.svt", c.bytes);
    std::string out;
    EXPECT_EQ(Svt({"verify", d / "bad.svt"}, &out), 1) << c.what;
    EXPECT_NE(out.find("member 0"), std::string::npos) << out;
    EXPECT_NE(out.find("byte offset"), std::string::npos) << out;
    EXPECT_EQ(Svt({"extract", d / "bad.svt", d / "x"}, &out), 1) << c.what;
    EXPECT_EQ(fx::ListTree(d.path() / "x"), std::vector<std::string>{}) << c.what;  // no partial member
  }
  WriteFile(d / "trailing.svt", fx::ArchiveBuilder().Member("", "one", "x").Bytes() + "extra");
  EXPECT_EQ(Svt({"verify", d / "trailing.svt"}), 1);
}

TEST(Extract, HostileNamesNeverLeaveDest) {
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"..\\", "up.txt"},
      {"a\\..\\..\\", "up2.txt"},
      {"../", "up3.txt"},
      {"\\", "root.txt"},
      {"/tmp\\", "abs.txt"},
      {"C:\\", "drive.txt"},
      {"", "C:drive-relative.txt"},
      {"", "../name-up.txt"},
      {"", "..\\name-up2.txt"},
      {"", ".."},
      {"", ""},
      {"", std::string("nul\0byte", 8)},
      {std::string("f\0", 2), "x.txt"},
  };
  TempDir d;
  fx::ArchiveBuilder b;
  for (const auto& [folder, name] : hostile) b.Member(folder, name, "evil");
  b.Member("ok\\.\\deep\\", "fine.txt", "fine");
  WriteFile(d / "hostile.svt", b.Bytes());
  fs::create_directories(d.path() / "sandbox/dest");

  hb::svtread::FileSource src(d / "hostile.svt");
  hb::svtread::Reader r(src);
  const auto report = hb::svtread::Extract(r, d / "sandbox/dest", {});
  EXPECT_EQ(report.refused, static_cast<int>(hostile.size()));
  EXPECT_EQ(report.written, 1);
  EXPECT_EQ(fx::ListTree(d.path() / "sandbox"), std::vector<std::string>{"dest/ok/deep/fine.txt"});
  EXPECT_EQ(fx::ListTree(d.path()), (std::vector<std::string>{"hostile.svt", "sandbox/dest/ok/deep/fine.txt"}));

  std::string out;
  EXPECT_EQ(Svt({"extract", d / "hostile.svt", d / "sandbox/again"}, &out), 3);
  EXPECT_NE(out.find("refused member 0 (..\\up.txt)"), std::string::npos) << out;
}

TEST(Extract, LinksAlreadyInDestAreNotFollowed) {
  TempDir d;
  fs::create_directories(d.path() / "outside");
  WriteFile(d / "outside/victim.txt", "precious");
  fs::create_directories(d.path() / "dest");
  fs::create_directory_symlink(d.path() / "outside", d.path() / "dest/link");
  fs::create_symlink(d.path() / "outside/victim.txt", d.path() / "dest/file.txt");
  WriteFile(d / "a.svt", fx::ArchiveBuilder()
                             .Member("link\\", "victim.txt", "overwritten")
                             .Member("link\\", "new.txt", "planted")
                             .Member("", "file.txt", "through the file link")
                             .Bytes());
  for (bool force : {false, true}) {
    hb::svtread::FileSource src(d / "a.svt");
    hb::svtread::Reader r(src);
    hb::svtread::ExtractOptions o;
    o.force = force;
    const auto report = hb::svtread::Extract(r, d / "dest", o);
    EXPECT_EQ(report.refused, force ? 2 : 3);
    EXPECT_EQ(fx::ListTree(d.path() / "outside"), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(fx::ReadFile(d / "outside/victim.txt"), "precious");
  }
  // Forced, the link itself was replaced by a file; its target stayed.
  EXPECT_FALSE(fs::is_symlink(d.path() / "dest/file.txt"));
  EXPECT_EQ(fx::ReadFile(d / "dest/file.txt"), "through the file link");
}

TEST(Extract, MemberPastTheBoundIsRefusedAndRemoved) {
  TempDir d;
  WriteFile(d / "bomb.svt", fx::ArchiveBuilder()
                                .Member("", "bomb.bin", std::string(1'000'000, '\0'))
                                .Member("", "small.txt", "ok")
                                .Bytes());
  std::string out;
  EXPECT_EQ(Svt({"extract", "--max-member-size", "4096", d / "bomb.svt", d / "x"}, &out), 3) << out;
  EXPECT_NE(out.find("limit of 4096"), std::string::npos) << out;
  EXPECT_EQ(fx::ListTree(d.path() / "x"), std::vector<std::string>{"small.txt"});
  EXPECT_EQ(Svt({"extract", "--max-member-size", "1000000", d / "bomb.svt", d / "y"}, &out), 0) << out;
}

}  // namespace
