// svt32.dll as a Windows program sees it (run under Wine): loaded by name, its two exports,
// result codes, Windows names in the ANSI code page, archives of Windows paths, and the
// landing over an archive that another program holds open.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "files/fileio.h"
#include "files/files.h"
#include "hbtest/TempDir.h"
#include "archive/svt32.h"
#include "archive/svt_reader.h"

namespace files = hb::files;

namespace {

// The paths here are the ANSI tools' text (svt32.dll, svt.exe); the program's UTF-8 text is
// the Windows path suite's (UnicodePathsWinTest).
const bool kAnsiText = (hb::files::UseAnsiPathText(), true);

// GetProcAddress's type says nothing; void(*)() is the one type a cast to any other may go through.
using AnyFn = void (*)();
AnyFn Fn(FARPROC p) { return reinterpret_cast<AnyFn>(p); }

struct Library {
  Library() {
    lib = ::LoadLibraryW(L"svt32.dll");
    if (lib) {
      create = reinterpret_cast<TSVTCreateArchive>(Fn(::GetProcAddress(lib, "SVTCreateArchive")));
      progress =
          reinterpret_cast<TSVTCallbackProgress>(Fn(::GetProcAddress(lib, "SVTCallbackProgress")));
    }
  }
  HMODULE lib = nullptr;
  TSVTCreateArchive create = nullptr;
  TSVTCallbackProgress progress = nullptr;
};

Library& Svt() {
  static Library l;
  return l;
}

std::vector<std::string> g_seen;
void SVT_CALL Seen(int32_t index, int32_t total, const char* path) {
  g_seen.push_back(std::to_string(index) + "/" + std::to_string(total) + " " +
                   files::FileNamePart(path));
}

std::wstring Wide(const std::string& ansi) {
  std::wstring w(ansi.size() + 1, L'\0');
  const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                      w.data(), static_cast<int>(w.size()));
  w.resize(static_cast<std::size_t>(n));
  return w;
}

struct Member {
  std::string folder, name;
  std::uint64_t size;
  bool operator==(const Member&) const = default;
};

std::vector<Member> Members(const std::string& archive, int* mode = nullptr) {
  hb::svtread::FileSource src(archive);
  hb::svtread::Reader reader(src);
  if (mode) *mode = reader.header().mode;
  std::vector<Member> out;
  hb::svtread::MemberInfo m;
  while (reader.Next(m)) out.push_back({m.folder, m.name, reader.Inflate(m, {})});
  EXPECT_EQ(reader.TrailingBytes(), 0u);
  return out;
}

class Svt32Win : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Svt().create && Svt().progress) << "svt32.dll or its exports not found";
    ac_ = dir_.path() + "\\Aircraft\\";
    out_ = dir_.path() + "\\out\\";
    ASSERT_TRUE(::CreateDirectoryW(Wide(ac_).c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(Wide(out_).c_str(), nullptr));
  }
  void Put(const std::string& rel, const std::string& bytes) {
    const std::string path = ac_ + rel;
    const std::string folder = files::FolderPart(path);
    for (std::size_t i = ac_.size(); i < folder.size(); ++i) {
      if (folder[i] == '\\') ::CreateDirectoryW(Wide(folder.substr(0, i)).c_str(), nullptr);
    }
    files::AtomicWriteFile(path, bytes);
  }
  std::string Cfg() const { return ac_ + "aircraft.cfg"; }
  int32_t Create(int32_t mode, int32_t index, std::string target = {}) {
    if (target.empty()) target = out_;
    const char* t = target.c_str();
    return Svt().create(Cfg().c_str(), &t, mode, index, 0);
  }
  std::string Name(int32_t mode, int32_t index, int32_t* rc = nullptr) {
    const char* name = "unchanged";
    const int32_t r = Svt().create(Cfg().c_str(), &name, mode, index, 1);
    if (rc) *rc = r;
    return name;
  }

  hbtest::TempDir dir_{"hbsvt"};
  std::string ac_, out_;
};

const char kCfg[] =
    "[General]\r\natc_type=Cessna/172:SP\r\n"
    "[fltsim.0]\r\ntitle=Sky<hawk> \"Blue\"|1?\r\nsim=c172*\r\ntexture=1\r\n"
    "[fltsim.1]\r\ntitle=\xC9\x63lair\r\ntexture=\r\n";

}  // namespace

TEST_F(Svt32Win, ResultCodesAsOnLinux) {
  int32_t rc = 0;
  EXPECT_EQ(Name(0, 0, &rc), "unchanged");
  EXPECT_EQ(rc, SVT_NO_CFG_FILE);
  EXPECT_EQ(Create(0, 0), SVT_NO_CFG_FILE);
  const char* t = out_.c_str();
  EXPECT_EQ(Svt().create("Q:\\nowhere\\aircraft.cfg", &t, 2, 0, 1), SVT_BAD_MODE);
  EXPECT_EQ(Svt().create(ac_.c_str(), &t, 0, 0, 1), SVT_NO_CFG_FILE);  // a folder is no file

  Put("aircraft.cfg", kCfg);
  EXPECT_EQ(Name(1, 7, &rc), "unchanged");
  EXPECT_EQ(rc, SVT_NO_TEXTURE_SECTION);
  EXPECT_EQ(Create(1, -1), SVT_NO_TEXTURE_SECTION);
  EXPECT_EQ(Create(0, 0, dir_.path() + "\\missing\\x.svt"), SVT_NO_TARGET_FOLDER);
  EXPECT_EQ(files::ListDirectory(out_).size(), 0u);

  EXPECT_EQ(Svt().progress(nullptr), 0);
  EXPECT_EQ(Svt().progress(&Seen), 1);
}

TEST_F(Svt32Win, NamesLoseWhatWindowsForbidsAndAreAnsi) {
  Put("aircraft.cfg", kCfg);
  EXPECT_EQ(Name(0, 0), "Cessna_172_SP_c172_.svt");
  EXPECT_EQ(Name(1, 0), "Cessna_172_SP_c172__Sky_hawk_ _Blue__1_.svt");
  EXPECT_EQ(Name(1, 1), "Cessna_172_SP_c172__\xC9\x63lair.svt");
  // The same title saved as UTF-8 by a newer tool still gives the ANSI name.
  Put("aircraft.cfg",
      "[General]\r\natc_type=Caf\xC3\xA9\r\n[fltsim.0]\r\ntitle=\xC3\x89\x63lair \xE4\xB8\xAD\r\n");
  EXPECT_EQ(Name(1, 0), "Caf\xE9__\xC9\x63lair _.svt");
}

TEST_F(Svt32Win, AircraftFolderWithAnAnsiName) {
  ac_ = dir_.path() + "\\Caf\xE9 \xC9t\xE9\\";
  ASSERT_TRUE(::CreateDirectoryW(Wide(ac_).c_str(), nullptr));
  Put("aircraft.cfg", kCfg);
  Put("texture.1\\t.bmp", "t");
  EXPECT_EQ(Name(0, 0), "Cessna_172_SP_c172_.svt");
  ASSERT_EQ(Create(1, 0), SVT_OK);
  EXPECT_EQ(Members(out_ + "Cessna_172_SP_c172__Sky_hawk_ _Blue__1_.svt"),
            (std::vector<Member>{{"", "t.bmp", 1}}));
}

TEST_F(Svt32Win, ArchiveOfWindowsPaths) {
  Put("aircraft.cfg", kCfg);
  Put("model\\c172.mdl", std::string(5000, 'm'));
  Put("texture.1\\Thumbnail.jpg", "jpg");
  Put("texture.1\\deep\\a.bmp", "");
  Put("Texture\\caf\xE9.dds", "dds");
  Put("panel\\panel.cfg", "p");
  ASSERT_TRUE(::SetFileAttributesW(Wide(ac_ + "panel\\panel.cfg").c_str(), FILE_ATTRIBUTE_HIDDEN));
  g_seen.clear();
  Svt().progress(&Seen);
  ASSERT_EQ(Create(0, 0, out_ + "ignored.svt"), SVT_OK);
  const std::string archive = out_ + "Cessna_172_SP_c172_.svt";
  const std::vector<Member> expected = {
      {"model\\", "c172.mdl", 5000},       {"panel\\", "panel.cfg", 1},
      {"Texture\\", "caf\xE9.dds", 3},     {"texture.1\\deep\\", "a.bmp", 0},
      {"texture.1\\", "Thumbnail.jpg", 3}, {"", "aircraft.cfg", sizeof kCfg - 1},
  };
  int mode = -1;
  EXPECT_EQ(Members(archive, &mode), expected);
  EXPECT_EQ(mode, 0);
  ASSERT_EQ(g_seen.size(), 6u);
  EXPECT_EQ(g_seen.front(), "0/6 c172.mdl");
  EXPECT_EQ(g_seen.back(), "5/6 aircraft.cfg");

  // Mode 1: texture=1 of fltsim.0 is the folder texture.1; no folders recorded.
  ASSERT_EQ(Create(1, 0), SVT_OK);
  EXPECT_EQ(Members(out_ + "Cessna_172_SP_c172__Sky_hawk_ _Blue__1_.svt", &mode),
            (std::vector<Member>{{"", "a.bmp", 0}, {"", "Thumbnail.jpg", 3}}));
  EXPECT_EQ(mode, 1);
  // An empty texture value is the folder texture, found ignoring case (Texture).
  ASSERT_EQ(Create(1, 1), SVT_OK);
  EXPECT_EQ(Members(out_ + "Cessna_172_SP_c172__\xC9\x63lair.svt"),
            (std::vector<Member>{{"", "caf\xE9.dds", 3}}));
}

TEST_F(Svt32Win, ArchiveOpenElsewhereIsKeptWholeAndReplacedOnceFree) {
  Put("aircraft.cfg", kCfg);
  ASSERT_EQ(Create(0, 0), SVT_OK);
  const std::string archive = out_ + "Cessna_172_SP_c172_.svt";
  const std::string before = files::ReadFile(archive).value();
  Put("texture\\new.bmp", "new");
  {
    HANDLE h = ::CreateFileW(Wide(archive).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Create(0, 0), SVT_FAILED);  // no result code of its own, no exception either
    ::CloseHandle(h);
  }
  EXPECT_EQ(files::ReadFile(archive), before);
  EXPECT_EQ(files::ListDirectory(out_).size(), 1u);  // no temporary left
  ASSERT_EQ(Create(0, 0), SVT_OK);
  EXPECT_EQ(Members(archive).size(), 2u);
}

TEST_F(Svt32Win, UnreadableMemberLeavesNoArchive) {
  Put("aircraft.cfg", kCfg);
  Put("texture\\locked.bmp", "x");
  HANDLE h = ::CreateFileW(Wide(ac_ + "texture\\locked.bmp").c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Create(0, 0), SVT_FAILED);
  ::CloseHandle(h);
  EXPECT_EQ(files::ListDirectory(out_).size(), 0u);
}

// A temporary of an interrupted create goes with the next create into the folder; one still
// locked by its writer, and files that are not ours (whatever their names), stay.
TEST_F(Svt32Win, LeftoverTemporariesAreSweptUnlessLocked) {
  Put("aircraft.cfg", kCfg);
  const std::string header("\x03SVT\x01\0\0\0\0\0\0\0", 12);
  files::AtomicWriteFile(out_ + ".Cessna_172_SP_c172_.svt.svt32-7-0-12.tmp", header + "left");
  const std::string busy = out_ + ".Boeing_b737.svt.svt32-1-2-3.tmp";
  files::AtomicWriteFile(busy, header + "in progress");
  files::AtomicWriteFile(out_ + ".mine.tmp", "a user's file");
  files::AtomicWriteFile(out_ + ".notes.svt32-1-2-3.tmp", "a user's notes");
  const int fd = hb::files::io::OpenRead(busy);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(hb::files::io::TryLock(fd), 0);

  ASSERT_EQ(Create(0, 0), SVT_OK);
  std::vector<std::string> names;
  for (const auto& e : files::ListDirectory(out_)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".Boeing_b737.svt.svt32-1-2-3.tmp", ".mine.tmp",
                                             ".notes.svt32-1-2-3.tmp", "Cessna_172_SP_c172_.svt"}));
  std::vector<std::string> after;
  hb::files::io::Close(fd);  // a file removed while open would go now
  for (const auto& e : files::ListDirectory(out_)) after.push_back(e.name);
  EXPECT_EQ(after, names);
  ASSERT_EQ(Create(0, 0), SVT_OK);
  EXPECT_EQ(files::ListDirectory(out_).size(), 3u);
}
