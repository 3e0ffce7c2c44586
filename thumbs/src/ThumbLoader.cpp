#include "thumbs/ThumbLoader.h"


#include <QDataStream>
#include <QFile>
#include <QThread>
#include <algorithm>

#include "thumbs/ThumbStore.h"
#include "files/files.h"
#include "files/fileio.h"

namespace hb::thumbs {
namespace {

bool ParseKey(const QByteArray& key, std::string& path, FileStamp& stamp) {
  QDataStream in(key);
  QByteArray name;
  qint64 size = 0, mtime = 0, ctime = 0;
  quint64 inode = 0;
  in >> name >> size >> mtime >> inode >> ctime;
  if (in.status() != QDataStream::Ok) return false;
  path = name.toStdString();
  stamp = FileStamp{size, mtime, inode, ctime};
  return true;
}

}  // namespace

QByteArray KeyFor(const QString& path, const FileStamp& stamp) {
  QByteArray key;
  QDataStream out(&key, QIODevice::WriteOnly);
  out << QFile::encodeName(path) << qint64(stamp.size) << qint64(stamp.mtimeNs)
      << quint64(stamp.inode) << qint64(stamp.ctimeNs);
  return key;
}

QImage LoadPicture(const std::string& path, const FileStamp& stamp, ThumbStore* store) {
  std::optional<QByteArray> cached;
  FileStamp cachedAs = stamp;
  if (store) cached = store->Fetch(path, stamp);
  if (!cached) {
    // Not in the cache (or no cache): the file as it is now.
    cachedAs = StampOf(path);
    if (!cachedAs.Exists()) return {};
    if (store && !(cachedAs == stamp)) cached = store->Fetch(path, cachedAs);
  }
  if (cached && !cached->isEmpty()) {
    QImage image = Expand(*cached);
    if (!image.isNull()) return image;
  }
  // Nothing cached, or a cached form that shows nothing (damaged, another size, or "no usable
  // JPEG" for a picture the build found usable): the file decides.
  const FileStamp now = cached ? StampOf(path) : cachedAs;
  if (!now.Exists()) return {};
  const auto bytes = files::ReadFile(path);
  if (!bytes) return {};
  QByteArray compact = MakeCompact(*bytes);
  if (store) {
    if (!cached || !(now == cachedAs)) {
      store->Put(path, now, compact);
    } else if (!cached->isEmpty() || !compact.isEmpty()) {
      store->Mend(path, now, compact);
    }
  }
  // Shown as it would be from the cache: the same picture with and without one.
  return Expand(compact);
}

namespace {
constexpr int kLeast = 64;  // pictures kept before the view has said how many it shows
}  // namespace

ThumbLoader::ThumbLoader(QImage fallback, std::shared_ptr<ThumbStore> store, int capacity,
                         int threads, QObject* parent)
    : QObject(parent),
      fallback_(std::move(fallback)),
      store_(std::move(store)),
      capacity_(capacity),
      cache_(std::min(capacity, kLeast)),
      kept_(std::min(capacity, kLeast)) {
  // A screen of pictures from the cache takes a few milliseconds on a few workers; more
  // would only compete with the UI thread.
  if (threads <= 0) threads = std::clamp(QThread::idealThreadCount() / 2, 2, 4);
  for (int i = 0; i < threads; ++i) {
    workers_.emplace_back([this] {
      // Below the UI thread: a busy machine delays a tile, never a frame.
      files::io::LowerThreadPriority(5, false);
      Work();
    });
  }
}

ThumbLoader::~ThumbLoader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

QImage ThumbLoader::Find(const QByteArray& key) {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  const QImage* image = cache_.object(key);
  return image ? *image : QImage();
}

void ThumbLoader::Want(const QList<QByteArray>& onScreen, const QList<QByteArray>& ahead) {
  Reserve(int(onScreen.size() + ahead.size()));
  std::size_t queued = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    for (const QList<QByteArray>* list : {&onScreen, &ahead}) {
      for (const QByteArray& key : *list) {
        if (!busy_.count(key)) queue_.push_back(key);
      }
    }
    // Never more than fits: what is on screen must not push itself out.
    while (queue_.size() > std::size_t(kept_ / 2)) queue_.pop_back();
    queued = queue_.size();
  }
  // Wake only as many workers as there is work for: a paint asks at every frame.
  for (std::size_t i = 0; i < std::min(queued, workers_.size()); ++i) wake_.notify_one();
}

void ThumbLoader::Reserve(int wanted) {
  // Room for what is wanted and as much again, so scrolling back finds it; grown, never
  // shrunk, as the window grows.
  const int room = std::min(capacity_, 2 * wanted);
  std::lock_guard<std::mutex> lock(cacheMutex_);
  if (room <= kept_) return;
  kept_ = room;
  cache_.setMaxCost(room);
}

void ThumbLoader::Insert(const QByteArray& key, const QImage& picture) {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  cache_.insert(key, new QImage(picture));
}

void ThumbLoader::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> cacheLock(cacheMutex_);
  cache_.clear();
  queue_.clear();
  ++generation_;
}

int ThumbLoader::InMemory() {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  return int(cache_.size());
}

bool ThumbLoader::Cached(const QByteArray& key) {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  return cache_.contains(key);
}

void ThumbLoader::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const QByteArray key = queue_.front();
    queue_.pop_front();
    if (busy_.count(key)) continue;
    busy_.insert(key);
    const std::uint64_t generation = generation_;
    lock.unlock();
    if (Cached(key)) {
      lock.lock();
      busy_.erase(key);
      continue;
    }
    std::string path;
    FileStamp stamp;
    QImage image = ParseKey(key, path, stamp) ? LoadPicture(path, stamp, store_.get()) : QImage();
    if (image.isNull()) image = fallback_;
    lock.lock();
    busy_.erase(key);
    if (generation == generation_) {
      std::lock_guard<std::mutex> cacheLock(cacheMutex_);
      cache_.insert(key, new QImage(std::move(image)));
    }
    if (!signalled_) {
      signalled_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            {
              std::lock_guard<std::mutex> l(mutex_);
              signalled_ = false;
            }
            Q_EMIT arrived();
          },
          Qt::QueuedConnection);
    }
  }
}

}  // namespace hb::thumbs
