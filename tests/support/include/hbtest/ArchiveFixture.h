#pragma once
// Temporary folders, files and hand-made archives for the archive tests.
#ifndef _WIN32
#include <unistd.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hbtest/TempDir.h"

namespace fx {

namespace fs = std::filesystem;

// The shared temporary folder, with std::filesystem paths as these tests use them.
class TempDir : public hbtest::TempDir {
 public:
  TempDir() : hbtest::TempDir("hb-archive") {}
  fs::path path() const { return hbtest::TempDir::path(); }
  std::string str() const { return hbtest::TempDir::path(); }
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every regular file below `root`, relative with '/', sorted.
inline std::vector<std::string> ListTree(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink() || !it->is_directory()) out.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Bytes that compress somewhat, like texture data, with some incompressible stretches.
inline std::string MixedBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const bool noisy = (i / 4096) % 5 == 0;
    s[i] = static_cast<char>(noisy ? rng() : (i * 7 / 64) % 251 + (rng() % 4));
  }
  return s;
}

inline std::string Zlib(const std::string& data, int level = 9) {
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), level);
  out.resize(len);
  return out;
}

// Hand-made archive bytes, for readers facing what the library never writes.
class ArchiveBuilder {
 public:
  explicit ArchiveBuilder(std::int32_t mode = 0, std::int32_t version = 1) : mode_(mode), version_(version) {}
  ArchiveBuilder& Member(const std::string& folder, const std::string& name, const std::string& data) {
    return Raw(folder, name, Zlib(data));
  }
  ArchiveBuilder& Raw(const std::string& folder, const std::string& name, const std::string& packed,
                      std::optional<std::int64_t> packedSize = std::nullopt) {
    std::string rec(520, '\0');
    rec[0] = static_cast<char>(name.size());
    std::memcpy(rec.data() + 1, name.data(), std::min<std::size_t>(name.size(), 255));
    rec[256] = static_cast<char>(folder.size());
    std::memcpy(rec.data() + 257, folder.data(), std::min<std::size_t>(folder.size(), 255));
    const auto ps = static_cast<std::uint64_t>(packedSize ? *packedSize : static_cast<std::int64_t>(packed.size()));
    for (int i = 0; i < 8; ++i) rec[512 + i] = static_cast<char>(ps >> (8 * i));
    body_ += rec + packed;
    ++count_;
    return *this;
  }
  ArchiveBuilder& Count(std::int32_t c) {
    countOverride_ = c;
    return *this;
  }
  std::string Bytes() const {
    std::string h = std::string("\x03SVT", 4);
    auto le = [&](std::int32_t v) {
      for (int i = 0; i < 4; ++i) h += static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
    };
    le(version_);
    le(mode_);
    le(countOverride_ >= -1000000 ? countOverride_ : count_);
    return h + body_;
  }

 private:
  std::int32_t mode_, version_;
  std::int32_t count_ = 0;
  std::int32_t countOverride_ = -2000000;
  std::string body_;
};

}  // namespace fx
