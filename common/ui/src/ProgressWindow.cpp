#include "common/ProgressWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "common/Artwork.h"

namespace hb {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("ProgressWindow"));
  setWindowTitle(QStringLiteral("Hangarbook"));
  setFixedSize(437, 120);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(12, 12, 48, 48);
  Image1->setPixmap(ProgramPicture(48));

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setGeometry(72, 10, 360, 20);

  LoadCaption = new QLabel(this);
  LoadCaption->setObjectName(QStringLiteral("LoadCaption"));
  LoadCaption->setWordWrap(true);
  LoadCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LoadCaption->setGeometry(72, 36, 318, 38);
  QFont small = LoadCaption->font();
  if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 0.9);
  LoadCaption->setFont(small);

  Pbar = new QProgressBar(this);
  Pbar->setObjectName(QStringLiteral("Pbar"));
  Pbar->setGeometry(8, 84, 421, 25);
  Pbar->setTextVisible(false);
  Pbar->setRange(0, 100);
  Pbar->setValue(0);

  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(437 - 8 - 88, 120, 88, 28);
  btnCancel->setAutoDefault(false);
  btnCancel->hide();
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    if (cancellable_) Q_EMIT CancelRequested();
  });
}

void ProgressWindow::SetCancellable(bool cancellable) {
  cancellable_ = cancellable;
  btnCancel->setVisible(cancellable);
  setFixedSize(437, cancellable ? 156 : 120);
  if (cancellable) btnCancel->setFocus();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && cancellable_) {
    Q_EMIT CancelRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ProgressWindow::SetProgress(const QString& caption, int position, int maximum) {
  Pbar->setMaximum(maximum);
  Pbar->setValue(position);
  SetCaption(caption);
}

void ProgressWindow::SetHeadline(const QString& text) {
  Label1->setText(text);
}

void ProgressWindow::SetCaption(const QString& text) {
  LoadCaption->setText(text);
}

void ProgressWindow::ShowCentred() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  // The window has no close button; a window manager's close request is refused too.
  event->ignore();
}

void ProgressRelay::SetWindow(ProgressWindow* window) { window_ = window; }

void ProgressRelay::ShowProgressWindow(const QString& headline) {
  if (!window_) return;
  window_->SetCancellable(false);
  window_->SetHeadline(headline);
  window_->ShowCentred();
}

void ProgressRelay::HideProgressWindow() {
  if (window_) window_->hide();
}

void ProgressRelay::SetProgress(const QString& caption, int position, int maximum) {
  if (window_) window_->SetProgress(caption, position, maximum);
}

void ProgressRelay::SetProgressCancel(std::function<void()> onCancel) {
  cancel_ = std::move(onCancel);
  if (!window_) return;
  // While work can be cancelled, the progress window keeps the program's input to itself.
  window_->setWindowModality(cancel_ ? Qt::ApplicationModal : Qt::NonModal);
  window_->SetCancellable(bool(cancel_));
}

void ProgressRelay::Cancel() {
  if (cancel_) cancel_();
}

}  // namespace hb
