#pragma once
// Thumbnails for display, made on demand: a bounded in-memory cache of finished 180 x 90
// pictures in front of worker threads that take them from the cache on disk (the store it is given) or,
// when it holds nothing, decode the file (and keep the result there). Memory holds at most
// `capacity` pictures (64 KB each), whatever the size of the fleet: what is on screen and a
// screen either side of it, also on a 4K screen. A smaller window keeps fewer.
#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "thumbs/ThumbDecode.h"
#include "thumbs/ThumbStore.h"

namespace hb::thumbs {

// The name of one version of one thumbnail file, as the list keeps it.
QByteArray KeyFor(const QString& path, const FileStamp& stamp);
// The picture of that version: from the cache on disk, else decoded from the file (and
// then written to the cache; a cached form that shows nothing is mended so). A null image
// when the file is no usable JPEG. Any thread.
// The picture of path from store (nullptr: no cache), else decoded from the file and kept there.
QImage LoadPicture(const std::string& path, const FileStamp& stamp, ThumbStore* store);

class ThumbLoader : public QObject {
  Q_OBJECT

 public:
  // fallback: shown for a key whose file turned out to be no usable JPEG.
  // store: the cache on disk, nullptr for none.
  ThumbLoader(QImage fallback, std::shared_ptr<ThumbStore> store, int capacity = 500,
              int threads = 0, QObject* parent = nullptr);
  ~ThumbLoader() override;

  // The picture when in memory, else a null image.
  QImage Find(const QByteArray& key);
  // Replaces the queue of loads not yet started by these, onScreen first.
  void Want(const QList<QByteArray>& onScreen, const QList<QByteArray>& ahead);
  // Room for so many pictures wanted at once (and as much again), as Want makes it.
  void Reserve(int wanted);
  // Keeps a picture made elsewhere (the background thumbnailer's), as if loaded.
  void Insert(const QByteArray& key, const QImage& picture);
  // Forgets every picture in memory.
  void Clear();
  int Capacity() const { return capacity_; }
  int InMemory();

 Q_SIGNALS:
  void arrived();

 private:
  void Work();
  bool Cached(const QByteArray& key);

  const QImage fallback_;
  const std::shared_ptr<ThumbStore> store_;
  const int capacity_;
  std::mutex cacheMutex_;  // cache_ only: the UI thread's lookups wait for no queue work
  QCache<QByteArray, QImage> cache_;
  int kept_;  // what cache_ holds at most: twice the most ever wanted at once, up to capacity_
  std::mutex mutex_;  // the rest
  std::condition_variable wake_;
  std::deque<QByteArray> queue_;
  std::set<QByteArray> busy_;
  std::uint64_t generation_ = 0;  // bumped by Clear: results of older loads are dropped
  bool stopping_ = false;
  bool signalled_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace hb::thumbs
