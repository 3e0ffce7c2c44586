// The search for aircraft.cfg (and sim.cfg) below the folders, with the folders listed ahead
// of it on the pool.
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
#include "catalogue/Catalogue.h"
#include "files/fileio.h"
#include "files/files.h"
#include "text/TextHelpers.h"

namespace hb {
namespace {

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
