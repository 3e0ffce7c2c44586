#pragma once
// Pieces of the catalogue build shared between its source files.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

class QThreadPool;

#include "app/Catalogue.h"

namespace hb::thumbs {
class ThumbStore;
}

namespace hb::detail {

// CreateAirData without its thumbnail: Folder, ThumbnailFile and its Stamp.
std::unique_ptr<TAirData> MakeAirData(const QString& cfgFile, const QString& texture);
// LoadThumbnail on a path already spelled as on disk, its Stamp already taken. During a build
// (building: the cache between its BeginBuild and EndBuild) the cache's key snapshot is asked, else
// the cache.
void LoadThumbnailFrom(TAirData& record, const std::string& path,
                       const thumbs::ThumbStore* building);
// Its two steps: the cache's verdict on the record's Stamp, taken beforehand (false when the
// file must be decoded), and the decoding, whose result goes to the cache.
bool KnownThumbnail(TAirData& record, const std::string& path,
                    const thumbs::ThumbStore* building);
void DecodeThumbnailFile(TAirData& record, const std::string& path,
                         const std::shared_ptr<thumbs::ThumbStore>& store);

// FindAircraftFiles that also reports each file the moment it is found, so reading can start
// while the search goes on. With a pool, folders are listed ahead on it (same result).
void FindAircraftFiles(const QString& folder, QStringList& found, const BuildObserver* observer,
                       const std::function<void(const QString&)>& onFound,
                       QThreadPool* prefetchPool);

}  // namespace hb::detail
