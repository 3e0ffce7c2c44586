// File helpers on Windows: the wide Win32 API, with 8-bit paths converted at the boundary:
// UTF-8 (bytes that are no UTF-8 read as the ANSI code page), or the ANSI code page itself in
// svt32.dll and svt.exe (UseAnsiPathText). Descriptors are C runtime descriptors over Win32
// handles.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

#include "files_internal.h"
#include "files/fileio.h"
#include "files/files.h"

namespace hb::files {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr char kFolderLockName[] = "folder.lock";
// A replace that meets a target open elsewhere (a viewer, a virus scanner) tries again for
// this long before it gives up; the target is untouched either way.
constexpr int kReplaceAttempts = 20;
// With 20 attempts and a 50 ms pause after each failed one, a blocked replace holds its caller for
// about one second.
constexpr DWORD kReplacePauseMs = 50;

// Many Win32 codes share one errno value, so callers can tell only the kinds listed here apart. A
// code not in the list becomes EIO.
int ErrnoOf(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    default:
      return EIO;
  }
}

// Lets a call end with "return FailWith(::GetLastError())". The code must be read before any other
// Win32 call, such as CloseHandle, can overwrite it.
int FailWith(DWORD err) {
  errno = ErrnoOf(err);
  return -1;
}

// The text comes from the errno translation, so two Win32 codes in the same group read the same.
std::string ErrorText(DWORD err) { return std::strerror(ErrnoOf(err)); }

// True for any path that starts with a drive root, not only for the root alone: "C:\a\b" passes,
// while "C:a" fails because it depends on the drive's current folder.
bool IsDriveRoot(std::wstring_view w) {
  return w.size() >= 3 && w[1] == L':' && (w[2] == L'\\' || w[2] == L'/') &&
         ((w[0] >= L'A' && w[0] <= L'Z') || (w[0] >= L'a' && w[0] <= L'z'));
}

// Set once at the start by the ANSI tools (UseAnsiPathText); UTF-8 otherwise.
std::atomic<bool> g_ansiText{false};

bool Utf8Text() { return !g_ansiText.load(std::memory_order_relaxed); }

std::wstring FromCodePage(UINT page, DWORD flags, std::string_view s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(page, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(page, flags, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The system's own ANSI code page, which older tools and archives wrote names in; not the
// process's, which a manifest may make UTF-8 (the program's is).
UINT LegacyCodePage() {
  static const UINT page = [] {
    if (::GetACP() != CP_UTF8) return UINT(CP_ACP);
    DWORD value = 0;
    if (::GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                         reinterpret_cast<LPWSTR>(&value), sizeof value / sizeof(wchar_t)) > 0 &&
        value != 0 && value != CP_UTF8) {
      return UINT(value);
    }
    return UINT(1252);
  }();
  return page;
}

// 8-bit path text to UTF-16, nothing more.
std::wstring ToWide(std::string_view s) {
  if (s.empty()) return {};
  if (!Utf8Text()) return FromCodePage(LegacyCodePage(), 0, s);
  std::wstring w = FromCodePage(CP_UTF8, MB_ERR_INVALID_CHARS, s);
  if (!w.empty()) return w;
  // Not UTF-8 throughout (a name an older tool or archive wrote): each byte that is no part of
  // a UTF-8 character is read as the ANSI code page, as detail::NextNameChar reads it.
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const char32_t c = detail::NextUtf8Char(s, i);
    if (c >= 0xDC00 && c <= 0xDCFF && i == at + 1) {
      w += FromCodePage(LegacyCodePage(), 0, s.substr(at, 1));
    } else if (c >= 0x10000) {
      w.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      w.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      w.push_back(static_cast<wchar_t>(c));
    }
  }
  return w;
}

// Path text to a wide path for the W calls. Absolute paths past MAX_PATH get the \\?\ prefix
// (which wants backslashes only), so deep aircraft folders stay reachable.
std::wstring Widen(std::string_view s) {
  std::wstring w = ToWide(s);
  if (w.size() >= MAX_PATH - 12 && w.rfind(L"\\\\?\\", 0) != 0) {
    if (IsDriveRoot(w)) {
      std::replace(w.begin(), w.end(), L'/', L'\\');
      w.insert(0, L"\\\\?\\");
    } else if (w.size() > 2 && (w[0] == L'\\' || w[0] == L'/') && (w[1] == L'\\' || w[1] == L'/')) {
      std::replace(w.begin(), w.end(), L'/', L'\\');
      w.replace(0, 2, L"\\\\?\\UNC\\");
    }
  }
  return w;
}

// Wide text to the system's ANSI code page; *lossy when a character has none there ('?').
std::string ToAnsi(std::wstring_view w, bool* lossy) {
  BOOL usedDefault = FALSE;
  const int len = static_cast<int>(w.size());
  const int n = ::WideCharToMultiByte(LegacyCodePage(), WC_NO_BEST_FIT_CHARS, w.data(), len,
                                      nullptr, 0, "?", &usedDefault);
  std::string s(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(LegacyCodePage(), WC_NO_BEST_FIT_CHARS, w.data(), len, s.data(), n,
                          "?", &usedDefault);
  }
  if (lossy) *lossy = usedDefault != FALSE || (n <= 0 && len > 0);
  return s;
}

// Wide text to path text; *lossy when a character has no form there (ANSI: it becomes '?';
// UTF-8: a lone surrogate, which no converter spells).
std::string Narrow(std::wstring_view w, bool* lossy = nullptr) {
  if (lossy) *lossy = false;
  if (w.empty()) return {};
  const int len = static_cast<int>(w.size());
  if (Utf8Text()) {
    int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), len, nullptr, 0, nullptr, nullptr);
    const bool bad = n <= 0;
    if (bad) n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), len, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(std::max(n, 0)), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w.data(), len, s.data(), n, nullptr, nullptr);
    if (lossy) *lossy = bad;
    return s;
  }
  return ToAnsi(w, lossy);
}

// Windows refuses these in a name; a ':' would open an alternate data stream instead.
bool IsPlainName(const std::string& name) {
  // Refusing "." and ".." here, and both slashes below, keeps a name given to the *At calls inside
  // its folder.
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the control
    // character test. That test also stops a zero byte, which strchr would otherwise find at the
    // end of its list.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || std::strchr("<>:\"/\\|?*", c) != nullptr) return false;
  }
  return true;
}

// One directory entry's name as path text. A name the text cannot spell (ANSI: a character
// outside the code page) is reached by its short 8.3 name; without one it cannot be at all.
bool EntryName(const WIN32_FIND_DATAW& fd, std::string& out) {
  const std::wstring_view n(fd.cFileName);
  // The folder's links to itself and its parent are dropped here, so no listing returns them and a
  // recursive walk does not circle.
  if (n == L"." || n == L"..") return false;
  bool lossy = false;
  out = Narrow(n, &lossy);
  if (!lossy) return true;
  if (fd.cAlternateFileName[0] == L'\0') return false;
  out = Narrow(fd.cAlternateFileName, &lossy);
  return !lossy;
}

// Calls f with the find data and the ANSI name of each entry that EntryName can spell. A folder
// that cannot be opened looks the same as an empty one. The find data is reused for the next
// entry, so f must copy what it wants to keep.
template <typename F>
void ForEachEntry(const std::string& folder, F&& f) {
  // An empty folder means the current one: "" becomes ".\*" and "C:\x" becomes "C:\x\*".
  std::string pattern = folder.empty() ? std::string(".") : folder;
  if (!detail::IsDelimiter(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW fd;
  // FindExInfoStandard is needed for EntryName, since the basic level leaves the short 8.3 name
  // empty.
  HANDLE h = ::FindFirstFileExW(Widen(pattern).c_str(), FindExInfoStandard, &fd,
                                FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string name;
    if (EntryName(fd, name)) f(fd, std::move(name));
  } while (::FindNextFileW(h, &fd));
  ::FindClose(h);
}

// The handle is only borrowed: it still belongs to the descriptor and must be closed through
// Close, not CloseHandle.
HANDLE OsHandle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Takes ownership of the handle. On success the descriptor owns it and _close closes both; on
// failure it is closed here, so callers have nothing to release either way. An invalid handle may
// be passed straight from CreateFileW, as long as no other call has changed the last error in
// between.
int Descriptor(HANDLE h, int flags) {
  if (h == INVALID_HANDLE_VALUE) return FailWith(::GetLastError());
  // Binary mode keeps the C runtime from translating line ends or stopping at Ctrl-Z if the
  // descriptor is used with its own read and write calls.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

// The volume serial number and file index together name one file on this machine, whatever path
// led to it.
bool HandleIdentity(HANDLE h, std::uint64_t& device, std::uint64_t& inode) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  device = info.dwVolumeSerialNumber;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

// Follows links, so a link and its target get the same identity, which is what loop detection
// needs. errno is not set on failure.
bool PathIdentity(const std::wstring& w, std::uint64_t& device, std::uint64_t& inode) {
  // Asking only for attributes works even where the content may not be read, and
  // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened.
  HANDLE h = ::CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = HandleIdentity(h, device, inode);
  ::CloseHandle(h);
  return ok;
}

// The full path an open handle names (\\?\ form), for calls relative to an open folder.
std::wstring HandlePath(HANDLE h) {
  std::wstring buf(512, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // On success the result is the length without the terminating null; when the buffer is too
    // small it is the size needed with it. The test against buf.size() tells the two apart.
    const DWORD n = ::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    // The second attempt uses the reported size. If the path has grown again by then, for example
    // through a rename, the result is empty.
    buf.assign(n + 1, L'\0');
  }
  return {};
}

// Path of `name` inside the folder open as `dirFd`; empty (errno set) when that cannot be.
std::wstring AtPath(int dirFd, const std::string& name) {
  if (!IsPlainName(name)) {
    errno = EINVAL;
    return {};
  }
  std::wstring folder = HandlePath(OsHandle(dirFd));
  if (folder.empty()) {
    errno = EBADF;
    return {};
  }
  if (folder.back() != L'\\') folder += L'\\';
  return folder + ToWide(name);
}

// A folder as a descriptor for the *At calls; with `asItself` a link is opened as itself and
// refused, as is anything that is not a folder.
int OpenFolderHandle(const std::wstring& w, bool asItself) {
  // FILE_FLAG_OPEN_REPARSE_POINT stops the system from following a link, so the attributes checked
  // below are those of the link itself.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = ::CreateFileW(w.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                           nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWith(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (asItself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
    ::CloseHandle(h);
    errno = ENOTDIR;
    return -1;
  }
  return Descriptor(h, _O_RDONLY);
}

// Moves `from` over `to`. A target open elsewhere without delete sharing refuses the move;
// it is tried again for a moment. MoveFileEx either replaces the whole file or leaves it.
DWORD MoveReplacing(const std::wstring& from, const std::wstring& to) {
  // Holds the last refusal, which is returned when the attempts run out.
  DWORD err = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return ERROR_SUCCESS;
    }
    err = ::GetLastError();
    // Only errors that another program can cause by holding the file are worth waiting for.
    // ERROR_ACCESS_DENIED is among them because an open target can produce it as well.
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED &&
        err != ERROR_LOCK_VIOLATION && err != ERROR_USER_MAPPED_FILE) {
      return err;
    }
    // A read-only target refuses for good.
    const DWORD attrs = ::GetFileAttributesW(to.c_str());
    // Waiting cannot help with a read-only file or a folder, so the error is returned at once and
    // stays ERROR_ACCESS_DENIED if it was that.
    if (attrs != INVALID_FILE_ATTRIBUTES &&
        (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
      return err;
    }
    ::Sleep(kReplacePauseMs);
  }
  // Access still denied after all the attempts is reported as a sharing violation, so callers see
  // EBUSY or the "in use" message and not a permission error.
  return err == ERROR_ACCESS_DENIED ? ERROR_SHARING_VIOLATION : err;
}

// Keeps the last delimiter, so a name can be appended directly: "C:\x\a.txt" gives "C:\x\". A bare
// name gives an empty string, which leaves the current folder in effect.
std::wstring WideFolderPart(const std::wstring& w) {
  const std::size_t cut = w.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : w.substr(0, cut + 1);
}

// Sets err only when it returns false. Bytes already written stay in the file, so the caller has
// to discard it.
bool WriteAllHandle(HANDLE h, const char* p, std::size_t left, DWORD& err) {
  while (left > 0) {
    // WriteFile takes a 32-bit count, and a plain cast of 4 GiB would give 0. Pieces of at most 1
    // GiB avoid this: 5 GiB goes out in five full writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
    DWORD done = 0;
    if (!::WriteFile(h, p, chunk, &done, nullptr)) {
      err = ::GetLastError();
      return false;
    }
    // A write that succeeds without moving any bytes would loop here forever, so it is treated as
    // a full disk.
    if (done == 0) {
      err = ERROR_DISK_FULL;
      return false;
    }
    p += done;
    left -= done;
  }
  return true;
}

}  // namespace

namespace detail {

// UTF-8, each byte that is no part of a UTF-8 character read as the ANSI code page; or the
// ANSI code page alone (a single-byte one here, Windows-1252: one byte, one character, decoded
// through the system's own table).
char32_t NextNameChar(std::string_view s, std::size_t& i) {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      wchar_t w = 0;
      t[b] = ::MultiByteToWideChar(LegacyCodePage(), MB_ERR_INVALID_CHARS, &c, 1, &w, 1) == 1
                 ? static_cast<char32_t>(w)
                 : static_cast<char32_t>(0xDC00 + b);
    }
    return t;
  }();
  if (Utf8Text()) {
    const std::size_t at = i;
    const char32_t c = NextUtf8Char(s, i);
    if (!(c >= 0xDC00 && c <= 0xDCFF && i == at + 1)) return c;
    i = at;
  }
  return table[static_cast<unsigned char>(s[i++])];
}

bool IsDelimiter(char c) { return c == '\\' || c == '/'; }
char Delimiter() { return '\\'; }

// Length of the part that trimming or going up must not remove. "C:\a" gives 3, "C:a" gives 2,
// "\a" gives 1 and a relative name 0.
std::size_t RootLength(std::string_view p) {
  auto delim = [&](std::size_t k) { return k < p.size() && IsDelimiter(p[k]); };
  if (p.size() >= 2 && p[1] == ':') return delim(2) ? 3 : 2;
  if (delim(0) && delim(1)) {
    // \\server\share\ (or \\?\C:\ ...): the first two names belong to the root.
    std::size_t k = 2;
    // For \\srv\share\dir, k starts at 2, passes "srv" and its delimiter to 6, then "share" and
    // its delimiter to 12. A path that ends early stops at its own length.
    for (int names = 0; names < 2 && k <= p.size(); ++names) {
      while (k < p.size() && !IsDelimiter(p[k])) ++k;
      if (k < p.size()) ++k;
    }
    return k;
  }
  return delim(0) ? 1 : 0;
}

// The attributes are those of the link itself, so a link whose target is gone still exists here.
// Any failure, including denied access, reads as not existing.
bool Exists(const std::string& path) {
  return ::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> out;
  ForEachEntry(folder,
               [&](const WIN32_FIND_DATAW&, std::string name) { out.push_back(std::move(name)); });
  return out;
}

}  // namespace detail

std::vector<DirEntry> ListDirectory(const std::string& folder) {
  std::vector<DirEntry> out;
  std::string base = folder.empty() ? std::string(".") : folder;
  if (!detail::IsDelimiter(base.back())) base += '\\';
  ForEachEntry(folder, [&](const WIN32_FIND_DATAW& fd, std::string name) {
    DirEntry entry;
    entry.isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Only folders need an identity (loops); opening every file would cost a handle each.
    // Without one, a folder still must not look like any other: its path stands in.
    if (entry.isDir && !PathIdentity(Widen(base + name), entry.device, entry.inode)) {
      entry.device = UINT64_MAX;
      entry.inode = std::hash<std::string>{}(base + name);
    }
    // A device, or a link to a file that does not open (it leads nowhere or loops).
    if (!entry.isDir && (fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)) entry.special = true;
    if (!entry.isDir && (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      HANDLE h = ::CreateFileW(Widen(base + name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        entry.special = true;
      } else {
        ::CloseHandle(h);
      }
    }
    entry.name = std::move(name);
    out.push_back(std::move(entry));
  });
  std::sort(out.begin(), out.end(),
            [](const DirEntry& x, const DirEntry& y) { return NtfsNameLess(x.name, y.name); });
  return out;
}

std::string NativeNameFromUtf8(std::string_view utf8) {
  if (Utf8Text()) return std::string(utf8);
  return Narrow(FromCodePage(CP_UTF8, 0, utf8));
}

void UseAnsiPathText() { g_ansiText.store(true, std::memory_order_relaxed); }

std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(ToWide(path)); }

std::string PathFromAnsi(std::string_view ansi) {
  if (!Utf8Text()) return std::string(ansi);
  return Narrow(FromCodePage(LegacyCodePage(), 0, ansi));
}

std::string AnsiPathOf(const std::string& path) {
  const std::wstring w = ToWide(path);
  bool lossy = false;
  std::string out = ToAnsi(w, &lossy);
  if (!lossy) return out;
  // The short 8.3 form names the same file in ASCII, where the volume keeps one.
  std::wstring shortPath(w.size() + 1, L'\0');
  DWORD n = ::GetShortPathNameW(w.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
  if (n >= shortPath.size()) {
    shortPath.assign(n + 1, L'\0');
    n = ::GetShortPathNameW(w.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
  }
  if (n == 0 || n >= shortPath.size()) return out;
  shortPath.resize(n);
  std::string viaShort = ToAnsi(shortPath, &lossy);
  return lossy ? out : viaShort;
}

// Works on the text and the current folder only, so the path need not exist. On any failure, or
// when the full path cannot be spelled in ANSI, the input is returned unchanged.
std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  const std::wstring w = Widen(path);
  const DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  // The first call counts the terminating null and the second does not, so success means got < n.
  // A larger value means the current folder changed between the calls.
  if (got == 0 || got >= n) return path;
  full.resize(got);
  bool lossy = false;
  std::string out = Narrow(full, &lossy);
  return lossy ? path : out;
}

bool IsFile(const std::string& path) {
  const DWORD a = ::GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES &&
         (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool IsFolder(const std::string& path) {
  const DWORD a = ::GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Returns nothing on any failure, so an empty string means that the file really is empty. A file
// of exactly limit bytes is accepted.
std::optional<std::string> ReadFile(const std::string& path, std::uint64_t limit) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; a device or pipe opens without
  // waiting and is refused by its type.
  HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  // Closes the handle on each of the returns below, and also if the string fails to allocate.
  struct Closer {
    HANDLE h;
    ~Closer() { ::CloseHandle(h); }
  } closer{h};
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > limit) return std::nullopt;
  std::string data;
  data.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    // The leading :: matters, as this function has the same name as the Win32 call.
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    // A file that grows while it is read is still held to the bound.
    if (data.size() + n > limit) return std::nullopt;
    data.append(buf, n);
  }
  return data;
}

void AtomicWriteFile(const std::string& path, std::string_view bytes, const WriteCheck& unchanged) {
  detail::CheckWriteFault(path);
  if (path.empty() || detail::IsDelimiter(path.back()))
    throw WriteError(path, std::strerror(EISDIR));

  std::wstring target = Widen(path);
  DWORD attrs = ::GetFileAttributesW(target.c_str());
  // Write through a link to its target, so the link itself stays a link.
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    HANDLE h = ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      const std::wstring real = HandlePath(h);
      ::CloseHandle(h);
      if (!real.empty()) {
        target = real;
        attrs = ::GetFileAttributesW(target.c_str());
      }
    }
  }
  const bool hadOld = attrs != INVALID_FILE_ATTRIBUTES;
  if (hadOld && (attrs & FILE_ATTRIBUTE_DIRECTORY)) throw WriteError(path, std::strerror(EISDIR));
  // A file the user made read-only stays untouched, as a write in place would leave it.
  if (hadOld && (attrs & FILE_ATTRIBUTE_READONLY)) throw WriteError(path, std::strerror(EACCES));

  const std::string narrowTarget = Narrow(target);
  const FileLock lock(narrowTarget);
  detail::RemoveStaleTemporaries(FolderPart(narrowTarget));
  const std::wstring folder = WideFolderPart(target);
  const std::string name = FileNamePart(narrowTarget);
  static std::atomic<unsigned> counter{0};
  std::wstring tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD err = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    // Opened unshared while written: a sweep cannot open it until its writer has let go.
    tmp = folder + Widen(detail::TemporaryName(name, counter++));
    h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      err = ::GetLastError();
      if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (h == INVALID_HANDLE_VALUE) throw WriteError(path, ErrorText(err));

  auto fail = [&](DWORD e) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    ::DeleteFileW(tmp.c_str());
    throw WriteError(path, ErrorText(e));
  };
  if (!WriteAllHandle(h, bytes.data(), bytes.size(), err)) fail(err);
  if (!::FlushFileBuffers(h)) fail(::GetLastError());
  const HANDLE done = h;
  h = INVALID_HANDLE_VALUE;
  if (!::CloseHandle(done)) fail(::GetLastError());
  if (hadOld) {
    // Hidden and system files stay so.
    const DWORD keep = attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (keep != 0) ::SetFileAttributesW(tmp.c_str(), keep);
  }
  try {
    detail::CheckUnchanged(narrowTarget, unchanged);
  } catch (...) {
    ::DeleteFileW(tmp.c_str());
    throw;
  }
  err = MoveReplacing(tmp, target);
  if (err != ERROR_SUCCESS) {
    ::DeleteFileW(tmp.c_str());
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ||
        err == ERROR_USER_MAPPED_FILE) {
      throw WriteError(path, "the file is in use by another program");
    }
    throw WriteError(path, ErrorText(err));
  }
}

namespace io {

// Full sharing lets other programs write, rename or delete the file while this descriptor is open.
int OpenRead(const std::string& path) {
  return Descriptor(::CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                    _O_RDONLY);
}

// Fails with EEXIST if the name is taken. Others may read the file while it is open, but not
// write, rename or delete it, so close the descriptor before moving the file.
int CreateNew(const std::string& path) {
  return Descriptor(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                    _O_WRONLY);
}

// Follows a link to its folder, unlike OpenSubfolderAt, which refuses one.
int OpenFolder(const std::string& path) { return OpenFolderHandle(Widen(path), false); }

int OpenReadAt(int dirFd, const std::string& name) {
  const std::wstring w = AtPath(dirFd, name);
  if (w.empty()) return -1;
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; a link opens as itself.
  HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWith(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::CloseHandle(h);
    errno = ELOOP;
    return -1;
  }
  return Descriptor(h, _O_RDONLY);
}

// size is written only on success and may be null when the caller needs just the check.
bool IsRegular(int fd, std::uint64_t* size) {
  HANDLE h = OsHandle(fd);
  BY_HANDLE_FILE_INFORMATION info;
  if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EINVAL;
    return false;
  }
  if (size) *size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return true;
}

// May return fewer bytes than asked, and at most 1 GiB for one call, so callers must loop. 0 means
// the end of the file and -1 an error in errno.
std::ptrdiff_t ReadAt(int fd, void* buf, std::size_t size, std::uint64_t offset) {
  OVERLAPPED ov{};
  // The 64-bit offset is split into two halves: 4294967301 becomes Offset 5 and OffsetHigh 1.
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(OsHandle(fd), buf, chunk, &n, &ov)) {
    const DWORD err = ::GetLastError();
    // A read at or past the end with an explicit offset fails with this code instead of succeeding
    // with 0 bytes.
    if (err == ERROR_HANDLE_EOF) return 0;
    return FailWith(err);
  }
  return static_cast<std::ptrdiff_t>(n);
}

// Writes at the current file position and may write less than asked, so the caller must continue
// from the returned count.
std::ptrdiff_t Write(int fd, const void* buf, std::size_t size) {
  DWORD n = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::WriteFile(OsHandle(fd), buf, chunk, &n, nullptr)) return FailWith(::GetLastError());
  return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t WriteAt(int fd, const void* buf, std::size_t size, std::uint64_t offset) {
  // A positioned write moves a synchronous handle's file pointer; pwrite must not.
  HANDLE h = OsHandle(fd);
  LARGE_INTEGER zero{}, here{};
  // Moving by zero from the current position changes nothing and only reports where the pointer
  // is.
  if (!::SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return FailWith(::GetLastError());
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  const BOOL ok = ::WriteFile(h, buf, chunk, &n, &ov);
  // Saved before the pointer is put back, since that call may overwrite the last error.
  const DWORD err = ::GetLastError();
  ::SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
  if (!ok) return FailWith(err);
  return static_cast<std::ptrdiff_t>(n);
}

// FlushFileBuffers needs a handle with write access, so a descriptor from OpenRead fails here.
int Sync(int fd) { return ::FlushFileBuffers(OsHandle(fd)) ? 0 : FailWith(::GetLastError()); }
int Close(int fd) { return ::_close(fd); }

// One byte far past any data: the lock is mandatory on Windows, and this way it keeps out
// only other lockers, never a reader of the file.
int TryLock(int fd) {
  OVERLAPPED ov{};
  ov.Offset = 0;
  ov.OffsetHigh = 0x40000000;  // 2^62
  // Does not wait: EWOULDBLOCK means another handle holds the lock, and other errno values mean
  // the attempt itself failed. The lock belongs to the open handle and goes when that is closed.
  if (::LockFileEx(OsHandle(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &ov)) {
    return 0;
  }
  const DWORD err = ::GetLastError();
  if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return FailWith(err);
}

// Tells whether the open file still has a name. A file marked for deletion counts as gone even
// while handles keep it alive, and a failed query also gives false.
bool IsLinked(int fd) {
  FILE_STANDARD_INFO info{};
  return ::GetFileInformationByHandleEx(OsHandle(fd), FileStandardInfo, &info, sizeof info) &&
         !info.DeletePending && info.NumberOfLinks > 0;
}
// Both descriptors share one file position, and each needs its own Close.
int Duplicate(int fd) { return ::_dup(fd); }

// This and CopyPermissions do nothing here, so callers must rely on Sync to get data to the disk
// and must not expect permissions to be carried over.
void StartWriteBack(int, std::uint64_t, std::uint64_t) {}
void CopyPermissions(int, const std::string&) {}

// May block for about a second while the target is in use, then fails with EBUSY.
int Replace(const std::string& from, const std::string& to) {
  const DWORD err = MoveReplacing(Widen(from), Widen(to));
  return err == ERROR_SUCCESS ? 0 : FailWith(err);
}

int Remove(const std::string& path) {
  return ::DeleteFileW(Widen(path).c_str()) ? 0 : FailWith(::GetLastError());
}

// MOVEFILE_WRITE_THROUGH already waits for the rename to reach the disk.
void SyncFolder(const std::string&) {}

// As SyncFolder: every rename here is made with MOVEFILE_WRITE_THROUGH.
int SyncOpenFolder(int) { return 0; }

namespace {

// The canonical 8-bit path of an open handle; empty when it has none in the code page.
std::string CanonicalOf(HANDLE h) {
  std::wstring w = HandlePath(h);
  if (w.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    w.replace(0, 8, L"\\\\");
  } else if (w.rfind(L"\\\\?\\", 0) == 0) {
    w.erase(0, 4);
  }
  if (w.empty()) return {};
  bool lossy = false;
  std::string out = Narrow(w, &lossy);
  if (lossy) return {};
  while (out.size() > detail::RootLength(out) && detail::IsDelimiter(out.back())) out.pop_back();
  return out;
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
  HANDLE h = ::CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out = CanonicalOf(h);
  ::CloseHandle(h);
  return out;
}

bool ResolvePath(const std::string& path, std::string& canonical, bool& regular) {
  HANDLE h = ::CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  canonical = CanonicalOf(h);
  BY_HANDLE_FILE_INFORMATION info;
  // A pipe or device (Wine shows a Unix FIFO as a file) is no disk file.
  regular = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  ::CloseHandle(h);
  return true;
}

// Looks at the reparse point attribute, so junctions count as links just as symbolic links do.
bool IsLink(const std::string& path) {
  const DWORD a = ::GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Gives the space available to the calling user, which a quota can make smaller than the free
// space of the volume. On failure errno is set and bytes is left unchanged.
bool FreeSpace(const std::string& path, std::uint64_t& bytes) {
  std::string folder = path.empty() ? std::string(".") : path;
  if (!detail::IsDelimiter(folder.back())) folder += '\\';  // a share's root needs its delimiter
  ULARGE_INTEGER avail{};
  if (!::GetDiskFreeSpaceExW(Widen(folder).c_str(), &avail, nullptr, nullptr)) {
    FailWith(::GetLastError());
    return false;
  }
  bytes = avail.QuadPart;
  return true;
}

bool Identity(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
  return PathIdentity(Widen(path), device, inode);
}

int MakeFolderAt(int dirFd, const std::string& name) {
  const std::wstring w = AtPath(dirFd, name);
  if (w.empty()) return -1;
  return ::CreateDirectoryW(w.c_str(), nullptr) ? 0 : FailWith(::GetLastError());
}

int OpenSubfolderAt(int dirFd, const std::string& name) {
  const std::wstring w = AtPath(dirFd, name);
  if (w.empty()) return -1;
  const int fd = OpenFolderHandle(w, true);
  if (fd < 0) return fd;
  // A link the file system does not mark as a reparse point (Wine's view of a Unix link) still
  // resolves elsewhere: the folder opened must lie in the folder it was opened from.
  const std::wstring parent = HandlePath(OsHandle(dirFd));
  const std::wstring child = HandlePath(OsHandle(fd));
  const std::wstring childFolder = WideFolderPart(child);
  std::wstring parentFolder = parent;
  if (!parentFolder.empty() && parentFolder.back() != L'\\') parentFolder += L'\\';
  if (parent.empty() || child.empty() ||
      ::CompareStringOrdinal(childFolder.c_str(), static_cast<int>(childFolder.size()),
                             parentFolder.c_str(), static_cast<int>(parentFolder.size()),
                             TRUE) != CSTR_EQUAL) {
    ::_close(fd);
    errno = ELOOP;
    return -1;
  }
  return fd;
}

int CreateNewAt(int dirFd, const std::string& name) {
  const std::wstring w = AtPath(dirFd, name);
  if (w.empty()) return -1;
  return Descriptor(::CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                    _O_WRONLY);
}

int RemoveAt(int dirFd, const std::string& name) {
  const std::wstring w = AtPath(dirFd, name);
  if (w.empty()) return -1;
  return ::DeleteFileW(w.c_str()) ? 0 : FailWith(::GetLastError());
}

int RemoveFolderAt(int dirFd, const std::string& name) {
  const std::wstring w = AtPath(dirFd, name);
  if (w.empty()) return -1;
  // RemoveDirectoryW removes a junction or folder link itself, never its target.
  return ::RemoveDirectoryW(w.c_str()) ? 0 : FailWith(::GetLastError());
}

// Removes only an empty folder; one with entries fails with ENOTEMPTY.
int RemoveFolder(const std::string& path) {
  return ::RemoveDirectoryW(Widen(path).c_str()) ? 0 : FailWith(::GetLastError());
}

// Gives the kind without opening the entry. A name that IsPlainName refuses is reported as
// missing.
Kind KindAt(int dirFd, const std::string& name) {
  const std::wstring w = AtPath(dirFd, name);
  if (w.empty()) return Kind::Missing;
  const DWORD a = ::GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return Kind::Missing;
  // Tested before the folder attribute, because a junction or folder link carries both and must
  // not be taken for an ordinary folder.
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::Link;
  if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return Kind::Other;
  return Kind::File;
}

// Both names lie in the same open folder. With replace the target is overwritten, with the retries
// of MoveReplacing.
int RenameAt(int dirFd, const std::string& from, const std::string& to, bool replace) {
  const std::wstring f = AtPath(dirFd, from);
  const std::wstring t = AtPath(dirFd, to);
  if (f.empty() || t.empty()) return -1;
  if (replace) {
    const DWORD err = MoveReplacing(f, t);
    return err == ERROR_SUCCESS ? 0 : FailWith(err);
  }
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail with EEXIST, so no
  // separate check that could race with other programs is needed.
  return ::MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH) ? 0
                                                                     : FailWith(::GetLastError());
}

int MakeFolder(const std::string& path) {
  return ::CreateDirectoryW(Widen(path).c_str(), nullptr) ? 0 : FailWith(::GetLastError());
}

namespace {

// FILETIME ticks (100 ns since 1601) as nanoseconds since 1970.
std::int64_t UnixNs(std::int64_t ticks) { return (ticks - 116444736000000000LL) * 100; }

}  // namespace

bool StatusOf(const std::string& path, Status& status) {
  HANDLE h = ::CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic{};
  const bool ok = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                  !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                  ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
  ::CloseHandle(h);
  if (!ok) return false;
  status.device = info.dwVolumeSerialNumber;
  status.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.fileId = status.inode ^ (status.device << 32);
  status.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.modifiedNs = UnixNs(basic.LastWriteTime.QuadPart);
  status.changedNs = UnixNs(basic.ChangeTime.QuadPart);
  return true;
}

int OpenFolderLock(const std::string& folder) {
  std::string path = folder;
  if (!path.empty() && !IsPathDelimiter(path.back())) path.push_back('\\');
  path += kFolderLockName;
  HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWith(::GetLastError());
  return Descriptor(h, _O_RDWR);
}

bool IsFolderLockFile(const std::string& name) { return name == kFolderLockName; }

void LowerThreadPriority(int, bool) {
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

void NameThread(const char* name) {
  // SetThreadDescription is Windows 10's: looked up, so the program still starts on older ones.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!set) return;
  std::wstring wide;
  for (const char* p = name; *p && wide.size() < 15; ++p) wide.push_back(wchar_t(static_cast<unsigned char>(*p)));
  set(::GetCurrentThread(), wide.c_str());
}

void ReleaseFreeMemory() {}  // the process heap returns freed pages itself

int ProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

std::uint64_t ProcessStartTime(int pid) {
  if (pid <= 0) return 0;
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  const bool ok = ::GetProcessTimes(h, &created, &exited, &kernel, &user);
  ::CloseHandle(h);
  if (!running || !ok) return 0;
  return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}
bool IsTerminal(int fd) { return ::_isatty(fd) != 0; }
std::string ErrorText(int err) { return std::strerror(err); }

}  // namespace io
}  // namespace hb::files
