#pragma once
// Reads .svt archives back: header, member records, zlib streams, and a safe extraction.
// No Qt. Every length in an archive is checked against the bytes present before it is used,
// so a truncated or hostile archive gives a ReadError, never a crash or a huge allocation.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"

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

// Work stopped because its cancel flag was set (Cancel, or a signal to end). What was written
// stays only where WriteFailure would keep it: every file is either old or new, and nothing
// half-written remains.
class Cancelled;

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
  Source& source() const { return src_; }

  // The next member record; false after the last of header().count. Checks that the record
  // and its packed data lie inside the archive.
  bool Next(MemberInfo& member);

  // Inflates a member's data into `sink` (may be empty), refusing more than maxOut bytes
  // (TooLarge). Checks the stream's Adler-32 and that it fills exactly PackedSize bytes.
  // Returns the unpacked size. Safe to call from several threads at once (FileSource reads
  // with pread), so members inflate in parallel.
  // A set `cancel` stops it within one output chunk (Cancelled).
  std::uint64_t Inflate(const MemberInfo& member,
                        const std::function<void(const char*, std::size_t)>& sink,
                        std::uint64_t maxOut = kDefaultMaxMemberSize,
                        const std::atomic<bool>* cancel = nullptr);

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
// ".." components, delimiters, NUL or other control characters and empty names.
std::optional<std::vector<std::string>> SafeComponents(std::string_view folder, std::string_view name,
                                                       std::string* why);

// Why Windows would refuse one path component (the rule the install shares, in files/).
using hb::files::WindowsNameProblem;

// Two members whose paths differ only in letter case, named ("member 3 (AIRCRAFT.CFG) and
// member 0 (aircraft.cfg) differ only in letter case"); empty when there are none. The
// simulator's file system ignores case: one of them would replace the other.
std::string CaseConflict(const std::vector<MemberInfo>& members);

// A name as it may be printed: control characters (CR, LF, ESC, NUL...) as \xNN.
std::string Printable(std::string_view text);

// Bound of the member count a reader accepts; real aircraft hold a few thousand files.
inline constexpr std::size_t kMaxMembers = 1'000'000;

// Every record and every stream of an archive, inflated on all cores. A damaged archive is not
// thrown: `members` holds the records read, `sizes` the members that inflated, in order, up to
// the first damage (records, streams, or bytes after the last member), which `damage` names.
struct Survey {
  Header header;
  std::vector<MemberInfo> members;
  std::vector<std::uint64_t> sizes;      // unpacked size of members[i], i < sizes.size()
  std::vector<std::string> tooLarge;     // per member: empty, or why it passed maxOut
  std::optional<ReadError> damage;
  // The members together unpack to more than the survey's maxTotal: it stopped there, and the
  // sizes are not complete. At least `seen` bytes.
  bool overTotal = false;
  std::uint64_t seen = 0;
  std::uint64_t Unpacked() const;
};
// maxTotal: stop as soon as the members together unpack to more (what cannot fit is refused
// early). A set `cancel` stops it within one output chunk per thread (Cancelled).
Survey SurveyArchive(Reader& reader, std::uint64_t maxOut = UINT64_MAX, unsigned threads = 0,
                     const std::atomic<bool>* cancel = nullptr,
                     std::uint64_t maxTotal = UINT64_MAX);

struct ExtractOptions {
  bool force = false;         // replace existing files
  bool allOrNothing = false;  // any refused member writes nothing at all
  std::uint64_t maxMemberSize = kDefaultMaxMemberSize;
  unsigned threads = 0;       // 0 = one per core
  // Test seams: the free space the destination reports, and a disk that fills after this
  // many bytes (CI cannot fill a real disk).
  std::optional<std::uint64_t> freeSpaceForTesting;
  std::optional<std::uint64_t> writeLimitForTesting;
  // Set from elsewhere (Cancel, a signal): the extraction stops, removes its temporary files and
  // the folders it made that hold nothing, and throws Cancelled.
  const std::atomic<bool>* cancel = nullptr;
};

struct PlannedMember {
  MemberInfo info;
  std::vector<std::string> parts;  // below the destination; empty when refused
  std::uint64_t size = 0;
  bool exists = false;             // a file of that name is there now (would be replaced)
  std::string refusal;             // why it is not written; empty when it is
};

struct ExtractPlan {
  Header header;
  std::vector<PlannedMember> members;
  std::uint64_t total = 0;  // bytes the members to be written unpack to
  int refused = 0;
};

// Checks every member before anything is written: names, the folders already in `dest`
// (never through a link), existing files, and every stream (inflated, sizes gathered).
// Creates nothing. Throws ReadError for a damaged archive, and ArchiveRefused naming both
// members for two that differ only in letter case (CaseConflict).
ExtractPlan PlanExtract(Reader& reader, const std::string& dest, const ExtractOptions& options);
// The same from a survey already made with options.maxMemberSize.
ExtractPlan PlanExtract(const Survey& survey, const std::string& dest,
                        const ExtractOptions& options);

struct ExtractReport {
  int written = 0;
  int refused = 0;  // unsafe path, existing file without force, or too large
  std::uint64_t bytes = 0;
  int folderSyncs = 0;  // folders synced after their renames (once per folder)
  std::vector<std::string> messages;
};

// Extraction stopped part-way (disk full, a folder that refuses writes): every file is either
// old or new, the members' temporary files are removed; written() were put in place.
class WriteFailure : public std::runtime_error {
 public:
  WriteFailure(std::string message, int written) : std::runtime_error(std::move(message)), written_(written) {}
  int written() const { return written_; }

 private:
  int written_;
};

// The archive as a whole cannot be extracted (two members that differ only in letter case);
// nothing was written.
class ArchiveRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Cancelled : public WriteFailure {
 public:
  using WriteFailure::WriteFailure;
};

// The destination's free space is shorter than the total to write; nothing was written.
class NoSpace : public std::runtime_error {
 public:
  NoSpace(std::string message, std::uint64_t needed, std::uint64_t available)
      : std::runtime_error(std::move(message)), needed_(needed), available_(available) {}
  std::uint64_t needed() const { return needed_; }
  std::uint64_t available() const { return available_; }

 private:
  std::uint64_t needed_, available_;
};

// Plans (above), then writes the members on all cores, each beside its final name, and puts
// them in place in member order by rename, syncing each file and, after its last rename,
// each folder. Never writes
// outside `dest` (created when missing). Throws ReadError for a damaged archive (nothing
// written), NoSpace, WriteFailure, and std::runtime_error when `dest` cannot be used.
ExtractReport Extract(Reader& reader, const std::string& dest, const ExtractOptions& options);

// Free bytes where `dest` is, or would be made (options' seam first); UINT64_MAX when unknown.
std::uint64_t AvailableSpace(const std::string& dest, const ExtractOptions& options);
ExtractReport WritePlan(Reader& reader, const ExtractPlan& plan, const std::string& dest,
                        const ExtractOptions& options);

}  // namespace hb::svtread
