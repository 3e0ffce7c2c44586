#include "app/LinkRoutes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "text/TextHelpers.h"

namespace hb {

void LinkRoutes::Add(const QString& target, Handler handler) {
  routes_.push_back({target, false, std::move(handler)});
}

void LinkRoutes::AddPrefix(const QString& prefix, Handler handler) {
  routes_.push_back({prefix, true, std::move(handler)});
}

bool LinkRoutes::Route(const QString& src) const {
  const std::u16string text = src.toStdU16String();
  for (const Entry& e : routes_)
    if (!e.prefix && SameTrimmedText(text, e.target.toStdU16String())) {
      e.handler(src.trimmed());
      return true;
    }
  const QString trimmed = src.trimmed();
  for (const Entry& e : routes_)
    if (e.prefix && trimmed.startsWith(e.target, Qt::CaseInsensitive)) {
      e.handler(trimmed);
      return true;
    }
  return false;
}

LinkRoutes PageLinks(const PageLinkHandlers& h) {
  LinkRoutes routes;
  routes.Add(QStringLiteral("ShowAircraftList"), [h](const QString&) { h.listAircraft(0); });
  routes.Add(QStringLiteral("ShowAircraftList:Thumb"), [h](const QString&) { h.listAircraft(1); });
  routes.Add(QStringLiteral("ShowAircraftList:Gallerie"),
             [h](const QString&) { h.listAircraft(2); });
  routes.Add(QStringLiteral("Callsigns"), [h](const QString&) { h.callsigns(); });
  routes.Add(QStringLiteral("OpenOptions"), [h](const QString&) { h.options(); });
  routes.Add(QStringLiteral("Manual"), [h](const QString&) { h.manual(); });
  routes.Add(QStringLiteral("CheckCatalogue"), [h](const QString&) { h.checkCatalogue(); });
  // The report page shares the welcome viewer.
  routes.AddPrefix(QStringLiteral("Check"), [h](const QString& link) { h.checkReport(link); });
  return routes;
}

QString ManualPath(const QString& exeFolder) {
  return exeFolder + QStringLiteral("Hangarbook_Manual_1_5.pdf");
}

QString OpenManual(const QString& exeFolder) {
  const QString path = ManualPath(exeFolder);
  const QString shown = QDir::toNativeSeparators(path);
  // A missing manual would only make the desktop's opener complain in words of its own.
  if (!QFileInfo(path).isFile()) return QCoreApplication::translate("hb::LinkRoutes", "The manual %1 was not found.").arg(shown);
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
    return QCoreApplication::translate("hb::LinkRoutes", "This desktop has no program set up to open the manual %1.").arg(shown);
  return {};
}

}  // namespace hb
