#include "catalogue/Catalogue.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "CatalogueDetail.h"
#include "aircraftcfg/Vocabulary.h"
#include "files/fileio.h"
#include "files/files.h"
#include "text/TextHelpers.h"
#include "text/textcodec.h"
#include "thumbs/ThumbLoader.h"
#include "thumbs/ThumbStore.h"

namespace hb {
namespace {

constexpr int kThumbWidth = 180;
constexpr int kThumbHeight = 90;

QImage DrawPlaceholder() {
  QImage image(kThumbWidth, kThumbHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kThumbHeight);
  sky.setColorAt(0.0, QColor(0x2f, 0x6f, 0xc4));
  sky.setColorAt(1.0, QColor(0x12, 0x36, 0x7a));
  p.fillRect(image.rect(), sky);

  // A jet seen from above, nose to the right.
  QPainterPath plane;
  plane.moveTo(152, 45);  // nose
  plane.cubicTo(150, 40, 144, 39.5, 136, 39.5);
  plane.lineTo(106, 39.5);
  plane.lineTo(80, 11);  // right wing
  plane.lineTo(70, 11);
  plane.lineTo(84, 39.5);
  plane.lineTo(50, 39.5);
  plane.lineTo(38, 26);  // tail
  plane.lineTo(31, 26);
  plane.lineTo(38, 41);
  plane.lineTo(30, 43);
  plane.lineTo(30, 47);
  plane.lineTo(38, 49);
  plane.lineTo(31, 64);
  plane.lineTo(38, 64);
  plane.lineTo(50, 50.5);
  plane.lineTo(84, 50.5);
  plane.lineTo(70, 79);  // left wing
  plane.lineTo(80, 79);
  plane.lineTo(106, 50.5);
  plane.lineTo(136, 50.5);
  plane.cubicTo(144, 50.5, 150, 50, 152, 45);
  plane.closeSubpath();
  p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
  p.setBrush(QColor(235, 242, 252, 215));
  p.drawPath(plane);
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

// First character of a key as the 8-bit code the sort compares, A-Z lower-cased. A character
// Windows-1252 cannot hold (a key read from a UTF-8 file) sorts after every 8-bit code, by its
// own code, rather than as the '?' the conversion would make of it.
unsigned FirstCode(const QString& key) {
  char16_t c = key.at(0).unicode();
  if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  const std::string bytes = text::Encode(std::u16string_view(&c, 1), text::Encoding::Windows1252);
  const unsigned code = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
  return code == '?' && c != u'?' ? 0x100u + c : code;
}

using IdHash = detail::FolderIdHash;
using Visited = detail::FolderIds;

// Folders taken by one of many threads, each once; shards keep them from waiting on each other.
class ClaimSet {
 public:
  bool Claim(std::uint64_t device, std::uint64_t inode) {
    const std::pair<std::uint64_t, std::uint64_t> id(device, inode);
    Shard& s = shards_[IdHash()(id) % kShards];
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.ids.insert(id).second;
  }

 private:
  static constexpr std::size_t kShards = 64;
  struct Shard {
    std::mutex mutex;
    Visited ids;
  };
  Shard shards_[kShards];
};

// A folder listed ahead of the search, and the folders below it it was asked to list.
struct Listing {
  std::string folder;  // ends with '/'
  std::vector<files::DirEntry> entries;
  // Per entry, its folder's listing; none for a file, or for a folder met before by another
  // path (the search lists that one itself should it come first in its order).
  std::vector<std::unique_ptr<Listing>> below;
  std::atomic<bool> ready{false};
};

// Lists folders ahead of the search on the pool. The workers take folders from a stack and put
// each listed folder's subfolders on it, first one on top (and go on with that one
// themselves), so the listings run along the search's own depth-first path, as many at once as
// there are workers. The (strictly ordered, single-threaded) search walks the listings as they
// become ready and takes no lock unless it has to wait.
class ListingPrefetch {
 public:
  ListingPrefetch(QThreadPool* pool, const std::string& folder, std::uint64_t device,
                  std::uint64_t inode)
      : pool_(pool) {
    if (!pool) return;
    state_ = std::make_shared<State>();
    state_->root.folder = folder;
    state_->claimed.Claim(device, inode);
    state_->stack.push_back(&state_->root);
    // A quarter of the threads stay free to read the files found meanwhile.
    const int threads = std::max(1, pool->maxThreadCount());
    for (int i = std::max(1, threads - threads / 4); i > 0; --i) {
      pool->start([state = state_] { state->Work(); }, kListingPriority);
    }
  }
  // Returns at once: a worker still listing, or one that never got a thread (they may all be
  // stuck in reads of a cancelled build), ends on its own and frees the listings last.
  ~ListingPrefetch() {
    if (!state_) return;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->stopping = true;
      state_->work.notify_all();
    }
    // Tens of thousands of listings to free: not while the search's caller waits.
    pool_->start([state = std::move(state_)]() mutable { state.reset(); }, kFreePriority);
  }

  Listing* Root() { return state_ ? &state_->root : nullptr; }

  // The listing's entries once they are there (it must not be taken twice).
  std::vector<files::DirEntry> Take(Listing& listing) {
    if (!listing.ready.load()) {
      std::unique_lock<std::mutex> lock(state_->mutex);
      state_->waitingFor.store(&listing);
      state_->ready.wait(lock, [&] { return listing.ready.load(); });
      state_->waitingFor.store(nullptr);
    }
    return std::move(listing.entries);
  }

 private:
  static constexpr int kListingPriority = 2;
  static constexpr int kFreePriority = 3;  // ahead of the build's reading and decoding

  struct State {
    Listing root;
    std::mutex mutex;
    std::condition_variable ready;  // the search: a folder it waits for is listed
    std::condition_variable work;   // workers: folders to list, or the end
    std::vector<Listing*> stack;
    ClaimSet claimed;
    int busy = 0;  // workers listing a folder now (they may add more)
    std::atomic<const Listing*> waitingFor{nullptr};
    bool stopping = false;

    void Work() {
      Listing* next = nullptr;
      std::unique_lock<std::mutex> lock(mutex);
      for (;;) {
        if (!next) {
          work.wait(lock, [this] { return stopping || !stack.empty() || busy == 0; });
          if (stopping || stack.empty()) break;  // stopped, or nothing left and nobody to add
          next = stack.back();
          stack.pop_back();
        }
        if (stopping) break;
        ++busy;
        lock.unlock();
        Listing& l = *next;
        std::vector<files::DirEntry> entries = files::ListDirectory(l.folder);
        l.below.resize(entries.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
          if (!entries[k].isDir || files::IsStagingName(entries[k].name)) continue;
          l.below[k] = std::make_unique<Listing>();
          l.below[k]->folder = l.folder + entries[k].name + '/';
        }
        // Each folder once, whatever the path: links cannot make it run on for ever.
        for (std::size_t k = 0; k < entries.size(); ++k) {
          if (l.below[k] && !claimed.Claim(entries[k].device, entries[k].inode))
            l.below[k].reset();
        }
        lock.lock();
        --busy;
        // The first subfolder is this worker's next, the others go on the stack, first on top.
        next = nullptr;
        const std::size_t before = stack.size();
        for (std::size_t k = entries.size(); k-- > 0;) {
          if (!l.below[k]) continue;
          if (next) stack.push_back(next);
          next = l.below[k].get();
        }
        if (stack.size() > before || (!next && stack.empty() && busy == 0)) work.notify_all();
        l.entries = std::move(entries);
        l.ready.store(true);
        // Wake the search only when it waits for this folder: tens of thousands of needless
        // wake-ups cost more than the listings themselves.
        if (waitingFor.load() == &l) ready.notify_all();
      }
      work.notify_all();
    }
  };

  QThreadPool* const pool_ = nullptr;
  std::shared_ptr<State> state_;
};

// The folders' listings handed over with their aircraft.cfg and not yet read: while the files
// wait for the decoding (a cold build), more are found without them (their lookups list again).
constexpr int kMaxFoundFolders = 512;
std::atomic<int> g_foundFolders{0};
struct CountedFolder : detail::FoundFolder {
  CountedFolder() { ++g_foundFolders; }
  ~CountedFolder() { --g_foundFolders; }
  CountedFolder(const CountedFolder&) = delete;
  CountedFolder& operator=(const CountedFolder&) = delete;
};

// listing: this folder's listing made ahead, or none to list it here. named: the folder above
// holds an aircraft.cfg and wants this folder's names back.
std::vector<std::string> FindIn(std::string folder, Listing* listing, Visited& visited,
                                QStringList& found, const BuildObserver* observer,
                                const detail::OnFound& onFound, ListingPrefetch& prefetch,
                                bool named) {
  if (observer && observer->Cancelled()) return {};
  if (folder.empty() || !files::IsPathDelimiter(folder.back())) folder.push_back('/');
  std::vector<files::DirEntry> entries =
      listing ? prefetch.Take(*listing) : files::ListDirectory(folder);
  std::vector<std::size_t> cfgs;  // the entries that are aircraft.cfg files
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (!entries[k].isDir && detail::IsAircraftFileName(entries[k].name)) cfgs.push_back(k);
  // Prepar3D v4 on describes objects in sim.cfg as well (its SDK's sample aircraft): read where
  // no aircraft.cfg stands, which wins where both do.
  if (cfgs.empty())
    for (std::size_t k = 0; k < entries.size(); ++k)
      if (!entries[k].isDir && detail::IsSimFileName(entries[k].name)) cfgs.push_back(k);
  std::shared_ptr<detail::FoundFolder> here;
  if (!cfgs.empty() && onFound && g_foundFolders.load() < kMaxFoundFolders) {
    here = std::make_shared<CountedFolder>();
    here->folder = folder.substr(0, folder.size() - 1);
  }
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const files::DirEntry& e = entries[k];
    // An install's staging folder holds what is not in place yet (or never will be).
    if (!e.isDir || files::IsStagingName(e.name)) continue;
    // Links may lead anywhere, also back up the tree: each folder is searched once.
    if (!visited.emplace(e.device, e.inode).second) continue;
    Listing* below = listing ? listing->below[k].get() : nullptr;
    std::vector<std::string> inside = FindIn(folder + e.name, below, visited, found, observer,
                                             onFound, prefetch, here != nullptr);
    if (here) here->below.emplace_back(e.name, std::move(inside));
  }
  if (here) {
    here->names.reserve(entries.size());
    for (const files::DirEntry& e : entries) here->names.push_back(e.name);
  }
  for (const std::size_t k : cfgs) {
    found.append(QString::fromStdString(folder + entries[k].name));
    if (onFound) onFound(found.back(), here);
  }
  std::vector<std::string> names;
  if (named) {
    names.reserve(entries.size());
    for (files::DirEntry& e : entries) names.push_back(std::move(e.name));
  }
  return names;
}

}  // namespace

// ---- Catalogue -----------------------------------------------------------------------------

Catalogue::Catalogue() { Database.Name = u"FSXHangarbook"; }
Catalogue::~Catalogue() = default;

TreeNode* Catalogue::Aircraft(int sectionIndex) const {
  if (sectionIndex < 0 || sectionIndex >= Database.ChildCount()) return nullptr;
  return Database.Child(sectionIndex);
}

TreeNode* Catalogue::Variation(int sectionIndex, int variationIndex) const {
  TreeNode* aircraft = Aircraft(sectionIndex);
  if (!aircraft || variationIndex < 0 || variationIndex >= aircraft->ChildCount()) return nullptr;
  return aircraft->Child(variationIndex);
}

ThumbnailRecord* Catalogue::AirData(int sectionIndex, int variationIndex) const {
  TreeNode* node = Variation(sectionIndex, variationIndex);
  return node ? static_cast<ThumbnailRecord*>(node->Data) : nullptr;
}

void Catalogue::Clear() {
  Database.ClearChildren();
  Database.Name = u"FSXHangarbook";
  records_.clear();
  PendingThumbnails.clear();
  SortedAircraft.clear();
  Index.Clear();
  CfgStamps.clear();
}

ThumbnailRecord* Catalogue::Adopt(std::unique_ptr<ThumbnailRecord> record) {
  records_.push_back(std::move(record));
  return records_.back().get();
}

void Catalogue::Swap(Catalogue& other) {
  Database.SwapChildren(other.Database);
  std::swap(Database.Name, other.Database.Name);
  std::swap(Database.Attributes, other.Database.Attributes);
  std::swap(Database.Text, other.Database.Text);
  std::swap(Database.Data, other.Database.Data);
  SortedAircraft.swap(other.SortedAircraft);
  SearchFolders.swap(other.SearchFolders);
  FollowedSimulator.swap(other.FollowedSimulator);
  SimulatorFolders.swap(other.SimulatorFolders);
  AircraftFiles.swap(other.AircraftFiles);
  CfgStamps.swap(other.CfgStamps);
  records_.swap(other.records_);
  PendingThumbnails.swap(other.PendingThumbnails);
  std::swap(Index, other.Index);
}

// ---- Thumbnails ----------------------------------------------------------------------------

const QImage& PlaceholderThumbnail() {
  static const QImage placeholder = DrawPlaceholder();
  return placeholder;
}

const QImage& PendingThumbnail() {
  static const QImage pending = [] {
    QImage image = PlaceholderThumbnail().copy();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Three dots on a dark disc in the lower right corner: "on its way".
    const QRectF disc(kThumbWidth - 30, kThumbHeight - 26, 24, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(disc, 10, 10);
    p.setBrush(QColor(255, 255, 255, 235));
    for (int i = 0; i < 3; ++i)
      p.drawEllipse(QPointF(disc.left() + 6 + i * 6, disc.center().y()), 2.0, 2.0);
    p.end();
    return image;
  }();
  return pending;
}

bool IsCompleteJpeg(const QByteArray& bytes) {
  return thumbs::IsCompleteJpeg(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QImage DecodeThumbnail(const QByteArray& jpegBytes) {
  const QByteArray compact =
      thumbs::MakeCompact(std::string_view(jpegBytes.constData(), std::size_t(jpegBytes.size())));
  return thumbs::Expand(std::string_view(compact.constData(), std::size_t(compact.size())));
}

QImage ThumbnailOf(const ThumbnailRecord& record, thumbs::ThumbStore* store) {
  if (!record.HasThumbnail) return PlaceholderThumbnail();
  const QImage image = thumbs::LoadPicture(record.ThumbnailFile.toStdString(), record.Stamp, store);
  return image.isNull() ? PlaceholderThumbnail() : image;
}

bool detail::KnownThumbnail(ThumbnailRecord& record, const std::string& path,
                            const thumbs::ThumbStore* building, thumbs::ThumbStore* store) {
  record.HasThumbnail = false;
  record.ThumbnailPending = false;
  if (!record.Stamp.Exists()) return true;
  // A build asks its own store only: it may outlive the program's (an abandoned build).
  std::optional<bool> known;
  if (building) {
    known = building->Lookup(path, record.Stamp);
  } else if (store) {
    if (const auto cached = store->Fetch(path, record.Stamp)) known = !cached->isEmpty();
  }
  // "No usable JPEG" is looked at again: a wrong verdict kept would hide a picture for good,
  // and looking costs only the pictures that fail.
  record.HasThumbnail = known.value_or(false);
  record.CachedUnusable = known.has_value() && !*known;
  return record.HasThumbnail;
}

void detail::DecodeThumbnailFile(ThumbnailRecord& record, const std::string& path,
                                 const std::shared_ptr<thumbs::ThumbStore>& store) {
  const auto bytes = files::ReadFile(path);
  QByteArray compact = bytes ? thumbs::MakeCompact(*bytes) : QByteArray();
  record.HasThumbnail = !compact.isEmpty();
  if (store) store->Put(path, record.Stamp, std::move(compact));
}

void detail::LoadThumbnailFrom(ThumbnailRecord& record, const std::string& path,
                               const std::shared_ptr<thumbs::ThumbStore>& store) {
  if (!KnownThumbnail(record, path, nullptr, store.get())) DecodeThumbnailFile(record, path, store);
}

void LoadThumbnail(ThumbnailRecord& record, const std::shared_ptr<thumbs::ThumbStore>& store) {
  std::string path = record.ThumbnailFile.toStdString();
  record.Stamp = thumbs::StampOf(path);
  if (!record.Stamp.Exists()) {
    if (const auto onDisk = files::ResolveCaseInsensitive(path)) {
      path = *onDisk;
      record.Stamp = thumbs::StampOf(path);
    }
  }
  detail::LoadThumbnailFrom(record, path, store);
}

std::unique_ptr<ThumbnailRecord> detail::MakeAirData(const QString& cfgFile, const QString& texture,
                                                     const FoundFolder* found) {
  auto record = std::make_unique<ThumbnailRecord>();
  const std::string folder = files::FolderPart(cfgFile.toStdString());
  record->Folder = QString::fromStdString(folder);
  // The exact spelling's stat is the one the thumbnail cache is asked with.
  files::KnownNames known;
  if (found) {
    known = [found](const std::string& path, std::vector<std::string>& names) {
      return found->Names(path, names);
    };
  }
  const std::string file = aircraftcfg::FindThumbnail(
      folder, texture.toStdString(),
      [&record](const std::string& path) {
        record->Stamp = thumbs::StampOf(path);
        return record->Stamp.Exists();
      },
      known);
  record->ThumbnailFile = QString::fromStdString(file);
  return record;
}

std::unique_ptr<ThumbnailRecord> CreateAirData(const QString& cfgFile, const QString& texture,
                                               const std::shared_ptr<thumbs::ThumbStore>& store) {
  auto record = detail::MakeAirData(cfgFile, texture);
  // Resolved above: no second lookup for a missing picture.
  detail::LoadThumbnailFrom(*record, record->ThumbnailFile.toStdString(), store);
  return record;
}

// ---- Sort ----------------------------------------------------------------------------------

void SortByFirstLetter(std::vector<SortEntry>& entries, int last) {
  last = std::min(last, int(entries.size()) - 1);
  if (last < 1) return;
  // The bubble sort swaps neighbours only when both keys are non-empty and the right one's
  // first code is smaller: an empty key is a wall, and each run between walls ends up
  // stably sorted by first code. That is this, in O(n log n).
  std::vector<std::pair<unsigned, SortEntry>> run;
  int start = 0;
  while (start <= last) {
    if (entries[std::size_t(start)].Key.isEmpty()) {
      ++start;
      continue;
    }
    int end = start;
    while (end <= last && !entries[std::size_t(end)].Key.isEmpty()) ++end;
    run.clear();
    for (int i = start; i < end; ++i) {
      run.emplace_back(FirstCode(entries[std::size_t(i)].Key), std::move(entries[std::size_t(i)]));
    }
    std::stable_sort(run.begin(), run.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = start; i < end; ++i)
      entries[std::size_t(i)] = std::move(run[std::size_t(i - start)].second);
    start = end;
  }
}

// ---- Folder search -------------------------------------------------------------------------

void FindAircraftFiles(const QString& folder, QStringList& found, const BuildObserver* observer) {
  QThreadPool pool;
  pool.setMaxThreadCount(QThread::idealThreadCount());
  detail::FindAircraftFiles(folder, found, observer, {}, &pool);
}

namespace {

// As the name's text trimmed and compared A-Z blind: bytes of a UTF-8 name above ASCII never
// make one of these characters.
bool IsNamed(std::string_view name, std::string_view wanted) {
  while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32) name.remove_prefix(1);
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c != wanted[i]) return false;
  }
  return true;
}

}  // namespace

bool detail::IsAircraftFileName(std::string_view name) { return IsNamed(name, "aircraft.cfg"); }
bool detail::IsSimFileName(std::string_view name) { return IsNamed(name, "sim.cfg"); }

bool detail::FoundFolder::Names(const std::string& path, std::vector<std::string>& out) const {
  if (path == folder) {
    out = names;
    return true;
  }
  if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
      path[folder.size()] != '/') {
    return false;
  }
  const std::string_view name = std::string_view(path).substr(folder.size() + 1);
  // Asked once per variation: a file of 50,000 sections must not scan the folders each time.
  std::call_once(indexed_, [this] {
    index_.reserve(below.size());
    for (std::size_t i = 0; i < below.size(); ++i) index_.emplace(below[i].first, i);
  });
  const auto it = index_.find(std::string(name));
  if (it == index_.end()) return false;
  out = below[it->second].second;
  return true;
}

bool detail::FindAircraftFiles(const QString& folder, QStringList& found,
                               const BuildObserver* observer, const OnFound& onFound,
                               QThreadPool* prefetchPool, FolderIds* searched, Searched mode) {
  // An empty entry names no folder (not the file system's root).
  if (IsBlank(folder.toStdU16String())) return true;
  std::string path = folder.toStdString();
  if (path.empty() || !files::IsPathDelimiter(path.back())) path.push_back('/');
  const bool skip = searched && mode == Searched::Skip;
  Visited own;
  Visited& visited = skip ? *searched : own;
  std::uint64_t device = 0, inode = 0;
  const bool exists = files::io::Identity(path, device, inode);
  if (exists && !visited.emplace(device, inode).second)
    return false;  // only a shared set can know it already
  ListingPrefetch prefetch(exists ? prefetchPool : nullptr, path, device, inode);
  FindIn(path, prefetch.Root(), visited, found, observer, onFound, prefetch, false);
  if (searched && !skip) searched->insert(own.begin(), own.end());
  return true;
}

}  // namespace hb
