#include "common/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

namespace hb {

QPainterPath AircraftSilhouette(const QRectF& b) {
  // Drawn on a 100 x 100 grid, then mapped onto the box.
  QPainterPath p;
  p.moveTo(50, 2);
  p.cubicTo(54, 2, 56, 8, 56, 14);
  p.lineTo(56, 38);
  p.lineTo(96, 60);
  p.lineTo(96, 68);
  p.lineTo(56, 56);
  p.lineTo(55, 80);
  p.lineTo(68, 90);
  p.lineTo(68, 96);
  p.lineTo(50, 91);
  p.lineTo(32, 96);
  p.lineTo(32, 90);
  p.lineTo(45, 80);
  p.lineTo(44, 56);
  p.lineTo(4, 68);
  p.lineTo(4, 60);
  p.lineTo(44, 38);
  p.lineTo(44, 14);
  p.cubicTo(44, 8, 46, 2, 50, 2);
  p.closeSubpath();
  QTransform t;
  t.translate(b.left(), b.top());
  t.scale(b.width() / 100.0, b.height() / 100.0);
  return t.map(p);
}

QPixmap ProgramPicture(int size) {
  QPixmap pix(size, size);
  pix.fill(Qt::transparent);
  QPainter painter(&pix);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size);
  sky.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
  sky.setColorAt(1, QColor(0x1d, 0x52, 0xa4));
  painter.setPen(Qt::NoPen);
  painter.setBrush(sky);
  painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size * 0.16, size * 0.16);
  const double m = size * 0.16;
  painter.translate(size / 2.0, size / 2.0);
  painter.rotate(35);
  painter.translate(-size / 2.0, -size / 2.0);
  painter.setBrush(Qt::white);
  painter.drawPath(AircraftSilhouette(QRectF(m, m, size - 2 * m, size - 2 * m)));
  return pix;
}

}  // namespace hb
