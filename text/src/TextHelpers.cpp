#include "text/TextHelpers.h"

namespace hb {
namespace {

std::u16string_view TrimView(std::u16string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] <= 32) ++b;
  while (e > b && text[e - 1] <= 32) --e;
  return text.substr(b, e - b);
}

constexpr char16_t LowerAZ(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

}  // namespace

std::u16string Trim(std::u16string_view text) { return std::u16string(TrimView(text)); }

std::u16string SplitFirst(std::u16string& rest, std::u16string_view delimiter) {
  const std::size_t p = delimiter.empty() ? std::u16string::npos : rest.find(delimiter);
  if (p == std::u16string::npos) {
    std::u16string head;
    head.swap(rest);
    return head;
  }
  std::u16string head = rest.substr(0, p);
  // A longer delimiter is removed whole, like the one-character case.
  rest.erase(0, p + delimiter.size());
  return head;
}

std::u16string ReplaceAll(std::u16string_view pattern, std::u16string_view replacement,
                          std::u16string_view source) {
  if (pattern.empty()) return std::u16string(source);
  std::size_t p = source.find(pattern);
  if (p == std::u16string_view::npos) return std::u16string(source);
  std::u16string out;
  out.reserve(source.size() + (replacement.size() > pattern.size() ? 64 : 0));
  std::size_t from = 0;
  while (p != std::u16string_view::npos) {
    out.append(source.substr(from, p - from));
    out.append(replacement);
    from = p + pattern.size();
    p = source.find(pattern, from);
  }
  out.append(source.substr(from));
  return out;
}

std::u16string LeftPart(std::u16string_view text, int count) {
  if (count <= 0) return {};
  return std::u16string(text.substr(0, static_cast<std::size_t>(count)));
}

bool IsBlank(std::u16string_view text) { return TrimView(text).empty(); }

// Text in the store came from 8-bit Windows-1252, where the conversion to 8-bit is one to
// one; so comparing the 16-bit characters directly gives the same answer without the
// conversion, and without making every character outside the code page equal to '?'.
bool SameTrimmedText(std::u16string_view a, std::u16string_view b) {
  a = TrimView(a);
  b = TrimView(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAZ(a[i]) != LowerAZ(b[i])) return false;
  }
  return true;
}

}  // namespace hb
