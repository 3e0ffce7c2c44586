#include "hbtest/UrlOpener.h"

#include <QDesktopServices>

namespace hbtest {

UrlOpener::UrlOpener(const QString& scheme) : scheme_(scheme) {
  QDesktopServices::setUrlHandler(scheme_, this, "open");
}

UrlOpener::~UrlOpener() { QDesktopServices::unsetUrlHandler(scheme_); }

void UrlOpener::open(const QUrl& url) { urls << url; }

}  // namespace hbtest
