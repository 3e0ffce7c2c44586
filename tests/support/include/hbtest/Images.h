#pragma once
// Small pictures made on the spot for the tests that read, scale or show thumbnails.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

namespace hbtest {

// A w x h JPEG of one colour.
inline QByteArray JpegBytes(int w, int h, QColor colour = Qt::red) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImageWriter(&buf, "jpeg").write(img);
  return bytes;
}

// A w x h JPEG stored with the orientation tag "turn 90 degrees to show".
inline QByteArray TurnedJpegBytes(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, "jpeg");
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  writer.write(img);
  return bytes;
}

}  // namespace hbtest
