// The cold thumbnail path on one thread: file bytes to compact form, per picture, against the
// floor (TurboJPEG decoding at the reduced scale to BGRX, what no build can avoid). The mix is
// the catalogue benchmark's: one picture in four 1024 x 512, the rest 256 x 128. "old" is the
// way through RGB (DecodeJpeg, then Compact), "new" MakeCompact (through the YCbCr planes).
#include <turbojpeg.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/FloorDecode.h"
#include "fleetgen/FleetGen.h"
#include "thumbs/ThumbDecode.h"

namespace t = hb::thumbs;

namespace {

std::string_view View(const QByteArray& b) { return {b.constData(), std::size_t(b.size())}; }

// As the catalogue benchmark's floor.
void FloorDecode(tjhandle tj, const QByteArray& bytes, std::vector<unsigned char>& out) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  if (!hb::bench::FloorDecode(tj, data, static_cast<unsigned long>(bytes.size()), out))
    std::fprintf(stderr, "floor: cannot decode\n");
}

// The best of many rounds over all pictures, in ms a picture; the ways take turns within each
// round so that a busy moment of the machine hits them alike.
std::vector<double> PerPicture(const std::vector<QByteArray>& pictures,
                               const std::vector<std::function<void(const QByteArray&)>>& ways) {
  std::vector<double> best(ways.size(), 1e9);
  for (int round = 0; round < 25; ++round) {
    for (std::size_t i = 0; i < ways.size(); ++i) {
      QElapsedTimer timer;
      timer.start();
      for (const QByteArray& p : pictures) ways[i](p);
      best[i] = std::min(best[i], double(timer.nsecsElapsed()) / 1e6 / double(pictures.size()));
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<QByteArray> large, small, all;
  for (int i = 0; i < 200; ++i) {
    // Qt's writer: 4:2:0 at quality 85, as the fleet's files.
    QByteArray bytes =
        i % 4 == 0 ? hb::fleet::MakeJpeg(1024, 512, i) : hb::fleet::MakeJpeg(256, 128, i);
    (i % 4 == 0 ? large : small).push_back(bytes);
    all.push_back(bytes);
  }
  tjhandle tj = tjInitDecompress();
  std::vector<unsigned char> out;
  volatile qsizetype sink = 0;
  auto floorWork = [&](const QByteArray& b) { FloorDecode(tj, b, out); };
  auto oldWork = [&](const QByteArray& b) {
    sink = sink + t::Compact(t::DecodeJpeg(View(b))).size();
  };
  auto newWork = [&](const QByteArray& b) { sink = sink + t::MakeCompact(View(b)).size(); };
  struct Set {
    const char* name;
    const std::vector<QByteArray>* pictures;
  };
  double floorAll = 0, oldAll = 0, newAll = 0;
  for (const Set& s : {Set{"1024x512", &large}, Set{"256x128", &small}, Set{"mix", &all}}) {
    const std::vector<double> ms = PerPicture(*s.pictures, {floorWork, oldWork, newWork});
    const double f = ms[0], o = ms[1], n = ms[2];
    std::printf("%-9s floor %.4f ms  old %.4f ms  new %.4f ms  (old/floor %.2f, new/floor %.2f)\n",
                s.name, f, o, n, o / f, n / f);
    floorAll = f, oldAll = o, newAll = n;
  }
  tjDestroy(tj);
  std::printf("thumbs old_ms=%.4f new_ms=%.4f floor_ms=%.4f new_floor_ratio=%.2f\n", oldAll, newAll,
              floorAll, newAll / floorAll);
  return 0;
}
