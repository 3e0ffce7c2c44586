/*
 * Tells whether a folder belongs to a simulator, either because SimObjects is a part of its path
 * or because it holds a SimObjects folder.
 */
#include "simulators/SimulatorFolder.h"

#include <QFile>

#include "files/files.h"

namespace hb {

bool IsSimulatorFolder(const QString& folder) {
  // Both delimiters: a folder named in Windows form stays one here.
  for (const QString& part : QString(folder).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts))
    if (part.compare(QLatin1String("SimObjects"), Qt::CaseInsensitive) == 0) return true;
  // The disk is asked from here on; a path with a SimObjects part was accepted above by spelling
  // alone.
  QString path = folder;
  if (!path.endsWith(u'/')) path += u'/';
  const auto found = files::ResolveCaseInsensitive(QFile::encodeName(path + QStringLiteral("SimObjects/")).toStdString());
  return found && files::IsFolder(*found);
}

bool AnySimulatorFolder(const QStringList& folders) {
  for (const QString& folder : folders)
    if (IsSimulatorFolder(folder)) return true;
  return false;
}

}  // namespace hb
