#pragma once
// The viewer of the welcome, detail and check pages, as the pages controller and the window see
// it. Which view a build has is chosen at configure time (HB_WEBENGINE): WebPageView (Qt
// WebEngine) or TextPageView (QTextBrowser with native buttons and fields); CreatePageView makes
// the one built.
//
// Both take the same page text and report the same things:
// - hotSpotClick: a link's raw href, as the page wrote it;
// - objectClick: a button's raw onclick text with the form's "name=value" lines in document
//   order (buttons give none), as the form stood at the click;
// - pictures and style sheets come only from "@" sources (built-in resources) and FileUrl
//   (a local file read afresh); nothing else is loaded and no link is followed, except that a
//   link "#name" scrolls to the anchor of that name within the page and is not reported.
#include <QPageLayout>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QPrinter;

namespace hb {

class PageView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  ~PageView() override;

  // What the view needs before the QApplication is created (the web view's URL scheme).
  static void RegisterScheme();
  // The URL under which a local file is shown, with the file's version (?m=mtime-size) in it,
  // so a replaced file shows at once.
  static QUrl FileUrl(const QString& path);
  // The local file a FileUrl names.
  static QString FilePath(const QUrl& url);

  // Shows html as a new document without a file name, from its top.
  virtual void SetPage(const QString& html) = 0;
  // Form lines ("name=value") of the page shown, in document order; buttons give none.
  // done runs later, from the event loop.
  virtual void FormLines(std::function<void(const QStringList&)> done) = 0;

  // Where the page shown is scrolled to; ScrollTo scrolls it there (a page still on its way
  // once it has loaded).
  virtual QPoint ScrollPosition() const = 0;
  virtual void ScrollTo(const QPoint& position) = 0;

  // Prints the page shown as PDF bytes (empty on failure) on pages of layout, without the
  // page's buttons and without backgrounds. done runs later, from the event loop.
  virtual void PrintToPdf(std::function<void(const QByteArray&)> done, const QPageLayout& layout) = 0;
  // The same onto printer; done(ok) runs later, from the event loop.
  virtual void PrintOn(std::shared_ptr<QPrinter> printer, const QPageLayout& layout,
                       std::function<void(bool)> done) = 0;

  // Makes the view's engine now (otherwise after the widget's first paint).
  virtual void Prepare() = 0;
  virtual bool Prepared() const = 0;
  // Pages finished loading, and pages ready to report clicks, since the view was made
  // (tests wait on them).
  virtual int LoadCount() const = 0;
  virtual int ReadyCount() const = 0;

 Q_SIGNALS:
  void hotSpotClick(const QString& href);
  // formLines: the page's form as it stood at the click.
  void objectClick(const QString& onclick, const QStringList& formLines);
  void pageLoaded(bool ok);
};

// The view this build has.
PageView* CreatePageView(QWidget* parent = nullptr);

}  // namespace hb
