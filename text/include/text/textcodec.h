#pragma once
// The one place where 8-bit text becomes 16-bit text and back.
// Real aircraft files are Windows-1252; newer tools write UTF-8. Text that is
// valid UTF-8 and not plain ASCII decodes as UTF-8, anything else as Windows-1252.
// Encoding back uses the encoding the text came in, so a value read and written
// again keeps its bytes.
#include <string>
#include <string_view>

namespace hb::text {

enum class Encoding { Windows1252, Utf8 };
// "UTF-8" or "Windows-1252", as the messages name it.
inline const char* EncodingName(Encoding enc) {
  return enc == Encoding::Utf8 ? "UTF-8" : "Windows-1252";
}

// The UTF-8 byte-order mark some editors put before a file's first line.
inline constexpr std::string_view kUtf8Bom{"\xEF\xBB\xBF", 3};
inline bool HasUtf8Bom(std::string_view bytes) { return bytes.starts_with(kUtf8Bom); }
// The bytes behind a leading byte-order mark (all of them when there is none).
inline std::string_view WithoutUtf8Bom(std::string_view bytes) {
  return HasUtf8Bom(bytes) ? bytes.substr(kUtf8Bom.size()) : bytes;
}

// A UTF-16 text behind its byte-order mark (what Windows' Notepad saves as "Unicode"), little-
// or big-endian.
bool HasUtf16Bom(std::string_view bytes);
// Such a text as UTF-8 behind a UTF-8 byte-order mark (which the INI line rules skip), so the
// 8-bit readers take it as they take any UTF-8 file; other bytes come back as they are.
std::string Utf16AsUtf8(std::string bytes);

bool IsValidUtf8(std::string_view bytes);
// Utf8 when the bytes hold non-ASCII characters and are valid UTF-8; otherwise Windows1252.
Encoding DetectEncoding(std::string_view bytes);

std::u16string Decode(std::string_view bytes);                 // detects per text
std::u16string Decode(std::string_view bytes, Encoding enc);
// Characters Windows-1252 cannot hold become '?'; a lone surrogate becomes U+FFFD in UTF-8.
std::string Encode(std::u16string_view text, Encoding enc);
// The characters of text that enc cannot hold (each once, in order of first appearance):
// for Windows-1252 everything outside the code page, for UTF-8 lone surrogates.
std::u16string Unencodable(std::u16string_view text, Encoding enc);

// Convenience for code that keeps paths and names as UTF-8 (the Linux file system).
std::string ToUtf8(std::u16string_view text);
// ToUtf8 appended to out, for writers that build long lines.
void AppendUtf8(std::string& out, std::u16string_view text);
// Invalid sequences become U+FFFD, one for each maximal invalid subpart.
std::u16string FromUtf8(std::string_view bytes);

}  // namespace hb::text
