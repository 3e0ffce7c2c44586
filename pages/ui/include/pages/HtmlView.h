#pragma once
// The HTML viewer of the welcome and detail pages, a Qt WebEngine view behind one small class.
//
// - Every picture and style sheet of a page is asked for through the scheme "hb:": a source
//   beginning with "@" is served from the built-in resources (the page's base is hb://res/),
//   a local picture is written into the page as FileUrl(path) and read afresh on every request.
// - Page JavaScript is off. A bridge script in the isolated application world reports a link's
//   raw href (hotSpotClick) and a button's raw onclick text with the form's name=value lines
//   in document order (objectClick); FormLines hands them out on request, through a callback.
// - Nothing leaves the viewer: every request that is not "hb:" or "data:" is refused, and the
//   viewer follows no link by itself. A link "#name" leads to the anchor of that name within
//   the page and is not reported.
// - The web view is made after the widget's first paint, so showing the main window is not held
//   up by starting the web engine; a page set before then is shown as soon as it exists.
#include <QPageLayout>
#include <QPageRanges>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QWebEngineView;
class QWebEngineProfile;
class QWebChannel;

namespace hb {

class HtmlView : public QWidget {
  Q_OBJECT

 public:
  explicit HtmlView(QWidget* parent = nullptr);
  ~HtmlView() override;

  // Registers the "hb" scheme; must run before the QApplication is created.
  static void RegisterScheme();
  // The URL under which a local file is served, with the file's version (?m=mtime-size) in it,
  // so a replaced file shows at once.
  static QUrl FileUrl(const QString& path);

  // Shows html as a new document without a file name, from its top.
  void SetPage(const QString& html);

  // Where the page shown is scrolled to; ScrollTo scrolls it there (a page still on its way
  // once it has loaded).
  QPoint ScrollPosition() const;
  void ScrollTo(const QPoint& position);

  // Form lines ("name=value") of the page shown, in document order; buttons give none.
  // done runs later, from the event loop.
  void FormLines(std::function<void(const QStringList&)> done);

  // Runs code in the bridge's isolated world (not the page's own, whose scripts are off).
  void RunInApplicationWorld(const QString& code, std::function<void(const QVariant&)> done);

  // Prints the page shown to PDF bytes (empty on failure).
  void PrintToPdf(std::function<void(const QByteArray&)> done, const QPageLayout& layout,
                  const QPageRanges& ranges);

  // Makes the web view now (tests, printing). Before that, View() is null.
  QWebEngineView* EnsureView();
  QWebEngineView* View() const { return view_; }

  // Pages finished loading and bridges connected since the view was made (tests wait on them).
  int LoadCount() const { return loads_; }
  int BridgeCount() const { return bridges_; }

 Q_SIGNALS:
  void hotSpotClick(const QString& href);
  // formLines: the page's form as it stood at the click.
  void objectClick(const QString& onclick, const QStringList& formLines);
  void pageLoaded(bool ok);
  void bridgeReady();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class HtmlViewBridge;
  void Report(const QString& kind, const QString& text, const QStringList& lines);
  void BridgeConnected();

  QString html_;
  bool pending_ = false;
  std::optional<QPoint> scrollTo_;
  bool loading_ = false;
  bool creationQueued_ = false;
  int loads_ = 0;
  int bridges_ = 0;
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  QWebChannel* channel_ = nullptr;
};

}  // namespace hb
