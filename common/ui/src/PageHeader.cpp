#include "common/PageHeader.h"

#include <QCoreApplication>
#include <QLabel>

namespace hb {

void StylePageHeader(QLabel* header) {
  // The size follows the window's font, which a layout file cannot say.
  QFont f = header->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.15);
  header->setFont(f);
  header->setStyleSheet(QCoreApplication::translate("hb::PageHeader", "QLabel { color: white; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 #4a78b8, stop:1 #2f5a99); border-bottom: 1px solid #23477c; }"));
}

}  // namespace hb
