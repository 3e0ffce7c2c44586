// svt_members: which files an archive holds, and which temporary files are the tools' own.
#include "svt_members.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "aircraftcfg/Vocabulary.h"
#include "archive/svt32.h"
#include "files/fileio.h"
#include "files/files.h"
#include "text/inifile.h"

namespace hb::svt {
namespace {

namespace io = hb::files::io;

constexpr char kCreateMark[] = ".svt32-";
constexpr char kExtractMark[] = ".svt-part-";

// Value text from aircraft.cfg as file-name text of this platform: the ANSI code page on
// Windows, UTF-8 (what Linux file names hold) elsewhere.
std::string NativeText(const std::string& raw, hb::text::Encoding enc) {
  return hb::files::NativeNameFromUtf8(hb::text::ToUtf8(hb::text::Decode(raw, enc)));
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits "a-b-c..." into its dash-separated fields.
std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t dash = s.find('-', from);
    out.push_back(
        s.substr(from, dash == std::string_view::npos ? std::string_view::npos : dash - from));
    if (dash == std::string_view::npos) return out;
    from = dash + 1;
  }
}

// FNV-1a of the name up to its check field, salted: the check field of an extraction temporary.
std::string CheckOf(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (char c : std::string_view("hangarbook svt-part "))
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

// An archive temporary holds what the writer writes first: the header's magic, version 1 and
// mode 0 or 1. Anything else (or an unreadable file) is not provably one.
bool BeginsAsAnArchiveFd(int fd) {
  unsigned char head[12];
  std::size_t got = 0;
  while (got < sizeof head) {
    const std::ptrdiff_t n = io::ReadAt(fd, head + got, sizeof head - got, got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  static const unsigned char kMode0[12] = {0x03, 'S', 'V', 'T', 1, 0, 0, 0, 0, 0, 0, 0};
  static const unsigned char kMode1[12] = {0x03, 'S', 'V', 'T', 1, 0, 0, 0, 1, 0, 0, 0};
  return std::memcmp(head, kMode0, got) == 0 || std::memcmp(head, kMode1, got) == 0;
}

// The process that wrote an extraction temporary still runs.
bool WriterRuns(std::string_view name) {
  const std::size_t mark = name.rfind(kExtractMark);
  const auto f = Fields(name.substr(mark + sizeof kExtractMark - 1));
  const int pid = std::atoi(std::string(f[0]).c_str());
  const std::uint64_t start = std::strtoull(std::string(f[1]).c_str(), nullptr, 10);
  // A writer that could not tell its own start is taken to run: its files stay.
  if (start == 0) return true;
  const std::uint64_t now = io::ProcessStartTime(pid);
  return now != 0 && now == start;
}

// A path that, with its links resolved, lies outside the archived folder is not followed; it is
// noted for the caller. One that cannot be resolved is left to the checks after it.
bool LeavesRoot(const std::string& path, const std::string& rootReal, std::vector<Skipped>* skipped,
                const std::string* resolved = nullptr) {
  if (rootReal.empty()) return false;
#ifndef _WIN32
  if (!io::IsLink(path)) return false;
#endif
  const std::string target = resolved ? *resolved : io::CanonicalPath(path);
  if (target.empty()) return false;
  const std::u32string t = hb::files::FoldedName(target);
  const std::u32string r = hb::files::FoldedName(rootReal);
#ifdef _WIN32
  const bool inside = t == r || (t.size() > r.size() && t.compare(0, r.size(), r) == 0 &&
                                 (t[r.size()] == U'\\' || r.back() == U'\\'));
#else
  const bool inside = target == rootReal || target.rfind(rootReal + '/', 0) == 0 || rootReal == "/";
#endif
  if (inside) return false;
  if (skipped) skipped->push_back({path, "a link to " + target + ", outside the archived folder"});
  return true;
}

std::string RealFolder(const std::string& folder) {
  std::string real = io::CanonicalPath(folder);
  if (real.size() > 1 && hb::files::IsPathDelimiter(real.back())) real.pop_back();
  return real;
}

// Why an entry the listing marks special cannot be a member.
std::string SpecialWhy(const std::string& path) {
  std::uint64_t device = 0, inode = 0;
  if (io::IsLink(path) && !io::Identity(path, device, inode)) {
    return errno == ELOOP ? "a link loop" : "a link that leads nowhere";
  }
  return "not a regular file (a FIFO, device or socket)";
}

// One of the tools' own temporaries, live or left: never a member.
bool IsOurs(const std::string& dir, const std::string& name) {
  if (IsExtractTemporaryName(name)) return true;
  return IsCreateTemporaryName(name) && hb::svt::BeginsAsAnArchive(dir + name);
}

// `open` holds the folders being collected on the way down: a link back to one of them would
// loop, while a link to a sibling folder (texture.2 -> texture.1) is archived like a folder.
void CollectInto(const std::string& folder, std::vector<std::string>& list,
                 std::set<std::pair<std::uint64_t, std::uint64_t>>& open,
                 const std::string& rootReal, std::vector<Skipped>* skipped) {
  std::string dir = folder;
  if (dir.empty() || !hb::files::IsPathDelimiter(dir.back())) dir += hb::files::PathDelimiter();
  auto entries = hb::files::ListDirectory(dir);
  std::erase_if(entries, [&](const hb::files::DirEntry& e) {
#ifdef _WIN32
    // Every entry is resolved, as a link need not carry the reparse-point attribute (Wine does
    // not set it for a Unix link), and what it names is looked at in the same open: Wine shows a
    // Unix FIFO as a file. One that does not open is left to the packing, which reports it.
    std::string resolved;
    bool regular = true;
    const bool opened = io::ResolvePath(dir + e.name, resolved, regular);
    if (opened && LeavesRoot(dir + e.name, rootReal, skipped, &resolved)) return true;
    if (e.isDir) return false;
    if (e.special || (opened && !regular)) {
      if (skipped) skipped->push_back({dir + e.name, SpecialWhy(dir + e.name)});
      return true;
    }
    return IsOurs(dir, e.name);
#else
    if (LeavesRoot(dir + e.name, rootReal, skipped)) return true;
    if (e.isDir) return false;
    if (e.special) {
      if (skipped) skipped->push_back({dir + e.name, SpecialWhy(dir + e.name)});
      return true;
    }
    return IsOurs(dir, e.name);
#endif
  });
  for (const auto& e : entries) {
    if (!e.isDir || !open.insert({e.device, e.inode}).second) continue;
    CollectInto(dir + e.name, list, open, rootReal, skipped);
    open.erase({e.device, e.inode});
  }
  for (const auto& e : entries) {
    if (!e.isDir) list.push_back(dir + e.name);
  }
}

// A folder given by a configuration value, found as it is spelled or ignoring letter case.
std::optional<std::string> ExistingFolder(const std::string& path) {
  if (hb::files::IsFolder(path)) return path;
  auto found = hb::files::ResolveCaseInsensitive(path);
  if (found && hb::files::IsFolder(*found)) return found;
  return std::nullopt;
}

// The first member whose name or relative folder would not fit its field.
std::string FirstMisfit(const std::vector<std::string>& paths, std::int32_t mode,
                        std::size_t folderCut) {
  for (const auto& path : paths) {
    const std::string name = hb::files::FileNamePart(path);
    if (name.size() > kMaxString) {
      return "the name of " + path + " is " + std::to_string(name.size()) +
             " bytes long; an archive holds names of at most 255 bytes";
    }
    if (mode != SVT_MODE_AIRCRAFT) continue;
    const std::size_t folder = hb::files::FolderPart(path).size();
    const std::size_t relative = folder - std::min(folderCut, folder);
    if (relative > kMaxString) {
      return "the folder of " + path + " is " + std::to_string(relative) +
             " bytes long below the aircraft folder; an archive holds folders of at most 255 bytes";
    }
  }
  return {};
}

}  // namespace

bool BeginsAsAnArchive(const std::string& path) {
  const int fd = io::OpenRead(path);
  if (fd < 0) return false;
  std::uint64_t size = 0;
  const bool ours = io::IsRegular(fd, &size) && BeginsAsAnArchiveFd(fd);
  io::Close(fd);
  return ours;
}

Source ReadSource(const char* cfgFileName, std::int32_t mode, std::int32_t textureIndex) {
  Source s;
  s.mode = mode;
  if (mode != SVT_MODE_AIRCRAFT && mode != SVT_MODE_TEXTURE) {
    s.code = SVT_BAD_MODE;
    return s;
  }
  if (cfgFileName == nullptr || *cfgFileName == '\0') {
    s.code = SVT_NO_CFG_FILE;
    return s;
  }
  // The catalogue passes "aircraft.cfg" in lower case; on disk it may be Aircraft.cfg.
  std::string cfgPath = cfgFileName;
  if (!hb::files::IsFile(cfgPath)) {
    auto found = hb::files::ResolveCaseInsensitive(cfgPath);
    if (!found || !hb::files::IsFile(*found)) {
      s.code = SVT_NO_CFG_FILE;
      return s;
    }
    cfgPath = *found;
  }
  // A relative path would leave the aircraft folder empty, and an empty collection root
  // must never turn into the root of the file system.
  s.cfgPath = hb::files::AbsolutePath(cfgPath);

  const hb::ini::IniFile ini(s.cfgPath);
  s.encoding = ini.encoding();
  s.atcType = NativeText(ini.ReadString("General", "atc_type", "Unknown"), s.encoding);
  s.sim = NativeText(ini.ReadString("fltsim.0", "sim", ""), s.encoding);
  if (mode == SVT_MODE_TEXTURE) {
    const std::string section = hb::aircraftcfg::FltsimSection(textureIndex);
    if (!ini.SectionExists(section)) {
      s.code = SVT_NO_TEXTURE_SECTION;
      return s;
    }
    s.title = NativeText(ini.ReadString(section, "title", "Unknown"), s.encoding);
    s.textureRaw = hb::aircraftcfg::TrimBlanks(ini.ReadString(section, "texture", ""));
  }
  s.code = SVT_OK;
  return s;
}

Collection CollectMembers(const Source& source) {
  Collection c;
  c.aircraftFolder = hb::files::FolderPart(source.cfgPath);
  if (source.mode == SVT_MODE_AIRCRAFT) {
    CollectFiles(c.aircraftFolder, c.paths, &c.skipped);
  } else if (const std::string name = hb::aircraftcfg::TextureFolderName(source.textureRaw);
             hb::aircraftcfg::IsOwnFolderName(name)) {
    // A value that names no folder of the aircraft's own names no texture folder (it would
    // reach outside the aircraft folder).
    std::optional<std::string> root = ExistingFolder(c.aircraftFolder + name);
    const std::string native = NativeText(source.textureRaw, source.encoding);
    if (!root && native != source.textureRaw)
      root = ExistingFolder(c.aircraftFolder + hb::aircraftcfg::TextureFolderName(native));
    if (root) CollectFiles(*root + hb::files::PathDelimiter(), c.paths, &c.skipped);
  }
  c.problem = FirstMisfit(c.paths, source.mode, c.aircraftFolder.size());
  return c;
}

void CollectFiles(const std::string& folder, std::vector<std::string>& list,
                  std::vector<Skipped>* skipped) {
  if (folder.empty()) return;
  std::set<std::pair<std::uint64_t, std::uint64_t>> open;
  std::uint64_t device = 0, inode = 0;
  if (io::Identity(folder, device, inode)) open.insert({device, inode});
  CollectInto(folder, list, open, RealFolder(folder), skipped);
}

// ".<name>.svt32-<pid>-<n>-<tick>.tmp"
bool IsCreateTemporaryName(std::string_view name) {
  if (name.size() < 8 || name[0] != '.' || name.substr(name.size() - 4) != ".tmp") return false;
  const std::size_t mark = name.rfind(kCreateMark);
  if (mark == std::string_view::npos) return false;
  const std::size_t from = mark + sizeof kCreateMark - 1;
  if (from > name.size() - 4) return false;
  const auto f = Fields(name.substr(from, name.size() - 4 - from));
  return f.size() == 3 && AllDigits(f[0]) && AllDigits(f[1]) && AllDigits(f[2]);
}

std::string ExtractTemporaryName(std::string_view file, int pid, std::uint64_t start,
                                 std::size_t member, int attempt) {
  std::string name = "." + std::string(file.substr(0, 180)) + kExtractMark + std::to_string(pid) +
                     "-" + std::to_string(start) + "-" + std::to_string(member) + "-" +
                     std::to_string(attempt);
  return name + "-" + CheckOf(name);
}

bool IsExtractTemporaryName(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return false;
  const std::size_t mark = name.rfind(kExtractMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  const auto f = Fields(name.substr(mark + sizeof kExtractMark - 1));
  if (f.size() != 5 || !AllDigits(f[0]) || !AllDigits(f[1]) || !AllDigits(f[2]) ||
      !AllDigits(f[3]) || f[4].size() != 8 || f[0].size() > 10 || f[1].size() > 20) {
    return false;
  }
  const std::size_t dash = name.rfind('-');
  return CheckOf(name.substr(0, dash)) == f[4];
}

void RemoveStaleTemporaries(const std::string& folderPath, int dirFd) {
  if (dirFd < 0) return;
  for (const auto& e : hb::files::ListDirectory(folderPath)) {
    if (e.isDir) continue;
    const bool create = IsCreateTemporaryName(e.name);
    const bool extract = !create && IsExtractTemporaryName(e.name);
    if (!create && !extract) continue;
    if (extract && WriterRuns(e.name)) continue;
    const int fd = io::OpenReadAt(dirFd, e.name);
    if (fd < 0) continue;
    // Free lock: its writer is gone. Removed while still holding the lock, so a writer that
    // raced for the same name sees it unlinked (IsLinked) and takes another.
    std::uint64_t size = 0;
    if (io::IsRegular(fd, &size) && (extract || BeginsAsAnArchiveFd(fd)) && io::TryLock(fd) == 0) {
      io::RemoveAt(dirFd, e.name);
    }
    io::Close(fd);
  }
}

}  // namespace hb::svt
