// bench_archive: svt32 on an aircraft folder of about 300 MB, against a one-thread zlib run
// over the same members and against pigz over the same bytes, all measured in one run.
//
//   bench_archive [--size-mb N] [--rounds N] [--keep]
//
// Then the archive is read back with the svt tool against `pigz -d` on the same bytes.
//
// Last line: archive bytes=B seconds=S sequential_ratio=R pigz_ratio=P peak_rss_mb=M
//   verify_ratio=V extract_ratio=E
//   R = one-thread compression of the same members (read + deflate level 9 each) / our time
//   P = our time / time of `pigz -9 -z` over one file that concatenates every member
//   (both: best of --rounds alternating runs; the one-thread run once, after them)
//   M = peak resident memory during the archive call (high-water mark reset just before it)
//   V = time of `svt verify` on the archive / time of `pigz -d` of the concatenation's zlib
//       stream (made above by pigz -9 -z: the same unpacked bytes) into /dev/null
//   E = time of `svt extract` of the archive into an empty folder / time of `pigz -d` of that
//       stream into one file beside it (same file system). pigz cannot inflate the members'
//       streams back to back (it stops after the first zlib stream), so it gets its own
//       single stream; svt additionally syncs every file and folder, pigz syncs nothing.
//   (best of --rounds alternating runs each). sync_floor_ratio = time to write the unpacked
//   bytes to one file and fsync it / the same pigz time: what the disk allows an extract that
//   syncs what it writes, as svt extract does.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/svt32.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Rng {
  std::uint64_t s;
  std::uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

// Writes `size` bytes made by `fill` (called per 64 KiB chunk) without holding the file.
template <typename Fill>
void Generate(const fs::path& path, std::size_t size, Fill fill) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<unsigned char> chunk(64 * 1024);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t n = std::min(chunk.size(), size - done);
    fill(chunk.data(), n, done);
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

// DXT5-like texture: 16-byte blocks; about half opaque (constant alpha block), colour end points
// that drift slowly across the picture, index bits partly random. Deflates to about 60 %.
void DdsFill(unsigned char* p, std::size_t n, std::size_t offset, std::uint64_t seed) {
  for (std::size_t i = 0; i < n;) {
    const std::size_t pos = offset + i;
    const std::size_t block = pos / 16;
    Rng r{(seed << 32) ^ (block * 0x9E3779B97F4A7C15ull) ^ 0x5851F42D4C957F2Dull};
    r.Next();
    unsigned char b[16];
    const std::size_t x = block % 512, y = block / 512;
    if (r.Next() % 2 == 0) {
      std::memcpy(b, "\xff\xff\0\0\0\0\0\0", 8);
    } else {
      const std::uint64_t a = r.Next();
      b[0] = static_cast<unsigned char>(200 + (x + y) % 56);
      b[1] = static_cast<unsigned char>(b[0] - 40);
      for (int k = 2; k < 8; ++k) b[k] = static_cast<unsigned char>(a >> (8 * k));
    }
    const unsigned c0 = static_cast<unsigned>((x / 4 + y / 8 + seed * 37) % 4096) * 16 + static_cast<unsigned>(r.Next() % 4);
    const unsigned c1 = c0 + 64 + static_cast<unsigned>(r.Next() % 8);
    b[8] = static_cast<unsigned char>(c0);
    b[9] = static_cast<unsigned char>(c0 >> 8);
    b[10] = static_cast<unsigned char>(c1);
    b[11] = static_cast<unsigned char>(c1 >> 8);
    const std::uint64_t idx = r.Next();
    const bool flat = idx % 4 == 0;
    for (int k = 12; k < 16; ++k) b[k] = flat ? 0x55 : static_cast<unsigned char>(idx >> (8 * k));
    const unsigned first = pos % 16;
    const std::size_t take = std::min<std::size_t>(16 - first, n - i);
    std::memcpy(p + i, b + first, take);
    i += take;
  }
  if (offset == 0 && n >= 4) std::memcpy(p, "DDS ", 4);
}

void NoiseFill(unsigned char* p, std::size_t n, std::size_t offset, std::uint64_t seed) {
  Rng r{seed * 0xD1B54A32D192ED03ull + offset + 7};
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(r.Next() >> 24);
}

// Model / air data: floats and small integers with repeats.
void ModelFill(unsigned char* p, std::size_t n, std::size_t offset, std::uint64_t seed) {
  Rng r{seed + offset + 3};
  for (std::size_t i = 0; i < n; i += 4) {
    const std::uint32_t w = (offset + i) / 4;
    const float f = static_cast<float>(w % 997) * 0.125f + static_cast<float>(r.Next() % 8);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (std::size_t k = 0; k < 4 && i + k < n; ++k) p[i + k] = static_cast<unsigned char>(bits >> (8 * k));
  }
}

void TextFill(unsigned char* p, std::size_t n, std::size_t offset, std::uint64_t seed) {
  static const char* words[] = {"texture", "=", "fltsim", "model", "panel", "sound", "atc_id", "N172SP",
                                "visual_damage", "0.000", "1", "\r\n", "[", "]", "; comment", "gauge00"};
  Rng r{seed + offset + 11};
  std::size_t i = 0;
  while (i < n) {
    const char* w = words[r.Next() % 16];
    for (std::size_t k = 0; w[k] && i < n; ++k) p[i++] = static_cast<unsigned char>(w[k]);
    if (i < n) p[i++] = ' ';
  }
}

struct Plan {
  std::vector<fs::path> files;
  std::uint64_t total = 0;
  std::uint64_t largest = 0;
};

Plan MakeAircraft(const fs::path& ac, double scale) {
  Plan plan;
  auto add = [&](const fs::path& rel, std::size_t size, auto fill, std::uint64_t seed) {
    size = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(size) * scale));
    Generate(ac / rel, size, [&](unsigned char* p, std::size_t n, std::size_t off) { fill(p, n, off, seed); });
    plan.files.push_back(ac / rel);
    plan.total += size;
    plan.largest = std::max<std::uint64_t>(plan.largest, size);
  };
  std::uint64_t seed = 1;
  std::string cfg = "[General]\r\natc_type=Boeing\r\natc_model=B737\r\n";
  for (int v = 0; v < 14; ++v) {
    cfg += "[fltsim." + std::to_string(v) + "]\r\ntitle=Boeing 737-800 livery " + std::to_string(v) +
           "\r\nsim=b737_800\r\nmodel=\r\ntexture=" + std::to_string(v) + "\r\n";
    const fs::path t = "texture." + std::to_string(v);
    add(t / "b737_fuselage_t.dds", 5'592'528, DdsFill, seed++);   // 2048 x 2048 DXT5 with mip maps
    add(t / "b737_wing_t.dds", 5'592'528, DdsFill, seed++);
    add(t / "b737_tail_t.dds", 1'398'256, DdsFill, seed++);       // 1024 x 1024
    add(t / "b737_engine_t.dds", 1'398'256, DdsFill, seed++);
    add(t / "b737_misc_t.dds", 349'680, DdsFill, seed++);         // 512 x 512
    add(t / "thumbnail.jpg", 24'000 + 1000 * v, NoiseFill, seed++);
    add(t / "texture.cfg", 300, TextFill, seed++);
  }
  add("texture/b737_cockpit_t.dds", 22'369'776, DdsFill, seed++);  // 4096 x 4096 DXT5: the largest
  add("texture/b737_fuselage_b.dds", 5'592'528, DdsFill, seed++);
  for (int i = 0; i < 3; ++i) add("model/b737_" + std::to_string(i) + ".mdl", 6'000'000 + 1'500'000 * i, ModelFill, seed++);
  add("model/model.cfg", 400, TextFill, seed++);
  for (int i = 0; i < 12; ++i) add("sound/engine_" + std::to_string(i) + ".wav", 1'200'000 + 150'000 * i, NoiseFill, seed++);
  add("sound/sound.cfg", 20'000, TextFill, seed++);
  add("panel/panel.cfg", 30'000, TextFill, seed++);
  for (int i = 0; i < 6; ++i) add("panel/gauges_" + std::to_string(i) + ".cab", 900'000, NoiseFill, seed++);
  for (int i = 0; i < 60; ++i) add("panel/xml/gauge_" + std::to_string(i) + ".xml", 4'000 + 300 * i, TextFill, seed++);
  for (int i = 0; i < 30; ++i) add("effects/fx_" + std::to_string(i) + ".fx", 2'000 + 100 * i, TextFill, seed++);
  add("documents/manual.txt", 300'000, TextFill, seed++);
  add("b737_800.air", 9'000, ModelFill, seed++);
  std::ofstream(ac / "aircraft.cfg", std::ios::binary) << cfg;
  plan.files.push_back(ac / "aircraft.cfg");
  plan.total += cfg.size();
  return plan;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One thread, one member after another: read it whole and deflate it (level 9, window 15,
// memory level 8), as a plain sequential writer would.
double SequentialSeconds(const Plan& plan, std::uint64_t& packed) {
  packed = 0;
  const auto t0 = Clock::now();
  std::vector<unsigned char> out;
  for (const auto& f : plan.files) {
    const std::string data = ReadAll(f);
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    packed += zs.total_out;
    deflateEnd(&zs);
  }
  return Seconds(t0, Clock::now());
}

// Runs argv with stdin and stdout redirected (empty path: inherited); seconds, ok = exit 0.
double RunSeconds(std::vector<std::string> args, const fs::path& input, const fs::path& output, bool& ok) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!input.empty()) posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  if (!output.empty()) posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const auto t0 = Clock::now();
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  const double s = Seconds(t0, Clock::now());
  ok = rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return s;
}

double PigzSeconds(const fs::path& input, const fs::path& output, bool& ok) {
  return RunSeconds({"pigz", "-9", "-z", "-c"}, input, output, ok);
}

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  double sizeMb = 300;
  int rounds = 3;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size-mb") == 0 && i + 1 < argc) sizeMb = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    else {
      std::fprintf(stderr, "usage: bench_archive [--size-mb N] [--rounds N] [--keep]\n");
      return 2;
    }
  }
  const fs::path root = fs::temp_directory_path() / ("hb-bench-archive-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path ac = root / "Boeing 737-800";
  fs::create_directories(root / "out");

  Plan plan = MakeAircraft(ac, sizeMb / 300.0);
  // One concatenation of every member for pigz; writing it also warms the page cache.
  {
    std::ofstream cat(root / "all.bin", std::ios::binary);
    for (const auto& f : plan.files) cat << std::ifstream(f, std::ios::binary).rdbuf();
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("aircraft folder: %zu files, %.1f MB, largest member %.1f MB; %u cores; load average %s\n",
              plan.files.size(), plan.total / 1e6, plan.largest / 1e6, cores, load.c_str());

  // Ours first, while the process is still small, with the high-water mark reset before each
  // call. Ours and pigz alternate for a few rounds and the best of each counts: the machine
  // may be shared, and the best run is the one least disturbed.
  const std::string cfg = (ac / "aircraft.cfg").string();
  const std::string target = (root / "out").string() + "/";
  double ours = 1e30, pigz = 1e30;
  long hwm = 0, rssBefore = 0;
  bool hwmReset = false, pigzOk = false;
  std::uint64_t archiveBytes = 0;
  for (int round = 0; round < rounds; ++round) {
    malloc_trim(0);
    {
      std::ofstream clear("/proc/self/clear_refs");
      clear << "5";
      clear.flush();
      hwmReset = static_cast<bool>(clear);
    }
    rssBefore = std::max(rssBefore, StatusKb("VmRSS:"));
    const char* t = target.c_str();
    const auto t0 = Clock::now();
    const int rc = SVTCreateArchive(cfg.c_str(), &t, 0, -1, 0);
    const double s = Seconds(t0, Clock::now());
    hwm = std::max(hwm, StatusKb("VmHWM:"));
    if (rc != SVT_OK) {
      std::fprintf(stderr, "bench_archive: SVTCreateArchive returned %d\n", rc);
      return 1;
    }
    archiveBytes = fs::file_size(root / "out" / "Boeing_b737_800.svt");
    bool ok = false;
    const double p = PigzSeconds(root / "all.bin", root / "all.bin.zz", ok);
    pigzOk = pigzOk || ok;
    if (ok) pigz = std::min(pigz, p);
    ours = std::min(ours, s);
    std::printf("round %d: svt32 %.2f s, pigz %.2f s\n", round + 1, s, p);
    std::fflush(stdout);
  }

  std::uint64_t seqPacked = 0;
  const double seq = SequentialSeconds(plan, seqPacked);
  if (!pigzOk) std::fprintf(stderr, "bench_archive: pigz did not run (install it: scripts/setup)\n");

  const double seqRatio = seq / ours;
  const double pigzRatio = pigzOk ? ours / pigz : 0.0;
  const double peakMb = hwm / 1024.0;
  const double wantSeq = 0.7 * std::min<double>(cores, static_cast<double>(plan.files.size()));
  const double rssLimitMb = (archiveBytes + 2.0 * plan.largest) / (1024.0 * 1024.0) + 64;
  std::printf("sequential zlib: %.2f s (%.1f MB packed); svt32: %.2f s (%.1f MB archive); pigz -9 -z: %.2f s\n",
              seq, seqPacked / 1e6, ours, archiveBytes / 1e6, pigz);
  std::printf("targets: sequential_ratio >= %.2f %s; pigz_ratio <= 1.25 %s; peak_rss_mb <= %.0f %s%s (RSS before call %.0f MB)\n",
              wantSeq, seqRatio >= wantSeq ? "met" : "MISSED", pigzOk && pigzRatio <= 1.25 ? "met" : "MISSED",
              rssLimitMb, peakMb <= rssLimitMb ? "met" : "MISSED", hwmReset ? "" : " (high-water mark not reset)",
              rssBefore / 1024.0);

  // Reading back: the svt tool against pigz -d on the same unpacked bytes.
  const fs::path archive = root / "out" / "Boeing_b737_800.svt";
  double verify = 1e30, extract = 1e30, pigzNull = 1e30, pigzFile = 1e30;
  bool readOk = true;
  for (int round = 0; round < rounds; ++round) {
    bool ok = false;
    const double v = RunSeconds({SVT_TOOL, "verify", archive.string()}, "", "/dev/null", ok);
    readOk = readOk && ok;
    verify = std::min(verify, v);
    const double pn = RunSeconds({"pigz", "-d", "-c"}, root / "all.bin.zz", "/dev/null", ok);
    readOk = readOk && ok;
    pigzNull = std::min(pigzNull, pn);
    fs::remove_all(root / "x");
    const double e = RunSeconds({SVT_TOOL, "extract", archive.string(), (root / "x").string()}, "", "/dev/null", ok);
    readOk = readOk && ok;
    extract = std::min(extract, e);
    fs::remove(root / "all.out");
    const double pf = RunSeconds({"pigz", "-d", "-c"}, root / "all.bin.zz", root / "all.out", ok);
    readOk = readOk && ok;
    pigzFile = std::min(pigzFile, pf);
    std::printf("read round %d: svt verify %.3f s, pigz -d >/dev/null %.3f s; svt extract %.3f s, pigz -d >file %.3f s\n",
                round + 1, v, pn, e, pf);
    std::fflush(stdout);
  }
  if (!readOk) std::fprintf(stderr, "bench_archive: svt or pigz -d failed while reading back\n");
  double floorSeconds = 1e30;
  {
    const std::string bytes = ReadAll(root / "all.bin");
    for (int round = 0; round < rounds; ++round) {
      fs::remove(root / "floor.bin");
      const auto t0 = Clock::now();
      const int fd = ::open((root / "floor.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 8u << 20));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
      }
      floorSeconds = std::min(floorSeconds, Seconds(t0, Clock::now()));
    }
    fs::remove(root / "floor.bin");
  }
  std::printf("write + fsync of the unpacked bytes: %.3f s (sync_floor_ratio %.2f)\n", floorSeconds,
              floorSeconds / pigzFile);
  const double verifyRatio = readOk ? verify / pigzNull : 0.0;
  const double extractRatio = readOk ? extract / pigzFile : 0.0;
  std::printf("targets: verify_ratio <= 0.35 %s; extract_ratio <= 0.35 %s (%u cores)\n",
              readOk && verifyRatio <= 0.35 ? "met" : "MISSED", readOk && extractRatio <= 0.35 ? "met" : "MISSED",
              cores);

  if (!keep) fs::remove_all(root);
  std::printf("archive bytes=%llu seconds=%.3f sequential_ratio=%.2f pigz_ratio=%.2f peak_rss_mb=%.1f "
              "verify_ratio=%.2f extract_ratio=%.2f\n",
              static_cast<unsigned long long>(archiveBytes), ours, seqRatio, pigzRatio, peakMb, verifyRatio,
              extractRatio);
  return 0;
}
