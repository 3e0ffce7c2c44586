#pragma once
// Pictures the program draws itself (no image files): the aircraft silhouette shared by the
// progress window's picture and the tree and toolbar icons.
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>

namespace hb {

// An airliner seen from above, nose up, filling `box`.
QPainterPath AircraftSilhouette(const QRectF& box);
// The progress window's program picture: the silhouette on a blue rounded square.
QPixmap ProgramPicture(int size);

}  // namespace hb
