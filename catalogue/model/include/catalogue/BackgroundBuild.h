#pragma once
// A catalogue build on a thread of its own. The new catalogue is built aside; its log lines
// and progress come back to the thread that started it (the UI thread) as queued calls, in
// the order the build wrote them, and the finished catalogue is taken from there in one step.
// Cancel returns at once: the build thread is left to end by itself, which it does after the
// current file, or never when a read it waits for never returns. Nothing it does after that
// reaches this object or the log.
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <vector>

#include "catalogue/Catalogue.h"

namespace hb {

namespace detail {
struct BuildShared;
// What the build thread hands over, in the order it happened.
struct BuildItem {
  enum Kind { Line, Headline, Progress } kind;
  QString text;
  int position = 0;
  int maximum = 0;
};
}  // namespace detail

class BackgroundBuild : public QObject {
  Q_OBJECT

 public:
  BackgroundBuild(QStringList searchFolders, BuildOptions options = {},
                  QObject* parent = nullptr);
  // Cancels a build that still runs.
  ~BackgroundBuild() override;

  void Start();
  // Writes the lines that have come so far to the log and lets the build go.
  void Cancel();
  // Started, neither finished nor cancelled (Cancel lets go of shared_).
  bool Running() const { return shared_ && !finished_; }
  // The finished catalogue, once (after finished).
  std::unique_ptr<Catalogue> TakeCatalogue();

 Q_SIGNALS:
  void headline(const QString& text);
  void progress(const QString& caption, int position, int maximum);
  // Every line of the build is in the log and the catalogue is ready to be taken.
  void finished();

 private:
  friend struct detail::BuildShared;
  // Writes what has come so far to the log, a slice at a time so the window keeps painting.
  void Deliver();
  void ShowProgress();

  std::shared_ptr<detail::BuildShared> shared_;
  QStringList searchFolders_;
  BuildOptions options_;
  std::vector<detail::BuildItem> inbox_;
  std::size_t next_ = 0;
  detail::BuildItem progress_{detail::BuildItem::Progress, {}, 0, 0};
  bool progressDue_ = false;
  bool retrySet_ = false;
  std::chrono::steady_clock::time_point progressShown_{};
  bool started_ = false;
  bool finished_ = false;
};

// Frees a catalogue no longer shown on a thread of its own (tens of thousands of nodes and
// pictures take a while); counted with the build threads below.
void ReleaseInBackground(std::unique_ptr<Catalogue> catalogue);

// Build threads that have not ended yet, abandoned ones included.
int BuildThreadsRunning();
// Waits until every build thread has ended, at most timeout; true when none is left.
bool WaitForBuildThreads(std::chrono::milliseconds timeout);

}  // namespace hb
