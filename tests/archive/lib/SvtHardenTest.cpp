// What an attack on the archive tools found: space, names, verdicts, leftovers, links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/fileio.h"
#include "files/files.h"
#include "archive/svt32.h"
#include "hbtest/ArchiveFixture.h"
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
  for (const std::string& dest : {d / "new", d / "old"}) {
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
    if (fs::exists(d.path() / "x/a/one.bin")) {
      EXPECT_EQ(fs::file_size(d.path() / "x/a/one.bin"), 100'000u);
    }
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

// The ".tmp" files in folder, by name.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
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
  WriteFile(busy, std::string("\x03SVT\x01\0\0\0\0\0\0\0", 12) + "in progress");
  const int fd = ::open(busy.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Not ours, whatever the name says: never touched.
  WriteFile(d / "out/.mine.tmp", "a user's file");
  WriteFile(d / "out/.notes.svt32-1-2-3.tmp", "a user's notes");

  EXPECT_EQ(Svt({"create", d / "ac/aircraft.cfg", d / "out"}, &out), 0) << out;
  EXPECT_EQ(Temporaries(d.path() / "out"),
            (std::vector<std::string>{".Boeing_b737.svt.svt32-1-2-3.tmp", ".mine.tmp",
                                      ".notes.svt32-1-2-3.tmp"}))
      << left;
  ::close(fd);
  EXPECT_EQ(Svt({"create", d / "ac/aircraft.cfg", d / "out"}, &out), 0) << out;
  EXPECT_EQ(Temporaries(d.path() / "out"),
            (std::vector<std::string>{".mine.tmp", ".notes.svt32-1-2-3.tmp"}));
  EXPECT_EQ(fx::ReadFile(d / "out/.notes.svt32-1-2-3.tmp"), "a user's notes");
}

std::vector<std::string> MemberPaths(const std::string& archive);

std::vector<std::string> PartFiles(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& f : fx::ListTree(root)) {
    if (f.find("svt-part") != std::string::npos) out.push_back(f);
  }
  return out;
}

// A killed extract (here by the file-size limit, as a full quota would) leaves its partial
// files; the next extract into those folders removes them, a backup never packs them, and a
// user's file of a similar name stays.
TEST(Leftovers, KilledExtractIsSweptByTheNextOneAndNeverArchived) {
  TempDir d;
  MakeAircraft(d);
  fs::create_directories(d.path() / "out");
  std::string out;
  ASSERT_EQ(Svt({"create", d / "ac/aircraft.cfg", d / "out"}, &out), 0) << out;
  EXPECT_NE(Svt({"extract", d / "out/Boeing_b737.svt", d / "x"}, &out, "ulimit -f 200; "), 0)
      << out;
  const auto left = PartFiles(d.path() / "x");
  ASSERT_FALSE(left.empty()) << out;
  WriteFile(d / "x/model/.notes.svt-part-1-2-3-4-deadbeef", "a user's notes");

  WriteFile(d / "x/aircraft.cfg", fx::ReadFile(d / "ac/aircraft.cfg"));
  ASSERT_EQ(Svt({"create", d / "x/aircraft.cfg", d / "out"}, &out), 0) << out;
  auto members = MemberPaths(d / "out/Boeing_b737.svt");
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members,
            (std::vector<std::string>{"aircraft.cfg", "model\\.notes.svt-part-1-2-3-4-deadbeef"}));

  MakeAircraft(d);
  ASSERT_EQ(Svt({"create", d / "ac/aircraft.cfg", d / "out"}, &out), 0) << out;
  EXPECT_EQ(Svt({"extract", "--force", d / "out/Boeing_b737.svt", d / "x"}, &out), 0) << out;
  EXPECT_EQ(PartFiles(d.path() / "x"),
            std::vector<std::string>{"model/.notes.svt-part-1-2-3-4-deadbeef"});
  EXPECT_EQ(fx::ReadFile(d / "x/model/b737.mdl"), fx::ReadFile(d / "ac/model/b737.mdl"));
}

// SIGTERM stops an extract cleanly: no partial file, no folder made for nothing.
TEST(Leftovers, ExtractStoppedBySigtermLeavesNoPartialFileNorFolder) {
  TempDir d;
  const std::string zeros = fx::Zlib(std::string(64u << 20, '\0'), 1);
  fx::ArchiveBuilder b;
  for (int i = 0; i < 24; ++i) b.Raw("f" + std::to_string(i) + "\\", "zeros.bin", zeros);
  WriteFile(d / "big.svt", b.Bytes());
  WriteFile(d / "x/kept.txt", "kept");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(SVT_TOOL, SVT_TOOL, "extract", (d / "big.svt").c_str(), (d / "x").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Stopped while it writes: as soon as a partial file is there.
  for (int i = 0; i < 20000 && PartFiles(d.path() / "x").empty(); ++i) ::usleep(500);
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(d / "x"))
    left.push_back(fs::relative(e.path(), d / "x").string());
  EXPECT_EQ(left, std::vector<std::string>{"kept.txt"});
}

TEST(Names, MembersDifferingOnlyInLetterCaseRefuseTheArchiveNamingBoth) {
  TempDir d;
  WriteFile(d / "a.svt", fx::ArchiveBuilder()
                             .Member("", "aircraft.cfg", "one")
                             .Member("Texture\\", "t.bmp", "t")
                             .Member("texture\\", "T.BMP", "t again")
                             .Bytes());
  std::string out;
  EXPECT_EQ(Svt({"extract", d / "a.svt", d / "x"}, &out), 3) << out;
  EXPECT_NE(out.find("member 2 (texture\\T.BMP) and member 1 (Texture\\t.bmp) differ only in "
                     "letter case"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(d.path() / "x"));
}

// Every member refused: DEST is not made. A stopped extract leaves no folder it made for
// files it did not put in place.
TEST(Leftovers, NoFolderMadeForNothing) {
  TempDir d;
  WriteFile(d / "hostile.svt",
            fx::ArchiveBuilder().Member("..\\", "up.txt", "x").Member("", "a\nb", "x").Bytes());
  std::string out;
  EXPECT_EQ(Svt({"extract", d / "hostile.svt", d / "x"}, &out), 3) << out;
  EXPECT_FALSE(fs::exists(d.path() / "x")) << out;

  WriteFile(d / "a.svt", fx::ArchiveBuilder()
                             .Member("a\\", "one.bin", std::string(100'000, '1'))
                             .Member("b\\c\\", "two.bin", std::string(100'000, '2'))
                             .Member("d\\", "three.bin", std::string(100'000, '3'))
                             .Bytes());
  for (bool twoPasses : {false, true}) {
    fs::remove_all(d.path() / "y");
    hb::svtread::ExtractOptions o;
    o.writeLimitForTesting = 150'000;
    o.threads = 1;
    o.allOrNothing = twoPasses;
    EXPECT_THROW(ExtractFile(d / "a.svt", d / "y", o), hb::svtread::WriteFailure);
    std::vector<std::string> left;
    if (fs::exists(d.path() / "y"))
      for (const auto& e : fs::recursive_directory_iterator(d / "y"))
        left.push_back(fs::relative(e.path(), d / "y").string());
    std::sort(left.begin(), left.end());
    // The two passes put a/one.bin in place before the disk filled; one pass puts nothing.
    const std::vector<std::string> kept =
        twoPasses ? std::vector<std::string>{"a", "a/one.bin"} : std::vector<std::string>{};
    EXPECT_EQ(left, kept) << twoPasses;
  }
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
  EXPECT_EQ(hb::svt::SkippedEntries().size(), 0u);  // the tool ran in its own process
}

}  // namespace

namespace {

TEST(Space, SurveyStopsOnceTheTotalPassesTheBoundAndOnCancel) {
  const std::string zeros = fx::Zlib(std::string(64u << 20, '\0'));
  fx::ArchiveBuilder b;
  for (int i = 0; i < 64; ++i) b.Raw("", "z" + std::to_string(i), zeros);  // 4 GiB unpacked
  const std::string bytes = b.Bytes();
  hb::svtread::MemorySource src(bytes);
  hb::svtread::Reader r(src);
  const auto s = hb::svtread::SurveyArchive(r, UINT64_MAX, 2, nullptr, 100'000'000);
  EXPECT_TRUE(s.overTotal);
  EXPECT_GT(s.seen, 100'000'000u);
  EXPECT_LT(s.seen, 110'000'000u);  // each thread stops within a chunk of the bound

  std::atomic<bool> cancel{true};
  hb::svtread::Reader again(src);
  EXPECT_THROW(hb::svtread::SurveyArchive(again, UINT64_MAX, 2, &cancel), hb::svtread::Cancelled);
}

TEST(Names, WindowsRefusesDeviceNamesAndItsCharactersInAnyPart) {
  for (const char* bad :
       {"CON",  "con.txt", "Nul",    "AUX.tar.gz",  "PRN",      "COM1",      "com9.log",
        "LPT1", "lpt9.x",  "CONIN$", "conout$.txt", "CON .txt", "a<b",       "a:b",
        "a\"b", "a|b",     "a?b",    "a*b",         "a>b",      "trailing.", "trailing "}) {
    EXPECT_FALSE(hb::svtread::WindowsNameProblem(bad).empty()) << bad;
  }
  for (const char* good : {"CONFIG.SYS", "console.txt", "COM10", "LPT0", "COM", "nul_texture.bmp",
                           "aux1.bmp", "texture.1", "thumbnail.jpg", ".hidden", "a b"}) {
    EXPECT_EQ(hb::svtread::WindowsNameProblem(good), "") << good;
  }
}

}  // namespace

namespace {

// An extraction's temporary goes only once its writer is gone: a finished one waiting for its
// rename (lock already free) of a process that runs stays, and so does a file of a similar name.
TEST(Leftovers, ExtractTemporaryOfARunningWriterStays) {
  namespace io = hb::files::io;
  TempDir d;
  fs::create_directories(d.path() / "f");
  const int self = io::ProcessId();
  const std::string live =
      hb::svt::ExtractTemporaryName("a.bmp", self, io::ProcessStartTime(self), 0, 0);
  const std::string reused =
      hb::svt::ExtractTemporaryName("b.bmp", self, io::ProcessStartTime(self) + 1, 0, 0);
  std::string forged = hb::svt::ExtractTemporaryName("c.bmp", 999999, 1, 0, 0);
  forged.back() = forged.back() == '0' ? '1' : '0';  // its check value no longer fits
  for (const auto& n : {live, reused, forged}) WriteFile(d / ("f/" + n), "data");
  const int dir = io::OpenFolder(d / "f");
  ASSERT_GE(dir, 0);
  hb::svt::RemoveStaleTemporaries(d / "f", dir);
  io::Close(dir);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(d / "f"))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> want{live, forged};  // the one of an id now used by another process went
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

}  // namespace
