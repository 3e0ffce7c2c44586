#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "files/files.h"
#include "files/fileio.h"
#include "hbtest/TempDir.h"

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

namespace {

// Runs `work` in a child process that is killed (SIGKILL) where work says, as a kill -9
// would end a real writer: whatever it left stays behind. True when the child died so.
bool KilledIn(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);  // not killed: the caller's test fails
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool Killing(const std::optional<std::string>&) {
  ::raise(SIGKILL);
  return true;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// The check of a checked write runs under the file's lock, after the temporary is written and
// before the rename: a refusal writes nothing, and another holder of the lock holds the write
// up until it lets go (or the wait ends).
TEST(Files, CheckedWriteHoldsUnderTheFilesLock) {
  TempDir dir;
  const std::string path = dir / "aircraft.cfg";
  Put(path, "old");
  std::optional<std::string> seen;
  EXPECT_THROW(AtomicWriteFile(path, "new",
                               [&](const std::optional<std::string>& now) {
                                 seen = now;
                                 return false;
                               }),
               ChangedError);
  EXPECT_EQ(seen, std::optional<std::string>("old"));
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"aircraft.cfg"});  // no temporary, no lock

  {
    SetLockWaitForTesting(50);
    const FileLock held(path);
    ASSERT_TRUE(held.held());
    EXPECT_THROW(AtomicWriteFile(path, "new"), WriteError);
    EXPECT_EQ(ReadFile(path), "old");
    SetLockWaitForTesting(30000);
    // A writer that waits goes on once the holder lets go.
  }
  const FileLock* held = new FileLock(path);
  std::thread writer(
      [&] { AtomicWriteFile(path, "new", [](const auto& now) { return now == "old"; }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ReadFile(path), "old");  // still waiting
  delete held;
  writer.join();
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"aircraft.cfg"});
}

// A writer killed while it wrote leaves its temporary and its lock file; the next write into
// that folder removes both, and nothing that is not provably ours: a live writer's temporary, a
// user's file of a similar name.
TEST(Files, TemporariesOfAKilledWriterGoWithTheNextWrite) {
  TempDir dir;
  const std::string path = dir / "aircraft.cfg";
  Put(path, "old");
  ASSERT_TRUE(KilledIn([&] { AtomicWriteFile(path, "half", Killing); }));
  std::vector<std::string> left = Names(dir.path());
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(ReadFile(path), "old");
  int temporaries = 0, locks = 0;
  for (const std::string& n : left) {
    temporaries += StartsWith(n, ".aircraft.cfg.hbtmp-");
    locks += StartsWith(n, ".aircraft.cfg.hblock-");
  }
  EXPECT_EQ(temporaries, 1);
  EXPECT_EQ(locks, 1);

  const std::string live = OwnedName(".other.cfg.hbtmp-", 7);  // this process's: it runs
  Put(dir / live, "being written");
  Put(dir / ".aircraft.cfg.hbtmp-1-2-3-deadbeef", "a user's");  // the check does not hold
  Put(dir / ".notes.hbtmp-x", "a user's");
  EXPECT_EQ(OwnerOf(live, ".hbtmp-"), Owner::Running);
  EXPECT_EQ(OwnerOf(".aircraft.cfg.hbtmp-1-2-3-deadbeef", ".hbtmp-"), Owner::NotOurs);

  AtomicWriteFile(dir / "other.cfg", "next");  // another file of that folder
  std::vector<std::string> expected = {".aircraft.cfg.hbtmp-1-2-3-deadbeef", ".notes.hbtmp-x", live,
                                       "aircraft.cfg", "other.cfg"};
  std::sort(expected.begin(), expected.end(), NtfsNameLess);
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_EQ(ReadFile(path), "old");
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
