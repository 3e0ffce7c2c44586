#pragma once
// Thumbnails of the list: a JPEG file made into its 180 x 90 picture with libjpeg-turbo
// (decoded at a reduced scale, then one smooth resample), kept compactly as a small JPEG.
// Thread-safe; no widgets.
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hb::thumbs {

inline constexpr int kWidth = 180;
inline constexpr int kHeight = 90;
// No real thumbnail comes near this; a header claiming more is refused before decoding.
inline constexpr int kMaxSide = 8192;

// One version of a thumbnail file: what the cache is keyed by.
struct FileStamp {
  std::int64_t size = -1;  // -1: not a regular file (missing)
  std::int64_t mtimeNs = 0;
  std::uint64_t inode = 0;
  // The inode's change time: a picture written in place with its size and time put back
  // still changes it.
  std::int64_t ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
  bool Exists() const { return size >= 0; }
};

// The stamp of a regular file (links followed); one with size -1 for anything else.
FileStamp StampOf(const std::string& path);

// The 180 x 90 picture (RGB32) of JPEG bytes, stretched without keeping the aspect ratio, or
// a null image when the bytes are no usable JPEG: corrupt or truncated (libjpeg warns), not a
// JPEG, or claiming more than kMaxSide pixels on a side.
QImage DecodeJpeg(std::string_view jpeg);

// The compact form of a picture made by DecodeJpeg: a JPEG of 180 x 90 pixels.
QByteArray Compact(const QImage& picture);
// The picture for the list (RGB32, the screen's format) of a compact form, or a null image
// when it is broken.
QImage Expand(std::string_view compact);
inline QImage Expand(const QByteArray& compact) {
  return Expand(std::string_view(compact.constData(), std::size_t(compact.size())));
}

// True when the bytes run from a JPEG start marker through every segment to the end marker.
bool IsCompleteJpeg(std::string_view bytes);

// The whole way from file bytes to compact form; empty when the bytes are no usable JPEG to
// decoders that saw no picture before (the verdict is kept in the cache).
QByteArray MakeCompact(std::string_view jpeg);

}  // namespace hb::thumbs
