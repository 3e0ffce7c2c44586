#include "common/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "common/Artwork.h"

namespace hb::icons {
namespace {

using Drawing = std::function<void(QPainter&)>;

// Draws on a logical size x size canvas at each scale and bundles the results.
QIcon Make(int size, const Drawing& draw) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap pix(size * scale, size * scale);
    pix.fill(Qt::transparent);
    {
      QPainter p(&pix);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(scale, scale);
      draw(p);
    }
    pix.setDevicePixelRatio(scale);
    icon.addPixmap(pix);
  }
  return icon;
}

QPen Outline(const QColor& c, double w = 1.0) {
  QPen pen(c, w);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

void DrawPage(QPainter& p, const QRectF& r) {
  const double fold = r.width() * 0.3;
  QPainterPath page;
  page.moveTo(r.left(), r.top());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.right(), r.bottom());
  page.lineTo(r.left(), r.bottom());
  page.closeSubpath();
  p.setPen(Outline(QColor(0x6b, 0x76, 0x84)));
  p.setBrush(QColor(0xfb, 0xfc, 0xfe));
  p.drawPath(page);
  QPainterPath ear;
  ear.moveTo(r.right() - fold, r.top());
  ear.lineTo(r.right() - fold, r.top() + fold);
  ear.lineTo(r.right(), r.top() + fold);
  p.setBrush(QColor(0xdc, 0xe2, 0xea));
  p.drawPath(ear);
}

void DrawFolder(QPainter& p, const QRectF& r, const QColor& body) {
  QPainterPath path;
  path.moveTo(r.left(), r.top() + 2);
  path.lineTo(r.left() + r.width() * 0.38, r.top() + 2);
  path.lineTo(r.left() + r.width() * 0.48, r.top() + 4);
  path.lineTo(r.right(), r.top() + 4);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(Outline(body.darker(150)));
  p.setBrush(body);
  p.drawPath(path);
  p.setBrush(body.lighter(115));
  p.drawRect(QRectF(r.left(), r.top() + 5, r.width(), r.height() - 5));
}

void DrawGrid(QPainter& p, const QRectF& r) {
  p.setPen(Outline(QColor(0x4a, 0x5a, 0x70)));
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setBrush(QColor(0x3a, 0x7b, 0xd5));
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, 3));
  const QColor cells[] = {QColor(0xe8, 0x4c, 0x3d), QColor(0x2e, 0xcc, 0x71),
                          QColor(0xf3, 0x9c, 0x12), QColor(0x34, 0x98, 0xdb)};
  const double cw = (r.width() - 3) / 2.0, ch = (r.height() - 6) / 2.0;
  for (int i = 0; i < 4; ++i) {
    p.setBrush(cells[i]);
    p.drawRect(QRectF(r.left() + 1 + (i % 2) * (cw + 1), r.top() + 4.5 + (i / 2) * (ch + 0.5),
                      cw, ch - 0.5));
  }
}

}  // namespace

QIcon Home() {
  return Make(24, [](QPainter& p) {
    QPainterPath roof;
    roof.moveTo(2, 12);
    roof.lineTo(12, 3);
    roof.lineTo(22, 12);
    p.setPen(Outline(QColor(0x9c, 0x2a, 0x1e), 2.4));
    p.setBrush(Qt::NoBrush);
    QPainterPath body;
    body.addRect(QRectF(5, 11, 14, 10.5));
    p.setPen(Outline(QColor(0x8a, 0x6d, 0x3b)));
    p.setBrush(QColor(0xf5, 0xe6, 0xc4));
    p.drawPath(body);
    p.setPen(Outline(QColor(0xb8, 0x37, 0x28), 2.6));
    p.drawPath(roof);
    p.setPen(Outline(QColor(0x5d, 0x40, 0x1e)));
    p.setBrush(QColor(0x8b, 0x5a, 0x2b));
    p.drawRect(QRectF(10, 15, 4, 6.5));
    p.setBrush(QColor(0x9c, 0xc9, 0xf0));
    p.setPen(Outline(QColor(0x4a, 0x6c, 0x8c)));
    p.drawRect(QRectF(15.5, 13.5, 2.5, 2.5));
  });
}

QIcon Reload() {
  return Make(24, [](QPainter& p) {
    DrawPage(p, QRectF(3.5, 1.5, 14, 19));
    p.setPen(Outline(QColor(0xb5, 0xbd, 0xc8)));
    for (double y : {7.0, 10.0, 13.0}) p.drawLine(QPointF(6, y), QPointF(13, y));
    // Two green arrows chasing each other round the lower right corner.
    const QColor green(0x2e, 0x9e, 0x3e);
    p.setPen(Outline(green.darker(130), 2.2));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(10.5, 10.5, 11, 11);
    p.drawArc(ring, 20 * 16, 130 * 16);
    p.drawArc(ring, 200 * 16, 130 * 16);
    p.setPen(Outline(green.darker(130), 1.0));
    p.setBrush(green);
    QPainterPath a1;
    a1.moveTo(13.2, 9.2);
    a1.lineTo(16.8, 11.6);
    a1.lineTo(12.6, 13.2);
    a1.closeSubpath();
    QPainterPath a2;
    a2.moveTo(18.8, 22.8);
    a2.lineTo(15.2, 20.4);
    a2.lineTo(19.4, 18.8);
    a2.closeSubpath();
    p.drawPath(a1);
    p.drawPath(a2);
  });
}

QIcon Options() {
  return Make(24, [](QPainter& p) {
    // The disc.
    QRadialGradient shine(QPointF(9, 9), 11);
    shine.setColorAt(0, QColor(0xf4, 0xf6, 0xfa));
    shine.setColorAt(0.6, QColor(0xc9, 0xd3, 0xe3));
    shine.setColorAt(1, QColor(0x9d, 0xab, 0xc4));
    p.setPen(Outline(QColor(0x6b, 0x76, 0x84)));
    p.setBrush(shine);
    p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    p.setBrush(QColor(0x6b, 0x76, 0x84));
    p.drawEllipse(QRectF(8.5, 8.5, 3, 3));
    // The document with its tick.
    DrawPage(p, QRectF(12.5, 9.5, 10, 13));
    p.setPen(Outline(QColor(0x2e, 0x9e, 0x3e), 1.8));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(14.6, 16.2);
    tick.lineTo(16.8, 18.6);
    tick.lineTo(20.6, 13.4);
    p.drawPath(tick);
  });
}

QIcon Print() {
  return Make(16, [](QPainter& p) {
    p.setPen(Outline(QColor(0x6b, 0x76, 0x84)));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(0x9d, 0xab, 0xc4));
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.2, 1.2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    p.setPen(Outline(QColor(0xb5, 0xbd, 0xc8)));
    p.drawLine(QPointF(6, 11.5), QPointF(10, 11.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x9e, 0x3e));
    p.drawEllipse(QRectF(11.5, 7, 1.6, 1.6));
  });
}

QIcon Magnifier() {
  return Make(16, [](QPainter& p) {
    p.setPen(Outline(QColor(0x4a, 0x5a, 0x70), 1.6));
    p.setBrush(QColor(0xd6, 0xe8, 0xfa));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(Outline(QColor(0x5d, 0x40, 0x1e), 2.6));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
  });
}

QIcon TreeIcon(int index) {
  switch (index) {
    case 0:
      return Make(16, [](QPainter& p) {
        DrawFolder(p, QRectF(4.5, 1.5, 11, 8), QColor(0xe0, 0xb0, 0x4c));
        DrawFolder(p, QRectF(0.5, 5.5, 12, 9), QColor(0xf2, 0xc4, 0x5a));
      });
    case 1:
      return Make(16, [](QPainter& p) {
        p.setPen(Outline(QColor(0x1d, 0x52, 0xa4), 0.8));
        p.setBrush(QColor(0x3a, 0x7b, 0xd5));
        p.translate(8, 8);
        p.rotate(45);
        p.translate(-8, -8);
        p.drawPath(AircraftSilhouette(QRectF(0.5, 0.5, 15, 15)));
      });
    case 2:
      return Make(16, [](QPainter& p) {
        DrawFolder(p, QRectF(1.5, 2.5, 13, 11), QColor(0xf2, 0xc4, 0x5a));
      });
    default:
      return Make(16, [](QPainter& p) { DrawGrid(p, QRectF(1.5, 2.5, 13, 11)); });
  }
}

QImage BlueDisc() {
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(6, 6), 8);
  g.setColorAt(0, QColor(0x8c, 0xc4, 0xff));
  g.setColorAt(1, QColor(0x1d, 0x52, 0xa4));
  p.setPen(QPen(QColor(0x14, 0x3c, 0x7a), 0.8));
  p.setBrush(g);
  p.drawEllipse(QRectF(3, 3, 10, 10));
  return img;
}

}  // namespace hb::icons
