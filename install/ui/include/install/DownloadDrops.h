#pragma once
// Downloads dropped on a list of the window: the local files are handed on with the place of
// the drop (the window selects what stands there: the aircraft they go into).
#include <QObject>
#include <QStringList>
#include <QPoint>
#include <functional>

class QAbstractItemView;

namespace hb {

class DownloadDrops : public QObject {
  Q_OBJECT
 public:
  // Watches view's viewport (and is owned by the view).
  using Dropped = std::function<void(const QPoint& viewportPos, const QStringList& files)>;
  DownloadDrops(QAbstractItemView* view, Dropped dropped);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Dropped dropped_;
};

}  // namespace hb
