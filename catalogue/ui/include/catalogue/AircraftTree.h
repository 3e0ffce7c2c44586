#pragma once
// The aircraft tree: root "All", one group per airtype, one node per aircraft, one leaf per
// texture variation. Every node carries its NodeRef as item data: SectionIndex at role
// ItemRefRole, VariationIndex at ItemRefRole + 1, ImageIndex at ItemRefRole + 2.
#include <QIcon>
#include <QString>
#include <functional>

#include "common/ItemRef.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace hb {

class Catalogue;

class AircraftTree {
 public:
  static constexpr int ItemRefRole = 0x0100 + 1;  // Qt::UserRole + 1

  explicit AircraftTree(QTreeWidget* tree);

  // Rebuilds every node with painting suspended; only mode 0 fills. showAll runs after the
  // fill and before painting resumes (the aircraft list is refilled there). Returns the number
  // of variation nodes, the caption of the "Variations" counter.
  int UpdateTree(const Catalogue& catalogue, int mode, const std::function<void()>& showAll);

  // First node of the whole tree, in display order, whose text equals text after lower-casing
  // A-Z on both sides; nullptr when none.
  QTreeWidgetItem* FindTreeNode(const QString& text) const;

  static bool ItemRefOf(const QTreeWidgetItem* item, NodeRef& ref);
  QTreeWidget* widget() const { return tree_; }

 private:
  QTreeWidget* tree_;
  QIcon folders_;   // TreeIcons 0: root and groups
  QIcon aircraft_;  // TreeIcons 1: aircraft and variations
};

// Lower-cases A-Z only, the rule every name comparison of the views uses.
QString LowerAsciiLetters(const QString& text);

}  // namespace hb
