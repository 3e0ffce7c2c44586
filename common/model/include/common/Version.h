#pragma once
#include <QtGlobal>

namespace hb {
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 5;
inline constexpr int kVersionRelease = 4;
inline constexpr int kVersionBuild = 22;
// The main window's caption, translated where it is shown.
inline constexpr const char* kMainCaption =
    QT_TRANSLATE_NOOP("hb::MainWindow", "Hangarbook - Aircraft Manager for Microsoft Flightsimulator X");
}  // namespace hb
