#pragma once
// TfrmSplash: the progress window shown while the catalogue is built or an archive is written.
// A non-modal top-level window with a dialog frame and no close button.
#include <QWidget>

class QLabel;
class QProgressBar;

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

  QLabel* Label1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* LoadCaption = nullptr;
  QProgressBar* Pbar = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace hb
