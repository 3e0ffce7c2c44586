#include "hb/SettingsText.h"

#include <algorithm>

#include "hb/inifile.h"
#include "hb/textcodec.h"

namespace hb {

QString ReadSettingText(const ini::IniFile& settings, std::string_view section,
                        std::string_view key, const QString& def) {
  const std::string d = text::Encode(def.toStdU16String(), settings.encoding());
  const std::string raw = settings.ReadString(section, key, d);
  return QString::fromStdU16String(text::Decode(raw, settings.encoding()));
}

void WriteSettingText(ini::IniFile& settings, std::string_view section, std::string_view key,
                      const QString& value) {
  const std::u16string wide = value.toStdU16String();
  text::Encoding enc = settings.encoding();
  if (enc == text::Encoding::Windows1252) {
    const std::string narrow = text::Encode(wide, enc);
    const bool lossless = text::Decode(narrow, enc) == wide;
    const std::string& bytes = settings.bytes();
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!lossless && ascii) enc = text::Encoding::Utf8;
  }
  settings.WriteString(section, key, text::Encode(wide, enc));
}

}  // namespace hb
