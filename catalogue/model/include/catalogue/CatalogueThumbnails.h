#pragma once
// The background thumbnailer of one catalogue: makes the thumbnails its build left pending
// (Catalogue::PendingThumbnails) into the thumbnail cache and, on the thread that made it (the UI thread), marks each
// record done as its result comes (HasThumbnail, ThumbnailPending). The catalogue must outlive
// it, or Stop it first; a record changed meanwhile (a new thumbnail written) keeps its own.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <memory>
#include <unordered_map>
#include <vector>

#include "catalogue/Catalogue.h"

namespace hb {

namespace thumbs {
class ThumbStore;
class Thumbnailer;
struct ThumbResult;
}  // namespace thumbs

class CatalogueThumbnails : public QObject {
  Q_OBJECT

 public:
  // store: the thumbnail cache (nullptr: none). threads: 0 = one per core.
  CatalogueThumbnails(Catalogue& catalogue, std::shared_ptr<thumbs::ThumbStore> store,
                      int threads = 0, QObject* parent = nullptr);
  ~CatalogueThumbnails() override;

  void Start();
  // Stops at once; the records not reached stay pending.
  void Stop();
  bool Running() const;
  int Total() const;
  int Done() const;

  // The pictures of these list keys (thumbs::KeyFor) first; see thumbs::Thumbnailer::Prefer.
  void Prefer(const QList<QByteArray>& keys);
  // The record's thumbnail before all others (the detail page shows it).
  void MakeNow(const ThumbnailRecord* record);

 Q_SIGNALS:
  // These records are done (pictures: the 180 x 90 picture of each one asked for, else null).
  void made(const QList<hb::ThumbnailRecord*>& records, const QList<QImage>& pictures);
  void progress(int done, int total);
  // Every pending record is done.
  void finished();

 private:
  void Apply(const std::vector<thumbs::ThumbResult>& results);

  std::vector<ThumbnailRecord*> records_;
  std::vector<thumbs::FileStamp> stamps_;
  std::unordered_map<const ThumbnailRecord*, int> jobOf_;
  std::unique_ptr<thumbs::Thumbnailer> thumbnailer_;
};

}  // namespace hb
