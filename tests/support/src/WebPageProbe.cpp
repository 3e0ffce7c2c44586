// PageProbe for the web view: scripts in the view's isolated world.
#include <QWebEngineView>

#include "hbtest/PageProbe.h"
#include "hbtest/WebWait.h"
#include "pages/WebPageView.h"

namespace hbtest {

namespace {

hb::WebPageView* Web(hb::PageView* view) { return static_cast<hb::WebPageView*>(view); }

QVariant Js(hb::PageView* view, const QString& code) {
  QVariant result;
  bool done = false;
  Web(view)->RunInApplicationWorld(code, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  if (!WaitFor([&] { return done; })) qWarning("script timed out: %s", qPrintable(code));
  return result;
}

QString Text(hb::PageView* view, const QString& selector) {
  return Js(view, QStringLiteral("(document.querySelector(%1)||{}).innerText").arg(JsString(selector)))
      .toString();
}

QStringList Texts(hb::PageView* view, const QString& selector) {
  return Js(view, QStringLiteral("Array.prototype.map.call(document.querySelectorAll(%1),"
                                 "function(t){return t.innerText;})")
                      .arg(JsString(selector)))
      .toStringList();
}

QString FieldLoop(const QString& name, const QString& found) {
  return QStringLiteral("(function(){var f=document.querySelectorAll('input,textarea');"
                        "for(var i=0;i<f.length;++i) if(f[i].getAttribute('name')===%1)"
                        "{%2} return null;})()")
      .arg(JsString(name), found);
}

}  // namespace

bool PageProbe::Loads(const std::function<void()>& action) const {
  Web(view_)->EnsureView();
  const int loads = view_->LoadCount();
  const int ready = view_->ReadyCount();
  action();
  return WaitFor([&] { return view_->LoadCount() > loads && view_->ReadyCount() > ready; });
}

QString PageProbe::Heading() const { return Text(view_, QStringLiteral("div.head")); }
QString PageProbe::FolderLine() const { return Text(view_, QStringLiteral("div.box")); }
QString PageProbe::BodyText() const { return Js(view_, QStringLiteral("document.body.innerText")).toString(); }
QString PageProbe::Title() const { return Js(view_, QStringLiteral("document.title")).toString(); }
QStringList PageProbe::LabelCells() const { return Texts(view_, QStringLiteral("td.td0")); }
QStringList PageProbe::ValueCells() const { return Texts(view_, QStringLiteral("td.td1")); }
QStringList PageProbe::Notices() const {
  return Texts(view_, QStringLiteral("td.graybox2 > b:first-child"));
}

QColor PageProbe::HeadingColour() const {
  const QString css =
      Js(view_, QStringLiteral("getComputedStyle(document.querySelector('h1')).color")).toString();
  const QStringList parts = css.mid(css.indexOf(u'(') + 1).chopped(1).split(u',');
  if (parts.size() < 3) return {};
  return QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt());
}

QSize PageProbe::NaturalSize(int index) const {
  const QVariantList v = Js(view_, QStringLiteral("(function(){var i=document.images[%1];"
                                                  "return i?[i.naturalWidth,i.naturalHeight]:[0,0];})()")
                                       .arg(index))
                             .toList();
  return v.size() == 2 ? QSize(v[0].toInt(), v[1].toInt()) : QSize();
}

QSize PageProbe::ShownSize(int index) const {
  // The picture's own box (its border left out); nothing for one not shown.
  const QVariantList v = Js(view_, QStringLiteral("(function(){var i=document.images[%1];if(!i)return[0,0];"
                                                  "var r=i.getBoundingClientRect();"
                                                  "return r.width?[i.width,i.height]:[0,0];})()")
                                       .arg(index))
                             .toList();
  return v.size() == 2 ? QSize(v[0].toInt(), v[1].toInt()) : QSize();
}

int PageProbe::ViewerWidth() const { return Js(view_, QStringLiteral("innerWidth")).toInt(); }

int PageProbe::TextColumnWidth() const {
  return Js(view_, QStringLiteral("document.querySelector('td.descr').getBoundingClientRect().width"))
      .toInt();
}

void PageProbe::ActivateEveryLink() const {
  Js(view_, QStringLiteral("Array.prototype.forEach.call(document.querySelectorAll('a'),"
                           "function(a){a.click();})"));
}

QPoint PageProbe::LinkCentre(const QString& href) const {
  const QVariantList box =
      Js(view_, QStringLiteral("(function(){var a=Array.prototype.filter.call(document.querySelectorAll('a'),"
                               "function(a){return a.getAttribute('href')===%1;})[0];"
                               "if(!a)return[];var r=a.getBoundingClientRect();"
                               "return [r.left + r.width/2, r.top + r.height/2];})()")
                    .arg(JsString(href)))
          .toList();
  return box.size() == 2 ? QPoint(box[0].toInt(), box[1].toInt()) : QPoint(-1, -1);
}

QWidget* PageProbe::ClickTarget() const {
  QWebEngineView* view = Web(view_)->EnsureView();
  return view->focusProxy() ? view->focusProxy() : view;
}

QStringList PageProbe::ButtonCaptions() const {
  return Js(view_, QStringLiteral("Array.prototype.map.call(document.querySelectorAll('input[type=button]'),"
                                  "function(t){return t.value;})"))
      .toStringList();
}

bool PageProbe::ClickButton(const QString& command) const {
  return Js(view_, QStringLiteral("(function(){var b=document.querySelectorAll('input');"
                                  "for(var i=0;i<b.length;++i) if(b[i].getAttribute('onclick')===%1)"
                                  "{b[i].click();return true;} return false;})()")
                       .arg(JsString(command)))
      .toBool();
}

bool PageProbe::IsEditForm() const {
  return Js(view_, QStringLiteral("!!document.querySelector('textarea')")).toBool();
}

QVariant PageProbe::FieldValue(const QString& name) const {
  return Js(view_, FieldLoop(name, QStringLiteral("return f[i].value;")));
}

bool PageProbe::SetField(const QString& name, const QString& value) const {
  return Js(view_, FieldLoop(name, QStringLiteral("f[i].value=%1;return true;").arg(JsString(value))))
      .toBool();
}

QString PageProbe::FieldAccessibleName(const QString& name) const {
  return Js(view_, FieldLoop(name, QStringLiteral("return f[i].getAttribute('aria-label');"))).toString();
}

bool PageProbe::RenameField(const QString& name, const QString& newName) const {
  return Js(view_, FieldLoop(name, QStringLiteral("f[i].setAttribute('name',%1);return true;")
                                       .arg(JsString(newName))))
      .toBool();
}

}  // namespace hbtest
