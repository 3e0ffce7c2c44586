#include "common/ThumbnailProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace hb {

ThumbnailProgress::ThumbnailProgress(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), bar_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("thumbnailProgress"));
  label_->setObjectName(QStringLiteral("lbThumbnails"));
  bar_->setObjectName(QStringLiteral("pbThumbnails"));
  bar_->setAccessibleName(tr("Thumbnails made"));
  bar_->setTextVisible(false);
  bar_->setFixedSize(100, 12);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 0, 6, 0);
  row->setSpacing(6);
  row->addWidget(label_);
  row->addWidget(bar_);
  hide();
}

void ThumbnailProgress::SetProgress(int done, int total) {
  if (done >= total) {
    hide();
    return;
  }
  label_->setText(tr("Making thumbnails: %1 of %2").arg(done).arg(total));
  bar_->setRange(0, total);
  bar_->setValue(done);
  show();
}

QString ThumbnailProgress::Text() const { return isHidden() ? QString() : label_->text(); }

}  // namespace hb
