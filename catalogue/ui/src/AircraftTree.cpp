#include "catalogue/AircraftTree.h"

#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QTreeWidget>
#include <memory>

#include "catalogue/Catalogue.h"
#include "catalogue/DisplayName.h"
#include "common/EventLog.h"
#include "common/Icons.h"

namespace hb {
namespace {

// A tree node that answers its icon and item reference from its own fields: a tree of 50,000
// variations would otherwise keep a list of four values in every node.
class RefItem final : public QTreeWidgetItem {
 public:
  RefItem(const QString& text, const QIcon& icon, const NodeRef& ref)
      : QTreeWidgetItem(QStringList{text}), icon_(icon), ref_(ref) {}

  QVariant data(int column, int role) const override {
    if (column == 0) {
      switch (role) {
        case Qt::DecorationRole: return icon_;
        case AircraftTree::ItemRefRole: return ref_.SectionIndex;
        case AircraftTree::ItemRefRole + 1: return ref_.VariationIndex;
        case AircraftTree::ItemRefRole + 2: return ref_.ImageIndex;
        default: break;
      }
    }
    return QTreeWidgetItem::data(column, role);
  }

  void setData(int column, int role, const QVariant& value) override {
    if (column == 0) {
      switch (role) {
        case Qt::DecorationRole: icon_ = value.value<QIcon>(); return Changed();
        case AircraftTree::ItemRefRole: ref_.SectionIndex = value.toInt(); return Changed();
        case AircraftTree::ItemRefRole + 1: ref_.VariationIndex = value.toInt(); return Changed();
        case AircraftTree::ItemRefRole + 2: ref_.ImageIndex = value.toInt(); return Changed();
        default: break;
      }
    }
    QTreeWidgetItem::setData(column, role, value);
  }

 private:
  // The model hears of a change through the base class (one value it keeps anyway).
  void Changed() { emitDataChanged(); }

  QIcon icon_;
  NodeRef ref_;
};

QTreeWidgetItem* MakeNode(const QString& text, const QIcon& icon, const NodeRef& ref) {
  return new RefItem(text, icon, ref);
}

}  // namespace

QString LowerAsciiLetters(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

AircraftTree::AircraftTree(QTreeWidget* tree)
    : tree_(tree), folders_(icons::TreeIcon(0)), aircraft_(icons::TreeIcon(1)) {}

int AircraftTree::UpdateTree(const Catalogue& catalogue, int mode,
                             const std::function<void()>& showAll) {
  WriteLog(u"Updating TreeView with Sortmode %d", {mode});
  int variations = 0;
  // Painting resumes on every way out, also when a step throws.
  struct Frozen {
    QTreeWidget* tree;
    explicit Frozen(QTreeWidget* t) : tree(t) { tree->setUpdatesEnabled(false); }
    ~Frozen() { tree->setUpdatesEnabled(true); }
  } frozen(tree_);
  tree_->clear();
  if (mode == 0) {
    // The whole hierarchy is built detached and handed to the tree at once: one insertion
    // instead of one model change per node.
    std::unique_ptr<QTreeWidgetItem> owner(
        MakeNode(QCoreApplication::translate("hb::AircraftTree", "All"), folders_, NewItemRef(-2, -2, -1)));
    QTreeWidgetItem* root = owner.get();
    // A group is found among the group nodes only, so an airtype that equals "All" or the
    // text of an aircraft or variation node still gets a group of its own. First group wins.
    QHash<QString, QTreeWidgetItem*> groups;
    const NodeTree& db = catalogue.Database;
    for (const SortEntry& entry : catalogue.SortedAircraft) {
      const int q = entry.Index;
      const TreeNode* aircraft = db.Child(q);
      const QString airtype = aircraft->AttributeText(u"airtype");
      const QString airmodel = aircraft->AttributeText(u"airmodel");
      QTreeWidgetItem*& group = groups[LowerAsciiLetters(airtype)];
      if (!group) {
        group = MakeNode(MakeDisplayName(airtype, QString()), folders_, NewItemRef(q, -2, -1));
        root->addChild(group);
      }
      QTreeWidgetItem* node = MakeNode(MakeDisplayName(airtype, airmodel), aircraft_,
                                       NewItemRef(q, -1, -1));
      group->addChild(node);

      std::vector<SortEntry> titles;
      titles.reserve(aircraft->ChildCount());
      for (int j = 0; j < aircraft->ChildCount(); ++j)
        titles.push_back(SortEntry{aircraft->Child(j)->AttributeText(u"ui_variation"), j});
      SortByFirstLetter(titles, static_cast<int>(titles.size()) - 1);
      QList<QTreeWidgetItem*> leaves;
      leaves.reserve(static_cast<qsizetype>(titles.size()));
      for (const SortEntry& t : titles)
        leaves.append(MakeNode(t.Key, aircraft_, NewItemRef(q, t.Index, -1)));
      node->addChildren(leaves);
      variations += static_cast<int>(leaves.size());
    }
    tree_->addTopLevelItem(owner.release());
    root->setExpanded(true);
    if (showAll) showAll();
  }
  return variations;
}

QTreeWidgetItem* AircraftTree::FindTreeNode(const QString& text) const {
  const QString wanted = LowerAsciiLetters(text);
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if (LowerAsciiLetters((*it)->text(0)) == wanted) return *it;
  return nullptr;
}

bool AircraftTree::ItemRefOf(const QTreeWidgetItem* item, NodeRef& ref) {
  if (!item) return false;
  const QVariant section = item->data(0, ItemRefRole);
  if (!section.isValid()) return false;
  ref = NewItemRef(section.toInt(), item->data(0, ItemRefRole + 1).toInt(),
                   item->data(0, ItemRefRole + 2).toInt());
  return true;
}

}  // namespace hb
