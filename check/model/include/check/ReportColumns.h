#pragma once
// The columns of the check report, one list read by both its page and its CSV file. A column
// may stand in one of them only, and on the page only in the tables of some kinds.
#include <QString>
#include <span>

#include "check/CatalogueCheck.h"

namespace hb::check {

struct ReportColumn {
  const char* caption;
  bool inCsv;
  unsigned pageKinds;  // one bit per Kind whose table on the page has the column; 0: none
  // On the page, a link that selects the finding's variation (when it names one).
  bool selects;
  QString (*value)(const Finding&);

  bool OnPage(Kind kind) const { return (pageKinds >> int(kind)) & 1u; }
};

// In the order they stand, on the page and in the CSV.
std::span<const ReportColumn> ReportColumns();

}  // namespace hb::check
