#pragma once
// File-system helpers shared by the program, the archive library and the tools (no Qt).
// Paths are 8-bit file-name text: UTF-8 with '/' on Linux; UTF-8 with '\' (or '/') on
// Windows, where the helpers convert to UTF-16 for the wide Win32 calls (bytes that are no UTF-8
// are read as the ANSI code page; svt32.dll and svt.exe speak the ANSI code page throughout).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hb::files {

// A write the file system refused. what() names the file and says it cannot be written.
class WriteError : public std::runtime_error {
 public:
  WriteError(std::string path, const std::string& reason);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct DirEntry {
  std::string name;
  bool isDir = false;        // a link to a folder counts as a folder
  std::uint64_t device = 0;  // of the target, for loop detection (folders only)
  std::uint64_t inode = 0;
  // Neither a regular file nor a folder once links are followed (a FIFO, device or socket), or
  // a link that leads nowhere or loops: nothing that could be read as a file.
  bool special = false;
};

// Name order of an NTFS listing: names compared upper-cased (ties by raw bytes),
// so listings are the same on every file system.
bool NtfsNameLess(std::string_view a, std::string_view b);

// A name as names are compared ignoring letter case (the NTFS up-case table NtfsNameLess uses):
// two names differ only in letter case when their folded forms are equal.
std::u32string FoldedName(std::string_view name);

// Why Windows (and Wine, and so the simulator) would refuse one path component as a file or
// folder name, or would store it under another name: a device name (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, CONIN$, CONOUT$, with or without an extension), one of < > : " | ? *,
// or a trailing dot or blank. Empty when it is fine. Shared by the archive reader and the
// install.
std::string WindowsNameProblem(std::string_view component);

// Every entry of a folder except "." and "..", hidden ones included, in NTFS order.
// A folder that does not exist or cannot be listed gives an empty list.
std::vector<DirEntry> ListDirectory(const std::string& folder);

// Finds an existing path whose components equal those of `path` ignoring letter case
// (aircraft come from a case-insensitive platform: Aircraft.CFG, Texture.red/Thumbnail.JPG).
// An exact match is preferred; otherwise the first match in NTFS order. Components before
// the last (and a last one followed by '/') match folders only. A trailing '/' is kept.
// Returns the path as spelled on disk, or nullopt when nothing matches.
// known: the names in a folder as listed moments ago (true when it filled them), asked before
// a folder is listed again.
using KnownNames = std::function<bool(const std::string& folder, std::vector<std::string>& names)>;
std::optional<std::string> ResolveCaseInsensitive(const std::string& path,
                                                  const KnownNames& known = {});

bool IsFile(const std::string& path);     // an existing regular file (links followed)
bool IsFolder(const std::string& path);   // an existing folder

// Bound of every whole-file read: far above any real aircraft.cfg (a few hundred KB),
// airlines.cfg or thumbnail (a few MB), and low enough that a sparse or hostile file
// cannot exhaust memory.
inline constexpr std::uint64_t kReadLimit = 64ull << 20;

// Reads a whole regular file of at most `limit` bytes; nullopt when it cannot be opened or
// read, is no regular file (a pipe, device or folder: the open never blocks), or is larger.
std::optional<std::string> ReadFile(const std::string& path, std::uint64_t limit = kReadLimit);

// A checked write found the file other than its caller last read it; nothing was written.
class ChangedError : public WriteError {
 public:
  explicit ChangedError(std::string path);
};

// What a checked write is told just before it replaces the file, under the file's lock: the
// bytes the file holds now (nullopt when it is gone or cannot be read). False: do not write.
using WriteCheck = std::function<bool(const std::optional<std::string>& now)>;

// Writes bytes to a temporary file in the same folder, flushes it and renames it over
// `path`. On any failure the old file stays as it was, the temporary is removed and
// WriteError is thrown. Keeps the permission bits (and, where allowed, the owner) of an
// existing file; a link is written through to its target and stays a link; a file without
// write permission is refused as a write in place would be.
// Every write of a file holds its FileLock, so with `unchanged` the check and the rename are
// one step for every writer of this program: a refusing check throws ChangedError. The
// temporaries a killed writer left in the folder go first (OwnedName: provably ours only).
void AtomicWriteFile(const std::string& path, std::string_view bytes,
                     const WriteCheck& unchanged = {});

// The program's own lock of one file, across its processes: an empty hidden file beside it
// (".<name>.hblock-<check>"), locked (flock on POSIX, LockFileEx on Windows) and removed at
// release. A writer killed leaves it free, to be taken or swept. Waits while another holds it,
// then throws WriteError. Where no lock file can be made (a folder that cannot be written) it
// holds nothing, and the write it guards fails or not on its own terms.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  std::string lockPath_;
  int fd_ = -1;
};
// Test seam: how long a FileLock waits for another holder (default 30 s).
void SetLockWaitForTesting(int milliseconds);

// Names of what the program makes and fills before it puts it in place (temporary files, the
// staging folders of an install): "<prefix><pid>-<start>-<n>-<check>", where <pid> and <start>
// name the making process (io::ProcessStartTime) and <check> is a check value of the rest, so a
// user's file of a similar name is never taken for one.
std::string OwnedName(std::string_view prefix, unsigned n);
enum class Owner { NotOurs, Running, Gone };
// Whose `name` is: NotOurs unless it is an OwnedName whose prefix ends in `mark` (and begins
// with it when `atStart`); Gone when its maker no longer runs (a start it could not tell
// counts as running).
Owner OwnerOf(std::string_view name, std::string_view mark, bool atStart = false);
// The staging folders of an install begin so; a catalogue never lists what is below one.
inline constexpr std::string_view kStagingMark = ".hangarbook-install-";
bool IsStagingName(std::string_view name);

// Test seam: when set, called before each atomic write; returning false makes that
// write fail as a refused write would (CI runs as root, where permission bits refuse nothing).
void SetWriteFaultForTesting(std::function<bool(const std::string& path)> allow);
// The same seam asked by writers outside this unit (archive extraction): false = refuse.
bool WriteAllowed(const std::string& path);

bool IsPathDelimiter(char c);  // '/' on Linux; '\' and '/' on Windows
char PathDelimiter();          // the one written between components

// UTF-8 text as this process's file-name text: unchanged, except in an ANSI tool on Windows
// (a character the code page lacks becomes '?', which no file name holds).
std::string NativeNameFromUtf8(std::string_view utf8);

// For svt32.dll and svt.exe on Windows, whose callers hand over and expect ANSI code page
// text: every path of the process is that text from then on. Called once, first. Nothing on
// Linux.
void UseAnsiPathText();
// A path for svt32.dll: on Windows the system's ANSI code page, through the short 8.3 form
// where a name has a character outside it (and the volume keeps short names); else unchanged.
std::string AnsiPathOf(const std::string& path);
// What svt32.dll hands back (the ANSI code page on Windows) as this process's path text.
std::string PathFromAnsi(std::string_view ansi);
// A path as std::filesystem takes it (on Windows its narrow strings are the ANSI code page).
std::filesystem::path FsPath(const std::string& path);

// The path itself when it is absolute, otherwise made absolute against the current folder.
std::string AbsolutePath(const std::string& path);

// Folder part of a path including its trailing delimiter, or empty.
std::string FolderPart(std::string_view path);
std::string FileNamePart(std::string_view path);

}  // namespace hb::files
