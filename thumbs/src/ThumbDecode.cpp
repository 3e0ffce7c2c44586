#include "thumbs/ThumbDecode.h"

#include <turbojpeg.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "JpegCheck.h"
#include "files/fileio.h"

namespace hb::thumbs {
namespace {

// Quality 90 with 4:2:0 chroma: about 5 KB a thumbnail, no visible loss at 180 x 90 shown
// in 16 bits a pixel, and a third faster to make than 4:4:4.
constexpr int kQuality = 90;

// One decompressor and one compressor per thread, made on first use. A handle that saw an
// error is never used again: libjpeg-turbo 2.1 leaves the decompressor in the state of the
// failed image, and every later image on it fails too.
class Handle {
 public:
  explicit Handle(tjhandle (*make)()) : make_(make) {}
  ~Handle() { Drop(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  tjhandle Get() {
    if (!handle_) {
      handle_ = make_();
      fresh_ = true;
    }
    return handle_;
  }
  // The call just made on it failed (a warning included: the handle's state is the image's).
  void Failed() { Drop(); }
  void Succeeded() { fresh_ = false; }
  // No image has been through it since it was made.
  bool Fresh() const { return !handle_ || fresh_; }
  void Drop() {
    if (handle_) tjDestroy(handle_);
    handle_ = nullptr;
  }

 private:
  tjhandle (*make_)();
  tjhandle handle_ = nullptr;
  bool fresh_ = true;
};

struct Handles {
  Handle decompress{tjInitDecompress};
  Handle compress{tjInitCompress};
};

Handles& ThreadHandles() {
  thread_local Handles handles;
  return handles;
}

Handle& Decompressor() { return ThreadHandles().decompress; }
Handle& Compressor() { return ThreadHandles().compress; }

// True when the handle's last call ended only in libjpeg's complaint about stray bytes
// between segments, which old encoders leave and which loses nothing.
bool OnlyStrayBytes(tjhandle handle) {
  return tjGetErrorCode(handle) == TJERR_WARNING &&
         std::strstr(tjGetErrorStr2(handle), "extraneous bytes before marker") != nullptr;
}

// The smallest of libjpeg-turbo's scaling factors (at most 1) that still gives at least
// 180 x 90 pixels; 1 for a picture smaller than that.
tjscalingfactor ScaleFor(int width, int height) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  tjscalingfactor best{1, 1};
  long bestArea = long(width) * height;
  for (int i = 0; i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;
    const int w = TJSCALED(width, f), h = TJSCALED(height, f);
    if (w < kWidth || h < kHeight) continue;
    if (long(w) * h < bestArea) {
      best = f;
      bestArea = long(w) * h;
    }
  }
  return best;
}

struct Header {
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
};

// The frame header, or nothing for bytes that are no JPEG or claim more than kMaxSide.
std::optional<Header> ReadHeader(Handle& decoder, const unsigned char* data, unsigned long size) {
  const tjhandle handle = decoder.Get();
  if (!handle) return std::nullopt;
  Header h;
  if (tjDecompressHeader3(handle, data, size, &h.width, &h.height, &h.subsamp, &h.colorspace) !=
      0) {
    // The header read already complains about stray bytes before a later marker. A chroma
    // sampling TurboJPEG has no name for (CMYK sampled 2 x 2, say) fails the call after the
    // frame was read: libjpeg decodes it all the same, by way of RGB.
    const bool readAnyway =
        OnlyStrayBytes(handle) || (h.subsamp < 0 && h.width > 0 && h.height > 0);
    decoder.Failed();
    if (!readAnyway) return std::nullopt;
  } else {
    decoder.Succeeded();
  }
  if (h.width <= 0 || h.height <= 0 || h.width > kMaxSide || h.height > kMaxSide) {
    return std::nullopt;
  }
  return h;
}

// After a decode call that failed: true when the picture is still whole. Any warning is a
// damaged file (a truncated one decodes grey to the end), except stray bytes between segments
// when the file is otherwise whole. (After stray bytes libjpeg reports only its first warning:
// the walk finds a truncation.)
bool StillWhole(tjhandle handle, std::string_view jpeg) {
  return OnlyStrayBytes(handle) && hb::IsCompleteJpeg(jpeg);
}

// ---- The compact form straight from the YCbCr planes -------------------------------------
// Decoding to planes skips the colour conversion and chroma upsampling, encoding from planes
// skips them back: what is left is resampling three small planes.

// Weights of a separable filter from src source samples (an extent that may end inside the
// last of the available ones) to dst samples: the area each output covers when shrinking,
// linear between the two nearest when enlarging. Every output has the same number of taps
// (zeros pad the short ones, all within the available samples) so the loops run straight.
// Fixed point: each output's weights sum to 1 << kShift.
constexpr int kShift = 14;

struct Taps {
  double src = -1;  // what they were made for
  int available = 0, dst = 0;
  int taps = 0;
  std::vector<int> first;            // the first source sample of each output
  std::vector<std::int16_t> weight;  // taps per output, one output after another

  void Make(double src_, int available_, int dst_) {
    src = src_, available = available_, dst = dst_;
    const double step = src / dst;
    // A plane is at most kMaxSide long, an output at least kHeight / 2: so many taps at most.
    constexpr int kMaxTaps = kMaxSide / (kHeight / 2) + 3;
    double w[kMaxTaps];
    // The covered samples of output i into lo, n and w.
    auto span = [&](int i, int& lo, int& n) {
      if (step > 1) {
        const double a = i * step, b = (i + 1) * step;
        lo = std::min(int(a), available - 1);
        const int hi = std::clamp(int(std::ceil(b)) - 1, lo, available - 1);
        n = hi - lo + 1;
        for (int k = 0; k < n; ++k) {
          const double j = lo + k;
          w[k] = std::max(0.0, std::min(b, j + 1) - std::max(a, j));
        }
        return;
      }
      const double c = (i + 0.5) * step - 0.5;
      const int j = int(std::floor(c));
      const double f = c - j;
      if (j < 0) {
        lo = 0, n = 1, w[0] = 1;
      } else if (j + 1 >= available) {
        lo = available - 1, n = 1, w[0] = 1;
      } else {
        lo = j, n = 2, w[0] = 1 - f, w[1] = f;
      }
    };
    taps = 1;
    for (int i = 0; i < dst; ++i) {
      int lo = 0, n = 0;
      span(i, lo, n);
      taps = std::max(taps, n);
    }
    first.assign(std::size_t(dst), 0);
    weight.assign(std::size_t(dst) * std::size_t(taps), 0);
    for (int i = 0; i < dst; ++i) {
      int lo = 0, n = 0;
      span(i, lo, n);
      double sum = 0;
      for (int k = 0; k < n; ++k) sum += w[k];
      // Near the end the padding goes in front, so every tap stays within the samples.
      const int pad = std::max(0, lo + taps - available);
      first[std::size_t(i)] = lo - pad;
      std::int16_t* out = &weight[std::size_t(i) * std::size_t(taps) + std::size_t(pad)];
      int total = 0, biggest = 0;
      for (int k = 0; k < n; ++k) {
        out[k] = std::int16_t(std::lround(w[k] / sum * (1 << kShift)));
        total += out[k];
        if (out[k] > out[biggest]) biggest = k;
      }
      out[biggest] = std::int16_t(out[biggest] + (1 << kShift) - total);
    }
  }
};

// Per thread, grown to the largest picture seen (a few tens of KB for real thumbnails).
struct Scratch {
  std::vector<unsigned char> source;
  std::vector<std::uint16_t> rows;  // after the vertical pass, 6 more bits kept
  // Filters of the last few sizes: a build's pictures come in a few sizes, mixed.
  // The one given out last is never made over: a plane asks for two at once.
  static constexpr int kKept = 8;
  Taps taps[kKept];
  int nextTaps = 0, lastTaps = -1;
  const Taps& TapsFor(double src, int available, int dst) {
    for (int i = 0; i < kKept; ++i) {
      const Taps& t = taps[i];
      if (t.src == src && t.available == available && t.dst == dst) return taps[lastTaps = i];
    }
    if (nextTaps == lastTaps) nextTaps = (nextTaps + 1) % kKept;
    lastTaps = nextTaps;
    nextTaps = (nextTaps + 1) % kKept;
    taps[lastTaps].Make(src, available, dst);
    return taps[lastTaps];
  }
  unsigned char target[kWidth * kHeight + 2 * (kWidth / 2) * (kHeight / 2)];
};

// Room past a plane's end: the vertical pass runs whole groups of 16 columns.
constexpr int kGroup = 16;

// One group of columns of one output row, down the source rows. A fixed width and unaliased
// pointers: what lets the compiler use vectors here.
inline void Down(std::uint16_t* __restrict out, const unsigned char* __restrict in,
                 std::size_t stride, const std::int16_t* __restrict weight, int taps) {
  std::int32_t acc[kGroup];
  for (int x = 0; x < kGroup; ++x) acc[x] = 1 << 5;  // rounding
  for (int k = 0; k < taps; ++k, in += stride) {
    const std::int16_t w = weight[k];
    for (int x = 0; x < kGroup; ++x) acc[x] += w * std::int16_t(in[x]);
  }
  for (int x = 0; x < kGroup; ++x) out[x] = std::uint16_t(acc[x] >> 6);
}

// One output row across; N taps, or 0 for the number given.
template <int N>
void Across(unsigned char* __restrict out, const std::uint16_t* __restrict in,
            const int* __restrict first, const std::int16_t* __restrict weight, int dw, int taps) {
  const int n = N ? N : taps;
  for (int x = 0; x < dw; ++x, weight += n) {
    const std::uint16_t* p = in + first[x];
    std::int32_t acc = 1 << (kShift + 7);  // rounding
    for (int k = 0; k < n; ++k) acc += weight[k] * p[k];
    out[x] = std::uint8_t(std::min(acc >> (kShift + 8), 255));
  }
}

// Resamples one plane: width x height real samples (of a plane stride x rows) onto dw x dh.
// Down the columns first, over whole rows of contiguous samples, then across the few rows left.
void Resample(Scratch& s, const unsigned char* src, int stride, int rows, double width,
              double height, unsigned char* dst, int dw, int dh) {
  const Taps& across = s.TapsFor(width, stride, dw);
  const Taps& down = s.TapsFor(height, rows, dh);
  const int columns = (stride + kGroup - 1) / kGroup * kGroup;
  s.rows.resize(std::size_t(dh) * std::size_t(columns));
  for (int y = 0; y < dh; ++y) {
    const unsigned char* in = src + std::size_t(down.first[std::size_t(y)]) * std::size_t(stride);
    const std::int16_t* w = &down.weight[std::size_t(y) * std::size_t(down.taps)];
    std::uint16_t* out = &s.rows[std::size_t(y) * std::size_t(columns)];
    for (int g = 0; g < columns; g += kGroup)
      Down(out + g, in + g, std::size_t(stride), w, down.taps);
  }
  const auto row = across.taps == 1   ? Across<1>
                   : across.taps == 2 ? Across<2>
                   : across.taps == 3 ? Across<3>
                   : across.taps == 4 ? Across<4>
                                      : Across<0>;
  for (int y = 0; y < dh; ++y) {
    row(dst + std::size_t(y) * std::size_t(dw), &s.rows[std::size_t(y) * std::size_t(columns)],
        across.first.data(), across.weight.data(), dw, across.taps);
  }
}

enum class Planes { Made, Refused, NotPlanar };

// The compact form by way of the planes; NotPlanar for what they cannot carry (CMYK, YCCK,
// RGB-coded JPEGs), which the caller makes through RGB.
Planes CompactFromPlanes(std::string_view jpeg, QByteArray& compact) {
  Handle& decoder = Decompressor();
  Handle& encoder = Compressor();
  if (jpeg.empty() || jpeg.size() > 0x7fffffffu) return Planes::Refused;
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  const unsigned long size = static_cast<unsigned long>(jpeg.size());
  const std::optional<Header> header = ReadHeader(decoder, data, size);
  if (!header) return Planes::Refused;
  const bool gray = header->colorspace == TJCS_GRAY && header->subsamp == TJSAMP_GRAY;
  if (!gray && header->colorspace != TJCS_YCbCr) return Planes::NotPlanar;
  if (header->subsamp < 0 || header->subsamp >= TJ_NUMSAMP) return Planes::NotPlanar;
  const int subsamp = header->subsamp;
  const tjscalingfactor f = ScaleFor(header->width, header->height);
  const int w = TJSCALED(header->width, f), h = TJSCALED(header->height, f);
  const int planes = gray ? 1 : 3;
  int pw[3] = {}, ph[3] = {};
  std::size_t start[4] = {};
  for (int c = 0; c < planes; ++c) {
    pw[c] = tjPlaneWidth(c, w, subsamp);
    ph[c] = tjPlaneHeight(c, h, subsamp);
    if (pw[c] <= 0 || ph[c] <= 0) return Planes::NotPlanar;
    start[c + 1] = start[c] + std::size_t(pw[c]) * std::size_t(ph[c]);
  }
  thread_local Scratch scratch;
  Scratch& s = scratch;
  s.source.resize(start[planes] + kGroup);
  unsigned char* in[3] = {};
  for (int c = 0; c < planes; ++c) in[c] = s.source.data() + start[c];
  const tjhandle handle = decoder.Get();
  if (!handle) return Planes::Refused;
  if (tjDecompressToYUVPlanes(handle, data, size, in, w, pw, h, 0) != 0) {
    const bool warning = tjGetErrorCode(handle) == TJERR_WARNING;
    const bool whole = warning && StillWhole(handle, jpeg);
    decoder.Failed();
    // A fatal error here may be the planes' own limit: the RGB way decides.
    if (!warning) return Planes::NotPlanar;
    if (!whole) return Planes::Refused;
  } else {
    decoder.Succeeded();
  }

  constexpr int cw = kWidth / 2, ch = kHeight / 2;
  unsigned char* out[3] = {s.target, s.target + kWidth * kHeight,
                           s.target + kWidth * kHeight + cw * ch};
  Resample(s, in[0], pw[0], ph[0], w, h, out[0], kWidth, kHeight);
  if (!gray) {
    // The chroma planes cover the picture at the source's subsampling: their real extent is
    // the picture's size over it, which may end inside the last sample.
    const double hs = tjMCUWidth[subsamp] / 8, vs = tjMCUHeight[subsamp] / 8;
    for (int c = 1; c < 3; ++c) {
      Resample(s, in[c], pw[c], ph[c], w / hs, h / vs, out[c], cw, ch);
    }
  }
  // Whatever one odd picture grew the buffers to is not kept for the rest of the build.
  if (s.source.capacity() > (1u << 20) || s.rows.capacity() > (1u << 19)) {
    s.source = {};
    s.rows = {};
  }

  thread_local std::vector<unsigned char> jpegOut(tjBufSize(kWidth, kHeight, TJSAMP_420));
  unsigned char* buffer = jpegOut.data();
  unsigned long made = static_cast<unsigned long>(jpegOut.size());
  const unsigned char* planesOut[3] = {out[0], out[1], out[2]};
  const int strides[3] = {kWidth, cw, cw};
  // A grey picture stays grey: one plane, smaller, and it expands to the same grey RGB.
  const tjhandle compressor = encoder.Get();
  if (!compressor || tjCompressFromYUVPlanes(compressor, planesOut, kWidth, strides, kHeight,
                                             gray ? TJSAMP_GRAY : TJSAMP_420, &buffer, &made,
                                             kQuality, TJFLAG_NOREALLOC) != 0) {
    encoder.Failed();
    return Planes::Refused;
  }
  encoder.Succeeded();
  compact = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(made));
  return Planes::Made;
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  files::io::Status st;
  FileStamp s;
  if (!files::io::StatusOf(path, st)) return s;
  s.size = std::int64_t(st.size);
  s.mtimeNs = st.modifiedNs;
  s.inode = st.fileId;
  s.ctimeNs = st.changedNs;
  return s;
}

QImage DecodeJpeg(std::string_view jpeg) {
  Handle& decoder = Decompressor();
  if (jpeg.empty() || jpeg.size() > 0x7fffffffu) return {};
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  const unsigned long size = static_cast<unsigned long>(jpeg.size());
  const std::optional<Header> header = ReadHeader(decoder, data, size);
  if (!header) return {};
  const tjhandle handle = decoder.Get();
  if (!handle) return {};
  const tjscalingfactor f = ScaleFor(header->width, header->height);
  const int w = TJSCALED(header->width, f), h = TJSCALED(header->height, f);
  QImage decoded(w, h, QImage::Format_RGB32);
  if (decoded.isNull()) return {};
  const bool cmyk = header->colorspace == TJCS_CMYK || header->colorspace == TJCS_YCCK;
  // BGRX in memory is what QImage::Format_RGB32 holds on a little-endian machine.
  const int format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
  // libjpeg-turbo makes no RGB of CMYK: it gives the inks, turned into RGB below.
  if (tjDecompress2(handle, data, size, decoded.bits(), w, int(decoded.bytesPerLine()), h,
                    cmyk ? TJPF_CMYK : format, 0) != 0) {
    const bool whole = StillWhole(handle, jpeg);
    decoder.Failed();
    if (!whole) return {};
  } else {
    decoder.Succeeded();
  }
  if (cmyk) {
    // As Qt's reader does: the inverted inks Adobe's encoders write, times black.
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<uchar*>(decoded.scanLine(y));
      auto* out = reinterpret_cast<QRgb*>(line);
      for (int x = 0; x < w; ++x) {
        const uchar* in = line + 4 * x;
        const int k = in[3];
        out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
      }
    }
  }
  if (w == kWidth && h == kHeight) return decoded;
  if (w > 2 * kWidth || h > 2 * kHeight) {
    // Far above the size (an odd aspect ratio): averaging keeps what bilinear would skip.
    return decoded.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Within twice the size, as the scaling factors leave the usual picture: bilinear filtering
  // loses nothing and takes a quarter of the averaging's time.
  QImage picture(kWidth, kHeight, QImage::Format_RGB32);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(picture.rect(), decoded);
  painter.end();
  return picture;
}

QByteArray Compact(const QImage& picture) {
  Handle& encoder = Compressor();
  if (picture.size() != QSize(kWidth, kHeight)) return {};
  const tjhandle handle = encoder.Get();
  if (!handle) return {};
  const QImage rgb = picture.format() == QImage::Format_RGB32
                         ? picture
                         : picture.convertToFormat(QImage::Format_RGB32);
  const int format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
  // Into a scratch buffer with room for the worst case (libjpeg-turbo never reallocates it);
  // the result is a copy of just the bytes made: it may wait in the writer's queue a while.
  thread_local std::vector<unsigned char> scratch(tjBufSize(kWidth, kHeight, TJSAMP_420));
  unsigned char* buffer = scratch.data();
  unsigned long size = static_cast<unsigned long>(scratch.size());
  if (tjCompress2(handle, rgb.constBits(), kWidth, int(rgb.bytesPerLine()), kHeight, format,
                  &buffer, &size, TJSAMP_420, kQuality, TJFLAG_NOREALLOC) != 0) {
    encoder.Failed();
    return {};
  }
  encoder.Succeeded();
  return QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
}

QImage Expand(std::string_view compact) {
  Handle& decoder = Decompressor();
  if (compact.empty() || compact.size() > (1u << 20)) return {};
  const tjhandle handle = decoder.Get();
  if (!handle) return {};
  const auto* data = reinterpret_cast<const unsigned char*>(compact.data());
  const unsigned long size = static_cast<unsigned long>(compact.size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, data, size, &width, &height, &subsamp, &colorspace) != 0) {
    decoder.Failed();
    return {};
  }
  if (width != kWidth || height != kHeight) return {};
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  const int format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
  if (tjDecompress2(handle, data, size, image.bits(), kWidth, int(image.bytesPerLine()), kHeight,
                    format, 0) != 0) {
    decoder.Failed();
    return {};
  }
  decoder.Succeeded();
  // 32 bits a pixel, the screen's format: painting a tile is a plain copy, no conversion.
  return image;
}

bool IsCompleteJpeg(std::string_view bytes) { return hb::IsCompleteJpeg(bytes); }

namespace {

QByteArray TryCompact(std::string_view jpeg) {
  QByteArray compact;
  switch (CompactFromPlanes(jpeg, compact)) {
    case Planes::Made:
      return compact;
    case Planes::Refused:
      return {};
    case Planes::NotPlanar:
      break;
  }
  const QImage picture = DecodeJpeg(jpeg);
  return picture.isNull() ? QByteArray() : Compact(picture);
}

}  // namespace

QByteArray MakeCompact(std::string_view jpeg) {
  const bool fresh = Decompressor().Fresh() && Compressor().Fresh();
  QByteArray compact = TryCompact(jpeg);
  if (compact.isEmpty() && !fresh && !jpeg.empty()) {
    // The verdict is kept in the cache: only handles that saw no other picture may give it.
    Decompressor().Drop();
    Compressor().Drop();
    compact = TryCompact(jpeg);
  }
  return compact;
}

}  // namespace hb::thumbs
