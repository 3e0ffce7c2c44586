#pragma once
// Whether bytes hold a whole JPEG: a start marker, every segment, at least one scan, and the
// end marker. Qt-free, so the fuzz build can drive it.
#include <string_view>

namespace hb {

bool IsCompleteJpeg(std::string_view bytes);

}  // namespace hb
