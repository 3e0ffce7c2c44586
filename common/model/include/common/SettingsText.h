#pragma once
// Text values of the settings file as QString, in the file's own encoding.
#include <QString>
#include <QStringList>
#include <string_view>

#include "text/textcodec.h"

namespace hb {
namespace ini { class IniFile; }

QString ReadSettingText(const ini::IniFile& settings, std::string_view section,
                        std::string_view key, const QString& def = {});
// Encoded as the file is; a file of plain ASCII takes UTF-8 for text that Windows-1252 cannot
// hold, so a folder name is never turned into question marks.
void WriteSettingText(ini::IniFile& settings, std::string_view section, std::string_view key,
                      const QString& value);

// The encoding for values written together: the file's own, except that a file of plain ASCII
// takes UTF-8 when any of them is text Windows-1252 cannot hold. Deciding once keeps one file
// from ending up with two encodings (a value in Windows-1252 would fix the file's encoding
// before a later one needs UTF-8).
text::Encoding SettingsEncodingFor(const ini::IniFile& settings, const QStringList& values);
void WriteSettingText(ini::IniFile& settings, std::string_view section, std::string_view key,
                      const QString& value, text::Encoding encoding);
// False when writing value would turn some of its characters into '?' (a file already in
// Windows-1252, with text it cannot hold).
bool SettingsCanHold(const ini::IniFile& settings, const QString& value);

}  // namespace hb
