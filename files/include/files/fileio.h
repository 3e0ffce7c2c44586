#pragma once
// Descriptor-level file access with one shape on every platform, for code that streams
// (the archive writer, the svt tool). POSIX calls on Linux; on Windows the Win32 API behind
// C runtime descriptors, with 8-bit paths as files.h says. Every call that can fail
// returns -1 (or false) and sets errno, so callers report failures the same way everywhere.
#include <cstddef>
#include <cstdint>
#include <string>

namespace hb::files::io {

// Opens an existing file for reading. Never blocks (a FIFO or device opens, and IsRegular
// then refuses it), never becomes the controlling terminal, is not inherited by children.
int OpenRead(const std::string& path);
// Creates a new file for writing; fails with EEXIST when the name is taken.
int CreateNew(const std::string& path);
// An open folder, for the *At calls below.
int OpenFolder(const std::string& path);
// Opens `name` in an open folder for reading; never blocks, fails on a link.
int OpenReadAt(int dirFd, const std::string& name);

// True for an open regular file; *size gets its length.
bool IsRegular(int fd, std::uint64_t* size);

// As pread/write/pwrite: bytes moved, 0 at the end, -1 on failure. Positional reads and
// writes leave the file position alone, so several threads may read one descriptor.
std::ptrdiff_t ReadAt(int fd, void* buf, std::size_t size, std::uint64_t offset);
std::ptrdiff_t Write(int fd, const void* buf, std::size_t size);
std::ptrdiff_t WriteAt(int fd, const void* buf, std::size_t size, std::uint64_t offset);
int Sync(int fd);  // data on the disk
// Takes an exclusive lock on an open file without waiting: -1 (EWOULDBLOCK) when another
// descriptor holds it. Held until the descriptor is closed, and freed when its process dies,
// so a free lock on a temporary says its writer is gone. Locks nothing anyone reads or writes.
int TryLock(int fd);
// True while the open file still has a name (no one removed it since it was opened).
bool IsLinked(int fd);
int Close(int fd);
int Duplicate(int fd);
// Starts write-back of a written range without waiting (a hint; nothing where unsupported).
void StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length);
// Gives `fd` the permission bits of the existing file `like` (nothing where there are none).
void CopyPermissions(int fd, const std::string& like);

// Moves `from` over `to` in one step. Windows: a target open elsewhere is retried for a
// moment, then refused (EBUSY); the target is never truncated or half replaced.
int Replace(const std::string& from, const std::string& to);
int Remove(const std::string& path);
// Makes a rename in `folder` durable (nothing where a rename is durable by itself).
void SyncFolder(const std::string& folder);
// The same for a folder open as `dirFd`; 0 when done or not needed.
int SyncOpenFolder(int dirFd);

// The path with every link resolved, absolute, without a trailing delimiter (a drive or file
// system root keeps its own); empty when it cannot be resolved.
std::string CanonicalPath(const std::string& path);
// What `path` names, links resolved, from one open: its canonical path (as CanonicalPath) and
// whether it is a regular file (not a folder, pipe or device). False when it cannot be opened.
bool ResolvePath(const std::string& path, std::string& canonical, bool& regular);
// True when `path` itself is a link (a symbolic link; on Windows any reparse point).
bool IsLink(const std::string& path);
// Bytes an unprivileged writer may still put on the file system holding `path`.
bool FreeSpace(const std::string& path, std::uint64_t& bytes);

// Identity of what a path names (links followed), for loop detection.
bool Identity(const std::string& path, std::uint64_t& device, std::uint64_t& inode);

// Relative to an open folder, links in `name` never followed.
int MakeFolderAt(int dirFd, const std::string& name);     // EEXIST when something is there
int OpenSubfolderAt(int dirFd, const std::string& name);  // fails on a link or a non-folder
int CreateNewAt(int dirFd, const std::string& name);
int RemoveAt(int dirFd, const std::string& name);
// Removes an empty folder (or a link of that name, never what it points to).
int RemoveFolderAt(int dirFd, const std::string& name);
enum class Kind { Missing, File, Link, Other };
Kind KindAt(int dirFd, const std::string& name);
// Renames within one folder; without `replace` an existing `to` is refused (EEXIST).
int RenameAt(int dirFd, const std::string& from, const std::string& to, bool replace);
// Creates a folder (EEXIST when it is there).
int MakeFolder(const std::string& path);
// Removes an empty folder.
int RemoveFolder(const std::string& path);

// What a file's stamp is made of, read through one handle (links followed): its identity
// (device and inode; on Windows the volume serial and the file index), size, last write and
// last change of the file's record (ctime; NTFS keeps its own change time). False for
// anything that is no regular file.
struct Status {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // One number for the file in a stamp: the inode; on Windows the file index with the volume
  // serial folded in (the same index on another volume is another file).
  std::uint64_t fileId = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // since 1970, in nanoseconds
  std::int64_t changedNs = 0;
};
bool StatusOf(const std::string& path, Status& status);

// Takes turns on a folder between processes: an open handle whose TryLock is the turn (the
// folder itself on Linux; on Windows, where folders take no byte-range locks, a file
// "folder.lock" inside it, made when missing). -1 when it cannot be opened.
int OpenFolderLock(const std::string& folder);
// True for the name of the file OpenFolderLock makes inside a folder (never on Linux).
bool IsFolderLockFile(const std::string& name);

// Puts the calling thread below the UI thread: `by` steps of niceness above its own (or at
// `by` when not relative), at most 19; on Windows one priority class step below normal.
void LowerThreadPriority(int by, bool relative);
// A name for the calling thread in debuggers and process lists (at most 15 bytes kept).
void NameThread(const char* name);
// Gives the heap's free pages back to the system (where the allocator keeps them).
void ReleaseFreeMemory();

int ProcessId();
// When the process `pid` started, in the platform's own unit; 0 when no such process runs (or
// the time cannot be told). With the id it names one process for good: ids are reused.
std::uint64_t ProcessStartTime(int pid);
bool IsTerminal(int fd);
std::string ErrorText(int err);

}  // namespace hb::files::io
