// The aircraft tree and the aircraft list over a small known catalogue: levels, texts, order,
// grouping rules, the counter, the three styles and the thumbnail list.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "hbtest/FleetFixture.h"
#include "catalogue/AircraftList.h"
#include "catalogue/AircraftTree.h"
#include "catalogue/Catalogue.h"
#include "common/GroupedListView.h"
#include "text/inifile.h"

using namespace hb;

namespace {

// "text" for a leaf, "text[child, child]" for a node with children.
QString Shape(const QTreeWidgetItem* item) {
  // Recursion spells out the whole subtree, so one string comparison checks names, nesting and
  // order together. A node with an empty text still takes its place between commas, as in "[Zulu,
  // , Alpha]".
  QString s = item->text(0);
  if (item->childCount() == 0) return s;
  QStringList children;
  for (int i = 0; i < item->childCount(); ++i) children << Shape(item->child(i));
  return s + u'[' + children.join(QStringLiteral(", ")) + u']';
}

// What the list shows, top to bottom: "# header" rows and captions.
// The picture the list shows at an image position once it has arrived.
QImage Shown(const AircraftList& list, int imageIndex) {
  // An empty key means that the image list itself holds the picture, so it is returned without
  // waiting. Otherwise the picture is requested by its key and arrives later.
  const QByteArray key = list.AirIcons()->KeyAt(imageIndex);
  if (key.isEmpty()) return list.AirIcons()->At(imageIndex);
  ImageSource* source = list.Thumbnails();
  source->Want({key}, {});
  // qWaitFor keeps the event loop running so the source can deliver. After 5 seconds without a
  // picture the result is a null image, which then fails the caller's comparison with a real one.
  if (!QTest::qWaitFor([&] { return !source->Find(key).isNull(); }, 5000)) return {};
  return source->Find(key);
}

// The "# " prefix keeps a header row distinct from an item whose caption has the same text. Only
// rows the model exposes are read, so a group without a row shows up in GroupIds() but not here.
QStringList Rows(const GroupedListView& view) {
  const GroupedListModel* m = view.ListModel();
  QStringList rows;
  for (int r = 0; r < m->rowCount(); ++r) {
    const QString text = m->data(m->index(r, 0)).toString();
    rows << (m->IsHeaderRow(r) ? QStringLiteral("# ") + text : text);
  }
  return rows;
}

// The ids are aircraft indexes in the catalogue, returned in the order in which the groups stand
// in the list.
QList<int> GroupIds(const GroupedListView& view) {
  QList<int> ids;
  for (int i = 0; i < view.ListModel()->GroupCount(); ++i) ids << view.ListModel()->GroupIdAt(i);
  return ids;
}

}  // namespace

// One catalogue is built before the first test and shared by the rest, so the tests depend on its
// fixed aircraft indexes, 0 to 6. A test that needs other data builds a catalogue of its own.
// picturesOnDemandAfterStyleSwitchAndNewThumbnail rewrites one thumbnail file and its record; the
// tests that run after it compare with ThumbnailOf() on the current record and so don't depend on
// the old picture.
class AircraftTreeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test runs this slot before the test functions and skips them if it fails, so they may rely
  // on a complete catalogue.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    const QString sim = fixture::WriteFleet(dir_.path());
    const QString ini = dir_.filePath(QStringLiteral("settings.ini"));
    fixture::WriteSettings(ini, {sim});
    ini::IniFile settings(ini.toStdString());
    BuildObserver quiet;
    BuildDatabase(catalogue_, settings, quiet);
    // The seven include ATR 72, index 5, which has no variations. Changing the number or order of
    // the aircraft shifts the indexes written out in the tests below.
    QCOMPARE(catalogue_.Database.ChildCount(), 7);
  }

  void treeLevelsTextsAndOrder() {
    QTreeWidget widget;
    AircraftTree tree(&widget);
    int showAllCalls = 0;
    // The returned count is that of variations, not of tree nodes, and the callback must run
    // exactly once per fill.
    const int count = tree.UpdateTree(catalogue_, 0, [&] { ++showAllCalls; });
    QCOMPARE(count, fixture::kVariations);
    QCOMPARE(showAllCalls, 1);
    QCOMPARE(widget.topLevelItemCount(), 1);
    QTreeWidgetItem* root = widget.topLevelItem(0);
    QVERIFY(root->isExpanded());
    QVERIFY(!root->child(0)->isExpanded());
    // Groups in first-letter order of the airtypes; BOEING and boeing share the group made
    // by the first; "All" and "Boeing 737-800" get groups of their own, not the root's or
    // the aircraft node's; variations by first letter, the empty title staying put.
    QCOMPARE(Shape(root),
             QStringLiteral("All[All[All Weird[X1]], ATR[ATR 72], "
                            "Boeing[Boeing 737-800[alpha, Bravo, Zulu], boeing 747[KLM]], "
                            "Boeing 737-800[Boeing 737-800[Y]], Cessna[Cessna 172[Red]], "
                            "Zeppelin[Zeppelin NT[Zulu, , Alpha]]]"));
  }

  void treeRecords() {
    QTreeWidget widget;
    AircraftTree tree(&widget);
    tree.UpdateTree(catalogue_, 0, {});
    QTreeWidgetItem* root = widget.topLevelItem(0);
    NodeRef ref;
    // The first number of a record is the aircraft index and the second the variation index. A
    // negative second number tells the inner nodes apart: -2 for the root and the airtype groups,
    // -1 for an aircraft. The root has -2 as its first number too, since it belongs to no
    // aircraft.
    QVERIFY(AircraftTree::ItemRefOf(root, ref));
    QCOMPARE(ref, NewItemRef(-2, -2, -1));
    QTreeWidgetItem* boeing = root->child(2);
    QVERIFY(AircraftTree::ItemRefOf(boeing, ref));
    QCOMPARE(ref, NewItemRef(0, -2, -1));  // the first aircraft that made the group
    QVERIFY(AircraftTree::ItemRefOf(boeing->child(1), ref));
    QCOMPARE(ref, NewItemRef(2, -1, -1));
    // Bravo shows why the record can't be derived from the position in the tree: it is child 1
    // after sorting but variation 2 in the catalogue.
    QTreeWidgetItem* bravo = boeing->child(0)->child(1);
    QCOMPARE(bravo->text(0), QStringLiteral("Bravo"));
    QVERIFY(AircraftTree::ItemRefOf(bravo, ref));
    QCOMPARE(ref, NewItemRef(0, 2, -1));  // its index among the aircraft's children
    QVERIFY(!AircraftTree::ItemRefOf(nullptr, ref));
  }

  // The search ignores case and returns the first match in tree order, going down into a group
  // before moving on to the next one. "ALL" therefore gives the root although a group "All" lies
  // below it.
  void findTreeNodeSearchesEveryNode() {
    QTreeWidget widget;
    AircraftTree tree(&widget);
    tree.UpdateTree(catalogue_, 0, {});
    QCOMPARE(tree.FindTreeNode(QStringLiteral("ALL")), widget.topLevelItem(0));
    // Two nodes have this text: the aircraft inside the group Boeing and the later airtype group.
    // A search level by level would find the group first, and the check of the parent would fail.
    QTreeWidgetItem* found = tree.FindTreeNode(QStringLiteral("boeing 737-800"));
    QVERIFY(found);
    QCOMPARE(found->parent()->text(0), QStringLiteral("Boeing"));  // the aircraft node comes first
    QCOMPARE(tree.FindTreeNode(QStringLiteral("klm"))->text(0), QStringLiteral("KLM"));
    QVERIFY(!tree.FindTreeNode(QStringLiteral("Airbus")));
  }

  void otherModesAndEmptyCatalogue() {
    QTreeWidget widget;
    AircraftTree tree(&widget);
    int showAllCalls = 0;
    // Mode 1 fills nothing: no root, a count of 0 and no callback.
    QCOMPARE(tree.UpdateTree(catalogue_, 1, [&] { ++showAllCalls; }), 0);
    QCOMPARE(widget.topLevelItemCount(), 0);
    QCOMPARE(showAllCalls, 0);
    Catalogue empty;
    // In mode 0 even an empty catalogue gets its expanded root and one callback. The counter was
    // still 0 after mode 1, so the 1 below comes from this call alone.
    QCOMPARE(tree.UpdateTree(empty, 0, [&] { ++showAllCalls; }), 0);
    QCOMPARE(Shape(widget.topLevelItem(0)), QStringLiteral("All"));
    QVERIFY(widget.topLevelItem(0)->isExpanded());
    QCOMPARE(showAllCalls, 1);
  }

  void showAllGroupsAndCaptions() {
    GroupedListView view;
    AircraftList list(&view, catalogue_);
    QCOMPARE(list.ShowAll(), fixture::kVariations);
    // Group 5, ATR 72, is present here although it has no items. It has no header row, which is
    // why the rows below go straight from All Weird to Boeing 737-800.
    QCOMPARE(GroupIds(view), (QList<int>{3, 5, 0, 2, 4, 1, 6}));  // SortedAircraft order
    QVERIFY(view.ListModel()->GroupViewEnabled());
    QCOMPARE(Rows(view),
             (QStringList{"# All Weird", "All Weird X1",
                          "# Boeing 737-800", "BOEING 737-800 alpha", "BOEING 737-800 Bravo",
                          "BOEING 737-800 Zulu",
                          "# boeing 747", "boeing 747 KLM",
                          "# Boeing 737-800", "Boeing 737-800  Y",
                          "# Cessna 172", "Cessna 172 Red",
                          "# Zeppelin NT", "Zeppelin NT ", "Zeppelin NT Alpha", "Zeppelin NT Zulu"}));
    // Every item's record names its own variation and its own picture.
    const GroupedListModel* m = view.ListModel();
    for (int i = 0; i < m->ItemCount(); ++i) {
      const NodeRef ref = m->ItemRef(i);
      const TreeNode* v = catalogue_.Variation(ref.SectionIndex, ref.VariationIndex);
      QVERIFY(v);
      QVERIFY(m->Caption(i).endsWith(QString::fromStdU16String(v->AttributeValue(u"ui_variation"))));
      const ThumbnailRecord* data = catalogue_.AirData(ref.SectionIndex, ref.VariationIndex);
      // The second column is the folder of the thumbnail file including its closing slash:
      // "a/b/x.jpg" gives "a/b/".
      QCOMPARE(m->SubItem(i), data->ThumbnailFile.left(data->ThumbnailFile.lastIndexOf(u'/') + 1));
      // Its own picture, made on demand; the placeholder shared, not copied.
      const QImage shown = Shown(list, ref.ImageIndex);
      QCOMPARE(shown, ThumbnailOf(*data));
      // Equal cache keys mean that both images share the same pixel data, which a comparison of
      // the pixels alone would not show.
      if (!data->HasThumbnail) QCOMPARE(shown.cacheKey(), PlaceholderThumbnail().cacheKey());
    }
  }

  void stylesKeepItemsGroupsOrderAndSelection() {
    GroupedListView view;
    AircraftList list(&view, catalogue_);
    list.ShowAll();
    view.SelectItem(4);
    const QStringList rows = Rows(view);
    const QList<int> groups = GroupIds(view);
    // Each style is entered twice, and the rows, groups and selection saved before the first
    // switch must survive all six.
    for (int style : {2, 0, 1, 2, 1, 0}) {
      list.SetListStyle(style);
      QCOMPARE(list.ListSortMode(), style);
      QCOMPARE(Rows(view), rows);
      QCOMPARE(GroupIds(view), groups);
      QCOMPARE(view.SelectedItem(), 4);
      QCOMPARE(view.Style(), style == 2 ? GroupedListView::ViewStyle::Icon
                                        : GroupedListView::ViewStyle::Report);
      // Style 0 takes its icons from AirIcons2 and uses image 0 for each item. Styles 1 and 2 use
      // AirIcons with the image index in the item's record.
      QCOMPARE(view.SmallImages(), style == 0 ? list.AirIcons2() : list.AirIcons());
      QCOMPARE(view.LargeImages(), view.SmallImages());
      for (int i = 0; i < view.ListModel()->ItemCount(); ++i)
        QCOMPARE(view.ListModel()->ImageIndex(i),
                 style == 0 ? 0 : view.ListModel()->ItemRef(i).ImageIndex);
    }
  }

  void picturesOnDemandAfterStyleSwitchAndNewThumbnail() {
    GroupedListView view;
    view.resize(800, 600);
    AircraftList list(&view, catalogue_);
    list.ShowAll();
    view.show();
    // The view requests pictures when it paints, so it has to be on screen before any tile can be
    // checked.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const GroupedListModel* m = view.ListModel();
    // An item without a thumbnail would show only the placeholder and prove nothing about loading,
    // so the first one with a picture is used.
    int withPicture = -1;
    for (int i = 0; i < m->ItemCount() && withPicture < 0; ++i) {
      const NodeRef r = m->ItemRef(i);
      if (catalogue_.AirData(r.SectionIndex, r.VariationIndex)->HasThumbnail) withPicture = i;
    }
    QVERIFY(withPicture >= 0);
    const NodeRef ref = m->ItemRef(withPicture);
    ThumbnailRecord* data = catalogue_.AirData(ref.SectionIndex, ref.VariationIndex);
    // The picture somewhere on screen as painted, once the view's own request was served.
    auto tileShows = [&](const QImage& expected) {
      // Both images are brought to the same format so that their pixel values can be compared
      // directly.
      const QImage e = expected.convertToFormat(QImage::Format_RGB32);
      return QTest::qWaitFor(
          [&] {
            const QImage shot = view.viewport()->grab().toImage().convertToFormat(
                QImage::Format_RGB32);
            // Searches the screenshot for the tile by three points. (x, y) stands for the
            // picture's point (90, 45); the offsets -88, -43 and +85, +40 then lead to (2, 2) and
            // (175, 85). The loop limits keep all three points inside the screenshot.
            for (int y = 43; y + 45 < shot.height(); ++y)
              for (int x = 88; x + 90 < shot.width(); ++x)
                if (shot.pixel(x, y) == e.pixel(90, 45) &&
                    shot.pixel(x - 88, y - 43) == e.pixel(2, 2) &&
                    shot.pixel(x + 85, y + 40) == e.pixel(175, 85))
                  return true;
            return false;
          },
          5000);
    };
    for (int style : {2, 0, 1, 2}) {
      list.SetListStyle(style);
      // The tile must be in the visible part, or the painting would neither request nor show its
      // picture.
      view.scrollTo(m->index(m->RowOfItem(withPicture), 0));
      // Style 0 shows the same image for each item, so there is no picture of its own to look for.
      if (style == 0) continue;
      QVERIFY(tileShows(ThumbnailOf(*data)));
      QCOMPARE(Shown(list, ref.ImageIndex), ThumbnailOf(*data));
      // The screenshot is saved only when the environment variable names a folder, and it has no
      // effect on the result.
      const QString shots = qEnvironmentVariable("HB_SCREENSHOT_DIR");
      if (style == 2 && !shots.isEmpty() && QDir().mkpath(shots))
        view.grab().save(shots + QStringLiteral("/gallery_on_demand.png"));
    }
    // A new thumbnail, as the detail page writes it: shown at once, and after a refill too.
    QImage red(400, 200, QImage::Format_RGB32);
    red.fill(QColor(200, 20, 20));
    QVERIFY(red.save(data->ThumbnailFile, "jpeg", 95));
    // The record has to read the new file first, because ThumbnailOf() and the replacement below
    // take their picture from it.
    LoadThumbnail(*data);
    const QImage fresh = ThumbnailOf(*data);
    // JPEG is lossy, so the test asks for clearly red instead of exactly 200.
    QVERIFY(fresh.pixelColor(90, 45).red() > 150);
    list.ReplaceThumbnail(ref.ImageIndex, fresh);
    QCOMPARE(list.AirIcons()->At(ref.ImageIndex), fresh);
    QVERIFY(tileShows(fresh));
    list.ShowAll();
    // The record is fetched again because a refill numbers the pictures anew.
    QCOMPARE(Shown(list, m->ItemRef(withPicture).ImageIndex), fresh);
  }

  void refillRestartsThePictures() {
    GroupedListView view;
    AircraftList list(&view, catalogue_);
    list.ShowAll();
    list.SetListStyle(1);
    list.UpdateAircraftView(6, true, false);  // Zeppelin alone
    // Zeppelin NT has three variations. A count of 3 shows that the pictures of the earlier
    // ShowAll() are gone and the image indexes start at 0 again.
    QCOMPARE(list.AirIcons()->Count(), 3);
    QCOMPARE(GroupIds(view), QList<int>{6});
    QCOMPARE(view.SelectedItem(), -1);
    for (int i = 0; i < 3; ++i) {
      const NodeRef ref = view.ListModel()->ItemRef(i);
      QCOMPARE(Shown(list, ref.ImageIndex),
               ThumbnailOf(*catalogue_.AirData(6, ref.VariationIndex)));
    }
    // Index -1 stands for no aircraft and leaves the list without items, groups and pictures.
    list.UpdateAircraftView(-1, true, true);
    QCOMPARE(view.ListModel()->ItemCount(), 0);
    QCOMPARE(view.ListModel()->GroupCount(), 0);
    QCOMPARE(list.AirIcons()->Count(), 0);
  }

  void airtypeFillsEveryAircraftOfThatType() {
    GroupedListView view;
    AircraftList list(&view, catalogue_);
    // The argument is an aircraft index whose airtype is looked up, not a group number. Aircraft 0
    // brings three variations and aircraft 2 one, hence the 4 items.
    list.ShowAirtype(2);  // boeing: BOEING too, in catalogue order; not "Boeing 737-800"
    QCOMPARE(GroupIds(view), (QList<int>{0, 2}));
    QCOMPARE(view.ListModel()->ItemCount(), 4);
  }

  void anAircraftWithoutVariationsGetsAnEmptyGroup() {
    GroupedListView view;
    AircraftList list(&view, catalogue_);
    // The group and its header text exist in the model even though no item belongs to them.
    list.UpdateAircraftView(5, true, false);
    QCOMPARE(GroupIds(view), QList<int>{5});
    QCOMPARE(view.ListModel()->GroupHeaderAt(0), QStringLiteral("ATR 72"));
    QCOMPARE(view.ListModel()->ItemCount(), 0);
  }

  void selectVariationPicksTheFirstMatchInListOrder() {
    GroupedListView view;
    AircraftList list(&view, catalogue_);
    list.UpdateAircraftView(0, true, false);
    // The argument is the variation index in the catalogue, not the row: 2 selects Bravo, which
    // stands second among the three items. An index that no item has returns false.
    QVERIFY(list.SelectVariation(2));
    NodeRef ref;
    QString caption;
    QVERIFY(list.SelectedItem(ref, caption));
    QCOMPARE(ref.VariationIndex, 2);
    QCOMPARE(caption, QStringLiteral("BOEING 737-800 Bravo"));
    QVERIFY(!list.SelectVariation(7));
  }

  void oddRealWorldFilesAreAllListed() {
    // Missing [General], blank airtypes, gaps in the numbering, corrupt thumbnails, nested
    // folders, a link loop: every variation the build reaches is in the tree and the list.
    QTemporaryDir dir;
    hb::fleet::Options o;
    o.folder = dir.filePath(QStringLiteral("sim")).toStdString();
    o.aircraft = 12;
    o.variations = 3;
    // The expected total comes from the generator's result rather than from 12 × 3 = 36, so the
    // test holds when its odd files change the number of variations.
    const hb::fleet::Result r = hb::fleet::Generate(o);
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    fixture::WriteSettings(ini, {QString::fromStdString(r.simFolder)});
    ini::IniFile settings(ini.toStdString());
    Catalogue catalogue;
    BuildObserver quiet;
    BuildDatabase(catalogue, settings, quiet);

    QTreeWidget widget;
    AircraftTree tree(&widget);
    GroupedListView view;
    AircraftList list(&view, catalogue);
    // Starts at -1 so that a callback that never ran can't pass for an empty list.
    int listed = -1;
    // The list is filled from inside the tree's update, so both counts come from one pass over the
    // same catalogue.
    QCOMPARE(tree.UpdateTree(catalogue, 0, [&] { listed = list.ShowAll(); }), r.variations);
    QCOMPARE(listed, r.variations);
    QCOMPARE(list.AirIcons()->Count(), r.variations);
    int leaves = 0;
    // The iterator also visits the root, groups and aircraft. Their variation index is negative,
    // so only real variations are counted.
    for (QTreeWidgetItemIterator it(&widget); *it; ++it) {
      NodeRef ref;
      QVERIFY(AircraftTree::ItemRefOf(*it, ref));
      if (ref.VariationIndex >= 0) {
        ++leaves;
        QVERIFY(catalogue.Variation(ref.SectionIndex, ref.VariationIndex));
      }
    }
    QCOMPARE(leaves, r.variations);
  }

  void showAllReportsAnAircraftItCannotAdd() {
    Catalogue broken;
    broken.Database.AddChild(&broken.Database)->AddAttribute(u"airtype", u"Fokker");
    // "Ghost" points to aircraft 5 while the database has only aircraft 0, so it can't be added.
    // It stands first to show that the loop goes on after a failure.
    broken.SortedAircraft = {{QStringLiteral("Ghost"), 5}, {QStringLiteral("Fokker"), 0}};
    GroupedListView view;
    AircraftList list(&view, broken);
    QList<QPair<int, QString>> failures;
    list.ShowAll([&](int k, const QString& type) { failures.append({k, type}); });
    // The callback receives the position in SortedAircraft, here 0, and not the aircraft index 5.
    QCOMPARE(failures, (QList<QPair<int, QString>>{{0, QStringLiteral("Ghost")}}));
    QCOMPARE(GroupIds(view), QList<int>{0});  // the next aircraft is still added
    QVERIFY(!view.Updating());                // painting resumed on the way out
  }

 private:
  // Holds the simulator folder and the settings for the whole run. It is declared before the
  // catalogue and therefore removed after the catalogue is destroyed.
  QTemporaryDir dir_;
  Catalogue catalogue_;
};

// Supplies main() with the application object the widgets need. The .moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(AircraftTreeTest)
#include "AircraftTreeTest.moc"
