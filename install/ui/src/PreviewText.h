#pragma once
// Paths, sizes and file counts as the install previews and messages show them.
#include <QDir>
#include <QLocale>
#include <QString>
#include <cstdint>

namespace hb {
// Private to this folder's sources, as they were when one file held them.
namespace {

inline QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

inline QString SizeText(std::uint64_t bytes) {
  return QLocale::system().formattedDataSize(qint64(bytes));
}

inline QString FilesText(int files, std::uint64_t bytes) {
  return QStringLiteral("%1 %2, %3")
      .arg(files)
      .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"), SizeText(bytes));
}

}  // namespace
}  // namespace hb
