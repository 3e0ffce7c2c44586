#pragma once
// An image list: pictures of one nominal size, named by position. The owner and every view
// that shows the list share one object (std::shared_ptr), so a view never copies pictures,
// and QImage is implicitly shared, so adding a catalogue thumbnail copies no pixels.
#include <QImage>
#include <QList>
#include <QSize>
#include <memory>

namespace hb {

class TImageList {
 public:
  explicit TImageList(QSize size) : size_(size) {}

  // Nominal size of every picture; views lay items out by it and scale a picture that differs.
  QSize Size() const { return size_; }
  int Count() const { return int(images_.size()); }
  // Appends the picture and returns its position.
  int Add(const QImage& image);
  // Replaces the picture at index; out of range does nothing.
  void Replace(int index, const QImage& image);
  void Clear() { images_.clear(); }
  // The picture at index, or a null image when index is out of range.
  const QImage& At(int index) const;

 private:
  QSize size_;
  QList<QImage> images_;
};

using ImageListPtr = std::shared_ptr<TImageList>;

}  // namespace hb
