#pragma once
// Pieces of the catalogue build shared between its source files.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

class QThreadPool;

#include "catalogue/Catalogue.h"

namespace hb::thumbs {
class ThumbStore;
}

namespace hb::detail {

// An aircraft.cfg's folder and the folders in it as the search listed them: what the build's
// letter-case lookups of texture folders and thumbnails would otherwise list again.
struct FoundFolder {
  std::string folder;  // no trailing '/'
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::vector<std::string>>> below;  // a folder's name, its names
  // The names in path, when it is this folder or one of those in it. Thread-safe.
  bool Names(const std::string& path, std::vector<std::string>& out) const;

 private:
  mutable std::once_flag indexed_;
  mutable std::unordered_map<std::string, std::size_t> index_;  // a name in below: where
};

// A name the search takes for an aircraft.cfg ("Aircraft.CFG " too).
bool IsAircraftFileName(std::string_view name);
// The same for Prepar3D's sim.cfg, read by the same rules in a folder without an aircraft.cfg.
bool IsSimFileName(std::string_view name);

// CreateAirData without its thumbnail: Folder, ThumbnailFile and its Stamp. found: the
// folder's listings, when the search just made them.
std::unique_ptr<ThumbnailRecord> MakeAirData(const QString& cfgFile, const QString& texture,
                                             const FoundFolder* found = nullptr);
// LoadThumbnail on a path already spelled as on disk, its Stamp already taken, with the
// program's cache (nullptr: none).
void LoadThumbnailFrom(ThumbnailRecord& record, const std::string& path,
                       const std::shared_ptr<thumbs::ThumbStore>& store);
// Its two steps: the cache's verdict on the record's Stamp, taken beforehand (false when the
// file must be decoded, also when the cache says "no usable JPEG"), and the decoding, whose
// result goes to the cache. During a build (building: the cache between its BeginBuild and
// EndBuild) the cache's key snapshot is asked, else store (nullptr: no cache).
bool KnownThumbnail(ThumbnailRecord& record, const std::string& path,
                    const thumbs::ThumbStore* building, thumbs::ThumbStore* store = nullptr);
void DecodeThumbnailFile(ThumbnailRecord& record, const std::string& path,
                         const std::shared_ptr<thumbs::ThumbStore>& store);

// Folders by identity (device, inode): what a search has been through.
struct FolderIdHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const {
    return std::hash<std::uint64_t>()(id.second * 0x9E3779B97F4A7C15ull ^ id.first);
  }
};
using FolderIds = std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, FolderIdHash>;

// How a search shares what it has been through. Collect: the search keeps its own set, as
// every search of the user's folders always has, and adds it to `searched` when done. Skip:
// `searched` is the search's own set, so nothing searched before is searched again.
enum class Searched { Collect, Skip };

// FindAircraftFiles that also reports each file the moment it is found, with its folder's
// listings, so reading can start while the search goes on. With a pool, folders are listed
// ahead on it (same result). False when, skipping, the folder itself was searched before.
using OnFound = std::function<void(const QString&, std::shared_ptr<const FoundFolder>)>;
bool FindAircraftFiles(const QString& folder, QStringList& found, const BuildObserver* observer,
                       const OnFound& onFound, QThreadPool* prefetchPool,
                       FolderIds* searched = nullptr, Searched mode = Searched::Collect);

}  // namespace hb::detail
