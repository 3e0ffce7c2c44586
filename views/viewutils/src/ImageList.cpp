#include "hb/ImageList.h"

namespace hb {

int TImageList::Add(const QImage& image) {
  images_.append(image);
  return int(images_.size()) - 1;
}

void TImageList::Replace(int index, const QImage& image) {
  if (index >= 0 && index < images_.size()) images_[index] = image;
}

const QImage& TImageList::At(int index) const {
  static const QImage none;
  return (index >= 0 && index < images_.size()) ? images_.at(index) : none;
}

}  // namespace hb
