// File helpers, the part every platform shares: name order, case-insensitive resolution and
// path parts. Listing, reading and writing live in files_posix.cpp and files_win.cpp.
#include "files/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "files/fileio.h"
#include "files_internal.h"

namespace hb::files {
namespace {

std::mutex g_faultMutex;
std::function<bool(const std::string&)> g_fault;
std::atomic<int> g_lockWaitMs{30000};

constexpr std::string_view kTemporaryMark = ".hbtmp-";
constexpr std::string_view kLockMark = ".hblock-";
// Name parts kept of a long file name: the rest of a name must fit the 255 bytes of a name.
constexpr std::size_t kNameKept = 180;

// FNV-1a, salted: the check field of an owned name.
std::string CheckOf(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (char c : std::string_view("hangarbook owned "))
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  static const char* hex = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, h >>= 4) out[std::size_t(i)] = hex[h & 15];
  return out;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string LockName(std::string_view name) {
  const std::string base = "." + std::string(name.substr(0, kNameKept)) + std::string(kLockMark);
  return base + CheckOf(base);
}

bool IsLockName(std::string_view name) {
  const std::size_t mark = name.rfind(kLockMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos) return false;
  const std::size_t from = mark + kLockMark.size();
  return name.size() - from == 8 && CheckOf(name.substr(0, from)) == name.substr(from);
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
    const std::uint32_t ka = SortKey(Upper(detail::NextNameChar(a, i)));
    const std::uint32_t kb = SortKey(Upper(detail::NextNameChar(b, j)));
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Upper() keeps the encoded length of every character (UTF-8 and single-byte code pages
// alike), so names of other lengths never match.
bool SameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareFolded(a, b) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (detail::IsDelimiter(folder.back())) return folder + name;
  return folder + detail::Delimiter() + name;
}

}  // namespace

namespace detail {

// Next code point of UTF-8 text. Bytes that do not form a valid sequence stand for
// themselves in the low-surrogate block, so any byte string still orders totally.
char32_t NextUtf8Char(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    min = 0x10000;
  }
  if (need > 0 && i + need < s.size()) {
    bool ok = true;
    char32_t v = cp;
    for (int k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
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

void CheckWriteFault(const std::string& path) {
  std::function<bool(const std::string&)> fault;
  {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    fault = g_fault;
  }
  if (fault && !fault(path)) throw WriteError(path, "Permission denied");
}

}  // namespace detail

WriteError::WriteError(std::string path, const std::string& reason)
    : std::runtime_error("Cannot write file " + path + ": " + reason), path_(std::move(path)) {}

ChangedError::ChangedError(std::string path)
    : WriteError(std::move(path), "it changed since it was read") {}

std::string OwnedName(std::string_view prefix, unsigned n) {
  // Asked each time: a process made by fork() is another writer than its parent.
  static std::mutex mutex;
  static int knownPid = 0;
  static std::uint64_t knownStart = 0;
  const int pid = io::ProcessId();
  std::uint64_t start = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (pid != knownPid) {
      knownPid = pid;
      knownStart = io::ProcessStartTime(pid);
    }
    start = knownStart;
  }
  const std::string name = std::string(prefix) + std::to_string(pid) + "-" + std::to_string(start) +
                           "-" + std::to_string(n);
  return name + "-" + CheckOf(name);
}

Owner OwnerOf(std::string_view name, std::string_view mark, bool atStart) {
  const std::size_t at =
      atStart ? (name.substr(0, mark.size()) == mark ? 0 : name.npos) : name.rfind(mark);
  if (at == std::string_view::npos || mark.empty()) return Owner::NotOurs;
  std::string_view rest = name.substr(at + mark.size());
  std::string_view f[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t dash = rest.find('-');
    if (i < 3 && dash == std::string_view::npos) return Owner::NotOurs;
    f[i] = i < 3 ? rest.substr(0, dash) : rest;
    if (i < 3) rest = rest.substr(dash + 1);
  }
  if (!AllDigits(f[0]) || !AllDigits(f[1]) || !AllDigits(f[2]) || f[0].size() > 9 ||
      f[1].size() > 19 || f[3].size() != 8)
    return Owner::NotOurs;
  if (CheckOf(name.substr(0, name.size() - 9)) != f[3]) return Owner::NotOurs;
  const int pid = std::atoi(std::string(f[0]).c_str());
  const std::uint64_t start = std::strtoull(std::string(f[1]).c_str(), nullptr, 10);
  if (start == 0) return Owner::Running;
  const std::uint64_t now = io::ProcessStartTime(pid);
  return now != 0 && now == start ? Owner::Running : Owner::Gone;
}

bool IsStagingName(std::string_view name) {
  return name.substr(0, kStagingMark.size()) == kStagingMark;
}

void SetLockWaitForTesting(int milliseconds) { g_lockWaitMs = milliseconds; }

FileLock::FileLock(const std::string& path) {
  lockPath_ = FolderPart(path) + LockName(FileNamePart(path));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(g_lockWaitMs.load());
  for (int attempt = 0;; ++attempt) {
    // Made if missing, then opened as any locker opens it (Windows: shared, so it can go
    // while open).
    const int made = io::CreateNew(lockPath_);
    if (made >= 0) {
      io::Close(made);
    } else if (errno == EACCES && attempt < 50) {
      // Windows: a lock file being let go (deleted, still open) refuses to be made for a moment.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    } else if (errno != EEXIST) {
      return;  // no lock file can be made here: nothing to hold
    }
    const int fd = io::OpenRead(lockPath_);
    if (fd < 0) {
      if (errno == ENOENT && attempt < 1000) continue;  // let go between the two calls
      return;
    }
    if (io::TryLock(fd) == 0) {
      // Still the file of that name: a holder removes it before letting go, so one that lost
      // its name was let go meanwhile, and the next one is made.
      if (io::IsLinked(fd)) {
        fd_ = fd;
        return;
      }
      io::Close(fd);
      continue;
    }
    const int err = errno;
    io::Close(fd);
    if (err != EWOULDBLOCK && err != EAGAIN) return;
    if (std::chrono::steady_clock::now() >= deadline)
      throw WriteError(path, "another writer of this program holds the file");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  // Removed while held, so a locker that opened it meanwhile sees it unlinked.
  io::Remove(lockPath_);
  io::Close(fd_);
}

namespace detail {

std::string TemporaryName(std::string_view name, unsigned n) {
  return OwnedName("." + std::string(name.substr(0, kNameKept)) + std::string(kTemporaryMark), n);
}

void RemoveStaleTemporaries(const std::string& folder) {
  std::vector<std::string> stale;
  for (std::string& name : ListNames(folder)) {
    if (name.empty() || name[0] != '.') continue;
    if (IsLockName(name) || OwnerOf(name, kTemporaryMark) == Owner::Gone)
      stale.push_back(std::move(name));
  }
  if (stale.empty()) return;
  const int dirFd = io::OpenFolder(folder.empty() ? std::string(".") : folder);
  if (dirFd < 0) return;
  for (const std::string& name : stale) {
    const int fd = io::OpenReadAt(dirFd, name);  // never through a link
    if (fd < 0) continue;
    std::uint64_t size = 0;
    // Free: nobody writes it or holds it. A lock file is empty; one with bytes is not ours.
    if (io::IsRegular(fd, &size) && (!IsLockName(name) || size == 0) && io::TryLock(fd) == 0)
      io::RemoveAt(dirFd, name);
    io::Close(fd);
  }
  io::Close(dirFd);
}

void CheckUnchanged(const std::string& path, const WriteCheck& check) {
  if (check && !check(ReadFile(path))) throw ChangedError(path);
}

}  // namespace detail

std::string WindowsNameProblem(std::string_view c) {
  if (c.find_first_of("<>:\"|?*") != std::string_view::npos) {
    return "name holds a character Windows forbids (< > : \" | ? *)";
  }
  if (!c.empty() && (c.back() == '.' || c.back() == ' ')) return "name ends with a dot or blank";
  // The device names stand for the device whatever follows the first dot, blanks before it too.
  std::string base(c.substr(0, c.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& ch : base) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  bool device = std::any_of(std::begin(kDevices), std::end(kDevices),
                            [&](const char* d) { return base == d; });
  if (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) {
    const std::string_view digit = std::string_view(base).substr(3);
    // 1-9, and the superscripts 1, 2, 3, which Windows takes as digits here (in Windows-1252
    // or in UTF-8).
    device = (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xB9" ||
             digit == "\xB2" || digit == "\xB3" || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
             digit == "\xC2\xB3";
  }
  if (device) return "name is a Windows device name (" + std::string(c) + ")";
  return {};
}

std::u32string FoldedName(std::string_view name) {
  std::u32string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size())
    out.push_back(static_cast<char32_t>(SortKey(Upper(detail::NextNameChar(name, i)))));
  return out;
}

bool NtfsNameLess(std::string_view a, std::string_view b) {
  const int c = CompareFolded(a, b);
  if (c != 0) return c < 0;
  return a < b;
}

std::optional<std::string> ResolveCaseInsensitive(const std::string& path, const KnownNames& known) {
  if (path.empty()) return std::nullopt;
  // Most paths are spelled right: one look answers them (every folder on the way exists).
  if (detail::Exists(path)) return path;
  const std::size_t rootLen = detail::RootLength(path);
  std::vector<std::string> parts;
  {
    std::size_t from = rootLen;
    while (from <= path.size()) {
      std::size_t to = from;
      while (to < path.size() && !detail::IsDelimiter(path[to])) ++to;
      if (to > from) parts.emplace_back(path.substr(from, to - from));
      if (to == path.size()) break;
      from = to + 1;
    }
  }
  const bool trailing = detail::IsDelimiter(path.back());
  std::string current = path.substr(0, rootLen);
  // Every folder on the way to the deepest one that exists as spelled matches exactly: start
  // there (usually a step or two up) rather than look at each from the root.
  std::size_t first = 0;
  {
    std::size_t end = path.size();
    while (end > rootLen && detail::IsDelimiter(path[end - 1])) --end;
    std::size_t kept = parts.size();
    while (kept > 0) {
      while (end > rootLen && !detail::IsDelimiter(path[end - 1])) --end;  // drop a part
      while (end > rootLen && detail::IsDelimiter(path[end - 1])) --end;
      --kept;
      if (kept == 0) break;
      if (IsFolder(path.substr(0, end))) {
        current = path.substr(0, end);
        first = kept;
        break;
      }
    }
  }
  for (std::size_t k = first; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    // On the way down (and before a trailing delimiter) only folders will do.
    const bool anyKind = k + 1 == parts.size() && !trailing;
    const std::string exact = Join(current, part);
    const bool exactFits = anyKind ? detail::Exists(exact) : IsFolder(exact);
    if (exactFits || part == "." || part == "..") {
      current = exact;
      continue;
    }
    // Names only: a look at every entry of a big folder would cost more than the match.
    std::vector<std::string> names;
    if (!known || !known(current, names)) names = detail::ListNames(current);
    std::vector<std::string> matches;
    for (std::string& n : names) {
      if (SameFolded(n, part)) matches.push_back(std::move(n));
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
  if (trailing) current.push_back(path.back());
  return current;
}

void SetWriteFaultForTesting(std::function<bool(const std::string& path)> allow) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = std::move(allow);
}

bool IsPathDelimiter(char c) { return detail::IsDelimiter(c); }
char PathDelimiter() { return detail::Delimiter(); }

bool WriteAllowed(const std::string& path) {
  std::function<bool(const std::string&)> fault;
  {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    fault = g_fault;
  }
  return !fault || fault(path);
}

std::string FolderPart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (detail::IsDelimiter(path[i - 1])) return std::string(path.substr(0, i));
  }
  return {};
}

std::string FileNamePart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (detail::IsDelimiter(path[i - 1])) return std::string(path.substr(i));
  }
  return std::string(path);
}

}  // namespace hb::files
