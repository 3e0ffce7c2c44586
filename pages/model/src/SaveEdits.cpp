/*
 * Wraps the rewrite of one ini section in an undo step: Begin comes before the write, Finish only
 * after it succeeded, and a write that throws drops the step and passes the same exception on.
 */
#include "pages/SaveEdits.h"

#include <QFile>
#include <stdexcept>

#include "text/inifile.h"
#include "undo/FileStep.h"

namespace hb::pages {

void SaveSectionEdits(ini::IniFile& ini, const std::string& section,
                      const std::vector<std::pair<std::string, std::string>>& changes,
                      undo::FileStep* step) {
  QString why;
  if (step && !step->Begin({QFile::decodeName(ini.path().c_str())}, &why))
    throw std::runtime_error(
        QStringLiteral("The undo step cannot be kept (%1).").arg(why).toStdString());
  try {
    ini.WriteValues(section, changes, true);
  } catch (...) {
    if (step) step->Drop();
    throw;
  }
  if (step) step->Finish();
}

}  // namespace hb::pages
