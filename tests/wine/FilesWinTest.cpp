// The file helpers on the Win32 API (run under Wine): ANSI names, NTFS order whatever the
// listing gives, case-insensitive lookup, bounded reads, the atomic replace of a file that is
// open elsewhere, and the descriptor calls the archive writer and the svt tool use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "files/fileio.h"
#include "files/files.h"
#include "hbtest/TempDir.h"

namespace files = hb::files;
namespace io = hb::files::io;

namespace {

// The paths here are the ANSI tools' text (svt32.dll, svt.exe); the program's UTF-8 text is
// the Windows path suite's (UnicodePathsWinTest).
const bool kAnsiText = (hb::files::UseAnsiPathText(), true);

std::wstring Wide(const std::string& ansi) {
  std::wstring w(ansi.size() * 2 + 1, L'\0');
  const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                      w.data(), static_cast<int>(w.size()));
  w.resize(static_cast<std::size_t>(n));
  return w;
}

void Put(const std::string& path, const std::string& bytes) { files::AtomicWriteFile(path, bytes); }

std::string Get(const std::string& path) { return files::ReadFile(path).value_or("<unreadable>"); }

// Another program holding the file open for reading, without allowing it to be replaced.
class OpenElsewhere {
 public:
  explicit OpenElsewhere(const std::string& path, DWORD share = FILE_SHARE_READ)
      : h_(::CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0,
                         nullptr)) {}
  ~OpenElsewhere() { Close(); }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

class FilesWin : public ::testing::Test {
 protected:
  std::string P(const std::string& rel) const { return dir_.path() + "\\" + rel; }
  hbtest::TempDir dir_{"hbwin"};
};

}  // namespace

TEST(FilesWinCodePage, IsWindows1252) {
  // Every expectation about names below is written in Windows-1252.
  EXPECT_EQ(::GetACP(), 1252u);
}

TEST_F(FilesWin, ListingIsInNtfsOrderWithAnsiNames) {
  const std::vector<std::string> made = {"b.txt", "Zulu", "_a", "\xC9t\xE9z", "A.txt", "\xE9t\xE9"};
  for (const auto& n : made) Put(P(n), n);
  ASSERT_EQ(io::MakeFolder(P("Texture.1")), 0);
  // The wide name on disk is the ANSI name converted: é is U+00E9.
  EXPECT_NE(::GetFileAttributesW((Wide(dir_.path()) + L"\\\u00e9t\u00e9").c_str()),
            INVALID_FILE_ATTRIBUTES);

  std::vector<std::string> names;
  for (const auto& e : files::ListDirectory(dir_.path())) {
    names.push_back(e.name);
    EXPECT_EQ(e.isDir, e.name == "Texture.1") << e.name;
  }
  const std::vector<std::string> expected = {"A.txt", "b.txt",     "Texture.1", "Zulu",
                                             "_a",    "\xE9t\xE9", "\xC9t\xE9z"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(Get(P("\xE9t\xE9")), "\xE9t\xE9");
}

TEST_F(FilesWin, ResolvesIgnoringCaseAndBothDelimiters) {
  ASSERT_EQ(io::MakeFolder(P("Texture.Red")), 0);
  Put(P("Texture.Red\\Thumbnail.JPG"), "jpg");
  for (const std::string& asked :
       {P("texture.red\\thumbnail.jpg"), dir_.path() + "/TEXTURE.RED/thumbnail.jpg"}) {
    const auto found = files::ResolveCaseInsensitive(asked);
    ASSERT_TRUE(found) << asked;
    EXPECT_TRUE(files::IsFile(*found)) << *found;
  }
  EXPECT_FALSE(files::ResolveCaseInsensitive(P("texture.blue\\thumbnail.jpg")));
  EXPECT_TRUE(files::IsFolder(P("TEXTURE.RED\\")));
  EXPECT_EQ(files::FolderPart("C:\\fsx\\a/b.cfg"), "C:\\fsx\\a/");
  EXPECT_EQ(files::FileNamePart("C:\\fsx\\a\\b.cfg"), "b.cfg");
}

TEST_F(FilesWin, ReadFileTakesSmallRegularFilesOnly) {
  Put(P("four"), "1234");
  EXPECT_EQ(files::ReadFile(P("four"), 4), "1234");
  EXPECT_FALSE(files::ReadFile(P("four"), 3));
  EXPECT_FALSE(files::ReadFile(dir_.path()));
  EXPECT_FALSE(files::ReadFile("NUL"));
  EXPECT_FALSE(files::ReadFile(P("missing")));
}

TEST_F(FilesWin, AtomicWriteReplacesAndLeavesNoTemporary) {
  Put(P("aircraft.cfg"), "old");
  ASSERT_TRUE(::SetFileAttributesW(Wide(P("aircraft.cfg")).c_str(), FILE_ATTRIBUTE_HIDDEN));
  Put(P("aircraft.cfg"), "new");
  EXPECT_EQ(Get(P("aircraft.cfg")), "new");
  EXPECT_TRUE(::GetFileAttributesW(Wide(P("aircraft.cfg")).c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(files::ListDirectory(dir_.path()).size(), 1u);
}

TEST_F(FilesWin, AtomicWriteOfAFileOpenElsewhereIsRefusedWhole) {
  Put(P("airlines.cfg"), "old contents");
  OpenElsewhere reader(P("airlines.cfg"));
  ASSERT_TRUE(reader.ok());
  EXPECT_THROW(Put(P("airlines.cfg"), "new"), files::WriteError);
  reader.Close();
  EXPECT_EQ(Get(P("airlines.cfg")), "old contents");
  EXPECT_EQ(files::ListDirectory(dir_.path()).size(), 1u);
}

TEST_F(FilesWin, AtomicWriteWaitsForAReaderThatLetsGo) {
  Put(P("airlines.cfg"), "old");
  OpenElsewhere reader(P("airlines.cfg"));
  ASSERT_TRUE(reader.ok());
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    reader.Close();
  });
  EXPECT_NO_THROW(Put(P("airlines.cfg"), "new"));
  closer.join();
  EXPECT_EQ(Get(P("airlines.cfg")), "new");
}

// The file's own lock and the check under it, on Windows: a refusing check writes nothing, a
// lock held elsewhere holds the write up, and nothing of either stays beside the file.
TEST_F(FilesWin, CheckedWriteUnderTheFilesLock) {
  Put(P("aircraft.cfg"), "old");
  EXPECT_THROW(
      files::AtomicWriteFile(P("aircraft.cfg"), "new",
                             [](const std::optional<std::string>& now) { return now != "old"; }),
      files::ChangedError);
  EXPECT_EQ(Get(P("aircraft.cfg")), "old");
  {
    const files::FileLock held(P("aircraft.cfg"));
    ASSERT_TRUE(held.held());
    files::SetLockWaitForTesting(50);
    EXPECT_THROW(Put(P("aircraft.cfg"), "new"), files::WriteError);
    files::SetLockWaitForTesting(30000);
  }
  files::AtomicWriteFile(P("aircraft.cfg"), "new",
                         [](const std::optional<std::string>& now) { return now == "old"; });
  EXPECT_EQ(Get(P("aircraft.cfg")), "new");
  EXPECT_EQ(files::ListDirectory(dir_.path()).size(), 1u);
}

TEST_F(FilesWin, AtomicWriteRefusals) {
  Put(P("ro.cfg"), "keep");
  ASSERT_TRUE(::SetFileAttributesW(Wide(P("ro.cfg")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_THROW(Put(P("ro.cfg"), "new"), files::WriteError);
  EXPECT_EQ(Get(P("ro.cfg")), "keep");
  ::SetFileAttributesW(Wide(P("ro.cfg")).c_str(), FILE_ATTRIBUTE_NORMAL);

  files::SetWriteFaultForTesting([](const std::string&) { return false; });
  EXPECT_THROW(Put(P("ro.cfg"), "new"), files::WriteError);
  files::SetWriteFaultForTesting(nullptr);
  EXPECT_THROW(Put(dir_.path() + "\\", "x"), files::WriteError);
  EXPECT_EQ(Get(P("ro.cfg")), "keep");
}

TEST_F(FilesWin, PathsPastMaxPath) {
  std::string deep = dir_.path();
  while (deep.size() < MAX_PATH + 40) {
    deep += "\\a_rather_long_folder_name";
    ASSERT_EQ(io::MakeFolder(deep), 0) << deep.size();
  }
  Put(deep + "\\aircraft.cfg", "deep");
  EXPECT_EQ(Get(deep + "\\aircraft.cfg"), "deep");
  ASSERT_EQ(files::ListDirectory(deep).size(), 1u);
  EXPECT_TRUE(files::IsFile(deep + "\\AIRCRAFT.CFG"));
  // std::filesystem cannot remove what lies past MAX_PATH: take the chain down here.
  EXPECT_EQ(io::Remove(deep + "\\aircraft.cfg"), 0);
  while (deep.size() > dir_.path().size()) {
    EXPECT_TRUE(::RemoveDirectoryW((L"\\\\?\\" + Wide(deep)).c_str()));
    deep = deep.substr(0, deep.rfind('\\'));
  }
}

TEST_F(FilesWin, DescriptorCalls) {
  const int fd = io::CreateNew(P("member"));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(io::CreateNew(P("member")), -1);
  EXPECT_EQ(errno, EEXIST);
  ASSERT_EQ(io::Write(fd, "hello", 5), 5);
  ASSERT_EQ(io::WriteAt(fd, "J", 1, 0), 1);  // leaves the position at the end
  ASSERT_EQ(io::Write(fd, " world", 6), 6);
  EXPECT_EQ(io::Sync(fd), 0);
  EXPECT_EQ(io::Close(fd), 0);
  EXPECT_EQ(Get(P("member")), "Jello world");

  const int in = io::OpenRead(P("member"));
  ASSERT_GE(in, 0);
  std::uint64_t size = 0;
  EXPECT_TRUE(io::IsRegular(in, &size));
  EXPECT_EQ(size, 11u);
  char buf[8] = {};
  EXPECT_EQ(io::ReadAt(in, buf, 5, 6), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(io::ReadAt(in, buf, 5, 11), 0);
  io::Close(in);
  EXPECT_LT(io::OpenRead(P("missing")), 0);
  EXPECT_EQ(errno, ENOENT);

  std::uint64_t d1 = 0, i1 = 0, d2 = 0, i2 = 0;
  ASSERT_EQ(io::MakeFolder(P("sub")), 0);
  ASSERT_TRUE(io::Identity(P("sub"), d1, i1));
  ASSERT_TRUE(io::Identity(dir_.path(), d2, i2));
  EXPECT_NE(std::make_pair(d1, i1), std::make_pair(d2, i2));
}

TEST_F(FilesWin, CallsRelativeToAnOpenFolder) {
  const int root = io::OpenFolder(dir_.path());
  ASSERT_GE(root, 0);
  EXPECT_LT(io::OpenFolder(P("missing")), 0);
  ASSERT_EQ(io::MakeFolderAt(root, "texture"), 0);
  EXPECT_EQ(io::MakeFolderAt(root, "texture"), -1);
  EXPECT_EQ(errno, EEXIST);
  const int sub = io::OpenSubfolderAt(root, "texture");
  ASSERT_GE(sub, 0);

  const int f = io::CreateNewAt(sub, ".part");
  ASSERT_GE(f, 0);
  io::Write(f, "abc", 3);
  io::Close(f);
  EXPECT_EQ(io::KindAt(sub, ".part"), io::Kind::File);
  EXPECT_EQ(io::KindAt(sub, "thumbnail.jpg"), io::Kind::Missing);
  EXPECT_EQ(io::KindAt(root, "texture"), io::Kind::Other);
  EXPECT_LT(io::OpenSubfolderAt(sub, ".part"), 0);  // a file is no folder

  // Names Windows cannot hold, or that would open a stream or leave the folder, are refused.
  for (const char* bad : {"a:b", "..", "x\\y", "q?", ""}) {
    EXPECT_LT(io::CreateNewAt(sub, bad), 0) << bad;
    EXPECT_EQ(errno, EINVAL) << bad;
  }

  ASSERT_EQ(io::RenameAt(sub, ".part", "thumbnail.jpg", false), 0);
  const int g = io::CreateNewAt(sub, ".part");
  ASSERT_GE(g, 0);
  io::Close(g);
  EXPECT_EQ(io::RenameAt(sub, ".part", "thumbnail.jpg", false), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(io::RenameAt(sub, ".part", "thumbnail.jpg", true), 0);
  EXPECT_EQ(Get(P("texture\\thumbnail.jpg")), "");
  EXPECT_EQ(io::RemoveAt(sub, "thumbnail.jpg"), 0);
  EXPECT_EQ(io::KindAt(sub, "thumbnail.jpg"), io::Kind::Missing);
  io::Close(sub);
  io::Close(root);
}

TEST_F(FilesWin, ReplaceOfATargetOpenElsewhere) {
  Put(P("a.svt"), "old");
  Put(P("a.tmp"), "new");
  {
    OpenElsewhere reader(P("a.svt"));
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(io::Replace(P("a.tmp"), P("a.svt")), -1);
    EXPECT_EQ(errno, EBUSY);
  }
  EXPECT_EQ(Get(P("a.svt")), "old");
  EXPECT_EQ(io::Replace(P("a.tmp"), P("a.svt")), 0);
  EXPECT_EQ(Get(P("a.svt")), "new");
  EXPECT_TRUE(files::NativeNameFromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD") ==
              "caf\xE9 \x80 ?");
}

// The temporary-file lock of the archive writer: one byte far past the data, so a second
// locker is refused while a reader still reads; freed when its descriptor closes.
TEST_F(FilesWin, LockOnAnOpenFile) {
  const int root = io::OpenFolder(dir_.path());
  ASSERT_GE(root, 0);
  const int writer = io::CreateNewAt(root, ".a.tmp");
  ASSERT_GE(writer, 0);
  ASSERT_EQ(io::Write(writer, "data", 4), 4);
  ASSERT_EQ(io::TryLock(writer), 0);
  EXPECT_TRUE(io::IsLinked(writer));

  const int other = io::OpenReadAt(root, ".a.tmp");
  ASSERT_GE(other, 0);
  EXPECT_EQ(io::TryLock(other), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  char buf[4] = {};
  EXPECT_EQ(io::ReadAt(other, buf, 4, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "data");
  io::Close(writer);
  EXPECT_EQ(io::TryLock(other), 0);
  // Removed while open and locked, as the sweep does (Wine reports no pending delete, so
  // IsLinked stays true here until the close).
  EXPECT_EQ(io::RemoveAt(root, ".a.tmp"), 0);
  io::Close(other);
  EXPECT_EQ(io::KindAt(root, ".a.tmp"), io::Kind::Missing);

  EXPECT_LT(io::OpenReadAt(root, "missing"), 0);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(io::MakeFolderAt(root, "sub"), 0);
  EXPECT_LT(io::OpenReadAt(root, "sub"), 0);  // a folder does not open as a file
  EXPECT_EQ(io::SyncOpenFolder(root), 0);
  io::Close(root);
}

TEST_F(FilesWin, CanonicalPathsAndFreeSpace) {
  ASSERT_EQ(io::MakeFolder(P("Sub")), 0);
  Put(P("Sub\\f.bmp"), "x");
  const std::string root = io::CanonicalPath(dir_.path());
  ASSERT_FALSE(root.empty());
  EXPECT_FALSE(files::IsPathDelimiter(root.back()));
  EXPECT_EQ(io::CanonicalPath(P("Sub\\")), root + "\\Sub");
  EXPECT_EQ(io::CanonicalPath(P("Sub\\..\\Sub/f.bmp")), root + "\\Sub\\f.bmp");
  EXPECT_EQ(io::CanonicalPath(P("missing")), "");
  EXPECT_EQ(io::CanonicalPath(root.substr(0, 3)), root.substr(0, 3));  // a drive keeps its "\"
  EXPECT_FALSE(io::IsLink(P("Sub")));
  EXPECT_FALSE(io::IsLink(P("Sub\\f.bmp")));

  std::uint64_t free = 0;
  EXPECT_TRUE(io::FreeSpace(dir_.path(), free));
  EXPECT_GT(free, 0u);
  EXPECT_TRUE(io::FreeSpace(P("Sub\\"), free));
  EXPECT_FALSE(io::FreeSpace(P("missing"), free));
}

// A thumbnail's stamp comes from one handle: the file index and volume serial stay over a write
// in place, the size and last-write time follow it; a rename keeps the identity, a new file
// of the same name has another; a folder has no stamp.
TEST_F(FilesWin, StatusFromTheHandle) {
  const std::string path = P("thumbnail.jpg");
  Put(path, "abc");
  io::Status first;
  ASSERT_TRUE(io::StatusOf(path, first));
  EXPECT_EQ(first.size, 3u);
  EXPECT_NE(first.device, 0u);
  EXPECT_EQ(first.fileId, first.inode ^ (first.device << 32));
  // Last-write time in nanoseconds since 1970: within a day of now.
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LT(std::llabs(now - first.modifiedNs), 86400LL * 1000000000);

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::SetFilePointer(h, 0, nullptr, FILE_END);
  ASSERT_TRUE(::WriteFile(h, "defg", 4, &written, nullptr));
  ::CloseHandle(h);
  io::Status inPlace;
  ASSERT_TRUE(io::StatusOf(path, inPlace));
  EXPECT_EQ(inPlace.fileId, first.fileId);
  EXPECT_EQ(inPlace.size, 7u);
  EXPECT_GT(inPlace.modifiedNs, first.modifiedNs);

  ASSERT_TRUE(::MoveFileW(Wide(path).c_str(), Wide(P("moved.jpg")).c_str()));
  io::Status moved;
  ASSERT_TRUE(io::StatusOf(P("moved.jpg"), moved));
  EXPECT_EQ(moved.fileId, first.fileId);
  Put(path, "abc");
  io::Status fresh;
  ASSERT_TRUE(io::StatusOf(path, fresh));
  EXPECT_NE(fresh.fileId, first.fileId);

  io::Status none;
  EXPECT_FALSE(io::StatusOf(dir_.path(), none));
  EXPECT_FALSE(io::StatusOf(P("missing.jpg"), none));
}

// The cache folder's turn: a second holder is refused until the first lets go.
TEST_F(FilesWin, FolderLockTakesTurns) {
  const int first = io::OpenFolderLock(dir_.path());
  ASSERT_GE(first, 0);
  const int second = io::OpenFolderLock(dir_.path() + "\\");
  ASSERT_GE(second, 0);
  EXPECT_EQ(io::TryLock(first), 0);
  EXPECT_EQ(io::TryLock(second), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  io::Close(first);
  EXPECT_EQ(io::TryLock(second), 0);
  io::Close(second);
  EXPECT_LT(io::OpenFolderLock(P("no such folder")), 0);
}

TEST(FilesWinThreads, PriorityBelowNormal) {
  int seen = 0;
  std::thread([&seen] {
    io::LowerThreadPriority(5, false);
    io::NameThread("a name longer than fifteen bytes");
    seen = ::GetThreadPriority(::GetCurrentThread());
  }).join();
  EXPECT_EQ(seen, THREAD_PRIORITY_BELOW_NORMAL);
}
