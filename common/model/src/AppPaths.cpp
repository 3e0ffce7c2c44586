#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace hb {
namespace {

// A real write test: access() says yes to root even on a read-only mount.
bool FolderWritable(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return false;
  QTemporaryFile probe(folder + QStringLiteral(".hb-probe-XXXXXX"));
  return probe.open();
}

// An installed program's folder belongs to the system even when the user (root) may write it:
// settings there would be shared by every user, so they go to the per-user folders instead.
bool SystemLocation(const QString& folder) {
  for (const char* prefix : {"/usr/", "/opt/", "/snap/", "/app/"}) {
    if (folder.startsWith(QLatin1String(prefix))) return true;
  }
  return false;
}

QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace

AppPaths ResolveAppPaths(const QString& exePathIn) {
  const QString exePath = exePathIn.isEmpty() ? QCoreApplication::applicationFilePath() : exePathIn;
  const QFileInfo exe(exePath);
  AppPaths paths;
  paths.exeFolder = WithSlash(exe.absolutePath());

  // The executable's name with its extension replaced (none on Linux: appended).
  QString base = exe.fileName();
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  if (dot > 0) base.truncate(dot);

  QString configFolder = paths.exeFolder;
  QString stateFolder = paths.exeFolder;
  if (SystemLocation(paths.exeFolder) || !FolderWritable(paths.exeFolder)) {
    configFolder = WithSlash(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    stateFolder = WithSlash(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    QDir().mkpath(configFolder);
    QDir().mkpath(stateFolder);
  }
  paths.settingsFile = configFolder + base + QStringLiteral(".ini");
  paths.logFile = stateFolder + base + QStringLiteral(".log");
  paths.dumpFile = stateFolder + base + QStringLiteral(".adb");
  return paths;
}

}  // namespace hb
