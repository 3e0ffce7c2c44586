#pragma once
// Check Catalogue: what the simulator will trip over, found in the finished catalogue and in
// the aircraft.cfg files behind it. The check reads a snapshot taken on the UI thread, so it
// runs on any thread while the catalogue stays in use. Renumber and the CSV export write
// atomically; titles are never changed.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "thumbs/ThumbDecode.h"

namespace hb {
namespace thumbs {
class ThumbStore;
}
class Catalogue;
}

namespace hb::undo {
class FileStep;
}

namespace hb::check {

enum class Kind {
  DuplicateTitle,  // the same title (case and outer blanks ignored) on several variations
  UnreadSection,   // a [fltsim.N] section the simulator never reaches (gap, number twice)
  MissingTexture,  // texture=x names texture.x, which is not there
  MissingModel,    // model=x names model.x, which is not there
  UnusedTexture,   // a texture.* folder that no section names
  NoThumbnail,     // no usable thumbnail.jpg (missing, corrupt, not a JPEG)
};
constexpr int kKindCount = 6;
// "Duplicate titles", ... (section headings of the report, CSV kind column).
QString KindName(Kind kind);

// What the check needs of the catalogue, copied on the UI thread.
struct Snapshot {
  struct Variation {
    int sectionIndex = 0, variationIndex = 0;
    int fileGroupIndex = 0;  // N of its [fltsim.N]
    QString caption;         // as the aircraft list shows it
    QString thumbnailFile;
    bool hasThumbnail = false;
    bool thumbnailExists = false;  // the file was there when hasThumbnail was found
    // Not made yet (the background thumbnailer's): the check makes it itself.
    bool thumbnailPending = false;
    thumbs::FileStamp thumbnailStamp;
  };
  struct File {
    QString path;  // aircraft.cfg
    std::vector<Variation> variations;
  };
  std::vector<File> files;  // in catalogue order
  int variationCount = 0;
  int pendingThumbnails = 0;  // variations with thumbnailPending
  std::shared_ptr<thumbs::ThumbStore> thumbnails;  // the catalogue's cache (nullptr: none)
};
Snapshot TakeSnapshot(const Catalogue& catalogue);

// Size, modification time and content hash of a file when it was checked.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  QByteArray sha1;
  bool operator==(const FileStamp&) const = default;
};

struct HeaderChange {
  std::size_t line = 0;   // 1-based
  std::string oldHeader;  // the header line as it stands (without its line end)
  std::string newHeader;
  std::size_t digitsOff = 0, digitsLen = 0;  // the number's bytes in the file
  std::string newDigits;
};

// The headers of one file that change when its [fltsim.N] sections are numbered 0, 1, 2, ...
// in the order the simulator would reach them (number first, file order among equal numbers);
// headers without keys go last, each with a number of its own. Only changed headers are listed.
struct RenumberPlan {
  QString file;
  FileStamp stamp;
  std::vector<HeaderChange> changes;
};

struct Finding {
  Kind kind = Kind::DuplicateTitle;
  int sectionIndex = -1, variationIndex = -1;  // -1: the finding names no listed variation
  int group = 0;            // duplicate titles: findings of one title share a group number
  QString name;             // display name (the list caption), or the section's header
  QString title;
  QString aircraftFolder;   // with trailing '/'
  QString file;             // the aircraft.cfg
  QString detail;
  int renumber = -1;        // unread sections: index into Report::renumber
  // Found in a section the simulator never reads (one with its own UnreadSection finding); its
  // detail ends in " (unread section)". Such sections are checked like the others: the
  // simulator reads them once the file is renumbered.
  bool unreadSection = false;
};

struct Report {
  std::vector<Finding> findings;  // by kind, then catalogue order
  std::vector<RenumberPlan> renumber;
  int files = 0;
  int variations = 0;
  int Count(Kind kind) const;
};

// Runs the check; progress counts files done (of snapshot.files.size()). Several threads.
// The thumbnails still pending are made first (thumbnailsMade counts them, of
// snapshot.pendingThumbnails), so the report is the one of a catalogue that has them all.
Report Run(const Snapshot& snapshot, std::atomic<int>* progress = nullptr,
           std::atomic<int>* thumbnailsMade = nullptr);

// Bytes and stamp of a file as the check records them.
FileStamp StampOf(const std::string& path, const std::string& bytes);
// The plan for a file's bytes (no changes when nothing needs renumbering). reserved: numbers
// kept free after the sections with keys, for sections about to be added there; the headers
// without keys go after them, and one that stands on such a number is renumbered too.
std::vector<HeaderChange> PlanRenumber(const std::string& bytes, int reserved = 0);
// bytes with only the planned header numbers replaced.
std::string ApplyRenumber(const std::string& bytes, const std::vector<HeaderChange>& changes);

enum class RenumberResult { Written, FileChanged, Unreadable };
// Rewrites plan.file in one atomic write when it still is what the check read; a refused
// write throws files::WriteError. step (may be null) keeps the old bytes for undo first; one
// that cannot be kept refuses the write (WriteError too).
RenumberResult Renumber(const RenumberPlan& plan, undo::FileStep* step = nullptr);

// One row per finding: kind, title, aircraft folder, file, detail (RFC 4180, CR LF, UTF-8).
QByteArray CsvText(const Report& report);
// Writes the CSV atomically; throws files::WriteError.
void SaveCsv(const Report& report, const QString& path);

}  // namespace hb::check
