#pragma once
// What the page suites read from and do to a page view, the same for either view the build has:
// the web view answers through scripts in its isolated world, the text view from its document
// and its native buttons and fields. Every call waits in a real event loop (WaitFor).
#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QWidget;

namespace hb {
class PageView;
}

namespace hbtest {

class PageProbe {
 public:
  explicit PageProbe(hb::PageView* view) : view_(view) {}

  // Runs action and waits until the view has shown the page it set and takes clicks.
  bool Loads(const std::function<void()>& action) const;

  // The text of the first element of the page (div.head), of the second (div.box), the whole.
  QString Heading() const;
  QString FolderLine() const;
  QString BodyText() const;
  // The document's title (a page's own script would set it).
  QString Title() const;
  // The label cells (td.td0) and the value cells (td.td1) of the detail page, in page order.
  QStringList LabelCells() const;
  QStringList ValueCells() const;
  // The welcome page's notices: the bold first word of each attention row.
  QStringList Notices() const;
  // The colour of the welcome page's heading (h1).
  QColor HeadingColour() const;

  // Pictures in page order: size as loaded (empty when none was loaded), size shown.
  QSize NaturalSize(int index) const;
  QSize ShownSize(int index) const;
  // The viewer's width and the width of the detail page's text column (td.descr).
  int ViewerWidth() const;
  int TextColumnWidth() const;

  // Activates every link of the page in page order (as the keyboard or a script would).
  void ActivateEveryLink() const;
  // Where the link with this href stands, in ClickTarget()'s coordinates.
  QPoint LinkCentre(const QString& href) const;
  // The widget that takes the user's mouse clicks and key presses on the page.
  QWidget* ClickTarget() const;

  // The captions of the page's buttons, in page order.
  QStringList ButtonCaptions() const;
  // Clicks the button whose onclick text is command, as the user would; false when none.
  bool ClickButton(const QString& command) const;
  // An edit form (a text area) is shown.
  bool IsEditForm() const;
  // The value of the field named name, null when there is none; sets it as typing would.
  QVariant FieldValue(const QString& name) const;
  bool SetField(const QString& name, const QString& value) const;
  // The name a screen reader gives the field named name.
  QString FieldAccessibleName(const QString& name) const;
  // Gives the field another name (a page that names it so).
  bool RenameField(const QString& name, const QString& newName) const;

 private:
  hb::PageView* view_;
};

}  // namespace hbtest
