#include "bench/BenchWindow.h"

#include <unistd.h>

#include "common/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "pages/PageView.h"

namespace hb::bench {

void PrepareOffscreen() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
  PageView::RegisterScheme();
}

void EnsureFleet(const QString& folder, const std::function<void(fleet::Options&)>& tune) {
  if (QDir(folder).exists()) return;
  fleet::Options o = fleet::BenchmarkFleet(folder.toStdString());
  if (tune) tune(o);
  QElapsedTimer g;
  g.start();
  const auto r = fleet::Generate(o);
  std::printf("fleet: %zu files, %d variations, generated in %.1f s\n", r.cfgFiles.size(),
              r.variations, double(g.nsecsElapsed()) / 1e9);
}

BenchWindow OpenBenchWindow(const QString& folder, const QString& fleet, bool withSplash) {
  BenchWindow b;
  b.paths.exeFolder = folder + u'/';
  b.paths.settingsFile = b.paths.exeFolder + QStringLiteral("bench.ini");
  b.paths.logFile = b.paths.exeFolder + QStringLiteral("bench.log");
  b.paths.dumpFile = b.paths.exeFolder + QStringLiteral("bench.adb");
  {
    QFile ini(b.paths.settingsFile);
    ini.open(QIODevice::WriteOnly);
    ini.write("[Directories]\r\nDirCount=1\r\nDir0=" + fleet.toUtf8() + "\r\n");
  }
  b.window = std::make_unique<MainWindow>(b.paths, QtDialogs());
  if (withSplash) {
    b.splash = std::make_unique<ProgressWindow>();
    b.window->SetProgressWindow(b.splash.get());
  }
  return b;
}

}  // namespace hb::bench
