// Prepar3D's lists with a large add-ons.cfg, as the Options dialog and every build read them:
// the lists (ListsOf), the offers the dialog shows (OffersFor) and the folders a build takes
// (FoldersToSearch), for 15,000, 30,000 and 60,000 packages (60,000 is about 2 MB, within the
// list bound). One package in ten is on disk with its add-on.xml, the rest are named only.
// Doubling the packages should double the time: the ratios are measured in this one run.
// Ends with
//   lists t15k_s=.. t30k_s=.. t60k_s=.. ratio_30k_15k=.. ratio_60k_30k=..
// Usage: bench_lists
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "simulators/FollowedSimulator.h"
#include "simulators/SimulatorLists.h"

namespace {

bool Write(const QString& path, const std::string& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// A prefix with Prepar3D v5 and an add-ons.cfg of `packages` packages.
QString MakePrefix(const QString& root, int packages) {
  const QString prefix = root + QStringLiteral("/pfx");
  const QString driveC = prefix + QStringLiteral("/drive_c");
  QDir().mkpath(prefix + QStringLiteral("/dosdevices"));
  QDir().mkpath(driveC + QStringLiteral("/P3D/SimObjects"));
  std::filesystem::create_directory_symlink("../drive_c", QString(prefix + QStringLiteral("/dosdevices/c:")).toStdString());
  Write(prefix + QStringLiteral("/system.reg"),
        "WINE REGISTRY Version 2\n\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
        "\"Common AppData\"=\"C:\\\\ProgramData\"\n");
  std::string cfg;
  cfg.reserve(std::size_t(packages) * 40);
  for (int i = 0; i < packages; ++i) {
    const std::string n = std::to_string(i);
    cfg += "[Package." + n + "]\r\nPATH=C:\\Addons\\P" + n + "\r\nACTIVE=true\r\nTITLE=P" + n +
           "\r\n";
    if (i % 10 == 0) {
      const QString folder = driveC + QStringLiteral("/Addons/P") + QString::number(i);
      QDir().mkpath(folder + QStringLiteral("/SimObjects"));
      Write(folder + QStringLiteral("/add-on.xml"),
            "<SimBase.Document><AddOn.Component><Category>SimObjects</Category>"
            "<Path>SimObjects</Path></AddOn.Component></SimBase.Document>");
    }
  }
  Write(driveC + QStringLiteral("/ProgramData/Lockheed Martin/Prepar3D v5/add-ons.cfg"), cfg);
  std::printf("  %d packages: add-ons.cfg of %.1f MB\n", packages, double(cfg.size()) / 1e6);
  return prefix;
}

struct Times {
  double lists = 0, offers = 0, search = 0;
  double Total() const { return lists + offers + search; }
};

Times Measure(const QString& prefix) {
  const QString sim = prefix + QStringLiteral("/drive_c/P3D");
  const hb::simulators::FollowedSimulator followed{
      QStringLiteral("Prepar3D v5"), sim, prefix, true, {sim + QStringLiteral("/Nowhere")}, {}};
  Times best{1e9, 1e9, 1e9};
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer t;
    t.start();
    const hb::simulators::ListReport lists = hb::simulators::ListsOf(followed.AsSimulator());
    const double listsS = double(t.nsecsElapsed()) / 1e9;
    t.restart();
    const auto offers = hb::simulators::OffersFor(followed, lists, {sim});
    const double offersS = double(t.nsecsElapsed()) / 1e9;
    t.restart();
    const auto search = hb::simulators::FoldersToSearch(followed, lists, {sim});
    const double searchS = double(t.nsecsElapsed()) / 1e9;
    if (run == 0)
      std::printf("    %zu folders listed, %zu offered, %lld taken, %lld log lines\n",
                  lists.folders.size(), offers.size(), qlonglong(search.folders.size()),
                  qlonglong(lists.lines.size()));
    best.lists = std::min(best.lists, listsS);
    best.offers = std::min(best.offers, offersS);
    best.search = std::min(best.search, searchS);
  }
  std::printf("    lists %.3f s, offers %.3f s, folders to search %.3f s (best of 3)\n", best.lists,
              best.offers, best.search);
  return best;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTemporaryDir temp;
  double t[3] = {};
  const int sizes[3] = {15000, 30000, 60000};
  for (int k = 0; k < 3; ++k) {
    const QString root = temp.filePath(QString::number(sizes[k]));
    t[k] = Measure(MakePrefix(root, sizes[k])).Total();
  }
  std::printf("lists t15k_s=%.3f t30k_s=%.3f t60k_s=%.3f ratio_30k_15k=%.2f ratio_60k_30k=%.2f\n",
              t[0], t[1], t[2], t[1] / t[0], t[2] / t[1]);
  return 0;
}
