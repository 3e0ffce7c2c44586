#include "pages/Thumbnail.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "catalogue/Catalogue.h"
#include "files/files.h"
#include "undo/FileStep.h"

namespace hb::pages {

QSize NewThumbnailSize(QSize picture) {
  const qint64 w = picture.width();
  const qint64 h = picture.height();
  if (w <= 0 || h <= 0) return {};
  qint64 nw, nh;
  if (w > h) {
    nw = 200;
    nh = h * 200 / w;
  } else {
    nw = w * 200 / h;
    nh = 200;
  }
  return QSize(int(std::max<qint64>(1, nw)), int(std::max<qint64>(1, nh)));
}

bool ThumbnailInsideAircraftFolder(const ThumbnailRecord& record) {
  if (record.ThumbnailFile.isEmpty()) return false;  // its value names no folder of its own
  const QString folder = QFileInfo(record.Folder).canonicalFilePath();
  const QString target = QFileInfo(QFileInfo(record.ThumbnailFile).path()).canonicalFilePath();
  if (folder.isEmpty() || target.isEmpty()) return false;
  return target == folder || target.startsWith(folder == u'/' ? folder : folder + u'/');
}

bool ReplaceThumbnail(const QString& source, const ThumbnailRecord& record, undo::FileStep* step,
                      QString* why) {
  if (!ThumbnailInsideAircraftFolder(record)) return false;
  QFile file(source);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Only a JPEG is taken, whatever its name says.
  if (file.peek(3) != QByteArray("\xFF\xD8\xFF", 3)) return false;
  QImageReader reader(&file, "jpeg");
  reader.setAutoDetectImageFormat(false);
  const QSize target = NewThumbnailSize(reader.size());
  if (!target.isValid()) return false;
  // The reader scales while decoding (libjpeg DCT scaling, then a smooth stretch).
  reader.setScaledSize(target);
  QImage picture = reader.read();
  // Closed before the write: the source may be the thumbnail itself, and Windows replaces no
  // file that is still open.
  file.close();
  if (picture.isNull()) return false;
  if (picture.size() != target)
    picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  picture = picture.convertToFormat(QImage::Format_RGB888);

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.setOptimizedWrite(false);
  writer.setProgressiveScanWrite(false);
  if (!writer.write(picture) || bytes.isEmpty()) return false;
  QString notKept;
  if (step && !step->Begin({record.ThumbnailFile}, &notKept)) {
    if (why) *why = QStringLiteral("The undo step cannot be kept (%1).").arg(notKept);
    return false;
  }
  try {
    files::AtomicWriteFile(record.ThumbnailFile.toStdString(), {bytes.constData(), size_t(bytes.size())});
  } catch (const files::WriteError& e) {
    if (step) step->Drop();
    if (why) *why = QString::fromUtf8(e.what());
    return false;
  }
  if (step) step->Finish();
  return true;
}

}  // namespace hb::pages
