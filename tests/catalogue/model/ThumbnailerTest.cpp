// The build that leaves uncached thumbnails to the background thumbnailer: the same log and
// dump as the build that makes them, cold, warm and cancelled halfway; the thumbnailer's
// order (wishes first), its stop and the next run going on where it stopped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <regex>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueThumbnails.h"
#include "common/EventLog.h"
#include "fleetgen/FleetGen.h"
#include "thumbs/ThumbLoader.h"
#include "thumbs/ThumbStore.h"
#include "thumbs/Thumbnailer.h"

namespace {

class CancelAfter : public hb::BuildObserver {
 public:
  explicit CancelAfter(int files) : files_(files) {}
  void SetProgress(const QString&, int position, int) override {
    if (files_ >= 0 && position + 1 >= files_) cancelled_ = true;
  }
  bool Cancelled() const override { return cancelled_; }

 private:
  int files_;
  bool cancelled_ = false;
};

struct Built {
  hb::Catalogue catalogue;
  QStringList log;   // without time stamps
  std::string dump;  // GUIDs masked
};

// The cache the builds and thumbnailers of a test use, as the window's (none when null).
std::shared_ptr<hb::thumbs::ThumbStore> g_cache;

// A cancelled build runs in turn: the parallel one may merge a file or two more, differently
// each time (its catalogue is thrown away).
std::unique_ptr<Built> Build(const QString& sim, bool later, int cancelAfter = -1) {
  auto b = std::make_unique<Built>();
  CancelAfter observer(cancelAfter);
  hb::BuildOptions options;
  options.thumbnailsLater = later;
  options.cache = g_cache;
  b->catalogue.Thumbnails = g_cache;
  if (cancelAfter >= 0) options.threads = 1;
  const qsizetype first = hb::Log().LogLines().size();
  hb::BuildDatabase(b->catalogue, QStringList{sim}, observer, options);
  for (qsizetype i = first; i < hb::Log().LogLines().size(); ++i)
    b->log << hb::Log().LogLines()[i].mid(24);
  EXPECT_TRUE(b->catalogue.Database.BuildText());
  for (const std::string& line : b->catalogue.Database.Lines) b->dump += line + "\n";
  static const std::regex guid("\\{[0-9A-F-]{36}\\}");
  b->dump = std::regex_replace(b->dump, guid, "{GUID}");
  return b;
}

std::vector<hb::ThumbnailRecord*> Records(const hb::Catalogue& c) {
  std::vector<hb::ThumbnailRecord*> all;
  for (int a = 0; a < c.Database.ChildCount(); ++a)
    for (int v = 0; v < c.Aircraft(a)->ChildCount(); ++v) all.push_back(c.AirData(a, v));
  return all;
}

std::vector<std::pair<bool, QImage>> Pictures(const hb::Catalogue& c) {
  std::vector<std::pair<bool, QImage>> all;
  for (const hb::ThumbnailRecord* d : Records(c))
    all.emplace_back(d->HasThumbnail, hb::ThumbnailOf(*d));
  return all;
}

// Runs the event loop until done() or the time is up.
bool Spin(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  return done();
}

class ThumbnailerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hb::fleet::Options o;
    o.folder = dir_.filePath("sim").toStdString();
    o.aircraft = 24;
    o.variations = 5;
    o.thumbnails = {{30, 512, 256}, {50, 256, 128}, {20, 0, 0}};
    fleet_ = hb::fleet::Generate(o);
    sim_ = QString::fromStdString(fleet_.simFolder);
    cache_ = dir_.filePath("cache");
    g_cache = hb::thumbs::OpenShared(cache_);
  }
  void TearDown() override {
    EXPECT_TRUE(hb::thumbs::Thumbnailer::WaitForThreads(std::chrono::seconds(10)));
    g_cache.reset();
  }
  // As at the next start: the cache closed (its writes committed) and opened again.
  void Restart() {
    ASSERT_TRUE(hb::thumbs::Thumbnailer::WaitForThreads(std::chrono::seconds(10)));
    g_cache.reset();
    g_cache = hb::thumbs::OpenShared(cache_);
  }

  QTemporaryDir dir_;
  hb::fleet::Result fleet_;
  QString sim_, cache_;
};

TEST_F(ThumbnailerTest, LogAndDumpAreTheWaitingBuildsColdWarmAndCancelledAndSoArePictures) {
  g_cache.reset();
  const auto reference = Build(sim_, false);
  const auto cancelledReference = Build(sim_, false, int(fleet_.cfgFiles.size()) / 2);
  const auto referencePictures = Pictures(reference->catalogue);

  Restart();
  const auto cold = Build(sim_, true);
  // Nothing decoded: every thumbnail file there is left pending, the rest known at once.
  int pending = 0;
  for (const hb::ThumbnailRecord* d : Records(cold->catalogue)) {
    EXPECT_FALSE(d->HasThumbnail);
    pending += d->ThumbnailPending;
    EXPECT_EQ(d->ThumbnailPending, d->Stamp.Exists()) << d->ThumbnailFile.toStdString();
  }
  EXPECT_EQ(std::size_t(pending), cold->catalogue.PendingThumbnails.size());
  EXPECT_EQ(std::size_t(pending), fleet_.thumbnailFiles.size() + fleet_.otherThumbnailFiles.size());
  const auto cancelled = Build(sim_, true, int(fleet_.cfgFiles.size()) / 2);

  hb::CatalogueThumbnails thumbnailer(cold->catalogue, g_cache);
  bool finished = false;
  QObject::connect(&thumbnailer, &hb::CatalogueThumbnails::finished, [&] { finished = true; });
  thumbnailer.Start();
  ASSERT_TRUE(Spin([&] { return finished; }));
  EXPECT_EQ(thumbnailer.Done(), pending);
  EXPECT_EQ(Pictures(cold->catalogue), referencePictures);

  Restart();
  const auto warm = Build(sim_, true);
  // Warm: only the files that are no usable JPEG are looked at again.
  EXPECT_EQ(warm->catalogue.PendingThumbnails.size(), fleet_.otherThumbnailFiles.size());

  for (const Built* b : {cold.get(), warm.get()}) {
    EXPECT_EQ(b->dump, reference->dump);
    EXPECT_EQ(b->log, reference->log);
  }
  EXPECT_EQ(cancelled->dump, cancelledReference->dump);
  EXPECT_EQ(cancelled->log, cancelledReference->log);
}

TEST_F(ThumbnailerTest, WishesAndMakeNowGoFirstAndStopLeavesTheRestForTheNextRun) {
  const auto first = Build(sim_, true);
  const std::vector<hb::ThumbnailRecord*>& pending = first->catalogue.PendingThumbnails;
  ASSERT_GT(pending.size(), 40u);
  // One worker, asked for three records at the end and one in the middle before it starts:
  // those come first, the urgent one before them.
  hb::CatalogueThumbnails thumbnailer(first->catalogue, g_cache, 1);
  QList<QByteArray> wished;
  for (std::size_t i = pending.size() - 3; i < pending.size(); ++i)
    wished << hb::thumbs::KeyFor(pending[i]->ThumbnailFile, pending[i]->Stamp);
  thumbnailer.Prefer(wished);
  hb::ThumbnailRecord* urgent = pending[pending.size() / 2];
  thumbnailer.MakeNow(urgent);
  QList<hb::ThumbnailRecord*> order;
  QList<QImage> pictures;
  QObject::connect(&thumbnailer, &hb::CatalogueThumbnails::made,
                   [&](const QList<hb::ThumbnailRecord*>& made, const QList<QImage>& p) {
                     order << made;
                     pictures << p;
                   });
  thumbnailer.Start();
  ASSERT_TRUE(Spin([&] { return order.size() >= 4; }));
  EXPECT_EQ(order[0], urgent);
  EXPECT_EQ(QList<hb::ThumbnailRecord*>(order.begin() + 1, order.begin() + 4),
            QList<hb::ThumbnailRecord*>({pending[pending.size() - 3], pending[pending.size() - 2],
                                         pending[pending.size() - 1]}));
  // What was asked for comes with its picture, as the list shows it; the rest without.
  for (int i = 0; i < 4; ++i) {
    if (order[i]->HasThumbnail) EXPECT_EQ(pictures[i], hb::ThumbnailOf(*order[i]));
  }
  if (order.size() > 4) EXPECT_TRUE(pictures.back().isNull());
  EXPECT_TRUE(thumbnailer.Running());
  ASSERT_TRUE(Spin([&] { return thumbnailer.Done() > 0; }));
  thumbnailer.Stop();
  EXPECT_FALSE(thumbnailer.Running());
  // Stopped: nothing more reaches the records.
  const int made = int(order.size());
  QCoreApplication::processEvents();
  EXPECT_EQ(order.size(), made);
  int stillPending = 0;
  for (const hb::ThumbnailRecord* d : pending) stillPending += d->ThumbnailPending;
  EXPECT_EQ(stillPending, int(pending.size()) - made);

  // The next start finds what was made in the cache and goes on with the rest (what the
  // stopped workers made after the stop is there too).
  Restart();
  const auto second = Build(sim_, true);
  QSet<QString> again;
  for (const hb::ThumbnailRecord* d : second->catalogue.PendingThumbnails)
    again << d->ThumbnailFile;
  for (const hb::ThumbnailRecord* d : order)
    if (d->HasThumbnail) EXPECT_FALSE(again.contains(d->ThumbnailFile));
  EXPECT_LE(second->catalogue.PendingThumbnails.size(),
            std::size_t(stillPending) + fleet_.otherThumbnailFiles.size());
  hb::CatalogueThumbnails rest(second->catalogue, g_cache);
  bool finished = false;
  QObject::connect(&rest, &hb::CatalogueThumbnails::finished, [&] { finished = true; });
  rest.Start();
  ASSERT_TRUE(Spin([&] { return finished; }));
  Restart();
  const auto third = Build(sim_, true);
  EXPECT_EQ(third->catalogue.PendingThumbnails.size(), fleet_.otherThumbnailFiles.size());
  EXPECT_EQ(Pictures(third->catalogue), Pictures(second->catalogue));
}

TEST_F(ThumbnailerTest, ARecordGivenANewThumbnailMeanwhileKeepsItsOwnVerdict) {
  const auto built = Build(sim_, true);
  hb::ThumbnailRecord* record = built->catalogue.PendingThumbnails.front();
  // Change Thumbnail wrote the file anew and looked at it: the thumbnailer's late result for
  // the old version must not undo that.
  QFile::remove(record->ThumbnailFile);
  hb::LoadThumbnail(*record, g_cache);
  EXPECT_FALSE(record->ThumbnailPending);
  EXPECT_FALSE(record->HasThumbnail);
  hb::CatalogueThumbnails thumbnailer(built->catalogue, g_cache);
  QList<hb::ThumbnailRecord*> made;
  bool finished = false;
  QObject::connect(&thumbnailer, &hb::CatalogueThumbnails::made,
                   [&](const QList<hb::ThumbnailRecord*>& m, const QList<QImage>&) { made << m; });
  QObject::connect(&thumbnailer, &hb::CatalogueThumbnails::finished, [&] { finished = true; });
  thumbnailer.Start();
  ASSERT_TRUE(Spin([&] { return finished; }));
  EXPECT_FALSE(made.contains(record));
  EXPECT_FALSE(record->HasThumbnail);
  EXPECT_EQ(made.size(), thumbnailer.Total());
}

}  // namespace
