// The catalogue build with the thumbnail cache: the same catalogue, log and pictures without a
// cache, cold, warm and with the cache deleted halfway; a matching file is not decoded again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

std::unique_ptr<Built> Build(const QString& sim, const QTemporaryDir& dir) {
  const QString ini = dir.filePath("FSXHangarbook.ini");
  {
    QFile f(ini);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Directories]\r\nDirCount=1\r\nDir0=" + sim.toUtf8() + "\r\n");
  }
  auto b = std::make_unique<Built>();
  const hb::ini::IniFile settings(ini.toStdString());
  hb::BuildObserver observer;
  const qsizetype first = hb::Log().LogLines().size();
  hb::BuildDatabase(b->catalogue, settings, observer, {});
  for (qsizetype i = first; i < hb::Log().LogLines().size(); ++i)
    b->log << hb::Log().LogLines()[i].mid(24);
  EXPECT_TRUE(b->catalogue.Database.BuildText());
  for (const std::string& line : b->catalogue.Database.Lines) b->dump += line + "\n";
  static const std::regex guid("\\{[0-9A-F-]{36}\\}");
  b->dump = std::regex_replace(b->dump, guid, "{GUID}");
  return b;
}

// Every variation's HasThumbnail and picture, in catalogue order.
std::vector<std::pair<bool, QImage>> Pictures(const hb::Catalogue& c) {
  std::vector<std::pair<bool, QImage>> all;
  for (int a = 0; a < c.Database.ChildCount(); ++a)
    for (int v = 0; v < c.Aircraft(a)->ChildCount(); ++v) {
      const hb::TAirData* d = c.AirData(a, v);
      all.emplace_back(d->HasThumbnail, hb::ThumbnailOf(*d));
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
    hb::thumbs::ResetCacheFolder();
  }

  QTemporaryDir dir_;
  hb::fleet::Result fleet_;
  QString sim_, cache_;
};

TEST_F(ThumbCacheBuild, SameCatalogueLogAndPicturesWithAndWithoutCache) {
  hb::thumbs::SetCacheFolder(QString());  // no cache at all
  const auto none = Build(sim_, dir_);
  const auto nonePictures = Pictures(none->catalogue);

  hb::thumbs::SetCacheFolder(cache_);
  const auto cold = Build(sim_, dir_);
  const auto coldPictures = Pictures(cold->catalogue);
  hb::thumbs::SetCacheFolder(cache_);  // closed and opened again, as at the next start
  const auto warm = Build(sim_, dir_);
  const auto warmPictures = Pictures(warm->catalogue);
  EXPECT_GT(hb::thumbs::SharedStore()->Count(), 0);

  // The cache file deleted while a build runs: the build goes on, the next one starts over.
  const int half = int(fleet_.cfgFiles.size()) / 2;
  int reads = 0;
  const QString file = cache_ + "/" + hb::thumbs::ThumbStore::kFileName;
  hb::SetBuildFaultForTesting([&](const QString&, int section) {
    if (section == -1 && ++reads == half) {
      for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(file + suffix);
    }
  });
  const auto deleted = Build(sim_, dir_);
  hb::SetBuildFaultForTesting({});
  hb::thumbs::SetCacheFolder(cache_);
  const auto after = Build(sim_, dir_);

  for (const Built* b : {cold.get(), warm.get(), deleted.get(), after.get()}) {
    EXPECT_EQ(b->dump, none->dump);
    EXPECT_EQ(b->log, none->log);
    EXPECT_EQ(b->catalogue.AircraftFiles, none->catalogue.AircraftFiles);
  }
  EXPECT_EQ(coldPictures, nonePictures);
  EXPECT_EQ(warmPictures, nonePictures);
  EXPECT_EQ(Pictures(deleted->catalogue), nonePictures);
  EXPECT_EQ(Pictures(after->catalogue), nonePictures);
  int with = 0;
  for (const auto& p : nonePictures) with += p.first;
  EXPECT_EQ(with, int(fleet_.thumbnailFiles.size()));
}

TEST_F(ThumbCacheBuild, MatchingFilesComeFromTheCacheOthersAreDecodedAgain) {
  hb::thumbs::SetCacheFolder(cache_);
  Build(sim_, dir_);
  ASSERT_GE(fleet_.thumbnailFiles.size(), 4u);
  const std::string& sameStamp = fleet_.thumbnailFiles[0];
  const std::string& newTime = fleet_.thumbnailFiles[1];
  const std::string& newSize = fleet_.thumbnailFiles[2];
  const std::string& deleted = fleet_.thumbnailFiles[3];
  auto size = [](const std::string& p) { return QFile(QString::fromStdString(p)).size(); };
  // Garbage with the size, time and inode of the old picture: the cache's verdict stands, so
  // the file was not read.
  Overwrite(sameStamp, QByteArray(size(sameStamp), 'x'), true);
  // Same size, new time: decoded again, and now found broken.
  Overwrite(newTime, QByteArray(size(newTime), 'x'), false);
  // Same time, new size: decoded again, the new picture shown.
  const QByteArray other = hb::fleet::MakeJpeg(300, 100, 99);
  ASSERT_NE(other.size(), size(newSize));
  Overwrite(newSize, other, true);
  QFile::remove(QString::fromStdString(deleted));

  hb::thumbs::SetCacheFolder(cache_);
  const auto b = Build(sim_, dir_);
  std::map<std::string, const hb::TAirData*> byFile;
  for (int a = 0; a < b->catalogue.Database.ChildCount(); ++a)
    for (int v = 0; v < b->catalogue.Aircraft(a)->ChildCount(); ++v) {
      const hb::TAirData* d = b->catalogue.AirData(a, v);
      byFile[d->ThumbnailFile.toStdString()] = d;
    }
  ASSERT_TRUE(byFile.count(sameStamp) && byFile.count(newTime) && byFile.count(newSize) &&
              byFile.count(deleted));
  EXPECT_TRUE(byFile[sameStamp]->HasThumbnail);
  EXPECT_FALSE(byFile[newTime]->HasThumbnail);
  EXPECT_TRUE(byFile[newSize]->HasThumbnail);
  EXPECT_EQ(hb::ThumbnailOf(*byFile[newSize]), hb::DecodeThumbnail(other));
  EXPECT_FALSE(byFile[deleted]->HasThumbnail);
  EXPECT_EQ(hb::ThumbnailOf(*byFile[deleted]).cacheKey(), hb::PlaceholderThumbnail().cacheKey());

  // A new thumbnail written later (as the detail page does): LoadThumbnail updates the entry.
  hb::TAirData* changed = const_cast<hb::TAirData*>(byFile[newTime]);
  const QByteArray fresh = hb::fleet::MakeJpeg(640, 320, 5);
  Overwrite(newTime, fresh, false);
  hb::LoadThumbnail(*changed);
  EXPECT_TRUE(changed->HasThumbnail);
  EXPECT_EQ(hb::ThumbnailOf(*changed), hb::DecodeThumbnail(fresh));
  hb::thumbs::SharedStore()->Flush();
  EXPECT_TRUE(hb::thumbs::SharedStore()->Fetch(newTime, changed->Stamp));
}

}  // namespace
