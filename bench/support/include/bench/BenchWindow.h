#pragma once
// Set-up shared by the benchmarks that time the real main window on the benchmark fleet.
#include <QString>
#include <functional>
#include <memory>

#include "common/AppPaths.h"
#include "fleetgen/FleetGen.h"
#include "app/MainWindow.h"
#include "common/ProgressWindow.h"

namespace hb::bench {

// Before the QApplication: the offscreen platform, the page viewer's flags when run as root,
// and the viewer's URL scheme.
void PrepareOffscreen();

// Generates the benchmark fleet in `folder` when the folder does not exist yet (tune adjusts
// the options first) and prints what it generated.
void EnsureFleet(const QString& folder, const std::function<void(fleet::Options&)>& tune = {});

// A main window whose files live in `folder` and whose settings name `fleet` as the one
// simulator folder; not shown yet. The window goes before the splash it points at.
struct BenchWindow {
  AppPaths paths;
  std::unique_ptr<ProgressWindow> splash;
  std::unique_ptr<MainWindow> window;
};
BenchWindow OpenBenchWindow(const QString& folder, const QString& fleet, bool withSplash);

}  // namespace hb::bench
