#pragma once
// GroupedListView: a list of items under group headers, shown as a report (rows with
// columns, each with its small image) or as icons (large images with their captions below,
// wrapping under each group's header). A real item view over a GroupedListModel: keyboard
// navigation, whole-row selection and accessibility (every group header and caption is
// reachable by its text) come with it. Only visible rows are painted. One item is selected at
// a time unless SetMultiSelection(true): then Shift and Ctrl with clicks and keys, and Ctrl+A,
// select several, a range running in row order (as the list reads) in every style.
//
// Both styles come from one layout routine: a report is one column of rows whose height is the
// small images' (or the text's); icons are as many columns as fit, cells sized by the large
// images. With 180 x 90 small images the report shows a thumbnail on every row.
//
// Typical fill (the model sorts once, at the end):
//   view->BeginUpdate();
//   int i = view->ListModel()->AddItem(caption);   // i: current position
//   view->ListModel()->MoveItemToGroup(groupId, i);
//   ...
//   view->EndUpdate();
//
// Image lists are shared, never copied: items hold only an image index.
//
// The view owns its model (ListModel()); do not give it another with setModel(). A model
// reset (a refill, a re-sort, a regroup, a filter) keeps the selected items that survive
// selected and scrolls the current one into view; with none left the list returns to its top. A left click on empty space or a
// group header leaves nothing selected, as a native list does.
#include <QAbstractItemView>
#include <QItemSelection>
#include <QList>
#include <QString>
#include <vector>

#include "common/GroupedListModel.h"
#include "common/ImageList.h"

class QHeaderView;
class QStandardItemModel;

namespace hb {

struct ListColumn {
  QString caption;
  int width = 100;
  bool fill = false;  // the last column may fill the width left over
};

class GroupedListView : public QAbstractItemView {
  Q_OBJECT

 public:
  enum class ViewStyle { Report, Icon };

  explicit GroupedListView(QWidget* parent = nullptr);
  ~GroupedListView() override;

  GroupedListModel* ListModel() const { return model_; }

  // Suspends painting and brackets the model's changes (sorted and announced once at the
  // outermost EndUpdate()). Nests. Pair every call, also on failure paths.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateDepth_ > 0; }

  // Columns of the report style.
  void SetColumns(const QList<ListColumn>& columns);
  int ColumnWidth(int column) const;  // 0 for a column that does not exist
  QHeaderView* Header() const { return header_; }

  void SetViewStyle(ViewStyle style);
  ViewStyle Style() const { return style_; }

  // Image lists (may be null: no images). Call ImagesChanged() after changing a shown list.
  // Pictures of a list with an ImageSource are asked for as they come on screen (and a
  // screen ahead); the view repaints as they arrive.
  void SetSmallImages(ImageListPtr images);
  void SetLargeImages(ImageListPtr images);
  const ImageListPtr& SmallImages() const { return small_; }
  const ImageListPtr& LargeImages() const { return large_; }
  void ImagesChanged();

  // Extended selection (Shift, Ctrl, Ctrl+A) instead of one item at a time.
  void SetMultiSelection(bool on);
  // Selection by item index (the model's index); -1 when nothing is selected. With several
  // selected: the current item when it is one of them, else the first in row order.
  int SelectedItem() const;
  // Every selected item, in row order.
  std::vector<int> SelectedItems() const;
  int SelectedCount() const;
  // Selects the item, makes it current and scrolls it into view; -1 clears the selection.
  // A selected item that a change of the shown items hides is selected again when it is shown
  // again, unless another was selected meanwhile.
  void SelectItem(int itemIndex);
  // Selects these items (others are deselected), current the given one (or the first).
  void SelectItems(const std::vector<int>& itemIndexes, int current = -1);

  // Bounding rectangle of the whole item (its image and every column) in this widget's
  // coordinates (the list's client area), or an empty rectangle when it is not shown.
  QRect ItemRect(int itemIndex) const;
  // The item under a point of the viewport, -1 for none (empty space or a group header).
  int ItemAt(const QPoint& viewportPos) const;
  // Row of the model under a point of the viewport (headers included), -1 for none.
  int RowAt(const QPoint& viewportPos) const;
  // Rectangle of a model row in viewport coordinates (the whole row in report style).
  QRect RowRect(int row) const;

  // QAbstractItemView
  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void reset() override;
  // The last context menu was asked for by a key (its menu then starts on its first entry).
  bool ContextMenuByKeyboard() const { return contextByKeyboard_; }

 Q_SIGNALS:
  // A left click released on the list (on an item or not), after the selection changed.
  void listClicked();
  // Every key released while the list has the focus, arrows included.
  void listKeyReleased(int key, Qt::KeyboardModifiers modifiers);
  // A left double click anywhere on the list.
  void listDoubleClicked();
  // The context menu was asked for (right click or the menu key), at globalPos.
  void listContextMenu(const QPoint& globalPos);

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct Metrics {
    int columns = 1;       // cells per line
    QSize cell;            // item cell (width 0: the whole content width)
    int headerHeight = 0;  // group header row
    int spacing = 0;       // between cells
    int margin = 0;        // left of the first cell
  };

  Metrics ComputeMetrics() const;
  void EnsureLayout() const;
  void InvalidateLayout();
  int ContentWidth() const;
  int FirstRowAtOrBelow(int y) const;
  int ItemRowNear(int fromRow, int direction) const;
  int LineStep(int fromRow, int direction) const;
  QModelIndex RowIndex(int row) const;
  void PaintHeader(QPainter& painter, int row, const QRect& rect) const;
  void PaintItem(QPainter& painter, int row, const QRect& rect) const;
  void WatchSource(const ImageListPtr& images);
  void WantPictures() const;
  void RememberSelection();
  // Rows from one item to another, headers left out, as one selection.
  QItemSelection RowRange(int fromRow, int toRow) const;
  int ItemRowAt(const QPoint& viewportPos) const;  // -1 on a header or empty space
  bool CaptionCut(int row) const;
  void RestoreSelection();
  int ColumnX(int column) const;
  int ColumnW(int column) const;

  GroupedListModel* model_;
  QHeaderView* header_;
  QStandardItemModel* headerModel_;
  QList<ListColumn> columns_;
  ImageListPtr small_;
  ImageListPtr large_;
  QList<ImageSource*> watched_;
  ViewStyle style_ = ViewStyle::Report;
  int updateDepth_ = 0;
  bool contextByKeyboard_ = false;
  std::uint64_t savedSelection_ = 0;       // the current (or the one selected) item
  std::vector<std::uint64_t> savedOthers_;  // the other selected items
  std::uint64_t hiddenSelection_ = 0;  // selected, then hidden: selected again once shown
  bool scrollToCurrent_ = false;

  // Layout cache: one rectangle per model row, in content coordinates (report rows have
  // width 0: they span the content width). Tops never decrease down the rows.
  mutable std::vector<QRect> rects_;
  mutable Metrics metrics_;
  mutable int contentHeight_ = 0;
  mutable bool layoutDirty_ = true;
};

}  // namespace hb
