#pragma once
// TfrmSplash: the progress window shown while the catalogue is built or an archive is written.
// A non-modal top-level window with a dialog frame and no close button.
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace hb {

class TfrmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmSplash(QWidget* parent = nullptr);

  // Maximum first, then position, then the caption; repaints LoadCaption at once.
  // Visibility is left alone.
  void SetProgress(const QString& caption, int position, int maximum);
  void SetHeadline(const QString& text);
  void SetCaption(const QString& text);  // LoadCaption, repainted at once
  void ShowCentred();
  // Cancel below the bar, for work that can be abandoned (a backup); hidden otherwise.
  void SetCancelVisible(bool visible);

  QLabel* Label1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* LoadCaption = nullptr;
  QProgressBar* Pbar = nullptr;
  QPushButton* btnCancel = nullptr;

 Q_SIGNALS:
  void cancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace hb
