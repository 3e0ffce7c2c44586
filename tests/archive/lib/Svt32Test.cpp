// The archive library through its two C exports (static copy, so the writer's knobs reach it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hbtest/ArchiveFixture.h"
#include "archive/svt32.h"
#include "svt_file.h"
#include "archive/svt_reader.h"

namespace {

namespace fs = std::filesystem;
using fx::TempDir;
using fx::WriteFile;

struct Call {
  int index;
  int total;
  std::string path;
  std::thread::id thread;
};
std::vector<Call> g_calls;
void SVT_CALL Record(int32_t index, int32_t total, const char* path) {
  g_calls.push_back({index, total, path, std::this_thread::get_id()});
}

const char kCfg[] =
    "[fltsim.0]\r\ntitle=Cessna 172 Red\r\nsim=c172\r\ntexture=\r\n"
    "[fltsim.1]\r\ntitle=Cessna 172 Blue\r\nsim=other\r\ntexture=1\r\n"
    "[General]\r\natc_type=Cessna\r\n";

int Create(const std::string& cfg, const std::string& target, int mode = 0, int texture = -1) {
  const char* t = target.c_str();
  return SVTCreateArchive(cfg.c_str(), &t, mode, texture, 0);
}

std::optional<std::string> NameOnly(const std::string& cfg, int mode = 0, int texture = -1, int* rc = nullptr) {
  const char* t = nullptr;
  const int r = SVTCreateArchive(cfg.c_str(), &t, mode, texture, 1);
  if (rc) *rc = r;
  if (r != SVT_OK) return std::nullopt;
  return std::string(t);
}

struct Parsed {
  hb::svtread::Header header;
  std::vector<hb::svtread::MemberInfo> members;
  std::vector<std::string> data;  // inflated
};

Parsed Parse(const std::string& bytes) {
  hb::svtread::MemorySource src(bytes);
  hb::svtread::Reader r(src);
  Parsed p;
  p.header = r.header();
  hb::svtread::MemberInfo m;
  while (r.Next(m)) {
    std::string out;
    r.Inflate(m, [&](const char* d, std::size_t n) { out.append(d, n); });
    p.members.push_back(m);
    p.data.push_back(out);
  }
  EXPECT_EQ(r.TrailingBytes(), 0u);
  return p;
}

std::string NativeRel(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::vector<std::string> Paths(const Parsed& p) {
  std::vector<std::string> out;
  for (const auto& m : p.members) out.push_back(m.Path());
  return out;
}

// The slot is process-wide and starts empty: this test must run before any other registers.
TEST(CallbackSlot, NullFirstRegistersNothingThenFunctionStaysThroughNull) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  WriteFile(d / "ac/a.txt", "a");
  fs::create_directories(d.path() / "out");
  g_calls.clear();
  EXPECT_EQ(SVTCallbackProgress(nullptr), 0);
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_OK);
  EXPECT_TRUE(g_calls.empty());

  EXPECT_EQ(SVTCallbackProgress(&Record), 1);
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_OK);
  EXPECT_EQ(g_calls.size(), 2u);

  g_calls.clear();
  EXPECT_EQ(SVTCallbackProgress(nullptr), 0);
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_OK);
  EXPECT_EQ(g_calls.size(), 2u);
}

struct CodeCase {
  const char* what;
  const char* cfgRel;  // relative to the temp folder
  const char* targetRel;
  int mode;
  int texture;
  int nameOnly;
  int expected;
};

class ResultCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ResultCodes, CheckedInOrderAndLeaveNothingOnDisk) {
  const CodeCase& c = GetParam();
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg + std::string("[fltsim.2]\r\n[fltsim.4]\r\ntitle=x\r\n"));
  WriteFile(d / "ac/a.txt", "a");
  fs::create_directories(d.path() / "out");
  const std::string target = d / c.targetRel;
  const std::string cfg = d / c.cfgRel;
  const char sentinel[] = "untouched";
  const char* t = c.nameOnly == 1 ? sentinel : target.c_str();
  const int rc = SVTCreateArchive(cfg.c_str(), &t, c.mode, c.texture, c.nameOnly);
  EXPECT_EQ(rc, c.expected) << c.what;
  if (rc != SVT_OK) {
    if (c.nameOnly == 1) {
      EXPECT_EQ(t, sentinel) << c.what;
    }
    EXPECT_TRUE(fx::ListTree(d.path() / "out").empty()) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResultCodes,
    ::testing::Values(
        CodeCase{"mode 2 before a missing file", "missing.cfg", "out/", 2, 0, 0, 13},
        CodeCase{"mode -1 name only", "ac/aircraft.cfg", "out/", -1, 0, 1, 13},
        CodeCase{"missing file, name only", "missing.cfg", "out/", 0, 0, 1, 10},
        CodeCase{"missing file before a missing folder", "missing.cfg", "nowhere/", 0, 0, 0, 10},
        CodeCase{"a folder is no file", "ac", "out/", 0, 0, 0, 10},
        CodeCase{"missing section, name only", "ac/aircraft.cfg", "out/", 1, 3, 1, 12},
        CodeCase{"missing section before a missing folder", "ac/aircraft.cfg", "nowhere/", 1, 3, 0, 12},
        CodeCase{"header without keys counts as absent", "ac/aircraft.cfg", "out/", 1, 2, 1, 12},
        CodeCase{"negative index names no section", "ac/aircraft.cfg", "out/", 1, -1, 0, 12},
        CodeCase{"section after a gap is still addressed", "ac/aircraft.cfg", "out/", 1, 4, 1, 1},
        CodeCase{"missing target folder", "ac/aircraft.cfg", "nowhere/x.svt", 0, 0, 0, 11},
        CodeCase{"target names a file as folder", "ac/aircraft.cfg", "ac/a.txt/", 0, 0, 0, 11},
        CodeCase{"mode 0 never reads the index", "ac/aircraft.cfg", "out/", 0, 99, 0, 1},
        CodeCase{"NameOnly other than 1 creates", "ac/aircraft.cfg", "out/", 0, 0, 2, 1}));

TEST(ResultCodes, NullAndBareTargets) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  EXPECT_EQ(SVTCreateArchive((d / "ac/aircraft.cfg").c_str(), nullptr, 0, 0, 0), SVT_NO_TARGET_FOLDER);
  const char* none = nullptr;
  EXPECT_EQ(SVTCreateArchive((d / "ac/aircraft.cfg").c_str(), &none, 0, 0, 0), SVT_NO_TARGET_FOLDER);
  EXPECT_EQ(Create(d / "ac/aircraft.cfg", "bare.svt"), SVT_NO_TARGET_FOLDER);  // no folder part at all
  EXPECT_EQ(SVTCreateArchive(nullptr, nullptr, 0, 0, 1), SVT_NO_CFG_FILE);
  EXPECT_FALSE(fs::exists("bare.svt"));
}

struct NameCase {
  const char* what;
  std::string cfg;
  int mode;
  int texture;
  std::string expected;
};

class NameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRule, BuildsTheName) {
  const NameCase& c = GetParam();
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", c.cfg);
  int rc = 0;
  const auto name = NameOnly(d / "ac/aircraft.cfg", c.mode, c.texture, &rc);
  ASSERT_EQ(rc, SVT_OK) << c.what;
  EXPECT_EQ(*name, c.expected) << c.what;
  EXPECT_EQ(fx::ListTree(d.path()), std::vector<std::string>{"ac/aircraft.cfg"}) << "name-only wrote something";
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameRule,
    ::testing::Values(
        NameCase{"mode 0", kCfg, 0, -1, "Cessna_c172.svt"},
        NameCase{"mode 1 takes sim from fltsim.0", kCfg, 1, 1, "Cessna_c172_Cessna 172 Blue.svt"},
        NameCase{"defaults", "[fltsim.0]\nui_type=x\n", 0, 0, "Unknown_.svt"},
        NameCase{"no title", "[General]\natc_type=A\n[fltsim.0]\nsim=B\n", 1, 0, "A_B_Unknown.svt"},
        NameCase{"empty atc_type is no default", "[General]\natc_type=\n[fltsim.0]\nsim=B\n", 0, 0, "_B.svt"},
        NameCase{"key names in any case", "[GENERAL]\nATC_TYPE=Piper\n[FltSim.0]\nSIM=pa28\n", 0, 0,
                 "Piper_pa28.svt"},
        NameCase{"parts trimmed apart, inner blanks kept",
                 "[General]\natc_type=\" Big Jet \"\n[fltsim.0]\nsim=\" \"\ntitle=\" Red  Tail \"\n", 1, 0,
                 "Big Jet __ Red  Tail.svt"},
        NameCase{"characters no file name can hold", "[General]\natc_type=A/B\\C\n[fltsim.0]\nsim=s\ntitle=x:*?\"<>|y\n",
                 1, 0, "A_B_C_s_x_______y.svt"},
        NameCase{"control characters inside", "[General]\natc_type=A\tB\n[fltsim.0]\nsim=s\x7f\x01z\n", 0, 0,
                 "A_B_s__z.svt"},
        NameCase{"Windows-1252 text becomes UTF-8", "[General]\natc_type=Caf\xe9\n[fltsim.0]\nsim=s\n", 0, 0,
                 "Caf\xc3\xa9_s.svt"}));

TEST(NameRule, ProposedTextLivesUntilTheNextCallAndFailureKeepsTarget) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  const char* t = nullptr;
  ASSERT_EQ(SVTCreateArchive((d / "ac/aircraft.cfg").c_str(), &t, 0, 0, 1), SVT_OK);
  const char* first = t;
  EXPECT_STREQ(first, "Cessna_c172.svt");
  EXPECT_EQ(SVTCreateArchive((d / "ac/aircraft.cfg").c_str(), &t, 1, 7, 1), SVT_NO_TEXTURE_SECTION);
  EXPECT_EQ(t, first);
}

TEST(NameRule, CfgNamedInLowerCaseIsFoundIgnoringCase) {
  TempDir d;
  WriteFile(d / "Ac/Aircraft.CFG", kCfg);
  EXPECT_EQ(NameOnly(d / "ac/aircraft.cfg"), std::optional<std::string>("Cessna_c172.svt"));
}

// An aircraft folder with subfolders, files in both letter cases, an empty file.
void MakeAircraft(const TempDir& d) {
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  WriteFile(d / "ac/b.txt", "bee");
  WriteFile(d / "ac/A.txt", "A");
  WriteFile(d / "ac/texture/thumbnail.jpg", std::string("\xff\xd8\xff", 3));
  WriteFile(d / "ac/texture.1/t.dds", fx::MixedBytes(5000, 1));
  WriteFile(d / "ac/texture.1/sub/deep.bin", "deep");
  WriteFile(d / "ac/Model/m.mdl", "model");
  WriteFile(d / "ac/model.cfg", "");
  WriteFile(d / "ac/.hidden/h.txt", "hidden");  // hidden entries are members too
  fs::create_directories(d.path() / "ac/empty_folder");
  fs::create_directories(d.path() / "out");
}

TEST(Members, DepthFirstSubfoldersFirstInNtfsOrderWithRelativeFolders) {
  TempDir d;
  MakeAircraft(d);
  g_calls.clear();
  SVTCallbackProgress(&Record);
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/ignored-name.svt"), SVT_OK);
  ASSERT_TRUE(fs::exists(d.path() / "out/Cessna_c172.svt"));
  EXPECT_FALSE(fs::exists(d.path() / "out/ignored-name.svt"));
  const Parsed p = Parse(fx::ReadFile(d / "out/Cessna_c172.svt"));
  const std::vector<std::string> expected = {
      ".hidden\\h.txt", "Model\\m.mdl", "texture\\thumbnail.jpg", "texture.1\\sub\\deep.bin",
      "texture.1\\t.dds", "A.txt", "aircraft.cfg", "b.txt", "model.cfg"};
  EXPECT_EQ(Paths(p), expected);
  EXPECT_EQ(p.header.mode, 0);
  EXPECT_EQ(p.header.count, 9);
  EXPECT_EQ(p.data[4], fx::MixedBytes(5000, 1));
  EXPECT_EQ(p.data[7], "bee");

  ASSERT_EQ(g_calls.size(), expected.size());
  for (std::size_t i = 0; i < g_calls.size(); ++i) {
    EXPECT_EQ(g_calls[i].index, static_cast<int>(i));
    EXPECT_EQ(g_calls[i].total, 9);
    EXPECT_EQ(g_calls[i].path, d / ("ac/" + NativeRel(expected[i])));
    EXPECT_EQ(g_calls[i].thread, std::this_thread::get_id());
  }
}

TEST(Members, TextureModeTakesTheVariationFolderWithoutFolders) {
  struct Case {
    std::string texture;
    std::string folder;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", "texture", {"t.bmp"}},
      {"1", "texture.1", {"deep.bin", "t.dds"}},
      {" Red ", "Texture.RED", {"red.dds"}},           // trimmed value, folder found ignoring case
      {"none", "texture.other", {}},                   // folder missing: an empty archive
      {"../../escape", "texture.1", {}},               // a value that would leave the aircraft folder
  };
  for (const auto& c : cases) {
    TempDir d;
    WriteFile(d / "ac/aircraft.cfg", "[General]\natc_type=A\n[fltsim.0]\nsim=s\ntitle=T\ntexture=" + c.texture + "\n");
    WriteFile(d / "ac/texture/t.bmp", "t");
    WriteFile(d / "ac/texture.1/t.dds", "dds");
    WriteFile(d / "ac/texture.1/sub/deep.bin", "deep");
    WriteFile(d / "ac/Texture.RED/red.dds", "red");
    WriteFile(d / "escape/secret.txt", "secret");
    fs::create_directories(d.path() / "out");
    ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/", 1, 0), SVT_OK) << c.texture;
    const std::string bytes = fx::ReadFile(d / "out/A_s_T.svt");
    const Parsed p = Parse(bytes);
    EXPECT_EQ(p.header.mode, 1);
    EXPECT_EQ(Paths(p), c.expected) << c.texture;
    for (const auto& m : p.members) EXPECT_TRUE(m.folder.empty());
    if (c.expected.empty()) {
      EXPECT_EQ(bytes.size(), 16u);
    }
  }
}

TEST(Layout, HeaderRecordsPaddingTailsAndEmptyMember) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  WriteFile(d / "ac/deeper/folder/AAAAAAAAAAAAAAAAAAAA.bin", "x");
  WriteFile(d / "ac/deeper/b.bin", "");
  fs::create_directories(d.path() / "out");
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_OK);
  const std::string a = fx::ReadFile(d / "out/Cessna_c172.svt");

  EXPECT_EQ(a.substr(0, 16), std::string("\x03SVT\x01\0\0\0\0\0\0\0\x03\0\0\0", 16));
  // Record 0: deeper\folder\AAAA...bin, zeros after both strings.
  const std::string r0 = a.substr(16, 520);
  EXPECT_EQ(static_cast<unsigned char>(r0[0]), 24);
  EXPECT_EQ(r0.substr(1, 24), "AAAAAAAAAAAAAAAAAAAA.bin");
  EXPECT_EQ(r0.substr(25, 231), std::string(231, '\0'));
  EXPECT_EQ(static_cast<unsigned char>(r0[256]), 14);
  EXPECT_EQ(r0.substr(257, 14), "deeper\\folder\\");
  EXPECT_EQ(r0.substr(271, 241), std::string(241, '\0'));
  const std::string data0 = fx::Zlib("x");
  EXPECT_EQ(r0.substr(512, 8), std::string(1, static_cast<char>(data0.size())) + std::string(7, '\0'));
  // Settings: exactly what zlib's level 9 with window 15 and memory level 8 writes.
  EXPECT_EQ(a.substr(536, data0.size()), data0);

  // Record 1: deeper\b.bin, empty: the tails of record 0's strings stay in the padding.
  const std::string r1 = a.substr(536 + data0.size(), 520);
  EXPECT_EQ(static_cast<unsigned char>(r1[0]), 5);
  EXPECT_EQ(r1.substr(1, 24), "b.binAAAAAAAAAAAAAAA.bin");
  EXPECT_EQ(static_cast<unsigned char>(r1[256]), 7);
  EXPECT_EQ(r1.substr(257, 14), "deeper\\folder\\");
  EXPECT_EQ(r1.substr(512, 8), std::string("\x08\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(a.substr(536 + data0.size() + 520, 8), std::string("\x78\xda\x03\x00\x00\x00\x00\x01", 8));

  // Record 2: aircraft.cfg with an empty folder; nothing follows its data.
  const std::size_t off2 = 536 + data0.size() + 528;
  const std::string r2 = a.substr(off2, 520);
  EXPECT_EQ(r2[256], 0);
  EXPECT_EQ(r2.substr(257, 14), "deeper\\folder\\");
  EXPECT_EQ(a.size(), off2 + 520 + fx::Zlib(kCfg).size());
}

TEST(Layout, EmptyAircraftFolderIsSixteenBytesWithoutCallbacks) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", "[fltsim.0]\ntexture=nothing\n");
  fs::create_directories(d.path() / "out");
  g_calls.clear();
  SVTCallbackProgress(&Record);
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/", 1, 0), SVT_OK);
  EXPECT_EQ(fx::ReadFile(d / "out/Unknown__Unknown.svt"), std::string("\x03SVT\x01\0\0\0\x01\0\0\0\0\0\0\0", 16));
  EXPECT_TRUE(g_calls.empty());
}

// A record holds 255 bytes of name and of folder: a member that does not fit is never cut (it
// would be filed under another member's path); the whole archive is refused, naming it.
TEST(Members, NameOrFolderPastItsFieldRefusesTheArchiveNamingTheFile) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  const std::string level(100, 'f');
  const std::string fits = level + "/" + level + "/" + std::string(52, 'g');  // 255 with delimiters
  WriteFile(d / ("ac/" + fits + "/" + std::string(255, 'n')), "x");
  fs::create_directories(d.path() / "out");
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_OK) << hb::svt::LastError();
  const Parsed p = Parse(fx::ReadFile(d / "out/Cessna_c172.svt"));
  ASSERT_EQ(p.members.size(), 2u);
  EXPECT_EQ(p.members[0].folder.size(), 255u);
  EXPECT_EQ(p.members[0].name, std::string(255, 'n'));

  // One byte more: two files whose folders differ only past the field would share one path.
  TempDir e;
  WriteFile(e / "ac/aircraft.cfg", kCfg);
  WriteFile(e / ("ac/" + fits + "h/two.txt"), "cut");
  WriteFile(e / ("ac/" + fits + "i/two.txt"), "cut too");
  fs::create_directories(e.path() / "out");
  WriteFile(e / "out/Cessna_c172.svt", "old archive");
  EXPECT_EQ(Create(e / "ac/aircraft.cfg", e / "out/"), SVT_FAILED);
  EXPECT_NE(hb::svt::LastError().find("the folder of " + e / ("ac/" + fits + "h/two.txt") +
                                      " is 256 bytes long"),
            std::string::npos)
      << hb::svt::LastError();
  EXPECT_EQ(fx::ListTree(e.path() / "out"), std::vector<std::string>{"Cessna_c172.svt"});
  EXPECT_EQ(fx::ReadFile(e / "out/Cessna_c172.svt"), "old archive");
}

// What cannot be read as a file is left out and named; the backup goes on.
TEST(Members, UnreadableEntriesAreSkippedAndNamed) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  WriteFile(d / "ac/texture/t.bmp", "t");
  fs::create_symlink(d / "gone", d.path() / "ac/dangling.lnk");
  ASSERT_EQ(::mkfifo((d / "ac/texture/pipe").c_str(), 0644), 0);
  fs::create_symlink("loop.b", d.path() / "ac/loop.a");
  fs::create_symlink("loop.a", d.path() / "ac/loop.b");
  fs::create_directories(d.path() / "out");
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_OK) << hb::svt::LastError();
  EXPECT_EQ(Paths(Parse(fx::ReadFile(d / "out/Cessna_c172.svt"))),
            (std::vector<std::string>{"texture\\t.bmp", "aircraft.cfg"}));
  std::map<std::string, std::string> skipped;
  for (const auto& s : hb::svt::SkippedEntries()) skipped[s.path] = s.why;
  EXPECT_EQ(skipped,
            (std::map<std::string, std::string>{
                {d / "ac/dangling.lnk", "a link that leads nowhere"},
                {d / "ac/loop.a", "a link loop"},
                {d / "ac/loop.b", "a link loop"},
                {d / "ac/texture/pipe", "not a regular file (a FIFO, device or socket)"}}));
}

// The tools' own temporaries are never members; a user's file of a similar name is.
TEST(Members, TemporariesOfTheToolsAreNeverArchived) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  const std::string header("\x03SVT\x01\0\0\0\0\0\0\0\x07\0\0\0", 16);
  WriteFile(d / "ac/.A_b.svt.svt32-12-0-345.tmp", header + "members...");
  WriteFile(d / "ac/.B_c.svt.svt32-12-1-346.tmp", "");
  WriteFile(d / "ac/model/" + hb::svt::ExtractTemporaryName("c172.mdl", 99, 7, 3, 0), "partial");
  WriteFile(d / "ac/.notes.svt32-1-2-3.tmp", "my notes");
  WriteFile(d / "ac/model/.x.svt-part-1-2-3-4-00000000", "mine too");
  fs::create_directories(d.path() / "out");
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_OK) << hb::svt::LastError();
  EXPECT_EQ(Paths(Parse(fx::ReadFile(d / "out/Cessna_c172.svt"))),
            (std::vector<std::string>{"model\\.x.svt-part-1-2-3-4-00000000",
                                      ".notes.svt32-1-2-3.tmp", "aircraft.cfg"}));
}

TEST(Target, FolderPartOfTheTargetIsUsed) {
  struct Case {
    std::string target;  // relative to the temp folder
    std::string archive;
  };
  const std::vector<Case> cases = {
      {"out/", "out/Cessna_c172.svt"},
      {"out/chosen.svt", "out/Cessna_c172.svt"},
      {"out/missing-file-name", "out/Cessna_c172.svt"},
      {"out", "Cessna_c172.svt"},  // a folder without a trailing delimiter: its parent
  };
  for (const auto& c : cases) {
    TempDir d;
    WriteFile(d / "ac/aircraft.cfg", kCfg);
    fs::create_directories(d.path() / "out");
    ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / c.target), SVT_OK) << c.target;
    EXPECT_TRUE(fs::is_regular_file(d.path() / c.archive)) << c.target;
  }
}

TEST(Target, NameNearTheFileSystemLimitIsWritten) {
  TempDir d;
  const std::string title(240, 't');  // "A_s_" + title + ".svt" = 248 bytes
  WriteFile(d / "ac/aircraft.cfg", "[General]\natc_type=A\n[fltsim.0]\nsim=s\ntitle=" + title + "\n");
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "", 1, 0), SVT_OK) << hb::svt::LastError();
  EXPECT_TRUE(fs::is_regular_file(d.path() / ("A_s_" + title + ".svt")));
}

TEST(Target, RelativeCfgPathArchivesOnlyItsFolder) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  WriteFile(d / "ac/x.txt", "x");
  WriteFile(d / "outside.txt", "outside");
  const fs::path old = fs::current_path();
  fs::current_path(d.path() / "ac");
  const int rc = Create("aircraft.cfg", d / "");
  fs::current_path(old);
  ASSERT_EQ(rc, SVT_OK);
  const Parsed p = Parse(fx::ReadFile(d / "Cessna_c172.svt"));
  EXPECT_EQ(Paths(p), (std::vector<std::string>{"aircraft.cfg", "x.txt"}));
}

// A folder link is followed: a loop back up is entered once, a second name for a folder is
// archived under both names.
TEST(Members, FolderLinks) {
  struct Case {
    const char* what;
    std::string file;    // below ac/, holding its own first letter
    std::string linked;  // the folder the link names, below the temp folder
    std::string link;    // the link, below the temp folder
    std::vector<std::string> members;
  };
  const std::vector<Case> cases = {
      {"loop", "sub/f.txt", "ac", "ac/sub/loop", {"sub\\f.txt", "aircraft.cfg"}},
      {"linked twice",
       "texture.1/t.bmp",
       "ac/texture.1",
       "ac/texture.2",
       {"texture.1\\t.bmp", "texture.2\\t.bmp", "aircraft.cfg"}},
  };
  for (const auto& c : cases) {
    TempDir d;
    WriteFile(d / "ac/aircraft.cfg", kCfg);
    WriteFile(d / ("ac/" + c.file), c.file.substr(c.file.rfind('/') + 1, 1));
    fs::create_directory_symlink(d.path() / c.linked, d.path() / c.link);
    fs::create_directories(d.path() / "out");
    ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_OK) << c.what;
    const Parsed p = Parse(fx::ReadFile(d / "out/Cessna_c172.svt"));
    EXPECT_EQ(Paths(p), c.members) << c.what;
  }
}

// Every failure leaves no archive and no temporary, and an archive already there untouched.
TEST(AtomicWrite, FailingCreateKeepsTheExistingArchive) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> arrange;
    std::optional<std::uint64_t> writeLimit;
    std::size_t blockSize = 0;  // small: big.bin goes out as blocks, others still in flight
  };
  const std::vector<Case> cases = {
      {"folder past its field",
       [](const TempDir& d) { WriteFile(d / ("ac/" + std::string(251, 'f') + "/sub/x.txt"), "x"); },
       {}},
      {"disk full in the header", [](const TempDir&) {}, 10},
      {"disk full in a record", [](const TempDir&) {}, 600},
      {"disk full inside member data", [](const TempDir&) {}, 16 + 520 * 3 + 20},
      {"disk full inside a blocked member", [](const TempDir&) {},
       16 + 520 + fx::Zlib(kCfg).size() + 520 + 50, 16 * 1024},
  };
  for (const auto& c : cases) {
    TempDir d;
    WriteFile(d / "ac/aircraft.cfg", kCfg);
    WriteFile(d / "ac/big.bin", fx::MixedBytes(200000, 3));
    WriteFile(d / "ac/small.txt", "small");
    fs::create_directories(d.path() / "out");
    WriteFile(d / "out/Cessna_c172.svt", "old archive");
    c.arrange(d);
    hb::svt::SetWriteLimitForTesting(c.writeLimit);
    hb::svt::SetBlockSizeForTesting(c.blockSize);
    const int rc = Create(d / "ac/aircraft.cfg", d / "out/");
    hb::svt::SetWriteLimitForTesting(std::nullopt);
    hb::svt::SetBlockSizeForTesting(0);
    EXPECT_EQ(rc, SVT_FAILED) << c.what;
    EXPECT_FALSE(hb::svt::LastError().empty()) << c.what;
    EXPECT_EQ(fx::ReadFile(d / "out/Cessna_c172.svt"), "old archive") << c.what;
    EXPECT_EQ(fx::ListTree(d.path() / "out"), std::vector<std::string>{"Cessna_c172.svt"}) << c.what;
  }
}

TEST(AtomicWrite, RenameRefusedLeavesNoTemporaryAndSuccessReplaces) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  fs::create_directories(d.path() / "out/Cessna_c172.svt/inside");  // a folder holds the name
  EXPECT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_FAILED);
  EXPECT_EQ(fx::ListTree(d.path() / "out"), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(d.path() / "out/Cessna_c172.svt/inside"));

  fs::remove_all(d.path() / "out/Cessna_c172.svt");
  WriteFile(d / "out/Cessna_c172.svt", "old archive");
  ::chmod((d / "out/Cessna_c172.svt").c_str(), 0600);
  ASSERT_EQ(Create(d / "ac/aircraft.cfg", d / "out/"), SVT_OK);
  EXPECT_EQ(Parse(fx::ReadFile(d / "out/Cessna_c172.svt")).data.at(0), kCfg);
  struct stat st {};
  ::stat((d / "out/Cessna_c172.svt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fx::ListTree(d.path() / "out"), std::vector<std::string>{"Cessna_c172.svt"});
}

// Members larger than the block size are compressed in parallel blocks; the bytes must not
// depend on the thread count and must inflate to the original.
TEST(Parallel, BytesIndependentOfThreadCountAndRoundTrip) {
  TempDir d;
  WriteFile(d / "ac/aircraft.cfg", kCfg);
  const std::string big = fx::MixedBytes(700000, 7);
  WriteFile(d / "ac/big.dds", big);
  WriteFile(d / "ac/exact.bin", fx::MixedBytes(64 * 1024, 8));      // exactly one block: one stream
  WriteFile(d / "ac/over.bin", fx::MixedBytes(64 * 1024 + 1, 9));   // one byte over: two blocks
  for (int i = 0; i < 40; ++i) WriteFile(d / ("ac/many/f" + std::to_string(i)), fx::MixedBytes(3000 + i * 97, i));
  fs::create_directories(d.path() / "one");
  fs::create_directories(d.path() / "eight");
  hb::svt::SetBlockSizeForTesting(64 * 1024);
  hb::svt::SetThreadCount(1);
  const int rc1 = Create(d / "ac/aircraft.cfg", d / "one/");
  hb::svt::SetThreadCount(8);
  const int rc8 = Create(d / "ac/aircraft.cfg", d / "eight/");
  hb::svt::SetThreadCount(0);
  hb::svt::SetBlockSizeForTesting(0);
  ASSERT_EQ(rc1, SVT_OK);
  ASSERT_EQ(rc8, SVT_OK);
  const std::string a1 = fx::ReadFile(d / "one/Cessna_c172.svt");
  EXPECT_TRUE(a1 == fx::ReadFile(d / "eight/Cessna_c172.svt"));
  const Parsed p = Parse(a1);
  ASSERT_EQ(p.members.size(), 44u);
  for (std::size_t i = 0; i < p.members.size(); ++i) {
    EXPECT_EQ(p.data[i], fx::ReadFile(d / ("ac/" + NativeRel(p.members[i].Path())))) << p.members[i].Path();
  }
  // Every stream, blocked or not, starts with the level-9 header.
  for (const auto& m : p.members) EXPECT_EQ(a1.substr(m.dataOffset, 2), "\x78\xda");
  EXPECT_EQ(a1.substr(p.members[42].dataOffset, p.members[42].packedSize), fx::Zlib(fx::MixedBytes(64 * 1024, 8)));
}

}  // namespace
