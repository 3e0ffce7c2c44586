// Catalogue build at AI-traffic scale: aircraft x 10 variations, thumbnails 20 % at
// 1024 x 512, 60 % at 256 x 128, 20 % missing. Compares, in one run, our build with an empty
// thumbnail cache (cold) and with the cache of that build (warm, nothing changed) against a
// naive build (one thread, full-size decode then smooth scale), the floor (every byte read and
// every thumbnail decoded by TurboJPEG at reduced scale, in parallel, building nothing) and
// the warm floor (every aircraft.cfg read and every thumbnail stat'ed, in parallel).
// Then the start as the program makes it: the build that leaves uncached thumbnails to the
// background thumbnailer, from start to the catalogue ready for the home page with an empty
// cache (home_cold_s) and a full one (home_warm_s), and from start until the thumbnailer has
// cached the last thumbnail (thumbs_done_s).
// Usage: bench_catalogue [--variations N] [--folder DIR] [--no-naive] [--threads N] [--uncached]
// Without --variations it runs itself for 20,000 and 50,000 variations, one process each (so
// each peak RSS is its own). An existing fleet in DIR is reused; default: a fresh one in a
// temporary folder.
#include <malloc.h>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "catalogue/Catalogue.h"
#include "bench/FloorDecode.h"
#include "catalogue/CatalogueThumbnails.h"
#include "common/EventLog.h"
#include "fleetgen/FleetGen.h"
#include "thumbs/ThumbStore.h"
#include "thumbs/Thumbnailer.h"
#include "files/files.h"
#include "text/inifile.h"
#include "text/TextHelpers.h"
#include "text/textcodec.h"

namespace {

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;  // VmHWM
}

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

struct Fleet {
  std::vector<std::string> cfgFiles;
  std::vector<std::string> thumbnails;
};

Fleet ListFleet(const std::string& sim) {
  Fleet f;
  for (const auto& e : std::filesystem::recursive_directory_iterator(sim)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "aircraft.cfg") f.cfgFiles.push_back(e.path().string());
    if (lower == "thumbnail.jpg") f.thumbnails.push_back(e.path().string());
  }
  return f;
}

// The floor: all the bytes and all the decoding the build cannot avoid, and nothing else:
// TurboJPEG at the scale the build decodes at (the least that still covers 180 x 90).
double Floor(const Fleet& f) {
  struct Job {
    const std::string* path;
    bool picture;
  };
  std::vector<Job> jobs;
  for (const auto& p : f.cfgFiles) jobs.push_back({&p, false});
  for (const auto& p : f.thumbnails) jobs.push_back({&p, true});
  QElapsedTimer t;
  t.start();
  auto work = [](const Job& j) {
    const auto bytes = hb::files::ReadFile(*j.path);
    if (!bytes || !j.picture) return;
    thread_local tjhandle tj = tjInitDecompress();
    thread_local std::vector<unsigned char> out;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    if (!hb::bench::FloorDecode(tj, data, static_cast<unsigned long>(bytes->size()), out))
      std::fprintf(stderr, "floor: cannot decode %s\n", j.path->c_str());
  };
  QThreadPool pool;
  for (const Job& j : jobs) pool.start([&work, j] { work(j); });
  pool.waitForDone();
  return double(t.nsecsElapsed()) / 1e9;
}

// The least a start with nothing changed must do: read every aircraft.cfg, stat every
// thumbnail, on all cores.
double WarmFloor(const Fleet& f) {
  QElapsedTimer t;
  t.start();
  QThreadPool pool;
  std::atomic<long long> sink{0};
  for (const auto& p : f.cfgFiles) {
    pool.start([&sink, &p] {
      const auto bytes = hb::files::ReadFile(p);
      sink += bytes ? (long long)bytes->size() : 0;
    });
  }
  for (const auto& p : f.thumbnails) {
    pool.start([&sink, &p] { sink += hb::thumbs::StampOf(p).size; });
  }
  pool.waitForDone();
  return double(t.nsecsElapsed()) / 1e9;
}

// Writes the lines a build hands over to the log, on a thread of its own, as the program's
// UI thread does during a build; done when every line is written.
class LogWriter {
 public:
  LogWriter() : thread_([this] { Run(); }) {}
  ~LogWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  void Add(const QString& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    if (lines_.size() == 1) changed_.notify_one();
  }

 private:
  void Run() {
    std::vector<QString> batch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return done_ || !lines_.empty(); });
      if (lines_.empty()) return;
      batch.swap(lines_);
      lock.unlock();
      {
        const hb::EventLog::Batch flushOnce(hb::Log());  // as the program's UI thread writes
        for (const QString& line : batch) hb::Log().WriteMessage(line);
      }
      batch.clear();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<QString> lines_;
  bool done_ = false;
  std::thread thread_;
};

// The straightforward build: the same steps, one thread, linear aircraft search, full-size
// decode, a literal bubble sort.
struct Naive {
  hb::NodeTree db;
  std::vector<std::unique_ptr<hb::ThumbnailRecord>> records;
  std::vector<QImage> thumbnails;  // every picture held, as a build that keeps them does
  std::vector<hb::SortEntry> sorted;
};

QImage NaiveThumbnail(hb::ThumbnailRecord& d) {
  d.HasThumbnail = hb::files::IsFile(d.ThumbnailFile.toStdString());
  if (!d.HasThumbnail) return hb::PlaceholderThumbnail();
  QImage full(d.ThumbnailFile, "jpeg");
  if (full.isNull()) {
    d.HasThumbnail = false;
    return hb::PlaceholderThumbnail();
  }
  return full.scaled(180, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

double NaiveBuild(const QString& sim, int& variations) {
  QElapsedTimer t;
  t.start();
  Naive n;
  hb::WriteLog(u"Building Runtime Database");
  QStringList files;
  hb::FindAircraftFiles(sim, files);
  for (const QString& entry : files) {
    hb::WriteLog(u"(C) Path %s", {entry});
    const std::string folder = hb::files::FolderPart(entry.toStdString());
    const auto cfgPath = hb::files::ResolveCaseInsensitive(folder + "aircraft.cfg");
    if (!cfgPath) continue;
    const QString cfg = QString::fromStdString(*cfgPath);
    hb::WriteLog(u" (+) Aircraft File %s", {cfg});
    const hb::ini::IniFile ini(*cfgPath);
    auto read = [&](const std::string& s, const char* k, const char* def) {
      return hb::text::Decode(ini.ReadString(s, k, def), ini.encoding());
    };
    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    const std::u16string type = read("General", "atc_type", "Unknown");
    const std::u16string model = read("General", "atc_model", "");
    hb::TreeNode* aircraft = nullptr;
    for (int k = 0; k < n.db.ChildCount() && !aircraft; ++k) {
      hb::TreeNode* c = n.db.Child(k);
      if (hb::SameTrimmedText(c->AttributeValue(u"airtype"), type) &&
          hb::SameTrimmedText(c->AttributeValue(u"airmodel"), model)) {
        aircraft = c;
      }
    }
    if (!aircraft) {
      aircraft = n.db.AddChild(&n.db);
      aircraft->Name = u"aircraft";
      aircraft->AddAttribute(u"airguid", guid.toStdU16String());
      aircraft->AddAttribute(u"airtype", type);
      aircraft->AddAttribute(u"airmodel", model);
      aircraft->AddAttribute(u"aircategory", read("General", "Category", "Unknown"));
    }
    for (int v = 0;; ++v) {
      const std::string section = "fltsim." + std::to_string(v);
      if (!ini.SectionExists(section)) break;
      hb::TreeNode* node = aircraft->AddChild(aircraft);
      node->Name = u"airprop";
      node->AddAttribute(u"FileName", cfg.toStdU16String());
      node->AddAttribute(u"FileGroupIndex", hb::text::FromUtf8(std::to_string(v)));
      node->AddAttribute(u"TextureId", hb::text::FromUtf8(std::to_string(v)));
      for (const char* key :
           {"ui_manufacturer", "ui_type", "ui_variation", "description", "texture"}) {
        node->AddAttribute(hb::text::FromUtf8(key), read(section, key, ""));
      }
      auto d = std::make_unique<hb::ThumbnailRecord>();
      d->Folder = QString::fromStdString(folder);
      const std::u16string tex = node->AttributeValue(u"texture");
      std::string dir = folder + "texture" + (hb::IsBlank(tex) ? "" : "." + hb::text::ToUtf8(tex));
      if (auto disk = hb::files::ResolveCaseInsensitive(dir)) dir = *disk;
      std::string file = dir + "/thumbnail.jpg";
      if (auto disk = hb::files::ResolveCaseInsensitive(file)) file = *disk;
      d->ThumbnailFile = QString::fromStdString(file);
      n.thumbnails.push_back(NaiveThumbnail(*d));
      node->Data = d.get();
      n.records.push_back(std::move(d));
      hb::WriteLog(u"  (->) Aircraft Texture (%.2d) %s",
                   {v, QString::fromStdU16String(node->AttributeValue(u"ui_variation"))});
      ++variations;
    }
  }
  for (int k = 0; k < n.db.ChildCount(); ++k) {
    n.sorted.push_back({QString::fromStdU16String(n.db.Child(k)->AttributeValue(u"airtype")), k});
  }
  for (int last = int(n.sorted.size()) - 1; last >= 1; --last) {
    for (int j = 0; j < last; ++j) {
      auto& a = n.sorted[std::size_t(j)];
      auto& b = n.sorted[std::size_t(j + 1)];
      if (a.Key.isEmpty() || b.Key.isEmpty()) continue;
      if (b.Key.at(0).toLower() < a.Key.at(0).toLower()) std::swap(a, b);
    }
  }
  return double(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString folder;
  bool naiveRun = true;      // --no-naive: for profiling our build alone
  hb::BuildOptions options;  // --threads N: our build's workers (default one per core)
  int wanted = 0;            // --variations N
  bool warmOnly = false;     // --warm-only, --cold-only: builds in a loop, for a profiler
  bool coldOnly = false;
  bool uncachedRun = false;  // --uncached: also a build without any thumbnail cache
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--folder" && i + 1 < argc) folder = QString::fromLocal8Bit(argv[++i]);
    if (a == "--no-naive") naiveRun = false;
    if (a == "--threads" && i + 1 < argc) options.threads = std::atoi(argv[++i]);
    if (a == "--variations" && i + 1 < argc) wanted = std::atoi(argv[++i]);
    if (a == "--warm-only") warmOnly = true;
    if (a == "--cold-only") coldOnly = true;
    if (a == "--uncached") uncachedRun = true;
  }
  if (wanted <= 0) {
    // Both sizes, each in a process of its own.
    int rc = 0;
    for (int n : {20000, 50000}) {
      QStringList args = app.arguments().mid(1);
      args << QStringLiteral("--variations") << QString::number(n);
      QProcess child;
      child.setProcessChannelMode(QProcess::ForwardedChannels);
      child.start(app.applicationFilePath(), args);
      child.waitForFinished(-1);
      rc |= child.exitCode();
    }
    return rc;
  }
  QTemporaryDir temp;
  const bool reuse = !folder.isEmpty() && QFile::exists(folder + "/SimObjects");
  if (folder.isEmpty()) folder = temp.path();
  if (!reuse) {
    QElapsedTimer g;
    g.start();
    hb::fleet::Options o = hb::fleet::BenchmarkFleet(folder.toStdString());
    o.aircraft = std::max(1, wanted / o.variations);
    const auto r = hb::fleet::Generate(o);
    std::printf("fleet written: %zu files, %d variations, %zu thumbnails in %.2f s\n",
                r.cfgFiles.size(), r.variations, r.thumbnailFiles.size(), g.nsecsElapsed() / 1e9);
  }
  const Fleet fleet = ListFleet(folder.toStdString());
  const QString settingsPath = folder + "/bench.ini";
  {
    QFile s(settingsPath);
    s.open(QIODevice::WriteOnly);
    s.write("[Directories]\r\nDirCount=1\r\nDir0=" + folder.toUtf8() + "\r\n");
  }
  std::printf("cores=%d aircraft_files=%zu thumbnails=%zu\n", QThread::idealThreadCount(),
              fleet.cfgFiles.size(), fleet.thumbnails.size());

  QTemporaryDir caches;                   // a new thumbnail cache for every cold build
  hb::Log().Open(folder + "/bench.log");  // the program always writes its log
  Floor(fleet);                           // warm the page cache: every run below reads from memory
  // Best of five, interleaved, so a busy moment of the machine hurts no side alone.
  const hb::ini::IniFile settings(settingsPath.toStdString());
  double floor = 1e9, uncached = 1e9, cold = 1e9, warm = 1e9, warmFloor = 1e9, search = 1e9,
         flush = 0;
  int variations = 0;
  double residentAfter = 0;
  auto cpuSeconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  // The cache as the program opens it at a start (an empty folder: none); the one before is
  // closed first, its writes committed.
  const auto openCache = [&options](const QString& folder) {
    options.cache.reset();
    options.cache = hb::thumbs::OpenShared(folder);
  };
  auto build = [&](double& best) {
    auto catalogue = std::make_unique<hb::Catalogue>();
    hb::BuildObserver observer;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer t;
    t.start();
    {
      // As in the program: the build hands its lines over, another thread writes them.
      LogWriter writer;
      hb::LogRedirect redirect([&writer](const QString& line) { writer.Add(line); });
      hb::BuildDatabase(*catalogue, settings, observer, options);
    }
    const double took = double(t.nsecsElapsed()) / 1e9;
    best = std::min(best, took);
    if (warmOnly || coldOnly) {
      // Cores kept busy on average: below the core count, the build waits on itself.
      std::printf("build %.3f s, %.1f cores busy\n", took, (cpuSeconds() - cpuBefore) / took);
    }
    malloc_trim(0);  // as the program's build thread does once the catalogue is handed over
    variations = 0;
    for (int a = 0; a < catalogue->Database.ChildCount(); ++a) {
      variations += catalogue->Aircraft(a)->ChildCount();
    }
    catalogue.reset();
    residentAfter = ResidentMb();
  };
  // The program's start: the build that does not wait for thumbnails, then (thumbs) the
  // background thumbnailer until every thumbnail is committed to the cache.
  double homeCold = 1e9, homeWarm = 1e9, thumbsDone = 1e9, made = 1e9;
  auto start = [&](double& home, double* done) {
    auto catalogue = std::make_unique<hb::Catalogue>();
    hb::BuildObserver observer;
    hb::BuildOptions later = options;
    later.thumbnailsLater = true;
    QElapsedTimer t;
    t.start();
    {
      LogWriter writer;
      hb::LogRedirect redirect([&writer](const QString& line) { writer.Add(line); });
      hb::BuildDatabase(*catalogue, settings, observer, later);
    }
    home = std::min(home, double(t.nsecsElapsed()) / 1e9);
    if (done) {
      hb::CatalogueThumbnails thumbnailer(*catalogue, options.cache);
      // An idle event loop, as the program's UI thread is (a polling one would take a core).
      QEventLoop loop;
      QObject::connect(&thumbnailer, &hb::CatalogueThumbnails::finished, &loop, &QEventLoop::quit);
      thumbnailer.Start();
      loop.exec();
      hb::thumbs::Thumbnailer::WaitForThreads(std::chrono::seconds(60));
      made = std::min(made, double(t.nsecsElapsed()) / 1e9);
      if (options.cache) options.cache->Flush();
      *done = std::min(*done, double(t.nsecsElapsed()) / 1e9);
    }
    malloc_trim(0);
    catalogue.reset();
  };
  if (warmOnly || coldOnly) {
    for (int i = 0; i < 10; ++i) {
      if (coldOnly || i == 0) openCache(caches.filePath(QString::number(i)));
      build(i == 0 || coldOnly ? cold : warm);
      // As at a start: the last run's writes are done (a build waits for them).
      if (options.cache) options.cache->Flush();
    }
    std::printf("cold %.3f s, warm %.3f s\n", cold, warm);
    return 0;
  }
  for (int round = 0; round < 5; ++round) {
    floor = std::min(floor, Floor(fleet));
    if (uncachedRun) {
      openCache(QString());
      build(uncached);
    }
    const QString cache = caches.filePath(QString::number(round));
    openCache(cache);
    build(cold);
    // What the cold build left for the writer (it commits while the program goes on).
    QElapsedTimer t;
    t.start();
    if (options.cache) options.cache->Flush();
    flush = std::max(flush, double(t.nsecsElapsed()) / 1e9);
    openCache(cache);  // closed and opened again, as by the next start
    // Right before the warm build, as the machine is for it: the cache writer idle.
    warmFloor = std::min(warmFloor, WarmFloor(fleet));
    build(warm);
    QStringList found;
    t.restart();
    hb::FindAircraftFiles(folder, found);
    search = std::min(search, double(t.nsecsElapsed()) / 1e9);

    const QString homeCache = caches.filePath(QStringLiteral("home") + QString::number(round));
    openCache(homeCache);
    start(homeCold, &thumbsDone);
    openCache(homeCache);
    start(homeWarm, nullptr);
  }
  const double rss = PeakRssMb();  // after the cold and warm builds, before the naive one
  const QFileInfo cacheFile(caches.filePath(QStringLiteral("4/")) +
                            hb::thumbs::ThumbStore::kFileName);
  openCache(QString());
  std::printf("floor %.3f s, warm floor %.3f s\n", floor, warmFloor);
  if (uncachedRun) std::printf("build without a thumbnail cache %.3f s\n", uncached);
  std::printf("resident after releasing the catalogue: %.0f MB\n", residentAfter);
  std::printf(
      "cold %.3f s (writer done %.3f s later), warm %.3f s, folder search alone %.3f s, "
      "%d variations\n",
      cold, flush, warm, search, variations);
  std::printf("cache file %.1f MB, %.0f bytes per thumbnail\n", cacheFile.size() / 1048576.0,
              double(cacheFile.size()) / std::max<std::size_t>(1, fleet.thumbnails.size()));

  int naiveVariations = 0;
  const double naive = naiveRun ? NaiveBuild(folder, naiveVariations) : 0.0;
  std::printf("naive %.3f s (%d variations)\n", naive, naiveVariations);

  std::printf(
      "catalogue variations=%d cold_s=%.3f warm_s=%.3f floor_s=%.3f warm_floor_s=%.3f "
      "naive_ratio=%.2f cold_floor_ratio=%.2f warm_ratio=%.3f peak_rss_mb=%.0f\n",
      variations, cold, warm, floor, warmFloor, naive / cold, cold / floor, warm / cold, rss);
  std::printf("start: every thumbnail made %.3f s, committed %.3f s after start\n", made,
              thumbsDone);
  std::printf(
      "catalogue_start variations=%d home_cold_s=%.3f home_warm_s=%.3f thumbs_done_s=%.3f "
      "home_ratio=%.2f thumbs_floor_ratio=%.2f\n",
      variations, homeCold, homeWarm, thumbsDone, homeCold / homeWarm, thumbsDone / floor);
  std::fflush(stdout);
  return 0;
}
