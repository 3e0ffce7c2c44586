#pragma once
// Pieces of the catalogue build shared between its source files.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
  // The names in path, when it is this folder or one of those in it.
  bool Names(const std::string& path, std::vector<std::string>& out) const;
};

// A name the search takes for an aircraft.cfg ("Aircraft.CFG " too).
bool IsAircraftFileName(std::string_view name);

// CreateAirData without its thumbnail: Folder, ThumbnailFile and its Stamp. found: the
// folder's listings, when the search just made them.
std::unique_ptr<TAirData> MakeAirData(const QString& cfgFile, const QString& texture,
                                      const FoundFolder* found = nullptr);
// LoadThumbnail on a path already spelled as on disk, its Stamp already taken, with the
// program's cache (nullptr: none).
void LoadThumbnailFrom(TAirData& record, const std::string& path,
                       const std::shared_ptr<thumbs::ThumbStore>& store);
// Its two steps: the cache's verdict on the record's Stamp, taken beforehand (false when the
// file must be decoded, also when the cache says "no usable JPEG"), and the decoding, whose
// result goes to the cache. During a build (building: the cache between its BeginBuild and
// EndBuild) the cache's key snapshot is asked, else store (nullptr: no cache).
bool KnownThumbnail(TAirData& record, const std::string& path,
                    const thumbs::ThumbStore* building, thumbs::ThumbStore* store = nullptr);
void DecodeThumbnailFile(TAirData& record, const std::string& path,
                         const std::shared_ptr<thumbs::ThumbStore>& store);

// FindAircraftFiles that also reports each file the moment it is found, with its folder's
// listings, so reading can start while the search goes on. With a pool, folders are listed
// ahead on it (same result).
using OnFound = std::function<void(const QString&, std::shared_ptr<const FoundFolder>)>;
void FindAircraftFiles(const QString& folder, QStringList& found, const BuildObserver* observer,
                       const OnFound& onFound, QThreadPool* prefetchPool);

}  // namespace hb::detail
