#include "pages/PageView.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace hb {

PageView::~PageView() = default;

QUrl PageView::FileUrl(const QString& path) {
  QUrl url;
  url.setScheme(QStringLiteral("hb"));
  url.setHost(QStringLiteral("file"));
  // A URL with a host takes a path from '/' only: a Windows drive path gets one in front
  // ("/C:/..."), taken off again by FilePath.
  const QString forward = QDir::fromNativeSeparators(path);
  url.setPath(forward.startsWith(u'/') ? forward : QLatin1StringView("/") + forward,
              QUrl::DecodedMode);
  const QFileInfo info(path);
  const qint64 mtime = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
  const qint64 size = info.exists() ? info.size() : 0;
  url.setQuery(QStringLiteral("m=%1-%2").arg(mtime).arg(size));
  return url;
}

QString PageView::FilePath(const QUrl& url) {
  QString path = url.path(QUrl::FullyDecoded);
#ifdef Q_OS_WIN
  if (path.size() >= 3 && path[0] == u'/' && path[1].isLetter() && path[2] == u':') path.remove(0, 1);
#endif
  return path;
}

}  // namespace hb
