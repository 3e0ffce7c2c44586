#include "common/ProgressWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "common/Artwork.h"
#include "ui_ProgressWindow.h"

namespace hb {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(new Ui::ProgressWindow) {
  ui_->setupUi(this);
  picture = ui_->picture;
  headline = ui_->headline;
  caption = ui_->caption;
  progressBar = ui_->progressBar;
  cancelButton = ui_->cancelButton;
  setFixedSize(437, 120);
  picture->setPixmap(ProgramPicture(48));
  // A little smaller than the window's font, which a layout file cannot say.
  QFont small = caption->font();
  if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 0.9);
  caption->setFont(small);
  cancelButton->hide();
  connect(cancelButton, &QPushButton::clicked, this, [this] {
    if (cancellable_) Q_EMIT cancelRequested();
  });
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::SetCancellable(bool cancellable) {
  cancellable_ = cancellable;
  cancelButton->setVisible(cancellable);
  setFixedSize(437, cancellable ? 156 : 120);
  if (cancellable) cancelButton->setFocus();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && cancellable_) {
    Q_EMIT cancelRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ProgressWindow::SetProgress(const QString& text, int position, int maximum) {
  progressBar->setMaximum(maximum);
  progressBar->setValue(position);
  SetCaption(text);
}

void ProgressWindow::SetHeadline(const QString& text) {
  headline->setText(text);
}

void ProgressWindow::SetCaption(const QString& text) {
  caption->setText(text);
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
