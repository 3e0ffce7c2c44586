// File helpers on POSIX: listing, reads, atomic writes and descriptor access.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files/fileio.h"
#include "files/files.h"
#include "files_internal.h"

namespace hb::files {
namespace {

std::string ErrorText(int err) { return std::strerror(err); }

// The process's file-creation mask. umask() can only be read by setting it, and for that moment
// every file another thread creates (Qt's, the web engine's) would get the mask 0; the kernel
// shows it in /proc instead. Without /proc: the common 022.
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}

}  // namespace

namespace detail {

char32_t NextNameChar(std::string_view s, std::size_t& i) { return NextUtf8Char(s, i); }

bool IsDelimiter(char c) { return c == '/'; }
char Delimiter() { return '/'; }
std::size_t RootLength(std::string_view path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
      out.emplace_back(n);
    }
    ::closedir(dir);
  }
  return out;
}

}  // namespace detail

std::vector<DirEntry> ListDirectory(const std::string& folder) {
  std::vector<DirEntry> out;
  const std::string base = folder.empty() ? std::string(".") : folder;
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return out;
  const int dfd = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    DirEntry entry;
    entry.name = n;
    // A plain file needs no look: the listing says what it is (most entries are files).
    if (e->d_type == DT_REG) {
      out.push_back(std::move(entry));
      continue;
    }
    struct stat st;
    // stat follows links: a link to a folder is a folder, and the ids are the target's.
    if (::fstatat(dfd, n, &st, 0) == 0) {
      entry.isDir = S_ISDIR(st.st_mode);
      entry.special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
      entry.device = static_cast<std::uint64_t>(st.st_dev);
      entry.inode = static_cast<std::uint64_t>(st.st_ino);
    } else if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.special = true;  // a link that leads nowhere, or loops
      entry.device = static_cast<std::uint64_t>(st.st_dev);
      entry.inode = static_cast<std::uint64_t>(st.st_ino);
    }
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(),
            [](const DirEntry& x, const DirEntry& y) { return NtfsNameLess(x.name, y.name); });
  return out;
}

std::string NativeNameFromUtf8(std::string_view utf8) { return std::string(utf8); }
void UseAnsiPathText() {}
std::string AnsiPathOf(const std::string& path) { return path; }
std::string PathFromAnsi(std::string_view ansi) { return std::string(ansi); }
std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(path); }

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code ec;
  const auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  return ec ? path : abs.string();
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> ReadFile(const std::string& path, std::uint64_t limit) {
  // O_NONBLOCK: opening a FIFO or device must not wait for a writer; only regular files
  // are read, so the flag changes nothing for the reads themselves.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // A file that grows while it is read is still held to the bound.
    if (data.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return std::nullopt;
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

void AtomicWriteFile(const std::string& path, std::string_view bytes, const WriteCheck& unchanged) {
  detail::CheckWriteFault(path);
  if (path.empty() || path.back() == '/') throw WriteError(path, ErrorText(EISDIR));

  // Write through a link to its target, so the link itself stays a link.
  std::string target = path;
  struct stat lst;
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }

  struct stat old;
  const bool hadOld = ::stat(target.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) throw WriteError(path, ErrorText(EISDIR));
  // A file the user made read-only stays untouched, as a write in place would leave it.
  if (hadOld && ::access(target.c_str(), W_OK) != 0) throw WriteError(path, ErrorText(errno));

  const FileLock lock(target);
  const std::string folder = FolderPart(target);
  detail::RemoveStaleTemporaries(folder);
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = folder + detail::TemporaryName(FileNamePart(target), counter++);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw WriteError(path, ErrorText(errno));
  // Held while it is written: a free one whose writer is gone is left over.
  ::flock(fd, LOCK_EX | LOCK_NB);

  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw WriteError(path, ErrorText(err));
  };

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }

  mode_t mode;
  if (hadOld) {
    mode = old.st_mode & 07777;
    // Keep the owner when root rewrites someone's file; not being allowed is no failure.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* keep ours */
    }
  } else {
    mode = 0666 & ~CurrentUmask();
  }
  // Mounted Windows drives (vfat, ntfs-3g) may refuse mode changes; the bytes matter more.
  if (::fchmod(fd, mode) != 0) { /* keep mkstemp's mode */
  }
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw WriteError(path, ErrorText(err));
  }
  try {
    detail::CheckUnchanged(target, unchanged);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw WriteError(path, ErrorText(err));
  }
  // Make the rename itself durable; a folder that cannot be synced is no failure of the write.
  const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

namespace io {

int OpenRead(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

int CreateNew(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int OpenFolder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int OpenReadAt(int dirFd, const std::string& name) {
  return ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool IsRegular(int fd, std::uint64_t* size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_size < 0) {
    errno = EINVAL;
    return false;
  }
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::ptrdiff_t ReadAt(int fd, void* buf, std::size_t size, std::uint64_t offset) {
  return ::pread(fd, buf, size, static_cast<off_t>(offset));
}

std::ptrdiff_t Write(int fd, const void* buf, std::size_t size) { return ::write(fd, buf, size); }

std::ptrdiff_t WriteAt(int fd, const void* buf, std::size_t size, std::uint64_t offset) {
  return ::pwrite(fd, buf, size, static_cast<off_t>(offset));
}

int Sync(int fd) { return ::fsync(fd); }
int Close(int fd) { return ::close(fd); }

int TryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }

bool IsLinked(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}
int Duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length) {
#ifdef __linux__
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)length;
#endif
}

void CopyPermissions(int fd, const std::string& like) {
  struct stat old {};
  if (::stat(like.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) { /* keep the new file's mode */
    }
  }
}

int Replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}
int Remove(const std::string& path) { return ::unlink(path.c_str()); }

void SyncFolder(const std::string& folder) {
  const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

int SyncOpenFolder(int dirFd) { return ::fsync(dirFd); }

std::string CanonicalPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  std::free(real);
  return out;
}

bool ResolvePath(const std::string& path, std::string& canonical, bool& regular) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  canonical = CanonicalPath(path);
  regular = S_ISREG(st.st_mode);
  return true;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool FreeSpace(const std::string& path, std::uint64_t& bytes) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return false;
  bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

bool Identity(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  device = static_cast<std::uint64_t>(st.st_dev);
  inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

int MakeFolderAt(int dirFd, const std::string& name) {
  return ::mkdirat(dirFd, name.c_str(), 0777);
}

int OpenSubfolderAt(int dirFd, const std::string& name) {
  return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int CreateNewAt(int dirFd, const std::string& name) {
  return ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int RemoveAt(int dirFd, const std::string& name) { return ::unlinkat(dirFd, name.c_str(), 0); }

int RemoveFolderAt(int dirFd, const std::string& name) {
  if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0) return 0;
  // A link where the folder was: the link goes, never its target.
  return errno == ENOTDIR ? ::unlinkat(dirFd, name.c_str(), 0) : -1;
}

int RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()); }

Kind KindAt(int dirFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::Other;
}

int RenameAt(int dirFd, const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::renameat(dirFd, from.c_str(), dirFd, to.c_str());
#ifdef RENAME_NOREPLACE
  if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A hard link refuses an existing name too.
  if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) return -1;
  ::unlinkat(dirFd, from.c_str(), 0);
  return 0;
}

int MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777); }

bool StatusOf(const std::string& path, Status& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.fileId = status.inode;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  status.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

int OpenFolderLock(const std::string& folder) { return OpenFolder(folder); }
bool IsFolderLockFile(const std::string&) { return false; }

void LowerThreadPriority(int by, bool relative) {
  const id_t self = id_t(::syscall(SYS_gettid));
  int nice = 0;
  if (relative) {
    errno = 0;
    nice = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0) return;
  }
  ::setpriority(PRIO_PROCESS, self, std::min(nice + by, 19));
}

void NameThread(const char* name) {
  char shortName[16] = {};
  std::strncpy(shortName, name, sizeof shortName - 1);
  ::pthread_setname_np(::pthread_self(), shortName);
}

void ReleaseFreeMemory() { ::malloc_trim(0); }

int ProcessId() { return static_cast<int>(::getpid()); }

std::uint64_t ProcessStartTime(int pid) {
  if (pid <= 0) return 0;
  // Field 22 of /proc/<pid>/stat, in clock ticks since boot; the command name before it is
  // in parentheses and may hold blanks, so the fields are counted from its closing one.
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return 0;
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  for (int field = 2; field < 22 && *p; ++p) {
    if (*p == ' ') ++field;
  }
  return std::strtoull(p, nullptr, 10);
}
bool IsTerminal(int fd) { return ::isatty(fd) == 1; }
std::string ErrorText(int err) { return std::strerror(err); }

}  // namespace io
}  // namespace hb::files
