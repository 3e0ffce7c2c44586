#pragma once
// An image list: pictures of one nominal size, named by position. The owner and every view
// that shows the list share one object (std::shared_ptr), so a view never copies pictures,
// and QImage is implicitly shared, so adding a picture copies no pixels.
//
// A position may also hold only a key, the name of a picture an ImageSource makes on demand:
// the view asks the source for the keys it shows (and those a screen ahead) and repaints when
// the source says pictures arrived, so the list never holds more pictures than the source keeps.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <memory>

namespace hb {

class ImageSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // The picture of key when it is at hand; a null image while it is not.
  virtual QImage Find(const QByteArray& key) = 0;
  // The pictures to make next, those on screen first; replaces every earlier wish not yet
  // started. Called on the UI thread.
  virtual void Want(const QList<QByteArray>& onScreen, const QList<QByteArray>& ahead) = 0;
  // True while key's picture is still being made (not merely on its way from the cache):
  // the list then shows PendingPicture in its place.
  virtual bool Pending(const QByteArray& key) const { return false; }
  virtual QImage PendingPicture() const { return {}; }

 Q_SIGNALS:
  // Pictures asked for have arrived (queued to the UI thread, several at once).
  void arrived();
};

class ImageList {
 public:
  explicit ImageList(QSize size) : size_(size) {}

  // Nominal size of every picture; views lay items out by it and scale a picture that differs.
  QSize Size() const { return size_; }
  int Count() const { return int(images_.size()); }
  // Appends the picture and returns its position.
  int Add(const QImage& image);
  // Appends a picture made on demand by the source, named by key; returns its position.
  int AddKey(const QByteArray& key);
  // Replaces the position's picture (or key) by a picture; out of range does nothing.
  void Replace(int index, const QImage& image);
  void Clear() {
    images_.clear();
    keys_.clear();
  }
  // The picture at index: a null image when index is out of range or its picture is not at
  // hand yet.
  QImage At(int index) const;
  // The key at index; empty for a position that holds a picture.
  QByteArray KeyAt(int index) const;

  void SetSource(ImageSource* source) { source_ = source; }
  ImageSource* Source() const { return source_; }

 private:
  QSize size_;
  QList<QImage> images_;
  QList<QByteArray> keys_;  // as long as images_ once a key was added
  ImageSource* source_ = nullptr;
};

using ImageListPtr = std::shared_ptr<ImageList>;

}  // namespace hb
