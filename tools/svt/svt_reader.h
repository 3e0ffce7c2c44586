#pragma once
// Reads .svt archives back: header, member records, zlib streams, and a safe extraction.
// No Qt. Every length in an archive is checked against the bytes present before it is used,
// so a truncated or hostile archive gives a ReadError, never a crash or a huge allocation.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hb::svtread {

inline constexpr std::uint64_t kDefaultMaxMemberSize = std::uint64_t{4} << 30;  // 4 GiB

// An archive that is not well formed: which member (-1 = the header) and where.
class ReadError : public std::runtime_error {
 public:
  ReadError(std::string message, int member, std::uint64_t offset)
      : std::runtime_error(std::move(message)), member_(member), offset_(offset) {}
  int member() const { return member_; }
  std::uint64_t offset() const { return offset_; }

 private:
  int member_;
  std::uint64_t offset_;
};

// A member that inflates past the caller's bound.
class TooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Random-access bytes. ReadAt returns fewer bytes only at the end; it throws on I/O errors.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t Size() const = 0;
  virtual std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t size) = 0;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t size) override;

 private:
  std::string_view bytes_;
};

class FileSource : public Source {
 public:
  // Throws std::runtime_error when the file cannot be opened.
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t size) override;

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

struct Header {
  std::int32_t version = 0;
  std::int32_t mode = 0;
  std::int32_t count = 0;
};

struct MemberInfo {
  int index = 0;
  std::string name;
  std::string folder;  // as stored: levels separated and followed by '\'
  std::int64_t packedSize = 0;
  std::uint64_t recordOffset = 0;
  std::uint64_t dataOffset = 0;
  std::string Path() const { return folder + name; }
};

class Reader {
 public:
  // Reads and checks the header (magic, version 1, mode 0 or 1, count >= 0).
  explicit Reader(Source& source);

  const Header& header() const { return header_; }

  // The next member record; false after the last of header().count. Checks that the record
  // and its packed data lie inside the archive.
  bool Next(MemberInfo& member);

  // Inflates a member's data into `sink` (may be empty), refusing more than maxOut bytes
  // (TooLarge). Checks the stream's Adler-32 and that it fills exactly PackedSize bytes.
  // Returns the unpacked size.
  std::uint64_t Inflate(const MemberInfo& member,
                        const std::function<void(const char*, std::size_t)>& sink,
                        std::uint64_t maxOut = kDefaultMaxMemberSize);

  // Bytes after the last member's data (there should be none); valid once Next returned false.
  std::uint64_t TrailingBytes() const;

 private:
  Source& src_;
  Header header_;
  std::uint64_t pos_ = 0;
  int nextIndex_ = 0;
};

// Splits a member's stored folder and name into the path components to create below a
// destination folder. Refuses (nullopt, reason in *why) absolute paths, drive letters,
// ".." components, delimiters or NUL bytes inside the name and empty names.
std::optional<std::vector<std::string>> SafeComponents(std::string_view folder, std::string_view name,
                                                       std::string* why);

struct ExtractOptions {
  bool force = false;  // replace existing files
  std::uint64_t maxMemberSize = kDefaultMaxMemberSize;
};

struct ExtractReport {
  int written = 0;
  int refused = 0;  // unsafe path, existing file without force, or too large
  std::vector<std::string> messages;
};

// Extracts every member below `dest` (created when missing). Never writes outside it: each
// folder level is opened without following links, and files are written beside their final
// name and renamed into place. Throws ReadError for a damaged archive (a member in progress is
// removed) and std::runtime_error when `dest` cannot be used.
ExtractReport Extract(Reader& reader, const std::string& dest, const ExtractOptions& options);

}  // namespace hb::svtread
