// Grouped list at AI-traffic scale: 20,000 variations in 2,000 groups with thumbnails served on
// demand, as the program does: from the thumbnail cache on disk, through the bounded in-memory
// cache, decoded on workers. Prints fill, sort, style switch, scroll and memory figures, each
// with its ratio to the target (below 1 meets it), and the worst time from a scroll step to
// every visible gallery tile painted with its picture, over the whole gallery with a cold
// in-memory cache. Then the same with the background thumbnailer busy: the program's list over
// a 20,000-variation fleet built without waiting for its thumbnails (an empty cache), the
// gallery jumping through it while the thumbnailer makes the rest: the worst time from a step
// to every visible tile painted with its picture (tile_latency_busy_ms).
// Run offscreen: QT_QPA_PLATFORM=offscreen.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueThumbnails.h"
#include "fleetgen/FleetGen.h"
#include "thumbs/Thumbnailer.h"
#include "catalogue/AircraftList.h"
#include "thumbs/ThumbLoader.h"
#include "thumbs/ThumbStore.h"
#include "common/ListViewUtils.h"

using namespace hb;

namespace {

long RssKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

double Seconds(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

const char* kMakers[] = {
    "Boeing", "Airbus", "McDonnell Douglas", "Embraer", "Bombardier", "De Havilland", "ATR",
    "Fokker", "Cessna", "Beechcraft"};
const char* kAirlines[] = {"KLM",     "Lufthansa",      "air Berlin", "co-op Air", "coop Air",
                           "easyJet", "Ryanair",        "Jet2",       "TUIfly",    "Delta",
                           "United",  "O'Hare Express", "Air France", "Iberia",    "SAS",
                           "Finnair", "Alitalia",       "Swiss"};

// The program's source of list pictures; remembers what the last paint found missing.
class Source : public ImageSource {
 public:
  Source(const QImage& fallback, std::shared_ptr<thumbs::ThumbStore> store)
      : loader_(fallback, std::move(store)) {
    connect(&loader_, &thumbs::ThumbLoader::arrived, this, &ImageSource::arrived);
  }
  QImage Find(const QByteArray& key) override { return loader_.Find(key); }
  void Want(const QList<QByteArray>& onScreen, const QList<QByteArray>& ahead) override {
    lastOnScreen = onScreen;
    loader_.Want(onScreen, ahead);
  }
  thumbs::ThumbLoader& Loader() { return loader_; }
  QList<QByteArray> lastOnScreen;

 private:
  thumbs::ThumbLoader loader_;
};

// The gallery over a fleet whose thumbnails are still being made (see the top).
double BusyTileLatency(QApplication& app, const QString& folder) {
  hb::fleet::Options o =
      hb::fleet::BenchmarkFleet(QString(folder + QStringLiteral("/fleet")).toStdString());
  const hb::fleet::Result fleet = hb::fleet::Generate(o);
  Catalogue catalogue;
  catalogue.Thumbnails = thumbs::OpenShared(folder + QStringLiteral("/busycache"));
  BuildObserver observer;
  BuildOptions options;
  options.cache = catalogue.Thumbnails;
  options.thumbnailsLater = true;
  BuildDatabase(catalogue, QStringList{QString::fromStdString(fleet.simFolder)}, observer, options);
  GroupedListView view;
  view.resize(1200, 800);
  view.show();
  AircraftList list(&view, catalogue);
  CatalogueThumbnails thumbnailer(catalogue, catalogue.Thumbnails);
  list.SetThumbnailer(&thumbnailer);
  list.ShowAll();
  list.SetListStyle(2);
  app.processEvents();
  thumbnailer.Start();
  QScrollBar* bar = view.verticalScrollBar();
  ImageSource* source = list.Thumbnails();
  const ImageListPtr& images = list.AirIcons();
  GroupedListModel* m = view.ListModel();
  // The picture positions of the tiles on screen.
  auto visible = [&] {
    QSet<int> rows;
    const QRect area = view.viewport()->rect();
    for (int y = area.top(); y <= area.bottom(); y += 8)
      for (int x = area.left(); x <= area.right(); x += 16)
        if (const QModelIndex i = view.indexAt(QPoint(x, y)); i.isValid()) rows.insert(i.row());
    QList<int> positions;
    for (int r : rows)
      if (!m->IsHeaderRow(r)) positions << m->ImageIndex(m->ItemOfRow(r));
    return positions;
  };
  // Painted with its picture: at hand (a thumbnail, or the placeholder of a file that gave
  // none) and no longer being made.
  auto shown = [&](int position) {
    if (images->At(position).isNull()) return false;
    const QByteArray key = images->KeyAt(position);
    return key.isEmpty() || !source->Pending(key);
  };
  double worst = 0;
  const int steps = 40;
  int busySteps = 0, tiles = 0;
  for (int k = 0; k < steps; ++k) {
    // Jumps through the list, forwards and back, mostly where nothing is made yet.
    const int value = int(qint64(bar->maximum()) * ((k * 37) % steps) / (steps - 1));
    QElapsedTimer t;
    t.start();
    bar->setValue(value);
    view.viewport()->repaint();
    const QList<int> positions = visible();
    auto allThere = [&] {
      for (int p : positions)
        if (!shown(p)) return false;
      return true;
    };
    while (!allThere() && t.elapsed() < 5000) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    view.viewport()->repaint();
    worst = std::max(worst, double(t.nsecsElapsed()) / 1e6);
    tiles += int(positions.size());
    if (thumbnailer.Running()) ++busySteps;
  }
  std::printf(
      "gallery with the thumbnailer busy: %d of %d steps while it ran (%d tiles; %d of %d "
      "made by then), tile latency worst %.1f ms (target 100, ratio %.2f)\n",
      busySteps, steps, tiles, thumbnailer.Done(), thumbnailer.Total(), worst, worst / 100.0);
  thumbnailer.Stop();
  list.SetThumbnailer(nullptr);
  thumbs::Thumbnailer::WaitForThreads(std::chrono::seconds(10));
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int groups = 2000;
  const int perGroup = 10;

  // One thumbnail file per variation (links to 64 pictures: distinct paths, distinct cache
  // entries), in the thumbnail cache on disk as a build leaves it.
  QTemporaryDir files;
  std::vector<std::string> pictures;
  for (int i = 0; i < 64; ++i) {
    const std::string path = files.filePath(QStringLiteral("p%1.jpg").arg(i)).toStdString();
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(hb::fleet::MakeJpeg(256, 128, i));
    pictures.push_back(path);
  }
  const std::shared_ptr<thumbs::ThumbStore> store =
      thumbs::OpenShared(files.filePath(QStringLiteral("cache")));
  std::vector<QByteArray> keys;
  {
    std::vector<QByteArray> compact;
    for (const std::string& p : pictures) {
      QFile f(QString::fromStdString(p));
      f.open(QIODevice::ReadOnly);
      const QByteArray bytes = f.readAll();
      compact.push_back(thumbs::MakeCompact({bytes.constData(), std::size_t(bytes.size())}));
    }
    for (int i = 0; i < groups * perGroup; ++i) {
      const std::string link = files.filePath(QStringLiteral("t%1.jpg").arg(i)).toStdString();
      if (::link(pictures[std::size_t(i % 64)].c_str(), link.c_str()) != 0) return 1;
      const thumbs::FileStamp stamp = thumbs::StampOf(link);
      if (store) store->Put(link, stamp, compact[std::size_t(i % 64)]);
      keys.push_back(thumbs::KeyFor(QString::fromStdString(link), stamp));
    }
    if (store) store->Flush();
  }
  QImage placeholder(180, 90, QImage::Format_RGB16);
  placeholder.fill(Qt::darkBlue);
  placeholder = placeholder.convertToFormat(QImage::Format_RGB32);
  Source source(placeholder, store);
  auto disc = std::make_shared<ImageList>(QSize(16, 16));
  disc->Add(QImage(16, 16, QImage::Format_ARGB32_Premultiplied));
  auto thumbs = std::make_shared<ImageList>(QSize(180, 90));
  thumbs->SetSource(&source);

  QStringList headers, captions;
  QRandomGenerator rng(7);
  for (int g = 0; g < groups; ++g) {
    headers
        << QStringLiteral("%1 %2-%3").arg(QLatin1String(kMakers[g % 10])).arg(100 + g % 900).arg(g);
    for (int v = 0; v < perGroup; ++v) {
      captions << QStringLiteral("%1 %2 %3 %4")
                      .arg(QLatin1String(kMakers[g % 10]))
                      .arg(100 + g % 900)
                      .arg(QLatin1String(kAirlines[rng.bounded(18)]))
                      .arg(rng.bounded(100000));
    }
  }

  GroupedListView view;
  view.resize(1200, 800);
  view.SetColumns(
      {{QStringLiteral("Aircraft"), 500, false}, {QStringLiteral("Folder"), 100, true}});
  view.show();
  app.processEvents();

  const long rssBefore = RssKb();
  QElapsedTimer t;
  t.start();
  GroupedListModel* m = view.ListModel();
  view.BeginUpdate();
  m->ClearItems();
  RemoveAllGroups(&view);
  thumbs->Clear();
  for (int g = 0; g < groups; ++g) {
    AddGroup(&view, headers.at(g), g);
    for (int v = 0; v < perGroup; ++v) {
      int i = m->AddItem();
      i = m->SetCaption(i, captions.at(g * perGroup + v));
      const int d = thumbs->AddKey(keys[std::size_t(g * perGroup + v)]);
      m->SetSubItem(i, QStringLiteral("/fs/SimObjects/Airplanes/AI_%1/texture.%2/").arg(g).arg(v));
      MoveItemToGroup(&view, g, i);
      m->SetItemRef(i, NewItemRef(g, v, d));
    }
  }
  view.EndUpdate();
  EnableGroupView(&view, true);
  const double fill = Seconds(t);
  t.restart();
  view.repaint();
  const double firstPaint = Seconds(t);
  const long rssAfter = RssKb();

  CaptionOrder order;
  t.restart();
  const std::vector<int> sorted =
      order.SortedPositions(int(captions.size()), [&](int i) { return captions.at(i); });
  const double sort = Seconds(t);

  double worstSwitch = 0;
  for (int style : {1, 2, 0, 2, 1, 0}) {
    t.restart();
    view.BeginUpdate();
    view.SetSmallImages(style == 0 ? disc : thumbs);
    view.SetLargeImages(style == 0 ? disc : thumbs);
    for (int i = 0; i < m->ItemCount(); ++i)
      m->SetImageIndex(i, style == 0 ? 0 : m->ItemRef(i).ImageIndex);
    view.SetViewStyle(style == 2 ? GroupedListView::ViewStyle::Icon
                                 : GroupedListView::ViewStyle::Report);
    view.EndUpdate();
    view.repaint();
    worstSwitch = std::max(worstSwitch, Seconds(t));
  }

  // Scrolling: page by page through the list with thumbnails, painting every frame.
  view.BeginUpdate();
  view.SetSmallImages(thumbs);
  for (int i = 0; i < m->ItemCount(); ++i) m->SetImageIndex(i, m->ItemRef(i).ImageIndex);
  view.SetViewStyle(GroupedListView::ViewStyle::Report);
  view.EndUpdate();
  QScrollBar* bar = view.verticalScrollBar();
  const int frames = 200;
  t.restart();
  for (int f = 0; f < frames; ++f) {
    bar->setValue(int(qint64(bar->maximum()) * f / frames));
    view.viewport()->repaint();
  }
  const double frameMs = Seconds(t) * 1000.0 / frames;

  // The gallery, end to end a page at a time with a cold in-memory cache: from each step to
  // the moment every tile on screen has been painted with its picture.
  source.Loader().Clear();
  view.BeginUpdate();
  view.SetLargeImages(thumbs);
  view.SetViewStyle(GroupedListView::ViewStyle::Icon);
  view.EndUpdate();
  app.processEvents();
  double worstTile = 0, sumTile = 0, galleryPaint = 0;
  int steps = 0;
  for (int value = 0;; value += bar->pageStep()) {
    value = std::min(value, bar->maximum());
    source.lastOnScreen.clear();
    t.restart();
    bar->setValue(value);
    view.viewport()->repaint();
    galleryPaint += Seconds(t);
    const QList<QByteArray> missing = source.lastOnScreen;
    auto allThere = [&] {
      for (const QByteArray& k : missing)
        if (source.Find(k).isNull()) return false;
      return true;
    };
    while (!allThere()) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (!missing.isEmpty()) view.viewport()->repaint();
    const double ms = Seconds(t) * 1000.0;
    worstTile = std::max(worstTile, ms);
    sumTile += ms;
    ++steps;
    if (value >= bar->maximum()) break;
  }
  const double galleryFrameMs = galleryPaint * 1000.0 / steps;

  const int items = m->ItemCount();
  const double bytesPerItem = double(rssAfter - rssBefore) * 1024.0 / items;
  std::printf("items=%d groups=%d rows=%d sorted=%zu\n", items, m->GroupCount(), m->rowCount(),
              sorted.size());
  std::printf("fill+sort %.3f s (target 0.5, ratio %.2f); first paint %.4f s\n", fill, fill / 0.5,
              firstPaint);
  std::printf("caption sort alone %.4f s (target 0.1, ratio %.2f)\n", sort, sort / 0.1);
  std::printf("style switch worst %.4f s (target 0.1, ratio %.2f)\n", worstSwitch,
              worstSwitch / 0.1);
  std::printf("scroll frame %.2f ms (target 16, ratio %.2f)\n", frameMs, frameMs / 16.0);
  std::printf(
      "gallery: %d page steps, frame %.2f ms, tile latency worst %.1f ms, mean %.1f ms "
      "(target 50, ratio %.2f), %d pictures in memory at most %d\n",
      steps, galleryFrameMs, worstTile, sumTile / steps, worstTile / 50.0,
      source.Loader().InMemory(), source.Loader().Capacity());
  std::printf("memory added by the fill %.0f bytes per item (rss %ld -> %ld kB)\n", bytesPerItem,
              rssBefore, rssAfter);
  const double busyTile = BusyTileLatency(app, files.path());
  std::printf(
      "viewutils fill_sort_s=%.3f sort_s=%.4f style_switch_s=%.4f scroll_frame_ms=%.2f "
      "bytes_per_item=%.0f tile_latency_ms=%.1f tile_latency_busy_ms=%.1f\n",
      fill, sort, worstSwitch, frameMs, bytesPerItem, worstTile, busyTile);
  thumbs->SetSource(nullptr);
  return 0;
}
