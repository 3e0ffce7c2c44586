#pragma once
// The aircraft's paths as the Qt features hold them: '/'-separated QString, handed to the
// file system as its own bytes and shown with the platform's separators.
#include <QString>
#include <QStringView>
#include <string>

namespace hb::aircraftcfg {

std::string NativePath(const QString& path);      // the bytes the file system is given
QString FromNativePath(const std::string& path);  // and back
QString ShownPath(const QString& path);           // with the platform's separators
// The folder part of a path, ending with '/'; empty when it has none.
QString FolderOf(const QString& path);
// textureFolder + "/thumbnail.jpg".
QString ThumbnailIn(const QString& textureFolder);
// Names as the profile functions compare them: A-Z blind, every other character as itself.
bool SameName(QStringView a, QStringView b);
QString FoldedName(QString name);  // A-Z lowered
// Blanks (codes 32 and below) cut at both ends, as the simulator trims a value.
QString TrimBlanks(const QString& text);

}  // namespace hb::aircraftcfg
