#include "text/textcodec.h"

#include <array>
#include <cstdint>

namespace hb::text {
namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to
// the C1 control of the same number, so every byte survives a decode/encode round trip.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char16_t kReplacement = 0xFFFD;

// Inverse of kHigh1252 by a tiny linear scan; only characters outside Latin-1 get here.
int EncodeHigh1252(char16_t c) {
  for (std::size_t i = 0; i < kHigh1252.size(); ++i) {
    if (kHigh1252[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// Length of the valid UTF-8 sequence starting at bytes[i], or the length of its maximal
// invalid subpart (at least 1) negated. Strict: no overlong forms, no surrogates, <= U+10FFFF.
int ScanUtf8(std::string_view bytes, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;        // overlong
    else if (b0 == 0xED) hi = 0x9F;   // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;        // overlong
    else if (b0 == 0xF4) hi = 0x8F;   // above U+10FFFF
  } else {
    return -1;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= bytes.size()) return -static_cast<int>(j - i);
    const auto b = static_cast<unsigned char>(bytes[j]);
    if (b < lo || b > hi) return -static_cast<int>(j - i);
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return need + 1;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    const int n = ScanUtf8(bytes, i, cp);
    if (n > 0) {
      AppendUtf16(out, cp);
      i += static_cast<std::size_t>(n);
    } else {
      out.push_back(kReplacement);
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::u16string Decode1252(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[i] = (b >= 0x80 && b < 0xA0) ? kHigh1252[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

std::string Encode1252(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    int b;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      b = c;
    } else {
      b = EncodeHigh1252(c);
      if (b < 0) b = '?';
    }
    out[i] = static_cast<char>(b);
  }
  return out;
}

}  // namespace

bool HasUtf16Bom(std::string_view bytes) {
  return bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                               (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

std::string Utf16AsUtf8(std::string bytes) {
  if (!HasUtf16Bom(bytes)) return bytes;
  const bool le = bytes[0] == '\xFF';
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[le ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[le ? i + 1 : i]);
    wide.push_back(char16_t(lo | (hi << 8)));
  }
  return std::string(kUtf8Bom) + ToUtf8(wide);
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Plain ASCII runs are the common case; skip them quickly.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const int n = ScanUtf8(bytes, i, cp);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

Encoding DetectEncoding(std::string_view bytes) {
  bool nonAscii = false;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      nonAscii = true;
      break;
    }
  }
  return nonAscii && IsValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Windows1252;
}

std::u16string Decode(std::string_view bytes) { return Decode(bytes, DetectEncoding(bytes)); }

std::u16string Decode(std::string_view bytes, Encoding enc) {
  return enc == Encoding::Utf8 ? DecodeUtf8(bytes) : Decode1252(bytes);
}

std::string Encode(std::u16string_view text, Encoding enc) {
  return enc == Encoding::Utf8 ? ToUtf8(text) : Encode1252(text);
}

std::u16string Unencodable(std::u16string_view text, Encoding enc) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    const std::u16string_view ch = text.substr(i, pair ? 2 : 1);
    if (pair) ++i;
    bool fits;
    if (enc == Encoding::Utf8)
      fits = pair || c < 0xD800 || c > 0xDFFF;
    else
      fits = !pair && (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || EncodeHigh1252(c) >= 0);
    if (!fits && out.find(ch) == std::u16string::npos) out += ch;
  }
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  AppendUtf8(out, text);
  return out;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  // Size first, then write through a pointer: the dump of a big catalogue comes through here.
  std::size_t need = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) need += 1;
    else if (c < 0x800) need += 2;
    else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
             text[i + 1] <= 0xDFFF) {
      need += 4;
      ++i;
    } else need += 3;  // other BMP characters, and a lone surrogate as U+FFFD
  }
  const std::size_t at = out.size();
  out.resize(at + need);
  char* p = out.data() + at;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      *p++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A lone surrogate has no UTF-8 form.
      if (cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        cp = kReplacement;
      }
    }
    if (cp < 0x800) {
      *p++ = static_cast<char>(0xC0 | (cp >> 6));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (cp >> 12));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (cp >> 18));
      *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
}

std::u16string FromUtf8(std::string_view bytes) { return DecodeUtf8(bytes); }

}  // namespace hb::text
