// Check Catalogue on the fleet shape that once took seconds: one aircraft.cfg holding every
// variation, none with a thumbnail (each texture folder there, empty). Timed: the snapshot and
// the check, best of 3; then the same with none of the file's sections read (its first header
// renumbered for the run, then put back).
// Ends with
//   check one_file_variations=.. check_s=.. unread_check_s=..
// Usage: bench_check [--variations N] [fleet folder]
//   (default 50,000; the fleet is generated in the folder when missing, in a temporary folder
//   otherwise)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "catalogue/Catalogue.h"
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
  hb::BuildOptions options;
  options.cache = hb::thumbs::OpenShared(temp.filePath(QStringLiteral("cache")));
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

  // Check Catalogue as the command runs it (snapshot, every file), best of 3, on a new build.
  int counted = 0;  // variations of the read shape
  auto measure = [&](const char* shape) {
    hb::Catalogue catalogue;
    catalogue.Thumbnails = options.cache;
    hb::BuildObserver observer;
    QElapsedTimer build;
    build.start();
    hb::BuildDatabase(catalogue, QStringList{fleet}, observer, options);
    std::printf("%s: catalogue of %d aircraft built in %.2f s\n", shape,
                catalogue.Database.ChildCount(), double(build.nsecsElapsed()) / 1e9);
    double best = 1e9;
    hb::check::Report report;
    for (int run = 0; run < 3; ++run) {
      QElapsedTimer t;
      t.start();
      report = hb::check::Run(hb::check::TakeSnapshot(catalogue));
      best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    std::printf("%s: %d files, %d variations, %zu findings (", shape, report.files,
                report.variations, report.findings.size());
    for (int k = 0; k < hb::check::kKindCount; ++k)
      std::printf("%s%d", k ? " " : "", report.Count(hb::check::Kind(k)));
    counted = std::max(counted, report.variations);
    std::printf(") checked in %.3f s, best of 3 (target 2 s, %.2fx of target)\n", best,
                best / 2);
    return best;
  };
  const double read = measure("read");

  // The same file with its first header renumbered past the others: the simulator reads none
  // of its sections, and each is checked as an unread one (titles, folders, thumbnails).
  double unread = -1;
  const QStringList cfgs =
      QDir(fleet + QStringLiteral("/SimObjects/Airplanes")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  const QString cfg = cfgs.size() == 1 ? fleet + QStringLiteral("/SimObjects/Airplanes/") +
                                             cfgs[0] + QStringLiteral("/aircraft.cfg")
                                       : QString();
  QFile file(cfg);
  if (!cfg.isEmpty() && file.open(QIODevice::ReadOnly)) {
    const QByteArray before = file.readAll();
    file.close();
    QByteArray after = before;
    const qsizetype at = after.indexOf("[fltsim.0]");
    if (at >= 0) {
      after.replace(at, 10, QByteArray("[fltsim.999999999]"));
      auto write = [&](const QByteArray& bytes) {
        QFile out(cfg);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
      };
      if (write(after)) {
        unread = measure("unread");
        write(before);
      }
    }
  }
  std::printf("check one_file_variations=%d check_s=%.3f unread_check_s=%.3f\n", counted, read,
              unread);
  return 0;
}
