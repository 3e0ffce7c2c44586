#pragma once
// ProgressWindow: the progress window shown while the catalogue is built or an archive is written.
// A non-modal top-level window with a dialog frame and no close button. While the catalogue
// is built it also offers Cancel (the button or Escape).
#include <QWidget>
#include <functional>
#include <memory>

#include "common/ProgressSink.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class ProgressWindow;
}

namespace hb {

class ProgressWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressWindow(QWidget* parent = nullptr);
  ~ProgressWindow() override;

  // Maximum first, then position, then the caption.
  // Visibility is left alone.
  void SetProgress(const QString& caption, int position, int maximum);
  void SetHeadline(const QString& text);
  void SetCaption(const QString& text);
  void ShowCentred();
  // Shows or hides the Cancel button; the window grows by its row while it is shown.
  void SetCancellable(bool cancellable);

  // Laid out in ProgressWindow.ui.
  QLabel* picture;
  QLabel* headline;
  QLabel* caption;
  QProgressBar* progressBar;
  QPushButton* cancelButton;

 Q_SIGNALS:
  // Cancel clicked or Escape pressed while the window is cancellable.
  void cancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::ProgressWindow> ui_;
  bool cancellable_ = false;
};

// What the long-running commands see of the progress window (which may be missing: then
// nothing is shown). One Cancel serves a build (connected by the build itself) and a
// command's own work (SetProgressCancel).
class ProgressRelay : public ProgressSink {
 public:
  void SetWindow(ProgressWindow* window);
  ProgressWindow* Window() const { return window_; }

  void ShowProgressWindow(const QString& headline) override;
  void HideProgressWindow() override;
  void SetProgress(const QString& caption, int position, int maximum) override;
  void SetProgressCancel(std::function<void()> onCancel) override;
  // Runs the command's cancel, when one is set.
  void Cancel();

 private:
  ProgressWindow* window_ = nullptr;
  std::function<void()> cancel_;
};

}  // namespace hb
