#pragma once
// Text set into the program's HTML pages.
#include <QString>
#include <QStringView>

namespace hb {

// & < > " ' as character references.
QString HtmlEscape(QStringView text);

}  // namespace hb
