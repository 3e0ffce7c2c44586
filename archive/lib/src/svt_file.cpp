// svt_file: the svt32 archive writer.
//
// Members are compressed on a pool of threads and written in member order to a temporary
// file in the target folder, which is renamed over the archive path only when everything
// succeeded: a failure never leaves a partial archive and never touches an existing one.
// A member larger than the block size is compressed as independent blocks (each primed with
// the 32 KiB before it) that join into one zlib stream, so one big texture does not leave the
// other cores idle. The bytes depend only on the block size, never on the thread count.
#include "svt_file.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "aircraftcfg/Vocabulary.h"
#include "archive/svt32.h"
#include "files/fileio.h"
#include "files/files.h"
#include "text/inifile.h"
#include "text/textcodec.h"

namespace hb::svt {
namespace {

constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;
constexpr std::size_t kDictSize = 32768;
constexpr std::size_t kReadChunk = 256 * 1024;

// Process-wide, unguarded: the library is called from one thread.
TSVTProgressCallback g_callback = nullptr;
std::string g_proposedName;
std::string g_lastError;
unsigned g_threads = 0;
std::size_t g_blockSize = kDefaultBlockSize;
std::optional<std::uint64_t> g_writeLimit;
std::vector<Skipped> g_skipped;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ErrnoText(int err) { return hb::files::io::ErrorText(err); }

bool IsDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

void PutLE32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutLE64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// ---------------------------------------------------------------------------------------
// Temporaries left by an interrupted create (killed, or past a file-size limit). Each is
// locked (flock) while it is written; the next create in the folder removes those whose lock
// is free and which hold what this writer writes first (svt_members). The lock goes with the
// process, so a killed writer frees it.

constexpr char kTempMark[] = ".svt32-";

bool LockWhileWritten(int fd) {
  return hb::files::io::TryLock(fd) == 0 && hb::files::io::IsLinked(fd);
}

void RemoveStaleTemporaries(const std::string& folder) {
  const int dfd = hb::files::io::OpenFolder(folder.empty() ? "." : folder);
  if (dfd < 0) return;
  hb::svt::RemoveStaleTemporaries(folder, dfd);
  hb::files::io::Close(dfd);
}

// ---------------------------------------------------------------------------------------
// Archive file: temporary in the target folder, renamed over the archive path at the end.

class ArchiveFile {
 public:
  explicit ArchiveFile(std::string finalPath) : final_(std::move(finalPath)) {
    const std::string folder = hb::files::FolderPart(final_);
    // Shortened, so a name near the file system's 255-byte limit still gets its temporary.
    const std::string base = hb::files::FileNamePart(final_).substr(0, 180);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
      temp_ = folder + "." + base + kTempMark + std::to_string(hb::files::io::ProcessId()) + "-" +
              std::to_string(counter++) + "-" + std::to_string(tick % 1000000) + ".tmp";
      fd_ = hb::files::io::CreateNew(temp_);
      if (fd_ >= 0 && LockWhileWritten(fd_)) return;
      if (fd_ >= 0) {
        hb::files::io::Close(fd_);  // swept by another create before the lock was taken: take a new name
        fd_ = -1;
        hb::files::io::Remove(temp_);  // where an open file cannot be removed, the sweep left it
        continue;
      }
      if (errno != EEXIST) break;
    }
    const int err = errno;
    temp_.clear();
    throw Failure("cannot create the archive " + final_ + ": " + ErrnoText(err));
  }

  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  ~ArchiveFile() {
    if (fd_ >= 0) hb::files::io::Close(fd_);
    if (!temp_.empty()) hb::files::io::Remove(temp_);
  }

  void Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      std::size_t chunk = size;
      if (g_writeLimit) {
        if (written_ >= *g_writeLimit) Fail(ENOSPC);
        chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, *g_writeLimit - written_));
      }
      const std::ptrdiff_t n = hb::files::io::Write(fd_, p, chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      if (n == 0) Fail(ENOSPC);
      p += n;
      size -= static_cast<std::size_t>(n);
      written_ += static_cast<std::uint64_t>(n);
    }
    // Start write-back as the archive grows, so the final fsync has little left to wait for.
    constexpr std::uint64_t kFlushStep = 16u << 20;
    if (written_ - flushed_ >= kFlushStep) {
      hb::files::io::StartWriteBack(fd_, flushed_, written_ - flushed_);
      flushed_ = written_;
    }
  }

  std::uint64_t Position() const { return written_; }

  // Rewrites bytes already written (a record's PackedSize).
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      const std::ptrdiff_t n = hb::files::io::WriteAt(fd_, p, size, offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      if (n == 0) Fail(EIO);
      p += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
  }

  void Commit() {
    hb::files::io::CopyPermissions(fd_, final_);  // a replaced archive keeps its permission bits
    if (hb::files::io::Sync(fd_) != 0) Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (hb::files::io::Close(fd) != 0) Fail(errno);
    if (hb::files::io::Replace(temp_, final_) != 0) Fail(errno);
    temp_.clear();
    hb::files::io::SyncFolder(hb::files::FolderPart(final_));
  }

 private:
  [[noreturn]] void Fail(int err) {
    throw Failure("cannot write the archive " + final_ + ": " + ErrnoText(err));
  }

  std::string final_;
  std::string temp_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::uint64_t flushed_ = 0;
};

// ---------------------------------------------------------------------------------------
// Compression pool.

struct Member {
  std::string path;
  int fd = -1;
  std::uint64_t size = 0;
  std::size_t blocks = 0;  // 0: one whole zlib stream; otherwise raw deflate blocks
  // Per job (one for a whole stream, one per block), filled by the workers.
  std::vector<std::string> pieces;
  std::vector<std::uint32_t> adlers;
  std::vector<std::uint64_t> lengths;
  std::vector<char> done;
  std::size_t queued = 0;  // jobs handed to the pool so far
  bool opened = false;
  bool openFailed = false;  // set by the writer's thread before any job exists
  bool failed = false;      // set by a worker; read under the pool's lock (Pool::Wait)
  std::string error;

  std::size_t Jobs() const { return blocks == 0 ? 1 : blocks; }
  void Close() {
    if (fd >= 0) hb::files::io::Close(fd);
    fd = -1;
  }
};

struct Job {
  std::size_t member;
  std::size_t block;  // meaningful when the member is blocked
};

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t ReadAt(int fd, unsigned char* buf, std::size_t size, std::uint64_t offset,
                   const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    const std::ptrdiff_t n = hb::files::io::ReadAt(fd, buf + done, size - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure("cannot read " + path + ": " + ErrnoText(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Runs `flush` over the input already set in zs, appending output to `out`.
void DeflateInto(z_stream& zs, std::string& out, int flush) {
  for (;;) {
    if (out.size() == out.capacity() || out.capacity() - out.size() < 64) {
      out.reserve(std::max<std::size_t>(out.capacity() * 2, out.size() + 4096));
    }
    const std::size_t used = out.size();
    const std::size_t give = std::min<std::size_t>(out.capacity() - used, 1u << 30);
    out.resize(out.capacity());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    zs.avail_out = static_cast<uInt>(give);
    const int rc = ::deflate(&zs, flush);
    out.resize(used + (give - zs.avail_out));
    if (rc == Z_STREAM_ERROR) throw Failure("zlib refused the stream");
    if (flush == Z_FINISH) {
      if (rc == Z_STREAM_END) return;
    } else if (zs.avail_in == 0 && zs.avail_out > 0) {
      return;
    }
  }
}

class Compressor {
 public:
  Compressor() {
    wholeOk_ = deflateInit2(&whole_, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    rawOk_ = deflateInit2(&raw_, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!wholeOk_ || !rawOk_) {
      Cleanup();
      throw std::bad_alloc();
    }
  }
  ~Compressor() { Cleanup(); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Whole member as one zlib stream, read until the end of the file.
  std::string Whole(int fd, std::uint64_t sizeHint, const std::string& path) {
    deflateReset(&whole_);
    std::string out;
    out.reserve(deflateBound(&whole_, static_cast<uLong>(std::min<std::uint64_t>(sizeHint, 1u << 30))) + 16);
    Buffer(kReadChunk);
    std::uint64_t offset = 0;
    for (;;) {
      const std::size_t n = ReadAt(fd, buf_.data(), kReadChunk, offset, path);
      offset += n;
      whole_.next_in = buf_.data();
      whole_.avail_in = static_cast<uInt>(n);
      if (n == 0) {
        DeflateInto(whole_, out, Z_FINISH);
        return out;
      }
      DeflateInto(whole_, out, Z_NO_FLUSH);
    }
  }

  // Block `index` of a blocked member: raw deflate, ending byte-aligned (sync flush) unless it
  // is the last block, which ends the deflate data.
  std::string Block(const Member& m, std::size_t index, std::size_t blockSize, std::uint32_t& adler,
                    std::uint64_t& length) {
    const std::uint64_t start = static_cast<std::uint64_t>(index) * blockSize;
    const std::uint64_t end = std::min<std::uint64_t>(start + blockSize, m.size);
    const std::size_t dict = static_cast<std::size_t>(std::min<std::uint64_t>(start, kDictSize));
    const std::size_t len = static_cast<std::size_t>(end - start);
    Buffer(dict + len);
    const std::size_t got = ReadAt(m.fd, buf_.data(), dict + len, start - dict, m.path);
    if (got != dict + len) throw Failure("cannot read " + m.path + ": the file shrank while it was read");
    deflateReset(&raw_);
    if (dict > 0 && deflateSetDictionary(&raw_, buf_.data(), static_cast<uInt>(dict)) != Z_OK) {
      throw Failure("zlib refused the dictionary");
    }
    std::string out;
    out.reserve(deflateBound(&raw_, static_cast<uLong>(len)) + 16);
    raw_.next_in = buf_.data() + dict;
    raw_.avail_in = static_cast<uInt>(len);
    const bool last = end == m.size;
    DeflateInto(raw_, out, last ? Z_FINISH : Z_SYNC_FLUSH);
    adler = static_cast<std::uint32_t>(adler32(adler32(0L, Z_NULL, 0), buf_.data() + dict, static_cast<uInt>(len)));
    length = len;
    return out;
  }

 private:
  void Buffer(std::size_t size) {
    if (buf_.size() < size) buf_.resize(size);
  }
  void Cleanup() {
    if (wholeOk_) deflateEnd(&whole_);
    if (rawOk_) deflateEnd(&raw_);
    wholeOk_ = rawOk_ = false;
  }

  z_stream whole_{};
  z_stream raw_{};
  bool wholeOk_ = false;
  bool rawOk_ = false;
  std::vector<unsigned char> buf_;
};

class Pool {
 public:
  Pool(std::vector<Member>& members, unsigned threads, std::size_t blockSize)
      : members_(members), blockSize_(blockSize) {
    try {
      for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Run(); });
    } catch (...) {
      if (workers_.empty()) throw;  // no thread at all; with some, the pool still works
    }
  }
  ~Pool() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    jobCv_.notify_all();
    for (auto& t : workers_) t.join();
  }

  // Queues job `job` of `member` (the member's job vectors are sized by the caller first).
  void Submit(std::size_t member, std::size_t job) {
    std::lock_guard lock(mu_);
    queue_.push_back({member, job});
    jobCv_.notify_one();
  }

  // False when a job of the member failed. Read under the lock: other jobs of the same member
  // may still be finishing; once failed, the member's error no longer changes.
  bool Wait(std::size_t member, std::size_t job) {
    std::unique_lock lock(mu_);
    doneCv_.wait(lock, [&] { return members_[member].done[job] != 0; });
    return !members_[member].failed;
  }

 private:
  void Run() {
    std::optional<Compressor> z;
    for (;;) {
      Job job{};
      {
        std::unique_lock lock(mu_);
        jobCv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      const Member& m = members_[job.member];
      std::string out;
      std::uint32_t adler = 0;
      std::uint64_t length = 0;
      std::string error;
      try {
        if (!z) z.emplace();
        out = m.blocks == 0 ? z->Whole(m.fd, m.size, m.path)
                            : z->Block(m, job.block, blockSize_, adler, length);
      } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "compression failed";
      } catch (...) {
        error = "compression failed";
      }
      {
        std::lock_guard lock(mu_);
        Member& mm = members_[job.member];
        if (!error.empty()) {
          if (!mm.failed) mm.error = error;
          mm.failed = true;
        } else {
          mm.pieces[job.block] = std::move(out);
          mm.adlers[job.block] = adler;
          mm.lengths[job.block] = length;
        }
        mm.done[job.block] = 1;
      }
      doneCv_.notify_all();
    }
  }

  std::vector<Member>& members_;
  std::size_t blockSize_;
  std::mutex mu_;
  std::condition_variable jobCv_;
  std::condition_variable doneCv_;
  std::deque<Job> queue_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// Opens a member for reading. Only regular files are members that can be read: a FIFO or a
// device would block or never end, a dangling link cannot be opened.
void OpenMember(Member& m, std::size_t blockSize) {
  m.opened = true;
  const int fd = hb::files::io::OpenRead(m.path);
  if (fd < 0) {
    m.openFailed = true;
    m.error = "cannot open " + m.path + ": " + ErrnoText(errno);
    return;
  }
  std::uint64_t size = 0;
  if (!hb::files::io::IsRegular(fd, &size)) {
    hb::files::io::Close(fd);
    m.openFailed = true;
    m.error = "cannot read " + m.path + ": not a regular file";
    return;
  }
  m.fd = fd;
  m.size = size;
  m.blocks = m.size > blockSize ? static_cast<std::size_t>((m.size + blockSize - 1) / blockSize) : 0;
  m.pieces.resize(m.Jobs());
  m.adlers.resize(m.Jobs());
  m.lengths.resize(m.Jobs());
  m.done.assign(m.Jobs(), 0);
}

// Input bytes job `job` of a member reads.
std::uint64_t JobBytes(const Member& m, std::size_t job, std::size_t blockSize) {
  if (m.blocks == 0) return m.size;
  const std::uint64_t start = static_cast<std::uint64_t>(job) * blockSize;
  return std::min<std::uint64_t>(blockSize, m.size - start);
}

void WriteArchive(const std::string& archivePath, std::int32_t mode, std::size_t folderCut,
                  std::vector<std::string> paths) {
  if (paths.size() > static_cast<std::size_t>(INT32_MAX)) throw Failure("too many member files");
  const auto count = static_cast<std::int32_t>(paths.size());

  RemoveStaleTemporaries(hb::files::FolderPart(archivePath));
  ArchiveFile file(archivePath);
  unsigned char header[kHeaderSize];
  std::memcpy(header, kMagic, 4);
  PutLE32(header + 4, static_cast<std::uint32_t>(kVersion));
  PutLE32(header + 8, static_cast<std::uint32_t>(mode));
  PutLE32(header + 12, static_cast<std::uint32_t>(count));
  file.Write(header, sizeof header);

  if (count > 0) {
    std::vector<Member> members(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) members[i].path = std::move(paths[i]);
    const std::size_t blockSize = g_blockSize;
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = g_threads == 0 ? hw : g_threads;
    // Look-ahead bounds: enough queued input to keep every thread busy while the next job in
    // order finishes, a few blocks per thread, so memory stays flat whatever the member sizes.
    const std::uint64_t budget =
        std::clamp<std::uint64_t>(std::uint64_t{4} * threads * blockSize, 32u << 20, 128u << 20);
    const std::size_t maxAhead = std::size_t{4} * threads + 32;  // members open at once

    // One record buffer for the whole archive: zeroed once, then only length bytes and
    // characters are set, so padding keeps the tails of longer earlier strings.
    unsigned char record[kRecordSize];
    std::memset(record, 0, sizeof record);

    struct Closer {
      std::vector<Member>& ms;
      ~Closer() {
        for (auto& m : ms) m.Close();
      }
    } closer{members};
    Pool pool(members, threads, blockSize);

    // Jobs are handed out in write order; the job the writer waits for is always handed out,
    // because everything before it has been written (nothing is in flight then).
    std::size_t next = 0;
    std::uint64_t inflight = 0;
    auto dispatch = [&](std::size_t writing) {
      while (next < members.size() && next < writing + maxAhead) {
        Member& m = members[next];
        if (!m.opened) OpenMember(m, blockSize);
        if (!m.openFailed) {
          while (m.queued < m.Jobs()) {
            const std::uint64_t bytes = JobBytes(m, m.queued, blockSize);
            if (inflight > 0 && inflight + bytes > budget) return;
            inflight += bytes;
            pool.Submit(next, m.queued++);
          }
        }
        ++next;
      }
    };

    for (std::size_t i = 0; i < members.size(); ++i) {
      Member& m = members[i];
      if (g_callback) g_callback(static_cast<std::int32_t>(i), count, m.path.c_str());
      dispatch(i);
      if (m.openFailed) throw Failure(m.error);

      const std::string name = hb::files::FileNamePart(m.path);
      std::string folder;
      if (mode == SVT_MODE_AIRCRAFT) {
        folder = hb::files::FolderPart(m.path);
        folder.erase(0, std::min(folderCut, folder.size()));
        std::replace(folder.begin(), folder.end(), '/', '\\');
      }
      // Both fit: a member that would not was refused before the archive was begun.
      if (name.size() > kMaxString || folder.size() > kMaxString)
        throw Failure("member " + m.path + " does not fit its record");
      const std::size_t n = name.size();
      const std::size_t f = folder.size();
      record[0] = static_cast<unsigned char>(n);
      std::memcpy(record + 1, name.data(), n);
      record[256] = static_cast<unsigned char>(f);
      std::memcpy(record + 257, folder.data(), f);

      if (m.blocks == 0) {
        if (!pool.Wait(i, 0)) throw Failure(m.error);
        PutLE64(record + 512, m.pieces[0].size());
        file.Write(record, sizeof record);
        file.Write(m.pieces[0].data(), m.pieces[0].size());
        std::string().swap(m.pieces[0]);
        inflight -= std::min(inflight, m.size);
      } else {
        // Blocks go out as they finish; PackedSize is known at the end and patched in.
        const std::uint64_t recordAt = file.Position();
        PutLE64(record + 512, 0);
        file.Write(record, sizeof record);
        const unsigned char zhead[2] = {0x78, 0xDA};
        file.Write(zhead, 2);
        std::uint64_t packed = 2;
        std::uint32_t adler = static_cast<std::uint32_t>(adler32(0L, Z_NULL, 0));
        for (std::size_t b = 0; b < m.blocks; ++b) {
          dispatch(i);
          if (!pool.Wait(i, b)) throw Failure(m.error);
          file.Write(m.pieces[b].data(), m.pieces[b].size());
          packed += m.pieces[b].size();
          std::string().swap(m.pieces[b]);
          adler = static_cast<std::uint32_t>(adler32_combine(adler, m.adlers[b], static_cast<z_off_t>(m.lengths[b])));
          inflight -= std::min(inflight, JobBytes(m, b, blockSize));
        }
        const unsigned char trailer[4] = {static_cast<unsigned char>(adler >> 24),
                                          static_cast<unsigned char>(adler >> 16),
                                          static_cast<unsigned char>(adler >> 8),
                                          static_cast<unsigned char>(adler)};
        file.Write(trailer, 4);
        packed += 4;
        unsigned char size[8];
        PutLE64(size, packed);
        file.WriteAt(recordAt + 512, size, sizeof size);
        PutLE64(record + 512, packed);
      }
      m.Close();
    }
  }
  file.Commit();
}

}  // namespace

std::string BuildArchiveName(std::string_view atcType, std::string_view sim, const std::string* title) {
  std::string base = hb::aircraftcfg::TrimBlanks(std::string(atcType) + "_" + std::string(sim));
  std::string suffix = title ? hb::aircraftcfg::TrimBlanks("_" + *title) : std::string();
  std::string name = base + suffix + ".svt";
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || std::strchr("/\\:*?\"<>|", c) != nullptr) c = '_';
  }
  return name;
}

std::string TargetFolderPart(std::string_view target) {
  for (std::size_t i = target.size(); i > 0; --i) {
    if (IsDelimiter(target[i - 1])) return std::string(target.substr(0, i));
  }
  return {};
}

CreateResult CreateArchive(const char* cfgFileName, const char** target, std::int32_t mode,
                           std::int32_t textureIndex, std::int32_t nameOnly) {
  g_skipped.clear();
  const Source source = ReadSource(cfgFileName, mode, textureIndex);
  if (source.code != SVT_OK) return {source.code};

  std::string name = BuildArchiveName(source.atcType, source.sim,
                                      mode == SVT_MODE_TEXTURE ? &source.title : nullptr);
  if (nameOnly == 1) {
    g_proposedName = std::move(name);
    if (target != nullptr) *target = g_proposedName.c_str();
    return {SVT_OK};
  }

  if (target == nullptr || *target == nullptr) return {SVT_NO_TARGET_FOLDER};
  const std::string targetFolder = TargetFolderPart(*target);
  if (targetFolder.empty() || !hb::files::IsFolder(targetFolder)) return {SVT_NO_TARGET_FOLDER};
  const std::string archivePath = targetFolder + name;

  Collection members = CollectMembers(source);
  g_skipped = std::move(members.skipped);
  // A name or folder cut to its field would file the member under another path: no archive.
  if (!members.problem.empty()) throw Failure(members.problem);
  WriteArchive(archivePath, mode, members.aircraftFolder.size(), std::move(members.paths));
  return {SVT_OK};
}

const std::string& LastError() { return g_lastError; }
const std::vector<Skipped>& SkippedEntries() { return g_skipped; }

void SetThreadCount(unsigned threads) { g_threads = threads; }
void SetBlockSizeForTesting(std::size_t bytes) { g_blockSize = bytes == 0 ? kDefaultBlockSize : bytes; }
void SetWriteLimitForTesting(std::optional<std::uint64_t> bytes) { g_writeLimit = bytes; }

}  // namespace hb::svt

extern "C" {

SVT_EXPORT int32_t SVT_CALL SVTCreateArchive(const char* CfgFileName, const char** Target,
                                             int32_t Mode, int32_t TextureIndex, int32_t NameOnly) {
  try {
    hb::svt::g_lastError.clear();
    return hb::svt::CreateArchive(CfgFileName, Target, Mode, TextureIndex, NameOnly).code;
  } catch (const std::exception& e) {
    try {
      hb::svt::g_lastError = e.what();
    } catch (...) {
    }
    return SVT_FAILED;
  } catch (...) {
    try {
      hb::svt::g_lastError = "unknown failure";
    } catch (...) {
    }
    return SVT_FAILED;
  }
}

SVT_EXPORT uint8_t SVT_CALL SVTCallbackProgress(TSVTProgressCallback Callback) {
  if (Callback == nullptr) return 0;
  hb::svt::g_callback = Callback;
  return 1;
}

}  // extern "C"
