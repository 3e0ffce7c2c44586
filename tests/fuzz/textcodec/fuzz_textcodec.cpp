// Decoding and encoding back must keep every byte: Windows-1252 input through the
// 1252 table, valid UTF-8 through UTF-8. Anything else the codec makes must be valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/TextHelpers.h"
#include "text/textcodec.h"

using namespace hb::text;

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Encoding enc = DetectEncoding(bytes);
  const std::u16string text = Decode(bytes);
  Check(Encode(text, enc) == bytes);
  Check(Encode(Decode(bytes, Encoding::Windows1252), Encoding::Windows1252) == bytes);
  if (IsValidUtf8(bytes)) Check(ToUtf8(FromUtf8(bytes)) == bytes);

  // Lossy decoding still yields text whose UTF-8 form is valid and stable.
  const std::u16string lossy = FromUtf8(bytes);
  const std::string utf8 = ToUtf8(lossy);
  Check(IsValidUtf8(utf8));
  Check(FromUtf8(utf8) == lossy);

  // The same bytes read as raw 16-bit text, lone surrogates included.
  std::u16string wide(size / 2, u'\0');
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    wide[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  Check(IsValidUtf8(ToUtf8(wide)));
  Check(Encode(wide, Encoding::Windows1252).size() == wide.size());
  Check(hb::SameTrimmedText(wide, wide));
  Check(hb::SameTrimmedText(text, hb::Trim(text)));
  return 0;
}
