#include "files/files.h"
#include "files/fileio.h"
#include "hbtest/TempDir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

using namespace hb::files;
namespace io = hb::files::io;
namespace fs = std::filesystem;

namespace {

struct TempDir : hbtest::TempDir {
  TempDir() : hbtest::TempDir("hbfiles") {}
};

void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const DirEntry& e : ListDirectory(folder)) out.push_back(e.name);
  return out;
}

struct FaultReset {
  ~FaultReset() { SetWriteFaultForTesting(nullptr); }
};

}  // namespace

TEST(Files, NtfsNameOrder) {
  std::vector<std::string> names = {"b",    "_x",   "a",   "C",   "A",
                                    "Texture.red", "texture.Blue", "\xC3\xA9t\xC3\xA9",
                                    "F",    "\xC3\x89T\xC3\x89", "a1", "A10", "~", "1"};
  std::sort(names.begin(), names.end(), NtfsNameLess);
  // Upper-cased comparison: '_' (0x5F) and '~' come after the letters; ties by raw bytes.
  const std::vector<std::string> expected = {
      "1", "A", "a", "a1", "A10", "b", "C", "F", "texture.Blue", "Texture.red",
      "_x", "~", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(NtfsNameLess("a", "a"));
  // Bytes that are not UTF-8 still order, and never equal to anything else.
  EXPECT_TRUE(NtfsNameLess("\xE9", "\xE9x") );
  EXPECT_NE(NtfsNameLess("\xE9", "\xC3\xA9"), NtfsNameLess("\xC3\xA9", "\xE9"));
}

TEST(Files, ListDirectoryEntries) {
  TempDir dir;
  Put(dir / "b.txt", "1");
  Put(dir / ".hidden", "1");
  Put(dir / "Texture.red/thumbnail.jpg", "1");
  fs::create_directory_symlink(dir / "Texture.red", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  const std::vector<DirEntry> entries = ListDirectory(dir.path());
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "b.txt", "dangling", "link", "Texture.red"}));

  struct stat real;
  ASSERT_EQ(::stat((dir / "Texture.red").c_str(), &real), 0);
  for (const DirEntry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.isDir, e.name == "link" || e.name == "Texture.red");
    if (e.isDir) {
      EXPECT_EQ(e.inode, static_cast<std::uint64_t>(real.st_ino));
      EXPECT_EQ(e.device, static_cast<std::uint64_t>(real.st_dev));
    }
  }
  EXPECT_TRUE(ListDirectory(dir / "missing").empty());
  EXPECT_TRUE(ListDirectory(dir / "b.txt").empty());
}

TEST(Files, ResolveCaseInsensitive) {
  TempDir dir;
  const std::string base = dir / "SimObjects/Airplanes/C172";
  Put(base + "/Aircraft.CFG", "x");
  Put(base + "/Texture.red/Thumbnail.JPG", "x");
  Put(base + "/Both/a.cfg", "x");
  Put(base + "/Both/A.cfg", "x");
  Put(base + "/Both/x.cfg", "x");
  Put(base + "/Both/X.cfg", "x");
  Put(base + "/Mixed/Texture", "a file");  // sorts before the folder of the same name
  Put(base + "/Mixed/texture/t.bmp", "x");

  struct Case {
    std::string asked;
    std::optional<std::string> found;
  } cases[] = {
      {dir / "simobjects/airplanes/c172/aircraft.cfg", base + "/Aircraft.CFG"},
      {base + "/Aircraft.CFG", base + "/Aircraft.CFG"},
      {base + "/texture.RED/thumbnail.jpg", base + "/Texture.red/Thumbnail.JPG"},
      {base + "/texture.red/", base + "/Texture.red/"},
      {base + "/Both/a.cfg", base + "/Both/a.cfg"},        // exact spelling wins
      {base + "/Both/A.cfg", base + "/Both/A.cfg"},
      {base + "/Both/x.CFG", base + "/Both/X.cfg"},        // else first in NTFS order
      {base + "/mixed/TEXTURE/T.BMP", base + "/Mixed/texture/t.bmp"},  // folders on the way
      {base + "/mixed/TEXTURE", base + "/Mixed/Texture"},
      {base + "/mixed/TEXTURE/", base + "/Mixed/texture/"},
      {base + "/texture.blue/thumbnail.jpg", std::nullopt},
      {base + "/aircraft.cfg/x", std::nullopt},
      {"", std::nullopt},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(ResolveCaseInsensitive(c.asked), c.found);
  }

  // Relative paths resolve from the current folder and stay relative.
  const fs::path cwd = fs::current_path();
  fs::current_path(base);
  EXPECT_EQ(ResolveCaseInsensitive("texture.RED/THUMBNAIL.jpg"),
            std::optional<std::string>("Texture.red/Thumbnail.JPG"));
  EXPECT_EQ(ResolveCaseInsensitive("./AIRCRAFT.cfg"), std::optional<std::string>("./Aircraft.CFG"));
  fs::current_path(cwd);
}

TEST(Files, FileAndFolderTests) {
  TempDir dir;
  const std::string bytes("a\0b\r\n\xFF", 6);
  Put(dir / "f.bin", bytes);
  fs::create_symlink(dir / "f.bin", dir / "flink");
  EXPECT_TRUE(IsFile(dir / "f.bin"));
  EXPECT_TRUE(IsFile(dir / "flink"));
  EXPECT_FALSE(IsFile(dir.path()));
  EXPECT_TRUE(IsFolder(dir.path()));
  EXPECT_FALSE(IsFolder(dir / "f.bin"));
  EXPECT_FALSE(IsFile(dir / "missing"));
  EXPECT_EQ(ReadFile(dir / "f.bin"), bytes);
  Put(dir / "empty", "");
  EXPECT_EQ(ReadFile(dir / "empty"), std::string());
  EXPECT_EQ(ReadFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(ReadFile(dir.path()), std::nullopt);
}

// A pipe, a link to one, or a file past the bound is refused at once, never waited on or
// reserved in full (a sparse 8 GiB file takes no disk but would take 8 GiB of memory).
TEST(Files, ReadFileRefusesWhatIsNotASmallRegularFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", dir / "fifolink");
  EXPECT_EQ(ReadFile(dir / "fifo"), std::nullopt);
  EXPECT_EQ(ReadFile(dir / "fifolink"), std::nullopt);
  EXPECT_EQ(ReadFile("/dev/zero"), std::nullopt);
  {
    std::ofstream(dir / "sparse", std::ios::binary) << "";
    fs::resize_file(dir / "sparse", 8ull << 30);
  }
  EXPECT_EQ(ReadFile(dir / "sparse"), std::nullopt);
  Put(dir / "ten", "0123456789");
  EXPECT_EQ(ReadFile(dir / "ten", 10), "0123456789");
  EXPECT_EQ(ReadFile(dir / "ten", 9), std::nullopt);
}

TEST(Files, PathParts) {
  struct Case {
    std::string path, folder, name;
  } cases[] = {
      {"/sim/C172/aircraft.cfg", "/sim/C172/", "aircraft.cfg"},
      {"aircraft.cfg", "", "aircraft.cfg"},
      {"/sim/C172/", "/sim/C172/", ""},
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
  }
}

TEST(Files, AtomicWriteCreatesAndReplaces) {
  TempDir dir;
  const std::string path = dir / "aircraft.cfg";
  const mode_t mask = ::umask(022);
  // A new file gets the mode the process's mask gives, and the mask stays as it was.
  for (const auto& [newMask, expected] : {std::pair{027u, 0640u}, std::pair{077u, 0600u}}) {
    ::umask(newMask);
    const std::string fresh = dir / ("new" + std::to_string(newMask) + ".cfg");
    AtomicWriteFile(fresh, "x");
    struct stat st;
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, expected) << std::oct << newMask;
    EXPECT_EQ(::umask(022), newMask);
    fs::remove(fresh);
  }
  AtomicWriteFile(path, "first");
  EXPECT_EQ(ReadFile(path), "first");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  AtomicWriteFile(path, std::string("second\r\n\0x", 10));
  EXPECT_EQ(ReadFile(path), std::string("second\r\n\0x", 10));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  AtomicWriteFile(path, "");
  EXPECT_EQ(ReadFile(path), std::string());
  ::umask(mask);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"aircraft.cfg"});
}

TEST(Files, AtomicWriteThroughALinkKeepsTheLink) {
  TempDir dir;
  Put(dir / "real/aircraft.cfg", "old");
  fs::create_symlink(dir / "real/aircraft.cfg", dir / "link.cfg");
  AtomicWriteFile(dir / "link.cfg", "new");
  EXPECT_TRUE(fs::is_symlink(dir / "link.cfg"));
  EXPECT_EQ(ReadFile(dir / "real/aircraft.cfg"), "new");
  EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"aircraft.cfg"});
}

TEST(Files, AtomicWriteFailuresKeepTheOldFile) {
  TempDir dir;
  FaultReset reset;
  const std::string path = dir / "aircraft.cfg";
  Put(path, "[fltsim.0]\r\ntitle=Old\r\n");

  SetWriteFaultForTesting([&](const std::string& p) { return p != path; });
  try {
    AtomicWriteFile(path, "new");
    FAIL() << "no error";
  } catch (const WriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write file " + path + ": Permission denied");
    EXPECT_EQ(e.path(), path);
  }
  AtomicWriteFile(dir / "other.cfg", "allowed");
  SetWriteFaultForTesting(nullptr);

  const std::string missing = dir / "gone/aircraft.cfg";
  try {
    AtomicWriteFile(missing, "new");
    FAIL() << "no error";
  } catch (const WriteError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot write file " + missing + ": No such file or directory");
  }
  fs::create_directory(dir / "folder");
  EXPECT_THROW(AtomicWriteFile(dir / "folder", "x"), WriteError);

  EXPECT_EQ(ReadFile(path), "[fltsim.0]\r\ntitle=Old\r\n");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"aircraft.cfg", "folder", "other.cfg"}));
}

// A write that fails half-way (here: the file size limit) removes its temporary file.
TEST(Files, AtomicWriteFailingMidWayLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir / "airlines.cfg";
  Put(path, "old");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  std::string message;
  try {
    AtomicWriteFile(path, std::string(100000, 'x'));
  } catch (const WriteError& e) {
    threw = true;
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(threw);
  EXPECT_EQ(message, "Cannot write file " + path + ": File too large");
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"airlines.cfg"});
}

TEST(Files, AtomicWriteLeavesAReadOnlyFileAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::string path = dir / "aircraft.cfg";
  Put(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_THROW(AtomicWriteFile(path, "new"), WriteError);
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"aircraft.cfg"});
}

// The stamp's parts are stat's, links followed; only a regular file has them. The folder lock
// is the folder's own flock: a second descriptor waits its turn.
TEST(FilesIo, StatusAndFolderLock) {
  hbtest::TempDir dir("hb-status");
  const std::string file = dir.path() + "/thumbnail.jpg";
  std::ofstream(file) << "abc";
  ::symlink(file.c_str(), (dir.path() + "/link.jpg").c_str());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  for (const std::string& path : {file, dir.path() + "/link.jpg"}) {
    io::Status s;
    ASSERT_TRUE(io::StatusOf(path, s)) << path;
    EXPECT_EQ(s.inode, std::uint64_t(st.st_ino));
    EXPECT_EQ(s.fileId, s.inode);
    EXPECT_EQ(s.device, std::uint64_t(st.st_dev));
    EXPECT_EQ(s.size, 3u);
    EXPECT_EQ(s.modifiedNs, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    EXPECT_EQ(s.changedNs, std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
  }
  io::Status none;
  EXPECT_FALSE(io::StatusOf(dir.path(), none));
  EXPECT_FALSE(io::StatusOf(dir.path() + "/missing", none));

  const int first = io::OpenFolderLock(dir.path());
  const int second = io::OpenFolderLock(dir.path());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(io::TryLock(first), 0);
  EXPECT_EQ(io::TryLock(second), -1);
  io::Close(first);
  EXPECT_EQ(io::TryLock(second), 0);
  io::Close(second);
  EXPECT_LT(io::OpenFolderLock(file), 0);  // a file is no folder
}
