#include "JpegCheck.h"

#include <cstring>

namespace hb {

// Walks the markers from the start of image to the end of image: segment lengths must stay
// inside the data, and after each scan the entropy-coded bytes are skipped to the next marker.
bool IsCompleteJpeg(std::string_view bytes) {
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  std::size_t pos = 2;
  bool sawScan = false;
  while (pos < n) {
    if (d[pos] != 0xFF) {
      // Stray bytes before a marker: libjpeg skips them with a warning, so do we.
      const void* ff = std::memchr(d + pos, 0xFF, n - pos);
      if (!ff) return false;
      pos = std::size_t(static_cast<const unsigned char*>(ff) - d);
    }
    while (pos < n && d[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return false;
    const unsigned char marker = d[pos++];
    if (marker == 0xD9) return sawScan;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (pos + 2 > n) return false;
    const std::size_t length = (std::size_t(d[pos]) << 8) | d[pos + 1];
    if (length < 2 || pos + length > n) return false;
    pos += length;
    if (marker != 0xDA) continue;
    // Entropy-coded data: a 0xFF in it is followed by 0x00 (stuffing) or a restart marker;
    // anything else is the next marker.
    sawScan = true;
    for (;;) {
      const void* ff = std::memchr(d + pos, 0xFF, n - pos);
      if (!ff) return false;
      pos = std::size_t(static_cast<const unsigned char*>(ff) - d);
      if (pos + 1 >= n) return false;
      const unsigned char next = d[pos + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        pos += 2;
      } else if (next == 0xFF) {
        pos += 1;
      } else {
        break;
      }
    }
  }
  return false;
}

}  // namespace hb
