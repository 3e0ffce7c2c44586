#pragma once
// The four commands that add and remove variations and aircraft, without widgets: each is a
// plan (what will happen, for the user to confirm) and a step that carries it out, keeps an
// undo step first, writes the aircraft.cfg in one atomic write and logs what it did.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install/CfgEdit.h"
#include "install/Package.h"

namespace hb {
class Catalogue;
}
namespace hb::undo {
class UndoStore;
}

namespace hb::install {

struct Outcome {
  bool ok = false;
  QString message;      // for the user: what was done, or why nothing was
  bool partly = false;  // not done, yet something was changed: the message says what
  QString stepId;       // the undo step it kept, when done
};

// ---- Install Texture

// A texture folder of the package and the section that names it.
struct TextureOffer {
  std::string folder;  // package path of the texture.X folder
  FoundSection section;
  // The download has no section: the one of [fltsim.copyOf] of the aircraft it goes into is
  // copied (RepaintOffers; the caller sets copyOf).
  bool sectionless = false;
  int copyOf = 0;
  QString Label() const;  // "texture.X: title (readme.txt)"
};
// Every pairing the package offers: each texture folder with the sections naming it, a folder
// no section names with every section that names no folder. Throws Refused when it holds no
// texture folder or no [fltsim.x] section, more sections or pairings than any repaint has, or
// on a cancel.
std::vector<TextureOffer> TextureOffers(const Package& package,
                                        const std::atomic<bool>* cancel = nullptr);

// The same, except that a download of texture folders without any [fltsim.x] section offers
// each folder sectionless, to take a copy of a section of the aircraft.
std::vector<TextureOffer> RepaintOffers(const Package& package,
                                        const std::atomic<bool>* cancel = nullptr);

// True when a title (trimmed, letter case ignored) is in the catalogue already.
using TitleTaken = std::function<bool(const QString& title)>;

struct TexturePlan {
  QString cfgPath;
  std::string oldBytes;
  TextureOffer offer;
  Target target;
  bool renumberFirst = false;
  std::vector<check::HeaderChange> renumber;  // applied first when renumberFirst
  int number = 0;
  QString folderName;   // the folder as installed: texture.X, or texture.X_2 when X is taken
  QString offeredName;  // the package's own name of it
  std::uint64_t size = 0;
  int files = 0;
  QString title;
  bool titleTaken = false;
  QString sectionText;  // the section as it will be written, decoded, '\n' between lines
  QString refusal;      // not empty: this cannot be installed (and why)
  std::string newBytes;

  // The download's folder or title is installed already in the file: that section.
  struct Installed {
    int number = -1;
    QString folder;  // its texture folder's name, as its texture= spells it
    QString title;
    bool byFolder = false;  // matched by the folder (else by the title)
  };
  std::optional<Installed> installed;
  // Update that one: its folder gets the download's files and its section the download's
  // values, under its own number. Otherwise a copy is installed (folderName _2 ...).
  bool update = false;
  // Update: the folder's files the download does not hold go too (kept unless chosen).
  bool removeLeft = false;
  QStringList filesAdded, filesReplaced, filesLeft;  // update: paths below the folder
  QStringList keysChanged, keysAdded;                // update: keys of the section
  std::optional<QString> titleEdited;                // the title typed in the preview
};
// Throws Refused when the file cannot be read. update: update the installed one, when there
// is one (plan.installed).
TexturePlan PlanTexture(const Package& package, const TextureOffer& offer, const QString& cfgPath,
                        const TitleTaken& titleTaken, bool renumberFirst = false,
                        const std::optional<QString>& title = std::nullopt, bool update = false,
                        bool removeLeft = false);
Outcome InstallTexture(const Package& package, const TexturePlan& plan, undo::UndoStore& store,
                       const std::atomic<bool>* cancel = nullptr);

// Several downloads into one aircraft.cfg, as one step.
struct BatchChoice {
  const Package* package = nullptr;
  TextureOffer offer;
  bool update = false;
};
// Each plan is made on top of the ones before it: numbers and folder names follow on, and
// only the first renumbers. A plan that is refused leaves the file to the next as it was.
// Throws Refused when the file cannot be read.
std::vector<TexturePlan> PlanTextures(const std::vector<BatchChoice>& choices,
                                      const QString& cfgPath, const TitleTaken& titleTaken,
                                      bool renumberFirst);
// Installs every plan that is not refused, in one undo step and one write of the file; one that
// fails to unpack is left out and named in the message, the others go in. Refused as a whole
// only when the file changed since the preview, it cannot be written, or none went in.
Outcome InstallTextures(const std::vector<const Package*>& packages,
                        const std::vector<TexturePlan>& plans, undo::UndoStore& store,
                        const std::atomic<bool>* cancel = nullptr);

// ---- Remove Texture

struct RemoveTexturePlan {
  QString cfgPath;
  std::string oldBytes;
  int number = 0;
  Removal removal;
  QString header;  // "[fltsim.N]" as it stands
  QString title;
  QString textureFolder;  // the folder that goes to the trash; empty when none goes
  QString keptFolder;     // the folder that stays because another section names it
  QString strayTexture;   // texture= names a path, not a folder of the aircraft: none goes
  // Other variations whose textures fall back to textureFolder: "title" ([fltsim.N]) each.
  QStringList fallingBack;
};
// Throws Refused when the file cannot be read or holds no such section.
RemoveTexturePlan PlanRemoveTexture(const QString& cfgPath, int number);
Outcome RemoveTexture(const RemoveTexturePlan& plan, undo::UndoStore& store);

// ---- Install Aircraft

struct AircraftOffer {
  std::string folder;  // package path of the folder holding aircraft.cfg ("" = the top)
  QString name;        // its name (the package's name for the top)
  QString title;       // of its first variation, to show
};
// The aircraft folders of the package (outermost ones). Throws Refused when there is none, or
// on a cancel.
std::vector<AircraftOffer> AircraftOffers(const Package& package,
                                          const std::atomic<bool>* cancel = nullptr);

struct AircraftPlan {
  QString into;  // the folder they go into, with trailing '/'
  struct Item {
    AircraftOffer offer;
    QString name;  // the folder to make in `into`; offer.name_2 ... when that is taken
    bool renamed = false;
    std::uint64_t size = 0;
    int files = 0;
  };
  std::vector<Item> items;
};
AircraftPlan PlanAircraft(const Package& package, const std::vector<AircraftOffer>& offers,
                          const QString& into);
Outcome InstallAircraft(const Package& package, const AircraftPlan& plan, undo::UndoStore& store,
                        const std::atomic<bool>* cancel = nullptr);

// ---- Remove Aircraft

// Moves the aircraft folder (the folder of its aircraft.cfg) to the trash.
Outcome RemoveAircraft(const QString& aircraftFolder, undo::UndoStore& store);

// ---- Undo

// "Undo Install" or "Undo Remove" for the newest step; empty when there is none or it is
// another command's.
QString UndoCaption(const undo::UndoStore& store);
// Undoes the step of that id (empty: the newest), and no other.
Outcome UndoLast(undo::UndoStore& store, const QString& id = {});

// ---- What the commands need of the catalogue

// Titles of the catalogue: the search index finds the variations whose text holds the title's
// words, and their sections are read for the title itself. The catalogue must outlive it.
TitleTaken CatalogueTitles(const Catalogue& catalogue);
// The folders that hold the catalogue's aircraft folders, those named SimObjects/Airplanes
// first; each with a trailing '/'.
QStringList AircraftParents(const Catalogue& catalogue);
// The aircraft.cfg a variation node names, as spelled on disk.
QString CfgOnDisk(const QString& fileName);

// A name the user typed for a folder: one part, checked as an entry name.
bool IsPlainFolderName(const QString& name);

}  // namespace hb::install
