// The thumbnail record of a variation: where its thumbnail is, whether it has one, and the
// picture made on demand (or the placeholder).
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <string>

#include "CatalogueDetail.h"
#include "aircraftcfg/Vocabulary.h"
#include "catalogue/Catalogue.h"
#include "files/fileio.h"
#include "files/files.h"
#include "text/TextHelpers.h"
#include "thumbs/ThumbLoader.h"
#include "thumbs/ThumbStore.h"

namespace hb {
namespace {

constexpr int kThumbWidth = 180;
constexpr int kThumbHeight = 90;

QImage DrawPlaceholder() {
  QImage image(kThumbWidth, kThumbHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kThumbHeight);
  sky.setColorAt(0.0, QColor(0x2f, 0x6f, 0xc4));
  sky.setColorAt(1.0, QColor(0x12, 0x36, 0x7a));
  p.fillRect(image.rect(), sky);

  // A jet seen from above, nose to the right.
  QPainterPath plane;
  plane.moveTo(152, 45);  // nose
  plane.cubicTo(150, 40, 144, 39.5, 136, 39.5);
  plane.lineTo(106, 39.5);
  plane.lineTo(80, 11);  // right wing
  plane.lineTo(70, 11);
  plane.lineTo(84, 39.5);
  plane.lineTo(50, 39.5);
  plane.lineTo(38, 26);  // tail
  plane.lineTo(31, 26);
  plane.lineTo(38, 41);
  plane.lineTo(30, 43);
  plane.lineTo(30, 47);
  plane.lineTo(38, 49);
  plane.lineTo(31, 64);
  plane.lineTo(38, 64);
  plane.lineTo(50, 50.5);
  plane.lineTo(84, 50.5);
  plane.lineTo(70, 79);  // left wing
  plane.lineTo(80, 79);
  plane.lineTo(106, 50.5);
  plane.lineTo(136, 50.5);
  plane.cubicTo(144, 50.5, 150, 50, 152, 45);
  plane.closeSubpath();
  p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
  p.setBrush(QColor(235, 242, 252, 215));
  p.drawPath(plane);
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

const QImage& PlaceholderThumbnail() {
  static const QImage placeholder = DrawPlaceholder();
  return placeholder;
}

const QImage& PendingThumbnail() {
  static const QImage pending = [] {
    QImage image = PlaceholderThumbnail().copy();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Three dots on a dark disc in the lower right corner: "on its way".
    const QRectF disc(kThumbWidth - 30, kThumbHeight - 26, 24, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(disc, 10, 10);
    p.setBrush(QColor(255, 255, 255, 235));
    for (int i = 0; i < 3; ++i)
      p.drawEllipse(QPointF(disc.left() + 6 + i * 6, disc.center().y()), 2.0, 2.0);
    p.end();
    return image;
  }();
  return pending;
}

bool IsCompleteJpeg(const QByteArray& bytes) {
  return thumbs::IsCompleteJpeg(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QImage DecodeThumbnail(const QByteArray& jpegBytes) {
  const QByteArray compact =
      thumbs::MakeCompact(std::string_view(jpegBytes.constData(), std::size_t(jpegBytes.size())));
  return thumbs::Expand(std::string_view(compact.constData(), std::size_t(compact.size())));
}

QImage ThumbnailOf(const ThumbnailRecord& record, thumbs::ThumbStore* store) {
  if (!record.HasThumbnail) return PlaceholderThumbnail();
  const QImage image = thumbs::LoadPicture(record.ThumbnailFile.toStdString(), record.Stamp, store);
  return image.isNull() ? PlaceholderThumbnail() : image;
}

bool detail::KnownThumbnail(ThumbnailRecord& record, const std::string& path,
                            const thumbs::ThumbStore* building, thumbs::ThumbStore* store) {
  record.HasThumbnail = false;
  record.ThumbnailPending = false;
  if (!record.Stamp.Exists()) return true;
  // A build asks its own store only: it may outlive the program's (an abandoned build).
  std::optional<bool> known;
  if (building) {
    known = building->Lookup(path, record.Stamp);
  } else if (store) {
    if (const auto cached = store->Fetch(path, record.Stamp)) known = !cached->isEmpty();
  }
  // "No usable JPEG" is looked at again: a wrong verdict kept would hide a picture for good,
  // and looking costs only the pictures that fail.
  record.HasThumbnail = known.value_or(false);
  record.CachedUnusable = known.has_value() && !*known;
  return record.HasThumbnail;
}

void detail::DecodeThumbnailFile(ThumbnailRecord& record, const std::string& path,
                                 const std::shared_ptr<thumbs::ThumbStore>& store) {
  const auto bytes = files::ReadFile(path);
  QByteArray compact = bytes ? thumbs::MakeCompact(*bytes) : QByteArray();
  record.HasThumbnail = !compact.isEmpty();
  if (store) store->Put(path, record.Stamp, std::move(compact));
}

void detail::LoadThumbnailFrom(ThumbnailRecord& record, const std::string& path,
                               const std::shared_ptr<thumbs::ThumbStore>& store) {
  if (!KnownThumbnail(record, path, nullptr, store.get())) DecodeThumbnailFile(record, path, store);
}

void LoadThumbnail(ThumbnailRecord& record, const std::shared_ptr<thumbs::ThumbStore>& store) {
  std::string path = record.ThumbnailFile.toStdString();
  record.Stamp = thumbs::StampOf(path);
  if (!record.Stamp.Exists()) {
    if (const auto onDisk = files::ResolveCaseInsensitive(path)) {
      path = *onDisk;
      record.Stamp = thumbs::StampOf(path);
    }
  }
  detail::LoadThumbnailFrom(record, path, store);
}

std::unique_ptr<ThumbnailRecord> detail::MakeAirData(const QString& cfgFile, const QString& texture,
                                                     const FoundFolder* found) {
  auto record = std::make_unique<ThumbnailRecord>();
  const std::string folder = files::FolderPart(cfgFile.toStdString());
  record->Folder = QString::fromStdString(folder);
  // The exact spelling's stat is the one the thumbnail cache is asked with.
  files::KnownNames known;
  if (found) {
    known = [found](const std::string& path, std::vector<std::string>& names) {
      return found->Names(path, names);
    };
  }
  const std::string file = aircraftcfg::FindThumbnail(
      folder, texture.toStdString(),
      [&record](const std::string& path) {
        record->Stamp = thumbs::StampOf(path);
        return record->Stamp.Exists();
      },
      known);
  record->ThumbnailFile = QString::fromStdString(file);
  return record;
}

std::unique_ptr<ThumbnailRecord> CreateAirData(const QString& cfgFile, const QString& texture,
                                               const std::shared_ptr<thumbs::ThumbStore>& store) {
  auto record = detail::MakeAirData(cfgFile, texture);
  // Resolved above: no second lookup for a missing picture.
  detail::LoadThumbnailFrom(*record, record->ThumbnailFile.toStdString(), store);
  return record;
}

}  // namespace hb
