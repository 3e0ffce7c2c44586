#pragma once
// A download to install from: a zip, 7z, rar or tar archive (read through libarchive) or a
// plain folder. Opening lists every entry and checks its name, type and size before anything is
// written: no absolute paths, drive letters, "..", control characters, links, special files, a
// name given twice, an entry or a total past the bounds, nothing encrypted. Small text files
// (.cfg, .txt, readme) are read on the way, for the sections they hold.
//
// Extract() writes chosen folders of it into a fresh temporary folder beside their final place
// (so on the same file system) and moves each finished folder into place by a rename that never
// replaces anything; a cancel or a failure removes the temporary folder and leaves nothing.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hb::install {

// A package or a write refused; what() is the message for the user.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Limits {
  std::uint64_t entrySize = 4ull << 30;  // no real texture or model file comes near
  std::uint64_t total = 32ull << 30;
  std::size_t entries = 200000;
  std::uint64_t textSize = 1u << 20;    // a text file read for its sections
  std::uint64_t textTotal = 64u << 20;  // all of them together; past it no more are read
  std::size_t depth = 32;               // folder levels
  // Test seam: the free space the target reports.
  std::optional<std::uint64_t> freeSpaceForTesting;
};

struct PackageEntry {
  std::string path;  // '/'-separated UTF-8, checked; no trailing '/'
  bool isDir = false;
  std::uint64_t size = 0;
};

class Package {
 public:
  // Throws Refused (also on a cancel, asked at every entry and every block read).
  static Package Open(const std::string& path, const Limits& limits = Limits(),
                      const std::atomic<bool>* cancel = nullptr);

  const std::string& path() const { return path_; }
  bool isFolder() const { return folder_; }
  const Limits& limits() const { return limits_; }
  // Files and folders in listing order; folders only implied by a file's path are listed too.
  const std::vector<PackageEntry>& entries() const { return entries_; }
  // Contents of the small text files, by entry path.
  const std::map<std::string, std::string>& texts() const { return texts_; }
  // The text files left unread because they pass the bounds, with their sizes.
  const std::map<std::string, std::uint64_t>& largeTexts() const { return largeTexts_; }

  // Size and number of the files below a folder of the package ("" = all of it).
  std::uint64_t SizeBelow(const std::string& folder, int* files = nullptr) const;

  struct Move {
    std::string from;  // a folder of the package ("" = all of it)
    std::string to;    // the folder to make; must not exist
  };
  // Copies every `from` into a temporary folder in the folder of its `to` (all `to`s share one
  // parent), then renames each into place; on a cancel, a failure or a name taken meanwhile
  // removes what it made and throws Refused. The free space of that parent is checked first.
  // Each file written is as long as the package lists it (a sparse member's holes written
  // too), or the whole is refused. Staging folders a killed install left in that parent go
  // first (files::OwnedName: provably left by a process that is gone).
  void Extract(const std::vector<Move>& moves, const std::atomic<bool>* cancel = nullptr) const;

 private:
  std::string path_;
  bool folder_ = false;
  Limits limits_;
  std::vector<PackageEntry> entries_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, std::uint64_t> largeTexts_;
};

// The checked form of an entry name ('\' and '/' both separate; "." and empty parts dropped),
// or nullopt with the reason in *why.
std::optional<std::string> CheckedEntryName(const std::string& raw, std::string* why);

}  // namespace hb::install
