// The list filter and Check Catalogue at AI-traffic scale, offscreen, in the real main window.
// The filter: a scripted typing run; each step is the work from the coalesced keystroke to the
// list repainted (match, refill, paint; the coalescing delay not counted); then pasted 32 KB
// queries, each from the box taking the text to the list repainted. The index's folded text,
// built alone. The check: the snapshot, every aircraft.cfg read for its section headers,
// folder listings, the report. Ends with
//   search filter_median_ms=.. filter_worst_ms=.. index_bytes_per_variation=.. check_s=..
//     paste_worst_ms=..
// Usage: bench_search [--aircraft N] [--quirks] [--screenshots DIR] [fleet folder]
//   (N aircraft x 10 variations, default 5,000 = 50,000 variations; the fleet is generated
//   in the folder when missing, in a temporary folder otherwise)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "catalogue/AircraftList.h"
#include "bench/BenchWindow.h"
#include "catalogue/Catalogue.h"
#include "check/CatalogueCheck.h"
#include "check/CheckCommand.h"
#include "check/CheckReportPage.h"
#include "common/GroupedListView.h"
#include "pages/PageView.h"
#if HB_WEBENGINE
#include "pages/WebPageView.h"
#endif
#include "search/ListFilter.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "pages/PagesController.h"
#include "check/CheckCommand.h"
#include <QStackedWidget>

namespace {

void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// CPU time of this thread: the filter's work without the waits a busy machine adds.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// What a user types: growing words, a second word, corrections, a new search, one letter.
QStringList Script() {
  QStringList steps;
  auto type = [&](const QString& from, const QString& word) {
    for (int i = 1; i <= word.size(); ++i) steps << from + word.left(i);
  };
  type(QString(), QStringLiteral("lufthansa"));
  type(QStringLiteral("lufthansa "), QStringLiteral("b738"));
  for (int i = 1; i <= 4; ++i) steps << QStringLiteral("lufthansa b738").chopped(i);
  type(QStringLiteral("lufthansa "), QStringLiteral("a320"));
  type(QString(), QStringLiteral("bresil"));
  type(QString(), QStringLiteral("livery07 klm"));
  steps << QStringLiteral("a") << QStringLiteral("ai") << QStringLiteral("air");
  type(QString(), QStringLiteral("texture.livery03"));
  return steps;
}

}  // namespace

int main(int argc, char* argv[]) {
  hb::bench::PrepareOffscreen();
  QApplication app(argc, argv);

  int aircraft = 5000;
  bool quirks = false;  // adds the fleet generator's folder of odd cases
  QString shots, fleet;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--aircraft") && i + 1 < args.size()) aircraft = args[++i].toInt();
    else if (args[i] == QLatin1String("--screenshots") && i + 1 < args.size()) shots = args[++i];
    else if (args[i] == QLatin1String("--quirks")) quirks = true;
    else fleet = args[i];
  }
  QTemporaryDir temp;
  if (fleet.isEmpty()) fleet = temp.filePath(QStringLiteral("fleet"));
  hb::bench::EnsureFleet(fleet, [&](hb::fleet::Options& o) {
    o.aircraft = aircraft;
    o.quirks = quirks;
    o.thumbnails = {{80, 256, 128}, {20, 0, 0}};
  });

  hb::bench::BenchWindow bench = hb::bench::OpenBenchWindow(temp.path(), fleet, false);
  hb::MainWindow& w = *bench.window;
  w.resize(1280, 860);
  w.show();
  QElapsedTimer build;
  build.start();
  // The catalogue builds in the background: measure once it is handed over and shown.
  bool ended = false;
  QObject::connect(&w, &hb::MainWindow::buildEnded, [&] { ended = true; });
  w.Browser().Build();
  while (!ended) app.processEvents(QEventLoop::WaitForMoreEvents);
  const double buildSeconds = double(build.nsecsElapsed()) / 1e9;
  const hb::search::SearchIndex& index = w.Catalog().Index;
  std::printf("catalogue: %d aircraft, %zu variations, built in %.2f s\n",
              w.Catalog().Database.ChildCount(), index.Size(), buildSeconds);
  const double perVariation = double(index.MemoryBytes()) / double(std::max<std::size_t>(index.Size(), 1));
  std::printf("index: %.1f MB, %.1f bytes per variation (text and records)\n",
              double(index.MemoryBytes()) / 1e6, perVariation);

  // The index's text alone, as the build folds it: 50,000 variations of plain ASCII values
  // with a tenth of the names accented (this fleet), and of real names that all need the full
  // fold (accents, letters without a decomposition, other scripts). Best of 3.
  {
    const QString real[] = {
        u"Großenhain"_qs, u"Egilsstaðir"_qs, u"İstanbul Atatürk"_qs, u"Türk Hava Yolları"_qs,
        u"Tromsø Langnes"_qs, u"Ålesund Vigra"_qs, u"København Kastrup"_qs, u"Łódź Lublinek"_qs,
        u"Gdańsk Lech Wałęsa"_qs, u"Nội Bài"_qs, u"Đà Nẵng"_qs, u"São Paulo Guarulhos"_qs,
        u"Αθήνα"_qs, u"Аэрофлот"_qs, u"एयर इंडिया"_qs, u"Zürich Flughafen"_qs,
        u"Reykjavík"_qs, u"Brésil Air"_qs, u"Malmö Sturup"_qs, u"Kraków Balice"_qs};
    const QString plain[] = {u"Lufthansa"_qs, u"Air France"_qs, u"Iberia"_qs, u"KLM"_qs,
                             u"Alitalia"_qs, u"Brésil Air"_qs, u"Aeroflot"_qs, u"Swiss"_qs,
                             u"Austrian"_qs, u"Finnair"_qs};
    auto fold = [](const auto& names, const char* what) {
      const int n = int(std::size(names));
      double best = 1e9;
      std::size_t bytes = 0;
      for (int run = 0; run < 3; ++run) {
        hb::search::SearchIndex built;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 50000; ++i) {
          hb::search::SearchFields f;
          f.title = u"Boeing 737-800 "_qs + names[i % n] + u' ' + QString::number(i % 10);
          f.uiVariation = names[(i + 3) % n] + u" Livery"_qs + QString::number(i % 10);
          f.atcAirline = names[i % n];
          f.atcId = u"D-AIPA"_qs;
          f.uiManufacturer = u"Boeing"_qs;
          f.uiType = u"737-800"_qs;
          f.atcType = u"BOEING"_qs;
          f.textureFolder = u"texture.Livery"_qs + QString::number(i % 10);
          built.Add(0, i, hb::search::SearchText(f));
        }
        best = std::min(best, Ms(t));
        bytes = built.MemoryBytes();
      }
      std::printf("index text of 50,000 variations, %s: %.1f ms (%.2f us each), %.1f MB\n", what,
                  best, best * 1000 / 50000, double(bytes) / 1e6);
    };
    fold(plain, "a tenth accented");
    fold(real, "every name needing the full fold");
  }

  // The filter, in each style, from the list page.
  w.pageBook->setCurrentIndex(1);
  QCoreApplication::processEvents();
  std::vector<double> all, allCpu;
  const QStringList script = Script();
  for (int style : {0, 1, 2}) {
    w.Browser().SetListStyle(style);
    std::vector<double> times, cpu;
    double matchOnly = 0;
    for (const QString& text : script) {
      {
        const QSignalBlocker quiet(w.searchBox);
        w.searchBox->setText(text);
      }
      QElapsedTimer m;
      m.start();
      (void)index.Match(text);
      matchOnly = std::max(matchOnly, Ms(m));
      QElapsedTimer t;
      t.start();
      const double c0 = ThreadCpuMs();
      w.Filter().Apply();
      w.aircraftList->viewport()->repaint();
      QCoreApplication::processEvents();
      times.push_back(Ms(t));
      cpu.push_back(ThreadCpuMs() - c0);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const auto worst = std::max_element(times.begin(), times.end()) - times.begin();
    std::printf("style %d: %lld steps, median %.1f ms, worst %.1f ms (\"%s\"), match alone worst %.1f ms\n",
                style, static_cast<long long>(times.size()), sorted[sorted.size() / 2],
                sorted.back(), qPrintable(script[int(worst)]), matchOnly);
    all.insert(all.end(), times.begin(), times.end());
    allCpu.insert(allCpu.end(), cpu.begin(), cpu.end());
  }
  std::sort(allCpu.begin(), allCpu.end());
  std::printf("filter thread CPU time: median %.1f ms, worst %.1f ms\n", allCpu[allCpu.size() / 2],
              allCpu.back());
  std::sort(all.begin(), all.end());
  const double median = all[all.size() / 2], worst = all.back();

  // Pasted text: what one paste costs, from the box taking the text to the list repainted.
  // Real pastes (a list of titles, a log excerpt) and the shapes that cost the most: many
  // distinct short words that every line holds, one long word, single letters.
  double hostileWorst = 0;
  {
    w.Browser().SetListStyle(0);
    // Every line ends with its texture folder's name, texture.LiveryNN in this fleet: pieces of
    // it are searched to the end of every line.
    const std::string common = "texture.livery";
    auto grow = [](const QString& unit) {
      QString out;
      while (out.size() < 32 * 1024) out += unit;
      return out.left(32 * 1024);
    };
    QString titles, pieces;
    for (std::size_t e = 0; titles.size() < 32 * 1024 && e < index.Size(); e += 97)
      titles += QString::fromUtf8(index.Text(e).data(), qsizetype(index.Text(e).size())) + u' ';
    for (int n : {2, 3})
      for (std::size_t i = 0; i + std::size_t(n) <= common.size(); ++i)
        pieces += QString::fromUtf8(common.substr(i, std::size_t(n))) + u' ';
    const std::pair<const char*, QString> pastes[] = {
        {"32 KB of titles", titles.left(32 * 1024)},
        {"32 KB of short pieces of a word every line holds", grow(pieces)},
        {"32 KB word", grow(QStringLiteral("lufthansa"))},
        {"32 KB of single letters", grow(QStringLiteral("a e i o u "))},
    };
    for (const auto& [name, text] : pastes) {
      w.Filter().Reset();
      QCoreApplication::processEvents();
      QElapsedTimer t;
      t.start();
      const double c0 = ThreadCpuMs();
      w.searchBox->setText(text);
      w.Filter().Apply();
      w.aircraftList->viewport()->repaint();
      w.searchBox->repaint();
      QCoreApplication::processEvents();
      const double ms = Ms(t), cpu = ThreadCpuMs() - c0;
      QElapsedTimer m;
      m.start();
      const std::size_t hits = index.Match(w.searchBox->text()).size();
      const double matchMs = Ms(m);
      std::printf("paste %s (%lld characters kept, %zu words searched, %zu hits): %.1f ms, "
                  "thread CPU %.1f ms, match alone %.1f ms\n",
                  name, static_cast<long long>(w.searchBox->text().size()),
                  hb::search::QueryWords(w.searchBox->text()).size(), hits, ms, cpu, matchMs);
      hostileWorst = std::max(hostileWorst, ms);
    }
    w.Filter().Reset();
  }

  // The first keystroke after the tree listed one aircraft: the whole list is filled once
  // (a ShowAll), then filtered. Not part of the typing run.
  double first = 0;
  {
    w.Filter().Reset();
    w.Browser().List().UpdateAircraftView(0, true, false);
    {
      const QSignalBlocker quiet(w.searchBox);
      w.searchBox->setText(QStringLiteral("l"));
    }
    QElapsedTimer t;
    t.start();
    w.Filter().Apply();
    w.aircraftList->viewport()->repaint();
    QCoreApplication::processEvents();
    first = Ms(t);
    std::printf("first keystroke after a one-aircraft list (fills the whole list once): %.1f ms\n",
                first);
  }

  // A screenshot of the filtered list.
  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    w.Browser().SetListStyle(1);
    w.searchBox->setText(QStringLiteral("lufthansa b738"));
    w.Filter().Apply();
    QCoreApplication::processEvents();
    w.grab().save(QDir(shots).filePath(QStringLiteral("filtered-list.png")));
  }
  w.Filter().Reset();

  // The check, as the command runs it, and the check alone.
  double check = 1e9;
  hb::check::Report report;
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer t;
    t.start();
    const hb::check::Snapshot snapshot = hb::check::TakeSnapshot(w.Catalog());
    report = hb::check::Run(snapshot);
    check = std::min(check, double(t.nsecsElapsed()) / 1e9);
  }
  std::printf("check: %d files, %d variations, %zu findings (", report.files, report.variations,
              report.findings.size());
  for (int k = 0; k < hb::check::kKindCount; ++k)
    std::printf("%s%d", k ? " " : "", report.Count(hb::check::Kind(k)));
  std::printf(") in %.3f s, best of 3; report page %.0f kB\n", check,
              double(hb::check::ReportPage(report, 0).toUtf8().size()) / 1024.0);
  QElapsedTimer cmd;
  cmd.start();
  w.Check().Start();
  w.Check().WaitForFinished();
  std::printf("check command (snapshot, worker, report page text): %.3f s\n",
              double(cmd.nsecsElapsed()) / 1e9);
  if (!shots.isEmpty()) {
    // Let the viewer load and paint the report.
    const int loads = w.welcomeViewer->LoadCount();
    for (int i = 0; i < 200 && w.welcomeViewer->LoadCount() == loads; ++i) Wait(50);
    Wait(500);
    w.grab().save(QDir(shots).filePath(QStringLiteral("check-report.png")));
    // Further down: the sections after the duplicate titles.
#if HB_WEBENGINE
    static_cast<hb::WebPageView*>(w.welcomeViewer)->RunInApplicationWorld(
        QStringLiteral("document.querySelectorAll('h2')[1].scrollIntoView()"), [](const QVariant&) {});
    Wait(800);
    w.grab().save(QDir(shots).filePath(QStringLiteral("check-report-sections.png")));
#endif
  }

  std::printf("filter median %.1f ms (target 20 ms, %.2fx of target)\n", median, median / 20);
  std::printf("filter worst %.1f ms (target 20 ms, %.2fx of target)\n", worst, worst / 20);
  std::printf("filter worst paste %.1f ms (target 20 ms, %.2fx of target)\n", hostileWorst,
              hostileWorst / 20);
  std::printf("filter first after a tree click %.1f ms (one whole-list fill, no target)\n", first);
  std::printf("check %.3f s (target 2 s, %.2fx of target)\n", check, check / 2);
  std::printf("search filter_median_ms=%.1f filter_worst_ms=%.1f index_bytes_per_variation=%.1f "
              "check_s=%.3f paste_worst_ms=%.1f\n",
              median, worst, perVariation, check, hostileWorst);
  bench.window.reset();
  return 0;
}
