// Check Catalogue on the fleet shape that once took seconds: one aircraft.cfg holding every
// variation, none with a thumbnail (each texture folder there, empty). What is timed is what the
// command does off the UI thread's build: the snapshot and the check, best of 3.
// Ends with
//   check one_file_variations=.. check_s=..
// Usage: bench_check [--variations N] [fleet folder]
//   (default 50,000; the fleet is generated in the folder when missing, in a temporary folder
//   otherwise)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "app/Catalogue.h"
#include "check/CatalogueCheck.h"
#include "fleetgen/FleetGen.h"
#include "thumbs/ThumbStore.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  int variations = 50000;
  QString fleet;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--variations") && i + 1 < args.size())
      variations = args[++i].toInt();
    else
      fleet = args[i];
  }
  QTemporaryDir temp;
  if (fleet.isEmpty()) fleet = temp.filePath(QStringLiteral("fleet"));
  // Not the user's thumbnail cache.
  hb::thumbs::SetCacheFolder(temp.filePath(QStringLiteral("cache")));
  if (!QDir(fleet).exists()) {
    hb::fleet::Options o;
    o.folder = fleet.toStdString();
    o.aircraft = 1;
    o.variations = variations;
    o.thumbnails = {{100, 0, 0}};
    o.mixedCase = false;
    o.quirks = false;
    o.airlines = false;
    QElapsedTimer g;
    g.start();
    const auto r = hb::fleet::Generate(o);
    std::printf("fleet: %zu file, %d variations, generated in %.1f s\n", r.cfgFiles.size(),
                r.variations, double(g.nsecsElapsed()) / 1e9);
  }

  hb::Catalogue catalogue;
  hb::BuildObserver observer;
  QElapsedTimer build;
  build.start();
  hb::BuildDatabase(catalogue, QStringList{fleet}, observer);
  std::printf("catalogue: %d aircraft built in %.2f s\n", catalogue.Database.ChildCount(),
              double(build.nsecsElapsed()) / 1e9);

  double best = 1e9;
  hb::check::Report report;
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer t;
    t.start();
    report = hb::check::Run(hb::check::TakeSnapshot(catalogue));
    best = std::min(best, double(t.nsecsElapsed()) / 1e9);
  }
  std::printf("check: %d files, %d variations, %zu findings (", report.files, report.variations,
              report.findings.size());
  for (int k = 0; k < hb::check::kKindCount; ++k)
    std::printf("%s%d", k ? " " : "", report.Count(hb::check::Kind(k)));
  std::printf(") in %.3f s, best of 3\n", best);
  std::printf("check %.3f s (target 2 s, %.2fx of target)\n", best, best / 2);
  std::printf("check one_file_variations=%d check_s=%.3f\n", report.variations, best);
  return 0;
}
