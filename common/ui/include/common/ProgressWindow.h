#pragma once
// ProgressWindow: the progress window shown while the catalogue is built or an archive is written.
// A non-modal top-level window with a dialog frame and no close button. While the catalogue
// is built it also offers Cancel (the button or Escape).
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace hb {

class ProgressWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressWindow(QWidget* parent = nullptr);

  // Maximum first, then position, then the caption.
  // Visibility is left alone.
  void SetProgress(const QString& caption, int position, int maximum);
  void SetHeadline(const QString& text);
  void SetCaption(const QString& text);
  void ShowCentred();
  // Shows or hides the Cancel button; the window grows by its row while it is shown.
  void SetCancellable(bool cancellable);
  bool Cancellable() const { return cancellable_; }

  QLabel* Label1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* LoadCaption = nullptr;
  QProgressBar* Pbar = nullptr;
  QPushButton* btnCancel = nullptr;

 Q_SIGNALS:
  // Cancel clicked or Escape pressed while the window is cancellable.
  void CancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool cancellable_ = false;
};

}  // namespace hb
