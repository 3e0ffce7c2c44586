/*
 * Parses an .svt archive from a random-access source, unpacks its members with zlib and vets the
 * paths they name. Constructing a Reader checks the 16-byte header, and each call to Next then
 * yields one 520-byte record and steps over the packed data behind it. Inflate works from the
 * MemberInfo that Next filled and leaves the walking position alone, so members can be unpacked
 * later and in any order. Structural damage is raised as ReadError with a member index and byte
 * offset, while a failing file raises a plain runtime_error.
 */
#include "archive/svt_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "files/fileio.h"
#include "files/files.h"

namespace hb::svtread {
namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kRecordSize = 520;

std::uint32_t LE32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
// Starts at the highest byte, so p[0] ends up lowest whatever the byte order of the host.
std::uint64_t LE64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

std::string Describe(const MemberInfo& m) {
  return "member " + std::to_string(m.index) + " (" + Printable(m.Path()) + ")";
}

}  // namespace

// The offset test comes first so that the subtraction cannot wrap. With 10 bytes held, a read of
// 16 at offset 8 returns 2.
std::size_t MemorySource::ReadAt(std::uint64_t offset, void* buf, std::size_t size) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size() - offset));
  std::memcpy(buf, bytes_.data() + offset, n);
  return n;
}

FileSource::FileSource(const std::string& path) : path_(path) {
  fd_ = hb::files::io::OpenRead(path);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + hb::files::io::ErrorText(errno));
  if (!hb::files::io::IsRegular(fd_, &size_)) {
    // A constructor that throws gets no destructor call, so the descriptor has to be closed here.
    hb::files::io::Close(fd_);
    fd_ = -1;
    throw std::runtime_error("cannot read " + path + ": not a regular file");
  }
}

FileSource::~FileSource() {
  if (fd_ >= 0) hb::files::io::Close(fd_);
}

// Gathers partial reads until size bytes are in or the file ends, so a short count means end of
// file and callers may treat it as truncation. The offset travels with each call, so no file
// position is shared between calls.
std::size_t FileSource::ReadAt(std::uint64_t offset, void* buf, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::ptrdiff_t n = hb::files::io::ReadAt(fd_, static_cast<char*>(buf) + done, size - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read " + path_ + ": " + hb::files::io::ErrorText(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Reader::Reader(Source& source) : src_(source) {
  unsigned char h[kHeaderSize];
  const std::size_t got = src_.ReadAt(0, h, sizeof h);
  // The length test guards the byte tests, because h is uninitialized past what was read.
  if (got < 4 || h[0] != 0x03 || h[1] != 'S' || h[2] != 'V' || h[3] != 'T') {
    throw ReadError("not an svt archive (no 03 'SVT' magic)", -1, 0);
  }
  if (got < kHeaderSize) {
    throw ReadError("truncated header: " + std::to_string(got) + " of 16 bytes", -1, got);
  }
  header_.version = static_cast<std::int32_t>(LE32(h + 4));
  header_.mode = static_cast<std::int32_t>(LE32(h + 8));
  header_.count = static_cast<std::int32_t>(LE32(h + 12));
  if (header_.version != 1) throw ReadError("unsupported version " + std::to_string(header_.version), -1, 4);
  if (header_.mode != 0 && header_.mode != 1) throw ReadError("unknown mode " + std::to_string(header_.mode), -1, 8);
  if (header_.count < 0) throw ReadError("negative member count " + std::to_string(header_.count), -1, 12);
  pos_ = kHeaderSize;
}

// Moves pos_ and nextIndex_ only once all checks have passed, so after a throw the reader still
// stands on the same record, though m may be partly filled. Returns false once the header's count
// is reached, at once for a count of 0.
bool Reader::Next(MemberInfo& m) {
  if (nextIndex_ >= header_.count) return false;
  unsigned char r[kRecordSize];
  const std::size_t got = src_.ReadAt(pos_, r, sizeof r);
  m = MemberInfo{};
  m.index = nextIndex_;
  m.recordOffset = pos_;
  if (got < kRecordSize) {
    throw ReadError("member " + std::to_string(nextIndex_) + " of " + std::to_string(header_.count) +
                        ": record truncated (" + std::to_string(got) + " of 520 bytes)",
                    nextIndex_, pos_ + got);
  }
  // Each name field is a length byte followed by 255 bytes of room. A length byte cannot exceed
  // 255, so the copies stay inside their fields at 0 and 256, and the packed size follows at 512.
  m.name.assign(reinterpret_cast<const char*>(r + 1), r[0]);
  m.folder.assign(reinterpret_cast<const char*>(r + 257), r[256]);
  const std::uint64_t packed = LE64(r + 512);
  m.dataOffset = pos_ + kRecordSize;
  if (packed > static_cast<std::uint64_t>(INT64_MAX)) {
    throw ReadError(Describe(m) + ": negative packed size", m.index, pos_ + 512);
  }
  m.packedSize = static_cast<std::int64_t>(packed);
  // Clamped to 0 where the data would start past the end. Since packed may not exceed left, the
  // addition that moves pos_ below cannot overflow.
  const std::uint64_t left = src_.Size() - std::min(src_.Size(), m.dataOffset);
  if (packed > left) {
    throw ReadError(Describe(m) + ": data truncated (" + std::to_string(left) + " of " +
                        std::to_string(packed) + " bytes present)",
                    m.index, src_.Size());
  }
  pos_ = m.dataOffset + packed;
  ++nextIndex_;
  return true;
}

// Counts everything behind the last record read, so it means junk only after Next has returned
// false.
std::uint64_t Reader::TrailingBytes() const { return src_.Size() - std::min(src_.Size(), pos_); }

// Streams one member to sink in pieces of up to 256 KiB and returns the unpacked size. An empty
// sink just checks the data. Pieces already passed on are not taken back when a later one throws,
// so the caller must discard them.
std::uint64_t Reader::Inflate(const MemberInfo& m,
                              const std::function<void(const char*, std::size_t)>& sink,
                              std::uint64_t maxOut, const std::atomic<bool>* cancel) {
  z_stream zs{};
  if (inflateInit2(&zs, 15) != Z_OK) throw std::bad_alloc();
  // Frees zlib's state on every way out, including an exception thrown by sink.
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{zs};

  std::vector<unsigned char> in(64 * 1024), out(256 * 1024);
  const std::uint64_t packed = static_cast<std::uint64_t>(m.packedSize);
  std::uint64_t consumed = 0;  // bytes of packed data handed to zlib and used
  std::uint64_t fed = 0;
  std::uint64_t total = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (cancel && cancel->load(std::memory_order_relaxed)) throw Cancelled("cancelled", 0);
    if (zs.avail_in == 0) {
      // zlib reads the closing Adler-32 only after delivering the last output, so a complete
      // stream never runs out of input here. A packed size of 0 ends here in the first round.
      if (fed == packed) {
        throw ReadError(Describe(m) + ": zlib stream ends early (truncated or malformed)", m.index,
                        m.dataOffset + packed);
      }
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), packed - fed));
      const std::size_t got = src_.ReadAt(m.dataOffset + fed, in.data(), want);
      if (got != want) throw ReadError(Describe(m) + ": data truncated", m.index, m.dataOffset + fed + got);
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(got);
      fed += got;
    }
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const uInt before = zs.avail_in;
    rc = ::inflate(&zs, Z_NO_FLUSH);
    consumed += before - zs.avail_in;
    // A wrong Adler-32 arrives as Z_DATA_ERROR. Z_BUF_ERROR is left out because it can merely mean
    // that more input is needed.
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) {
      const std::string why = zs.msg ? zs.msg : (rc == Z_NEED_DICT ? "needs a preset dictionary" : "malformed");
      throw ReadError(Describe(m) + ": zlib stream is damaged (" + why + ")", m.index, m.dataOffset + consumed);
    }
    const std::size_t produced = out.size() - zs.avail_out;
    // Tested before sink runs, so sink never gets more than maxOut bytes, and total never passes
    // maxOut, which keeps the subtraction from wrapping. With a limit of 300000, a first piece of
    // 262144 leaves room for 37856.
    if (produced > maxOut - total) {
      throw TooLarge(Describe(m) + " inflates past the limit of " + std::to_string(maxOut) + " bytes");
    }
    total += produced;
    if (produced > 0 && sink) sink(reinterpret_cast<const char*>(out.data()), produced);
    // No progress despite waiting input would otherwise loop forever.
    if (rc == Z_BUF_ERROR && zs.avail_in > 0 && produced == 0) {
      throw ReadError(Describe(m) + ": zlib stream is damaged", m.index, m.dataOffset + consumed);
    }
  }
  if (consumed != packed) {
    throw ReadError(Describe(m) + ": " + std::to_string(packed - consumed) + " bytes after the end of its zlib stream",
                    m.index, m.dataOffset + consumed);
  }
  return total;
}

// Turns control bytes into hex, so 0x1B becomes \x1B and a name cannot steer a terminal. Bytes
// from 128 up pass unchanged.
std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Compares paths after SafeComponents has normalized them, and skips members it refuses. Returns
// the first clash as a message, or an empty string.
std::string CaseConflict(const std::vector<MemberInfo>& members) {
  std::map<std::u32string, const MemberInfo*> seen;
  for (const auto& m : members) {
    auto parts = SafeComponents(m.folder, m.name, nullptr);
    if (!parts) continue;
    std::u32string key;
    std::string exact;
    for (const auto& p : *parts) {
      // The closing backslash keeps folder ab with file c apart from folder a with file bc. No
      // component can contain one itself.
      key += hb::files::FoldedName(p) + U'\\';
      exact += p + '\\';
    }
    const auto [it, fresh] = seen.emplace(std::move(key), &m);
    if (fresh) continue;
    std::string first;
    const auto firstParts = SafeComponents(it->second->folder, it->second->name, nullptr);
    for (const auto& p : *firstParts) first += p + '\\';
    if (first == exact) continue;  // the very same path: the later member alone is refused
    return Describe(m) + " and " + Describe(*it->second) + " differ only in letter case";
  }
  return {};
}

// Splits a member's path into components to join below a destination, or returns nullopt and, if
// why is set, the reason.
std::optional<std::vector<std::string>> SafeComponents(std::string_view folder, std::string_view name,
                                                       std::string* why) {
  auto refuse = [&](const char* reason) -> std::optional<std::vector<std::string>> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (name.empty()) return refuse("empty file name");
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return refuse("file name holds a path delimiter");
  }
  if (name == "." || name == "..") return refuse("file name is . or ..");
  auto control = [](std::string_view t) {
    return std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
  };
  if (control(name) || control(folder)) return refuse("name holds a control character");
  if (folder.find('\0') != std::string_view::npos) return refuse("folder holds a NUL byte");
  if (!folder.empty() && (folder[0] == '\\' || folder[0] == '/')) return refuse("absolute path");

  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs one step past the end to flush the last component. Empty and . parts are dropped, so
  // a\\b/. gives a and b, while .. is refused and not resolved.
  for (std::size_t i = 0; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '\\' || folder[i] == '/') {
      std::string_view c = folder.substr(start, i - start);
      start = i + 1;
      if (c.empty() || c == ".") continue;
      if (c == "..") return refuse("folder holds a .. component");
      parts.emplace_back(c);
    }
  }
  const std::string_view first = parts.empty() ? name : std::string_view(parts.front());
  if (first.size() >= 2 && first[1] == ':' &&
      ((first[0] >= 'A' && first[0] <= 'Z') || (first[0] >= 'a' && first[0] <= 'z'))) {
    return refuse("path starts with a drive letter");
  }
  parts.emplace_back(name);
#ifdef _WIN32
  // Checked with every other name, before anything is written: Windows would otherwise refuse
  // it only while writing, or open a device instead of a file.
  for (const auto& p : parts) {
    if (std::string problem = WindowsNameProblem(p); !problem.empty()) {
      if (why) *why = problem;
      return std::nullopt;
    }
  }
#endif
  return parts;
}

}  // namespace hb::svtread
