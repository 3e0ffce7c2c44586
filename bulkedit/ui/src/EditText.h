#pragma once
// Paths and counts as the Edit Selected form, its preview and its messages show them.
#include <QDir>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace hb {
// Private to this folder's sources, as they were when one file held them.
namespace {

// Files named one by one in a message; the rest are counted.
constexpr int kNamedFiles = 8;

inline QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

inline QString Count(int n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// "path: why" lines for at most kNamedFiles entries, then how many more.
inline QString NamedList(const std::vector<std::pair<QString, QString>>& entries) {
  QStringList lines;
  for (std::size_t i = 0; i < entries.size() && i < std::size_t(kNamedFiles); ++i)
    lines << QStringLiteral("%1: %2").arg(Shown(entries[i].first), entries[i].second);
  if (entries.size() > std::size_t(kNamedFiles))
    lines << QStringLiteral("... and %1 more").arg(entries.size() - std::size_t(kNamedFiles));
  return lines.join(u'\n');
}

}  // namespace
}  // namespace hb
