#pragma once
// The thumbnail cache on disk: one SQLite file in the per-user cache folder, holding for each
// thumbnail file (its path as found, size, modification time in ns, inode and change time in
// ns) its compact 180 x 90 thumbnail, or the fact that the file is no usable JPEG. Another copy
// of the program may use the same file at the same time (WAL, busy timeout); copies opening it
// at once take turns (a lock on the folder). On the first full-disk error the cache stops
// writing for the rest of the run (one log line).
//
// A build reads every key once (BeginBuild starts it, lookups wait for it), looks files up in
// that snapshot from any thread, queues what it decoded (Put), and ends with EndBuild, which
// marks what it saw and prunes entries no build has seen in the last kKeepBuilds builds. All
// writes go through one writer thread, in batches, one transaction each.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "thumbs/ThumbDecode.h"

namespace hb::thumbs {

// Called on the thread where the cache found what it says: the opener's, a worker's, the
// writer's.
using LogFunction = std::function<void(const QString& line)>;

class ThumbStore {
 public:
  static constexpr int kKeepBuilds = 5;
  static constexpr const char* kFileName = "thumbnails.sqlite";

  // Opens the cache in folder, making the folder and the file when missing. A file that is
  // damaged, of another program or version, or unreadable is moved aside (one log line) and a
  // new one made; one of an earlier version of ours is made anew (one log line); one another
  // copy keeps busy is waited for, never moved. nullptr, with one log line, when the folder
  // cannot hold a cache.
  static std::unique_ptr<ThumbStore> Open(const QString& folder, const LogFunction& log = {});
  ~ThumbStore();  // commits what is queued
  ThumbStore(const ThumbStore&) = delete;
  ThumbStore& operator=(const ThumbStore&) = delete;

  QString File() const;

  void BeginBuild();
  // The cached verdict on this version of the file: true a thumbnail, false no usable JPEG,
  // nullopt not cached. Thread-safe; between BeginBuild and EndBuild only.
  std::optional<bool> Lookup(const std::string& path, const FileStamp& stamp) const;
  // complete false (a cancelled build): marks what it saw, prunes nothing.
  void EndBuild(bool complete = true);

  // Queues an entry for the writer; compact empty means "no usable JPEG". Any thread. During
  // a build, a "no usable JPEG" the cache already holds is not written again, and a picture
  // where it held "no usable JPEG" is a mended entry (logged as below).
  void Put(const std::string& path, const FileStamp& stamp, QByteArray compact);
  // The same after the build, for a file whose verdict the build's snapshot gave (cachedUnusable:
  // it held "no usable JPEG", else nothing): no lookup, the same entries and log lines.
  void PutAfterBuild(const std::string& path, const FileStamp& stamp, QByteArray compact,
                     bool cachedUnusable);
  // Replaces an entry that did not hold what it says (its data would not show, or "no usable
  // JPEG" for a usable file) with what the file gave now. Logged once a run, naming the file.
  void Mend(const std::string& path, const FileStamp& stamp, QByteArray compact);
  // The compact thumbnail of this version of the file (queued or written); nullopt when the
  // cache holds nothing for it (or a thumbnail without data: logged as by Mend), an empty
  // array when it holds "no usable JPEG". Any thread.
  std::optional<QByteArray> Fetch(const std::string& path, const FileStamp& stamp);
  // Waits until everything queued is committed (or given up).
  void Flush();

  // Entries in the file (tests).
  int Count();
  // Lets the file grow by so many pages only (SQLite's max_page_count): a full disk for tests.
  void LimitPagesForTesting(int more);

 private:
  struct Impl;
  explicit ThumbStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> d_;
};

// $XDG_CACHE_HOME/FSXHangarbook (default ~/.cache/FSXHangarbook).
QString DefaultCacheFolder();
// The program's cache in folder, opened once by the program (the composition root) and handed
// to the build, the list's loader and the pages; log takes the cache's own lines (moved aside,
// running without a cache). nullptr for an empty folder or one where no cache can be made: the
// program then runs without a cache. Shared: a build or loader that holds it keeps it open past
// the window (an abandoned build may still be reading it then).
std::shared_ptr<ThumbStore> OpenShared(const QString& folder, const LogFunction& log = {});

}  // namespace hb::thumbs
