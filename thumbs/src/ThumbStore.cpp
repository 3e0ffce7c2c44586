#include "thumbs/ThumbStore.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Sqlite.h"
#include "aircraftcfg/Paths.h"
#include "files/fileio.h"

namespace hb::thumbs {
namespace {
using aircraftcfg::NativePath;

constexpr int kApplicationId = 0x48427468;  // "HBth"
// 2: the change time joined the key; the verdicts of 1 came from decoders that an earlier
// broken picture could spoil.
constexpr int kFormatVersion = 2;
constexpr int kBusyTimeoutMs = 5000;
constexpr int kMaxValueBytes = 4 << 20;   // no key or thumbnail comes near this
constexpr std::size_t kMaxQueued = 4096;  // writes waiting for the writer
constexpr std::size_t kBatch = 512;       // writes per transaction

// Busy: another copy holds the file longer than the busy timeout (never a reason to move it).
// Older: ours, of an earlier version: nothing in it is worth a look.
enum class OpenResult { Ok, Unusable, Unwritable, Busy, Older };

bool IsFull(int rc) { return (rc & 0xff) == SQLITE_FULL; }

// Held while the cache is opened, checked, made or moved aside: copies started at once take
// turns, so none takes the file another copy is making for a damaged one. Where the folder
// cannot be locked (some network file systems) or a copy keeps its turn too long, it goes on
// without one.
class FolderTurn {
 public:
  explicit FolderTurn(const std::string& folder) {
    fd_ = files::io::OpenFolderLock(folder);
    if (fd_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (files::io::TryLock(fd_) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) ||
          std::chrono::steady_clock::now() > deadline) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~FolderTurn() {
    if (fd_ >= 0) files::io::Close(fd_);
  }
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;

 private:
  int fd_ = -1;
};

struct Key {
  FileStamp stamp;
  std::int64_t id = 0;
  bool usable = false;
  mutable std::atomic<bool> seen{false};
};

struct Write {
  enum Kind { Put, Seen, Prune } kind = Put;
  std::string path;
  FileStamp stamp;
  QByteArray compact;
  std::vector<std::int64_t> ids;  // Seen
  std::int64_t generation = 0;    // Seen, Prune
};

}  // namespace

struct ThumbStore::Impl {
  QString file;
  LogFunction log;

  std::mutex writeDbMutex;  // the writer's connection: writer thread and snapshot reader
  sql::Db writeDb;
  std::mutex readDbMutex;
  sql::Db readDb;
  sql::Statement fetch;

  // Key snapshot of the current build. Shared: an abandoned build's workers may still read
  // the one they started with while the next build takes a new one.
  struct Snapshot {
    std::unordered_map<std::string, Key> keys;
    std::int64_t generation = 0;
    // Read on a thread of its own while the build searches its folders; asked only once read.
    // Every lookup asks: once read, no lock.
    mutable std::mutex mutex;
    mutable std::condition_variable readDone;
    std::atomic<bool> read{false};
    void WaitUntilRead() const {
      if (read.load(std::memory_order_acquire)) return;
      std::unique_lock<std::mutex> lock(mutex);
      readDone.wait(lock, [this] { return read.load(std::memory_order_acquire); });
    }
  };
  std::mutex readerMutex;  // builds begun from two threads (one cancelled) take turns here
  std::thread snapshotReader;
  std::mutex snapshotMutex;
  std::shared_ptr<const Snapshot> snapshot;
  std::shared_ptr<const Snapshot> CurrentSnapshot() {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    return snapshot;
  }

  std::mutex queueMutex;
  std::condition_variable queueChanged;
  std::deque<Write> queue;
  std::unordered_map<std::string, std::pair<FileStamp, QByteArray>> pending;  // queued puts
  bool writing = false;
  bool stopping = false;
  std::thread writer;
  std::atomic<bool> full{false};        // the disk was full: nothing more is written
  std::atomic<bool> mendLogged{false};  // an entry was mended (said once a run)

  OpenResult OpenFile() {
    const std::string path = NativePath(file);
    struct stat st;
    // Only a regular file can be a cache: a pipe or device in its place could block a read.
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) return OpenResult::Unusable;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // SQLite takes UTF-8 names on every platform (the native 8-bit text is the ANSI code page on
    // Windows).
    const std::string utf8 = file.toStdString();
    int rc = writeDb.Open(utf8, flags);
    if (rc != SQLITE_OK) return existed ? OpenResult::Unusable : OpenResult::Unwritable;
    Limit(writeDb);
    sqlite3_busy_timeout(writeDb.Handle(), kBusyTimeoutMs);
    // The first read of the header tells a damaged file or one that is no database at all.
    int appId = 0, version = 0, tables = 0;
    {
      sql::Statement q(writeDb, "PRAGMA application_id");
      rc = q.Step();
      if (rc != SQLITE_ROW) return Classify(rc);
      appId = int(q.Int(0));
    }
    {
      sql::Statement q(writeDb, "PRAGMA user_version");
      rc = q.Step();
      if (rc != SQLITE_ROW) return Classify(rc);
      version = int(q.Int(0));
    }
    {
      sql::Statement q(writeDb, "SELECT count(*) FROM sqlite_master");
      rc = q.Step();
      if (rc != SQLITE_ROW) return Classify(rc);
      tables = int(q.Int(0));
    }
    if (tables == 0 && appId == 0 && version == 0) {
      // A new file: pages freed by pruning go back to the file system.
      rc = writeDb.Exec(
          "PRAGMA auto_vacuum=INCREMENTAL;"
          "PRAGMA page_size=8192;"  // a thumbnail fits one page: no overflow chains
          "PRAGMA journal_mode=WAL;"
          "BEGIN IMMEDIATE;"
          "CREATE TABLE meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
          "INSERT INTO meta VALUES('generation', 0);"
          "CREATE TABLE keys(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE,"
          " size INTEGER NOT NULL, mtime INTEGER NOT NULL, inode INTEGER NOT NULL,"
          " ctime INTEGER NOT NULL, usable INTEGER NOT NULL, seen INTEGER NOT NULL);"
          "CREATE INDEX keys_seen ON keys(seen);"
          "CREATE TABLE thumbs(id INTEGER PRIMARY KEY, data BLOB NOT NULL);"
          "PRAGMA application_id=1212314728;"
          "PRAGMA user_version=2;"
          "COMMIT;");
      if (rc != SQLITE_OK) {
        writeDb.Exec("ROLLBACK");
        // Another copy may have made it meanwhile (one that found the folder unlockable):
        // look again.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_ERROR) {
          writeDb.Close();
          return OpenAgain();
        }
        return Classify(rc);
      }
    } else if (appId == kApplicationId && version > 0 && version < kFormatVersion) {
      return OpenResult::Older;
    } else if (appId != kApplicationId || version != kFormatVersion) {
      return OpenResult::Unusable;
    } else {
      rc = writeDb.Exec("PRAGMA journal_mode=WAL");
      if (rc != SQLITE_OK) return Classify(rc);
    }
    // A cache: losing the last transactions to a power cut costs a decode, nothing more, so
    // commits are not synced; the WAL is copied back (and synced) once a build has ended, by
    // the writer, not every few MB while the build waits for it.
    writeDb.Exec("PRAGMA synchronous=NORMAL");
    writeDb.Exec("PRAGMA wal_autocheckpoint=0");
    writeDb.Exec("PRAGMA journal_size_limit=67108864");
    rc = readDb.Open(utf8, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (rc != SQLITE_OK) return Classify(rc);
    Limit(readDb);
    sqlite3_busy_timeout(readDb.Handle(), kBusyTimeoutMs);
    fetch = sql::Statement(readDb,
                           "SELECT k.usable, t.data FROM keys k LEFT JOIN thumbs t ON t.id = k.id "
                           "WHERE k.path = ? AND k.size = ? AND k.mtime = ? AND k.inode = ? "
                           "AND k.ctime = ?");
    if (!fetch.Valid()) return OpenResult::Unusable;
    // Something every later statement needs: a damaged table shows here, not in the middle.
    sql::Statement probe(writeDb, "SELECT count(*) FROM keys");
    rc = probe.Step();
    if (rc != SQLITE_ROW) return Classify(rc);
    return OpenResult::Ok;
  }

  OpenResult OpenAgain() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    static thread_local int depth = 0;
    if (depth > 3) return OpenResult::Busy;
    ++depth;
    const OpenResult r = OpenFile();
    --depth;
    return r;
  }

  static OpenResult Classify(int rc) {
    switch (rc & 0xff) {
      case SQLITE_READONLY:
      case SQLITE_CANTOPEN:
      case SQLITE_PERM:
      case SQLITE_FULL:
        return OpenResult::Unwritable;
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        return OpenResult::Busy;
      default:
        return OpenResult::Unusable;
    }
  }

  static void Limit(sql::Db& db) {
    sqlite3_limit(db.Handle(), SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_limit(db.Handle(), SQLITE_LIMIT_SQL_LENGTH, 1 << 16);
  }

  void CloseFile() {
    fetch = sql::Statement();
    readDb.Close();
    writeDb.Close();
  }

  void Log(const QString& line) const {
    if (log) log(line);
  }

  // ---- writer thread

  void WriterLoop() {
    // The connection is not locked by SQLite: preparing on it while a snapshot is read
    // corrupted its schema.
    std::unique_lock<std::mutex> prepare(writeDbMutex);
    sql::Statement upsert(writeDb,
                          "INSERT INTO keys(path, size, mtime, inode, ctime, usable, seen) "
                          "VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(path) DO UPDATE SET "
                          "size = excluded.size, mtime = excluded.mtime, inode = excluded.inode, "
                          "ctime = excluded.ctime, usable = excluded.usable, seen = excluded.seen "
                          "RETURNING id");
    sql::Statement putData(writeDb, "INSERT OR REPLACE INTO thumbs(id, data) VALUES(?, ?)");
    sql::Statement dropData(writeDb, "DELETE FROM thumbs WHERE id = ?");
    sql::Statement seen(writeDb, "UPDATE keys SET seen = ?2 WHERE id = ?1 AND seen < ?2");
    sql::Statement generationNow(writeDb, "SELECT value FROM meta WHERE name = 'generation'");
    prepare.unlock();
    std::unique_lock<std::mutex> lock(queueMutex);
    for (;;) {
      queueChanged.wait(lock, [this] { return stopping || !queue.empty(); });
      if (queue.empty()) break;
      std::vector<Write> batch;
      while (!queue.empty() && batch.size() < kBatch) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
      writing = true;
      queueChanged.notify_all();  // room for producers
      lock.unlock();
      // Once the disk was full, what comes is dropped: a later start tries again.
      if (!full.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> db(writeDbMutex);
        std::int64_t generation = 0;
        if (generationNow.Step() == SQLITE_ROW) generation = generationNow.Int(0);
        generationNow.Reset();
        // A copy that holds the file longer than the busy timeout costs us this batch only.
        int rc = writeDb.Exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) {
          int error = SQLITE_OK;
          auto expect = [&error](int got, int wanted) {
            if (got != wanted && error == SQLITE_OK) error = got;
          };
          for (const Write& w : batch) {
            if (error != SQLITE_OK) break;
            if (w.kind == Write::Put) {
              const std::int64_t usable = w.compact.isEmpty() ? 0 : 1;
              upsert.BindBlob(1, w.path)
                  .Bind(2, w.stamp.size)
                  .Bind(3, w.stamp.mtimeNs)
                  .Bind(4, std::int64_t(w.stamp.inode))
                  .Bind(5, w.stamp.ctimeNs)
                  .Bind(6, usable)
                  .Bind(7, generation);
              std::int64_t id = 0;
              rc = upsert.Step();
              if (rc == SQLITE_ROW) id = upsert.Int(0);
              expect(rc, SQLITE_ROW);
              expect(upsert.Run(), SQLITE_DONE);
              if (error != SQLITE_OK) break;
              if (usable) {
                rc = putData.Bind(1, id)
                         .BindBlob(2, std::string_view(w.compact.constData(),
                                                       std::size_t(w.compact.size())))
                         .Run();
              } else {
                rc = dropData.Bind(1, id).Run();
              }
              expect(rc, SQLITE_DONE);
            } else if (w.kind == Write::Seen) {
              for (std::int64_t id : w.ids) {
                expect(seen.Bind(1, id).Bind(2, w.generation).Run(), SQLITE_DONE);
                if (error != SQLITE_OK) break;
              }
            } else {
              sql::Statement dropThumbs(writeDb,
                                        "DELETE FROM thumbs WHERE id IN "
                                        "(SELECT id FROM keys WHERE seen <= ?)");
              sql::Statement dropKeys(writeDb, "DELETE FROM keys WHERE seen <= ?");
              const std::int64_t oldest = w.generation - kKeepBuilds;
              expect(dropThumbs.Bind(1, oldest).Run(), SQLITE_DONE);
              expect(dropKeys.Bind(1, oldest).Run(), SQLITE_DONE);
            }
          }
          if (error == SQLITE_OK) expect(writeDb.Exec("COMMIT"), SQLITE_OK);
          if (error != SQLITE_OK) writeDb.Exec("ROLLBACK");
          if (IsFull(error)) {
            DiskFull();
          } else if (error == SQLITE_OK && batch.back().kind == Write::Prune) {
            writeDb.Exec("PRAGMA incremental_vacuum");
            writeDb.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
          }
        } else if (IsFull(rc)) {
          DiskFull();
        }
      }
      lock.lock();
      for (const Write& w : batch) {
        if (w.kind != Write::Put) continue;
        const auto it = pending.find(w.path);
        if (it != pending.end() && it->second.first == w.stamp) pending.erase(it);
      }
      writing = false;
      queueChanged.notify_all();
    }
  }

  // The first full-disk error: no more writes, and the log that was rolled back gives its room
  // back. Writer connection, locked.
  void DiskFull() {
    if (full.exchange(true)) return;
    writeDb.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    Log(QStringLiteral("Thumbnail cache %1: the disk is full, no more thumbnails are written to it")
            .arg(QDir::toNativeSeparators(file)));
  }

  // An entry that did not hold what it says (log once a run; the caller writes what the file
  // holds now).
  void Mended(const std::string& path) {
    if (mendLogged.exchange(true)) return;
    Log(QStringLiteral("Thumbnail cache %1: the entry for %2 could not be used, decoded again")
            .arg(QDir::toNativeSeparators(file),
                 QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)))));
  }

  void ReadSnapshot(Snapshot& next) {
    FlushQueue();  // the last build's writes belong in the snapshot
    {
      std::lock_guard<std::mutex> lock(writeDbMutex);
      sql::Db& db = writeDb;
      if (!full.load(std::memory_order_relaxed)) {
        const int rc = db.Exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) {
          int done = db.Exec("UPDATE meta SET value = value + 1 WHERE name = 'generation'");
          if (done == SQLITE_OK) done = db.Exec("COMMIT");
          if (done != SQLITE_OK) {
            db.Exec("ROLLBACK");
            if (IsFull(done)) DiskFull();
          }
        } else if (IsFull(rc)) {
          DiskFull();
        }
      }
      sql::Statement g(db, "SELECT value FROM meta WHERE name = 'generation'");
      next.generation = g.Step() == SQLITE_ROW ? g.Int(0) : 0;
      sql::Statement q(db, "SELECT path, size, mtime, inode, ctime, usable, id FROM keys");
      while (q.Step() == SQLITE_ROW) {
        Key& k = next.keys[std::string(q.Blob(0))];
        k.stamp = FileStamp{q.Int(1), q.Int(2), std::uint64_t(q.Int(3)), q.Int(4)};
        k.usable = q.Int(5) != 0;
        k.id = q.Int(6);
      }
    }
    std::lock_guard<std::mutex> lock(next.mutex);
    next.read.store(true, std::memory_order_release);
    next.readDone.notify_all();
  }

  void FlushQueue() {
    std::unique_lock<std::mutex> lock(queueMutex);
    queueChanged.wait(lock, [this] { return queue.empty() && !writing; });
  }

  void Enqueue(Write w) {
    std::unique_lock<std::mutex> lock(queueMutex);
    // Bounded: a writer far behind slows the producers rather than filling the memory.
    queueChanged.wait(lock, [this] { return stopping || queue.size() < kMaxQueued; });
    if (w.kind == Write::Put) pending[w.path] = {w.stamp, w.compact};
    queue.push_back(std::move(w));
    queueChanged.notify_all();
  }
};

ThumbStore::ThumbStore(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {
  d_->writer = std::thread([this] { d_->WriterLoop(); });
}

ThumbStore::~ThumbStore() {
  {
    std::lock_guard<std::mutex> lock(d_->readerMutex);
    if (d_->snapshotReader.joinable()) d_->snapshotReader.join();
  }
  {
    std::lock_guard<std::mutex> lock(d_->queueMutex);
    d_->stopping = true;
  }
  d_->queueChanged.notify_all();
  d_->writer.join();
  d_->CloseFile();
}

std::unique_ptr<ThumbStore> ThumbStore::Open(const QString& folder, const LogFunction& log) {
  auto impl = std::make_unique<Impl>();
  impl->log = log;
  impl->file = QDir(folder).filePath(QString::fromLatin1(kFileName));
  auto unavailable = [&] {
    impl->Log(QStringLiteral("Thumbnail cache not available in %1, running without it")
                  .arg(QDir::toNativeSeparators(folder)));
    return nullptr;
  };
  if (folder.isEmpty() || !QDir().mkpath(folder)) return unavailable();
  const FolderTurn turn(NativePath(folder));
  bool movedAside = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const OpenResult r = impl->OpenFile();
    if (r == OpenResult::Ok) return std::unique_ptr<ThumbStore>(new ThumbStore(std::move(impl)));
    impl->CloseFile();
    if (r == OpenResult::Unwritable) break;
    if (r == OpenResult::Busy) {
      // Another copy is using it: wait and look again; busy is no damage.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (movedAside) break;
    movedAside = true;
    if (r == OpenResult::Older) {
      if (!QFile::remove(impl->file)) break;
      QFile::remove(impl->file + QStringLiteral("-wal"));
      QFile::remove(impl->file + QStringLiteral("-shm"));
      impl->Log(QStringLiteral("Thumbnail cache %1 was of an older version, made anew")
                    .arg(QDir::toNativeSeparators(impl->file)));
      continue;
    }
    // Damaged, of another version or unreadable: keep it for a look, start a new one.
    const QString aside = impl->file + QStringLiteral(".old");
    QFile::remove(aside);
    if (!QFile::rename(impl->file, aside)) break;
    QFile::remove(impl->file + QStringLiteral("-wal"));
    QFile::remove(impl->file + QStringLiteral("-shm"));
    impl->Log(QStringLiteral("Thumbnail cache %1 could not be used, moved aside to %2")
                  .arg(QDir::toNativeSeparators(impl->file), QDir::toNativeSeparators(aside)));
  }
  return unavailable();
}

QString ThumbStore::File() const { return d_->file; }

void ThumbStore::BeginBuild() {
  auto next = std::make_shared<Impl::Snapshot>();
  {
    std::lock_guard<std::mutex> lock(d_->snapshotMutex);
    d_->snapshot = next;
  }
  std::lock_guard<std::mutex> lock(d_->readerMutex);
  if (d_->snapshotReader.joinable()) d_->snapshotReader.join();
  d_->snapshotReader = std::thread([impl = d_.get(), next] { impl->ReadSnapshot(*next); });
}

std::optional<bool> ThumbStore::Lookup(const std::string& path, const FileStamp& stamp) const {
  const std::shared_ptr<const Impl::Snapshot> snapshot = d_->CurrentSnapshot();
  if (!snapshot) return std::nullopt;
  snapshot->WaitUntilRead();
  const auto it = snapshot->keys.find(path);
  if (it == snapshot->keys.end() || !(it->second.stamp == stamp)) return std::nullopt;
  it->second.seen.store(true, std::memory_order_relaxed);
  return it->second.usable;
}

void ThumbStore::EndBuild(bool complete) {
  std::shared_ptr<const Impl::Snapshot> snapshot;
  {
    std::lock_guard<std::mutex> lock(d_->snapshotMutex);
    snapshot = std::move(d_->snapshot);
  }
  if (!snapshot) return;  // another build's end took it: nothing of this one to mark
  snapshot->WaitUntilRead();
  Write seen;
  seen.kind = Write::Seen;
  seen.generation = snapshot->generation;
  for (const auto& [path, key] : snapshot->keys)
    if (key.seen.load(std::memory_order_relaxed)) seen.ids.push_back(key.id);
  d_->Enqueue(std::move(seen));
  if (!complete) return;  // what it did not reach is not unseen
  Write prune;
  prune.kind = Write::Prune;
  prune.generation = snapshot->generation;
  d_->Enqueue(std::move(prune));
}

void ThumbStore::Put(const std::string& path, const FileStamp& stamp, QByteArray compact) {
  // What a build puts belongs to its generation, counted when its snapshot is read.
  if (const auto snapshot = d_->CurrentSnapshot()) {
    snapshot->WaitUntilRead();
    const auto it = snapshot->keys.find(path);
    if (it != snapshot->keys.end() && it->second.stamp == stamp && !it->second.usable) {
      if (compact.isEmpty()) return;  // "no usable JPEG" checked again: nothing new to write
      d_->Mended(path);
    }
  } else if (!compact.isEmpty()) {
    if (const auto cached = Fetch(path, stamp); cached && cached->isEmpty()) d_->Mended(path);
  }
  Write w;
  w.path = path;
  w.stamp = stamp;
  w.compact = std::move(compact);
  d_->Enqueue(std::move(w));
}

void ThumbStore::PutAfterBuild(const std::string& path, const FileStamp& stamp, QByteArray compact,
                               bool cachedUnusable) {
  if (cachedUnusable) {
    if (compact.isEmpty()) return;  // "no usable JPEG" checked again: nothing new to write
    d_->Mended(path);
  }
  Write w;
  w.path = path;
  w.stamp = stamp;
  w.compact = std::move(compact);
  d_->Enqueue(std::move(w));
}

void ThumbStore::Mend(const std::string& path, const FileStamp& stamp, QByteArray compact) {
  d_->Mended(path);
  Write w;
  w.path = path;
  w.stamp = stamp;
  w.compact = std::move(compact);
  d_->Enqueue(std::move(w));
}

std::optional<QByteArray> ThumbStore::Fetch(const std::string& path, const FileStamp& stamp) {
  {
    std::lock_guard<std::mutex> lock(d_->queueMutex);
    const auto it = d_->pending.find(path);
    if (it != d_->pending.end() && it->second.first == stamp) return it->second.second;
  }
  std::lock_guard<std::mutex> lock(d_->readDbMutex);
  sql::Statement& q = d_->fetch;
  q.BindBlob(1, path)
      .Bind(2, stamp.size)
      .Bind(3, stamp.mtimeNs)
      .Bind(4, std::int64_t(stamp.inode))
      .Bind(5, stamp.ctimeNs);
  std::optional<QByteArray> result;
  bool noData = false;
  if (q.Step() == SQLITE_ROW) {
    const std::string_view data = q.Blob(1);
    if (!q.Int(0)) {
      result = QByteArray();
    } else if (data.empty()) {
      noData = true;  // a thumbnail without its data: as good as none
    } else {
      result = QByteArray(data.data(), qsizetype(data.size()));
    }
  }
  q.Reset();
  if (noData) d_->Mended(path);
  return result;
}

void ThumbStore::Flush() { d_->FlushQueue(); }

void ThumbStore::LimitPagesForTesting(int more) {
  Flush();
  std::lock_guard<std::mutex> lock(d_->writeDbMutex);
  sql::Statement count(d_->writeDb, "PRAGMA page_count");
  const std::int64_t now = count.Step() == SQLITE_ROW ? count.Int(0) : 0;
  const std::string pragma = "PRAGMA max_page_count=" + std::to_string(now + more);
  d_->writeDb.Exec(pragma.c_str());
}

int ThumbStore::Count() {
  Flush();
  std::lock_guard<std::mutex> lock(d_->readDbMutex);
  sql::Statement q(d_->readDb, "SELECT count(*) FROM keys");
  return q.Step() == SQLITE_ROW ? int(q.Int(0)) : -1;
}

// ---- the program's cache

QString DefaultCacheFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/FSXHangarbook");
}

std::shared_ptr<ThumbStore> OpenShared(const QString& folder, const LogFunction& log) {
  if (folder.isEmpty()) return nullptr;
  return std::shared_ptr<ThumbStore>(ThumbStore::Open(folder, log));
}

}  // namespace hb::thumbs
