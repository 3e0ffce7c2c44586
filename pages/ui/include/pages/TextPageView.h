#pragma once
// The page view of a build without WebEngine (the one a Windows build has): a QTextBrowser shows
// what the page gives to read, native widgets take its buttons and fields.
//
// - Each <input> and <textarea> of a page leaves, in the text, a blank picture of its widget's
//   size; the native widget (QPushButton, QLineEdit, QPlainTextEdit) lies on that place, so the
//   controls keep the page's order and places and scroll with it. A button carries its raw
//   onclick text (property "onclick"), a field its form name (property "formName") and that
//   name as its accessible name.
// - Pictures and style sheets come through loadResource only: "@" sources from the built-in
//   resources, FileUrl files from the disk, read afresh for each page; anything else loads
//   nothing (a blank picture), and no link is followed (a "#name" link scrolls to its anchor).
// - What QTextBrowser leaves out is done here: a picture without a source is not shown, and a
//   thumbnail (class "thumb") is never wider than 40% of the viewer.
// - Printing lays a copy of the document out on the pages (QTextDocument::print): no buttons,
//   fields as their text, no backgrounds, light and grey text in black.
#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QUrl>
#include <vector>

#include "pages/PageView.h"

class QTextBrowser;
class QTextDocument;
class QPagedPaintDevice;

namespace hb {

class PageBrowser;

class TextPageView : public PageView {
  Q_OBJECT

 public:
  explicit TextPageView(QWidget* parent = nullptr);
  ~TextPageView() override;

  void SetPage(const QString& html) override;
  void FormLines(std::function<void(const QStringList&)> done) override;
  QPoint ScrollPosition() const override;
  void ScrollTo(const QPoint& position) override;
  void PrintToPdf(std::function<void(const QByteArray&)> done, const QPageLayout& layout) override;
  void PrintOn(std::shared_ptr<QPrinter> printer, const QPageLayout& layout,
               std::function<void(bool)> done) override;
  void Prepare() override {}
  bool Prepared() const override { return true; }
  int LoadCount() const override { return loads_; }
  int ReadyCount() const override { return loads_; }

  // The text part and the page's native buttons and fields, in page order.
  QTextBrowser* Browser() const;
  QList<QWidget*> Controls() const;
  // The size of the picture a page source loaded (empty when it loaded none).
  QSize PictureSize(const QString& source) const;

 private:
  friend class PageBrowser;
  // One form line of the page: a field widget, or a name and value without one (hidden).
  struct FormEntry {
    QWidget* widget;
    QString name;
    QString value;
  };
  QString AddControl(const QString& tag, const QHash<QString, QString>& attributes,
                     const QString& text);
  QVariant LoadResource(int type, const QUrl& name);
  QStringList CurrentFormLines() const;
  void Clicked(const QString& onclick);
  void PlaceControls();
  // Moves the focus from the control holding from to the next (or previous) one in page order;
  // false when there is none.
  bool FocusNextControl(QWidget* from, bool next);
  void FitPictures();
  bool Print(QPagedPaintDevice& device) const;
  std::unique_ptr<QTextDocument> PrintableCopy() const;

  PageBrowser* browser_;
  std::vector<QWidget*> controls_;
  std::vector<int> controlAt_;  // document position of each control's place
  std::vector<FormEntry> form_;
  QHash<QUrl, QImage> pictures_;  // what the page shown loaded
  QList<QString> thumbs_;         // sources of its thumbnails
  int loads_ = 0;
  bool placing_ = false;
};

}  // namespace hb
