/*
 * Shows pages in a web engine view that is built late, after the first paint or when a caller
 * first needs it. The page's own scripts are off; a bridge script in an isolated world catches
 * clicks and passes them to Report, which emits them as signals from the event loop. SetPage only
 * stores the text while there is no view and sets pending_; afterwards loading_ is true from
 * setHtml until loadFinished. ScrollTo and PrintToPdf look at these flags and put their work off
 * until the page is there. Printing on paper goes through a PDF that is rendered page by page.
 */
#include "pages/WebPageView.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryFile>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <utility>

#include "files/files.h"
#include "pages/PageText.h"

namespace hb {

namespace {

constexpr char kScheme[] = "hb";
const QString kResHost = QStringLiteral("res");
const QString kFileHost = QStringLiteral("file");

// Judges by the leading bytes, not by the name; "GIF8" covers both GIF87a and GIF89a.
QByteArray MimeOf(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.startsWith("GIF8")) return "image/gif";
  if (bytes.startsWith("\x89PNG")) return "image/png";
  if (bytes.startsWith("BM")) return "image/bmp";
  // The only other thing a page asks for is a style sheet; a page in standards mode ignores
  // one that is not labelled as such.
  return "text/css";
}

// Serves hb://res/<source> through HtmlViewRequestFile and hb://file/<path> from the disk,
// read afresh on every request.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    QString source;
    if (url.host() == kResHost)
      source = url.path(QUrl::FullyDecoded).mid(1);
    else if (url.host() == kFileHost)
      source = PageView::FilePath(url);
    else
      return job->fail(QWebEngineUrlRequestJob::UrlNotFound);

    // The engine turns a backslash of a relative source into '/'; the resource rule cuts at
    // backslashes, so give them back.
    if (url.host() == kResHost && source.startsWith(u'@')) source.replace(u'/', u'\\');
    std::optional<QByteArray> bytes = pages::HtmlViewRequestFile(source);
    // The disk is tried only when the resource lookup gave nothing, and only for an absolute path;
    // a relative name fails as not found.
    if (!bytes && QFileInfo(source).isAbsolute()) {
      if (const auto read = files::ReadFile(QFile::encodeName(source).toStdString()))
        bytes = QByteArray::fromStdString(*read);
    }
    if (!bytes) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    // The job owns the buffer, so the data lasts as long as the reply is being read.
    auto* buffer = new QBuffer(job);
    buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(MimeOf(*bytes), buffer);
  }
};

// The second wall: no request but our own scheme and inline data ever leaves the viewer.
class Interceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != QLatin1StringView(kScheme) && scheme != QLatin1StringView("data") &&
        scheme != QLatin1StringView("about"))
      info.block(true);
  }
};

// Follows no link: only the documents the program sets itself are loaded.
class Page : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    // setHtml arrives here as a typed navigation of the main frame to a data URL and passes. Link
    // clicks, form submissions and frames differ in type or frame and are refused.
    return isMainFrame && type == NavigationTypeTyped &&
           (url.scheme() == QLatin1StringView("data") || url.scheme() == QLatin1StringView(kScheme));
  }
  // No page object means that a request for a new window comes to nothing.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// Runs in the isolated application world. Reads raw attribute text: a link's href, a button's
// onclick; the page's own scripts and handlers never run.
const char kBridgeScript[] = R"JS(
(function () {
  var bridge = null, pending = [];
  function send(kind, text, lines) {
    if (bridge) bridge.report(kind, text, lines); else pending.push([kind, text, lines]);
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.hbBridge;
    for (var i = 0; i < pending.length; ++i)
      bridge.report(pending[i][0], pending[i][1], pending[i][2]);
    pending = [];
    bridge.ready();
  });
  document.addEventListener('click', function (ev) {
    for (var el = ev.target; el; el = el.parentNode) {
      if (el.nodeType !== 1) continue;
      var tag = el.tagName.toUpperCase();
      if (tag === 'A' && el.hasAttribute('href')) {
        ev.preventDefault();
        var href = el.getAttribute('href');
        // An anchor of the page itself: there, without a navigation (and its history).
        if (href.charAt(0) === '#') {
          var to = document.getElementsByName(href.substring(1))[0] ||
                   document.getElementById(href.substring(1));
          if (to) to.scrollIntoView();
          return;
        }
        send('href', href, []);
        return;
      }
      if ((tag === 'INPUT' || tag === 'BUTTON') && el.hasAttribute('onclick')) {
        ev.preventDefault();
        // The form as it stands at the click goes with it.
        send('onclick', el.getAttribute('onclick'), %FORMLINES%);
        return;
      }
    }
  }, true);
  document.addEventListener('submit', function (ev) { ev.preventDefault(); }, true);
  // The viewer's own rules, not the page's: a vertical scroll bar only, and where Tahoma is not
  // installed the pages get a sans-serif face of the same role instead of the serif default.
  var style = document.createElement('style');
  style.textContent =
    'html { overflow-x: hidden; }' +
    '@font-face { font-family: Tahoma; font-weight: 400; src: local("Tahoma"), ' +
    'local("Liberation Sans"), local("DejaVu Sans"); }' +
    '@font-face { font-family: Tahoma; font-weight: 700; src: local("Tahoma Bold"), ' +
    'local("Liberation Sans Bold"), local("DejaVu Sans Bold"); }';
  document.addEventListener('DOMContentLoaded', function () {
    (document.head || document.documentElement).appendChild(style);
  }, true);
})();
)JS";

// Evaluates to the form lines of the document, in document order.
const char kFormLinesScript[] = R"JS(
(function () {
  var out = [];
  var fields = document.querySelectorAll('input, textarea, select');
  for (var i = 0; i < fields.length; ++i) {
    var f = fields[i];
    var name = f.getAttribute('name');
    if (!name) continue;
    var type = (f.getAttribute('type') || '').toLowerCase();
    if (f.tagName.toUpperCase() === 'INPUT' &&
        ['button', 'submit', 'reset', 'image', 'file'].indexOf(type) >= 0) continue;
    if ((type === 'checkbox' || type === 'radio') && !f.checked) continue;
    out.push(name + '=' + f.value);
  }
  return out;
})()
)JS";

}  // namespace

// The object the bridge script talks to.
class WebPageViewBridge : public QObject {
  Q_OBJECT
 public:
  explicit WebPageViewBridge(WebPageView* view) : QObject(view), view_(view) {}
 public Q_SLOTS:
  // kBridgeScript calls report() and ready() by name through the channel, so names and parameters
  // must change together with the script; the compiler does not notice a mismatch.
  void report(const QString& kind, const QString& text, const QStringList& lines) {
    view_->Report(kind, text, lines);
  }
  void ready() { view_->BridgeConnected(); }

 private:
  WebPageView* view_;
};

WebPageView::WebPageView(QWidget* parent) : PageView(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Until the engine view exists the widget paints the plain window colour, the one the page later
  // gets as its background.
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
}

// Both are children of this widget, and QObject deletes children in the order they were added.
// That would take the profile first, hence the explicit deletes.
WebPageView::~WebPageView() {
  // The page must go before its profile.
  delete view_;
  view_ = nullptr;
  delete profile_;
}

void WebPageView::paintEvent(QPaintEvent* event) {
  PageView::paintEvent(event);
  // Several paints may come before the timer fires; the flag lets them queue one creation only.
  if (!view_ && !creationQueued_) {
    creationQueued_ = true;
    // After this frame is on screen.
    QTimer::singleShot(0, this, [this] { EnsureView(); });
  }
}

QWebEngineView* WebPageView::EnsureView() {
  // Makes the method callable from anywhere: later calls just return the view built by the first.
  if (view_) return view_;
  profile_ = new QWebEngineProfile(this);  // off the record: nothing stored on disk
  profile_->setHttpCacheType(QWebEngineProfile::NoCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  // The handler and the interceptor are children of the profile and go with it.
  profile_->installUrlSchemeHandler(kScheme, new SchemeHandler(profile_));
  profile_->setUrlRequestInterceptor(new Interceptor(profile_));

  view_ = new QWebEngineView(this);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  // The view owns the page, so deleting the view in the destructor takes the page along.
  auto* page = new Page(profile_, view_);
  QWebEngineSettings* s = page->settings();
  // This concerns the page's own world only; scripts in the application world, such as the bridge,
  // still run.
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PrintElementBackgrounds, false);
  s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  s->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("Times New Roman"));
  s->setFontFamily(QWebEngineSettings::SerifFont, QStringLiteral("Times New Roman"));
  s->setFontFamily(QWebEngineSettings::FixedFont, QStringLiteral("Courier New"));
  page->setBackgroundColor(palette().color(QPalette::Window));

  channel_ = new QWebChannel(page);
  channel_->registerObject(QStringLiteral("hbBridge"), new WebPageViewBridge(this));
  // The channel's transport object exists only in the world named here, so it must be the world
  // the bridge script runs in.
  page->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);

  QString code;
  // The channel library has to stand in front of the bridge script, which creates a QWebChannel as
  // soon as it runs.
  QFile js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (js.open(QIODevice::ReadOnly)) code = QString::fromUtf8(js.readAll());
  // The form script is one expression, and trimmed it fits in as an argument of send(). It is
  // therefore evaluated at each click, not when the page loads.
  code += QString::fromLatin1(kBridgeScript)
              .replace(QLatin1StringView("%FORMLINES%"), QString::fromLatin1(kFormLinesScript).trimmed());
  QWebEngineScript script;
  script.setName(QStringLiteral("hb-bridge"));
  script.setSourceCode(code);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  // Runs before the content is parsed, so the click and submit listeners are there before anything
  // can be clicked.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setRunsOnSubFrames(false);
  page->scripts().insert(script);

  connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
    ++loads_;
    loading_ = false;
    page->history()->clear();  // no navigation history
    // loading_ must be false by now, or ScrollTo would merely store the position again. The
    // exchange empties scrollTo_, so the next load does not repeat the jump.
    if (scrollTo_) ScrollTo(*std::exchange(scrollTo_, std::nullopt));
    Q_EMIT pageLoaded(ok);
  });
  view_->setPage(page);
  layout()->addWidget(view_);
  if (pending_) {
    pending_ = false;
    loading_ = true;
    page->setHtml(html_, QUrl(QStringLiteral("hb://res/")));
  }
  return view_;
}

QPoint WebPageView::ScrollPosition() const {
  return view_ ? view_->page()->scrollPosition().toPoint() : QPoint();
}

void WebPageView::ScrollTo(const QPoint& position) {
  if (!view_ || loading_ || pending_) {
    // Kept for loadFinished; of several calls during a load the last one counts.
    scrollTo_ = position;
    return;
  }
  view_->page()->runJavaScript(
      QStringLiteral("window.scrollTo(%1, %2)").arg(position.x()).arg(position.y()),
      QWebEngineScript::ApplicationWorld);
}

void WebPageView::SetPage(const QString& html) {
  html_ = html;
  // A position still waiting belonged to the page before. ScrollTo therefore has to follow
  // SetPage, not precede it.
  scrollTo_.reset();
  if (!view_) {
    // EnsureView loads html_ once it has built the view; of several pages set before that, only
    // the last is shown.
    pending_ = true;
    return;
  }
  loading_ = true;
  view_->page()->setHtml(html_, QUrl(QStringLiteral("hb://res/")));
}

void WebPageView::Report(const QString& kind, const QString& text, const QStringList& lines) {
  // Queued, so handlers may open modal windows after the bridge call has returned.
  QPointer<WebPageView> self(this);
  QTimer::singleShot(0, this, [self, kind, text, lines] {
    if (!self) return;
    // Any other kind is dropped without a signal.
    if (kind == QLatin1StringView("href")) {
      Q_EMIT self->hotSpotClick(text);
    } else if (kind == QLatin1StringView("onclick")) {
      Q_EMIT self->objectClick(text, lines);
    }
  });
}

void WebPageView::BridgeConnected() {
  ++bridges_;
}

void WebPageView::RunInApplicationWorld(const QString& code,
                                     std::function<void(const QVariant&)> done) {
  // Creates the view if need be, so this works before the first paint. The result comes later,
  // through the callback.
  EnsureView()->page()->runJavaScript(code, QWebEngineScript::ApplicationWorld,
                                      [done = std::move(done)](const QVariant& v) {
                                        if (done) done(v);
                                      });
}

void WebPageView::FormLines(std::function<void(const QStringList&)> done) {
  RunInApplicationWorld(QString::fromLatin1(kFormLinesScript),
                        [done = std::move(done)](const QVariant& v) { done(v.toStringList()); });
}

void WebPageView::PrintToPdf(std::function<void(const QByteArray&)> done,
                             const QPageLayout& layout) {
  QPageRanges ranges;
  ranges.addRange(1, 9999);
  QWebEnginePage* page = EnsureView()->page();
  // loading_ is read after EnsureView, which may itself have just started the load of a pending
  // page.
  if (!loading_) return page->printToPdf(std::move(done), layout, ranges);
  // A page still on its way is printed once it is there.
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = connect(this, &WebPageView::pageLoaded, this,
                  [this, once, done = std::move(done), layout, ranges](bool) mutable {
                    // The handle is known only after connect() has returned, so the lambda reaches
                    // it through the shared pointer. It disconnects first because done is moved
                    // away in the next step and a second load must not call it.
                    disconnect(*once);
                    view_->page()->printToPdf(std::move(done), layout, ranges);
                  });
}

void WebPageView::PrintOn(std::shared_ptr<QPrinter> printer, const QPageLayout& layout,
                          std::function<void(bool)> done) {
  // The lambda shares ownership of the printer, which keeps it alive until the PDF arrives. An
  // empty PDF reports false.
  PrintToPdf([printer, done = std::move(done)](const QByteArray& pdf) {
    done(!pdf.isEmpty() && PrintPdfOnPrinter(pdf, *printer));
  }, layout);
}

PageView* CreatePageView(QWidget* parent) { return new WebPageView(parent); }

void PageView::RegisterScheme() {
  // Has to run at program start, before the first engine profile is created; the engine takes no
  // schemes after that.
  QWebEngineUrlScheme scheme(kScheme);
  // Host syntax makes "res" and "file" the host part that SchemeHandler tells apart; it has no
  // port, hence the unspecified default.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

bool PrintPdfOnPrinter(const QByteArray& pdf, QPrinter& printer) {
  // QPdfDocument reads a file synchronously; a device would load in the background.
  QTemporaryFile temp;
  // The PDF is opened again by its name, so all of it must be written and flushed first.
  if (!temp.open() || temp.write(pdf) != pdf.size() || !temp.flush()) return false;
  QPdfDocument doc;
  if (doc.load(temp.fileName()) != QPdfDocument::Error::None || doc.pageCount() < 1) return false;
  printer.setFullPage(true);  // the PDF carries the margins
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Limits the size of the page images. An A4 page of 595 by 842 points at 300 dpi is about 2479
  // by 3508 pixels; at 1200 dpi it would be sixteen times as many.
  const int dpi = std::min(printer.resolution(), 300);
  for (int i = 0; i < doc.pageCount(); ++i) {
    // Called between pages only; a call before the first would put out an empty sheet.
    if (i > 0 && !printer.newPage()) return false;
    const QSizeF points = doc.pagePointSize(i);
    const QSize pixels((points * dpi / 72.0).toSize());
    const QImage image = doc.render(i, pixels);
    if (image.isNull()) return false;
    const QRect target = painter.viewport();
    // Makes one unit one device pixel with the origin in the corner, so the image fills the page
    // whatever resolution it was rendered at.
    painter.setWindow(0, 0, target.width(), target.height());
    painter.drawImage(QRect(QPoint(0, 0), target.size()), image);
  }
  return painter.end();
}

}  // namespace hb

#include "WebPageView.moc"
