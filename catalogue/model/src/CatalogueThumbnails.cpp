/*
 * Turns a catalogue's pending thumbnails into numbered jobs for a Thumbnailer and carries its
 * results back to the records. The constructor fills the record and stamp lists in step with the
 * job list, so a job's number indexes all three. Results arrive through the made signal in Apply,
 * which updates the records before it announces them. The records are held by plain pointer, so
 * they must outlive this object's use of them.
 */
#include "catalogue/CatalogueThumbnails.h"

#include <algorithm>

#include "thumbs/Thumbnailer.h"

namespace hb {

CatalogueThumbnails::CatalogueThumbnails(Catalogue& catalogue,
                                         std::shared_ptr<thumbs::ThumbStore> store, int threads,
                                         QObject* parent)
    : QObject(parent) {
  std::vector<thumbs::ThumbJob> jobs;
  jobs.reserve(catalogue.PendingThumbnails.size());
  for (ThumbnailRecord* record : catalogue.PendingThumbnails) {
    if (!record->ThumbnailPending) continue;  // done since (a new thumbnail, the check)
    // The size before the push is the number this job gets: the first pending record is job 0, the
    // second job 1. Records skipped above take no number.
    jobOf_.emplace(record, int(records_.size()));
    records_.push_back(record);
    stamps_.push_back(record->Stamp);
    jobs.push_back({record->ThumbnailFile, record->Stamp, record->CachedUnusable});
  }
  thumbnailer_ =
      std::make_unique<thumbs::Thumbnailer>(std::move(jobs), std::move(store), threads);
  connect(thumbnailer_.get(), &thumbs::Thumbnailer::made, this, &CatalogueThumbnails::Apply);
  connect(thumbnailer_.get(), &thumbs::Thumbnailer::finished, this, &CatalogueThumbnails::finished);
}

CatalogueThumbnails::~CatalogueThumbnails() = default;

void CatalogueThumbnails::Start() { thumbnailer_->Start(); }
void CatalogueThumbnails::Stop() { thumbnailer_->Stop(); }
bool CatalogueThumbnails::Running() const { return thumbnailer_->Running(); }
int CatalogueThumbnails::Total() const { return thumbnailer_->Total(); }
int CatalogueThumbnails::Done() const { return thumbnailer_->Done(); }

void CatalogueThumbnails::Prefer(const QList<QByteArray>& keys) { thumbnailer_->Prefer(keys); }

void CatalogueThumbnails::MakeNow(const ThumbnailRecord* record) {
  const auto it = jobOf_.find(record);
  // A record that was not pending at construction has no job, so asking for it does nothing.
  if (it != jobOf_.end()) thumbnailer_->MakeNow(it->second);
}

void CatalogueThumbnails::Apply(const std::vector<thumbs::ThumbResult>& results) {
  QList<ThumbnailRecord*> records;
  QList<QImage> pictures;
  records.reserve(qsizetype(results.size()));
  pictures.reserve(qsizetype(results.size()));
  for (const thumbs::ThumbResult& r : results) {
    ThumbnailRecord* record = records_[std::size_t(r.job)];
    // A record looked at again meanwhile (Change Thumbnail) has its own verdict.
    if (!record->ThumbnailPending || !(record->Stamp == stamps_[std::size_t(r.job)])) continue;
    record->ThumbnailPending = false;
    record->HasThumbnail = r.usable;
    records.append(record);
    pictures.append(r.picture);
  }
  // The batch may have been dropped entirely; progress is still reported below, as those jobs are
  // finished too.
  if (!records.isEmpty()) Q_EMIT made(records, pictures);
  Q_EMIT progress(Done(), Total());
}

}  // namespace hb
