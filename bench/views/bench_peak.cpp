// The program's memory peak on a big fleet, run as a user would: the main window started as
// main() starts it (catalogue build, home page), the list switched to the gallery and scrolled
// end to end a page at a time, each page waited for until its tiles show their pictures. Then
// prints VmHWM of this process (WebEngine's renderers are processes of their own).
//   program variations=N peak_rss_mb=.. after_build_rss_mb=..
// With --reloads R the gallery is not scrolled: the catalogue is built again R times, as Reload
// builds it, and the resident memory after each build is printed (the Reload curve), ending with
//   reloads count=R first_mb=.. second_mb=.. last_mb=.. after_second_mb=..
// Usage: bench_peak [--variations N] [--reloads R] [fleet folder]  (default 50,000; the fleet is
// generated there when missing). The thumbnail cache is the user's ($XDG_CACHE_HOME): point
// XDG_CACHE_HOME at an empty folder for a first start, run again for a second start.
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "catalogue/BackgroundBuild.h"
#include "catalogue/Catalogue.h"
#include "fleetgen/FleetGen.h"
#include "common/GroupedListView.h"
#include "pages/PageView.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "pages/PagesController.h"
#include "check/CheckCommand.h"
#include <QStackedWidget>
#include "common/Dialogs.h"
#include "common/Heap.h"
#include "common/ProgressWindow.h"

namespace {

double StatusMb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// Where the resident memory is: anonymous (heap, stacks) and mapped files (libraries), and
// what malloc holds in use and free, in its arenas.
void PrintBreakdown(const char* when) {
  const struct mallinfo2 m = ::mallinfo2();
  std::printf("%s: rss_anon %.0f MB, rss_file %.0f MB; malloc in use %.0f MB, free %.0f MB, "
              "mmapped %.0f MB\n",
              when, StatusMb("RssAnon:"), StatusMb("RssFile:"), double(m.uordblks) / 1048576.0,
              double(m.fordblks) / 1048576.0, double(m.hblkhd) / 1048576.0);
}

}  // namespace

int main(int argc, char* argv[]) {
  hb::SetUpHeap();  // as main() does
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
  hb::PageView::RegisterScheme();
  QApplication app(argc, argv);
  int variations = 50000;
  int reloads = 0;
  QString fleet;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == QLatin1String("--variations") && i + 1 < argc) {
      variations = std::atoi(argv[++i]);
    } else if (a == QLatin1String("--reloads") && i + 1 < argc) {
      reloads = std::atoi(argv[++i]);
    } else {
      fleet = a;
    }
  }
  QTemporaryDir temp;
  if (fleet.isEmpty()) fleet = temp.filePath(QStringLiteral("fleet"));
  if (!QDir(fleet).exists()) {
    hb::fleet::Options o = hb::fleet::BenchmarkFleet(fleet.toStdString());
    o.aircraft = std::max(1, variations / o.variations);
    const auto r = hb::fleet::Generate(o);
    std::printf("fleet: %zu files, %d variations\n", r.cfgFiles.size(), r.variations);
  }

  hb::AppPaths paths;
  paths.exeFolder = temp.path() + u'/';
  paths.settingsFile = paths.exeFolder + QStringLiteral("FSXHangarbook.ini");
  paths.logFile = paths.exeFolder + QStringLiteral("FSXHangarbook.log");
  paths.dumpFile = paths.exeFolder + QStringLiteral("FSXHangarbook.adb");
  {
    QFile ini(paths.settingsFile);
    ini.open(QIODevice::WriteOnly);
    ini.write("[Directories]\r\nDirCount=1\r\nDir0=" + fleet.toUtf8() + "\r\n");
  }

  auto window = std::make_unique<hb::MainWindow>(paths, hb::QtDialogs());
  window->SetProgressWindow(new hb::ProgressWindow(window.get()));
  window->resize(1280, 900);
  window->show();
  hb::MainWindow& w = *window;
  QElapsedTimer t;
  t.start();
  w.Browser().Build();
  // A build on a thread of its own hands its catalogue over later: wait for the list.
  while (w.aircraftList->ListModel()->ItemCount() == 0 && t.elapsed() < 600000)
    app.processEvents(QEventLoop::AllEvents, 50);
  const double startSeconds = double(t.nsecsElapsed()) / 1e9;
  for (int i = 0; i < 20; ++i) app.processEvents(QEventLoop::AllEvents, 50);  // home page
  const double afterBuild = StatusMb("VmRSS:");
  std::printf("peak by the end of the build %.0f MB\n", StatusMb("VmHWM:"));
  PrintBreakdown("after the build");

  if (reloads > 0) {
    // Reload after its question: the same build, the catalogue shown before freed on a thread
    // of its own. Each figure is taken once that thread has ended and the window is idle.
    bool ended = false;
    QObject::connect(&w.Browser(), &hb::CatalogueBrowser::buildEnded, &w,
                     [&ended](bool, bool) { ended = true; });
    std::vector<double> curve{afterBuild};
    std::printf("build 1 rss_mb=%.0f\n", afterBuild);
    for (int r = 0; r < reloads; ++r) {
      ended = false;
      w.Browser().Build();
      while (!ended || hb::BuildThreadsRunning() > 0)
        app.processEvents(QEventLoop::AllEvents, 20);
      for (int i = 0; i < 20; ++i) app.processEvents(QEventLoop::AllEvents, 20);
      curve.push_back(StatusMb("VmRSS:"));
      std::printf("build %d rss_mb=%.0f pending_thumbnails=%zu\n", r + 2, curve.back(),
                  w.Catalog().PendingThumbnails.size());
      std::fflush(stdout);
    }
    PrintBreakdown("after the reloads");
    std::printf("reloads count=%d first_mb=%.0f second_mb=%.0f last_mb=%.0f after_second_mb=%+.0f\n",
                reloads, curve.front(), curve[1], curve.back(), curve.back() - curve[1]);
    std::fflush(stdout);
    window.reset();
    return 0;
  }

  w.pageBook->setCurrentIndex(1);
  w.Browser().SetListStyle(2);
  app.processEvents();
  hb::GroupedListView* view = w.aircraftList;
  hb::ImageSource* source = view->LargeImages() ? view->LargeImages()->Source() : nullptr;
  QScrollBar* bar = view->verticalScrollBar();
  int steps = 0;
  double worst = 0;
  for (int value = 0;; value += bar->pageStep()) {
    value = std::min(value, bar->maximum());
    QElapsedTimer step;
    step.start();
    bar->setValue(value);
    view->viewport()->repaint();
    // Until every item on screen has its picture.
    for (;;) {
      bool all = true;
      const QRect area = view->viewport()->rect();
      for (int y = 0; y < area.height() && all; y += 20) {
        for (int x = 0; x < area.width() && all; x += 40) {
          const int item = view->ItemAt(QPoint(x, y));
          if (item < 0 || !source) continue;
          const int index = view->ListModel()->ImageIndex(item);
          const QByteArray key = view->LargeImages()->KeyAt(index);
          all = key.isEmpty() || !source->Find(key).isNull();
        }
      }
      if (all || step.elapsed() > 5000) break;
      app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    worst = std::max(worst, double(step.nsecsElapsed()) / 1e6);
    ++steps;
    if (value >= bar->maximum()) break;
  }
  std::printf("started in %.1f s; gallery scrolled in %d page steps, worst step %.1f ms\n",
              startSeconds, steps, worst);
  std::printf("program variations=%d peak_rss_mb=%.0f after_build_rss_mb=%.0f\n",
              w.aircraftList->ListModel()->ItemCount(), StatusMb("VmHWM:"), afterBuild);
  PrintBreakdown("after scrolling");
  std::fflush(stdout);
  window.reset();
  return 0;
}
