#include "pages/PageView.h"

#include <QDateTime>
#include <QFileInfo>

namespace hb {

PageView::~PageView() = default;

QUrl PageView::FileUrl(const QString& path) {
  QUrl url;
  url.setScheme(QStringLiteral("hb"));
  url.setHost(QStringLiteral("file"));
  url.setPath(QFileInfo(path).isAbsolute() ? path : QLatin1StringView("/") + path,
              QUrl::DecodedMode);
  const QFileInfo info(path);
  const qint64 mtime = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
  const qint64 size = info.exists() ? info.size() : 0;
  url.setQuery(QStringLiteral("m=%1-%2").arg(mtime).arg(size));
  return url;
}

}  // namespace hb
