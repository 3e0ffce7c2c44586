#include "common/ImageList.h"

namespace hb {

int ImageList::Add(const QImage& image) {
  images_.append(image);
  if (!keys_.isEmpty()) keys_.append(QByteArray());
  return int(images_.size()) - 1;
}

int ImageList::AddKey(const QByteArray& key) {
  if (keys_.isEmpty()) keys_.resize(images_.size());
  images_.append(QImage());
  keys_.append(key);
  return int(images_.size()) - 1;
}

void ImageList::Replace(int index, const QImage& image) {
  if (index < 0 || index >= images_.size()) return;
  images_[index] = image;
  if (index < keys_.size()) keys_[index].clear();
}

QImage ImageList::At(int index) const {
  if (index < 0 || index >= images_.size()) return {};
  if (index < keys_.size() && !keys_.at(index).isEmpty()) {
    if (!source_) return {};
    const QByteArray& key = keys_.at(index);
    QImage image = source_->Find(key);
    if (image.isNull() && source_->Pending(key)) image = source_->PendingPicture();
    return image;
  }
  return images_.at(index);
}

QByteArray ImageList::KeyAt(int index) const {
  return (index >= 0 && index < keys_.size()) ? keys_.at(index) : QByteArray();
}

}  // namespace hb
