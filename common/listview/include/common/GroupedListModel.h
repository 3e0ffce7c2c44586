#pragma once
// The data behind a GroupedListView: items kept in ascending caption order, and groups shown
// in the order they were added.
//
// Items are named by their index, which is their current position in caption order. Outside
// an update an item is inserted at its sorted place at once (later items move up by one) and
// a caption change moves the item. Between BeginUpdate() and EndUpdate() new items are
// appended and captions change in place, so indexes are positions of insertion; EndUpdate()
// sorts once. Fill a list inside an update: n insertions then cost one sort.
//
// The model's rows are what the view shows, top to bottom: with group view on, each group's
// header row followed by its members (groups without members are left out unless
// SetShowEmptyGroups(true)), then the items in no group; with group view off, every item.
// Column 0 is the caption (or the group's header), column 1 the sub-item. Header rows have
// no item flags (they are never selected or current).
//
// While an update runs the model shows its rows as they were at BeginUpdate(); a change to
// the rows is announced as one model reset at EndUpdate(), a change to data only (image
// indexes, sub-items, records) as one dataChanged over every row.
#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "common/CaptionOrder.h"
#include "common/ItemRef.h"

namespace hb {

class GroupedListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int NoGroup = INT32_MIN;  // group of an item that was never moved

  enum Role {
    ItemRefRole = Qt::UserRole + 1,  // QVariant of NodeRef (items only)
    ImageIndexRole,                  // int, -1 without an image
    IsGroupHeaderRole,               // bool
    GroupIdRole,                     // int: the header's group, or the item's (NoGroup)
    ItemIndexRole,                   // int: the item's index, -1 on a header row
  };

  explicit GroupedListModel(QObject* parent = nullptr);
  ~GroupedListModel() override;

  // Brackets a batch of changes; nests. The sort and the announcement happen at the end of
  // the outermost bracket.
  void BeginUpdate();
  void EndUpdate();
  bool InUpdate() const { return updateDepth_ > 0; }
  // True inside an update whose changes will end in a model reset.
  bool ResetPending() const { return resetBegun_; }

  // Column captions, for headerData (the view shows them in its header).
  void SetColumnCaptions(const QStringList& captions);

  // --- items
  int ItemCount() const { return int(items_.size()); }
  // Adds an item and returns its current index.
  int AddItem(const QString& caption = QString());
  // Sets the caption and returns the item's index afterwards (it moves outside an update).
  int SetCaption(int index, const QString& caption);
  void SetSubItem(int index, const QString& text);
  void SetImageIndex(int index, int imageIndex);
  void SetItemRef(int index, const NodeRef& ref);
  void DeleteItem(int index);
  void ClearItems();
  // Shows only the items whose flag is set (shown[index]); no flags show every item again.
  // Hidden items keep their index and data but have no row, and a group left without shown
  // members shows no header, also with ShowEmptyGroups. New items are shown. Emptying the
  // list ends the filter.
  void SetShownItems(const std::vector<bool>& shown);
  bool ItemShown(int index) const { return Valid(index) && !items_[std::size_t(index)].hidden; }

  // Reads; an index out of range gives an empty value (NoGroup, -1, NodeRef{}).
  QString Caption(int index) const;
  QString SubItem(int index) const;
  int ImageIndex(int index) const;
  NodeRef ItemRef(int index) const;
  int GroupOfItem(int index) const;

  // A number that stays with the item while it lives (indexes change when others move).
  std::uint64_t ItemKey(int index) const;
  int IndexOfKey(std::uint64_t key) const;  // -1 when the item is gone

  // --- groups
  // Appends a group; false (and nothing changes) when the id is already used or is NoGroup.
  bool AddGroup(const QString& header, int groupId);
  // Removes every group; the items stay and belong to no group.
  void RemoveAllGroups();
  // Makes the item at itemIndex a member of group groupId; false when either is missing.
  bool MoveItemToGroup(int groupId, int itemIndex);
  int GroupCount() const { return int(groups_.size()); }
  int GroupIdAt(int position) const;
  QString GroupHeaderAt(int position) const;

  void SetGroupViewEnabled(bool enabled);
  bool GroupViewEnabled() const { return groupView_; }
  void SetShowEmptyGroups(bool show);
  bool ShowEmptyGroups() const { return showEmptyGroups_; }

  // --- rows
  bool IsHeaderRow(int row) const;
  int ItemOfRow(int row) const;    // -1 on a header row or out of range
  int RowOfItem(int index) const;  // -1 when the item is not shown (yet)

  // QAbstractItemModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Item {
    QString caption;
    QString subItem;
    NodeRef ref;
    int image = -1;
    int group = NoGroup;
    std::uint64_t key = 0;
    bool hidden = false;
  };
  struct Group {
    int id = 0;
    QString header;
  };
  class Scope;

  void RowsChanging();
  void DataChanging(int index, int column);
  void SortItems();
  void RebuildRows();
  int SortedPlace(const QString& caption, int skip) const;
  bool Valid(int index) const { return index >= 0 && index < int(items_.size()); }

  CaptionOrder order_;
  std::vector<Item> items_;
  std::vector<Group> groups_;
  QHash<int, int> groupPos_;  // id -> position in groups_
  QStringList columnCaptions_;
  // Row r shows item rows_[r] when >= 0, the header of group -rows_[r]-1 otherwise.
  std::vector<int> rows_;
  std::vector<int> itemRow_;
  std::uint64_t nextKey_ = 1;
  int updateDepth_ = 0;
  bool resetBegun_ = false;
  bool dataDirty_ = false;
  bool sortDirty_ = false;
  bool groupView_ = false;
  bool showEmptyGroups_ = false;
  bool filtered_ = false;  // SetShownItems hides some items
};

}  // namespace hb

Q_DECLARE_METATYPE(hb::NodeRef)
