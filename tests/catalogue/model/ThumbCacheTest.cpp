// The catalogue build with the thumbnail cache: the same catalogue, log and pictures without a
// cache, cold, warm and with the cache deleted halfway; a matching file is not decoded again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <regex>

#include "catalogue/Catalogue.h"
#include "common/EventLog.h"
#include "fleetgen/FleetGen.h"
#include "thumbs/ThumbStore.h"

namespace {

struct Built {
  hb::Catalogue catalogue;
  QStringList log;   // without time stamps
  std::string dump;  // GUIDs masked: they change with every build
};

// store: the program's thumbnail cache for this build (nullptr: none).
std::unique_ptr<Built> Build(const QString& sim, const QTemporaryDir& dir,
                             const std::shared_ptr<hb::thumbs::ThumbStore>& store) {
  const QString ini = dir.filePath("FSXHangarbook.ini");
  {
    QFile f(ini);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Directories]\r\nDirCount=1\r\nDir0=" + sim.toUtf8() + "\r\n");
  }
  auto b = std::make_unique<Built>();
  const hb::ini::IniFile settings(ini.toStdString());
  hb::BuildObserver observer;
  const qint64 first = hb::Log().LineCount();
  hb::BuildOptions options;
  options.cache = store;
  hb::BuildDatabase(b->catalogue, settings, observer, options);
  for (const QString& line : hb::Log().LinesSince(first)) b->log << line.mid(24);
  EXPECT_TRUE(b->catalogue.Database.BuildText());
  for (const std::string& line : b->catalogue.Database.Lines) b->dump += line + "\n";
  static const std::regex guid("\\{[0-9A-F-]{36}\\}");
  b->dump = std::regex_replace(b->dump, guid, "{GUID}");
  return b;
}

// Every variation's HasThumbnail and picture, in catalogue order.
std::vector<std::pair<bool, QImage>> Pictures(const hb::Catalogue& c,
                                              hb::thumbs::ThumbStore* store) {
  std::vector<std::pair<bool, QImage>> all;
  for (int a = 0; a < c.Database.ChildCount(); ++a)
    for (int v = 0; v < c.Aircraft(a)->ChildCount(); ++v) {
      const hb::ThumbnailRecord* d = c.AirData(a, v);
      all.emplace_back(d->HasThumbnail, hb::ThumbnailOf(*d, store));
    }
  return all;
}

void Overwrite(const std::string& path, const QByteArray& bytes, bool keepTime) {
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  {
    // In place: the inode stays.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    f.write(bytes);
  }
  if (keepTime) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  } else {
    const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, before.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
}

class ThumbCacheBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    hb::fleet::Options o;
    o.folder = dir_.filePath("sim").toStdString();
    o.aircraft = 30;
    o.variations = 4;
    o.thumbnails = {{30, 512, 256}, {50, 256, 128}, {20, 0, 0}};
    fleet_ = hb::fleet::Generate(o);
    sim_ = QString::fromStdString(fleet_.simFolder);
    cache_ = dir_.filePath("cache");
  }
  void TearDown() override {
    hb::SetBuildFaultForTesting({});
    store_.reset();
  }
  // The cache as the program opens it at its start (an empty folder: none); the one open before
  // is closed first, its writes committed.
  void OpenCache(const QString& folder) {
    store_.reset();
    store_ = hb::thumbs::OpenShared(
        folder, [](const QString& line) { hb::WriteLogMessageFromAnyThread(line); });
  }

  QTemporaryDir dir_;
  hb::fleet::Result fleet_;
  QString sim_, cache_;
  std::shared_ptr<hb::thumbs::ThumbStore> store_;
};

TEST_F(ThumbCacheBuild, SameCatalogueLogAndPicturesWithAndWithoutCache) {
  OpenCache(QString());  // no cache at all
  const auto none = Build(sim_, dir_, store_);
  const auto nonePictures = Pictures(none->catalogue, store_.get());

  OpenCache(cache_);
  const auto cold = Build(sim_, dir_, store_);
  const auto coldPictures = Pictures(cold->catalogue, store_.get());
  OpenCache(cache_);  // closed and opened again, as at the next start
  const auto warm = Build(sim_, dir_, store_);
  const auto warmPictures = Pictures(warm->catalogue, store_.get());
  EXPECT_GT(store_->Count(), 0);

  // The cache file deleted while a build runs: the build goes on, the next one starts over.
  const int half = int(fleet_.cfgFiles.size()) / 2;
  int reads = 0;
  const QString file = cache_ + "/" + hb::thumbs::ThumbStore::kFileName;
  hb::SetBuildFaultForTesting([&](const QString&, int section) {
    if (section == -1 && ++reads == half) {
      for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(file + suffix);
    }
  });
  const auto deleted = Build(sim_, dir_, store_);
  hb::SetBuildFaultForTesting({});
  OpenCache(cache_);
  const auto after = Build(sim_, dir_, store_);

  for (const Built* b : {cold.get(), warm.get(), deleted.get(), after.get()}) {
    EXPECT_EQ(b->dump, none->dump);
    EXPECT_EQ(b->log, none->log);
    EXPECT_EQ(b->catalogue.AircraftFiles, none->catalogue.AircraftFiles);
  }
  EXPECT_EQ(coldPictures, nonePictures);
  EXPECT_EQ(warmPictures, nonePictures);
  EXPECT_EQ(Pictures(deleted->catalogue, store_.get()), nonePictures);
  EXPECT_EQ(Pictures(after->catalogue, store_.get()), nonePictures);
  int with = 0;
  for (const auto& p : nonePictures) with += p.first;
  EXPECT_EQ(with, int(fleet_.thumbnailFiles.size()));
}

TEST_F(ThumbCacheBuild, MatchingFilesComeFromTheCacheOthersAreDecodedAgain) {
  OpenCache(cache_);
  Build(sim_, dir_, store_);
  ASSERT_GE(fleet_.thumbnailFiles.size(), 5u);
  const std::string& sameStamp = fleet_.thumbnailFiles[0];
  const std::string& newTime = fleet_.thumbnailFiles[1];
  const std::string& newSize = fleet_.thumbnailFiles[2];
  const std::string& deleted = fleet_.thumbnailFiles[3];
  const std::string& inPlace = fleet_.thumbnailFiles[4];
  auto size = [](const std::string& p) { return QFile(QString::fromStdString(p)).size(); };
  // An entry for the file as it stands is taken without reading the file: one put there with
  // another picture is what shows.
  const QByteArray planted = hb::fleet::MakeJpeg(300, 150, 77);
  store_->Put(
      sameStamp, hb::thumbs::StampOf(sameStamp),
      hb::thumbs::MakeCompact({planted.constData(), std::size_t(planted.size())}));
  store_->Flush();
  // Garbage written in place with the old size and time put back: the change time tells.
  Overwrite(inPlace, QByteArray(size(inPlace), 'x'), true);
  // Same size, new time: decoded again, and now found broken.
  Overwrite(newTime, QByteArray(size(newTime), 'x'), false);
  // Same time, new size: decoded again, the new picture shown.
  const QByteArray other = hb::fleet::MakeJpeg(300, 100, 99);
  ASSERT_NE(other.size(), size(newSize));
  Overwrite(newSize, other, true);
  QFile::remove(QString::fromStdString(deleted));

  OpenCache(cache_);
  const auto b = Build(sim_, dir_, store_);
  std::map<std::string, const hb::ThumbnailRecord*> byFile;
  for (int a = 0; a < b->catalogue.Database.ChildCount(); ++a)
    for (int v = 0; v < b->catalogue.Aircraft(a)->ChildCount(); ++v) {
      const hb::ThumbnailRecord* d = b->catalogue.AirData(a, v);
      byFile[d->ThumbnailFile.toStdString()] = d;
    }
  ASSERT_TRUE(byFile.count(sameStamp) && byFile.count(newTime) && byFile.count(newSize) &&
              byFile.count(deleted) && byFile.count(inPlace));
  EXPECT_TRUE(byFile[sameStamp]->HasThumbnail);
  EXPECT_EQ(hb::ThumbnailOf(*byFile[sameStamp], store_.get()), hb::DecodeThumbnail(planted));
  EXPECT_FALSE(byFile[inPlace]->HasThumbnail);
  EXPECT_FALSE(byFile[newTime]->HasThumbnail);
  EXPECT_TRUE(byFile[newSize]->HasThumbnail);
  EXPECT_EQ(hb::ThumbnailOf(*byFile[newSize], store_.get()), hb::DecodeThumbnail(other));
  EXPECT_FALSE(byFile[deleted]->HasThumbnail);
  EXPECT_EQ(hb::ThumbnailOf(*byFile[deleted], store_.get()).cacheKey(), hb::PlaceholderThumbnail().cacheKey());

  // A new thumbnail written later (as the detail page does): LoadThumbnail updates the entry.
  hb::ThumbnailRecord* changed = const_cast<hb::ThumbnailRecord*>(byFile[newTime]);
  const QByteArray fresh = hb::fleet::MakeJpeg(640, 320, 5);
  Overwrite(newTime, fresh, false);
  hb::LoadThumbnail(*changed, store_);
  EXPECT_TRUE(changed->HasThumbnail);
  EXPECT_EQ(hb::ThumbnailOf(*changed, store_.get()), hb::DecodeThumbnail(fresh));
  store_->Flush();
  EXPECT_TRUE(store_->Fetch(newTime, changed->Stamp));
}

// Entries spoilt behind the program's back (a hostile or damaged cache file), each in its own
// way: the build and the list decode the file again, mend the entry and say so once.
TEST_F(ThumbCacheBuild, EntriesThatDoNotShowAreDecodedAgainAndMended) {
  OpenCache(cache_);
  Build(sim_, dir_, store_);
  OpenCache(QString());  // closed: the file is changed from outside
  const QByteArray small = hb::fleet::MakeJpeg(90, 45, 3);  // a JPEG, not of 180 x 90
  struct Case {
    const char* name;
    std::string sql;  // ?1: the thumbnail's path
    QByteArray blob;  // ?2
  };
  const std::string id = "(SELECT id FROM keys WHERE path = ?1)";
  const Case cases[] = {
      {"garbage", "UPDATE thumbs SET data = ?2 WHERE id = " + id, QByteArray(5000, 'x')},
      {"another size", "UPDATE thumbs SET data = ?2 WHERE id = " + id, small},
      {"no data", "DELETE FROM thumbs WHERE id = " + id, {}},
      {"empty data", "UPDATE thumbs SET data = ?2 WHERE id = " + id, QByteArray("")},
      {"not usable", "UPDATE keys SET usable = 0 WHERE path = ?1", {}},
  };
  ASSERT_GE(fleet_.thumbnailFiles.size(), std::size(cases));
  {
    sqlite3* db = nullptr;
    const QString file = cache_ + "/" + hb::thumbs::ThumbStore::kFileName;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      sqlite3_stmt* q = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, cases[i].sql.c_str(), -1, &q, nullptr), SQLITE_OK);
      const std::string& path = fleet_.thumbnailFiles[i];
      sqlite3_bind_blob(q, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(q, 2, cases[i].blob.constData(), int(cases[i].blob.size()),
                        SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(q), SQLITE_DONE) << cases[i].name;
      EXPECT_EQ(sqlite3_changes(db), 1) << cases[i].name;
      sqlite3_finalize(q);
    }
    sqlite3_close(db);
  }
  auto mendLines = [] {
    QCoreApplication::processEvents();  // what the workers handed to this thread
    return hb::Log().LogLines().filter("could not be used, decoded again").size();
  };
  const qsizetype linesBefore = mendLines();
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    OpenCache(cache_);
    const auto b = Build(sim_, dir_, store_);
    std::map<std::string, const hb::ThumbnailRecord*> byFile;
    for (int a = 0; a < b->catalogue.Database.ChildCount(); ++a)
      for (int v = 0; v < b->catalogue.Aircraft(a)->ChildCount(); ++v) {
        const hb::ThumbnailRecord* d = b->catalogue.AirData(a, v);
        byFile[d->ThumbnailFile.toStdString()] = d;
      }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::string& path = fleet_.thumbnailFiles[i];
      ASSERT_TRUE(byFile.count(path));
      EXPECT_TRUE(byFile[path]->HasThumbnail) << cases[i].name;
      QFile picture(QString::fromStdString(path));
      ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
      EXPECT_EQ(hb::ThumbnailOf(*byFile[path], store_.get()), hb::DecodeThumbnail(picture.readAll()))
          << cases[i].name;
    }
    // Once for the run, naming the first file; the next start finds every entry mended.
    EXPECT_EQ(mendLines(), linesBefore + 1);
  }
}

}  // namespace
