#pragma once
// The gradient bar above each page of the page book ("Welcome", "Aircraft List", ...): bold,
// a little larger than the window's font, white on blue.
class QLabel;

namespace hb {

void StylePageHeader(QLabel* header);

}  // namespace hb
