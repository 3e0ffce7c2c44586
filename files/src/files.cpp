#include "hb/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace hb::files {
namespace {

std::mutex g_faultMutex;
std::function<bool(const std::string&)> g_fault;

// Next code point of UTF-8 text. Bytes that do not form a valid sequence stand for
// themselves in the low-surrogate block, so any byte string still orders totally.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) { need = 1; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { need = 2; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { need = 3; cp = b0 & 0x07; min = 0x10000; }
  if (need > 0 && i + need < s.size()) {
    bool ok = true;
    char32_t v = cp;
    for (int k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) { ok = false; break; }
      v = (v << 6) | (b & 0x3F);
    }
    if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
      i += static_cast<std::size_t>(need) + 1;
      return v;
    }
  }
  ++i;
  return 0xDC00 + b0;
}

// Upper case as the NTFS up-case table has it for the scripts aircraft names use
// (Latin, Greek, Cyrillic); other characters stay as they are.
char32_t Upper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return 0x39C;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs capital/small at even/odd, except the ranges shifted by one.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// Where the character sorts in UTF-16 code-unit order, as NTFS compares names.
std::uint32_t SortKey(char32_t c) {
  if (c >= 0xE000 && c <= 0xFFFF) return c + 0x200000;
  return c;
}

int CompareFolded(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const std::uint32_t ka = SortKey(Upper(NextCodePoint(a, i)));
    const std::uint32_t kb = SortKey(Upper(NextCodePoint(b, j)));
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Upper() keeps the UTF-8 length of every character, so names of other lengths never match.
bool SameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareFolded(a, b) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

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

WriteError::WriteError(std::string path, const std::string& reason)
    : std::runtime_error("Cannot write file " + path + ": " + reason), path_(std::move(path)) {}

bool NtfsNameLess(std::string_view a, std::string_view b) {
  const int c = CompareFolded(a, b);
  if (c != 0) return c < 0;
  return a < b;
}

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
    struct stat st;
    // stat follows links: a link to a folder is a folder, and the ids are the target's.
    if (::fstatat(dfd, n, &st, 0) == 0 || ::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.isDir = S_ISDIR(st.st_mode);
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

std::optional<std::string> ResolveCaseInsensitive(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Most paths are spelled right: one lstat answers them (every folder on the way exists).
  if (Exists(path)) return path;
  std::vector<std::string> parts;
  {
    std::size_t from = 0;
    while (from <= path.size()) {
      const std::size_t slash = path.find('/', from);
      const std::size_t to = slash == std::string::npos ? path.size() : slash;
      if (to > from) parts.emplace_back(path.substr(from, to - from));
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
  }
  std::string current = path.front() == '/' ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    // On the way down (and before a trailing '/') only folders will do.
    const bool anyKind = k + 1 == parts.size() && path.back() != '/';
    const std::string exact = Join(current, part);
    const bool exactFits = anyKind ? Exists(exact) : IsFolder(exact);
    if (exactFits || part == "." || part == "..") {
      current = exact;
      continue;
    }
    // Names only: a stat per entry of a big folder would cost more than the match.
    std::vector<std::string> matches;
    if (DIR* dir = ::opendir(current.empty() ? "." : current.c_str())) {
      while (dirent* e = ::readdir(dir)) {
        if (SameFolded(e->d_name, part)) matches.emplace_back(e->d_name);
      }
      ::closedir(dir);
    }
    std::sort(matches.begin(), matches.end(), NtfsNameLess);
    std::optional<std::string> found;
    for (const std::string& m : matches) {
      if (anyKind || IsFolder(Join(current, m))) {
        found = m;
        break;
      }
    }
    if (!found) return std::nullopt;
    current = Join(current, *found);
  }
  if (parts.empty()) return current.empty() ? std::nullopt : std::optional<std::string>(current);
  if (path.back() == '/') current.push_back('/');
  return current;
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

void AtomicWriteFile(const std::string& path, std::string_view bytes) {
  {
    std::function<bool(const std::string&)> fault;
    {
      std::lock_guard<std::mutex> lock(g_faultMutex);
      fault = g_fault;
    }
    if (fault && !fault(path)) throw WriteError(path, ErrorText(EACCES));
  }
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

  std::string tmp = FolderPart(target) + "." + FileNamePart(target) + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) throw WriteError(path, ErrorText(errno));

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
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* keep ours */ }
  } else {
    mode = 0666 & ~CurrentUmask();
  }
  // Mounted Windows drives (vfat, ntfs-3g) may refuse mode changes; the bytes matter more.
  if (::fchmod(fd, mode) != 0) { /* keep mkstemp's mode */ }
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw WriteError(path, ErrorText(err));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw WriteError(path, ErrorText(err));
  }
  // Make the rename itself durable; a folder that cannot be synced is no failure of the write.
  const std::string folder = FolderPart(target);
  const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void SetWriteFaultForTesting(std::function<bool(const std::string& path)> allow) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = std::move(allow);
}

bool WriteAllowed(const std::string& path) {
  std::function<bool(const std::string&)> fault;
  {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    fault = g_fault;
  }
  return !fault || fault(path);
}

std::string FolderPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace hb::files
