#include "thumbs/ThumbDecode.h"

#include <sys/stat.h>
#include <turbojpeg.h>

#include <QPainter>
#include <cstring>
#include <vector>

#include "JpegCheck.h"

namespace hb::thumbs {
namespace {

// Quality 90 with 4:2:0 chroma: about 5 KB a thumbnail, no visible loss at 180 x 90 shown
// in 16 bits a pixel, and a third faster to make than 4:4:4.
constexpr int kQuality = 90;

// One decompressor and one compressor per thread, made on first use.
struct Handles {
  tjhandle decompress = nullptr;
  tjhandle compress = nullptr;
  ~Handles() {
    if (decompress) tjDestroy(decompress);
    if (compress) tjDestroy(compress);
  }
};

Handles& ThreadHandles() {
  thread_local Handles handles;
  return handles;
}

tjhandle Decompressor() {
  Handles& h = ThreadHandles();
  if (!h.decompress) h.decompress = tjInitDecompress();
  return h.decompress;
}

tjhandle Compressor() {
  Handles& h = ThreadHandles();
  if (!h.compress) h.compress = tjInitCompress();
  return h.compress;
}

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

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st;
  FileStamp s;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.size = std::int64_t(st.st_size);
  s.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.inode = std::uint64_t(st.st_ino);
  return s;
}

QImage DecodeJpeg(std::string_view jpeg) {
  tjhandle handle = Decompressor();
  if (!handle || jpeg.empty() || jpeg.size() > 0x7fffffffu) return {};
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  const unsigned long size = static_cast<unsigned long>(jpeg.size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  // The header read already complains about stray bytes before a later marker.
  if (tjDecompressHeader3(handle, data, size, &width, &height, &subsamp, &colorspace) != 0 &&
      !OnlyStrayBytes(handle)) {
    return {};
  }
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
  const tjscalingfactor f = ScaleFor(width, height);
  const int w = TJSCALED(width, f), h = TJSCALED(height, f);
  QImage decoded(w, h, QImage::Format_RGB32);
  if (decoded.isNull()) return {};
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  // BGRX in memory is what QImage::Format_RGB32 holds on a little-endian machine.
  const int format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
  // libjpeg-turbo makes no RGB of CMYK: it gives the inks, turned into RGB below.
  if (tjDecompress2(handle, data, size, decoded.bits(), w, int(decoded.bytesPerLine()), h,
                    cmyk ? TJPF_CMYK : format, 0) != 0) {
    // Any warning is a damaged file (a truncated one decodes grey to the end), except stray
    // bytes between segments when the file is otherwise whole.
    // (After stray bytes libjpeg reports only its first warning: the walk finds a truncation.)
    if (!OnlyStrayBytes(handle) || !hb::IsCompleteJpeg(jpeg)) return {};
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
  tjhandle handle = Compressor();
  if (!handle || picture.size() != QSize(kWidth, kHeight)) return {};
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
    return {};
  }
  return QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
}

QImage Expand(std::string_view compact) {
  tjhandle handle = Decompressor();
  if (!handle || compact.empty() || compact.size() > (1u << 20)) return {};
  const auto* data = reinterpret_cast<const unsigned char*>(compact.data());
  const unsigned long size = static_cast<unsigned long>(compact.size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, data, size, &width, &height, &subsamp, &colorspace) != 0 ||
      width != kWidth || height != kHeight) {
    return {};
  }
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  const int format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
  if (tjDecompress2(handle, data, size, image.bits(), kWidth, int(image.bytesPerLine()), kHeight,
                    format, 0) != 0) {
    return {};
  }
  // 32 bits a pixel, the screen's format: painting a tile is a plain copy, no conversion.
  return image;
}

bool IsCompleteJpeg(std::string_view bytes) { return hb::IsCompleteJpeg(bytes); }

QByteArray MakeCompact(std::string_view jpeg) {
  const QImage picture = DecodeJpeg(jpeg);
  return picture.isNull() ? QByteArray() : Compact(picture);
}

}  // namespace hb::thumbs
