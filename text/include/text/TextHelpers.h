#pragma once
// Text helpers on 16-bit text. Trimming removes characters of code 32 or less at both ends.
#include <string>
#include <string_view>

namespace hb {

std::u16string Trim(std::u16string_view text);

// Cuts the head off rest at the first delimiter; rest keeps what follows the delimiter.
// Without the delimiter the head is all of rest and rest becomes empty.
std::u16string SplitFirst(std::u16string& rest, std::u16string_view delimiter);
// Every non-overlapping occurrence, left to right; replaced text is not searched again.
std::u16string ReplaceAll(std::u16string_view pattern, std::u16string_view replacement,
                          std::u16string_view source);
std::u16string LeftPart(std::u16string_view text, int count);
bool IsBlank(std::u16string_view text);
// Equal after trimming and lower-casing A-Z only (so upper and lower umlauts differ).
// Characters outside Windows-1252 compare as themselves, never as a common '?'.
bool SameTrimmedText(std::u16string_view a, std::u16string_view b);

}  // namespace hb
