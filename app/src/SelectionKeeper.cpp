#include "SelectionKeeper.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QSet>
#include <QStackedWidget>
#include <QTreeWidget>
#include <cstdlib>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBrowser.h"
#include "common/GroupedListView.h"
#include "search/ListFilter.h"
#include "text/TextHelpers.h"

namespace hb {
namespace {

// What a variation holds besides its place: found again by these where its number changed.
QString ValuesOf(const TreeNode* node) {
  QString out;
  for (const char16_t* key : {u"texture", u"ui_manufacturer", u"ui_type", u"ui_variation"})
    out += node->AttributeText(key) + u'\x1f';
  return out;
}

std::pair<QString, QString> AircraftId(const TreeNode* aircraft) {
  return {aircraft->AttributeText(u"airtype"), aircraft->AttributeText(u"airmodel")};
}

using Position = std::pair<int, int>;

// The variations of the rebuilt catalogue in the files of the kept ones, each pass over the
// catalogue done once.
class Finder {
 public:
  Finder(const Catalogue& catalogue, const std::vector<const SelectionKeeper::Kept*>& kept) {
    QSet<QString> files;
    for (const SelectionKeeper::Kept* k : kept) files.insert(k->cfg);
    const NodeTree& db = catalogue.Database;
    for (int a = 0; a < db.ChildCount() && !files.isEmpty(); ++a) {
      const TreeNode* aircraft = db.Child(a);
      for (int v = 0; v < aircraft->ChildCount(); ++v) {
        const TreeNode* node = aircraft->Child(v);
        const QString cfg = node->AttributeText(u"FileName");
        if (files.contains(cfg))
          byFile_[cfg].push_back(
              {a, v, node->AttributeText(u"FileGroupIndex").toInt(), ValuesOf(node)});
      }
    }
  }

  std::optional<Position> Find(const SelectionKeeper::Kept& kept,
                               SelectionKeeper::Match match) const {
    const auto it = byFile_.constFind(kept.cfg);
    if (it == byFile_.cend()) return std::nullopt;
    const Entry* best = nullptr;
    for (const Entry& e : *it) {
      if (match == SelectionKeeper::Match::ByNumber) {
        if (e.number == kept.number) return Position{e.a, e.v};
        continue;
      }
      // The same values; among several, the one nearest its old number.
      if (e.values == kept.values &&
          (!best || std::abs(e.number - kept.number) < std::abs(best->number - kept.number)))
        best = &e;
    }
    if (!best) return std::nullopt;
    return Position{best->a, best->v};
  }

 private:
  struct Entry {
    int a, v, number;
    QString values;
  };
  QHash<QString, std::vector<Entry>> byFile_;
};

}  // namespace

SelectionKeeper::SelectionKeeper(const Catalogue& catalogue, CatalogueBrowser& browser,
                                 ListFilter& filter, QLineEdit& searchBox,
                                 QStackedWidget& pageBook)
    : catalogue_(catalogue),
      browser_(browser),
      filter_(filter),
      searchBox_(searchBox),
      pageBook_(pageBook) {}

SelectionKeeper::Kept SelectionKeeper::KeptAt(int section, int variation) const {
  const TreeNode* node = catalogue_.Variation(section, variation);
  if (!node) return {};
  return {node->AttributeText(u"FileName"), node->AttributeText(u"FileGroupIndex").toInt(),
          ValuesOf(node)};
}

void SelectionKeeper::RebuildKeeping(Match match) {
  if (browser_.BuildRunning()) {
    wanted_.reset();  // no rebuild of its own to follow
    return;
  }
  pending_ = true;
  match_ = match;
  page_ = pageBook_.currentIndex();
  QWidget* focus = QApplication::focusWidget();
  focus_ = focus && focus->window() == pageBook_.window() ? focus : nullptr;
  search_ = filter_.Active() ? searchBox_.text() : QString();

  // What the list shows: everything, or these aircraft.
  AircraftList& list = browser_.List();
  const GroupedListModel* model = list.View()->ListModel();
  listedAll_ = list.ShowsAll();
  listed_.clear();
  if (!listedAll_)
    for (int g = 0; g < model->GroupCount(); ++g)
      if (const TreeNode* aircraft = catalogue_.Aircraft(model->GroupIdAt(g)))
        listed_.push_back(AircraftId(aircraft));

  // The tree node behind it.
  node_ = Node::None;
  const QList<QTreeWidgetItem*> nodes = browser_.Tree().widget()->selectedItems();
  NodeRef ref;
  if (!nodes.isEmpty() && AircraftTree::ItemRefOf(nodes.constFirst(), ref)) {
    const TreeNode* aircraft = catalogue_.Aircraft(ref.SectionIndex);
    if (ref.SectionIndex == -2) {
      node_ = Node::Root;
    } else if (aircraft && ref.VariationIndex == -2) {
      node_ = Node::Airtype;
      nodeAircraft_ = AircraftId(aircraft);
    } else if (aircraft && ref.VariationIndex == -1) {
      node_ = Node::Aircraft;
      nodeAircraft_ = AircraftId(aircraft);
    } else if (aircraft) {
      node_ = Node::Variation;
      nodeVariation_ = KeptAt(ref.SectionIndex, ref.VariationIndex);
    }
  }

  // The selection, and the neighbours of the current item in the list as shown: the next item,
  // the next of another file, the previous one, the previous of another file.
  selected_.clear();
  for (const auto& [a, v] : list.SelectedVariations()) selected_.push_back(KeptAt(a, v));
  current_ = {};
  neighbours_.clear();
  const GroupedListView* view = list.View();
  const int item = view->SelectedItem();
  if (item >= 0) {
    const NodeRef at = model->ItemRef(item);
    current_ = KeptAt(at.SectionIndex, at.VariationIndex);
    const int row = model->RowOfItem(item);
    for (const int step : {1, -1}) {
      bool first = true;
      for (int r = row + step; row >= 0 && r >= 0 && r < model->rowCount(); r += step) {
        const int other = model->ItemOfRow(r);
        if (other < 0 || !model->ItemShown(other)) continue;
        const NodeRef near = model->ItemRef(other);
        const Kept kept = KeptAt(near.SectionIndex, near.VariationIndex);
        if (first) neighbours_.push_back(kept);
        first = false;
        if (kept.cfg != current_.cfg) {
          neighbours_.push_back(kept);
          break;
        }
      }
    }
  }
  browser_.Build();
}

void SelectionKeeper::ShowAfter(const QString& cfg, int number) { wanted_ = Kept{cfg, number, {}}; }

void SelectionKeeper::RestoreTree() const {
  if (node_ == Node::None) return;
  QTreeWidget* tree = browser_.Tree().widget();
  std::optional<Position> variation;
  if (node_ == Node::Variation) {
    variation = Finder(catalogue_, {&nodeVariation_}).Find(nodeVariation_, match_);
    if (!variation) return;
  }
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    NodeRef ref;
    if (!AircraftTree::ItemRefOf(*it, ref)) continue;
    const TreeNode* aircraft = catalogue_.Aircraft(ref.SectionIndex);
    bool found = false;
    switch (node_) {
      case Node::Root:
        found = ref.SectionIndex == -2;
        break;
      case Node::Airtype:
        found = aircraft && ref.VariationIndex == -2 &&
                SameTrimmedText(aircraft->AttributeText(u"airtype").toStdU16String(),
                                nodeAircraft_.first.toStdU16String());
        break;
      case Node::Aircraft:
        found = aircraft && ref.VariationIndex == -1 && AircraftId(aircraft) == nodeAircraft_;
        break;
      case Node::Variation:
        found = Position{ref.SectionIndex, ref.VariationIndex} == *variation;
        break;
      case Node::None:
        break;
    }
    if (found) {
      tree->setCurrentItem(*it);
      tree->scrollToItem(*it);
      return;
    }
  }
}

void SelectionKeeper::Relist() const {
  // The build listed everything; a search lists from everything too.
  if (listedAll_ || !search_.isEmpty() || listed_.empty()) return;
  QHash<std::pair<QString, QString>, int> index;
  const NodeTree& db = catalogue_.Database;
  for (int a = 0; a < db.ChildCount(); ++a) index.insert(AircraftId(db.Child(a)), a);
  std::vector<int> aircraft;
  bool sameType = true;
  for (const auto& id : listed_) {
    sameType = sameType && SameTrimmedText(id.first.toStdU16String(),
                                           nodeAircraft_.first.toStdU16String());
    if (const auto it = index.constFind(id); it != index.cend()) aircraft.push_back(*it);
  }
  // A list of an airtype lists that airtype again, whatever aircraft it has now.
  if (node_ == Node::Airtype && sameType) {
    for (int a = 0; a < db.ChildCount() && aircraft.empty(); ++a)
      if (SameTrimmedText(db.Child(a)->AttributeText(u"airtype").toStdU16String(),
                          nodeAircraft_.first.toStdU16String()))
        aircraft.push_back(a);
    return browser_.Relist(aircraft, true);
  }
  browser_.Relist(aircraft, false);
}

bool SelectionKeeper::PutBack(const std::function<void()>& showList) {
  if (!pending_) return false;
  pending_ = false;
  const std::optional<Kept> wanted = std::move(wanted_);
  wanted_.reset();

  RestoreTree();
  Relist();
  if (!search_.isEmpty()) {
    searchBox_.setText(search_);
    filter_.Apply();
  }

  std::vector<Position> select;
  Position current{-1, -1};
  AircraftList& list = browser_.List();
  const GroupedListModel* model = list.View()->ListModel();
  const auto shown = [&](const Position& p) {
    for (int i = 0; i < model->ItemCount(); ++i) {
      const NodeRef ref = model->ItemRef(i);
      if (ref.SectionIndex == p.first && ref.VariationIndex == p.second) return model->ItemShown(i);
    }
    return false;
  };

  std::optional<Position> wantedAt;
  if (wanted && wanted->number >= 0) {
    wantedAt = Finder(catalogue_, {&*wanted}).Find(*wanted, Match::ByNumber);
  } else if (wanted) {
    // A new aircraft: its first variation in the order the list shows aircraft.
    for (const SortEntry& entry : catalogue_.SortedAircraft) {
      const TreeNode* aircraft = catalogue_.Aircraft(entry.Index);
      for (int v = 0; aircraft && v < aircraft->ChildCount() && !wantedAt; ++v)
        if (aircraft->Child(v)->AttributeText(u"FileName").startsWith(wanted->cfg))
          wantedAt = Position{entry.Index, v};
      if (wantedAt) break;
    }
  }
  if (wantedAt) {
    // The new variation is shown, whatever the search or the list held.
    if (!shown(*wantedAt) && filter_.Active()) {
      filter_.Reset();
      list.ShowEveryItem();
    }
    if (!shown(*wantedAt)) browser_.ShowAll();
    select = {*wantedAt};
    current = *wantedAt;
  } else {
    std::vector<const Kept*> all;
    for (const Kept& k : selected_) all.push_back(&k);
    all.push_back(&current_);
    for (const Kept& k : neighbours_) all.push_back(&k);
    const Finder finder(catalogue_, all);
    for (const Kept& k : selected_)
      if (const auto at = finder.Find(k, match_)) select.push_back(*at);
    std::optional<Position> at = current_.cfg.isEmpty() ? std::nullopt : finder.Find(current_, match_);
    // The selected variation is gone: its neighbour takes its place.
    for (std::size_t n = 0; !at && select.empty() && n < neighbours_.size(); ++n)
      if ((at = finder.Find(neighbours_[n], match_)) && !shown(*at)) at.reset();
    if (at) {
      current = *at;
      if (select.empty()) select = {*at};
    }
  }

  if (page_ == 1 || wantedAt) showList();
  else pageBook_.setCurrentIndex(page_);
  if (!select.empty()) list.SelectVariations(select, current);
  if (focus_ && focus_->isVisible() && focus_->isEnabled()) focus_->setFocus();
  focus_ = nullptr;
  return browser_.Selected().has_value();
}

}  // namespace hb
