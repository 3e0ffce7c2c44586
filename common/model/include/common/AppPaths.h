#pragma once
// Where settings, log and dump live: beside the executable, named after it (.ini, .log, .adb),
// when that folder is writable; otherwise in the per-user config and state folders, same names.
#include <QString>

namespace hb {

struct AppPaths {
  QString settingsFile;  // FSXHangarbook.ini
  QString logFile;       // FSXHangarbook.log
  QString dumpFile;      // FSXHangarbook.adb
  QString exeFolder;     // with trailing '/'
};

// exePath defaults to QCoreApplication::applicationFilePath().
AppPaths ResolveAppPaths(const QString& exePath = {});

}  // namespace hb
