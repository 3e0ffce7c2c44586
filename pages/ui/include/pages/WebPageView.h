#pragma once
// The page view of a WebEngine build: a Qt WebEngine view behind the PageView interface.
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
// - Printing goes through the engine's PDF, with the page's print rules (no buttons).
#include <QPageRanges>
#include <QPoint>
#include <QVariant>
#include <optional>

#include "pages/PageView.h"

class QWebEngineView;
class QWebEngineProfile;
class QWebChannel;

namespace hb {

class WebPageView : public PageView {
  Q_OBJECT

 public:
  explicit WebPageView(QWidget* parent = nullptr);
  ~WebPageView() override;

  void SetPage(const QString& html) override;
  void FormLines(std::function<void(const QStringList&)> done) override;
  QPoint ScrollPosition() const override;
  void ScrollTo(const QPoint& position) override;
  void PrintToPdf(std::function<void(const QByteArray&)> done, const QPageLayout& layout) override;
  void PrintOn(std::shared_ptr<QPrinter> printer, const QPageLayout& layout,
               std::function<void(bool)> done) override;
  void Prepare() override { EnsureView(); }
  bool Prepared() const override { return view_ != nullptr; }
  int LoadCount() const override { return loads_; }
  int ReadyCount() const override { return bridges_; }

  // Runs code in the bridge's isolated world (not the page's own, whose scripts are off).
  void RunInApplicationWorld(const QString& code, std::function<void(const QVariant&)> done);

  // Makes the web view now. Before that, View() is null.
  QWebEngineView* EnsureView();
  QWebEngineView* View() const { return view_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class WebPageViewBridge;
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

// Draws the pages of a PDF onto printer, full page, one printed page per PDF page.
bool PrintPdfOnPrinter(const QByteArray& pdf, QPrinter& printer);

}  // namespace hb
