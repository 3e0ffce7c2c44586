#pragma once
// Pieces of the catalogue build shared between its source files.
#include <QString>
#include <QStringList>
#include <functional>

class QThreadPool;

#include "hb/Catalogue.h"

namespace hb::detail {

// FindAircraftFiles that also reports each file the moment it is found, so reading can start
// while the search goes on. With a pool, folders are listed ahead on it (same result).
void FindAircraftFiles(const QString& folder, QStringList& found, const BuildObserver* observer,
                       const std::function<void(const QString&)>& onFound,
                       QThreadPool* prefetchPool);

}  // namespace hb::detail
