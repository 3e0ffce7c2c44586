#include "catalogue/BackgroundBuild.h"


#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "common/EventLog.h"
#include "files/fileio.h"

namespace hb {
namespace {

using Clock = std::chrono::steady_clock;

// A slice of delivery on the UI thread; the window paints between slices.
constexpr auto kSlice = std::chrono::milliseconds(8);
// The progress window's caption changes at most this often (each change repaints it at once).
constexpr auto kProgressEvery = std::chrono::milliseconds(30);

std::mutex g_threadsMutex;
std::condition_variable g_threadsEnded;
int g_threads = 0;

}  // namespace

namespace detail {

// Shared by the build thread and the BackgroundBuild that started it; whichever lets go last
// frees it, so a thread abandoned by Cancel still finds it alive.
struct BuildShared {
  std::mutex mutex;
  std::vector<BuildItem> pending;
  BackgroundBuild* receiver = nullptr;  // cleared, under the mutex, before it goes away
  bool posted = false;                  // a Deliver is on its way to the receiver
  bool done = false;
  std::atomic<bool> cancelled{false};
  std::unique_ptr<Catalogue> catalogue = std::make_unique<Catalogue>();

  void Push(BuildItem item) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!receiver) return;
    pending.push_back(std::move(item));
    PostLocked();
  }

  // Called with the mutex held: the receiver cannot go while the call is posted.
  void PostLocked() {
    if (posted || !receiver) return;
    posted = true;
    QMetaObject::invokeMethod(receiver, &BackgroundBuild::Deliver, Qt::QueuedConnection);
  }
};

}  // namespace detail

namespace {

class ThreadObserver final : public BuildObserver {
 public:
  explicit ThreadObserver(detail::BuildShared& shared) : shared_(shared) {}
  void SetHeadline(const QString& text) override {
    shared_.Push({detail::BuildItem::Headline, text});
  }
  void SetProgress(const QString& caption, int position, int maximum) override {
    shared_.Push({detail::BuildItem::Progress, caption, position, maximum});
  }
  bool Cancelled() const override { return shared_.cancelled.load(std::memory_order_relaxed); }

 private:
  detail::BuildShared& shared_;
};

// The build thread and the workers it starts (they inherit it) give way to the UI thread
// when the cores are busy; with cores to spare they run as fast as before.
void YieldToTheUiThread() {
  files::io::LowerThreadPriority(5, true);
}

void RunBuild(std::shared_ptr<detail::BuildShared> shared, const QStringList& folders,
              const BuildOptions& options) {
  YieldToTheUiThread();
  {
    ThreadObserver observer(*shared);
    LogRedirect redirect([&shared](const QString& message) {
      shared->Push({detail::BuildItem::Line, message});
    });
    try {
      BuildDatabase(*shared->catalogue, folders, observer, options);
    } catch (const std::exception& e) {
      // Only running out of memory gets here (files fail one by one inside); the catalogue
      // stays as far as it got.
      WriteLog(u"Catalogue build failed: %s", {QString::fromUtf8(e.what())});
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->done = true;
    shared->PostLocked();
  }
  // The workers' transient buffers (files read, pictures decoded) sit in their heaps between
  // the records they made: give the free pages back rather than keep them for the next build,
  // while the UI thread takes the catalogue.
  files::io::ReleaseFreeMemory();
  // A catalogue nobody took (the build was cancelled) is freed here, off the UI thread.
  shared.reset();
  std::lock_guard<std::mutex> lock(g_threadsMutex);
  --g_threads;
  g_threadsEnded.notify_all();
}

}  // namespace

BackgroundBuild::BackgroundBuild(QStringList searchFolders, BuildOptions options, QObject* parent)
    : QObject(parent), searchFolders_(std::move(searchFolders)), options_(options) {}

BackgroundBuild::~BackgroundBuild() {
  Cancel();
  if (shared_) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->receiver = nullptr;
  }
}

void BackgroundBuild::Start() {
  if (started_) return;
  started_ = true;
  shared_ = std::make_shared<detail::BuildShared>();
  shared_->receiver = this;
  {
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    ++g_threads;
  }
  try {
    // Detached: nobody ever waits for it; what it shares lives as long as either side needs it.
    std::thread(RunBuild, shared_, searchFolders_, options_).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    --g_threads;
    throw;
  }
}

void BackgroundBuild::Cancel() {
  if (!Running()) return;
  std::vector<detail::BuildItem> pending;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->receiver = nullptr;
    pending.swap(shared_->pending);
  }
  shared_->cancelled = true;
  shared_.reset();
  // The lines the build wrote up to now still go to the log, nothing after them.
  const EventLog::Batch batch(Log());
  for (; next_ < inbox_.size(); ++next_)
    if (inbox_[next_].kind == detail::BuildItem::Line) Log().WriteMessage(inbox_[next_].text);
  for (const detail::BuildItem& item : pending)
    if (item.kind == detail::BuildItem::Line) Log().WriteMessage(item.text);
  inbox_.clear();
  next_ = 0;
}

std::unique_ptr<Catalogue> BackgroundBuild::TakeCatalogue() {
  if (!finished_ || !shared_) return nullptr;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return std::move(shared_->catalogue);
}

void BackgroundBuild::ShowProgress() {
  progressDue_ = false;
  progressShown_ = Clock::now();
  Q_EMIT progress(progress_.text, progress_.position, progress_.maximum);
}

void BackgroundBuild::Deliver() {
  if (!Running()) return;
  bool done;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->posted = false;
    if (inbox_.empty()) {
      inbox_.swap(shared_->pending);
    } else {
      for (detail::BuildItem& item : shared_->pending) inbox_.push_back(std::move(item));
      shared_->pending.clear();
    }
    done = shared_->done;
  }
  const Clock::time_point start = Clock::now();
  {
    const EventLog::Batch batch(Log());  // one flush for the slice
    while (next_ < inbox_.size()) {
      detail::BuildItem& item = inbox_[next_++];
      switch (item.kind) {
        case detail::BuildItem::Line:
          Log().WriteMessage(item.text);
          break;
        case detail::BuildItem::Headline:
          Q_EMIT headline(item.text);
          break;
        case detail::BuildItem::Progress:
          progress_ = std::move(item);
          progressDue_ = true;
          break;
      }
      if ((next_ & 63) == 0 && Clock::now() - start >= kSlice) break;
    }
  }
  if (next_ == inbox_.size()) {
    inbox_.clear();
    next_ = 0;
  }
  if (progressDue_ && Clock::now() - progressShown_ >= kProgressEvery) ShowProgress();
  if (!inbox_.empty()) {
    QMetaObject::invokeMethod(this, &BackgroundBuild::Deliver, Qt::QueuedConnection);
    return;
  }
  if (done) {
    if (progressDue_) ShowProgress();
    finished_ = true;
    Q_EMIT finished();
    return;
  }
  // A caption held back is shown a little later should the build go quiet meanwhile.
  if (progressDue_ && !retrySet_) {
    retrySet_ = true;
    QTimer::singleShot(kProgressEvery, this, [this] {
      retrySet_ = false;
      Deliver();
    });
  }
}

void ReleaseInBackground(std::unique_ptr<Catalogue> catalogue) {
  if (!catalogue) return;
  {
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    ++g_threads;
  }
  auto release = [](std::unique_ptr<Catalogue> c) {
    c.reset();
    files::io::ReleaseFreeMemory();
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    --g_threads;
    g_threadsEnded.notify_all();
  };
  try {
    std::thread(release, std::move(catalogue)).detach();
  } catch (...) {
    // No thread to be had: the catalogue went with the thread's arguments, freed right here.
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    --g_threads;
  }
}

int BuildThreadsRunning() {
  std::lock_guard<std::mutex> lock(g_threadsMutex);
  return g_threads;
}

bool WaitForBuildThreads(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(g_threadsMutex);
  return g_threadsEnded.wait_for(lock, timeout, [] { return g_threads == 0; });
}

}  // namespace hb
