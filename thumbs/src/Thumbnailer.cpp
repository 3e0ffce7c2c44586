#include "thumbs/Thumbnailer.h"


#include <QHash>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "files/files.h"
#include "files/fileio.h"
#include "thumbs/ThumbLoader.h"
#include "thumbs/ThumbStore.h"

namespace hb::thumbs {
namespace {

std::mutex g_threadsMutex;
std::condition_variable g_threadsEnded;
int g_threads = 0;

// Results not asked for reach the UI thread at most this often: a few thousand pictures a
// second need not cost a few thousand wake-ups.
constexpr auto kQuietEvery = std::chrono::milliseconds(40);

// The compact form of the file (empty: no usable JPEG), and its picture when one is wanted.
QByteArray Decode(const std::string& path, QImage* picture) {
  const auto bytes = files::ReadFile(path);
  QByteArray compact = bytes ? MakeCompact(*bytes) : QByteArray();
  if (picture && !compact.isEmpty()) *picture = Expand(compact);
  return compact;
}

// A job: what the build's cache did not hold, decoded without asking the cache again.
bool Make(ThumbStore* store, const ThumbJob& job, QImage* picture) {
  const std::string path = job.path.toStdString();
  QByteArray compact = Decode(path, picture);
  const bool usable = !compact.isEmpty();
  if (store) store->PutAfterBuild(path, job.stamp, std::move(compact), job.cachedUnusable);
  return usable;
}

}  // namespace

bool MakeThumbnail(const std::string& path, const FileStamp& stamp, ThumbStore* store,
                   QImage* picture) {
  if (!stamp.Exists()) return false;
  // Made meanwhile by the thumbnailer? "No usable JPEG" is looked at again, as the build would.
  if (store) {
    if (const auto cached = store->Fetch(path, stamp); cached && !cached->isEmpty()) {
      if (!picture) return true;
      *picture = Expand(*cached);
      if (!picture->isNull()) return true;
    }
  }
  QByteArray compact = Decode(path, picture);
  const bool usable = !compact.isEmpty();
  if (store) store->Put(path, stamp, std::move(compact));
  return usable;
}

struct Thumbnailer::State {
  std::mutex mutex;
  std::vector<ThumbJob> jobs;
  std::vector<char> taken;
  std::vector<char> asked;  // a job wanted on screen: its picture comes with the result
  std::size_t cursor = 0;
  // The jobs by the hash of their list key (KeyFor), made by the first worker, off the UI
  // thread: the keys themselves would take as much memory as the list's own.
  QMultiHash<std::size_t, int> byKey;
  bool keyed = false, keying = false;
  QList<QByteArray> wishes;
  bool wishesNew = false;
  std::deque<int> wished, urgent;
  std::shared_ptr<ThumbStore> store;  // held: results go on into it after Stop
  std::vector<ThumbResult> results;
  Thumbnailer* receiver = nullptr;  // cleared, under the mutex, by Stop
  bool posted = false;
  bool urgentResult = false;  // a result waiting was asked for: no quiet delay
  bool delayed = false;       // a quiet delivery is on its timer
  bool stopping = false;

  // The job of a list key, or -1. Locked, once keyed.
  int JobOf(const QByteArray& key) const {
    const std::size_t hash = qHash(key);
    for (auto it = byKey.constFind(hash); it != byKey.cend() && it.key() == hash; ++it) {
      const ThumbJob& job = jobs[std::size_t(*it)];
      if (KeyFor(job.path, job.stamp) == key) return *it;
    }
    return -1;
  }

  // The next job to make, the ones asked for first; -1 when none is left. Locked.
  int Take(bool& wanted) {
    auto fromQueue = [this](std::deque<int>& q) {
      while (!q.empty()) {
        const int j = q.front();
        q.pop_front();
        if (!taken[std::size_t(j)]) return j;
      }
      return -1;
    };
    int j = fromQueue(urgent);
    if (j < 0) {
      if (wishesNew && keyed) {
        wished.clear();
        for (const QByteArray& key : wishes) {
          const int k = JobOf(key);
          if (k >= 0 && !taken[std::size_t(k)]) wished.push_back(k);
        }
        wishesNew = false;
      }
      j = fromQueue(wished);
    }
    wanted = j >= 0;
    if (j < 0) {
      while (cursor < jobs.size() && taken[cursor]) ++cursor;
      if (cursor < jobs.size()) j = int(cursor++);
      wanted = j >= 0 && asked[std::size_t(j)];
    }
    if (j >= 0) taken[std::size_t(j)] = 1;
    return j;
  }

  void Work() {
    // Below the UI thread: a busy machine delays a picture, never a frame.
    files::io::LowerThreadPriority(5, false);
    files::io::NameThread("thumbnailer");
    std::unique_lock<std::mutex> lock(mutex);
    if (!keyed && !keying) {
      keying = true;
      std::vector<std::pair<QString, FileStamp>> named;
      named.reserve(jobs.size());
      for (const ThumbJob& job : jobs) named.emplace_back(job.path, job.stamp);
      lock.unlock();
      QMultiHash<std::size_t, int> keys;
      keys.reserve(qsizetype(named.size()));
      for (std::size_t i = 0; i < named.size(); ++i)
        keys.insert(qHash(KeyFor(named[i].first, named[i].second)), int(i));
      lock.lock();
      byKey = std::move(keys);
      keyed = true;
      wishesNew = true;
    }
    for (;;) {
      if (stopping) break;
      bool wanted = false;
      const int j = Take(wanted);
      if (j < 0) break;
      const ThumbJob job = jobs[std::size_t(j)];
      lock.unlock();
      ThumbResult r;
      r.job = j;
      r.usable = Make(store.get(), job, wanted ? &r.picture : nullptr);
      lock.lock();
      if (!receiver) break;
      results.push_back(std::move(r));
      if (wanted && !urgentResult) {
        urgentResult = true;
        if (delayed && posted) {
          // The quiet timer would hold it: deliver now as well.
          QMetaObject::invokeMethod(receiver, &Thumbnailer::Deliver, Qt::QueuedConnection);
        }
      }
      Post();
    }
  }

  // Locked.
  void Post() {
    if (posted || !receiver) return;
    posted = true;
    QMetaObject::invokeMethod(receiver, &Thumbnailer::Deliver, Qt::QueuedConnection);
  }
};

Thumbnailer::Thumbnailer(std::vector<ThumbJob> jobs, std::shared_ptr<ThumbStore> store,
                         int threads, QObject* parent)
    : QObject(parent),
      threads_(threads > 0 ? threads : QThread::idealThreadCount()),
      total_(int(jobs.size())) {
  state_ = std::make_shared<State>();
  state_->taken.assign(jobs.size(), 0);
  state_->asked.assign(jobs.size(), 0);
  state_->jobs = std::move(jobs);
  state_->store = std::move(store);
  state_->receiver = this;
}

Thumbnailer::~Thumbnailer() { Stop(); }

void Thumbnailer::Start() {
  if (!state_) return;
  if (total_ == 0) {
    QMetaObject::invokeMethod(this, &Thumbnailer::Deliver, Qt::QueuedConnection);
    return;
  }
  const int threads = std::max(1, std::min(threads_, total_));
  for (int i = 0; i < threads; ++i) {
    {
      std::lock_guard<std::mutex> lock(g_threadsMutex);
      ++g_threads;
    }
    std::thread([state = state_]() mutable {
      state->Work();
      state.reset();  // the last worker frees the jobs, off the UI thread
      std::lock_guard<std::mutex> lock(g_threadsMutex);
      --g_threads;
      g_threadsEnded.notify_all();
    }).detach();
  }
}

void Thumbnailer::Prefer(const QList<QByteArray>& keys) {
  if (!state_) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (keys == state_->wishes) return;
  state_->wishes = keys;
  state_->wishesNew = true;
  if (state_->keyed) {
    for (const QByteArray& key : keys) {
      const int k = state_->JobOf(key);
      if (k >= 0) state_->asked[std::size_t(k)] = 1;
    }
  }
}

void Thumbnailer::MakeNow(int job) {
  if (!state_ || job < 0 || job >= total_) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->asked[std::size_t(job)] = 1;
  state_->urgent.push_front(job);
}

void Thumbnailer::Stop() {
  if (!state_) return;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->receiver = nullptr;
  }
  state_.reset();
}

void Thumbnailer::Deliver() {
  if (!state_) return;
  std::vector<ThumbResult> results;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->results.empty() && !state_->urgentResult && now - lastMade_ < kQuietEvery) {
      // Stays posted: what comes meanwhile waits for this timer, unless it was asked for.
      if (!state_->delayed) {
        state_->delayed = true;
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(kQuietEvery - (now - lastMade_));
        QTimer::singleShot(std::max(wait, std::chrono::milliseconds(1)), this, [this] {
          if (!state_) return;
          {
            std::lock_guard<std::mutex> l(state_->mutex);
            state_->delayed = false;
          }
          lastMade_ = {};
          Deliver();
        });
      }
      return;
    }
    results.swap(state_->results);
    state_->urgentResult = false;
    state_->posted = state_->delayed;  // the timer still to come delivers what comes next
  }
  if (!results.empty()) lastMade_ = now;
  done_ += int(results.size());
  if (!results.empty()) Q_EMIT made(results);
  if (done_ >= total_ && state_) {
    state_.reset();  // every worker has ended or is about to
    Q_EMIT finished();
  }
}

bool Thumbnailer::WaitForThreads(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(g_threadsMutex);
  return g_threadsEnded.wait_for(lock, timeout, [] { return g_threads == 0; });
}

}  // namespace hb::thumbs
