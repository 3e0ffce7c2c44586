// Fuzzes the archive reader: header, records, zlib streams and the extraction path rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/svt_reader.h"

namespace {

void CheckComponents(const hb::svtread::MemberInfo& m) {
  const auto parts = hb::svtread::SafeComponents(m.folder, m.name, nullptr);
  if (!parts) return;
  if (parts->empty()) __builtin_trap();
  for (const auto& c : *parts) {
    if (c.empty() || c == "." || c == ".." || c.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
      __builtin_trap();
    }
  }
  const std::string& first = parts->front();
  if (first.size() >= 2 && first[1] == ':' && ((first[0] | 0x20) >= 'a' && (first[0] | 0x20) <= 'z')) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hb::svtread::MemorySource src(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    hb::svtread::Reader reader(src);
    hb::svtread::MemberInfo m;
    while (reader.Next(m)) {
      if (m.dataOffset + static_cast<std::uint64_t>(m.packedSize) > size) __builtin_trap();
      CheckComponents(m);
      try {
        std::uint64_t seen = 0;
        const std::uint64_t out = reader.Inflate(m, [&](const char*, std::size_t n) { seen += n; }, 1 << 20);
        if (out != seen || out > (1 << 20)) __builtin_trap();
      } catch (const hb::svtread::TooLarge&) {
      }
    }
    (void)reader.TrailingBytes();
  } catch (const hb::svtread::ReadError& e) {
    if (e.offset() > size) __builtin_trap();
  }
  return 0;
}
