#pragma once
// The report page of Check Catalogue, shown in the welcome viewer. Every value is escaped.
// Its links: "CheckSelect:<finding>", "CheckRenumber:<plan>", "CheckSaveCsv", "CheckHome"
// and "CheckCatalogue" (check again); the summary's counts are links "#<anchor>" within the
// page, to the sections' anchors (SectionAnchor).
#include <QString>

#include "check/CatalogueCheck.h"

namespace hb::check {

QString ReportPage(const Report& report, qint64 elapsedMs);
// The name of the anchor at the head of the section of kind.
QString SectionAnchor(Kind kind);
// The page shown while the check runs.
QString ProgressPage(int done, int total);

}  // namespace hb::check
