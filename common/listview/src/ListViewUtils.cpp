#include "common/ListViewUtils.h"

#include <QWidget>

namespace hb {

void RemoveAllGroups(GroupedListView* view) {
  if (view) view->ListModel()->RemoveAllGroups();
}

void AddGroup(GroupedListView* view, const QString& header, int groupId) {
  if (view) view->ListModel()->AddGroup(header, groupId);
}

void MoveItemToGroup(GroupedListView* view, int groupId, int itemIndex) {
  if (view) view->ListModel()->MoveItemToGroup(groupId, itemIndex);
}

void EnableGroupView(GroupedListView* view, bool enable) {
  if (view) view->ListModel()->SetGroupViewEnabled(enable);
}

void PlaceEditor(int columnIndex, QWidget* edit, GroupedListView* view) {
  if (!edit) return;
  edit->hide();
  if (!view) return;
  const int selected = view->SelectedItem();
  if (selected < 0) return;
  const QRect r = view->ItemRect(selected);
  if (r.isNull()) return;
  int left = view->x();
  for (int c = 0; c < columnIndex; ++c) left += view->ColumnWidth(c);
  if (view->SmallImages()) left += view->SmallImages()->Size().width();
  left += 3;
  edit->setGeometry(left, r.top() + view->y(), view->ColumnWidth(columnIndex), r.height());
  edit->raise();
  edit->show();
  edit->setFocus();
}

}  // namespace hb
