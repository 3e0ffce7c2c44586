#pragma once
// Makes the thumbnails a catalogue build found uncached, in the background: every core, below
// the UI thread, each result into the thumbnail cache it is given (which commits in batches).
// The jobs go in their order, except that the ones asked for (the list's visible rows and a
// screen ahead, the detail page's) always go first. Results come back to the thread that made
// the object as queued calls, several at once; each job gives exactly one.
//
// Stop returns at once: the workers end after the file each has in hand and nothing of theirs
// reaches this object after it. What they made is in the cache, so a later run goes on there.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "thumbs/ThumbDecode.h"

namespace hb::thumbs {

class ThumbStore;

struct ThumbJob {
  QString path;                 // as spelled on disk (shared with the caller's copy)
  FileStamp stamp;              // the version the build saw
  bool cachedUnusable = false;  // the build's cache held "no usable JPEG" for it (else nothing)
};

struct ThumbResult {
  int job = 0;
  bool usable = false;  // the file gave a thumbnail (it is in the cache now)
  QImage picture;       // the 180 x 90 picture for a job that was asked for; else null
};

// A usable thumbnail's verdict for this version of the file: from the cache, else decoded
// (and then kept there). Any thread; what the check and the detail page use for one picture.
// store: the cache, nullptr for none.
bool MakeThumbnail(const std::string& path, const FileStamp& stamp, ThumbStore* store,
                   QImage* picture = nullptr);

class Thumbnailer : public QObject {
  Q_OBJECT

 public:
  // store: the cache the results go into (nullptr: none). threads: 0 = one per core.
  Thumbnailer(std::vector<ThumbJob> jobs, std::shared_ptr<ThumbStore> store, int threads = 0,
              QObject* parent = nullptr);
  ~Thumbnailer() override;  // stops

  void Start();
  // The jobs of these keys (KeyFor) first, in this order; replaces the earlier wish. Keys of
  // no job, or of one done, are passed over. Cheap: called at every paint.
  void Prefer(const QList<QByteArray>& keys);
  // Job first of all, ahead of every wish.
  void MakeNow(int job);
  void Stop();

  int Total() const { return total_; }
  // Results handed over so far.
  int Done() const { return done_; }
  bool Running() const { return bool(state_); }

  // Waits until the worker threads of every thumbnailer (stopped ones included) have ended,
  // at most timeout; true when none is left.
  static bool WaitForThreads(std::chrono::milliseconds timeout);

 Q_SIGNALS:
  void made(const std::vector<hb::thumbs::ThumbResult>& results);
  // Every job has given its result.
  void finished();

 public:
  struct State;

 private:
  void Deliver();

  std::shared_ptr<State> state_;
  int threads_;
  int total_ = 0;
  int done_ = 0;
  std::chrono::steady_clock::time_point lastMade_{};
};

}  // namespace hb::thumbs
