// Survey and extraction of .svt archives on all cores. Members are independent zlib streams,
// so they inflate in parallel; files are put in place in member order.
//
// Folders are walked relative to open folders, links never followed, so nothing in the
// destination can lead outside it; and every file is written beside its final name, synced
// and renamed into place, its folder synced once after its last rename.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "files/fileio.h"
#include "files/files.h"
#include "archive/svt_reader.h"
#include "svt_members.h"

namespace hb::svtread {
namespace {

namespace io = hb::files::io;

std::string Describe(const MemberInfo& m) {
  return "member " + std::to_string(m.index) + " (" + Printable(m.Path()) + ")";
}

unsigned Threads(unsigned wanted, std::size_t jobs) {
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const unsigned n = wanted == 0 ? hw : wanted;
  return static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, n));
}

// Runs job(i) for i in [0, count) on `threads` threads; job returns false to stop the
// jobs after i (earlier ones still run, so the first failure in order is always found).
template <typename Job>
void ForEachParallel(std::size_t count, unsigned threads, Job job) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> stopAt{count};
  auto run = [&] {
    for (;;) {
      const std::size_t i = next++;
      if (i >= count || i > stopAt.load()) return;
      if (!job(i)) {
        std::size_t cur = stopAt.load();
        while (i < cur && !stopAt.compare_exchange_weak(cur, i)) {
        }
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < Threads(threads, count); ++t) pool.emplace_back(run);
  run();
  for (auto& t : pool) t.join();
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) io::Close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const std::ptrdiff_t w = io::Write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A new temporary file beside `file` in dir, never over anything already there, locked while
// it is written (a later run removes it only once its lock is free and this process is gone);
// its name goes to temp. Invalid when none can be made (errno says why).
Fd CreateTemp(int dir, const std::string& file, std::size_t member, std::string& temp) {
  static const int pid = io::ProcessId();
  static const std::uint64_t start = io::ProcessStartTime(pid);
  Fd out;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = hb::svt::ExtractTemporaryName(file, pid, start, member, attempt);
    out = Fd(io::CreateNewAt(dir, temp));
    if (out.get() < 0) {
      if (errno != EEXIST) break;
      continue;
    }
    // Swept by another run before the lock was taken: gone, take another name.
    if (io::TryLock(out.get()) == 0 && io::IsLinked(out.get())) return out;
    out = Fd();
    errno = EEXIST;
  }
  return Fd();
}

std::string JoinPath(const std::string& dest, const std::vector<std::string>& parts,
                     std::size_t upTo) {
  std::string p = dest;
  for (std::size_t i = 0; i < upTo && i < parts.size(); ++i) {
    if (p.empty() || !hb::files::IsPathDelimiter(p.back())) p += hb::files::PathDelimiter();
    p += parts[i];
  }
  return p;
}

// A report that starts with the members the plan refused.
ExtractReport PlannedRefusals(const ExtractPlan& plan) {
  ExtractReport report;
  for (const auto& pm : plan.members) {
    if (!pm.refusal.empty()) {
      ++report.refused;
      report.messages.push_back("refused " + Describe(pm.info) + ": " + pm.refusal);
    }
  }
  return report;
}

// Renames a member's finished temporary in dir (invalid: its folder is gone) to its name,
// or removes it; temp is cleared. False, with failure set, when extraction must stop.
bool PutInPlace(int dir, std::string& temp, const PlannedMember& pm, const std::string& dest,
                bool force, ExtractReport& report, std::string& failure) {
  const bool renamed = dir >= 0 && io::RenameAt(dir, temp, pm.parts.back(), force) == 0;
  const int err = renamed ? 0 : dir < 0 ? ENOENT : errno;
  if (!renamed && dir >= 0) io::RemoveAt(dir, temp);
  temp.clear();
  if (renamed) {
    ++report.written;
    report.bytes += pm.size;
  } else if (err == EEXIST) {
    // Appeared since the plan was made; kept, as without --force.
    ++report.refused;
    report.messages.push_back("refused " + Describe(pm.info) +
                              ": exists (use --force to replace it)");
  } else {
    failure = "cannot put " + Printable(JoinPath(dest, pm.parts, pm.parts.size())) +
              " in place: " + std::strerror(err);
    return false;
  }
  return true;
}

WriteFailure Stopped(const std::string& why, int written, std::size_t of) {
  return WriteFailure(why + " (" + std::to_string(written) + " of " + std::to_string(of) +
                          " files put in place before it stopped)",
                      written);
}

std::string Figure(std::uint64_t bytes) {
  char buf[64];
  if (bytes >= (1u << 20)) {
    std::snprintf(buf, sizeof buf, "%llu bytes (%.1f MB)", static_cast<unsigned long long>(bytes),
                  bytes / 1e6);
  } else {
    std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return buf;
}

// Looks at what the destination holds for a member without creating anything: a folder on
// the way that is a link or no folder refuses it; a missing folder means nothing is there yet.
void Inspect(int root, PlannedMember& pm, bool force) {
  if (root < 0) return;  // dest does not exist yet: everything is new
  Fd dir(io::Duplicate(root));
  for (std::size_t i = 0; i + 1 < pm.parts.size(); ++i) {
    Fd sub(io::OpenSubfolderAt(dir.get(), pm.parts[i]));
    if (sub.get() < 0) {
      if (io::KindAt(dir.get(), pm.parts[i]) == io::Kind::Missing) return;
      pm.refusal = "folder " + Printable(pm.parts[i]) + " is a link or not a folder";
      return;
    }
    dir = std::move(sub);
  }
  const io::Kind kind = io::KindAt(dir.get(), pm.parts.back());
  if (kind == io::Kind::Missing) return;
  pm.exists = true;
  if (!force) {
    pm.refusal = "exists (use --force to replace it)";
  } else if (kind == io::Kind::Other) {
    pm.refusal = "exists and is not a file";
  }
}

bool Stopping(const ExtractOptions& options) {
  return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

// The folder of parts[0 .. upTo) below root, walked without following links; -1 when gone.
Fd OpenBelow(int root, const std::vector<std::string>& parts, std::size_t upTo) {
  Fd dir(io::Duplicate(root));
  for (std::size_t i = 0; i < upTo && dir.get() >= 0; ++i)
    dir = Fd(io::OpenSubfolderAt(dir.get(), parts[i]));
  return dir;
}

// Temporary files a killed run left in the folders the members go to are removed first.
void SweepFolders(int root, const std::string& dest, const ExtractPlan& plan) {
  std::set<std::vector<std::string>> folders;
  for (const auto& pm : plan.members) {
    if (pm.refusal.empty() && !pm.parts.empty())
      folders.emplace(pm.parts.begin(), pm.parts.end() - 1);
  }
  for (const auto& key : folders) {
    Fd dir = OpenBelow(root, key, key.size());
    if (dir.get() >= 0) hb::svt::RemoveStaleTemporaries(JoinPath(dest, key, key.size()), dir.get());
  }
}

// Folders this run made, in the order made (parts below dest); those left empty go again.
struct MadeFolders {
  std::mutex mu;
  std::vector<std::vector<std::string>> made;
  void Add(const std::vector<std::string>& parts, std::size_t upTo) {
    std::lock_guard lock(mu);
    made.emplace_back(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(upTo));
  }
  // Children were made after their parents: the reverse order empties the deepest first.
  void RemoveEmpty(int root) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      Fd dir = OpenBelow(root, *it, it->size() - 1);
      if (dir.get() >= 0) io::RemoveFolderAt(dir.get(), it->back());  // fails when not empty
    }
    made.clear();
  }
};

}  // namespace

std::uint64_t Survey::Unpacked() const {
  std::uint64_t total = 0;
  for (auto s : sizes) total += s;
  return total;
}

Survey SurveyArchive(Reader& reader, std::uint64_t maxOut, unsigned threads,
                     const std::atomic<bool>* cancel, std::uint64_t maxTotal) {
  Survey s;
  s.header = reader.header();
  std::optional<ReadError> recordDamage;
  auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
  try {
    MemberInfo m;
    while (reader.Next(m)) {
      if ((s.members.size() & 1023) == 0 && cancelled()) throw Cancelled("cancelled", 0);
      if (s.members.size() >= kMaxMembers) {
        throw ReadError("more than " + std::to_string(kMaxMembers) + " members", m.index,
                        m.recordOffset);
      }
      s.members.push_back(m);
    }
    if (reader.TrailingBytes() > 0) {
      const std::uint64_t at = s.members.empty()
                                   ? 16
                                   : s.members.back().dataOffset +
                                         static_cast<std::uint64_t>(s.members.back().packedSize);
      recordDamage.emplace(
          std::to_string(reader.TrailingBytes()) + " unexpected bytes after the last member",
          s.header.count, at);
    }
  } catch (const ReadError& e) {
    recordDamage = e;
  }

  const std::size_t n = s.members.size();
  std::vector<std::uint64_t> sizes(n, 0);
  std::vector<std::optional<ReadError>> errors(n);
  s.tooLarge.assign(n, {});
  // Stopped by Cancel, or once the members together pass maxTotal.
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> seen{0};
  std::function<void(const char*, std::size_t)> count;
  if (cancel || maxTotal != UINT64_MAX) {
    count = [&](const char*, std::size_t len) {
      if (cancelled() || seen.fetch_add(len, std::memory_order_relaxed) + len > maxTotal)
        stop = true;
    };
  }
  ForEachParallel(n, threads, [&](std::size_t i) {
    if (stop) return false;
    try {
      sizes[i] = reader.Inflate(s.members[i], count, maxOut, &stop);
    } catch (const Cancelled&) {
      return false;
    } catch (const ReadError& e) {
      errors[i] = e;
      return false;
    } catch (const TooLarge& e) {
      s.tooLarge[i] = e.what();
    } catch (const std::exception& e) {
      errors[i].emplace(Describe(s.members[i]) + ": " + e.what(), s.members[i].index,
                        s.members[i].dataOffset);
      return false;
    }
    return true;
  });
  if (cancelled()) throw Cancelled("cancelled", 0);
  if (stop) {
    s.overTotal = true;
    s.seen = seen;
    s.sizes.clear();
    s.tooLarge.clear();
    return s;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (errors[i]) {
      s.damage = errors[i];
      s.sizes.assign(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(i));
      s.tooLarge.resize(i);
      return s;
    }
  }
  s.sizes = std::move(sizes);
  s.damage = recordDamage;
  return s;
}

namespace {

// The plan for members whose streams are checked (survey.sizes, survey.tooLarge), or, with
// both empty, for members still to inflate: names, folders and existing files only.
ExtractPlan BuildPlan(const Survey& survey, const std::string& dest, const ExtractOptions& options) {
  // Under Windows, and in the simulator, one of the two would replace the other.
  if (std::string conflict = CaseConflict(survey.members); !conflict.empty()) {
    throw ArchiveRefused(conflict);
  }
  ExtractPlan plan;
  plan.header = survey.header;
  Fd root(io::OpenFolder(dest));
  if (root.get() < 0 && errno != ENOENT)
    throw std::runtime_error("cannot open " + dest + ": " + std::strerror(errno));
  for (std::size_t i = 0; i < survey.members.size(); ++i) {
    PlannedMember pm;
    pm.info = survey.members[i];
    pm.size = i < survey.sizes.size() ? survey.sizes[i] : 0;
    std::string why;
    auto parts = SafeComponents(pm.info.folder, pm.info.name, &why);
    if (!parts) {
      pm.refusal = why;
    } else if (i < survey.tooLarge.size() && !survey.tooLarge[i].empty()) {
      pm.refusal = survey.tooLarge[i];
    } else {
      pm.parts = std::move(*parts);
      Inspect(root.get(), pm, options.force);
    }
    if (!pm.refusal.empty()) {
      pm.parts.clear();
      ++plan.refused;
    } else {
      plan.total += pm.size;
    }
    plan.members.push_back(std::move(pm));
  }
  // Two members of one name: the later one would replace the earlier, so refuse it.
  std::map<std::vector<std::string>, int> seen;
  for (auto& a : plan.members) {
    if (a.parts.empty()) continue;
    const auto [it, fresh] = seen.emplace(a.parts, a.info.index);
    if (fresh) continue;
    a.refusal = "same path as member " + std::to_string(it->second);
    a.parts.clear();
    plan.total -= a.size;
    ++plan.refused;
  }
  return plan;
}

}  // namespace

std::uint64_t AvailableSpace(const std::string& dest, const ExtractOptions& options) {
  if (options.freeSpaceForTesting) return *options.freeSpaceForTesting;
  std::uint64_t available = 0;
  // dest itself, or the folder it is made in.
  std::string probe = dest;
  while (!probe.empty() && hb::files::IsPathDelimiter(probe.back()) && probe.size() > 1)
    probe.pop_back();
  bool known = !probe.empty() && io::FreeSpace(probe, available);
  if (!known) {
    std::string up = hb::files::FolderPart(probe);
    if (up.empty()) up = ".";
    known = io::FreeSpace(up, available);
  }
  return known ? available : UINT64_MAX;
}

namespace {

NoSpace ShortOfSpace(const std::string& dest, std::uint64_t total, std::uint64_t available) {
  return NoSpace("not enough free space in " + dest + ": the archive unpacks to " + Figure(total) +
                     ", only " + Figure(available) + " are free",
                 total, available);
}

}  // namespace

ExtractPlan PlanExtract(const Survey& survey, const std::string& dest,
                        const ExtractOptions& options) {
  if (survey.damage) throw *survey.damage;
  return BuildPlan(survey, dest, options);
}

ExtractPlan PlanExtract(Reader& reader, const std::string& dest, const ExtractOptions& options) {
  return PlanExtract(SurveyArchive(reader, options.maxMemberSize, options.threads, options.cancel),
                     dest, options);
}

ExtractReport WritePlan(Reader& reader, const ExtractPlan& plan, const std::string& dest,
                        const ExtractOptions& options) {
  ExtractReport report = PlannedRefusals(plan);
  if (options.allOrNothing && report.refused > 0) return report;

  // The whole total must fit before the first byte is written.
  const std::uint64_t available = AvailableSpace(dest, options);
  if (plan.total > available) throw ShortOfSpace(dest, plan.total, available);

  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < plan.members.size(); ++i) {
    if (plan.members[i].refusal.empty()) todo.push_back(i);
  }
  if (todo.empty()) return report;  // nothing to write: DEST is not even made
  if (Stopping(options)) throw Cancelled("cancelled", 0);

  if (!hb::files::WriteAllowed(dest)) {
    throw WriteFailure("cannot write into " + dest + ": " + std::strerror(EACCES), 0);
  }
  bool madeDest = false;
  if (io::MakeFolder(dest) == 0) {
    madeDest = true;
  } else if (errno != EEXIST) {
    throw std::runtime_error("cannot create " + dest + ": " + std::strerror(errno));
  }
  Fd root(io::OpenFolder(dest));
  if (root.get() < 0) {
    const int err = errno;
    if (madeDest) io::RemoveFolder(dest);
    throw std::runtime_error("cannot open " + dest + ": " + std::strerror(err));
  }
  SweepFolders(root.get(), dest, plan);
  MadeFolders made;
  // A folder is synced once, after the last of its renames: one sync makes all of them durable.
  auto folderKey = [&](std::size_t k) {
    const PlannedMember& pm = plan.members[todo[k]];
    return std::vector<std::string>(pm.parts.begin(), pm.parts.end() - 1);
  };
  std::vector<bool> lastInFolder(todo.size(), false);
  {
    std::map<std::vector<std::string>, std::size_t> last;
    for (std::size_t k = 0; k < todo.size(); ++k) last[folderKey(k)] = k;
    for (const auto& [key, k] : last) lastInFolder[k] = true;
  }
  std::map<std::vector<std::string>, Fd> unsynced;  // folders renamed into, not yet synced

  // Workers inflate into temporary files; this thread renames them in member order. The
  // look-ahead bounds the finished files (and their folder handles) waiting for their turn.
  struct Slot {
    Fd dir;
    std::string temp;
    std::string error;
    bool done = false;
  };
  std::vector<Slot> slots(todo.size());
  std::mutex mu;
  std::condition_variable cv;
  std::size_t placed = 0;
  bool stop = false;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> writtenBytes{0};
  const unsigned threads = Threads(options.threads, todo.size());
  const std::size_t ahead = std::size_t{4} * threads + 8;

  auto work = [&](std::size_t k) {
    const PlannedMember& pm = plan.members[todo[k]];
    Slot& slot = slots[k];
    const std::string where = JoinPath(dest, pm.parts, pm.parts.size() - 1);
    auto fail = [&](const std::string& what, int err) {
      slot.error = what + ": " + std::strerror(err);
    };
    if (!hb::files::WriteAllowed(JoinPath(dest, pm.parts, pm.parts.size()))) {
      fail("cannot write " + Printable(JoinPath(dest, pm.parts, pm.parts.size())), EACCES);
      return;
    }
    Fd dir(io::Duplicate(root.get()));
    for (std::size_t i = 0; i + 1 < pm.parts.size(); ++i) {
      const std::string& c = pm.parts[i];
      if (io::MakeFolderAt(dir.get(), c) == 0) {
        made.Add(pm.parts, i + 1);
      } else if (errno != EEXIST) {
        fail("cannot create folder " + Printable(JoinPath(dest, pm.parts, i + 1)), errno);
        return;
      }
      Fd sub(io::OpenSubfolderAt(dir.get(), c));
      if (sub.get() < 0) {
        fail("folder " + Printable(JoinPath(dest, pm.parts, i + 1)) + " is a link or not a folder",
             errno);
        return;
      }
      dir = std::move(sub);
    }
    const std::string& file = pm.parts.back();
    std::string temp;
    Fd out = CreateTemp(dir.get(), file, k, temp);
    if (out.get() < 0) {
      fail("cannot create a file in " + Printable(where), errno);
      return;
    }
    int writeErr = 0;
    std::uint64_t fileBytes = 0, flushed = 0;
    try {
      reader.Inflate(
          pm.info,
          [&](const char* p, std::size_t n) {
            if (writeErr != 0) return;
            if (options.writeLimitForTesting) {
              const std::uint64_t before = writtenBytes.fetch_add(n);
              if (before + n > *options.writeLimitForTesting) {
                writeErr = ENOSPC;
                return;
              }
            }
            if (!WriteAll(out.get(), p, n)) writeErr = errno;
            fileBytes += n;
            // Start write-back while inflating, so the fsync at the end has little left to wait
            // for.
            constexpr std::uint64_t kFlushStep = 4u << 20;
            if (fileBytes - flushed >= kFlushStep) {
              io::StartWriteBack(out.get(), flushed, fileBytes - flushed);
              flushed = fileBytes;
            }
          },
          options.maxMemberSize, options.cancel);
    } catch (const Cancelled&) {
      slot.error = "cancelled";
    } catch (const std::exception& e) {
      // Checked before; the archive changed under us.
      slot.error = e.what();
    }
    if (slot.error.empty() && writeErr == 0 && io::Sync(out.get()) != 0) writeErr = errno;
    if (slot.error.empty() && writeErr == 0 && io::Close(out.release()) != 0) writeErr = errno;
    if (writeErr != 0)
      fail("cannot write " + Printable(JoinPath(dest, pm.parts, pm.parts.size())), writeErr);
    if (!slot.error.empty()) {
      out = Fd();
      io::RemoveAt(dir.get(), temp);
      return;
    }
    slot.dir = std::move(dir);
    slot.temp = std::move(temp);
  };

  auto worker = [&] {
    for (;;) {
      std::size_t k;
      {
        std::unique_lock lock(mu);
        cv.wait(lock,
                [&] { return stop || next.load() >= todo.size() || next.load() < placed + ahead; });
        if (stop || next.load() >= todo.size()) return;
        k = next++;
      }
      work(k);
      {
        std::lock_guard lock(mu);
        slots[k].done = true;
      }
      cv.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);

  // Folder syncs run on threads of their own, overlapping the renames and inflating still to do.
  std::mutex syncMu;
  std::condition_variable syncCv;
  std::deque<int> syncQueue;
  bool syncDone = false;
  std::atomic<int> synced{0};
  auto syncer = [&] {
    for (;;) {
      int fd;
      {
        std::unique_lock lock(syncMu);
        syncCv.wait(lock, [&] { return syncDone || !syncQueue.empty(); });
        if (syncQueue.empty()) return;
        fd = syncQueue.front();
        syncQueue.pop_front();
      }
      if (io::SyncOpenFolder(fd) == 0) ++synced;
      io::Close(fd);
    }
  };
  std::vector<std::thread> syncers;
  for (unsigned t = 0; t < std::min(4u, threads); ++t) syncers.emplace_back(syncer);

  std::string failure;
  for (std::size_t k = 0; k < todo.size(); ++k) {
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return slots[k].done; });
    }
    Slot& slot = slots[k];
    const PlannedMember& pm = plan.members[todo[k]];
    if (Stopping(options)) {
      failure = "cancelled";
      break;
    }
    if (!slot.error.empty()) {
      failure = slot.error;
      break;
    }
    const int written = report.written;
    if (!PutInPlace(slot.dir.get(), slot.temp, pm, dest, options.force, report, failure)) break;
    if (report.written > written) {
      auto key = folderKey(k);
      if (unsynced.find(key) == unsynced.end()) unsynced.emplace(std::move(key), std::move(slot.dir));
    }
    if (lastInFolder[k]) {
      if (auto it = unsynced.find(folderKey(k)); it != unsynced.end()) {
        {
          std::lock_guard lock(syncMu);
          syncQueue.push_back(it->second.release());
        }
        syncCv.notify_one();
        unsynced.erase(it);
      }
    }
    slot.temp.clear();
    slot.dir = Fd();
    {
      std::lock_guard lock(mu);
      placed = k + 1;
    }
    cv.notify_all();
  }
  {
    std::lock_guard lock(mu);
    stop = true;
  }
  cv.notify_all();
  for (auto& t : pool) t.join();
  {
    // Stopped part-way: the folders renamed into so far are synced all the same.
    std::lock_guard lock(syncMu);
    for (auto& [key, fd] : unsynced) syncQueue.push_back(fd.release());
    syncDone = true;
  }
  syncCv.notify_all();
  for (auto& t : syncers) t.join();
  report.folderSyncs = synced;
  if (!failure.empty()) {
    // Nothing half-written stays behind: the finished files that missed their turn go too, and
    // so do the folders made for them.
    for (auto& slot : slots) {
      if (!slot.temp.empty() && slot.dir.get() >= 0) io::RemoveAt(slot.dir.get(), slot.temp);
      slot.dir = Fd();
    }
    made.RemoveEmpty(root.get());
    root = Fd();
    if (madeDest) io::RemoveFolder(dest);  // only when empty
    if (Stopping(options)) throw Cancelled("cancelled", report.written);
    throw Stopped(failure, report.written, todo.size());
  }
  made.RemoveEmpty(root.get());  // made for members that then could not be written
  return report;
}

// One pass: every member inflates once, on all cores, straight into a temporary file beside
// its final name. Only when every member checked out (streams, sizes, free space) are the
// temporaries renamed into place, in member order; otherwise they and the folders made for
// them are removed, and nothing of the destination changed.
ExtractReport Extract(Reader& reader, const std::string& dest, const ExtractOptions& options) {
  auto twoPasses = [&] {
    Reader fresh(reader.source());
    const ExtractPlan plan = PlanExtract(fresh, dest, options);
    return WritePlan(fresh, plan, dest, options);
  };
  if (options.allOrNothing) return twoPasses();

  Survey records;
  records.header = reader.header();
  try {
    MemberInfo m;
    while (reader.Next(m)) {
      if (records.members.size() >= kMaxMembers) return twoPasses();
      records.members.push_back(m);
    }
    // Damaged records or bytes after the last member: the survey names the first damage.
    if (reader.TrailingBytes() > 0) return twoPasses();
  } catch (const ReadError&) {
    return twoPasses();
  }

  ExtractPlan plan = BuildPlan(records, dest, options);
  const std::size_t n = plan.members.size();
  // Nothing to write: the streams are still checked, and DEST is not made.
  if (plan.refused == static_cast<int>(n)) return twoPasses();
  const std::uint64_t available = AvailableSpace(dest, options);

  // A destination that cannot be used is reported as the two passes report it.
  if (!hb::files::WriteAllowed(dest)) return twoPasses();
  bool madeDest = false;
  if (io::MakeFolder(dest) == 0) {
    madeDest = true;
  } else if (errno != EEXIST) {
    return twoPasses();
  }
  Fd root(io::OpenFolder(dest));
  if (root.get() < 0) {
    if (madeDest) io::RemoveFolder(dest);
    return twoPasses();
  }
  SweepFolders(root.get(), dest, plan);

  std::vector<std::string> temps(n);  // finished temporary file of each member to write
  std::vector<std::uint64_t> sizes(n, 0);
  std::vector<std::string> tooLarge(n), writeError(n);
  std::vector<std::optional<ReadError>> damage(n);
  std::mutex madeMu;
  std::vector<std::vector<std::string>> made;  // folders created, in order (parts below dest)
  std::atomic<bool> writing{true};              // false once a write failed or space ran short
  std::atomic<bool> shortOfSpace{false};
  std::atomic<std::uint64_t> writtenBytes{0};

  ForEachParallel(n, options.threads, [&](std::size_t i) {
    const PlannedMember& pm = plan.members[i];
    auto inflate = [&](const std::function<void(const char*, std::size_t)>& sink) {
      try {
        sizes[i] = reader.Inflate(pm.info, sink, options.maxMemberSize, options.cancel);
      } catch (const Cancelled&) {
        return false;
      } catch (const ReadError& e) {
        damage[i] = e;
      } catch (const TooLarge& e) {
        tooLarge[i] = e.what();
      } catch (const std::exception& e) {
        damage[i].emplace(Describe(pm.info) + ": " + e.what(), pm.info.index, pm.info.dataOffset);
      }
      return !damage[i];
    };
    // Refused members, and all once writing stopped, are still checked.
    if (!pm.refusal.empty() || !writing) return inflate({});

    const std::string full = JoinPath(dest, pm.parts, pm.parts.size());
    auto fail = [&](const std::string& what, int err) {
      writeError[i] = what + ": " + std::strerror(err);
      writing = false;
      return inflate({});
    };
    if (!hb::files::WriteAllowed(full)) return fail("cannot write " + Printable(full), EACCES);
    Fd dir(io::Duplicate(root.get()));
    for (std::size_t c = 0; c + 1 < pm.parts.size(); ++c) {
      if (io::MakeFolderAt(dir.get(), pm.parts[c]) == 0) {
        std::lock_guard lock(madeMu);
        made.emplace_back(pm.parts.begin(), pm.parts.begin() + static_cast<std::ptrdiff_t>(c) + 1);
      } else if (errno != EEXIST) {
        return fail("cannot create folder " + Printable(JoinPath(dest, pm.parts, c + 1)), errno);
      }
      Fd sub(io::OpenSubfolderAt(dir.get(), pm.parts[c]));
      if (sub.get() < 0) {
        return fail(
            "folder " + Printable(JoinPath(dest, pm.parts, c + 1)) + " is a link or not a folder",
            errno);
      }
      dir = std::move(sub);
    }
    const std::string& file = pm.parts.back();
    std::string temp;
    Fd out = CreateTemp(dir.get(), file, i, temp);
    if (out.get() < 0) {
      return fail("cannot create a file in " + Printable(JoinPath(dest, pm.parts, pm.parts.size() - 1)),
                  errno);
    }
    int writeErr = 0;
    bool kept = true;  // bytes still go to the file
    std::uint64_t fileBytes = 0, flushed = 0;
    const bool ok = inflate([&](const char* p, std::size_t len) {
      if (!kept) return;
      if (!writing) {
        kept = false;
        return;
      }
      const std::uint64_t before = writtenBytes.fetch_add(len);
      if (options.writeLimitForTesting && before + len > *options.writeLimitForTesting) {
        writeErr = ENOSPC;
      } else if (before + len > available) {
        // More than the free space: stop writing, keep checking, refuse with the total below.
        shortOfSpace = true;
        writing = false;
        kept = false;
        return;
      } else if (!WriteAll(out.get(), p, len)) {
        writeErr = errno;
      }
      if (writeErr != 0) {
        kept = false;
        return;
      }
      fileBytes += len;
      // Start write-back while inflating, so the fsync at the end has little left to wait for.
      constexpr std::uint64_t kFlushStep = 4u << 20;
      if (fileBytes - flushed >= kFlushStep) {
        io::StartWriteBack(out.get(), flushed, fileBytes - flushed);
        flushed = fileBytes;
      }
    });
    if (ok && kept && tooLarge[i].empty()) {
      if (io::Sync(out.get()) != 0) {
        writeErr = errno;
      } else if (io::Close(out.release()) != 0) {
        writeErr = errno;
      }
    }
    if (writeErr != 0) {
      writeError[i] = "cannot write " + Printable(full) + ": " + std::strerror(writeErr);
      writing = false;
    }
    if (ok && kept && writeErr == 0 && tooLarge[i].empty()) {
      temps[i] = std::move(temp);
    } else {
      out = Fd();
      io::RemoveAt(dir.get(), temp);
    }
    return ok;
  });

  // Everything this call made goes again: temporaries, then the folders made for them.
  auto removeAll = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      if (temps[i].empty()) continue;
      const auto& parts = plan.members[i].parts;
      Fd dir = OpenBelow(root.get(), parts, parts.size() - 1);
      if (dir.get() >= 0) io::RemoveAt(dir.get(), temps[i]);
      temps[i].clear();
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      Fd dir = OpenBelow(root.get(), *it, it->size() - 1);
      if (dir.get() >= 0) io::RemoveFolderAt(dir.get(), it->back());
    }
    root = Fd();
    if (madeDest) io::RemoveFolder(dest);
  };

  if (Stopping(options)) {
    removeAll();
    throw Cancelled("cancelled", 0);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (damage[i]) {
      removeAll();
      throw *damage[i];
    }
  }
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    PlannedMember& pm = plan.members[i];
    pm.size = sizes[i];
    if (pm.refusal.empty() && !tooLarge[i].empty()) {
      pm.refusal = tooLarge[i];
      pm.parts.clear();
      ++plan.refused;
    }
    if (pm.refusal.empty()) total += pm.size;
  }
  if (total > available) {
    removeAll();
    throw ShortOfSpace(dest, total, available);
  }
  if (shortOfSpace) {
    // Only a refused member's bytes made it short: written again the careful way.
    removeAll();
    return twoPasses();
  }
  std::size_t toPlace = 0;
  for (const auto& pm : plan.members) toPlace += pm.refusal.empty() ? 1 : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (writeError[i].empty()) continue;
    removeAll();
    throw Stopped(writeError[i], 0, toPlace);
  }

  ExtractReport report = PlannedRefusals(plan);
  // In member order; each folder is synced once, after its last rename (all at the end, in
  // parallel), and a bounded number of folders stay open meanwhile.
  std::vector<std::size_t> lastOf(n, SIZE_MAX);
  {
    std::map<std::vector<std::string>, std::size_t> last;
    for (std::size_t i = 0; i < n; ++i) {
      const auto& parts = plan.members[i].parts;
      if (!parts.empty()) last[std::vector<std::string>(parts.begin(), parts.end() - 1)] = i;
    }
    for (const auto& [key, i] : last) lastOf[i] = i;
  }
  constexpr std::size_t kOpenFolders = 64;
  std::map<std::vector<std::string>, Fd> open;
  std::vector<Fd> toSync;
  std::string failure;
  for (std::size_t i = 0; i < n && failure.empty(); ++i) {
    const PlannedMember& pm = plan.members[i];
    if (Stopping(options)) {
      failure = "cancelled";
      break;
    }
    if (pm.refusal.empty()) {
      std::vector<std::string> key(pm.parts.begin(), pm.parts.end() - 1);
      auto it = open.find(key);
      if (it == open.end()) {
        if (open.size() >= kOpenFolders) {
          for (auto& [k, fd] : open) toSync.push_back(std::move(fd));
          open.clear();
        }
        it = open.emplace(key, OpenBelow(root.get(), key, key.size())).first;
      }
      const int dir = it->second.get();
      PutInPlace(dir, temps[i], pm, dest, options.force, report, failure);
      if (lastOf[i] == i) {
        toSync.push_back(std::move(it->second));
        open.erase(it);
      }
    }
  }
  for (auto& [k, fd] : open) toSync.push_back(std::move(fd));
  open.clear();
  std::atomic<int> synced{0};
  ForEachParallel(toSync.size(), std::min(4u, Threads(options.threads, toSync.size())),
                  [&](std::size_t k) {
                    if (toSync[k].get() >= 0 && io::SyncOpenFolder(toSync[k].get()) == 0) ++synced;
                    return true;
                  });
  report.folderSyncs = synced;
  // Folders made for members that were refused in the end (or, once stopped, not put in place)
  // go again when empty, and DEST too when this run made it.
  auto pruneFolders = [&] {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      Fd dir = OpenBelow(root.get(), *it, it->size() - 1);
      if (dir.get() >= 0) io::RemoveFolderAt(dir.get(), it->back());  // fails when not empty
    }
    root = Fd();
    if (madeDest) io::RemoveFolder(dest);
  };
  if (!failure.empty()) {
    // Nothing half-written stays behind: the finished files that missed their turn go too.
    for (std::size_t i = 0; i < n; ++i) {
      if (temps[i].empty()) continue;
      const auto& parts = plan.members[i].parts;
      Fd dir = OpenBelow(root.get(), parts, parts.size() - 1);
      if (dir.get() >= 0) io::RemoveAt(dir.get(), temps[i]);
    }
    pruneFolders();
    if (Stopping(options)) throw Cancelled("cancelled", report.written);
    throw Stopped(failure, report.written, toPlace);
  }
  if (report.written == 0 || static_cast<std::size_t>(report.written) < toPlace) pruneFolders();
  return report;
}

}  // namespace hb::svtread
