#include "SelectionKeeper.h"

#include <QLineEdit>

#include "bulkedit/CatalogueSelection.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBrowser.h"
#include "search/ListFilter.h"

namespace hb {

SelectionKeeper::SelectionKeeper(const Catalogue& catalogue, CatalogueBrowser& browser,
                                 ListFilter& filter, QLineEdit& searchBox)
    : catalogue_(catalogue), browser_(browser), filter_(filter), searchBox_(searchBox) {}

void SelectionKeeper::RebuildKeeping() {
  pending_ = true;
  search_ = filter_.Active() ? searchBox_.text() : QString();
  variations_.clear();
  current_ = {};
  for (const bulkedit::Variation& v :
       bulkedit::VariationsOf(catalogue_, browser_.List().SelectedVariations()))
    variations_.emplace_back(v.cfg, v.number);
  if (const std::optional<TItemRef> current = browser_.Selected())
    for (const bulkedit::Variation& v :
         bulkedit::VariationsOf(catalogue_, {{current->SectionIndex, current->VariationIndex}}))
      current_ = {v.cfg, v.number};
  browser_.Build();
}

bool SelectionKeeper::PutBack(const std::function<void()>& showList) {
  if (!pending_) return false;
  pending_ = false;
  const std::vector<std::pair<QString, int>> kept = std::move(variations_);
  variations_.clear();
  if (kept.empty()) return false;
  if (!search_.isEmpty()) {
    searchBox_.setText(search_);
    filter_.Apply();
  }
  std::vector<bulkedit::Variation> wanted;
  for (const auto& [cfg, number] : kept) wanted.push_back({cfg, number});
  const auto current = bulkedit::PositionsOf(catalogue_, {{current_.first, current_.second}});
  showList();
  browser_.List().SelectVariations(bulkedit::PositionsOf(catalogue_, wanted),
                                   current.empty() ? std::pair<int, int>(-1, -1) : current.front());
  return true;
}

}  // namespace hb
