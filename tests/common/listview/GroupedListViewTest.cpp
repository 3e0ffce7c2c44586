/*
 * Checks a grouped list widget and its model through real windows, synthetic input and direct
 * model calls. Helpers at the top fill the view from a small fixed data set, switch it between
 * three looks and flatten its rows or captions into string lists that tests compare. A fresh
 * window and view are built before a test function or data row runs and are destroyed after it, so
 * no state passes from one to the next. Most checks rest on two numberings: an item's index, which
 * follows caption order over the whole list, and its row, which also counts group headers and
 * skips hidden items.
 */
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <memory>

#include "common/ListViewUtils.h"

using namespace hb;

namespace {

// Rows as shown: "# header" for a group header, the caption for an item.
QStringList Rows(const GroupedListView& view) {
  // Reads through the model's own rows, so hidden items are missing and headers appear where the
  // view shows them. The "# " mark keeps a header apart from an item with the same text, and a
  // group with an empty header comes out as "# ".
  const GroupedListModel* m = view.ListModel();
  QStringList out;
  for (int r = 0; r < m->rowCount(); ++r) {
    const QString text = m->data(m->index(r, 0)).toString();
    out << (m->IsHeaderRow(r) ? QStringLiteral("# ") + text : text);
  }
  return out;
}

// The position in the result is the item index, hidden items included. Tests therefore use indexOf
// on it to turn a caption into an index, and get -1 if the caption is absent.
QStringList Captions(const GroupedListView& view) {
  QStringList out;
  for (int i = 0; i < view.ListModel()->ItemCount(); ++i) out << view.ListModel()->Caption(i);
  return out;
}

// The seed picks the hue so that neighbouring pictures differ: seed 8 gives 8 * 47 = 376, which
// wraps to 16. The label is drawn at the lower right.
QImage Thumbnail(int seed, const QString& label) {
  QImage image(180, 90, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 90);
  sky.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 90, 235));
  sky.setColorAt(1, QColor::fromHsv((seed * 47 + 30) % 360, 160, 150));
  // A new QImage holds undefined pixels, so the gradient has to cover the whole rectangle before
  // anything else is drawn.
  p.fillRect(image.rect(), sky);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(250, 250, 250));
  p.setPen(Qt::NoPen);
  // A simple airliner: fuselage, wing, tail fin.
  p.drawRoundedRect(QRectF(30, 40, 120, 14), 7, 7);
  p.drawPolygon(QPolygonF({QPointF(80, 47), QPointF(105, 47), QPointF(85, 75), QPointF(75, 75)}));
  p.drawPolygon(QPolygonF({QPointF(32, 44), QPointF(44, 44), QPointF(34, 22), QPointF(28, 22)}));
  p.setPen(QColor(20, 30, 60));
  QFont f = p.font();
  f.setPixelSize(11);
  p.setFont(f);
  p.drawText(QRect(4, 72, 172, 16), Qt::AlignRight | Qt::AlignVCenter, label);
  return image;
}

QImage Disc() {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  // The image starts with undefined pixels. Clearing it to transparent first keeps the corners
  // around the circle empty.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(6, 6, 9);
  g.setColorAt(0, QColor(140, 190, 255));
  g.setColorAt(1, QColor(20, 70, 180));
  p.setBrush(g);
  p.setPen(QColor(10, 40, 120));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  return image;
}

// Test data for Fill: the order of the list becomes the order of the groups, and the id becomes
// the group id, which need not be sorted.
struct Fleet {
  struct Aircraft {
    QString header;
    int id;
    QStringList variations;
  };
  QList<Aircraft> aircraft;
};

// Twelve items in groups of 6, 3 and 3. Neither the headers nor the ids 4, 0, 7 are in sorted
// order, so a list that sorted its groups would be noticed. The pairs "air Berlin" / "Air Berlin"
// and "co-op" / "coop" differ just by case or hyphen and exercise the tie rules of the caption
// sort.
Fleet SmallFleet() {
  return Fleet{{
      {QStringLiteral("Boeing 737-800"),
       4,
       {QStringLiteral("Boeing 737-800 Ryanair"), QStringLiteral("Boeing 737-800 KLM"),
        QStringLiteral("Boeing 737-800 air Berlin"), QStringLiteral("Boeing 737-800 Air Berlin"),
        QStringLiteral("Boeing 737-800 Jet2"), QStringLiteral("Boeing 737-800 TUIfly")}},
      {QStringLiteral("Airbus A320"),
       0,
       {QStringLiteral("Airbus A320 Lufthansa"), QStringLiteral("Airbus A320 easyJet"),
        QStringLiteral("Airbus A320 Air France")}},
      {QStringLiteral("De Havilland Dash 8"),
       7,
       {QStringLiteral("De Havilland Dash 8 co-op Air"),
        QStringLiteral("De Havilland Dash 8 coop Air"),
        QStringLiteral("De Havilland Dash 8 Flybe")}},
  }};
}

// The aircraft list's fill: one group per aircraft, items added, captioned, moved into the
// group at their current position, with a record and an image of their own.
struct Filled {
  // Holds one picture per item, added in fleet order and not in caption order, so an item must
  // remember its own picture number.
  ImageListPtr thumbs = std::make_shared<ImageList>(QSize(180, 90));
  ImageListPtr disc = std::make_shared<ImageList>(QSize(16, 16));
};

// Rebuilds the view's content from the fleet and returns the image lists for ApplyStyle. It does
// not attach them to the view, so after Fill alone the view has no images from here.
Filled Fill(GroupedListView& view, const Fleet& fleet) {
  Filled f;
  f.disc->Add(Disc());
  // Holds back sorting until EndUpdate. Between the two calls an index is an insertion position,
  // which is why i can be used for several calls in a row.
  view.BeginUpdate();
  view.ListModel()->ClearItems();
  RemoveAllGroups(&view);
  for (const Fleet::Aircraft& a : fleet.aircraft) {
    AddGroup(&view, a.header, a.id);
    for (int v = 0; v < a.variations.size(); ++v) {
      int i = view.ListModel()->AddItem();
      // Setting a caption can move an item, so the returned index replaces the old one. Within the
      // update it stays the same, but the code does not depend on that.
      i = view.ListModel()->SetCaption(i, a.variations.at(v));
      // The label is the last word of the caption, "Berlin" for "Boeing 737-800 air Berlin". The
      // count before the add serves as the seed, so pictures get consecutive hues.
      const int d =
          f.thumbs->Add(Thumbnail(f.thumbs->Count(), a.variations.at(v).section(' ', -1)));
      view.ListModel()->SetSubItem(
          i, QStringLiteral("/sim/SimObjects/Airplanes/%1/texture.%2/").arg(a.id).arg(v));
      MoveItemToGroup(&view, a.id, i);
      // The record keeps group id, variation number and picture number together. It travels with
      // the item through the sort, so the picture can still be found when the index has changed.
      view.ListModel()->SetItemRef(i, NewItemRef(a.id, v, d));
    }
  }
  // The one sort happens here. Indexes handed out in the loop are stale from now on and have to be
  // looked up again by caption.
  view.EndUpdate();
  EnableGroupView(&view, true);
  return f;
}

// The three styles as the aircraft list sets them.
void ApplyStyle(GroupedListView& view, const Filled& f, int style) {
  view.BeginUpdate();
  // Style 0 uses the disc in rows, style 1 the thumbnails in rows, style 2 the thumbnails in a
  // gallery. Both image slots get the same list, so the view style alone decides which slot is in
  // use.
  view.SetSmallImages(style == 0 ? f.disc : f.thumbs);
  view.SetLargeImages(style == 0 ? f.disc : f.thumbs);
  for (int i = 0; i < view.ListModel()->ItemCount(); ++i) {
    // The disc list has a single image, so all items point at 0 in style 0. For the other styles
    // the number comes back from the item's record, since style 0 has overwritten the one in the
    // model.
    view.ListModel()->SetImageIndex(i, style == 0 ? 0 : view.ListModel()->ItemRef(i).ImageIndex);
  }
  view.SetViewStyle(style == 2 ? GroupedListView::ViewStyle::Icon
                               : GroupedListView::ViewStyle::Report);
  view.EndUpdate();
}

// Does nothing unless the environment variable HB_SCREENSHOT_DIR names a folder, so an ordinary
// run writes no images. A failed save is recorded as a test failure, but QVERIFY returns from this
// helper and not from the test that called it.
void SaveShot(QWidget& w, const QString& name) {
  const QString dir = qEnvironmentVariable("HB_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  // Lets pending layout and paint events run before the picture is taken.
  QCoreApplication::processEvents();
  QVERIFY(w.grab().save(dir + QLatin1Char('/') + name));
}

}  // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after a test function or
// data row. A slot whose name ends in _data supplies the rows for the slot of the same name
// without that ending.
class GroupedListViewTest : public QObject {
  Q_OBJECT

 private:
  // Owns the window and, through Qt's parent and child rule, the view and any editor placed in it.
  std::unique_ptr<QWidget> page_;
  // Not owning: the view belongs to page_ and dies with it, so this pointer is good only as long
  // as that page lives.
  GroupedListView* view_ = nullptr;

  // May be called again within a test: the old page is deleted together with its view, and view_
  // then points to the new one. Pointers taken from the old view must not be used after that.
  void MakeView(QSize size = QSize(900, 520)) {
    page_ = std::make_unique<QWidget>();
    page_->resize(size);
    view_ = new GroupedListView(page_.get());
    view_->setObjectName(QStringLiteral("aircraftList"));
    // Leaves a margin of 10 at the left, right and bottom and 30 at the top: a 900 x 520 page
    // gives an 880 x 480 view at (10, 30). The offset makes a mix-up of view and page coordinates
    // show in the editor test.
    view_->setGeometry(QRect(QPoint(10, 30), size - QSize(20, 40)));
    view_->SetColumns(
        {{QStringLiteral("Aircraft"), 500, false}, {QStringLiteral("Folder"), 100, true}});
    page_->show();
    // Geometry and painting are dependable once the window is exposed. As in any helper, a failure
    // here ends this function and not the caller.
    QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
  }

 private Q_SLOTS:
  void init() { MakeView(); }
  void cleanup() {
    // Deletes the view too, so the raw pointer is cleared right after.
    page_.reset();
    view_ = nullptr;
  }

  void modelStaysConsistentThroughEveryChange() {
    // Listens to the model's signals and checks its consistency on changes, reporting a breach as
    // a test failure. It must exist before the first change, and it does the real checking here,
    // which is why the steps below carry almost no comparisons.
    QAbstractItemModelTester tester(view_->ListModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    GroupedListModel* m = view_->ListModel();
    Filled f = Fill(*view_, SmallFleet());
    ApplyStyle(*view_, f, 1);
    // The new caption sorts behind the rest, so the item moves from the front to the end. The next
    // line does the opposite and inserts at the front.
    m->SetCaption(0, QStringLiteral("zz last"));
    m->AddItem(QStringLiteral("aa first"));
    EnableGroupView(view_, false);
    MoveItemToGroup(view_, 0, 1);
    EnableGroupView(view_, true);
    m->SetShowEmptyGroups(true);
    // With empty groups shown, a group without items adds a header row of its own, a change the
    // tester sees without any item being touched.
    AddGroup(view_, QStringLiteral("Empty"), 99);
    m->SetSubItem(2, QStringLiteral("/x/"));
    m->DeleteItem(3);
    // There are twelve items here (12 filled, one added, one deleted) but three flags, so a filter
    // shorter than the list is covered too. The empty vector in the next call lifts the filter.
    m->SetShownItems({true, false, true});
    m->SetShownItems({});
    RemoveAllGroups(view_);
    m->ClearItems();
    QCOMPARE(m->rowCount(), 0);
  }

  void hiddenItemsHaveNoRows() {
    GroupedListModel* m = view_->ListModel();
    // Turned on to prove that the filter wins: a group whose items are all hidden loses its header
    // even though empty groups are to be shown.
    m->SetShowEmptyGroups(true);
    Fill(*view_, SmallFleet());
    const QStringList all = Rows(*view_);
    // One flag per item, numbered by item index and not by row.
    std::vector<bool> shown(std::size_t(m->ItemCount()), false);
    for (int i = 0; i < m->ItemCount(); ++i)
      shown[std::size_t(i)] = m->Caption(i).contains(QLatin1String("Berlin")) ||
                              m->Caption(i).contains(QLatin1String("Flybe"));
    m->SetShownItems(shown);
    // A group left without shown members loses its header, empty groups shown or not.
    QCOMPARE(Rows(*view_), QStringList({"# Boeing 737-800", "Boeing 737-800 air Berlin",
                                        "Boeing 737-800 Air Berlin", "# De Havilland Dash 8",
                                        "De Havilland Dash 8 Flybe"}));
    QCOMPARE(m->ItemCount(), 12);  // hidden items keep their index and data
    QCOMPARE(m->Caption(0), QStringLiteral("Airbus A320 Air France"));
    // Item 0 was filtered out, yet its index still answers. It just has no row, which RowOfItem
    // reports as -1.
    QVERIFY(!m->ItemShown(0));
    QCOMPARE(m->RowOfItem(0), -1);
    // All flags false hides the whole list, whereas an empty vector, used two lines on, means no
    // filter at all.
    m->SetShownItems(std::vector<bool>(std::size_t(m->ItemCount()), false));
    QCOMPARE(Rows(*view_), QStringList());
    m->SetShownItems({});
    QCOMPARE(Rows(*view_), all);
    m->SetShownItems(shown);
    m->ClearItems();  // a refill ends the filter
    const int a = m->AddItem(QStringLiteral("new"));
    QVERIFY(m->ItemShown(a));
  }

  void groupsStandInTheOrderAdded() {
    Fill(*view_, SmallFleet());
    QCOMPARE(Rows(*view_), QStringList({
                               "# Boeing 737-800",
                               "Boeing 737-800 air Berlin",
                               "Boeing 737-800 Air Berlin",
                               "Boeing 737-800 Jet2",
                               "Boeing 737-800 KLM",
                               "Boeing 737-800 Ryanair",
                               "Boeing 737-800 TUIfly",
                               "# Airbus A320",
                               "Airbus A320 Air France",
                               "Airbus A320 easyJet",
                               "Airbus A320 Lufthansa",
                               "# De Havilland Dash 8",
                               "De Havilland Dash 8 coop Air",
                               "De Havilland Dash 8 co-op Air",
                               "De Havilland Dash 8 Flybe",
                           }));
    // Item indexes follow caption order over the whole list, not the groups.
    QCOMPARE(view_->ListModel()->Caption(0), QStringLiteral("Airbus A320 Air France"));
    // The first item by caption belongs to the second group shown, whose id is 0.
    QCOMPARE(view_->ListModel()->GroupOfItem(0), 0);
    // The six Boeing pictures were added first, numbers 0 to 5. Air France is variation 2 of the
    // Airbus, so its picture is 6 + 2 = 8.
    QCOMPARE(view_->ListModel()->ItemRef(0), NewItemRef(0, 2, 8));
    QCOMPARE(view_->ListModel()->SubItem(0),
             QStringLiteral("/sim/SimObjects/Airplanes/0/texture.2/"));
  }

  void groupsAddAndRemove() {
    GroupedListModel* m = view_->ListModel();
    // Without this the groups would have no rows yet, as none has an item, and the header order
    // could not be compared.
    m->SetShowEmptyGroups(true);
    AddGroup(view_, QStringLiteral("Second"), 2);
    AddGroup(view_, QString(), -5);                                      // empty header
    AddGroup(view_, QStringLiteral("Again"), 2);                         // id in use: nothing added
    AddGroup(view_, QStringLiteral("None"), GroupedListModel::NoGroup);  // would adopt loose items
    AddGroup(view_, QStringLiteral("First"), 1);
    // Of five calls, three add a group: ids 2, -5 and 1. A negative id and an empty header are
    // accepted, while a repeated id and NoGroup are refused.
    QCOMPARE(m->GroupCount(), 3);
    QCOMPARE(m->GroupHeaderAt(1), QString());
    QCOMPARE(m->GroupIdAt(2), 1);
    EnableGroupView(view_, true);
    QCOMPARE(Rows(*view_), QStringList({"# Second", "# ", "# First"}));

    const int a = m->AddItem(QStringLiteral("alpha"));
    MoveItemToGroup(view_, 1, a);
    MoveItemToGroup(view_, 42, a);  // no such group: stays in group 1
    MoveItemToGroup(view_, 2, 7);   // no such item
    QCOMPARE(m->GroupOfItem(a), 1);
    m->AddItem(QStringLiteral("beta"));  // in no group: after the groups, under no header
    QCOMPARE(Rows(*view_), QStringList({"# Second", "# ", "# First", "alpha", "beta"}));
    // The headers "Second" and the empty one go, since their groups have no items. The item
    // without a group stays at the end.
    m->SetShowEmptyGroups(false);
    QCOMPARE(Rows(*view_), QStringList({"# First", "alpha", "beta"}));

    // Removing the groups keeps the items and resets their group to NoGroup. Group view is still
    // on, but with no groups the rows are a plain list.
    RemoveAllGroups(view_);
    QCOMPARE(m->GroupCount(), 0);
    QCOMPARE(Captions(*view_), QStringList({"alpha", "beta"}));
    QCOMPARE(m->GroupOfItem(0), GroupedListModel::NoGroup);
    QCOMPARE(Rows(*view_), QStringList({"alpha", "beta"}));
  }

  void groupViewOnAndOff() {
    Fill(*view_, SmallFleet());
    const QStringList captions = Captions(*view_);
    EnableGroupView(view_, false);
    QCOMPARE(Rows(*view_), captions);  // one plain list in caption order
    EnableGroupView(view_, true);
    // Three headers come on top of the twelve items, 15 rows in all. Turning the view off and on
    // has not lost any membership.
    QCOMPARE(Rows(*view_).size(), captions.size() + 3);
    QCOMPARE(Rows(*view_).first(), QStringLiteral("# Boeing 737-800"));
  }

  void indexesAreCurrentPositions() {
    GroupedListModel* m = view_->ListModel();
    // Outside an update an item goes to its sorted place at once; later items move up.
    QCOMPARE(m->AddItem(QStringLiteral("m")), 0);
    QCOMPARE(m->AddItem(QStringLiteral("z")), 1);
    QCOMPARE(m->AddItem(QStringLiteral("a")), 0);
    QCOMPARE(m->AddItem(QStringLiteral("m")), 2);  // after its equal
    // The list was a, m, m, z. Item 0 becomes "zz", leaves the front and lands at 3, so the three
    // others move up by one.
    QCOMPARE(m->SetCaption(0, QStringLiteral("zz")), 3);
    QCOMPARE(Captions(*view_), QStringList({"m", "m", "z", "zz"}));

    // Inside an update indexes are insertion positions until the one sort at the end.
    view_->BeginUpdate();
    // Four items exist, so the new one goes to position 4 although "c" would sort first. Changing
    // its caption to "b" does not move it either.
    QCOMPARE(m->AddItem(QStringLiteral("c")), 4);
    QCOMPARE(m->SetCaption(4, QStringLiteral("b")), 4);
    QCOMPARE(m->Caption(4), QStringLiteral("b"));
    view_->EndUpdate();
    // The sort at the end took "b" from 4 to 0. Index 4, valid inside the update, now means "zz".
    QCOMPARE(Captions(*view_), QStringList({"b", "m", "m", "z", "zz"}));
  }

  void selectionFollowsItsItem() {
    Fill(*view_, SmallFleet());
    GroupedListModel* m = view_->ListModel();
    // Index 6 in caption order: three Airbus items, two Berlins and Jet2 come before it.
    const int klm = Captions(*view_).indexOf(QStringLiteral("Boeing 737-800 KLM"));
    view_->SelectItem(klm);
    QCOMPARE(view_->SelectedItem(), klm);
    // An insertion before it and a regroup move it; it stays selected.
    m->AddItem(QStringLiteral("Aaa"));
    // The insertion shifts KLM from index 6 to 7, so the check compares the caption rather than
    // the old number.
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("Boeing 737-800 KLM"));
    EnableGroupView(view_, false);
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("Boeing 737-800 KLM"));
    // Selecting inside a refill waits for its end.
    view_->BeginUpdate();
    const int fresh = m->AddItem(QStringLiteral("Zulu"));
    view_->SelectItem(fresh);
    view_->EndUpdate();
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("Zulu"));
    view_->SelectItem(-1);
    QCOMPARE(view_->SelectedItem(), -1);
    // Emptying drops it.
    view_->SelectItem(0);
    m->ClearItems();
    QCOMPARE(view_->SelectedItem(), -1);
  }

  // Hidden, the selected item is not selected; shown again, it is, unless another was chosen
  // or the selection was cleared meanwhile.
  void hiddenSelectionComesBack() {
    Fill(*view_, SmallFleet());
    GroupedListModel* m = view_->ListModel();
    const int klm = Captions(*view_).indexOf(QStringLiteral("Boeing 737-800 KLM"));
    // Two opposite filters: one hides KLM alone, the other shows nothing else.
    std::vector<bool> withoutKlm(std::size_t(m->ItemCount()), true);
    withoutKlm[std::size_t(klm)] = false;
    std::vector<bool> onlyKlm(std::size_t(m->ItemCount()), false);
    onlyKlm[std::size_t(klm)] = true;
    view_->SelectItem(klm);
    m->SetShownItems(withoutKlm);
    QCOMPARE(view_->SelectedItem(), -1);
    m->SetShownItems(withoutKlm);  // still hidden, still remembered
    m->SetShownItems(onlyKlm);
    QCOMPARE(view_->SelectedItem(), klm);
    m->SetShownItems({});
    QCOMPARE(view_->SelectedItem(), klm);

    // Two rounds, one picking another item while KLM is hidden and one clearing the selection. In
    // both, the later choice must win when the filter is lifted, so KLM must not come back.
    for (bool clear : {false, true}) {
      view_->SelectItem(klm);
      m->SetShownItems(withoutKlm);
      // Picks an item the filter leaves shown, whatever index KLM has. Here KLM is 6, so it is
      // item 0.
      const int other = klm == 0 ? 1 : 0;
      view_->SelectItem(clear ? -1 : other);
      m->SetShownItems({});
      QCOMPARE(view_->SelectedItem(), clear ? -1 : other);
    }
  }

  void sortOrder_data() {
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");
    // A hyphen does not count at first: "co-op" is compared as "coop" and put behind it on a tie,
    // yet before "coops" and "cop".
    QTest::newRow("co-op beside coop") << QStringList{"coop", "cop", "co-op", "coops"}
                                       << QStringList{"coop", "co-op", "coops", "cop"};
    // Case decides only between captions that are otherwise equal, lower case first, so "jet"
    // still leads and klm, Klm, KLM follow in that order.
    QTest::newRow("lower before upper")
        << QStringList{"KLM", "klm", "Klm", "jet"} << QStringList{"jet", "klm", "Klm", "KLM"};
    // Digits are compared as characters and not as numbers: "10" stands before "737" and "737"
    // before "9". A space does count, which puts "A 320" ahead of "A319".
    QTest::newRow("digits") << QStringList{"A320", "737", "A 320", "A319", "10", "9"}
                            << QStringList{"10", "737", "9", "A 320", "A319", "A320"};
    // The apostrophe is passed over like the hyphen, so "O'Hare" falls next to "Ohare" and just
    // behind it.
    QTest::newRow("apostrophe") << QStringList{"O'Hare", "Ohare", "Ohara"}
                                << QStringList{"Ohara", "Ohare", "O'Hare"};
  }
  void sortOrder() {
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    // The whole input goes in during one update and is sorted once at the end. The second half of
    // the test takes the other path, in which an item is placed as it arrives.
    view_->BeginUpdate();
    for (const QString& s : input) view_->ListModel()->AddItem(s);
    view_->EndUpdate();
    QCOMPARE(Captions(*view_), expected);
    // One at a time, outside an update, gives the same order.
    view_->ListModel()->ClearItems();
    for (const QString& s : input) view_->ListModel()->AddItem(s);
    QCOMPARE(Captions(*view_), expected);
  }

  void stylesKeepItemsGroupsOrderAndSelection() {
    Filled f = Fill(*view_, SmallFleet());
    ApplyStyle(*view_, f, 0);
    const QStringList rows = Rows(*view_);
    const int chosen = Captions(*view_).indexOf(QStringLiteral("De Havilland Dash 8 Flybe"));
    view_->SelectItem(chosen);
    // The sequence switches between rows and gallery in both directions. It ends with 0, so the
    // small images compared after the loop must be the disc list.
    for (int style : {2, 1, 0, 2, 0}) {
      ApplyStyle(*view_, f, style);
      QCOMPARE(Rows(*view_), rows);
      QCOMPARE(view_->SelectedItem(), chosen);
      // ItemRect is in the view's coordinates, so the viewport's offset is taken off before the
      // comparison. The chosen item is the last one in the list, so this also shows that a change
      // of style keeps the selected item in sight.
      QVERIFY(view_->viewport()->rect().contains(
          view_->ItemRect(chosen).translated(-view_->viewport()->geometry().topLeft()).center()));
      for (int i = 0; i < view_->ListModel()->ItemCount(); ++i) {
        QCOMPARE(view_->ListModel()->ImageIndex(i),
                 style == 0 ? 0 : view_->ListModel()->ItemRef(i).ImageIndex);
      }
      // Column headings belong to the two row styles and are hidden in the gallery.
      QCOMPARE(view_->Header()->isVisible(), style != 2);
    }
    // Images are shared with the list that owns them.
    QCOMPARE(view_->SmallImages().get(), f.disc.get());
  }

  void layoutPutsEveryRowInItsPlace_data() {
    QTest::addColumn<int>("style");
    QTest::newRow("list") << 0;
    QTest::newRow("list with images") << 1;
    QTest::newRow("gallery") << 2;
  }
  void layoutPutsEveryRowInItsPlace() {
    QFETCH(int, style);
    Filled f = Fill(*view_, SmallFleet());
    ApplyStyle(*view_, f, style);
    const GroupedListModel* m = view_->ListModel();
    const int width = view_->viewport()->width();
    QRect previous;
    for (int r = 0; r < m->rowCount(); ++r) {
      const QRect rect = view_->RowRect(r);
      QVERIFY(!rect.isEmpty());
      if (r > 0) {
        // Down the rows: a header starts below everything before it; an item follows its
        // neighbour on the same line or starts the next one.
        if (m->IsHeaderRow(r)) {
          // Strictly below, so a header neither overlaps the last line of the group before it nor
          // shares that line.
          QVERIFY(rect.top() > previous.bottom());
        } else {
          QVERIFY((rect.top() == previous.top() && rect.left() > previous.right()) ||
                  rect.top() > previous.bottom());
        }
      }
      if (style == 2 && !m->IsHeaderRow(r)) {
        QVERIFY(rect.right() < width);  // wraps inside the view
        // A gallery cell must have room for the whole 180 x 90 thumbnail.
        QVERIFY(rect.width() >= 180 && rect.height() >= 90);
      }
      if (style != 2 && !m->IsHeaderRow(r)) {
        // Rows with thumbnails are 90 + 4 = 94 high. Rows with the disc follow the font but have a
        // floor of 20: a font height of 15 gives 19 and so 20, one of 18 gives 22.
        QCOMPARE(rect.height(), style == 0 ? std::max(20, view_->fontMetrics().height() + 4) : 94);
      }
      // Every row is found where it is drawn.
      if (view_->viewport()->rect().contains(rect.center()))
        QCOMPARE(view_->RowAt(rect.center()), r);
      previous = rect;
    }
    if (style == 2) {
      // The gallery uses several columns here, and the first item of every group starts a line.
      QCOMPARE(view_->RowRect(1).top(), view_->RowRect(2).top());
      // Starts at 1 because it looks at the row before: an item behind a header must begin near
      // the left edge.
      for (int r = 1; r < m->rowCount(); ++r) {
        if (m->IsHeaderRow(r - 1)) QVERIFY(view_->RowRect(r).left() < 20);
      }
    }
  }

  void placeEditor_data() {
    QTest::addColumn<bool>("select");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("imageWidth");    // 0: no small images
    // The text starts 3 pixels after the image: 16 + 3 = 19, 180 + 3 = 183, and 0 + 3 = 3 without
    // images. Column 1 adds the 500 of column 0, hence 519.
    QTest::addColumn<int>("expectedLeft");  // from the list's left edge
    // The value -1 stands for the column's actual width, asked from the view when the test runs.
    QTest::addColumn<int>("expectedWidth");
    QTest::newRow("no selection") << false << 0 << 16 << -1 << 0;
    QTest::newRow("column 0, small images") << true << 0 << 16 << 19 << 500;
    QTest::newRow("column 1 adds column 0") << true << 1 << 16 << 519 << -1;
    QTest::newRow("column 0, thumbnails") << true << 0 << 180 << 183 << 500;
    QTest::newRow("column 0, no images") << true << 0 << 0 << 3 << 500;
    // The left edge is worked out in the test, as it depends on the actual widths of both columns.
    QTest::newRow("missing column") << true << 5 << 0 << -1 << 0;
  }
  void placeEditor() {
    QFETCH(bool, select);
    QFETCH(int, column);
    QFETCH(int, imageWidth);
    QFETCH(int, expectedLeft);
    QFETCH(int, expectedWidth);
    Fill(*view_, SmallFleet());
    if (imageWidth > 0) {
      // The list stays empty, since only its image size matters for the position. For a width of 0
      // this is skipped, and because Fill sets no images the view then has none.
      auto images = std::make_shared<ImageList>(QSize(imageWidth, imageWidth / 2 + 8));
      view_->SetSmallImages(images);
    }
    auto* edit = new QLineEdit(page_.get());
    // An odd geometry that placing would not produce by chance, so the case without a selection
    // can prove that the box was hidden but not moved.
    edit->setGeometry(1, 2, 3, 4);
    edit->show();
    page_->activateWindow();
    // Focus is given only in an active window, and the test later expects the editor to have it.
    QVERIFY(QTest::qWaitForWindowActive(page_.get()));
    const int chosen = Captions(*view_).indexOf(QStringLiteral("Airbus A320 easyJet"));
    if (select) view_->SelectItem(chosen);
    if (column == 5) {
      // A column past the last: every column before it counts; its own width is 0.
      expectedLeft = 3 + view_->ColumnWidth(0) + view_->ColumnWidth(1);
    }
    if (expectedWidth < 0) expectedWidth = view_->ColumnWidth(column);

    PlaceEditor(column, edit, view_);
    if (!select) {
      QVERIFY(edit->isHidden());
      QCOMPARE(edit->geometry(), QRect(1, 2, 3, 4));
      return;
    }
    QVERIFY(edit->isVisible());
    // The editor is a sibling of the view, so its position is in the page's coordinates and the
    // view's own offset is added.
    QCOMPARE(edit->x(), view_->x() + expectedLeft);
    QCOMPARE(edit->width(), expectedWidth);
    const QRect item = view_->ItemRect(chosen);
    QCOMPARE(edit->y(), view_->y() + item.top());
    QCOMPARE(edit->height(), item.height());
    QCOMPARE(QApplication::focusWidget(), edit);
    // The box lies over the item's row, in the parent's coordinates.
    const QPoint rowCenterInParent = view_->mapToParent(item.center());
    QVERIFY(rowCenterInParent.y() >= edit->y() &&
            rowCenterInParent.y() <= edit->geometry().bottom());
    // Placing again without a selection only hides it.
    view_->SelectItem(-1);
    PlaceEditor(column, edit, view_);
    QVERIFY(edit->isHidden());
  }

  void accessibleTextsAreReachable() {
    Fill(*view_, SmallFleet());
    view_->SelectItem(Captions(*view_).indexOf(QStringLiteral("Boeing 737-800 KLM")));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view_);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    // Rows and not items are the children: 12 items and 3 headers.
    QCOMPARE(list->childCount(), view_->ListModel()->rowCount());
    QStringList headings, items, selected;
    for (int i = 0; i < list->childCount(); ++i) {
      QAccessibleInterface* child = list->child(i);
      QVERIFY(child && child->isValid());
      // Parent, child and index must agree in both directions, or a screen reader could lose its
      // place in the list.
      QCOMPARE(list->indexOfChild(child), i);
      QCOMPARE(child->parent(), list);
      if (child->role() == QAccessible::Heading) headings << child->text(QAccessible::Name);
      if (child->role() == QAccessible::ListItem) items << child->text(QAccessible::Name);
      if (child->state().selected) selected << child->text(QAccessible::Name);
    }
    QCOMPARE(headings, QStringList({"Boeing 737-800", "Airbus A320", "De Havilland Dash 8"}));
    QCOMPARE(items.size(), 12);
    QVERIFY(items.contains(QStringLiteral("De Havilland Dash 8 co-op Air")));
    QCOMPARE(selected, QStringList({"Boeing 737-800 KLM"}));
    // The folder is the item's description; a point finds its row.
    QAccessibleInterface* first = list->child(1);
    QCOMPARE(first->text(QAccessible::Description),
             QStringLiteral("/sim/SimObjects/Airplanes/4/texture.2/"));
    // Both rect and childAt work in screen coordinates. The pointers are compared, so the same row
    // has to give the same interface object both ways.
    QCOMPARE(list->childAt(first->rect().center().x(), first->rect().center().y()), first);
  }

  void mouseAndKeysReachTheSignals() {
    Fill(*view_, SmallFleet());
    page_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page_.get()));
    view_->setFocus();
    // The spies must be connected before the first event, since the counts below include all
    // signals from here on.
    QSignalSpy clicks(view_, &GroupedListView::listClicked);
    QSignalSpy keys(view_, &GroupedListView::listKeyReleased);
    QSignalSpy doubles(view_, &GroupedListView::listDoubleClicked);
    QSignalSpy menus(view_, &GroupedListView::listContextMenu);
    const GroupedListModel* m = view_->ListModel();

    // The last item of the first group: Down skips the next group's header.
    const int lastBoeing = Captions(*view_).indexOf(QStringLiteral("Boeing 737-800 TUIfly"));
    const QRect rect = view_->RowRect(m->RowOfItem(lastBoeing));
    // RowRect is in viewport coordinates, so mouse events go to the viewport, while keys go to the
    // view, which has the focus.
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(view_->SelectedItem(), lastBoeing);
    QCOMPARE(clicks.count(), 1);
    QTest::keyClick(view_, Qt::Key_Down);
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("Airbus A320 Air France"));
    QCOMPARE(keys.count(), 1);
    QCOMPARE(keys.first().first().toInt(), int(Qt::Key_Down));
    QTest::keyClick(view_, Qt::Key_Up);
    QTest::keyClick(view_, Qt::Key_End);
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("De Havilland Dash 8 Flybe"));
    QTest::keyClick(view_, Qt::Key_Home);
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("Boeing 737-800 air Berlin"));
    QTest::keyClick(view_, Qt::Key_Shift);  // every key reaches the signal
    // Down, Up, End, Home and Shift make five releases. Shift moves nothing but is still reported.
    QCOMPARE(keys.count(), 5);
    // Typing finds an item by its caption, never a group header.
    QTest::keyClicks(view_, QStringLiteral("De"));
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("De Havilland Dash 8 coop Air"));

    // A click on a group header, as one on empty space, leaves nothing selected.
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, view_->RowRect(0).center());
    QCOMPARE(view_->SelectedItem(), -1);
    // Only the two mouse clicks count. The selection changes made by keys in between sent no
    // click.
    QCOMPARE(clicks.count(), 2);

    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(doubles.count(), 1);
    // Built by hand with both the local and the screen position. The signal has to carry the
    // screen position, ready for opening a menu there.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, rect.center(),
                           view_->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(view_->viewport(), &menu);
    QCOMPARE(menus.count(), 1);
    QCOMPARE(menus.first().first().toPoint(), view_->viewport()->mapToGlobal(rect.center()));
  }

  // Shift and Ctrl with clicks and keys, and Ctrl+A, in each style; a filter keeps the
  // selected items it leaves shown.
  void multiSelectionInEveryStyle_data() {
    QTest::addColumn<int>("style");
    QTest::newRow("list") << 0;
    QTest::newRow("list with images") << 1;
    QTest::newRow("gallery") << 2;
  }
  void multiSelectionInEveryStyle() {
    QFETCH(int, style);
    Filled f = Fill(*view_, SmallFleet());
    ApplyStyle(*view_, f, style);
    view_->SetMultiSelection(true);
    page_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page_.get()));
    view_->setFocus();
    GroupedListModel* m = view_->ListModel();
    // Captions in the order SelectedItems gives, which the checks below expect to be row order.
    auto selected = [&] {
      QStringList out;
      for (const int i : view_->SelectedItems()) out << m->Caption(i);
      return out;
    };
    auto click = [&](const QString& caption, Qt::KeyboardModifiers mods = {}) {
      const int row = m->RowOfItem(Captions(*view_).indexOf(caption));
      // Scrolls first and asks for the rectangle afterwards, because rectangles move with the
      // scroll position and a click outside the viewport would miss.
      view_->scrollTo(m->index(row, 0));
      QTest::mouseClick(view_->viewport(), Qt::LeftButton, mods, view_->RowRect(row).center());
    };
    // A Shift click selects the items between, in row order, across a group's header.
    click(QStringLiteral("Boeing 737-800 TUIfly"));
    click(QStringLiteral("Airbus A320 easyJet"), Qt::ShiftModifier);
    // TUIfly is item 8 and the Airbus items are 0 and 1, so index order would put TUIfly last. Row
    // order puts it first.
    QCOMPARE(selected(), (QStringList{"Boeing 737-800 TUIfly", "Airbus A320 Air France",
                                      "Airbus A320 easyJet"}));
    // And back up from the same anchor.
    click(QStringLiteral("Boeing 737-800 KLM"), Qt::ShiftModifier);
    // The anchor is still TUIfly from the plain click. The new range replaces the old one, so the
    // Airbus items drop out.
    QCOMPARE(selected(), (QStringList{"Boeing 737-800 KLM", "Boeing 737-800 Ryanair",
                                      "Boeing 737-800 TUIfly"}));
    // SelectedItem names the item clicked last, not the anchor.
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("Boeing 737-800 KLM"));
    // Ctrl toggles one.
    click(QStringLiteral("Boeing 737-800 Ryanair"), Qt::ControlModifier);
    // Ryanair was one of the three and is switched off. Lufthansa, outside the range, is then
    // switched on and makes three again.
    QCOMPARE(view_->SelectedCount(), 2);
    click(QStringLiteral("Airbus A320 Lufthansa"), Qt::ControlModifier);
    QCOMPARE(view_->SelectedCount(), 3);
    // Shift with the keys from a plain click.
    click(QStringLiteral("Boeing 737-800 Jet2"));
    // In the gallery, Down would jump to another line, so the next item is reached with Right.
    QTest::keyClick(view_, style == 2 ? Qt::Key_Right : Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view_, style == 2 ? Qt::Key_Right : Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(selected(), (QStringList{"Boeing 737-800 Jet2", "Boeing 737-800 KLM",
                                      "Boeing 737-800 Ryanair"}));
    for (int i = 0; i < 3; ++i)
      QTest::keyClick(view_, style == 2 ? Qt::Key_Left : Qt::Key_Up, Qt::ShiftModifier);
    // Three steps back from Ryanair pass KLM and Jet2 and end on Air Berlin. Jet2 is the anchor,
    // so the range has turned over and now lies above it.
    QCOMPARE(selected(), (QStringList{"Boeing 737-800 Air Berlin", "Boeing 737-800 Jet2"}));
    // Ctrl+A: every item, no header.
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view_->SelectedCount(), m->ItemCount());
    // A filter leaves the shown ones selected, and showing all again keeps them.
    std::vector<bool> shown(std::size_t(m->ItemCount()), false);
    for (int i = 0; i < m->ItemCount(); ++i)
      shown[std::size_t(i)] = m->Caption(i).contains(QStringLiteral("Berlin")) ||
                              m->Caption(i).startsWith(QStringLiteral("Airbus"));
    m->SetShownItems(shown);
    // Two Berlin items and three Airbus items, five in all.
    const int kept = int(std::count(shown.begin(), shown.end(), true));
    QCOMPARE(view_->SelectedCount(), kept);
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    // Under a filter Ctrl+A takes the shown items alone, and lifting the filter afterwards adds
    // none of the others.
    QCOMPARE(view_->SelectedCount(), kept);
    m->SetShownItems({});
    QCOMPARE(view_->SelectedCount(), kept);
    // Shift in a filtered list runs over the shown items only.
    m->SetShownItems(shown);
    click(QStringLiteral("Boeing 737-800 air Berlin"));
    click(QStringLiteral("Airbus A320 easyJet"), Qt::ShiftModifier);
    // Jet2, KLM, Ryanair and TUIfly lie between the two clicks in the full list but are hidden, so
    // the range leaves them out.
    QCOMPARE(selected(), (QStringList{"Boeing 737-800 air Berlin", "Boeing 737-800 Air Berlin",
                                      "Airbus A320 Air France", "Airbus A320 easyJet"}));
    // One at a time again: Ctrl+A and Shift select no more than one.
    view_->SetMultiSelection(false);
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    click(QStringLiteral("Airbus A320 Air France"), Qt::ShiftModifier);
    QCOMPARE(view_->SelectedCount(), 1);
  }

  void galleryArrowsFollowTheGrid() {
    Filled f = Fill(*view_, SmallFleet());
    ApplyStyle(*view_, f, 2);
    page_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page_.get()));
    view_->setFocus();
    const GroupedListModel* m = view_->ListModel();
    view_->SelectItem(Captions(*view_).indexOf(QStringLiteral("Boeing 737-800 air Berlin")));
    QTest::keyClick(view_, Qt::Key_Right);
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("Boeing 737-800 Air Berlin"));
    // Down goes to the next line: the next group's first line, in the nearest column.
    QTest::keyClick(view_, Qt::Key_Down);
    const int row = m->RowOfItem(view_->SelectedItem());
    // Row 1 is on the first line of the gallery, so the item reached must lie wholly below that
    // line.
    QVERIFY(view_->RowRect(row).top() > view_->RowRect(1).bottom());
    QTest::keyClick(view_, Qt::Key_Up);
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("Boeing 737-800 Air Berlin"));
    QTest::keyClick(view_, Qt::Key_Left);
    // The first press goes from "Air Berlin" to "air Berlin", the second finds nothing before it
    // and changes nothing.
    QTest::keyClick(view_, Qt::Key_Left);  // stops at the first item
    QCOMPARE(m->Caption(view_->SelectedItem()), QStringLiteral("Boeing 737-800 air Berlin"));
  }

  void cutCaptionsShowWhole_data() {
    QTest::addColumn<int>("style");
    QTest::newRow("list") << 0;
    QTest::newRow("gallery") << 2;
  }
  void cutCaptionsShowWhole() {
    QFETCH(int, style);
    Fleet fleet = SmallFleet();
    const QString longCaption = QStringLiteral(
        "Boeing 737-800 Ryanair with the blended winglets and the 2013 livery, tail EI-EBA, by the "
        "repaint team of the AI traffic package");
    // Joins the first group and is meant to be too long for either a 500 pixel column or a gallery
    // cell.
    fleet.aircraft[0].variations << longCaption;
    Filled f = Fill(*view_, fleet);
    ApplyStyle(*view_, f, style);
    const GroupedListModel* m = view_->ListModel();
    // Sends the help event straight to the viewport, as Qt does when the mouse rests, so the test
    // need not wait for the hover delay.
    auto askAt = [this](int row) {
      const QPoint at = view_->RowRect(row).center();
      QHelpEvent help(QEvent::ToolTip, at, view_->viewport()->mapToGlobal(at));
      QApplication::sendEvent(view_->viewport(), &help);
    };
    askAt(m->RowOfItem(Captions(*view_).indexOf(longCaption)));
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), longCaption);
    // A caption shown whole needs no tip (the last one fades out).
    askAt(m->RowOfItem(Captions(*view_).indexOf(QStringLiteral("Boeing 737-800 KLM"))));
    // Hiding takes a moment, so the condition is tried again until it holds or time runs out.
    QTRY_VERIFY(!QToolTip::isVisible());
  }

  void galleryWrapsToTheWidth() {
    Filled f = Fill(*view_, SmallFleet());
    ApplyStyle(*view_, f, 2);
    // Items of the first group (rows 1..6) on the first line, before and after a resize.
    auto firstLine = [this] {
      // Counts the items whose top equals that of row 1. The limit of 6 keeps the count inside the
      // first group.
      int n = 0;
      while (n < 6 && view_->RowRect(1 + n).top() == view_->RowRect(1).top()) ++n;
      return n;
    };
    const int wide = firstLine();
    // Three thumbnails need at least 540 pixels, so at a width of 430 no more than two fit on a
    // line.
    view_->resize(430, view_->height());
    const int narrow = firstLine();
    QVERIFY2(wide > narrow && narrow >= 1,
             qPrintable(QStringLiteral("%1 -> %2").arg(wide).arg(narrow)));
    for (int r = 0; r < view_->ListModel()->rowCount(); ++r) {
      // The lower bound of 200 leaves room for one 180 pixel thumbnail even if the viewport were
      // narrower than that.
      QVERIFY(view_->RowRect(r).right() < std::max(view_->viewport()->width(), 200));
    }
  }

  void manyItemsScrollToTheSelection() {
    GroupedListModel* m = view_->ListModel();
    view_->BeginUpdate();
    for (int g = 0; g < 200; ++g) {
      AddGroup(view_, QStringLiteral("Group %1").arg(g, 3, 10, QLatin1Char('0')), g);
      for (int v = 0; v < 10; ++v) {
        // The index from AddItem is used at once, while it is still valid as an insertion position
        // in the running update.
        MoveItemToGroup(view_, g, m->AddItem(QStringLiteral("Item %1-%2").arg(g).arg(v)));
      }
    }
    view_->EndUpdate();
    EnableGroupView(view_, true);
    // 200 headers and 2000 items.
    QCOMPARE(m->rowCount(), 2200);
    const int far = Captions(*view_).indexOf(QStringLiteral("Item 150-3"));
    view_->SelectItem(far);
    // A group takes 11 rows, so this item is at row 150 * 11 + 1 + 3 = 1654, far below the first
    // screen. Selecting it must have scrolled the view.
    QVERIFY(view_->verticalScrollBar()->value() > 0);
    const QRect r = view_->RowRect(m->RowOfItem(far));
    QVERIFY(view_->viewport()->rect().contains(r));
    QCOMPARE(view_->ItemAt(r.center()), far);
    // Painting the widget at this scroll position is part of the test.
    QVERIFY(!view_->grab().isNull());
  }

  void screenshots() {
    page_->resize(980, 640);
    view_->setGeometry(0, 0, 980, 640);
    Fleet fleet = SmallFleet();
    fleet.aircraft.append(
        {QStringLiteral("Cessna 172"),
         9,
         {QStringLiteral("Cessna 172 Skyhawk White"), QStringLiteral("Cessna 172 Skyhawk Blue")}});
    Filled f = Fill(*view_, fleet);
    view_->SelectItem(Captions(*view_).indexOf(QStringLiteral("Boeing 737-800 KLM")));
    view_->setFocus();
    const char* names[] = {"viewutils_list.png", "viewutils_list_images.png",
                           "viewutils_gallery.png"};
    for (int style = 0; style < 3; ++style) {
      ApplyStyle(*view_, f, style);
      // Selecting and changing style may have scrolled the list, so the pictures are taken from
      // the top.
      view_->verticalScrollBar()->setValue(0);
      SaveShot(*page_, QString::fromLatin1(names[style]));
    }

    // The callsign list: one column, captions only, letter groups.
    MakeView(QSize(420, 360));
    view_->SetColumns({{QStringLiteral("Airline Name / Callsign"), 300, false}});
    view_->BeginUpdate();
    // Added first so that it stands above the letters, although its id 27 is the highest.
    AddGroup(view_, QStringLiteral("Other"), 27);
    // Ids 1 to 26 stand for A to Z: k = 3 gives 'A' + 2, which is 'C'.
    for (int k = 1; k <= 26; ++k) AddGroup(view_, QString(QChar(u'A' + k - 1)), k);
    const QStringList lines = {"AAL, American, AMERICAN",         "ACA, Air Canada, AIR CANADA",
                               "BAW, British Airways, SPEEDBIRD", "9W, Jet Airways, JET AIRWAYS",
                               "DLH, Lufthansa, LUFTHANSA",       "dal, Delta, DELTA"};
    for (const QString& line : lines) {
      const int i = view_->ListModel()->AddItem(line);
      const QChar c = line.at(0).toUpper();
      // The upper-case letter minus 64 is its group id: "dal" gives 'D', 68 - 64 = 4. The line
      // starting with "9" is no letter and goes to 27.
      MoveItemToGroup(view_, c >= u'A' && c <= u'Z' ? c.unicode() - 64 : 27, i);
    }
    view_->EndUpdate();
    EnableGroupView(view_, true);
    // Item 1 is the "AAL" line, since "9W" sorts first.
    view_->SelectItem(1);
    SaveShot(*page_, QStringLiteral("viewutils_callsigns.png"));
    // Letters without a line show no header, as empty groups are not shown here. "dal" stands
    // before "DLH" because case is looked at only on a tie.
    QCOMPARE(Rows(*view_), QStringList({"# Other", "9W, Jet Airways, JET AIRWAYS", "# A",
                                        "AAL, American, AMERICAN", "ACA, Air Canada, AIR CANADA",
                                        "# B", "BAW, British Airways, SPEEDBIRD", "# D",
                                        "dal, Delta, DELTA", "DLH, Lufthansa, LUFTHANSA"}));
  }
};

// Supplies main and runs the test slots. The class is declared in a source file, so the moc output
// is included below it.
QTEST_MAIN(GroupedListViewTest)
#include "GroupedListViewTest.moc"
