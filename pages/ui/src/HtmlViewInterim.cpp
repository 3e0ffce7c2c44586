// An interim page view for builds without Qt WebEngine (Windows) until the light page view
// arrives: the page shown read-only in a QTextBrowser, links reported as the web view reports
// them. Forms and buttons of a page are not shown; printing writes the text document.
#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "files/files.h"
#include "pages/HtmlView.h"
#include "pages/PageText.h"

namespace hb {
namespace {

const QString kScheme = QStringLiteral("hb");
const QString kResHost = QStringLiteral("res");
const QString kFileHost = QStringLiteral("file");

// The pictures of a page: "@" sources from the built-in resources, local files from the disk.
class Browser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

  // Takes two URL forms apart and accepts bare relative names; an address of another scheme or
  // host returns an empty variant, so nothing is fetched for it. The query that FileUrl appends
  // plays no part here, because only the path is read.
  QVariant loadResource(int type, const QUrl& name) override {
    QString source;
    if (name.scheme() == kScheme && name.host() == kFileHost) {
      source = name.path(QUrl::FullyDecoded);
    } else if (name.scheme() == kScheme && name.host() == kResHost) {
      source = name.path(QUrl::FullyDecoded).mid(1);
    } else if (name.isRelative()) {
      source = name.toString(QUrl::FullyDecoded);
    } else {
      return {};
    }
    if (source.startsWith(u'@')) source.replace(u'/', u'\\');
    std::optional<QByteArray> bytes = pages::HtmlViewRequestFile(source);
    // Only an absolute path may reach the disk; a relative name without a built-in match would
    // otherwise depend on the working directory.
    if (!bytes && QFileInfo(source).isAbsolute()) {
      if (const auto read = files::ReadFile(QFile::encodeName(source).toStdString()))
        bytes = QByteArray::fromStdString(*read);
    }
    if (!bytes) return {};
    // QTextDocument takes a style sheet as text, but decodes a picture from its raw bytes.
    if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(*bytes);
    return *bytes;
  }
};


}  // namespace

void HtmlView::RegisterScheme() {}

QUrl HtmlView::FileUrl(const QString& path) {
  QUrl url;
  url.setScheme(kScheme);
  url.setHost(kFileHost);
  url.setPath(QFileInfo(path).isAbsolute() ? path : QLatin1StringView("/") + path,
              QUrl::DecodedMode);
  const QFileInfo info(path);
  const qint64 mtime = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
  const qint64 size = info.exists() ? info.size() : 0;
  // The time and size make the URL change whenever the file does, so a replaced picture does not
  // pass for the old one. A missing file gives "m=0-0".
  url.setQuery(QStringLiteral("m=%1-%2").arg(mtime).arg(size));
  return url;
}

HtmlView::HtmlView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* browser = new Browser(this);
  browser->setObjectName(QStringLiteral("pageBrowser"));
  // With link opening off, a click only raises anchorClicked, which is passed on below; the
  // browser never leaves the page by itself.
  browser->setOpenLinks(false);
  browser->setOpenExternalLinks(false);
  layout->addWidget(browser);
  connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    Q_EMIT hotSpotClick(url.toString(QUrl::FullyDecoded));
  });
}

HtmlView::~HtmlView() = default;

void HtmlView::SetPage(const QString& html) {
  html_ = html;
  auto* browser = findChild<Browser*>();
  browser->document()->setBaseUrl(QUrl(QStringLiteral("hb://res/")));
  browser->setHtml(html);
  ++loads_;
  // Emitted from the event loop, after SetPage has returned, and dropped if the view is destroyed
  // first.
  QTimer::singleShot(0, this, [this] { Q_EMIT pageLoaded(true); });
}

void HtmlView::FormLines(std::function<void(const QStringList&)> done) {
  QTimer::singleShot(0, this, [done = std::move(done)] { done({}); });
}

// The code is not run; the callback still comes, later and with an invalid QVariant, so a caller
// waiting for it can go on.
void HtmlView::RunInApplicationWorld(const QString&, std::function<void(const QVariant&)> done) {
  QTimer::singleShot(0, this, [done = std::move(done)] {
    if (done) done(QVariant());
  });
}

void HtmlView::PrintToPdf(std::function<void(const QByteArray&)> done, const QPageLayout& layout,
                          const QPageRanges&) {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner scope destroys the writer before the bytes are copied into the callback.
    QPdfWriter writer(&buffer);
    writer.setPageLayout(layout);
    findChild<Browser*>()->document()->print(&writer);
  }
  QTimer::singleShot(0, this, [done = std::move(done), pdf] { done(pdf); });
}

// There is no web view in this build, so callers must expect null.
QWebEngineView* HtmlView::EnsureView() { return nullptr; }

void HtmlView::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void HtmlView::Report(const QString&, const QString&, const QStringList&) {}
void HtmlView::BridgeConnected() {}

}  // namespace hb
