#include "fleetgen/FleetGen.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace hb::fleet {
namespace fs = std::filesystem;
namespace {

void WriteBytes(const fs::path& path, const char* data, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, std::streamsize(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  WriteBytes(path, bytes.data(), bytes.size());
}

QByteArray Encode(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  if (!writer.write(image)) {
    throw std::runtime_error("cannot encode picture: " + writer.errorString().toStdString());
  }
  return bytes;
}

// A livery photo of sorts: an airliner seen from the side on an apron under a sky, in the
// colours the seed picks, with enough detail to code like a real thumbnail.
QImage Picture(int width, int height, int seed) {
  std::mt19937 rng(unsigned(seed) * 2654435761u + 7u);
  auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(width / 180.0, height / 90.0);  // drawn on a 180 x 90 canvas

  QLinearGradient sky(0, 0, 0, 62);
  sky.setColorAt(0, QColor::fromHsv(200 + pick(25), 120 + pick(80), 200 + pick(55)));
  sky.setColorAt(1, QColor::fromHsv(195 + pick(20), 40 + pick(40), 235));
  p.fillRect(QRectF(0, 0, 180, 62), sky);
  p.fillRect(QRectF(0, 62, 180, 28), QColor::fromHsv(30 + pick(60), 30 + pick(40), 110 + pick(60)));
  p.setPen(QPen(QColor(230, 220, 120), 0.8));
  p.drawLine(QPointF(0, 78), QPointF(180, 78));

  const QColor body = pick(3) == 0 ? QColor::fromHsv(pick(360), 60 + pick(150), 150 + pick(100))
                                   : QColor(245, 245, 245);
  const QColor livery = QColor::fromHsv(pick(360), 160 + pick(95), 120 + pick(120));
  const QColor tail = pick(2) ? livery : QColor::fromHsv(pick(360), 200, 160);
  p.setPen(QPen(QColor(60, 60, 70), 0.6));

  QPainterPath fin;  // tail fin
  fin.moveTo(28, 44);
  fin.lineTo(16, 16);
  fin.lineTo(27, 16);
  fin.lineTo(48, 44);
  fin.closeSubpath();
  p.setBrush(tail);
  p.drawPath(fin);

  QPainterPath fuselage;
  fuselage.moveTo(20, 46);
  fuselage.cubicTo(24, 40, 40, 38, 60, 38);
  fuselage.lineTo(140, 38);
  fuselage.cubicTo(158, 38, 166, 44, 166, 49);
  fuselage.cubicTo(164, 54, 156, 56, 140, 56);
  fuselage.lineTo(50, 56);
  fuselage.cubicTo(36, 56, 24, 52, 20, 46);
  p.setBrush(body);
  p.drawPath(fuselage);
  p.setPen(Qt::NoPen);
  p.setBrush(livery);  // cheatline
  p.drawRect(QRectF(36, 48, 112, 3));
  p.setBrush(QColor(40, 50, 70));
  for (int x = 50; x < 146; x += 5) p.drawRect(QRectF(x, 42.5, 2.2, 2.6));  // windows
  p.drawRect(QRectF(152, 41.5, 7, 3));                                      // cockpit

  p.setPen(QPen(QColor(60, 60, 70), 0.6));
  p.setBrush(body.darker(115));
  QPainterPath wing;
  wing.moveTo(78, 53);
  wing.lineTo(112, 53);
  wing.lineTo(96, 64);
  wing.lineTo(86, 64);
  wing.closeSubpath();
  p.drawPath(wing);
  p.setBrush(QColor(120, 125, 135));
  p.drawRoundedRect(QRectF(92, 56, 18, 6), 3, 3);  // engine
  p.setBrush(QColor(30, 30, 30));
  p.drawEllipse(QPointF(150, 60), 2, 2);  // gear
  p.drawEllipse(QPointF(92, 60), 2.4, 2.4);
  p.end();
  // Film grain: a photo has detail everywhere, which is what makes decoding cost what it costs.
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int n = int(rng() % 17) - 8;
      const QRgb c = line[x];
      line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                     std::clamp(qBlue(c) + n, 0, 255));
    }
  }
  return image;
}

// Encoded pictures are reused: a fleet of thousands needs only a handful of distinct ones.
std::mutex g_cacheMutex;
std::map<std::tuple<int, int, int, int>, QByteArray> g_cache;

QByteArray CachedJpeg(int width, int height, int seed) {
  const auto key = std::make_tuple(width, height, seed % 16, 85);
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    if (auto it = g_cache.find(key); it != g_cache.end()) return it->second;
  }
  QByteArray bytes = MakeJpeg(width, height, seed % 16);
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  return g_cache.emplace(key, bytes).first->second;
}

std::string ThumbBytes(const ThumbFile& t, int seed) {
  switch (t.kind) {
    case Thumb::Jpeg: {
      const QByteArray b = CachedJpeg(t.width, t.height, seed);
      return std::string(b.constData(), std::size_t(b.size()));
    }
    case Thumb::Truncated: {
      const QByteArray b = CachedJpeg(t.width, t.height, seed);
      return std::string(b.constData(), std::size_t(b.size() * 2 / 3));
    }
    case Thumb::Garbage: {
      std::string s = "This is not a picture, only text posing as one.\r\n";
      s += std::string(300, '\x5a');
      return s;
    }
    case Thumb::Png: {
      const QByteArray b = Encode(Picture(t.width, t.height, seed), "png", -1);
      return std::string(b.constData(), std::size_t(b.size()));
    }
    case Thumb::Empty:
      return {};
  }
  return {};
}

const char* const kTypes[] = {
    "Boeing", "Airbus",       "Cessna", "ATR",        "Embraer", "Bombardier", "MCDONNELL DOUGLAS",
    "Fokker", "de Havilland", "Piper",  "Beechcraft", "Saab"};
const char* const kModels[] = {"B738", "A320", "C172", "AT72", "E190", "CRJ7",
                               "MD82", "F100", "DHC8", "PA28", "BE58", "SF34"};
const char* const kAirlines[] = {"Lufthansa",     "Air France", "Iberia", "KLM",      "Alitalia",
                                 "Br\xe9sil Air", "Aeroflot",   "Swiss",  "Austrian", "Finnair"};

struct Planned {
  fs::path folder;
  AircraftFolder aircraft;
  int seed = 0;
};

// Regular aircraft i: a plain but varied file, as a livery package would ship it.
Planned RegularAircraft(const Options& o, const fs::path& airplanes, int i,
                        const std::vector<int>& thumbPick) {
  const int kind = i % 12;
  const std::string type = kTypes[kind];
  const std::string model = std::string(kModels[kind]) + "-" + std::to_string((i / 12) % 25);
  char name[64];
  std::snprintf(name, sizeof name, "%s_%04d", kModels[kind], i);
  Planned p;
  p.folder = airplanes / name;
  p.seed = i;
  const bool odd = o.mixedCase && i % 2 == 1;
  if (o.mixedCase)
    p.aircraft.cfgName = (i % 3 == 0)   ? "aircraft.cfg"
                         : (i % 3 == 1) ? "Aircraft.cfg"
                                        : "AIRCRAFT.CFG";

  std::vector<Section> sections;
  for (int j = 0; j < o.variations; ++j) {
    char livery[32];
    std::snprintf(livery, sizeof livery, "Livery%02d", j);
    const std::string airline = kAirlines[(i + j) % 10];
    Keys keys = {
        {"title", type + " " + model + " " + airline + " " + std::to_string(j)},
        {"sim", std::string(kModels[kind])},
        {"model", ""},
        {"panel", ""},
        {"texture", livery},
        {"atc_airline", airline},
        {"ui_manufacturer", odd ? "\"" + type + "\"" : type},
        {"ui_type", model},
        {"ui_variation", airline + " " + livery},
        {"description", o.mixedCase && j % 3 == 0
                            ? "Repaint \x96 caf\xe9 colours \xa9 2008 ; see readme"
                            : "Repaint of " + airline},
    };
    sections.push_back({"fltsim." + std::to_string(j), keys});
    std::string texFolder = std::string("texture.") + livery;
    if (o.mixedCase && j % 2 == 1) texFolder = std::string("Texture.") + livery;
    if (o.mixedCase && j % 4 == 3) {
      for (char& c : texFolder) c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    const int w = thumbPick[std::size_t(i * o.variations + j)];
    const ThumbMix& mix = o.thumbnails[std::size_t(w)];
    p.aircraft.folders.push_back(texFolder);  // the folder exists with or without picture
    if (mix.width > 0) {
      const std::string file = (o.mixedCase && j % 3 == 2) ? "Thumbnail.JPG" : "thumbnail.jpg";
      p.aircraft.thumbnails.push_back({texFolder + "/" + file, Thumb::Jpeg, mix.width, mix.height});
    }
  }
  p.aircraft.folders.push_back("model");  // what model= (empty) names
  sections.push_back({"General",
                      {{"atc_type", type},
                       {"atc_model", model},
                       {"Category", kind == 2 || kind == 9 ? "Airplane" : "Airliner"},
                       {"performance", "Cruise speed 450 kts"}}});
  std::string text;
  if (o.mixedCase) text += "// Repaint package, freeware\r\n";
  text += CfgText(sections, o.mixedCase && i % 5 == 4 ? "\n" : "\r\n");
  p.aircraft.cfgText = std::move(text);
  return p;
}

std::vector<Planned> QuirkAircraft(const fs::path& quirks) {
  std::vector<Planned> q;
  auto add = [&](const std::string& rel, std::string cfgName, std::string cfgText,
                 std::vector<ThumbFile> thumbs) {
    Planned p;
    p.folder = quirks / rel;
    p.aircraft.cfgName = std::move(cfgName);
    p.aircraft.cfgText = std::move(cfgText);
    p.aircraft.thumbnails = std::move(thumbs);
    p.seed = int(q.size()) + 1000;
    q.push_back(std::move(p));
  };
  auto jpeg = [](std::string path) { return ThumbFile{std::move(path), Thumb::Jpeg, 256, 128}; };

  // One aircraft in two files: type and model in other letter case, categories differ.
  add("Merge_A", "aircraft.cfg",
      CfgText({{"General",
                {{"atc_type", "Boeing"}, {"atc_model", "B737-800"}, {"Category", "Airliner"}}},
               {"fltsim.0", {{"texture", "One"}, {"ui_variation", "Merge A0"}}},
               {"fltsim.1", {{"texture", "Two"}, {"ui_variation", "Merge A1"}}}}),
      {jpeg("texture.One/thumbnail.jpg"), jpeg("texture.Two/thumbnail.jpg")});
  add("Merge_B", "Aircraft.cfg",
      CfgText({{"General",
                {{"atc_type", " BOEING "}, {"atc_model", "b737-800"}, {"Category", "Glider"}}},
               {"fltsim.0", {{"texture", "One"}, {"ui_variation", "Merge B0"}}}}),
      {jpeg("Texture.one/Thumbnail.jpg")});
  // Gap in the numbering: fltsim.3 is never reached.
  add("Gaps", "aircraft.cfg",
      CfgText(
          {{"fltsim.0", {{"texture", ""}, {"ui_variation", "Gap 0"}}},
           {"fltsim.1", {{"texture", "B"}, {"ui_variation", "Gap 1"}}},
           {"fltsim.3", {{"texture", "D"}, {"ui_variation", "Gap 3"}}},
           {"General", {{"atc_type", "Cessna"}, {"atc_model", "C208"}, {"Category", "Airplane"}}}}),
      {jpeg("texture/thumbnail.jpg")});
  // A header without keys ends the variations.
  add("EmptyHeader", "aircraft.cfg",
      "[General]\r\natc_type=Piper\r\natc_model=J3\r\n[fltsim.0]\r\ntexture=\r\n"
      "ui_variation=Cub Yellow\r\n[fltsim.1]\r\n; nothing here\r\n[fltsim.2]\r\n"
      "ui_variation=Never read\r\n",
      {});
  // No [General]: Unknown type, empty model, Unknown category.
  add("NoGeneral", "aircraft.cfg",
      "[fltsim.0]\ntitle=No general\nui_variation=Lonely\ntexture=Lonely\n",
      {ThumbFile{"texture.Lonely/thumbnail.jpg", Thumb::Jpeg, 1024, 512}});
  // Blank atc_type: an empty type, not Unknown. Blank and padded texture values.
  add("BlankType", "aircraft.cfg",
      "[General]\r\natc_type= \r\natc_model=X1\r\n[fltsim.0]\r\ntexture=   \r\n"
      "ui_variation=Blank texture\r\n[fltsim.1]\r\ntexture=  Red  \r\n"
      "ui_variation=Padded texture\r\n",
      {jpeg("texture/thumbnail.jpg"), jpeg("texture.Red/thumbnail.jpg")});
  // Quoted values with inner quotes, '&' and Windows-1252 letters; mixed line ends, no last one.
  add("Quoted", "aircraft.cfg",
      "Banner line without anything\n[General]\natc_type=\"Douglas\"\natc_model=DC-3\n"
      "Category=Airliner\n[fltsim.0]\r\nui_variation=\"Pan Am \"N\" & Caf\xe9\"\r\n"
      "texture=Pan Am\r\nui_manufacturer=  Douglas Aircraft\r\n"
      "description=Classic ; an inline comment stays",
      {jpeg("texture.Pan Am/thumbnail.jpg")});
  // Nested aircraft folders: the inner file is found first.
  add("Outer", "aircraft.cfg",
      CfgText({{"General", {{"atc_type", "Outer"}, {"atc_model", "O1"}}},
               {"fltsim.0", {{"texture", ""}, {"ui_variation", "Outer 0"}}}}),
      {});
  add("Outer/Inner", "aircraft.cfg",
      CfgText({{"General", {{"atc_type", "Inner"}, {"atc_model", "I1"}}},
               {"fltsim.0", {{"texture", ""}, {"ui_variation", "Inner 0"}}}}),
      {});
  // Corrupt thumbnails: each gives the placeholder.
  add("Corrupt", "aircraft.cfg",
      CfgText({{"General", {{"atc_type", "Fokker"}, {"atc_model", "F50"}}},
               {"fltsim.0", {{"texture", "Trunc"}, {"ui_variation", "Truncated"}}},
               {"fltsim.1", {{"texture", "Junk"}, {"ui_variation", "Garbage"}}},
               {"fltsim.2", {{"texture", "Png"}, {"ui_variation", "PNG"}}},
               {"fltsim.3", {{"texture", "Empty"}, {"ui_variation", "Empty"}}},
               {"fltsim.4", {{"texture", "Good"}, {"ui_variation", "Good"}}}}),
      {{"texture.Trunc/thumbnail.jpg", Thumb::Truncated, 512, 256},
       {"texture.Junk/thumbnail.jpg", Thumb::Garbage, 0, 0},
       {"texture.Png/thumbnail.jpg", Thumb::Png, 180, 90},
       {"texture.Empty/thumbnail.jpg", Thumb::Empty, 0, 0},
       jpeg("texture.Good/thumbnail.jpg")});
  // The first variation section is fltsim.1: no variation.
  add("NoFirst", "aircraft.cfg",
      CfgText({{"General", {{"atc_type", "Saab"}, {"atc_model", "340"}}},
               {"fltsim.1", {{"texture", ""}, {"ui_variation", "Unreached"}}}}),
      {});
  return q;
}

}  // namespace

std::string CfgText(const std::vector<Section>& sections, const std::string& lineEnd) {
  std::string out;
  for (const Section& s : sections) {
    out += "[" + s.name + "]" + lineEnd;
    for (const auto& [k, v] : s.keys) out += k + "=" + v + lineEnd;
  }
  return out;
}

QByteArray MakeJpeg(int width, int height, int seed, int quality) {
  return Encode(Picture(width, height, seed), "jpeg", quality);
}

void WriteAircraft(const std::string& folder, const AircraftFolder& aircraft) {
  const fs::path dir(folder);
  fs::create_directories(dir);
  WriteBytes(dir / aircraft.cfgName, aircraft.cfgText);
  for (const std::string& f : aircraft.folders) fs::create_directories(dir / f);
  int seed = 0;
  for (const ThumbFile& t : aircraft.thumbnails) WriteBytes(dir / t.path, ThumbBytes(t, seed++));
}

Options BenchmarkFleet(const std::string& folder) {
  Options o;
  o.folder = folder;
  o.aircraft = 2000;
  o.variations = 10;
  o.thumbnails = {{20, 1024, 512}, {60, 256, 128}, {20, 0, 0}};
  o.quirks = false;
  return o;
}

Result Generate(const Options& o) {
  if (o.folder.empty()) throw std::invalid_argument("fleet folder not set");
  const long long aircraft = std::max(0, o.aircraft);
  const long long variations = aircraft * std::max(0, o.variations);
  const std::string most = " (at most " + std::to_string(kMaxVariations) + ")";
  if (aircraft > kMaxVariations)
    throw std::invalid_argument("too many aircraft: " + std::to_string(aircraft) + most);
  if (variations > kMaxVariations)
    throw std::invalid_argument("too many variations: " + std::to_string(aircraft) +
                                " aircraft x " + std::to_string(o.variations) + " = " +
                                std::to_string(variations) + most);
  Result r;
  r.simFolder = o.folder;
  if (r.simFolder.back() != '/') r.simFolder.push_back('/');
  const fs::path root(o.folder);
  const fs::path airplanes = root / "SimObjects" / "Airplanes";
  fs::create_directories(airplanes);

  // Which thumbnail each regular variation gets: the mix's shares, shuffled by the seed.
  const int total = int(variations);
  if (o.thumbnails.empty() && total > 0) throw std::invalid_argument("no thumbnail mix");
  std::vector<int> pick;
  pick.reserve(std::size_t(total));
  for (std::size_t m = 0; m < o.thumbnails.size(); ++m) {
    const int n = int(std::lround(double(total) * o.thumbnails[m].percent / 100.0));
    for (int k = 0; k < n && int(pick.size()) < total; ++k) pick.push_back(int(m));
  }
  while (int(pick.size()) < total) pick.push_back(int(o.thumbnails.size()) - 1);
  std::shuffle(pick.begin(), pick.end(), std::mt19937(o.seed));

  std::vector<Planned> plan;
  plan.reserve(std::size_t(std::max(0, o.aircraft)) + 16);
  for (int i = 0; i < o.aircraft; ++i) plan.push_back(RegularAircraft(o, airplanes, i, pick));
  const std::size_t regular = plan.size();
  if (o.quirks) {
    for (Planned& p : QuirkAircraft(root / "SimObjects" / "Quirks")) plan.push_back(std::move(p));
  }

  // Encode each distinct picture once, then write all files on several threads.
  std::atomic<std::size_t> next{0};
  std::mutex errorMutex;
  std::string error;
  const int threads =
      o.threads > 0 ? o.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t k; (k = next++) < plan.size();) {
        try {
          const Planned& p = plan[k];
          fs::create_directories(p.folder);
          WriteBytes(p.folder / p.aircraft.cfgName, p.aircraft.cfgText);
          for (const std::string& f : p.aircraft.folders) fs::create_directories(p.folder / f);
          for (const ThumbFile& t : p.aircraft.thumbnails) {
            WriteBytes(p.folder / t.path,
                       ThumbBytes(t, p.seed * 31 + int(&t - p.aircraft.thumbnails.data())));
          }
        } catch (const std::exception& e) {
          std::lock_guard<std::mutex> lock(errorMutex);
          error = e.what();
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  if (!error.empty()) throw std::runtime_error(error);

  for (std::size_t k = 0; k < plan.size(); ++k) {
    const Planned& p = plan[k];
    r.cfgFiles.push_back((p.folder / p.aircraft.cfgName).string());
    for (const ThumbFile& t : p.aircraft.thumbnails) {
      (t.kind == Thumb::Jpeg ? r.thumbnailFiles : r.otherThumbnailFiles)
          .push_back((p.folder / t.path).string());
    }
    // Regular files number their sections 0 .. variations-1, without gaps.
    if (k < regular) r.regularVariations += std::max(0, o.variations);
  }
  r.variations = r.regularVariations;
  if (o.quirks) {
    // Merge_A 2, Merge_B 1, Gaps 2, EmptyHeader 1, NoGeneral 1, BlankType 2, Quoted 1,
    // Outer 1, Inner 1, Corrupt 5, NoFirst 0.
    r.variations += 17;
    // A link back up the tree: followed, it would loop for ever.
    const fs::path loop = root / "SimObjects" / "Quirks" / "Loop";
    fs::create_directories(loop);
    std::error_code ec;
    fs::create_directory_symlink("../..", loop / "up", ec);
  }
  if (o.airlines) {
    std::string text;
    for (const char* a : kAirlines) text += std::string(a) + "\r\n";
    text += "DLH,Lufthansa\r\nAFR,Air France\r\n";
    r.airlinesFile = (root / "airlines.cfg").string();
    WriteBytes(root / "airlines.cfg", text);
  }
  return r;
}

}  // namespace hb::fleet
