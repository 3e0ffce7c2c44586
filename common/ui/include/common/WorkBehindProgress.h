#pragma once
// A command's work on a worker behind the progress window, its end on the UI thread; one piece
// of work at a time.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "common/ProgressSink.h"

template <typename T>
class QFutureWatcher;

namespace hb {

class WorkBehindProgress {
 public:
  // The end runs in owner's thread, and not at all once owner is gone.
  WorkBehindProgress(QObject* owner, ProgressSink& progress) : owner_(owner), progress_(progress) {}
  // Cancels work still running and waits for it; its end is dropped.
  ~WorkBehindProgress();
  WorkBehindProgress(const WorkBehindProgress&) = delete;
  WorkBehindProgress& operator=(const WorkBehindProgress&) = delete;

  // Runs work on a worker, then hides the progress window and runs done. With cancel, the
  // progress window's Cancel sets it.
  void Run(const QString& headline, std::function<void()> work, std::function<void()> done,
           std::shared_ptr<std::atomic<bool>> cancel = {});

 private:
  QObject* owner_;
  ProgressSink& progress_;
  QFutureWatcher<void>* watcher_ = nullptr;  // the work running, if any
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace hb
