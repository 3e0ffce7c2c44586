/*
 * Keeps items in caption order together with optional groups, and flattens both into the rows that
 * Qt views see. A change to the rows opens a Scope, calls RowsChanging before touching the data,
 * and leaves the rest to the outermost EndUpdate, which sorts, rebuilds the row tables and ends
 * the reset. Sub-item, image and reference changes move no row and go out as dataChanged instead.
 * Item indexes are positions that shift as the list changes; the key given in AddItem is what
 * identifies an item across changes.
 */
#include "common/GroupedListModel.h"

namespace hb {

// Every change runs inside an update, so a lone change and a batch take one road.
class GroupedListModel::Scope {
 public:
  explicit Scope(GroupedListModel& model) : model_(model) { model_.BeginUpdate(); }
  ~Scope() { model_.EndUpdate(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  GroupedListModel& model_;
};

GroupedListModel::GroupedListModel(QObject* parent) : QAbstractTableModel(parent) {
  qRegisterMetaType<NodeRef>();
}

GroupedListModel::~GroupedListModel() = default;

void GroupedListModel::BeginUpdate() { ++updateDepth_; }

// Nested calls just count down, and an unmatched call is ignored. Sorting comes before RebuildRows
// because rows store item positions. The flags are cleared before endResetModel, since slots run
// by it may start a new update.
void GroupedListModel::EndUpdate() {
  if (updateDepth_ == 0 || --updateDepth_ > 0) return;
  if (sortDirty_) SortItems();
  if (resetBegun_) {
    RebuildRows();
    resetBegun_ = false;
    dataDirty_ = false;
    endResetModel();
  } else if (dataDirty_) {
    dataDirty_ = false;
    if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, 1));
  }
}

// Callers run this before they change items_ or groups_: beginResetModel tells listeners, who can
// still read the old rows and the keys that match them. Later changes in the same update join the
// reset already begun.
void GroupedListModel::RowsChanging() {
  if (!resetBegun_) {
    beginResetModel();
    resetBegun_ = true;
  }
}

void GroupedListModel::DataChanging(int index, int column) {
  if (InUpdate()) {
    dataDirty_ = true;
    return;
  }
  const int row = RowOfItem(index);
  if (row >= 0) Q_EMIT dataChanged(this->index(row, column), this->index(row, column));
}

void GroupedListModel::SetColumnCaptions(const QStringList& captions) {
  columnCaptions_ = captions;
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, 1);
}

// --- items

int GroupedListModel::SortedPlace(const QString& caption, int skip) const {
  // Upper bound: an item goes after those with an equal caption, as a stable sort puts it.
  int lo = 0;
  int hi = int(items_.size());
  while (lo < hi) {
    // For captions A, B, B, C and a new B, the probes are 2 (B, go right) and 3 (C, go left),
    // giving place 3, behind both equals.
    const int mid = lo + (hi - lo) / 2;
    if (mid != skip && order_.Compare(caption, items_[std::size_t(mid)].caption) < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// Returns the new item's index. Outside an update that is its sorted place; inside one the item is
// appended, and the index holds only until the sort at the end of the update.
int GroupedListModel::AddItem(const QString& caption) {
  // Read before Scope raises the depth; afterwards a lone change would look like a batch.
  const bool batched = InUpdate();
  Scope scope(*this);
  RowsChanging();
  Item item;
  item.caption = caption;
  item.key = nextKey_++;
  if (batched) {
    items_.push_back(std::move(item));
    sortDirty_ = true;
    return int(items_.size()) - 1;
  }
  const int place = SortedPlace(caption, -1);
  items_.insert(items_.begin() + place, std::move(item));
  return place;
}

// Returns the item's index after the change, or -1 for a bad index. The item moves as a whole, so
// key, group, image and reference stay with it.
int GroupedListModel::SetCaption(int index, const QString& caption) {
  if (!Valid(index)) return -1;
  if (items_[std::size_t(index)].caption == caption) return index;
  const bool batched = InUpdate();
  Scope scope(*this);
  RowsChanging();
  if (batched) {
    items_[std::size_t(index)].caption = caption;
    sortDirty_ = true;
    return index;
  }
  // Taken out first, so that the search runs over a sorted list. Renaming A to D in A, B, C leaves
  // B, C, and the place found is 2.
  Item item = std::move(items_[std::size_t(index)]);
  items_.erase(items_.begin() + index);
  item.caption = caption;
  const int place = SortedPlace(caption, -1);
  items_.insert(items_.begin() + place, std::move(item));
  return place;
}

void GroupedListModel::SetSubItem(int index, const QString& text) {
  if (!Valid(index)) return;
  items_[std::size_t(index)].subItem = text;
  DataChanging(index, 1);
}

void GroupedListModel::SetImageIndex(int index, int imageIndex) {
  if (!Valid(index) || items_[std::size_t(index)].image == imageIndex) return;
  items_[std::size_t(index)].image = imageIndex;
  DataChanging(index, 0);
}

void GroupedListModel::SetItemRef(int index, const NodeRef& ref) {
  if (!Valid(index)) return;
  items_[std::size_t(index)].ref = ref;
  DataChanging(index, 0);
}

void GroupedListModel::DeleteItem(int index) {
  if (!Valid(index)) return;
  Scope scope(*this);
  RowsChanging();
  items_.erase(items_.begin() + index);
}

// Matches shown to items by current index. An empty vector lifts the filter; items beyond the end
// of a shorter one are hidden, so {true, false} over three items leaves just the first.
void GroupedListModel::SetShownItems(const std::vector<bool>& shown) {
  Scope scope(*this);
  RowsChanging();
  filtered_ = !shown.empty();
  for (std::size_t i = 0; i < items_.size(); ++i)
    items_[i].hidden = filtered_ && !(i < shown.size() && shown[i]);
}

void GroupedListModel::ClearItems() {
  if (items_.empty()) return;
  Scope scope(*this);
  RowsChanging();
  items_.clear();
  // With no items there is nothing left to sort or filter. nextKey_ runs on, so a key from before
  // the clear doesn't come back on a new item.
  sortDirty_ = false;
  filtered_ = false;
}

QString GroupedListModel::Caption(int index) const {
  return Valid(index) ? items_[std::size_t(index)].caption : QString();
}
QString GroupedListModel::SubItem(int index) const {
  return Valid(index) ? items_[std::size_t(index)].subItem : QString();
}
int GroupedListModel::ImageIndex(int index) const {
  return Valid(index) ? items_[std::size_t(index)].image : -1;
}
NodeRef GroupedListModel::ItemRef(int index) const {
  return Valid(index) ? items_[std::size_t(index)].ref : NodeRef{};
}
int GroupedListModel::GroupOfItem(int index) const {
  return Valid(index) ? items_[std::size_t(index)].group : NoGroup;
}

std::uint64_t GroupedListModel::ItemKey(int index) const {
  return Valid(index) ? items_[std::size_t(index)].key : 0;
}

int GroupedListModel::IndexOfKey(std::uint64_t key) const {
  if (key == 0) return -1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].key == key) return int(i);
  }
  return -1;
}

// --- groups

bool GroupedListModel::AddGroup(const QString& header, int groupId) {
  // NoGroup marks items in no group; a group with that id would adopt them all.
  if (groupId == NoGroup || groupPos_.contains(groupId)) return false;
  Scope scope(*this);
  RowsChanging();
  groupPos_.insert(groupId, int(groups_.size()));
  groups_.push_back(Group{groupId, header});
  return true;
}

void GroupedListModel::RemoveAllGroups() {
  Scope scope(*this);
  RowsChanging();
  groups_.clear();
  groupPos_.clear();
  // Without this, an item would rejoin a later group that reuses its old id.
  for (Item& item : items_) item.group = NoGroup;
}

// True means the item is in the group afterwards; if it was there already, no reset is made. False
// means a bad index or an unknown group.
bool GroupedListModel::MoveItemToGroup(int groupId, int itemIndex) {
  if (!Valid(itemIndex) || !groupPos_.contains(groupId)) return false;
  if (items_[std::size_t(itemIndex)].group == groupId) return true;
  Scope scope(*this);
  RowsChanging();
  items_[std::size_t(itemIndex)].group = groupId;
  return true;
}

int GroupedListModel::GroupIdAt(int position) const {
  return (position >= 0 && position < int(groups_.size())) ? groups_[std::size_t(position)].id
                                                           : NoGroup;
}

QString GroupedListModel::GroupHeaderAt(int position) const {
  return (position >= 0 && position < int(groups_.size())) ? groups_[std::size_t(position)].header
                                                           : QString();
}

void GroupedListModel::SetGroupViewEnabled(bool enabled) {
  if (groupView_ == enabled) return;
  Scope scope(*this);
  RowsChanging();
  groupView_ = enabled;
}

void GroupedListModel::SetShowEmptyGroups(bool show) {
  if (showEmptyGroups_ == show) return;
  Scope scope(*this);
  RowsChanging();
  showEmptyGroups_ = show;
}

// --- rows

void GroupedListModel::SortItems() {
  sortDirty_ = false;
  if (items_.size() < 2) return;
  const std::vector<int> order = order_.SortedPositions(
      int(items_.size()),
      [this](int i) -> const QString& { return items_[std::size_t(i)].caption; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int from : order) sorted.push_back(std::move(items_[std::size_t(from)]));
  items_.swap(sorted);
}

// Fills two tables that mirror each other: rows_ holds an item index, or -g - 1 for the header of
// group position g (0 gives -1, 2 gives -3), and itemRow_ holds an item's row, or -1 if it is
// hidden.
void GroupedListModel::RebuildRows() {
  const std::size_t n = items_.size();
  rows_.clear();
  itemRow_.assign(n, -1);
  if (!groupView_) {
    rows_.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      if (!items_[i].hidden) rows_.push_back(int(i));
  } else {
    // Counting sort by group position keeps caption order inside every group; the items of
    // no (known) group come last, under no header.
    const std::size_t loose = groups_.size();
    std::vector<int> pos(n);
    // With two groups and four items at positions 1, 0, none, 1, start becomes 0, 1, 3, 4, members
    // becomes 1, 0, 3, 2, and the rows are -1, 1, -2, 0, 3, 2. The two extra slots serve the loose
    // items and the final end.
    std::vector<int> start(groups_.size() + 2, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (items_[i].hidden) continue;  // no row
      const auto it = groupPos_.constFind(items_[i].group);
      pos[i] = it == groupPos_.cend() ? int(loose) : it.value();
      ++start[std::size_t(pos[i]) + 1];
    }
    for (std::size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
    std::vector<int> members(n);
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
      if (!items_[i].hidden) members[std::size_t(fill[std::size_t(pos[i])]++)] = int(i);
    rows_.reserve(n + groups_.size());
    for (std::size_t g = 0; g <= loose; ++g) {
      const int from = start[g];
      const int to = start[g + 1];
      // A group without visible items gets a header only when empty groups are wanted and no
      // filter is on.
      if (g < loose && (from < to || (showEmptyGroups_ && !filtered_)))
        rows_.push_back(-int(g) - 1);
      for (int m = from; m < to; ++m) rows_.push_back(members[std::size_t(m)]);
    }
  }
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r] >= 0) itemRow_[std::size_t(rows_[r])] = int(r);
  }
}

bool GroupedListModel::IsHeaderRow(int row) const {
  return row >= 0 && row < int(rows_.size()) && rows_[std::size_t(row)] < 0;
}

int GroupedListModel::ItemOfRow(int row) const {
  if (row < 0 || row >= int(rows_.size())) return -1;
  const int v = rows_[std::size_t(row)];
  return (v >= 0 && v < int(items_.size())) ? v : -1;
}

int GroupedListModel::RowOfItem(int index) const {
  return (index >= 0 && index < int(itemRow_.size())) ? itemRow_[std::size_t(index)] : -1;
}

int GroupedListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int GroupedListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant GroupedListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return QVariant();
  const int v = rows_[std::size_t(index.row())];
  const bool text = role == Qt::DisplayRole || role == Qt::AccessibleTextRole;
  if (v < 0) {
    // Undoes the encoding of RebuildRows: -3 gives group position 2.
    const std::size_t g = std::size_t(-v - 1);
    // Rows are stale during an update; never read past what is there now.
    if (g >= groups_.size()) return QVariant();
    if (text) return index.column() == 0 ? groups_[g].header : QString();
    switch (role) {
      case IsGroupHeaderRole:
        return true;
      case GroupIdRole:
        return groups_[g].id;
      case ItemIndexRole:
      case ImageIndexRole:
        return -1;
      default:
        return QVariant();
    }
  }
  if (std::size_t(v) >= items_.size()) return QVariant();
  const Item& item = items_[std::size_t(v)];
  if (text) return index.column() == 0 ? item.caption : item.subItem;
  switch (role) {
    case ItemRefRole:
      return QVariant::fromValue(item.ref);
    case ImageIndexRole:
      return item.image;
    case IsGroupHeaderRole:
      return false;
    case GroupIdRole:
      return item.group;
    case ItemIndexRole:
      return v;
    default:
      return QVariant();
  }
}

QVariant GroupedListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2) {
    return columnCaptions_.value(section);
  }
  return QVariant();
}

Qt::ItemFlags GroupedListModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return Qt::NoItemFlags;
  // Without flags a header can't be selected: Qt's selection model passes over rows that are not
  // selectable and enabled.
  if (rows_[std::size_t(index.row())] < 0) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace hb
