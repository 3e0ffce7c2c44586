#pragma once
// Whether a repaint fits the aircraft it goes into, and what else leans on a texture folder:
// a section's sim= and model= against those of the aircraft's variations, the aircraft of the
// catalogue that use them, and the variations whose textures fall back to a folder.
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/CfgEdit.h"

namespace hb::install {

// A download's sim= and model= against those of the variations of the aircraft it goes into.
// Values compare as the simulator looks them up: blanks around them and letter case aside. A key
// the download's section leaves out is not compared; a variation without model= uses the base
// model (an empty value).
struct AircraftFit {
  std::optional<QString> sim, model;  // the download's, as written (trimmed, unquoted)
  QStringList sims, models;           // the distinct values the aircraft's variations use
  bool simDiffers = false, modelDiffers = false;
  bool Fits() const { return !simDiffers && !modelDiffers; }
  // "sim=... differs ..." naming both sides; empty when it fits.
  QString Warning() const;
};
AircraftFit FitOf(const FoundSection& section, std::string_view cfgBytes);

// An aircraft.cfg whose variations use the download's sim= and model=.
struct AircraftUse {
  QString cfg;
  QString title;   // of its first variation that uses them
  int variations = 0;
};
// The files of cfgFiles (but `except`) with a variation that uses the values fit names (the
// differing ones and the other one given). Stops at `limit` files and on a cancel.
std::vector<AircraftUse> AircraftUsing(const QStringList& cfgFiles, const AircraftFit& fit,
                                       const QString& except, const std::atomic<bool>* cancel,
                                       std::size_t limit = 50);

// The folders directly in the aircraft folder that a texture.cfg's [fltsim] fallback.N entries
// name, from the texture folder `own` of that aircraft (entries are relative to it, or absolute).
// Entries that climb out of the aircraft folder or name a folder deeper in it name none of its
// texture folders and are left out. *anyEntry: the file has fallback entries at all.
QStringList FallbackFolders(std::string_view textureCfg, const QString& aircraftFolder,
                            const QString& own, bool* anyEntry = nullptr);

// The variations of cfgBytes (but the one whose header stands at `skipHeader`) whose textures
// fall back to the aircraft's folder `folder`: through their texture.cfg, or, for the base
// `texture` folder, by having no fallback entries of their own. Each as "title" ([fltsim.N]).
QStringList FallingBackTo(const QString& aircraftFolder, const std::string& cfgBytes,
                          std::size_t skipHeader, const QString& folder);

}  // namespace hb::install
