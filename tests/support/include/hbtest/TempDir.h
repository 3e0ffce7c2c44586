#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <filesystem>
#include <random>
#include <string>

namespace hbtest {

class TempDir {
 public:
  explicit TempDir(const char* prefix = "hbtest") {
    // create_directory refuses a name that is taken, as mkdtemp does; it exists on Windows too.
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto dir = base / (std::string(prefix) + "-" + std::to_string(rd()));
      std::error_code ec;
      if (std::filesystem::create_directory(dir, ec)) path_ = dir.string();
    }
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace hbtest
