#include "common/NavPane.h"

#include <QButtonGroup>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace hb {

NavPane::NavPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  header_ = new QLabel(this);
  header_->setObjectName(QStringLiteral("NavHeader"));
  header_->setIndent(8);
  header_->setMinimumHeight(28);
  QFont f = header_->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.15);
  header_->setFont(f);
  header_->setStyleSheet(tr("QLabel#NavHeader { color: white; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 #4a78b8, stop:1 #2f5a99); border-bottom: 1px solid #23477c; }"));
  layout->addWidget(header_);

  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_, 1);

  auto* buttonBox = new QWidget(this);
  buttonBox->setObjectName(QStringLiteral("NavButtons"));
  buttonBox->setStyleSheet(tr("QWidget#NavButtons { border-top: 1px solid #9aa8bc; }"
      "QToolButton { text-align: left; border: none; border-bottom: 1px solid #b9c4d3;"
      " padding: 5px 8px; font-weight: bold; color: #1f2d40;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f6f8fb, stop:1 #dde4ee); }"
      "QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 #fff6d8, stop:1 #ffe29a); }"
      "QToolButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 #ffe7a6, stop:1 #fbc660); }"));
  buttons_ = new QVBoxLayout(buttonBox);
  buttons_->setContentsMargins(0, 0, 0, 0);
  buttons_->setSpacing(0);
  layout->addWidget(buttonBox);

  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  connect(group_, &QButtonGroup::idClicked, this, &NavPane::setActivePage);
}

int NavPane::addPage(QWidget* page, const QString& caption, const QIcon& icon) {
  const int index = stack_->addWidget(page);
  captions_.append(caption);
  auto* button = new QToolButton(this);
  button->setObjectName(QStringLiteral("NavButton%1").arg(index));
  button->setText(caption);
  button->setIcon(icon);
  button->setIconSize(QSize(16, 16));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setCheckable(true);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  button->setMinimumHeight(30);
  group_->addButton(button, index);
  buttons_->addWidget(button);
  if (index == stack_->currentIndex()) {
    button->setChecked(true);
    header_->setText(caption);
  }
  return index;
}

int NavPane::count() const { return stack_->count(); }
int NavPane::activePageIndex() const { return stack_->currentIndex(); }
QWidget* NavPane::page(int index) const { return stack_->widget(index); }
QString NavPane::caption(int index) const { return captions_.value(index); }

void NavPane::setActivePage(int index) {
  if (index < 0 || index >= stack_->count()) return;
  if (auto* b = group_->button(index)) b->setChecked(true);
  if (index == stack_->currentIndex()) return;
  stack_->setCurrentIndex(index);
  header_->setText(captions_.value(index));
  Q_EMIT currentChanged(index);
}

}  // namespace hb
