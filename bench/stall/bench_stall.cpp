// The longest stall of the UI thread while the main window builds the shared 20,000-variation
// fleet (2,000 aircraft x 10 variations), offscreen, from the start of the build up to the
// hand-over of the new catalogue (the fill of tree and list after it is bench_views' part).
// A precise 2 ms timer runs on the UI thread; every gap between two of its ticks beyond the
// period is time the thread could not answer the window. Prints the figure against its target
// and ends with
//   stall max_ms=.. p99_ms=.. reload_max_ms=.. build_s=..
// (a start-up build, then a Reload while the first catalogue is shown).
// Usage: bench_stall [--no-paint] [fleet folder]  (generated there when missing; a temporary
// folder otherwise). Without --no-paint every tick also asks the main window to repaint.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "bench/BenchWindow.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueThumbnails.h"
#include "common/GroupedListView.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "pages/PagesController.h"
#include "check/CheckCommand.h"
#include <QStackedWidget>

int main(int argc, char* argv[]) {
  hb::bench::PrepareOffscreen();
  QApplication app(argc, argv);

  QStringList args = app.arguments().mid(1);
  const bool paint = !args.removeAll(QStringLiteral("--no-paint"));
  QTemporaryDir temp;
  QString fleet = !args.isEmpty() ? args.first() : temp.filePath(QStringLiteral("fleet"));
  hb::bench::EnsureFleet(fleet);

  // A first start: the window's cache in a per-user cache folder of its own, empty.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(temp.filePath(QStringLiteral("cache"))));
  hb::bench::BenchWindow bench = hb::bench::OpenBenchWindow(temp.path(), fleet, true);
  hb::MainWindow& w = *bench.window;
  w.show();

  // Settle the window first: its first layout and the viewers' start are not the build's.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1500) app.processEvents(QEventLoop::AllEvents, 50);

  // One build from the start of the build (CatalogueBrowser::Build): the worst and 99th-percentile gap up to
  // the hand-over, the build's time, and the time of the hand-over itself (swap, fill, release).
  struct Run {
    double worst = 0, p99 = 0, build = 0, handOver = 0;
    std::size_t ticks = 0;
    double thumbsWorst = 0, thumbs = 0;  // after the hand-over, while thumbnails are made
    std::size_t thumbTicks = 0;
  };
  auto measure = [&]() {
    std::vector<double> gaps;  // ms beyond the period, one per tick
    std::vector<double> thumbGaps;
    bool thumbing = false;
    constexpr int kPeriodMs = 2;
    QElapsedTimer clock;
    qint64 last = 0;
    bool measuring = true;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kPeriodMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      const double gap = std::max(0.0, double(now - last) / 1e6 - kPeriodMs);
      if (measuring) gaps.push_back(gap);
      if (thumbing) thumbGaps.push_back(gap);
      last = now;
      if (paint) w.update();  // the window keeps asking to be painted, as a resized one would
    });
    Run run;
    const auto handed = QObject::connect(&w, &hb::MainWindow::buildHandedOver, [&] {
      measuring = false;
      run.build = double(clock.nsecsElapsed()) / 1e9;
    });
    bool ended = false;
    const auto end = QObject::connect(&w, &hb::MainWindow::buildEnded, [&] {
      ended = true;
      run.handOver = double(clock.nsecsElapsed()) / 1e9 - run.build;
    });
    clock.start();
    ticker.start();
    QTimer::singleShot(0, &w, [&] { w.Browser().Build(); });
    while (!ended) app.processEvents(QEventLoop::WaitForMoreEvents);
    const double endedAt = double(clock.nsecsElapsed()) / 1e9;
    thumbing = w.Browser().Thumbnails() != nullptr;
    while (w.Browser().Thumbnails()) app.processEvents(QEventLoop::WaitForMoreEvents);
    thumbing = false;
    run.thumbs = double(clock.nsecsElapsed()) / 1e9 - endedAt;
    ticker.stop();
    std::sort(thumbGaps.begin(), thumbGaps.end());
    run.thumbTicks = thumbGaps.size();
    run.thumbsWorst = thumbGaps.empty() ? 0 : thumbGaps.back();
    QObject::disconnect(handed);
    QObject::disconnect(end);
    std::sort(gaps.begin(), gaps.end());
    run.ticks = gaps.size();
    run.worst = gaps.empty() ? 0 : gaps.back();
    run.p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    return run;
  };

  const Run start = measure();
  std::printf("catalogue: %d aircraft, %d variations\n", w.Catalog().Database.ChildCount(),
              w.aircraftList->ListModel()->ItemCount());
  // A Reload: the same again while the tree and list show the first catalogue.
  const Run reload = measure();
  for (const auto& [name, run] : {std::pair{"start-up", start}, std::pair{"reload", reload}}) {
    std::printf("%s: built in %.2f s up to the hand-over (%zu ticks), hand-over %.2f s\n", name,
                run.build, run.ticks, run.handOver);
    std::printf("%s: ui stall %.1f ms (target 50 ms, %.2fx of target), p99 %.1f ms\n", name,
                run.worst, run.worst / 50.0, run.p99);
  }
  std::printf(
      "start-up: thumbnails made in %.2f s after the hand-over (%zu ticks), ui stall "
      "meanwhile %.1f ms (target 50 ms, %.2fx of target)\n",
      start.thumbs, start.thumbTicks, start.thumbsWorst, start.thumbsWorst / 50.0);
  std::printf(
      "stall max_ms=%.1f p99_ms=%.1f reload_max_ms=%.1f build_s=%.2f thumbs_max_ms=%.1f "
      "thumbs_s=%.2f\n",
      start.worst, start.p99, reload.worst, start.build, start.thumbsWorst, start.thumbs);
  bench.window.reset();
  return 0;
}
