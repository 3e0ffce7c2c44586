#include "common/WorkBehindProgress.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace hb {

WorkBehindProgress::~WorkBehindProgress() {
  if (!watcher_) return;
  if (cancel_) cancel_->store(true);
  watcher_->disconnect(owner_);
  watcher_->waitForFinished();
}

void WorkBehindProgress::Run(const QString& headline, std::function<void()> work,
                             std::function<void()> done,
                             std::shared_ptr<std::atomic<bool>> cancel) {
  auto* watcher = new QFutureWatcher<void>(owner_);
  watcher_ = watcher;
  cancel_ = cancel;
  QObject::connect(watcher, &QFutureWatcher<void>::finished, owner_, [this, watcher, done] {
    watcher->deleteLater();
    watcher_ = nullptr;
    cancel_.reset();
    progress_.SetProgressCancel({});
    progress_.HideProgressWindow();
    done();
  });
  progress_.ShowProgressWindow(headline);
  if (cancel) progress_.SetProgressCancel([cancel] { cancel->store(true); });
  watcher->setFuture(QtConcurrent::run(std::move(work)));
}

}  // namespace hb
