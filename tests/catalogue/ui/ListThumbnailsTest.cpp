// The aircraft list while the background thumbnailer works: tiles not made yet show the
// "being made" placeholder, the visible ones are made first (also after a scroll), and each
// arrives as its picture, or as the plain placeholder when its file gave none.
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueThumbnails.h"
#include "fleetgen/FleetGen.h"
#include "thumbs/ThumbStore.h"
#include "thumbs/Thumbnailer.h"
#include "catalogue/AircraftList.h"
#include "common/GroupedListView.h"

using namespace hb;

class ListThumbnailsTest : public QObject {
  Q_OBJECT

 private:
  // The records of the tiles on screen whose picture is still being made.
  QSet<ThumbnailRecord*> Visible(GroupedListView& view) {
    QSet<ThumbnailRecord*> records;
    GroupedListModel* m = view.ListModel();
    const QRect area = view.viewport()->rect();
    for (int y = area.top(); y <= area.bottom(); y += 8) {
      for (int x = area.left(); x <= area.right(); x += 16) {
        const QModelIndex i = view.indexAt(QPoint(x, y));
        if (!i.isValid() || m->IsHeaderRow(i.row())) continue;
        const NodeRef ref = m->ItemRef(m->ItemOfRow(i.row()));
        ThumbnailRecord* d = catalogue_.AirData(ref.SectionIndex, ref.VariationIndex);
        if (d && d->ThumbnailPending) records << d;
      }
    }
    return records;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    fleet::Options o;
    o.folder = dir_.filePath(QStringLiteral("sim")).toStdString();
    o.aircraft = 60;
    o.variations = 5;
    o.thumbnails = {{80, 1024, 512}, {20, 0, 0}};  // the quirks add files that are no JPEG
    fleet_ = fleet::Generate(o);
    catalogue_.Thumbnails = thumbs::OpenShared(dir_.filePath(QStringLiteral("cache")));
    BuildObserver quiet;
    BuildOptions later;
    later.thumbnailsLater = true;
    later.cache = catalogue_.Thumbnails;
    BuildDatabase(catalogue_, QStringList{QString::fromStdString(fleet_.simFolder)}, quiet, later);
    QVERIFY(catalogue_.PendingThumbnails.size() > 200);
  }
  void cleanupTestCase() {
    QVERIFY(thumbs::Thumbnailer::WaitForThreads(std::chrono::seconds(10)));
    catalogue_.Thumbnails.reset();
  }

  void visibleTilesFirstAndEachArrivesAsItsPicture() {
    GroupedListView view;
    view.resize(1000, 800);
    AircraftList list(&view, catalogue_);
    CatalogueThumbnails thumbnailer(catalogue_, catalogue_.Thumbnails, 1);
    list.SetThumbnailer(&thumbnailer);
    list.ShowAll();
    list.SetListStyle(2);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    view.viewport()->repaint();  // the paint asks for what it shows

    // Not made yet: the marked placeholder, distinct from the one of "no thumbnail".
    const GroupedListModel* m = view.ListModel();
    QVERIFY(PendingThumbnail() != PlaceholderThumbnail());
    for (int i = 0; i < m->ItemCount(); ++i) {
      const NodeRef ref = m->ItemRef(i);
      const ThumbnailRecord* d = catalogue_.AirData(ref.SectionIndex, ref.VariationIndex);
      QCOMPARE(list.AirIcons()->At(ref.ImageIndex) == PendingThumbnail(), d->ThumbnailPending);
    }

    QList<ThumbnailRecord*> order;
    connect(&thumbnailer, &CatalogueThumbnails::made, this,
            [&](const QList<ThumbnailRecord*>& made, const QList<QImage>&) { order << made; });
    const QSet<ThumbnailRecord*> middle = Visible(view);
    QVERIFY(middle.size() >= 6);
    thumbnailer.Start();
    // The screen in the middle before the rest (the one worker may have begun one other).
    QVERIFY(QTest::qWaitFor([&] { return order.size() >= middle.size() + 1; }, 10000));
    QSet<ThumbnailRecord*> first(order.begin(), order.begin() + middle.size() + 1);
    QVERIFY2(first.contains(middle), "the visible tiles came after others");

    // A scroll moves the queue: the end of the list next. What the worker made before it saw
    // the new wish may still be on its way (results come in batches): a few, not the rest.
    bar->setValue(bar->maximum());
    view.viewport()->repaint();
    QSet<ThumbnailRecord*> end = Visible(view);
    for (ThumbnailRecord* d : order) end.remove(d);
    const qsizetype before = order.size();
    auto endMade = [&] {
      for (ThumbnailRecord* d : end)
        if (d->ThumbnailPending) return false;
      return true;
    };
    QVERIFY(QTest::qWaitFor(endMade, 10000));
    QVERIFY2(order.size() - before <= end.size() + 30, "the tiles scrolled to came late");
    QVERIFY(thumbnailer.Running());

    // Every tile ends as its picture, or as the plain placeholder.
    QVERIFY(QTest::qWaitFor([&] { return !thumbnailer.Running(); }, 30000));
    int usable = 0, unusable = 0;
    for (int i = 0; i < m->ItemCount(); ++i) {
      const NodeRef ref = m->ItemRef(i);
      const ThumbnailRecord* d = catalogue_.AirData(ref.SectionIndex, ref.VariationIndex);
      QVERIFY(!d->ThumbnailPending);
      ImageSource* source = list.Thumbnails();
      const QByteArray key = list.AirIcons()->KeyAt(ref.ImageIndex);
      QVERIFY(!source->Pending(key) || key.isEmpty());
      if (!d->Stamp.Exists()) continue;
      if (d->HasThumbnail) {
        ++usable;
        source->Want({key}, {});
        QVERIFY(QTest::qWaitFor([&] { return !source->Find(key).isNull(); }, 5000));
        QCOMPARE(list.AirIcons()->At(ref.ImageIndex), ThumbnailOf(*d, catalogue_.Thumbnails.get()));
      } else {
        ++unusable;
        QCOMPARE(list.AirIcons()->At(ref.ImageIndex), PlaceholderThumbnail());
      }
    }
    QCOMPARE(usable, int(fleet_.thumbnailFiles.size()));
    QCOMPARE(unusable, int(fleet_.otherThumbnailFiles.size()));
  }

 private:
  QTemporaryDir dir_;
  fleet::Result fleet_;
  Catalogue catalogue_;
};

QTEST_MAIN(ListThumbnailsTest)
#include "ListThumbnailsTest.moc"
