#pragma once
// The simulator the catalogue follows, as the settings name it (section "Simulator"), and the
// folders its lists add to a build. An older settings file lacks every key here and follows no
// simulator; once a simulator is chosen, following its lists is on unless switched off.
#include <QString>
#include <QStringList>
#include <vector>

#include "simulators/SimulatorPath.h"
#include "simulators/SimulatorLists.h"

namespace hb {
namespace ini {
class IniFile;
}

namespace simulators {

struct FollowedSimulator {
  QString name;          // Name: "Prepar3D v5", ...
  QString folder;        // Folder: its installation folder (native)
  QString prefix;        // WinePrefix: the prefix it was found in (empty on Windows)
  bool include = false;  // IncludeOwnFolders: "Include the simulator's own aircraft folders"
  QStringList unticked;  // Off0..: folders the lists name as active that the user left out
  QStringList ticked;    // On0..: folders the lists name as inactive that the user took in

  bool Follows() const { return include && !folder.isEmpty(); }
  Simulator AsSimulator() const { return {name, folder, prefix}; }
};

FollowedSimulator FollowedOf(const ini::IniFile& settings);
// Writes every key of the section (the tick lists with their counts; entries above a count are
// left in place and not read, as with the search folders).
void WriteFollowed(ini::IniFile& settings, const FollowedSimulator& followed);

struct SearchList {
  QStringList folders;               // searched after the user's own, in list order
  std::vector<ListedFolder> listed;  // everything the lists name (what Options offers)
  QStringList lines;                 // for the event log
};

// The folders the followed simulator's lists name at this moment that a build searches besides
// userFolders: each active one the user did not untick and each inactive one the user ticked,
// that exists and is neither one of userFolders, nor inside one of them or of a folder taken
// before. Nothing (no lines either) when no simulator is followed. registry: where the lists'
// user folders are read (nullptr: afresh).
SearchList FoldersToSearch(const FollowedSimulator& followed, const QStringList& userFolders,
                           const RegistrySnapshot* registry = nullptr);
// The same over lists read beforehand.
SearchList FoldersToSearch(const FollowedSimulator& followed, const ListReport& lists,
                           const QStringList& userFolders);

// Whether a build takes the folder: the lists' own verdict, turned by the user's tick.
bool Ticked(const FollowedSimulator& followed, const ListedFolder& folder);

// One folder the Options dialog offers, with where it comes from and its tick.
struct Offer {
  ListedFolder listed;
  QString origin;  // "Alpha Jet (add-on.xml)", "fsx.cfg", "... - inactive: switched off"
  bool ticked = false;
};
// Every folder the lists name, once each, that is neither one of userFolders nor inside one
// (those are searched anyway), ticked as a build would take it.
std::vector<Offer> OffersFor(const FollowedSimulator& followed, const ListReport& lists,
                             const QStringList& userFolders);
// One sentence for the About box: the simulator the catalogue follows and how many folders its
// lists added to the last build; empty when it follows none.
QString FollowedSummary(const QString& simulator, int folders);

// The user's ticks back into followed: an active folder left unticked, an inactive one ticked.
// Ticks of folders not offered now are kept.
void ApplyTicks(FollowedSimulator& followed, const std::vector<Offer>& offers);

}  // namespace simulators
}  // namespace hb
