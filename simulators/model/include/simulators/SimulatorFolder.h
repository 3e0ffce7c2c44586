#pragma once
// Whether an aircraft folder the user searches belongs to a simulator: the catalogue then lists
// a simulator's own aircraft, found or not in the registry.
#include <QString>
#include <QStringList>

namespace hb {

// True for a simulator's folder (one that holds a SimObjects folder, in any letter case) and
// for any folder inside a SimObjects folder.
bool IsSimulatorFolder(const QString& folder);
bool AnySimulatorFolder(const QStringList& folders);

}  // namespace hb
