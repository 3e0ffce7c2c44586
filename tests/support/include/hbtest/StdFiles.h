#pragma once
// Whole-file reads and writes for the tests that work in std::string paths and bytes.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace hbtest {

// Writes the bytes, creating the file's folder first.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace hbtest
