#pragma once
// The navigation pane of the left side: a header naming the active page, the pages stacked
// below it, and one button per page at the bottom (the Outlook-bar form).
#include <QWidget>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace hb {

class NavPane : public QWidget {
  Q_OBJECT
 public:
  explicit NavPane(QWidget* parent = nullptr);

  // Appends a page; its button carries caption and icon. Returns the page's index.
  int addPage(QWidget* page, const QString& caption, const QIcon& icon);
  int count() const;
  int activePageIndex() const;
  QWidget* page(int index) const;
  QString caption(int index) const;

 public Q_SLOTS:
  // Makes page index active; emits currentChanged when the page changes.
  void setActivePage(int index);

 Q_SIGNALS:
  void currentChanged(int index);

 private:
  QLabel* header_;
  QStackedWidget* stack_;
  QVBoxLayout* buttons_;
  QButtonGroup* group_;
  QStringList captions_;
};

}  // namespace hb
