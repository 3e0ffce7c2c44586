#pragma once
// Text values of the settings file as QString, in the file's own encoding.
#include <QString>
#include <string_view>

namespace hb {
namespace ini { class IniFile; }

QString ReadSettingText(const ini::IniFile& settings, std::string_view section,
                        std::string_view key, const QString& def = {});
// Encoded as the file is; a file of plain ASCII takes UTF-8 for text that Windows-1252 cannot
// hold, so a folder name is never turned into question marks.
void WriteSettingText(ini::IniFile& settings, std::string_view section, std::string_view key,
                      const QString& value);

}  // namespace hb
