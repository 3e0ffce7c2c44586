// Draws the pictures of the built-in pages and writes them into a folder:
//   makepictures <folder>
// The results are committed in resources/images; rerun this after changing a drawing.
// Qt writes no GIF, so the warning icon goes through a small GIF encoder below.
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// A side view of an airliner, nose to the right, in a box of 100 x 40 units.
void DrawAircraft(QPainter& p, const QRectF& box, const QColor& body, const QColor& windows) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 100.0, box.height() / 40.0);
  p.setPen(Qt::NoPen);
  p.setBrush(body);

  QPainterPath fuselage;
  fuselage.moveTo(6, 15);
  fuselage.lineTo(88, 15);
  fuselage.cubicTo(95, 15, 100, 18, 100, 21);
  fuselage.cubicTo(100, 23, 96, 25, 90, 25);
  fuselage.lineTo(14, 25);
  fuselage.cubicTo(10, 25, 6, 22, 4, 19);
  fuselage.closeSubpath();
  p.drawPath(fuselage);

  QPolygonF fin{{QPointF(6, 15), QPointF(1, 1), QPointF(8, 1), QPointF(22, 15)}};
  p.drawPolygon(fin);
  QPolygonF stabiliser{{QPointF(4, 18), QPointF(0, 22), QPointF(5, 22), QPointF(16, 19)}};
  p.drawPolygon(stabiliser);
  QPolygonF wing{{QPointF(44, 22), QPointF(28, 37), QPointF(35, 37), QPointF(62, 22)}};
  p.drawPolygon(wing);
  p.drawRoundedRect(QRectF(38, 26, 13, 5), 2.5, 2.5);

  p.setBrush(windows);
  for (int x = 24; x <= 84; x += 4) p.drawEllipse(QRectF(x, 18, 1.8, 2.2));
  QPainterPath cockpit;
  cockpit.moveTo(91, 17.5);
  cockpit.lineTo(96, 17.5);
  cockpit.lineTo(98, 19.5);
  cockpit.lineTo(91, 19.5);
  cockpit.closeSubpath();
  p.drawPath(cockpit);
  p.restore();
}

QImage Banner() {
  QImage img(600, 128, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 128);
  sky.setColorAt(0, QColor(0x1D, 0x52, 0xA4));
  sky.setColorAt(1, QColor(0x8F, 0xB8, 0xE8));
  p.fillRect(img.rect(), sky);
  // A few streaks of cloud.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawEllipse(QRectF(300, 88, 260, 22));
  p.drawEllipse(QRectF(380, 100, 200, 16));
  p.drawEllipse(QRectF(-40, 104, 220, 18));

  p.save();
  p.translate(452, 60);
  p.rotate(-8);
  DrawAircraft(p, QRectF(-110, -22, 220, 88), QColor(250, 250, 250), QColor(0x1D, 0x52, 0xA4));
  p.restore();

  QFont title("Liberation Sans", 40, QFont::Bold);
  title.setPixelSize(52);
  p.setFont(title);
  p.setPen(QColor(0, 0, 0, 90));
  p.drawText(QRectF(32, 20, 400, 64), Qt::AlignLeft | Qt::AlignVCenter, "Hangarbook");
  p.setPen(Qt::white);
  p.drawText(QRectF(30, 18, 400, 64), Qt::AlignLeft | Qt::AlignVCenter, "Hangarbook");
  QFont sub("Liberation Sans");
  sub.setPixelSize(15);
  p.setFont(sub);
  p.setPen(QColor(235, 242, 255));
  p.drawText(QRectF(32, 80, 420, 24), Qt::AlignLeft | Qt::AlignVCenter,
             "Aircraft Manager for Microsoft Flight Simulator X");
  return img;
}

QImage AircraftPicture(int w, int h, const QColor& back, const QColor& body) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(back);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double margin = w * 0.06;
  const double bw = w - 2 * margin;
  const double bh = bw * 0.4;
  DrawAircraft(p, QRectF(margin, (h - bh) / 2, bw, bh), body, back);
  return img;
}

QImage WarningIcon() {
  QImage img(24, 24, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF triangle{{QPointF(12, 1.5), QPointF(23, 22), QPointF(1, 22)}};
  p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0xFF, 0xCC, 0x00));
  p.drawPolygon(triangle);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRect(QRectF(10.8, 8, 2.4, 8));
  p.drawEllipse(QRectF(10.7, 17.3, 2.6, 2.6));
  return img;
}

// GIF89a writer for small pictures: a palette of the picture's own colours (coarsened until at
// most 256 remain) and LZW data written as plain 9-bit codes with a clear code every 250 pixels,
// which every decoder reads.
QByteArray EncodeGif(const QImage& source) {
  const QImage img = source.convertToFormat(QImage::Format_RGB32);
  int shift = 0;
  std::map<QRgb, int> palette;
  std::vector<QRgb> colours;
  for (;;) {
    palette.clear();
    colours.clear();
    const QRgb mask = qRgb(0xFF << shift & 0xFF, 0xFF << shift & 0xFF, 0xFF << shift & 0xFF);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb c = (img.pixel(x, y) & mask) | 0xFF000000u;
        if (palette.emplace(c, int(colours.size())).second) colours.push_back(c);
      }
    if (colours.size() <= 256) break;
    ++shift;
  }
  const QRgb mask = qRgb(0xFF << shift & 0xFF, 0xFF << shift & 0xFF, 0xFF << shift & 0xFF);

  QByteArray out("GIF89a");
  auto put16 = [&](int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
  };
  put16(img.width());
  put16(img.height());
  out.append(char(0xF7));  // global colour table of 256 entries, 8 bits per primary
  out.append(char(0));
  out.append(char(0));
  for (int i = 0; i < 256; ++i) {
    const QRgb c = i < int(colours.size()) ? colours[i] : 0;
    out.append(char(qRed(c)));
    out.append(char(qGreen(c)));
    out.append(char(qBlue(c)));
  }
  out.append(char(0x2C));
  put16(0);
  put16(0);
  put16(img.width());
  put16(img.height());
  out.append(char(0));
  out.append(char(8));  // minimum code size

  QByteArray data;
  quint32 acc = 0;
  int bits = 0;
  auto code = [&](int c) {
    acc |= quint32(c) << bits;
    bits += 9;
    while (bits >= 8) {
      data.append(char(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  int run = 0;
  code(256);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (run == 250) {
        code(256);
        run = 0;
      }
      code(palette.at((img.pixel(x, y) & mask) | 0xFF000000u));
      ++run;
    }
  code(257);
  if (bits > 0) data.append(char(acc & 0xFF));
  for (qsizetype i = 0; i < data.size(); i += 255) {
    const qsizetype n = qMin<qsizetype>(255, data.size() - i);
    out.append(char(n));
    out.append(data.mid(i, n));
  }
  out.append(char(0));
  out.append(char(0x3B));
  return out;
}

bool WriteJpeg(const QImage& img, const QString& path) {
  QImageWriter w(path, "jpeg");
  w.setQuality(92);
  return w.write(img);
}

bool WriteBytes(const QByteArray& bytes, const QString& path) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: makepictures <folder>\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]) + '/';
  bool ok = WriteJpeg(Banner(), dir + "HTML_IMAGES_TOPLOGO.jpg");
  ok = WriteJpeg(AircraftPicture(32, 21, Qt::white, QColor(0x1D, 0x52, 0xA4)),
                 dir + "HTML_IMAGES_AIR1.jpg") && ok;
  ok = WriteJpeg(AircraftPicture(123, 84, QColor(0xE6, 0xEE, 0xF8), QColor(0x1D, 0x52, 0xA4)),
                 dir + "HTML_IMAGES_AIR0.jpg") && ok;
  ok = WriteBytes(EncodeGif(WarningIcon()), dir + "HTML_IMAGES_WARN0.gif") && ok;
  if (!ok) std::fprintf(stderr, "makepictures: a picture could not be written\n");
  return ok ? 0 : 1;
}
