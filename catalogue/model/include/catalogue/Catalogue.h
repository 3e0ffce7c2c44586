#pragma once
// The catalogue: aircraft nodes (one per distinct type + model) with their variation nodes
// (one per [fltsim.N] section) in a node store, the thumbnail record of every variation,
// SortedAircraft, and the folder search that builds it. Needs no widgets.
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "search/SearchIndex.h"
#include "simulators/FollowedSimulator.h"
#include "thumbs/ThumbDecode.h"
#include "text/inifile.h"
#include "catalogue/NodeTree.h"

namespace hb {

namespace thumbs {
class ThumbStore;
}

// Thumbnail record of one variation. It holds no picture: ThumbnailOf() makes it on demand
// (from the thumbnail cache, else from the file), so memory does not grow with the fleet.
struct ThumbnailRecord {
  QString Folder;         // folder of the variation's aircraft.cfg, ending with '/'
  QString ThumbnailFile;  // Folder + texture folder + "/thumbnail.jpg" (as found on disk)
  bool HasThumbnail = false;
  // The file is there but its thumbnail is not made yet (the build left it to the background
  // thumbnailer): HasThumbnail stays false until it is.
  bool ThumbnailPending = false;
  bool CachedUnusable = false;  // pending because the cache held "no usable JPEG" for it
  thumbs::FileStamp Stamp;  // the version of ThumbnailFile HasThumbnail was found for
};

struct SortEntry {
  QString Key;    // the aircraft's airtype
  int Index = 0;  // index of the aircraft node among the root's children
};

// The 180 x 90 placeholder picture (an aircraft silhouette on blue), one shared image.
const QImage& PlaceholderThumbnail();
// The placeholder with a mark that says the picture is being made.
const QImage& PendingThumbnail();

// Progress reaches the build's caller through this, so it runs headless too. Every call
// comes on the thread that runs the build: the headline first, then SetProgress after each
// file; Cancelled is asked at every folder searched, before each file and while the build
// waits for its workers.
class BuildObserver {
 public:
  virtual ~BuildObserver() = default;
  virtual void SetHeadline(const QString& text) {}  // the progress window's Label1
  virtual void SetProgress(const QString& caption, int position, int maximum) {}
  // True when the build is to stop: it ends after the current file, leaving the catalogue as
  // far as it got (the caller throws it away).
  virtual bool Cancelled() const { return false; }
};

struct BuildOptions {
  // Worker threads that read files and decode thumbnails; 0 = one per core, 1 = everything
  // on the calling thread (the plain sequential build).
  int threads = 0;
  // The thumbnail cache: decoded thumbnails come from it when their files did not change;
  // nullptr builds without a cache.
  std::shared_ptr<thumbs::ThumbStore> cache = nullptr;
  // Thumbnails the cache does not hold are not decoded: their records are left pending
  // (ThumbnailPending) and listed in PendingThumbnails, for the background thumbnailer.
  bool thumbnailsLater = false;
  // The simulator whose own lists of aircraft folders the build follows (none by default):
  // the lists are read when the build starts, on its thread.
  simulators::FollowedSimulator followed = {};
  // Where the lists' user folders are read (nullptr: afresh); shared with whoever else asks the
  // registry during this build.
  std::shared_ptr<const RegistrySnapshot> registry = nullptr;
};

class Catalogue {
 public:
  Catalogue();
  ~Catalogue();

  NodeTree Database;  // root "FSXHangarbook"
  std::vector<SortEntry> SortedAircraft;
  QStringList SearchFolders;
  QStringList AircraftFiles;
  // The simulator the build followed (empty when none) and the folders its lists added to
  // SearchFolders' (searched after them, each once).
  QString FollowedSimulator;
  QStringList SimulatorFolders;
  // The filter's text of every variation, filled by the build beside the nodes.
  search::SearchIndex Index;
  // The records a build with thumbnailsLater left pending, in catalogue order.
  std::vector<ThumbnailRecord*> PendingThumbnails;
  // The program's thumbnail cache (nullptr: none); not exchanged by Swap, which trades the
  // catalogue's contents only.
  std::shared_ptr<thumbs::ThumbStore> Thumbnails;
  // The registry as the latest build reads it (nullptr before the first), shared by the build's
  // lists, the welcome page and Options; not exchanged by Swap either.
  std::shared_ptr<const RegistrySnapshot> Registry;
  // The version of every aircraft.cfg the build read, by the FileName of its variations: a
  // command that edits files it has not read again tells a file changed since from it.
  QHash<QString, thumbs::FileStamp> CfgStamps;

  // Node access by the indices of NodeRef; nullptr when out of range.
  TreeNode* Aircraft(int sectionIndex) const;
  TreeNode* Variation(int sectionIndex, int variationIndex) const;
  ThumbnailRecord* AirData(int sectionIndex, int variationIndex) const;

  // Empties the catalogue and releases every ThumbnailRecord record.
  void Clear();
  // Takes ownership of a record and returns it (records live as long as their nodes).
  ThumbnailRecord* Adopt(std::unique_ptr<ThumbnailRecord> record);
  // Exchanges the whole content with other: a catalogue built aside takes this one's place
  // in one step, and whoever holds this object sees the new content.
  void Swap(Catalogue& other);

 private:
  std::vector<std::unique_ptr<ThumbnailRecord>> records_;
};

// The folder entries the settings name (Dir0 .. Dir<DirCount - 1>), decoded, in key order.
QStringList SearchFoldersOf(const ini::IniFile& settings);
// Builds the whole catalogue from the folders named in the settings (DirCount, Dir%d) and,
// when the settings follow a simulator, the folders its lists name (options.followed is
// read from the settings),
// writing the log lines of the build through WriteLog(). Files are read and thumbnails decoded
// on a worker pool as soon as the search finds them; results merge on the calling thread in
// file order, so nodes, log lines and SortedAircraft equal those of a sequential build. The
// number of aircraft (lbAircraftsCount) is Database.ChildCount() afterwards.
void BuildDatabase(Catalogue& catalogue, const ini::IniFile& settings, BuildObserver& observer,
                   const BuildOptions& options = {});
// The same from folder entries read beforehand (SearchFoldersOf); needs no settings object,
// so it may run on any thread. After the entries, the folders options.followed's lists name
// now are searched ("(S) Path %s"), skipping every folder searched before, so a folder
// reached twice is searched once and its aircraft are listed once.
void BuildDatabase(Catalogue& catalogue, const QStringList& searchFolders,
                   BuildObserver& observer, const BuildOptions& options = {});
// Appends every aircraft.cfg below folder, and a sim.cfg where a folder holds none (subfolders
// first, deepest first, NTFS order).
void FindAircraftFiles(const QString& folder, QStringList& found,
                       const BuildObserver* observer = nullptr);
// store: the thumbnail cache, nullptr for none (also for LoadThumbnail and ThumbnailOf).
std::unique_ptr<ThumbnailRecord> CreateAirData(
    const QString& cfgFile, const QString& texture,
    const std::shared_ptr<thumbs::ThumbStore>& store = {});
// Looks at ThumbnailFile again: sets Stamp and HasThumbnail, and gives the thumbnail cache
// the file's new entry (decoding it unless the cache already knows this version).
// Thread-safe. A file that is no usable JPEG (missing, garbage, truncated, or claiming more
// than 8192 pixels on a side) leaves HasThumbnail false.
void LoadThumbnail(ThumbnailRecord& record, const std::shared_ptr<thumbs::ThumbStore>& store = {});
// The record's 180 x 90 picture (RGB32): its thumbnail, or the shared placeholder for a
// variation without one. Made on demand; the list keeps its own bounded cache of these.
QImage ThumbnailOf(const ThumbnailRecord& record, thumbs::ThumbStore* store = nullptr);
// The decoding of a thumbnail on bytes already read: a 180 x 90 image (RGB32), or a null
// image when the bytes are no usable JPEG.
QImage DecodeThumbnail(const QByteArray& jpegBytes);
// True when the bytes run from a JPEG start marker through every segment to the end marker.
bool IsCompleteJpeg(const QByteArray& bytes);
// The bubble sort on the first character of Key, in O(n log n) with the same result.
// Sorts entries[0..last]; last beyond the array is clamped.
void SortByFirstLetter(std::vector<SortEntry>& entries, int last);

// Test seam: when set, called while a file is read (section -1, before [General] is read)
// and while each variation is read (section N, after its keys), on the worker that reads it;
// throwing from it fails that file or variation as a real read error would, and blocking in it
// stands for a read that does not return.
void SetBuildFaultForTesting(std::function<void(const QString& cfgFile, int section)> fault);

}  // namespace hb
