// The thumbnail decoder, the cache on disk and the in-memory loader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <thread>

#include "fleetgen/FleetGen.h"
#include "thumbs/ThumbDecode.h"
#include "thumbs/ThumbLoader.h"
#include "thumbs/ThumbStore.h"

namespace t = hb::thumbs;

namespace {

std::string_view View(const QByteArray& b) { return {b.constData(), std::size_t(b.size())}; }

// The JPEG with its frame header claiming another size (the scan data stays as it was).
QByteArray ClaimSize(QByteArray jpeg, int width, int height) {
  for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
    const uchar m = uchar(jpeg[i + 1]);
    if (uchar(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
      jpeg[i + 5] = char(height >> 8);
      jpeg[i + 6] = char(height & 0xFF);
      jpeg[i + 7] = char(width >> 8);
      jpeg[i + 8] = char(width & 0xFF);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// The picture as a CMYK JPEG (as print shops leave them).
QByteArray Cmyk(const QByteArray& jpeg) {
  const QImage rgb = QImage::fromData(jpeg).convertToFormat(QImage::Format_RGB32);
  std::vector<unsigned char> inks(std::size_t(rgb.width()) * std::size_t(rgb.height()) * 4);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = rgb.pixel(x, y);
      unsigned char* o = &inks[(std::size_t(y) * std::size_t(rgb.width()) + std::size_t(x)) * 4];
      o[0] = uchar(qRed(p));  // inverted inks with full black: Adobe's way
      o[1] = uchar(qGreen(p));
      o[2] = uchar(qBlue(p));
      o[3] = 255;
    }
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(h, inks.data(), rgb.width(), 0, rgb.height(), TJPF_CMYK, &out, &size,
                        TJSAMP_444, 90, 0),
            0);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  tjFree(out);
  tjDestroy(h);
  return bytes;
}

// The picture coded again by TurboJPEG with the given chroma subsampling (grey included).
QByteArray Recode(const QImage& picture, int subsamp, int quality = 90) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(h, rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(),
                        TJPF_BGRX, &out, &size, subsamp, quality, 0),
            0);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  tjFree(out);
  tjDestroy(h);
  return bytes;
}

// Mean absolute difference of two pictures of one size, per channel, the worst channel.
double MeanDifference(const QImage& a, const QImage& b) {
  double sum[3] = {};
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum[0] += std::abs(qRed(p) - qRed(q));
      sum[1] += std::abs(qGreen(p) - qGreen(q));
      sum[2] += std::abs(qBlue(p) - qBlue(q));
    }
  return *std::max_element(sum, sum + 3) / (a.width() * a.height());
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A picture of the public test suites in the fixtures folder (see its README).
QByteArray Fixture(const QString& name) {
  QFile f(QStringLiteral(HB_JPEG_FIXTURES "/") + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  return f.readAll();
}

QStringList Fixtures(const char* pattern) {
  return QDir(QStringLiteral(HB_JPEG_FIXTURES)).entryList({pattern}, QDir::Files, QDir::Name);
}

struct LogLines {
  QStringList lines;
  t::LogFunction Fn() {
    return [this](const QString& l) { lines << l; };
  }
};

}  // namespace

// One copy of CopiesStartedAtOnceShareANewCache: says it is ready, waits for the signal file,
// opens the cache, writes an entry, and prints what the cache logged (nothing, when all is well).
int RunCacheCopy(const QString& folder, const QString& go, const QString& name) {
  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0; i < 20000 && !QFile::exists(go); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  LogLines log;
  auto store = t::ThumbStore::Open(folder, log.Fn());
  if (store) {
    store->Put("/copy/" + name.toStdString(), {1, 2, 3}, QByteArray());
    store->Flush();
  }
  for (const QString& line : log.lines) std::printf("%s\n", qPrintable(line));
  return store ? 0 : 1;
}

TEST(ThumbDecode, SizesAndRefusals) {
  const QByteArray jpeg = hb::fleet::MakeJpeg(1024, 512, 1);
  struct Case {
    const char* name;
    QByteArray bytes;
    bool usable;
  };
  const Case cases[] = {
      {"wide", jpeg, true},
      {"exactly the size", hb::fleet::MakeJpeg(180, 90, 2), true},
      {"smaller: stretched up", hb::fleet::MakeJpeg(90, 30, 3), true},
      {"odd size", hb::fleet::MakeJpeg(333, 77, 4), true},
      {"CMYK", Cmyk(hb::fleet::MakeJpeg(256, 128, 5)), true},
      {"truncated", jpeg.left(jpeg.size() / 2), false},
      {"end marker missing", jpeg.left(jpeg.size() - 2), false},
      {"header only", jpeg.left(200), false},
      {"45000 x 45000 claimed", ClaimSize(jpeg, 45000, 45000), false},
      {"8193 wide claimed", ClaimSize(jpeg, 8193, 512), false},
      {"text", QByteArray("no picture"), false},
      {"empty", QByteArray(), false},
  };
  for (const Case& c : cases) {
    QElapsedTimer timer;
    timer.start();
    const QImage picture = t::DecodeJpeg(View(c.bytes));
    EXPECT_EQ(!picture.isNull(), c.usable) << c.name;
    // A huge claim is refused by its header, not decoded (that took seconds a file).
    EXPECT_LT(timer.elapsed(), 500) << c.name;
    const QByteArray compact = t::MakeCompact(View(c.bytes));
    EXPECT_EQ(!compact.isEmpty(), c.usable) << c.name;
    if (!c.usable) continue;
    EXPECT_EQ(picture.size(), QSize(180, 90)) << c.name;
    const QImage shown = t::Expand(compact);
    EXPECT_EQ(shown.size(), QSize(180, 90)) << c.name;
    EXPECT_EQ(shown.format(), QImage::Format_RGB32) << c.name;
    EXPECT_LT(compact.size(), 16 * 1024) << c.name;
    // The compact form shows what was decoded (resampled its own way: grain differs a little).
    EXPECT_LT(MeanDifference(picture, shown), 8.0) << c.name;
  }
  EXPECT_TRUE(t::Expand(QByteArray("broken")).isNull());
  // CMYK shows its colours, not the inks.
  const QByteArray rgb = hb::fleet::MakeJpeg(256, 128, 5);
  const QColor a = t::DecodeJpeg(View(rgb)).pixelColor(90, 45);
  const QColor b = t::DecodeJpeg(View(Cmyk(rgb))).pixelColor(90, 45);
  EXPECT_LT(
      std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()),
      30);
}

// Real pictures libjpeg-turbo refuses (12-bit, lossless, zero height, oversized, damaged
// Huffman tables, a bad component) before every good one on one thread: each good one comes
// out as it does on a thread of its own. A handle that saw an error once refused every later
// picture, from the file and from the cache.
TEST(ThumbDecode, ABrokenPictureSpoilsNoneAfterIt) {
  const QStringList badNames = Fixtures("bad-*.jpg"), goodNames = Fixtures("good-*.jpg");
  ASSERT_GE(badNames.size(), 5);
  ASSERT_GE(goodNames.size(), 3);
  std::vector<QByteArray> good, alone;
  for (const QString& name : goodNames) {
    good.push_back(Fixture(name));
    // New handles: what a picture gives with no other picture before it.
    std::thread([&] { alone.push_back(t::MakeCompact(View(good.back()))); }).join();
    EXPECT_FALSE(alone.back().isEmpty()) << name.toStdString();
  }
  for (const QString& name : badNames) {
    const QByteArray bad = Fixture(name);
    for (std::size_t g = 0; g < good.size(); ++g) {
      SCOPED_TRACE(name.toStdString() + " before " + goodNames[qsizetype(g)].toStdString());
      EXPECT_TRUE(t::MakeCompact(View(bad)).isEmpty());
      EXPECT_EQ(t::MakeCompact(View(good[g])), alone[g]);
      EXPECT_TRUE(t::DecodeJpeg(View(bad)).isNull());
      EXPECT_FALSE(t::DecodeJpeg(View(good[g])).isNull());
      // A broken form from the cache, then a good one.
      EXPECT_TRUE(t::Expand(bad).isNull());
      EXPECT_FALSE(t::Expand(alone[g]).isNull());
    }
  }
}

// A CMYK JPEG sampled 2 x 2, whose header TurboJPEG cannot name a subsampling for, shows what
// Qt's own reader shows.
TEST(ThumbDecode, CmykOfUnnamedSubsampling) {
  const QByteArray cmyk = Fixture("good-cmyk-2x2.jpg");
  const QImage picture = t::DecodeJpeg(View(cmyk));
  ASSERT_EQ(picture.size(), QSize(180, 90));
  const QImage qt = QImage::fromData(cmyk)
                        .convertToFormat(QImage::Format_RGB32)
                        .scaled(180, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  ASSERT_FALSE(qt.isNull());
  EXPECT_LT(MeanDifference(picture, qt), 6.0);
  EXPECT_LT(MeanDifference(t::Expand(t::MakeCompact(View(cmyk))), qt), 8.0);
}

// The compact form is made from the YCbCr planes: whatever the source's subsampling, it
// shows what the picture shows through RGB (DecodeJpeg then Compact).
TEST(ThumbDecode, PlanesShowWhatRgbShows) {
  const QImage photo = QImage::fromData(hb::fleet::MakeJpeg(1024, 512, 11));
  const QImage small = QImage::fromData(hb::fleet::MakeJpeg(256, 128, 12));
  const QImage odd = QImage::fromData(hb::fleet::MakeJpeg(333, 77, 13));
  const QImage tall = QImage::fromData(hb::fleet::MakeJpeg(180, 2000, 14));
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"4:2:0", Recode(photo, TJSAMP_420)},
      {"4:2:2", Recode(photo, TJSAMP_422)},
      {"4:4:4", Recode(small, TJSAMP_444)},
      {"4:4:0", Recode(small, TJSAMP_440)},
      {"4:1:1", Recode(odd, TJSAMP_411)},
      {"grey", Recode(photo, TJSAMP_GRAY)},
      {"grey, small", Recode(odd, TJSAMP_GRAY)},
      {"far taller", Recode(tall, TJSAMP_420)},
      {"enlarged", Recode(photo.scaled(100, 60), TJSAMP_420)},
      {"odd size, scaled", Recode(photo.scaled(1001, 487), TJSAMP_420)},
  };
  for (const Case& c : cases) {
    const QImage rgb = t::Expand(t::Compact(t::DecodeJpeg(View(c.bytes))));
    const QImage planes = t::Expand(t::MakeCompact(View(c.bytes)));
    ASSERT_EQ(planes.size(), QSize(180, 90)) << c.name;
    ASSERT_EQ(planes.format(), QImage::Format_RGB32) << c.name;
    EXPECT_LT(MeanDifference(rgb, planes), 3.0) << c.name;
    // Damage is refused as through RGB.
    EXPECT_TRUE(t::MakeCompact(View(c.bytes.left(c.bytes.size() * 2 / 3))).isEmpty()) << c.name;
  }
  // A flat colour comes out that colour, to the edges.
  for (const int subsamp : {TJSAMP_420, TJSAMP_422, TJSAMP_444, TJSAMP_GRAY}) {
    QImage flat(300, 140, QImage::Format_RGB32);
    flat.fill(subsamp == TJSAMP_GRAY ? QColor(90, 90, 90) : QColor(200, 40, 120));
    const QImage shown = t::Expand(t::MakeCompact(View(Recode(flat, subsamp))));
    ASSERT_EQ(shown.size(), QSize(180, 90)) << subsamp;
    for (const QPoint p : {QPoint(0, 0), QPoint(90, 45), QPoint(179, 89)}) {
      const QColor a = flat.pixelColor(0, 0), b = shown.pixelColor(p);
      EXPECT_LE(std::abs(a.red() - b.red()), 3) << subsamp;
      EXPECT_LE(std::abs(a.green() - b.green()), 3) << subsamp;
      EXPECT_LE(std::abs(a.blue() - b.blue()), 3) << subsamp;
    }
  }
}

class ThumbStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString folder_ = dir_.filePath("cache");
  LogLines log_;

  std::unique_ptr<t::ThumbStore> Open() { return t::ThumbStore::Open(folder_, log_.Fn()); }
  QString File() const { return folder_ + "/" + t::ThumbStore::kFileName; }
};

TEST_F(ThumbStoreTest, HitMissAndChangedFiles) {
  const QByteArray compact = t::MakeCompact(View(hb::fleet::MakeJpeg(400, 200, 7)));
  const t::FileStamp stamp{1000, 1'700'000'000'123'456'789, 42};
  {
    auto store = Open();
    ASSERT_TRUE(store);
    store->BeginBuild();
    EXPECT_FALSE(store->Lookup("/a/thumbnail.jpg", stamp));  // miss
    store->Put("/a/thumbnail.jpg", stamp, compact);
    store->Put("/b/thumbnail.jpg", stamp, QByteArray());  // no usable JPEG
    // Queued writes are found at once, before the writer commits them.
    EXPECT_EQ(store->Fetch("/a/thumbnail.jpg", stamp), compact);
    store->EndBuild();
  }
  auto store = Open();
  ASSERT_TRUE(store);
  store->BeginBuild();
  EXPECT_EQ(store->Lookup("/a/thumbnail.jpg", stamp), std::optional<bool>(true));
  EXPECT_EQ(store->Lookup("/b/thumbnail.jpg", stamp), std::optional<bool>(false));
  struct Changed {
    const char* name;
    t::FileStamp stamp;
  };
  const Changed changed[] = {
      {"same size, new time", {1000, stamp.mtimeNs + 1, 42}},
      {"same time, new size", {1001, stamp.mtimeNs, 42}},
      {"another inode", {1000, stamp.mtimeNs, 43}},
  };
  for (const Changed& c : changed) {
    EXPECT_FALSE(store->Lookup("/a/thumbnail.jpg", c.stamp)) << c.name;
    EXPECT_FALSE(store->Fetch("/a/thumbnail.jpg", c.stamp)) << c.name;
  }
  EXPECT_FALSE(store->Lookup("/A/thumbnail.jpg", stamp));  // the path as found, letter case too
  store->EndBuild();
  EXPECT_EQ(store->Fetch("/a/thumbnail.jpg", stamp), compact);
  EXPECT_EQ(store->Fetch("/b/thumbnail.jpg", stamp), QByteArray());
  // A new version replaces the old entry.
  store->Put("/a/thumbnail.jpg", changed[0].stamp, QByteArray());
  store->Flush();
  EXPECT_FALSE(store->Fetch("/a/thumbnail.jpg", stamp));
  EXPECT_EQ(store->Fetch("/a/thumbnail.jpg", changed[0].stamp), QByteArray());
  EXPECT_EQ(store->Count(), 2);
  EXPECT_TRUE(log_.lines.isEmpty());
}

TEST_F(ThumbStoreTest, EntriesUnseenForFiveBuildsArePruned) {
  auto store = Open();
  ASSERT_TRUE(store);
  const t::FileStamp stamp{1, 2, 3};
  store->BeginBuild();
  store->Put("/kept", stamp, QByteArray());
  store->Put("/dropped", stamp, QByteArray());
  store->EndBuild();
  for (int build = 1; build <= t::ThumbStore::kKeepBuilds; ++build) {
    store->BeginBuild();
    EXPECT_TRUE(store->Lookup("/kept", stamp));
    store->EndBuild();
    store->Flush();
    // Unseen in the last builds: kept until it has missed kKeepBuilds of them.
    EXPECT_EQ(bool(store->Fetch("/dropped", stamp)), build < t::ThumbStore::kKeepBuilds) << build;
  }
  EXPECT_EQ(store->Count(), 1);
}

TEST_F(ThumbStoreTest, DamagedOrForeignFileIsMovedAsideAndRebuilt) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  QByteArray foreign;
  {
    // A real SQLite file, but not ours.
    QTemporaryDir other;
    {
      auto s = t::ThumbStore::Open(other.path());
      ASSERT_TRUE(s);
    }
    QFile f(other.filePath(t::ThumbStore::kFileName));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    foreign = f.readAll();
    foreign[68] = 0x11;  // application id in the header
  }
  QByteArray older;  // ours, of the version before, with one entry
  {
    QTemporaryDir other;
    {
      auto s = t::ThumbStore::Open(other.path());
      ASSERT_TRUE(s);
      s->Put("/old", {1, 2, 3}, QByteArray());
    }
    QFile f(other.filePath(t::ThumbStore::kFileName));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    older = f.readAll();
    ASSERT_EQ(older.mid(60, 4), QByteArray::fromHex("00000002"));  // user version
    older[63] = 1;
  }
  QByteArray half;
  {
    auto s = Open();
    ASSERT_TRUE(s);
    for (int i = 0; i < 200; ++i)
      s->Put("/p" + std::to_string(i), {1, 2, 3},
             t::MakeCompact(View(hb::fleet::MakeJpeg(200, 100, i))));
    s->Flush();
    s.reset();
    QFile f(File());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    half = f.readAll();
    half = half.left(4096) + QByteArray(half.size() - 4096, '\x5a');  // header kept, pages not
  }
  const Case cases[] = {
      {"garbage", QByteArray(10000, 'x')},
      {"another program's database", foreign},
      {"pages destroyed", half},
  };
  for (const Case& c : cases) {
    QFile::remove(File() + "-wal");
    QFile::remove(File() + "-shm");
    Write(File(), c.bytes);
    log_.lines.clear();
    auto store = Open();
    ASSERT_TRUE(store) << c.name;
    store->Put("/x", {1, 2, 3}, QByteArray());
    EXPECT_EQ(store->Count(), 1) << c.name;
    ASSERT_EQ(log_.lines.size(), 1) << c.name;
    EXPECT_TRUE(log_.lines[0].contains("moved aside")) << c.name;
    EXPECT_TRUE(QFile::exists(File() + ".old")) << c.name;
  }
  // Ours, of the version before (whose verdicts came from decoders a broken picture could
  // spoil): made anew, nothing kept.
  {
    QFile::remove(File() + ".old");
    Write(File(), older);
    log_.lines.clear();
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Count(), 0);
    ASSERT_EQ(log_.lines.size(), 1);
    EXPECT_TRUE(log_.lines[0].contains("older version, made anew"));
    EXPECT_FALSE(QFile::exists(File() + ".old"));
  }
  // A pipe in the cache file's place would block a read: moved aside too.
  {
    QFile::remove(File());
    ASSERT_EQ(::mkfifo(QFile::encodeName(File()).constData(), 0600), 0);
    log_.lines.clear();
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Count(), 0);
    EXPECT_EQ(log_.lines.size(), 1);
  }
}

TEST_F(ThumbStoreTest, UnwritableFolderRunsWithoutCache) {
  // A file where the folder should be: nothing can be made there, also for root.
  Write(folder_, "in the way");
  auto store = Open();
  EXPECT_FALSE(store);
  ASSERT_EQ(log_.lines.size(), 1);
  EXPECT_TRUE(log_.lines[0].contains("running without it"));
  // The program's cache too: none, said once; no folder means no cache, silently.
  EXPECT_EQ(t::OpenShared(folder_ + "/sub", log_.Fn()), nullptr);
  EXPECT_EQ(log_.lines.size(), 2);
  EXPECT_EQ(t::OpenShared(QString(), log_.Fn()), nullptr);
  EXPECT_EQ(log_.lines.size(), 2);
}

// Copies of this program started at once on an empty cache folder (four, twelve rounds): each
// gets the one cache, none moves aside what another has just made. The copies are this test
// program run again (see main.cpp).
TEST_F(ThumbStoreTest, CopiesStartedAtOnceShareANewCache) {
  constexpr int kCopies = 4;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    QTemporaryDir dir;
    const QString folder = dir.filePath("cache"), go = dir.filePath("go");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HB_TEST_CACHE_COPY", folder);
    env.insert("HB_TEST_CACHE_GO", go);
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < kCopies; ++i) {
      auto p = std::make_unique<QProcess>();
      p->setProcessEnvironment(env);
      p->start(QCoreApplication::applicationFilePath(), {QString::number(i)});
      ASSERT_TRUE(p->waitForStarted());
      copies.push_back(std::move(p));
    }
    // Each says when it waits for the signal; then all are let go together.
    for (auto& p : copies) {
      while (!p->canReadLine() && p->state() == QProcess::Running) p->waitForReadyRead(100);
      ASSERT_EQ(p->readLine(), "ready\n");
    }
    Write(go, "");
    for (auto& p : copies) {
      ASSERT_TRUE(p->waitForFinished(30000));
      EXPECT_EQ(p->exitCode(), 0);
      EXPECT_EQ(p->readAllStandardOutput().toStdString(), "") << "its log";
    }
    EXPECT_FALSE(QFile::exists(folder + "/" + t::ThumbStore::kFileName + ".old"));
    auto store = t::ThumbStore::Open(folder, log_.Fn());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Count(), kCopies);
  }
  EXPECT_TRUE(log_.lines.isEmpty());
}

// The disk under the cache fills up (the file may not grow past a few pages): the writer stops
// at the first full-disk error with one log line, and what the failed transaction wrote to the
// log file is given back. Reading goes on; the next start writes again.
TEST_F(ThumbStoreTest, AFullDiskStopsTheWritesWithOneLine) {
  const QByteArray compact = t::MakeCompact(View(hb::fleet::MakeJpeg(400, 200, 21)));
  auto walSize = [this] { return QFileInfo(File() + "-wal").size(); };
  {
    auto store = Open();
    ASSERT_TRUE(store);
    for (int i = 0; i < 10; ++i) store->Put("/before/" + std::to_string(i), {i, 1, 1}, compact);
    store->Flush();
    const int before = store->Count();
    ASSERT_EQ(before, 10);
    store->LimitPagesForTesting(8);  // room for a few more thumbnails, not hundreds
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 600; ++i)
        store->Put("/after/" + std::to_string(round * 1000 + i), {i, 1, 1}, compact);
      store->Flush();
    }
    const int after = store->Count();
    EXPECT_LT(after, before + 20);
    ASSERT_EQ(log_.lines.size(), 1) << log_.lines.join('\n').toStdString();
    EXPECT_TRUE(log_.lines[0].contains("the disk is full")) << log_.lines[0].toStdString();
    EXPECT_LE(walSize(), 8 * 8192);
    EXPECT_EQ(store->Fetch("/before/3", {3, 1, 1}), compact);
    // Nothing more is tried.
    store->Put("/later", {1, 1, 1}, compact);
    store->Flush();
    EXPECT_EQ(store->Count(), after);
    EXPECT_EQ(log_.lines.size(), 1);
  }
  auto store = Open();
  ASSERT_TRUE(store);
  store->Put("/next start", {1, 1, 1}, compact);
  EXPECT_EQ(store->Fetch("/next start", {1, 1, 1}), compact);
  store->Flush();
  EXPECT_TRUE(store->Fetch("/next start", {1, 1, 1}));
  EXPECT_EQ(log_.lines.size(), 1);
}

TEST_F(ThumbStoreTest, TwoWritersShareTheFile) {
  auto first = Open();
  auto second = Open();
  ASSERT_TRUE(first && second);
  const QByteArray compact = t::MakeCompact(View(hb::fleet::MakeJpeg(300, 150, 9)));
  auto writeMany = [&compact](t::ThumbStore* s, const std::string& prefix) {
    s->BeginBuild();
    for (int i = 0; i < 1500; ++i) s->Put(prefix + std::to_string(i), {i, 1, 1}, compact);
    s->EndBuild();
    s->Flush();
  };
  std::thread a(writeMany, first.get(), "/first/");
  std::thread b(writeMany, second.get(), "/second/");
  a.join();
  b.join();
  EXPECT_EQ(first->Count(), 3000);
  EXPECT_EQ(second->Count(), 3000);
  EXPECT_EQ(second->Fetch("/first/1499", {1499, 1, 1}), compact);
  EXPECT_EQ(first->Fetch("/second/0", {0, 1, 1}), compact);
  EXPECT_TRUE(log_.lines.isEmpty());
}

TEST_F(ThumbStoreTest, BuildsBegunAsTheStoreOpensAndFromTwoThreads) {
  // As at program start (a new cache, a build at once) and after a Cancel, when the next
  // build begins while the cancelled one still does.
  const t::FileStamp stamp{1, 2, 3};
  for (int round = 0; round < 20; ++round) {
    auto store = Open();
    ASSERT_TRUE(store);
    auto build = [&store, &stamp](const std::string& path) {
      store->BeginBuild();
      store->Put(path, stamp, QByteArray());
      store->EndBuild();
    };
    std::thread a(build, "/a");
    std::thread b(build, "/b");
    a.join();
    b.join();
    store->BeginBuild();
    EXPECT_TRUE(store->Lookup("/a", stamp)) << round;
    EXPECT_TRUE(store->Lookup("/b", stamp)) << round;
    store->EndBuild();
  }
  EXPECT_TRUE(log_.lines.isEmpty());
}

TEST(ThumbLoader, ServesWhatIsWantedAndKeepsAtMostItsCapacity) {
  QTemporaryDir dir;
  const std::shared_ptr<t::ThumbStore> store = t::OpenShared(dir.filePath("cache"));
  QImage fallback(180, 90, QImage::Format_RGB16);
  fallback.fill(Qt::blue);
  std::vector<QByteArray> keys;
  for (int i = 0; i < 40; ++i) {
    const QString path = dir.filePath(QString("t%1.jpg").arg(i));
    Write(path, i == 3 ? QByteArray("broken") : hb::fleet::MakeJpeg(256, 128, i));
    keys.push_back(t::KeyFor(path, t::StampOf(path.toStdString())));
  }
  {
    t::ThumbLoader loader(fallback, store, 16, 2);
    int arrivals = 0;
    QObject::connect(&loader, &t::ThumbLoader::arrived, [&] { ++arrivals; });
    loader.Want({keys[0], keys[3]}, {keys[1]});
    QElapsedTimer timer;
    timer.start();
    while ((loader.Find(keys[0]).isNull() || loader.Find(keys[1]).isNull() ||
            loader.Find(keys[3]).isNull()) &&
           timer.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    EXPECT_GT(arrivals, 0);
    EXPECT_EQ(loader.Find(keys[3]).cacheKey(), fallback.cacheKey());  // broken: the fallback
    EXPECT_EQ(loader.Find(keys[0]),
              t::LoadPicture(dir.filePath("t0.jpg").toStdString(),
                             t::StampOf(dir.filePath("t0.jpg").toStdString()), store.get()));
    QList<QByteArray> all(keys.begin(), keys.end());
    for (int round = 0; round < 4; ++round) {
      loader.Want(all.mid(round * 10, 10), {});
      QThread::msleep(200);
      EXPECT_LE(loader.InMemory(), loader.Capacity());
    }
  }  // the loader's workers end before the cache they use
}
