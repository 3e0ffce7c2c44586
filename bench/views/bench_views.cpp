// The aircraft tree and list at AI-traffic scale (2,000 aircraft x 10 variations, the fleet of
// the catalogue benchmark), offscreen, in the real main window. Prints each figure against
// its target and ends with
//   views tree_showall_s=.. lvsort_s=.. click_s=.. list_rss_mb=..
// Usage: bench_views [fleet folder]  (generated there when missing; a temporary folder otherwise)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

#include "catalogue/AircraftList.h"
#include "bench/BenchWindow.h"
#include "catalogue/Catalogue.h"
#include "common/GroupedListView.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "pages/PagesController.h"
#include "check/CheckCommand.h"
#include <QStackedWidget>

namespace {

double RssMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// Runs op, then lets the window lay out and paint; returns seconds.
template <typename Op>
double Timed(Op op) {
  QElapsedTimer t;
  t.start();
  op();
  QCoreApplication::processEvents();
  return double(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char* argv[]) {
  hb::bench::PrepareOffscreen();
  QApplication app(argc, argv);

  QTemporaryDir temp;
  QString fleet = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.filePath(QStringLiteral("fleet"));
  hb::bench::EnsureFleet(fleet);

  hb::bench::BenchWindow bench = hb::bench::OpenBenchWindow(temp.path(), fleet, true);
  hb::MainWindow& w = *bench.window;
  w.show();
  w.pageBook->setCurrentIndex(1);  // the list page is what the user looks at while these run
  QCoreApplication::processEvents();
  QElapsedTimer build;
  build.start();
  hb::BuildObserver quiet;
  hb::BuildDatabase(w.Catalog(), w.Settings(), quiet);
  const double buildSeconds = double(build.nsecsElapsed()) / 1e9;
  QCoreApplication::processEvents();

  // The first fill: what the filled tree and list add to the process.
  const double emptyRss = RssMb();
  double tree = Timed([&] { w.Browser().UpdateTree(0); });
  const double listRss = RssMb() - emptyRss;
  const int variations = w.aircraftList->ListModel()->ItemCount();
  std::printf("catalogue: %d aircraft, %d variations, built in %.2f s\n",
              w.Catalog().Database.ChildCount(), variations, buildSeconds);
  for (int i = 0; i < 3; ++i) tree = std::max(tree, Timed([&] { w.Browser().UpdateTree(0); }));

  double lvsort = 0;
  for (int style : {1, 2, 0, 2, 1, 0}) lvsort = std::max(lvsort, Timed([&] { w.Browser().SetListStyle(style); }));

  // Clicks: the largest group, and an aircraft in it.
  QTreeWidgetItem* root = w.aircraftTree->topLevelItem(0);
  QTreeWidgetItem* group = root->child(0);
  for (int i = 1; i < root->childCount(); ++i)
    if (root->child(i)->childCount() > group->childCount()) group = root->child(i);
  double click = 0;
  for (QTreeWidgetItem* node : {group, group->child(0), group, group->child(group->childCount() - 1)}) {
    w.aircraftTree->setCurrentItem(node);
    click = std::max(click, Timed([&] { w.Browser().TreeClick(); }));
  }
  std::printf("largest group: %d aircraft, %d variations listed\n", group->childCount(),
              w.aircraftList->ListModel()->ItemCount());

  std::printf("tree_showall %.3f s (target 1.5 s, %.2fx of target)\n", tree, tree / 1.5);
  std::printf("lvsort %.3f s (target 0.2 s, %.2fx of target)\n", lvsort, lvsort / 0.2);
  std::printf("click %.3f s (target 0.1 s, %.2fx of target)\n", click, click / 0.1);
  std::printf("list_rss %.1f MB (target 60 MB, %.2fx of target)\n", listRss, listRss / 60);
  std::printf("views tree_showall_s=%.3f lvsort_s=%.3f click_s=%.3f list_rss_mb=%.1f\n", tree,
              lvsort, click, listRss);
  bench.window.reset();
  return 0;
}
