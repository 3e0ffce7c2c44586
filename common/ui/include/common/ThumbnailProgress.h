#pragma once
// The status bar's "Making thumbnails: n of m" with a small progress bar, shown while the
// background thumbnailer works and hidden when it is done or stopped.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace hb {

class ThumbnailProgress : public QWidget {
  Q_OBJECT

 public:
  explicit ThumbnailProgress(QWidget* parent = nullptr);
  // Shown while done < total; hidden otherwise.
  void SetProgress(int done, int total);
  QString Text() const;

 private:
  QLabel* label_;
  QProgressBar* bar_;
};

}  // namespace hb
