#pragma once
// The program's files in a test's own folder, named as beside the executable.
#include <QString>

#include "common/AppPaths.h"

namespace hbtest {

inline hb::AppPaths AppPathsIn(const QString& folder) {
  hb::AppPaths p;
  p.exeFolder = folder + u'/';
  p.settingsFile = p.exeFolder + QStringLiteral("FSXHangarbook.ini");
  p.logFile = p.exeFolder + QStringLiteral("FSXHangarbook.log");
  p.dumpFile = p.exeFolder + QStringLiteral("FSXHangarbook.adb");
  return p;
}

}  // namespace hbtest
