#pragma once
// Group view and in-place editing helpers on our grouped list view. Each helper is thin and
// reports nothing: a null view or a missing item or group changes nothing.
#include <QString>

#include "common/GroupedListView.h"

class QWidget;

namespace hb {

// Removes every group; the items stay in the list, in no group.
void RemoveAllGroups(GroupedListView* view);
// Appends a group after all existing ones (an id already used adds nothing).
void AddGroup(GroupedListView* view, const QString& header, int groupId);
// Makes the item at itemIndex (its current position in the list) a member of group groupId.
void MoveItemToGroup(GroupedListView* view, int groupId, int itemIndex);
// Shows the items under their group headers (true) or as one plain list (false).
void EnableGroupView(GroupedListView* view, bool enable);
// Lays edit over column columnIndex of view's selected item and shows and focuses it; with no
// selection edit only hides. edit must share view's parent: the position is computed in the
// parent's coordinates. The horizontal position comes from the column widths alone (a list
// scrolled sideways is not taken into account).
void PlaceEditor(int columnIndex, QWidget* edit, GroupedListView* view);

}  // namespace hb
