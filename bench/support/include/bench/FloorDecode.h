#pragma once
// The decoding floor of the thumbnail benchmarks: TurboJPEG at the least of its scales that
// still covers 180 x 90, to BGRX, and nothing else.
#include <turbojpeg.h>

#include <cstddef>
#include <vector>

namespace hb::bench {

// False when TurboJPEG cannot decode the bytes.
inline bool FloorDecode(tjhandle tj, const unsigned char* data, unsigned long size,
                        std::vector<unsigned char>& out) {
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(tj, data, size, &w, &h, &sub, &cs) != 0) return false;
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  tjscalingfactor best{1, 1};
  for (int i = 0; i < count; ++i) {
    const tjscalingfactor s = factors[i];
    if (s.num <= s.denom && TJSCALED(w, s) >= 180 && TJSCALED(h, s) >= 90 &&
        TJSCALED(w, s) * TJSCALED(h, s) < TJSCALED(w, best) * TJSCALED(h, best))
      best = s;
  }
  const int sw = TJSCALED(w, best), sh = TJSCALED(h, best);
  out.resize(std::size_t(sw) * std::size_t(sh) * 4);
  return tjDecompress2(tj, data, size, out.data(), sw, 0, sh, TJPF_BGRX, 0) == 0;
}

}  // namespace hb::bench
