#pragma once
// The report page of Check Catalogue, shown in the welcome viewer. Every value is escaped.
// Its links: "CheckSelect:<section>:<variation>", "CheckRenumber:<n>", "CheckSaveCsv",
// "CheckCatalogue" (check again) and "ShowHome".
#include <QString>

#include "hb/CatalogueCheck.h"

namespace hb::check {

QString ReportPage(const Report& report, qint64 elapsedMs);
// The page shown while the check runs.
QString ProgressPage(int done, int total);

}  // namespace hb::check
