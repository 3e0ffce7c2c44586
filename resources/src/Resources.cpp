#include "resources/Resources.h"

#include <QFile>

namespace hb::resources {

namespace {
constexpr QLatin1StringView kRoot(":/hb/pages/");

// Upper-cases A-Z only: resource names are ASCII, and no other letter may fold onto them.
QString UpperAscii(QStringView name) {
  QString out(name.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    out[i] = (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
  }
  return out;
}
}  // namespace

std::optional<QByteArray> Find(QStringView name) {
  // Names are flat: anything that could walk the resource tree is no name.
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(u'.'))
    return std::nullopt;
  QFile f(kRoot + UpperAscii(name));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

}  // namespace hb::resources
