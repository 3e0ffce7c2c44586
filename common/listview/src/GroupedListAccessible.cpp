#include "GroupedListAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include "common/GroupedListView.h"

namespace hb {
namespace {

class AccessibleRow : public QAccessibleInterface {
 public:
  AccessibleRow(GroupedListView* view, int row) : view_(view), row_(row) {}

  bool isValid() const override { return view_ && row_ < view_->ListModel()->rowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    const GroupedListModel* model = view_->ListModel();
    switch (t) {
      case QAccessible::Name:
        return model->data(model->index(row_, 0)).toString();
      case QAccessible::Description:
        return model->data(model->index(row_, 1)).toString();
      default:
        return QString();
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return QRect();
    const QRect r = view_->RowRect(row_);
    return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }

  QAccessible::Role role() const override {
    return isValid() && view_->ListModel()->IsHeaderRow(row_) ? QAccessible::Heading
                                                              : QAccessible::ListItem;
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const QRect r = view_->RowRect(row_);
    if (!r.intersects(view_->viewport()->rect())) s.invisible = s.offscreen = true;
    if (!view_->ListModel()->IsHeaderRow(row_)) {
      s.selectable = s.focusable = true;
      const QModelIndex index = view_->ListModel()->index(row_, 0);
      s.selected = view_->selectionModel()->isSelected(index);
      s.focused = view_->hasFocus() && view_->currentIndex().row() == row_;
    }
    return s;
  }

  int Row() const { return row_; }
  const GroupedListView* View() const { return view_.data(); }

 private:
  QPointer<GroupedListView> view_;
  int row_;
};

class AccessibleList : public QAccessibleWidget {
 public:
  explicit AccessibleList(GroupedListView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~AccessibleList() override {
    for (QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
  }

  GroupedListView* View() const { return static_cast<GroupedListView*>(widget()); }

  int childCount() const override { return View()->ListModel()->rowCount(); }

  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    const auto it = rows_.constFind(index);
    if (it != rows_.cend()) {
      if (QAccessibleInterface* known = QAccessible::accessibleInterface(it.value())) return known;
    }
    auto* row = new AccessibleRow(View(), index);
    rows_.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* row = dynamic_cast<const AccessibleRow*>(child);
    return row && row->View() == View() && row->isValid() ? row->Row() : -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = View()->viewport()->mapFromGlobal(QPoint(x, y));
    const int row = View()->RowAt(local);
    return row >= 0 ? child(row) : nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = View()->currentIndex();
    return View()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
  }

 private:
  mutable QHash<int, QAccessible::Id> rows_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String("hb::GroupedListView") && object && object->isWidgetType()) {
    return new AccessibleList(static_cast<GroupedListView*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallGroupedListAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace hb
