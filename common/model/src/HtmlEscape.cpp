#include "common/HtmlEscape.h"

namespace hb {

QString HtmlEscape(QStringView text) {
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&': out += QLatin1StringView("&amp;"); break;
      case u'<': out += QLatin1StringView("&lt;"); break;
      case u'>': out += QLatin1StringView("&gt;"); break;
      case u'"': out += QLatin1StringView("&quot;"); break;
      case u'\'': out += QLatin1StringView("&#39;"); break;
      default: out += c;
    }
  }
  return out;
}


}  // namespace hb
