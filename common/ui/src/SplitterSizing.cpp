#include "common/SplitterSizing.h"

#include <QEvent>
#include <QSplitter>

namespace hb {
namespace {

class FirstSize : public QObject {
 public:
  FirstSize(QSplitter* splitter, int height) : QObject(splitter), height_(height) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* splitter = static_cast<QSplitter*>(watched);
    if (event->type() == QEvent::Resize) {
      const int total = splitter->height() - splitter->handleWidth();
      if (total > height_ + 60) {
        splitter->setSizes({total - height_, height_});
        splitter->removeEventFilter(this);
        deleteLater();
      }
    }
    return false;
  }

 private:
  int height_;
};

}  // namespace

void StartSecondPaneAt(QSplitter* splitter, int height) {
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->installEventFilter(new FirstSize(splitter, height));
}

}  // namespace hb
