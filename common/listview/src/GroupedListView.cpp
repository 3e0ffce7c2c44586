/*
 * Draws the rows of a GroupedListModel as a report with columns or as a gallery of cells, and
 * handles selection, keys, scrolling and tooltips. EnsureLayout turns rows into rectangles in
 * content coordinates; painting, hit tests and scrolling read these, shifted by the scroll
 * offsets. Changes mark the layout dirty through InvalidateLayout, and inside an update the work
 * waits for the outermost EndUpdate. Around a model reset the selection is saved as item keys and
 * then restored, because rows and indexes may have changed. Painting also requests pictures that
 * are still missing, and their arrival triggers a repaint.
 */
#include "common/GroupedListView.h"

#include <QContextMenuEvent>
#include <algorithm>
#include <unordered_set>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

#include "GroupedListAccessible.h"

namespace hb {
namespace {

constexpr int kReportTextGap = 4;  // between a row's image and its caption
constexpr int kCellPadding = 4;    // around a gallery cell's picture and caption
constexpr int kIconCaptionLines = 2;

// A gallery caption in up to two lines, the last one elided; *elided tells whether text
// was cut.
QStringList IconCaptionLines(const QString& caption, const QFont& font, int width, bool* elided) {
  const QFontMetrics fm(font);
  QTextLayout layout(caption, font);
  layout.beginLayout();
  QStringList lines;
  int used = 0;
  bool cut = false;
  // createLine yields an invalid line once the text is used up, so a short caption gives fewer
  // lines.
  while (lines.size() < kIconCaptionLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (lines.size() == kIconCaptionLines - 1) {
      // The last line takes everything left, not just what the layout fitted, so that eliding can
      // show the cut. If "Alpha" fills the first line of "Alpha beta gamma", used is 6 and rest is
      // "beta gamma".
      const QString rest = caption.mid(used);
      lines << fm.elidedText(rest, Qt::ElideRight, width);
      cut = lines.last() != rest;
    } else {
      lines << caption.mid(line.textStart(), line.textLength()).trimmed();
    }
    used = line.textStart() + line.textLength();
  }
  layout.endLayout();
  if (elided) *elided = cut;
  return lines;
}

}  // namespace

GroupedListView::GroupedListView(QWidget* parent)
    : QAbstractItemView(parent),
      model_(new GroupedListModel(this)),
      header_(new QHeaderView(Qt::Horizontal, this)),
      headerModel_(new QStandardItemModel(0, 0, this)) {
  InstallGroupedListAccessibility();
  // The header has a model of its own: resets of the items must not reset column widths.
  header_->setModel(headerModel_);
  header_->setSectionsClickable(false);
  header_->setSectionsMovable(false);
  header_->setHighlightSections(false);
  header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header_->setSectionResizeMode(QHeaderView::Interactive);
  header_->hide();
  connect(header_, &QHeaderView::sectionResized, this, [this] { InvalidateLayout(); });

  // Comes before the connections below because it creates the selection model and connects the
  // reset handling. Qt calls slots in the order they were connected, and RestoreSelection must run
  // after the selection has been cleared.
  setModel(model_);
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
          &GroupedListView::RememberSelection);
  connect(model_, &QAbstractItemModel::modelReset, this, &GroupedListView::RestoreSelection);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) {
            if (!selected.isEmpty()) hiddenSelection_ = 0;  // another choice
          });
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectRows);
  setEditTriggers(NoEditTriggers);
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerPixel);
  setTabKeyNavigation(false);
  viewport()->setBackgroundRole(QPalette::Base);
}

GroupedListView::~GroupedListView() = default;

// --- updates

void GroupedListView::BeginUpdate() {
  ++updateDepth_;
  model_->BeginUpdate();
}

void GroupedListView::EndUpdate() {
  if (updateDepth_ == 0) return;
  // The view's count drops before the model ends its update: the reset runs RestoreSelection,
  // which lays out and scrolls, and both are skipped while the view is updating.
  --updateDepth_;
  model_->EndUpdate();
  if (updateDepth_ == 0) InvalidateLayout();
}

// Marks the rectangles stale and, outside an update, brings header and scroll bars up to date at
// once. During an update just the mark stays, and the view's EndUpdate calls this again.
void GroupedListView::InvalidateLayout() {
  layoutDirty_ = true;
  if (Updating() || model_->InUpdate()) return;
  updateGeometries();
  // Scrolling has to follow updateGeometries, which sets the new scroll range; earlier, the bar
  // would limit the value to the old one.
  if (scrollToCurrent_) {
    scrollToCurrent_ = false;
    if (currentIndex().isValid()) scrollTo(currentIndex());
  }
  viewport()->update();
}

// --- columns, style, images

void GroupedListView::SetColumns(const QList<ListColumn>& columns) {
  columns_ = columns;
  QStringList captions;
  for (const ListColumn& c : columns) captions << c.caption;
  // Sections must exist before they can be sized, so the count is set first.
  headerModel_->setColumnCount(int(columns.size()));
  headerModel_->setHorizontalHeaderLabels(captions);
  header_->setStretchLastSection(!columns.isEmpty() && columns.last().fill);
  for (int i = 0; i < columns.size(); ++i) header_->resizeSection(i, columns.at(i).width);
  model_->SetColumnCaptions(captions);
  InvalidateLayout();
}

// Reports the width as it is now, after dragging or stretching, not the one given to SetColumns; 0
// for a bad column.
int GroupedListView::ColumnWidth(int column) const {
  return (column >= 0 && column < columns_.size()) ? header_->sectionSize(column) : 0;
}

void GroupedListView::SetViewStyle(ViewStyle style) {
  if (style_ == style) return;
  style_ = style;
  // Cells move when the style changes, so the current item is brought back into view after the new
  // layout.
  scrollToCurrent_ = true;
  InvalidateLayout();
}

void GroupedListView::SetSmallImages(ImageListPtr images) {
  small_ = std::move(images);
  WatchSource(small_);
  InvalidateLayout();
}

void GroupedListView::SetLargeImages(ImageListPtr images) {
  large_ = std::move(images);
  WatchSource(large_);
  InvalidateLayout();
}

// Connects a source once, however often its image list is set; a second connection would ask for
// each repaint twice. The pointer stays listed until the source is destroyed and is removed then,
// so that a new source at the same address gets connected.
void GroupedListView::WatchSource(const ImageListPtr& images) {
  ImageSource* source = images ? images->Source() : nullptr;
  if (!source || watched_.contains(source)) return;
  watched_.append(source);
  connect(source, &ImageSource::arrived, viewport(), qOverload<>(&QWidget::update));
  connect(source, &QObject::destroyed, this, [this, source] { watched_.removeAll(source); });
}

void GroupedListView::WantPictures() const {
  const ImageListPtr& images = style_ == ViewStyle::Report ? small_ : large_;
  ImageSource* source = images ? images->Source() : nullptr;
  if (!source || rects_.empty()) return;
  // What is on screen first, then a screen below and a screen above: a scroll by a page
  // finds its pictures made.
  const int dy = verticalOffset();
  const int h = viewport()->height();
  QList<QByteArray> onScreen, ahead;
  // With offset 600 and height 400, the calls below collect 600 to 1000 for the screen, then 1001
  // to 1400 below it and 200 to 599 above. Items without a key and pictures already found are left
  // out.
  auto collect = [&](int top, int bottom, QList<QByteArray>& into) {
    for (int r = FirstRowAtOrBelow(std::max(0, top)); r < int(rects_.size()); ++r) {
      const QRect& rect = rects_[std::size_t(r)];
      if (rect.top() > bottom) break;
      if (rect.bottom() < top || model_->IsHeaderRow(r)) continue;
      const int index = model_->ImageIndex(model_->ItemOfRow(r));
      const QByteArray key = images->KeyAt(index);
      if (!key.isEmpty() && source->Find(key).isNull()) into.append(key);
    }
  };
  collect(dy, dy + h, onScreen);
  collect(dy + h + 1, dy + 2 * h, ahead);
  collect(dy - h, dy - 1, ahead);
  if (!onScreen.isEmpty() || !ahead.isEmpty()) source->Want(onScreen, ahead);
}

void GroupedListView::ImagesChanged() { InvalidateLayout(); }

// --- selection

void GroupedListView::SetMultiSelection(bool on) {
  setSelectionMode(on ? ExtendedSelection : SingleSelection);
}

// Returns an item index, not a row: the current item if it is selected, else the topmost selected
// one, else -1. Qt allows a current item that is not selected, hence the test.
int GroupedListView::SelectedItem() const {
  if (!selectionModel()) return -1;
  const QModelIndex current = currentIndex();
  if (current.isValid() && selectionModel()->isSelected(current))
    return model_->ItemOfRow(current.row());
  const QModelIndexList rows = selectionModel()->selectedRows(0);
  if (rows.isEmpty()) return -1;
  int first = rows.first().row();
  for (const QModelIndex& i : rows) first = std::min(first, i.row());
  return model_->ItemOfRow(first);
}

std::vector<int> GroupedListView::SelectedItems() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int r = range.top(); r <= range.bottom(); ++r)
      if (!model_->IsHeaderRow(r)) rows.push_back(r);
  // Rows are sorted before they are turned into item indexes, so the result follows the display
  // order, which can differ from index order when groups are shown.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (int& r : rows) r = model_->ItemOfRow(r);
  return rows;
}

int GroupedListView::SelectedCount() const { return int(SelectedItems().size()); }

// Makes one item the whole selection and scrolls to it. Outside a reset, an index without a row,
// such as -1 or a hidden item, clears both the selection and the current item.
void GroupedListView::SelectItem(int itemIndex) {
  savedOthers_.clear();
  if (model_->ResetPending()) {
    // Rows are stale until the update ends; the reset selects it.
    savedSelection_ = model_->ItemKey(itemIndex);
    return;
  }
  const int row = model_->RowOfItem(itemIndex);
  if (row < 0) {
    hiddenSelection_ = 0;
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  selectionModel()->setCurrentIndex(
      RowIndex(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(RowIndex(row));
}

// The item named by current gets the focus; if it has no row, the topmost selected one takes its
// place. In single selection mode, or with at most one item, SelectItem does the work.
void GroupedListView::SelectItems(const std::vector<int>& itemIndexes, int current) {
  if (selectionMode() == SingleSelection || itemIndexes.size() <= 1) {
    return SelectItem(current >= 0 ? current : itemIndexes.empty() ? -1 : itemIndexes.front());
  }
  if (model_->ResetPending()) {
    savedSelection_ = model_->ItemKey(current >= 0 ? current : itemIndexes.front());
    savedOthers_.clear();
    for (const int i : itemIndexes) savedOthers_.push_back(model_->ItemKey(i));
    return;
  }
  std::vector<int> rows;
  for (const int i : itemIndexes)
    if (const int r = model_->RowOfItem(i); r >= 0) rows.push_back(r);
  std::sort(rows.begin(), rows.end());
  QItemSelection selection;
  const int last = model_->columnCount() - 1;
  // Joins neighbouring rows into one range, so that selecting many items doesn't make a range for
  // each: 1, 2, 3, 6 becomes 1-3 and 6. The <= also swallows repeated rows.
  for (std::size_t a = 0; a < rows.size();) {
    std::size_t b = a;
    while (b + 1 < rows.size() && rows[b + 1] <= rows[b] + 1) ++b;
    selection.select(model_->index(rows[a], 0), model_->index(rows[b], last));
    a = b + 1;
  }
  int currentRow = model_->RowOfItem(current);
  if (currentRow < 0 && !rows.empty()) currentRow = rows.front();
  // The current index is set without touching the selection, which the next call then replaces as
  // a whole.
  selectionModel()->setCurrentIndex(RowIndex(currentRow), QItemSelectionModel::NoUpdate);
  selectionModel()->select(selection,
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (currentRow >= 0) scrollTo(RowIndex(currentRow));
}

QItemSelection GroupedListView::RowRange(int fromRow, int toRow) const {
  QItemSelection selection;
  const int last = model_->columnCount() - 1;
  const int a = std::max(0, std::min(fromRow, toRow));
  const int b = std::min(model_->rowCount() - 1, std::max(fromRow, toRow));
  int start = -1;
  // Runs one step past b so that a run still open at the end is closed. With headers at 0 and 3,
  // RowRange(4, 1) gives 1-2 and 4.
  for (int r = a; r <= b + 1; ++r) {
    const bool item = r <= b && !model_->IsHeaderRow(r);
    if (item && start < 0) start = r;
    if (!item && start >= 0) {
      selection.select(model_->index(start, 0), model_->index(r - 1, last));
      start = -1;
    }
  }
  return selection;
}

int GroupedListView::ItemRowAt(const QPoint& viewportPos) const {
  const int row = RowAt(viewportPos);
  return row >= 0 && !model_->IsHeaderRow(row) ? row : -1;
}

// Runs before the model changes its items, while rows, indexes and keys still match. Keys are
// stored because the reset may sort, move or remove items.
void GroupedListView::RememberSelection() {
  const int selected = SelectedItem();
  savedSelection_ = model_->ItemKey(selected);
  savedOthers_.clear();
  if (selectionMode() == SingleSelection) return;
  for (const int i : SelectedItems())
    if (i != selected) savedOthers_.push_back(model_->ItemKey(i));
}

void GroupedListView::reset() {
  QAbstractItemView::reset();
  // The number of rows may have changed, so the old rectangles no longer fit; the next
  // EnsureLayout makes new ones.
  layoutDirty_ = true;
}

// Connected after the selection model's own reset, which clears the selection.
void GroupedListView::RestoreSelection() {
  // An item selected just before the reset wins over one that an earlier reset left hidden.
  const std::uint64_t keep = savedSelection_ ? savedSelection_ : hiddenSelection_;
  savedSelection_ = 0;
  if (!savedOthers_.empty()) {
    // Several: one pass over the items finds those that survive (a filter may leave most).
    std::unordered_set<std::uint64_t> wanted(savedOthers_.begin(), savedOthers_.end());
    savedOthers_.clear();
    wanted.insert(keep);
    std::vector<int> items;
    int current = -1;
    for (int i = 0; i < model_->ItemCount(); ++i) {
      const std::uint64_t key = model_->ItemKey(i);
      if (!wanted.count(key) || model_->RowOfItem(i) < 0) continue;
      items.push_back(i);
      if (key == keep) current = i;
    }
    if (!items.empty()) {
      // Layout comes first: SelectItems scrolls, which needs current rectangles and the new scroll
      // range.
      InvalidateLayout();
      return SelectItems(items, current);
    }
  }
  // A reset is a re-sort or a regroup as often as a refill: the selected item stays selected.
  // One that is only hidden now is remembered for when it is shown again.
  const int item = model_->IndexOfKey(keep);
  const int row = model_->RowOfItem(item);
  // If the selected item has key 7 and a filter hides it, 7 is kept here. At the next reset
  // nothing is selected, savedSelection_ is 0 and keep becomes 7, so the item is selected again if
  // it has a row. A deleted item is not found and leaves 0.
  hiddenSelection_ = row < 0 && item >= 0 ? keep : 0;
  if (row >= 0) {
    InvalidateLayout();
    selectionModel()->setCurrentIndex(
        RowIndex(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(RowIndex(row));
  } else {
    verticalScrollBar()->setValue(0);
    InvalidateLayout();
  }
}

// --- layout

GroupedListView::Metrics GroupedListView::ComputeMetrics() const {
  Metrics m;
  const int lineHeight = fontMetrics().height();
  m.headerHeight = lineHeight + 12;
  if (style_ == ViewStyle::Report) {
    const int imageHeight = small_ ? small_->Size().height() : 0;
    m.columns = 1;
    // A cell width of 0 stands for the full content width, which EnsureLayout fills in.
    m.cell = QSize(0, std::max(lineHeight + 4, imageHeight + 4));
  } else {
    const QSize image = large_ ? large_->Size() : QSize(32, 32);
    // A 96 x 96 image gives a cell 112 wide, and with text lines of 16 pixels it is 4 + 96 + 4 +
    // 32 + 4 = 140 high.
    m.cell = QSize(std::max(image.width() + 2 * kCellPadding + 8, 96),
                   kCellPadding + image.height() + kCellPadding + kIconCaptionLines * lineHeight +
                       kCellPadding);
    m.spacing = 6;
    m.margin = 6;
    // A viewport 500 wide holds (500 - 6) / (112 + 6) = 4 such cells. The minimum of 1 matters in
    // a narrow window: with 0 columns EnsureLayout would never end a line.
    m.columns = std::max(1, (viewport()->width() - m.margin) / (m.cell.width() + m.spacing));
  }
  return m;
}

// In a report the rows reach as far as the columns do, so a click on a column that was scrolled
// into view still hits its row.
int GroupedListView::ContentWidth() const {
  const int width = viewport()->width();
  if (style_ == ViewStyle::Report && !columns_.isEmpty()) return std::max(width, header_->length());
  return width;
}

// One routine for every style: group headers span the width; cells run left to right,
// `columns` to a line.
void GroupedListView::EnsureLayout() const {
  // Returns at once when nothing changed, so methods that read rects_ can call it first. The
  // rectangles don't depend on the scroll position and survive scrolling.
  if (!layoutDirty_) return;
  layoutDirty_ = false;
  metrics_ = ComputeMetrics();
  const Metrics& m = metrics_;
  const int rows = model_->rowCount();
  const int width = ContentWidth();
  const int cellWidth = m.cell.width() == 0 ? width : m.cell.width();
  const int groupGap = style_ == ViewStyle::Report ? 4 : 8;
  rects_.resize(std::size_t(rows));
  int y = 2;
  int col = 0;
  for (int r = 0; r < rows; ++r) {
    if (model_->IsHeaderRow(r)) {
      if (col > 0) {
        y += m.cell.height() + m.spacing;
        col = 0;
      }
      if (r > 0) y += groupGap;
      rects_[std::size_t(r)] = QRect(0, y, width, m.headerHeight);
      y += m.headerHeight;
    } else {
      rects_[std::size_t(r)] =
          QRect(m.margin + col * (cellWidth + m.spacing), y, cellWidth, m.cell.height());
      // With 3 columns, cells of 112 x 140, margin and spacing 6 and no headers, rows 0 to 2 start
      // at x 6, 124 and 242 on y 2, and row 3 wraps to x 6, y 148.
      if (++col == m.columns) {
        col = 0;
        y += m.cell.height() + m.spacing;
      }
    }
  }
  // A last line that is not full still needs its height; otherwise its cells would lie beyond the
  // scroll range.
  if (col > 0) y += m.cell.height() + m.spacing;
  contentHeight_ = y + 2;
}

void GroupedListView::updateGeometries() {
  const bool report = style_ == ViewStyle::Report && !columns_.isEmpty();
  const int headerHeight = report ? header_->sizeHint().height() : 0;
  // A new margin resizes the viewport, and resizeEvent leads back here; the test keeps that from
  // repeating.
  if (viewportMargins().top() != headerHeight) setViewportMargins(0, headerHeight, 0, 0);
  const QRect vg = viewport()->geometry();
  header_->setGeometry(vg.left(), vg.top() - headerHeight, vg.width(), std::max(headerHeight, 1));
  header_->setVisible(report);
  // Layout follows the margins, since rows and gallery columns are fitted to the viewport.
  EnsureLayout();

  QScrollBar* v = verticalScrollBar();
  // One step is a whole row in a report and a third of a cell in the gallery, but at least 16
  // pixels: a cell 140 high gives 46.
  v->setSingleStep(std::max(metrics_.cell.height() / (style_ == ViewStyle::Report ? 1 : 3), 16));
  v->setPageStep(viewport()->height());
  v->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
  QScrollBar* h = horizontalScrollBar();
  h->setSingleStep(20);
  h->setPageStep(viewport()->width());
  h->setRange(0, report ? std::max(0, header_->length() - viewport()->width()) : 0);
  header_->setOffset(h->value());
  QAbstractItemView::updateGeometries();
}

void GroupedListView::resizeEvent(QResizeEvent* event) {
  QAbstractItemView::resizeEvent(event);
  InvalidateLayout();
}

void GroupedListView::scrollContentsBy(int dx, int dy) {
  // The header is a widget of its own, so it has to be moved along with the horizontal bar. The
  // rectangles stay as they are; existing pixels are shifted and the uncovered strip is repainted.
  header_->setOffset(horizontalScrollBar()->value());
  viewport()->scroll(dx, dy);
}

int GroupedListView::FirstRowAtOrBelow(int y) const {
  // Bottoms never decrease down the rows: the first row that reaches y.
  const auto it = std::lower_bound(rects_.begin(), rects_.end(), y,
                                   [](const QRect& r, int v) { return r.bottom() < v; });
  return int(it - rects_.begin());
}

QModelIndex GroupedListView::RowIndex(int row) const { return model_->index(row, 0); }

// Gives viewport coordinates: the header's offset already accounts for horizontal scrolling.
// Without columns the row is treated as a single column.
int GroupedListView::ColumnX(int column) const {
  if (columns_.isEmpty()) return -horizontalOffset();
  return header_->sectionViewportPosition(column);
}

int GroupedListView::ColumnW(int column) const {
  if (columns_.isEmpty()) return viewport()->width();
  return header_->sectionSize(column);
}

int GroupedListView::RowAt(const QPoint& p) const {
  EnsureLayout();
  const QPoint c(p.x() + horizontalOffset(), p.y() + verticalOffset());
  // The search gives the start of a line; the loop tries its cells and stops at the next line. A
  // point in a gap or margin gives -1.
  for (int r = FirstRowAtOrBelow(c.y()); r < int(rects_.size()); ++r) {
    const QRect& rect = rects_[std::size_t(r)];
    if (rect.top() > c.y()) break;
    if (rect.contains(c)) return r;
  }
  return -1;
}

int GroupedListView::ItemAt(const QPoint& p) const { return model_->ItemOfRow(RowAt(p)); }

QRect GroupedListView::RowRect(int row) const {
  EnsureLayout();
  if (row < 0 || row >= int(rects_.size())) return QRect();
  return rects_[std::size_t(row)].translated(-horizontalOffset(), -verticalOffset());
}

// Unlike RowRect, this uses the coordinates of the widget, so the viewport's position below the
// column header is added.
QRect GroupedListView::ItemRect(int itemIndex) const {
  QRect r = RowRect(model_->RowOfItem(itemIndex));
  if (r.isNull()) return r;
  if (style_ == ViewStyle::Report && !columns_.isEmpty()) r.setWidth(header_->length());
  return r.translated(viewport()->geometry().topLeft());
}

// Gives a single cell in a report with columns, and the whole rectangle for a group header or
// gallery cell. An index from another model, or a column that is not shown, gets an empty
// rectangle.
QRect GroupedListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model_) return QRect();
  QRect r = RowRect(index.row());
  if (r.isNull() || style_ != ViewStyle::Report || columns_.isEmpty() ||
      model_->IsHeaderRow(index.row())) {
    return r;
  }
  if (index.column() >= columns_.size()) return QRect();
  return QRect(ColumnX(index.column()), r.top(), ColumnW(index.column()), r.height());
}

QModelIndex GroupedListView::indexAt(const QPoint& point) const {
  const int row = RowAt(point);
  if (row < 0 || model_->IsHeaderRow(row)) return QModelIndex();
  int column = 0;
  if (style_ == ViewStyle::Report && !columns_.isEmpty()) {
    // The model has two columns, but the header may have more, and logicalIndexAt gives -1 right
    // of the last section. Section 3 becomes 1, and -1 becomes 0.
    column = std::clamp(header_->logicalIndexAt(point.x()), 0, 1);
  }
  return model_->index(row, column);
}

void GroupedListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || Updating()) return;
  EnsureLayout();
  if (index.row() >= int(rects_.size())) return;
  const QRect r = rects_[std::size_t(index.row())];
  const int top = verticalOffset();
  const int height = viewport()->height();
  int value = top;
  switch (hint) {
    case PositionAtTop:
      value = r.top();
      break;
    case PositionAtBottom:
      value = r.bottom() + 1 - height;
      break;
    case PositionAtCenter:
      value = r.center().y() - height / 2;
      break;
    case EnsureVisible:
      if (r.top() < top) {
        value = r.top();
        // The first item of a group brings its header along.
        if (index.row() > 0 && model_->IsHeaderRow(index.row() - 1)) {
          value = rects_[std::size_t(index.row() - 1)].top();
        }
      } else if (r.bottom() >= top + height) {
        // With top 100 and height 400, a row ending at 549 needs 549 + 1 - 400 = 150, which puts
        // it at the lower edge.
        value = r.bottom() + 1 - height;
      }
      break;
  }
  // The bar limits the value to its range, so targets near either end need no check here.
  verticalScrollBar()->setValue(value);
}

int GroupedListView::horizontalOffset() const {
  return style_ == ViewStyle::Report ? horizontalScrollBar()->value() : 0;
}

int GroupedListView::verticalOffset() const { return verticalScrollBar()->value(); }

// The model gives hidden items no row, so there is no index to report as hidden.
bool GroupedListView::isIndexHidden(const QModelIndex&) const { return false; }

// --- keyboard

int GroupedListView::ItemRowNear(int fromRow, int direction) const {
  const int rows = model_->rowCount();
  // fromRow itself is not tested, so -1 with direction 1 finds the first item, and the row count
  // with direction -1 finds the last.
  for (int r = fromRow + direction; r >= 0 && r < rows; r += direction) {
    if (!model_->IsHeaderRow(r)) return r;
  }
  return -1;
}

// The item of the next (direction 1) or previous (-1) line nearest in x to fromRow's item.
int GroupedListView::LineStep(int fromRow, int direction) const {
  const int rows = int(rects_.size());
  if (fromRow < 0 || fromRow >= rows) return -1;
  const QRect from = rects_[std::size_t(fromRow)];
  int r = fromRow + direction;
  // Leaves the starting line and passes over headers. In a report each line has one item, so this
  // already finds the target.
  while (r >= 0 && r < rows &&
         (model_->IsHeaderRow(r) || rects_[std::size_t(r)].top() == from.top())) {
    r += direction;
  }
  if (r < 0 || r >= rows) return -1;
  const int lineTop = rects_[std::size_t(r)].top();
  int best = r;
  for (; r >= 0 && r < rows && !model_->IsHeaderRow(r) && rects_[std::size_t(r)].top() == lineTop;
       r += direction) {
    // Going from the third column to a line of two cells, the second cell wins. On equal distance
    // the cell met first stays.
    if (std::abs(rects_[std::size_t(r)].center().x() - from.center().x()) <
        std::abs(rects_[std::size_t(best)].center().x() - from.center().x())) {
      best = r;
    }
  }
  return best;
}

QModelIndex GroupedListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  EnsureLayout();
  const int rows = model_->rowCount();
  const QModelIndex current = currentIndex();
  const int row = current.isValid() ? current.row() : -1;
  const int first = ItemRowNear(-1, 1);
  if (row < 0) return first >= 0 ? RowIndex(first) : QModelIndex();
  const bool icons = style_ == ViewStyle::Icon;
  int target = -1;
  switch (action) {
    case MoveUp:
      target = LineStep(row, -1);
      break;
    case MoveDown:
      target = LineStep(row, 1);
      break;
    case MoveLeft:
      // In a report, left and right find no target, and the current item stays where it is.
      target = icons ? ItemRowNear(row, -1) : -1;
      break;
    case MoveRight:
      target = icons ? ItemRowNear(row, 1) : -1;
      break;
    case MovePrevious:
      target = ItemRowNear(row, -1);
      break;
    case MoveNext:
      target = ItemRowNear(row, 1);
      break;
    case MoveHome:
      target = first;
      break;
    case MoveEnd:
      target = ItemRowNear(rows, -1);
      break;
    case MovePageUp:
    case MovePageDown: {
      const int direction = action == MovePageDown ? 1 : -1;
      const int reach = std::max(1, viewport()->height() - metrics_.cell.height());
      const int startY = rects_[std::size_t(row)].top();
      for (int r = row; (r = LineStep(r, direction)) >= 0;) {
        target = r;
        if (std::abs(rects_[std::size_t(r)].top() - startY) >= reach) break;
      }
      break;
    }
  }
  return target >= 0 ? model_->index(target, 0) : current;
}

// --- selection geometry

void GroupedListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  EnsureLayout();
  if (selectionMode() == ExtendedSelection && rect.size() != QSize(1, 1)) {
    // Shift with a click or a key, or a drag: the items from the anchor to the current one in
    // row order, as the list reads, whatever the style. The item view gives the rectangle
    // unnormalized, from the anchor's centre (or the press) to the current point; a click
    // alone is a 1 x 1 rectangle.
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int anchor = ItemRowAt(rect.topLeft());
    // The current item takes precedence over the end of the rectangle, which may lie in a gap.
    const int end = current >= 0 ? current : ItemRowAt(rect.bottomRight());
    if (end < 0) return selectionModel()->select(QItemSelection(), command);
    // A drag begun on empty space or on a header has no anchor row and selects just the end item.
    selectionModel()->select(RowRange(anchor < 0 ? end : anchor, end),
                             command | QItemSelectionModel::Rows);
    return;
  }
  // Here one item is chosen: the first in row order that the rectangle meets. The rectangle is
  // moved to content coordinates to match rects_.
  const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
  for (int r = FirstRowAtOrBelow(area.top()); r < int(rects_.size()); ++r) {
    const QRect& cell = rects_[std::size_t(r)];
    if (cell.top() > area.bottom()) break;
    if (!model_->IsHeaderRow(r) && cell.intersects(area)) {
      selectionModel()->select(QItemSelection(model_->index(r, 0), model_->index(r, 1)),
                               command | QItemSelectionModel::Rows);
      return;
    }
  }
  // Nothing was hit, but the command still applies: if it includes Clear, the old selection goes
  // away.
  selectionModel()->select(QItemSelection(), command);
}

// Covers whole rows, not cells, because the highlight spans the row in both styles.
QRegion GroupedListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  for (const QItemSelectionRange& range : selection) {
    for (int r = range.top(); r <= range.bottom(); ++r) region += RowRect(r);
  }
  return region;
}

void GroupedListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
  if (Updating()) return;
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// --- painting

void GroupedListView::paintEvent(QPaintEvent* event) {
  // Painting waits for the end of an update: rows may be stale until then.
  if (Updating() || model_->InUpdate()) return;
  EnsureLayout();
  QPainter painter(viewport());
  const QRect area = event->rect();
  const int dx = horizontalOffset();
  const int dy = verticalOffset();
  // Starts at the first line that reaches the area and stops below it, so the number of rows
  // painted follows what is visible, not the length of the list.
  for (int r = FirstRowAtOrBelow(area.top() + dy); r < int(rects_.size()); ++r) {
    const QRect rect = rects_[std::size_t(r)].translated(-dx, -dy);
    if (rect.top() > area.bottom()) break;
    if (!rect.intersects(area)) continue;
    if (model_->IsHeaderRow(r)) {
      PaintHeader(painter, r, rect);
    } else {
      PaintItem(painter, r, rect);
    }
  }
  // Pictures missing in this pass are requested now. When they arrive the viewport is updated, and
  // this runs again for what is still missing.
  WantPictures();
}

void GroupedListView::PaintHeader(QPainter& painter, int row, const QRect& rect) const {
  const QString text = model_->data(model_->index(row, 0)).toString();
  QFont font = this->font();
  font.setBold(true);
  const QFontMetrics fm(font);
  const QColor accent = palette().color(QPalette::Highlight);
  const QColor ink = accent.lightness() > 100 ? accent.darker(170) : accent;
  const int left = rect.left() + (style_ == ViewStyle::Report ? 6 : metrics_.margin + 2);
  // In a report the row can be wider than the viewport, so text and line end at the visible edge.
  const int right = std::min(rect.right(), viewport()->width() - 1) - 6;
  const QRect textRect(left, rect.top() + 4, std::max(0, right - left), rect.height() - 6);
  const QString shown = fm.elidedText(text, Qt::ElideRight, textRect.width());
  painter.save();
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
  const int lineX = left + fm.horizontalAdvance(shown) + (shown.isEmpty() ? 0 : 8);
  if (lineX < right) {
    QColor line = accent;
    line.setAlpha(90);
    painter.setPen(QPen(line, 1));
    const int y = textRect.center().y() + 1;
    painter.drawLine(lineX, y, right, y);
  }
  painter.restore();
}

void GroupedListView::PaintItem(QPainter& painter, int row, const QRect& rect) const {
  const QModelIndex index = model_->index(row, 0);
  const int item = model_->ItemOfRow(row);
  const bool selected = selectionModel() && selectionModel()->isSelected(index);
  const bool focused = hasFocus() && currentIndex().row() == row;
  // A disabled list (while the catalogue is rebuilt) shows greyed.
  const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                     : isActiveWindow() ? QPalette::Active
                                                        : QPalette::Inactive;
  const QFontMetrics fm = fontMetrics();

  QStyleOptionViewItem option;
  option.initFrom(this);
  option.rect = rect;
  option.state = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
  if (selected) option.state |= QStyle::State_Selected;
  if (focused) option.state |= QStyle::State_HasFocus;
  if (group == QPalette::Active) option.state |= QStyle::State_Active;
  option.showDecorationSelected = true;
  option.viewItemPosition = QStyleOptionViewItem::OnlyOne;

  if (style_ == ViewStyle::Report) {
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
    // Painted over the style's row panel, so that the background suits the HighlightedText pen
    // whatever the style draws.
    if (selected) painter.fillRect(rect, palette().brush(group, QPalette::Highlight));
    painter.setPen(palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const int x0 = ColumnX(0);
    const int w0 = ColumnW(0);
    int textLeft = x0 + kReportTextGap;
    if (small_) {
      const QSize size = small_->Size();
      const QImage image = small_->At(model_->ImageIndex(item));
      const QRect target(x0 + 2, rect.top() + (rect.height() - size.height()) / 2, size.width(),
                         size.height());
      if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, image.size() != size);
        painter.drawImage(target, image);
      }
      // Moved even when the picture is missing, so captions don't jump when it arrives. With x0 =
      // 0, an image 16 wide ends at 17 and the text starts at 22.
      textLeft = target.right() + 1 + kReportTextGap;
    }
    const QRect captionRect(textLeft, rect.top(), std::max(0, x0 + w0 - textLeft - 4),
                            rect.height());
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fm.elidedText(model_->Caption(item), Qt::ElideRight, captionRect.width()));
    // The model holds one sub-item text, so columns after the second are drawn empty.
    for (int c = 1; c < columns_.size(); ++c) {
      const QRect cell(ColumnX(c) + kReportTextGap, rect.top(),
                       std::max(0, ColumnW(c) - 2 * kReportTextGap), rect.height());
      const QString text = c == 1 ? model_->SubItem(item) : QString();
      painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(text, Qt::ElideMiddle, cell.width()));
    }
  } else {
    // Gallery cell: picture centred at the top, caption below in up to two lines.
    const QSize size = large_ ? large_->Size() : QSize(32, 32);
    const QRect picture(rect.left() + (rect.width() - size.width()) / 2, rect.top() + kCellPadding,
                        size.width(), size.height());
    if (selected || focused) {
      QColor fill = palette().color(group, QPalette::Highlight);
      QColor edge = fill;
      // Focus without selection shows as an outline alone, since the fill is then fully
      // transparent.
      fill.setAlpha(selected ? 60 : 0);
      edge.setAlpha(selected ? 170 : 110);
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(edge, 1));
      painter.setBrush(fill);
      // The half pixel puts the one-pixel pen on pixel centres, which keeps the straight edges
      // sharp under antialiasing.
      painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      painter.restore();
    }
    if (large_) {
      const QImage image = large_->At(model_->ImageIndex(item));
      if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, image.size() != picture.size());
        painter.drawImage(picture, image);
      }
    }
    // The width must stay equal to the one used in CaptionCut, or the tooltip would disagree with
    // what is drawn.
    const QRect textRect(rect.left() + kCellPadding, picture.bottom() + 1 + kCellPadding,
                         rect.width() - 2 * kCellPadding, kIconCaptionLines * fm.height());
    const QString caption = model_->Caption(item);
    const QStringList lines = IconCaptionLines(caption, font(), textRect.width(), nullptr);
    painter.setPen(palette().color(group, QPalette::Text));
    for (int i = 0; i < lines.size(); ++i) {
      painter.drawText(
          QRect(textRect.left(), textRect.top() + i * fm.height(), textRect.width(), fm.height()),
          Qt::AlignHCenter | Qt::AlignVCenter, lines.at(i));
    }
  }
}

// --- events

bool GroupedListView::CaptionCut(int row) const {
  const int item = model_->ItemOfRow(row);
  // Group headers have no item, so they get no tooltip.
  if (item < 0) return false;
  const QString caption = model_->Caption(item);
  const QRect rect = RowRect(row);
  if (style_ == ViewStyle::Icon) {
    bool elided = false;
    IconCaptionLines(caption, font(), rect.width() - 2 * kCellPadding, &elided);
    return elided;
  }
  const int image = small_ ? small_->Size().width() + 2 : 0;
  // The same sum as captionRect in PaintItem: with small images 16 wide, a column of 200 leaves
  // 200 - 4 - (18 + 4) = 174.
  const int room = ColumnX(0) + ColumnW(0) - 4 - (ColumnX(0) + image + kReportTextGap);
  return fontMetrics().horizontalAdvance(caption) > room;
}

bool GroupedListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The whole caption, where the list had to cut it.
    const auto* help = static_cast<QHelpEvent*>(event);
    const int row = RowAt(help->pos());
    if (row >= 0 && CaptionCut(row)) {
      QToolTip::showText(help->globalPos(), model_->Caption(model_->ItemOfRow(row)), viewport(),
                         RowRect(row));
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    // Returning true in both cases keeps the base class from handling the tooltip itself.
    return true;
  }
  return QAbstractItemView::viewportEvent(event);
}

void GroupedListView::mouseReleaseEvent(QMouseEvent* event) {
  // The base class goes first, so receivers of the signal find the selection already updated. The
  // signal is also sent for a release on empty space.
  QAbstractItemView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) Q_EMIT listClicked();
}

void GroupedListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QAbstractItemView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) Q_EMIT listDoubleClicked();
}

void GroupedListView::keyReleaseEvent(QKeyEvent* event) {
  QAbstractItemView::keyReleaseEvent(event);
  Q_EMIT listKeyReleased(event->key(), event->modifiers());
}

void GroupedListView::contextMenuEvent(QContextMenuEvent* event) {
  QPoint at = event->globalPos();
  // Set before the signal goes out, so it already describes this request when the receivers run.
  contextByKeyboard_ = event->reason() == QContextMenuEvent::Keyboard;
  if (contextByKeyboard_) {
    // The menu opens below the selected item, or at the widget's corner when no item rectangle
    // exists. ItemRect is in widget coordinates, so the widget, not the viewport, maps it to the
    // screen.
    const QRect r = ItemRect(SelectedItem());
    at = mapToGlobal(r.isNull() ? QPoint(0, 0) : r.bottomLeft());
  }
  event->accept();
  Q_EMIT listContextMenu(at);
}

}  // namespace hb
