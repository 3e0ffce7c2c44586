#include "common/SettingsText.h"

#include <algorithm>

#include "text/inifile.h"
#include "text/textcodec.h"

namespace hb {

QString ReadSettingText(const ini::IniFile& settings, std::string_view section,
                        std::string_view key, const QString& def) {
  const std::string d = text::Encode(def.toStdU16String(), settings.encoding());
  const std::string raw = settings.ReadString(section, key, d);
  return QString::fromStdU16String(text::Decode(raw, settings.encoding()));
}

text::Encoding SettingsEncodingFor(const ini::IniFile& settings, const QStringList& values) {
  const text::Encoding enc = settings.encoding();
  if (enc != text::Encoding::Windows1252) return enc;
  const std::string& bytes = settings.bytes();
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return enc;
  for (const QString& value : values) {
    const std::u16string wide = value.toStdU16String();
    if (text::Decode(text::Encode(wide, enc), enc) != wide) return text::Encoding::Utf8;
  }
  return enc;
}

void WriteSettingText(ini::IniFile& settings, std::string_view section, std::string_view key,
                      const QString& value) {
  WriteSettingText(settings, section, key, value, SettingsEncodingFor(settings, {value}));
}

void WriteSettingText(ini::IniFile& settings, std::string_view section, std::string_view key,
                      const QString& value, text::Encoding encoding) {
  settings.WriteString(section, key, text::Encode(value.toStdU16String(), encoding));
}

bool SettingsCanHold(const ini::IniFile& settings, const QString& value) {
  const text::Encoding enc = SettingsEncodingFor(settings, {value});
  const std::u16string wide = value.toStdU16String();
  return text::Decode(text::Encode(wide, enc), enc) == wide;
}

}  // namespace hb
