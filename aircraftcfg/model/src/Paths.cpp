#include "aircraftcfg/Paths.h"

#include <QDir>
#include <QFile>

#include "aircraftcfg/Vocabulary.h"

namespace hb::aircraftcfg {

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromNativePath(const std::string& path) { return QFile::decodeName(path.c_str()); }

QString ShownPath(const QString& path) { return QDir::toNativeSeparators(path); }

QString FolderOf(const QString& path) {
  const qsizetype cut = path.lastIndexOf(u'/');
  return cut < 0 ? QString() : path.left(cut + 1);
}

QString ThumbnailIn(const QString& textureFolder) {
  return textureFolder + u'/' +
         QLatin1StringView(kThumbnailFile.data(), qsizetype(kThumbnailFile.size()));
}

bool SameName(QStringView a, QStringView b) {
  return SameName(std::u16string_view(a.utf16(), std::size_t(a.size())),
                  std::u16string_view(b.utf16(), std::size_t(b.size())));
}

QString FoldedName(QString name) {
  for (QChar& c : name)
    if (c >= u'A' && c <= u'Z') c = QChar(char16_t(c.unicode() + 32));
  return name;
}

QString TrimBlanks(const QString& text) {
  return QString::fromStdU16String(TrimBlanks(std::u16string_view(
      reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()))));
}

}  // namespace hb::aircraftcfg
