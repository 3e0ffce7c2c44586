#pragma once
// Accessibility of the grouped list: the list and one child per row (group headers as
// headings, items as list items), so screen readers and UI tools find every text.

namespace hb {

// Registers the interface factory once per process; the view's constructor calls it.
void InstallGroupedListAccessibility();

}  // namespace hb
