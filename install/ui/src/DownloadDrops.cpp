/*
 * Sits as an event filter on a list's viewport, takes drags made up of local files alone, and
 * passes the dropped paths with the position in the viewport to the callback.
 */
#include "install/DownloadDrops.h"

#include <QAbstractItemView>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace hb {
namespace {

// The local files of a drag; a drag of anything else (text, a link) is no download.
QStringList LocalFiles(const QMimeData* mime) {
  QStringList files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    // One remote URL makes the whole drag no download: two files and a web link give an empty
    // list, not two files.
    if (!url.isLocalFile()) return {};
    files << url.toLocalFile();
  }
  return files;
}

}  // namespace

DownloadDrops::DownloadDrops(QAbstractItemView* view, Dropped dropped)
    : QObject(view), dropped_(std::move(dropped)) {
  view->viewport()->setAcceptDrops(true);
  view->viewport()->installEventFilter(this);
}

bool DownloadDrops::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      // Returned unhandled, so the view itself still gets a drag that is no download.
      if (LocalFiles(e->mimeData()).isEmpty()) return false;
      e->setDropAction(Qt::CopyAction);
      e->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      const QStringList files = LocalFiles(e->mimeData());
      if (files.isEmpty()) return false;
      e->setDropAction(Qt::CopyAction);
      e->accept();
      dropped_(e->position().toPoint(), files);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace hb
