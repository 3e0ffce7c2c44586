#pragma once
// Inside of svt32: the archive writer behind the two C exports. No Qt.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "svt_members.h"

namespace hb::svt {

inline constexpr std::uint8_t kMagic[4] = {0x03, 'S', 'V', 'T'};
inline constexpr std::int32_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kRecordSize = 520;

// Name rule: "<atc_type>_<sim>[_<title>].svt", parts trimmed, then every character that
// cannot stand in a file name (/ \ : * ? " < > |, control characters) becomes '_'.
std::string BuildArchiveName(std::string_view atcType, std::string_view sim,
                             const std::string* title);

// Folder part of a target path on this platform: up to and including the last delimiter.
std::string TargetFolderPart(std::string_view target);

struct CreateResult {
  std::int32_t code = 0;
};

// The whole create/name-only call; failures without a result code throw, and the C boundary
// turns them into 0 with their message in LastError().
CreateResult CreateArchive(const char* cfgFileName, const char** target, std::int32_t mode,
                           std::int32_t textureIndex, std::int32_t nameOnly);

// Message of the last create call that ended without a result code (for tools and logs).
const std::string& LastError();

// Entries of the archived folder the last create call left out, and why (links whose targets
// lie outside it, FIFOs, devices, dangling links, link loops).
const std::vector<Skipped>& SkippedEntries();

// Knobs for tests and benchmarks. 0 threads = one per core. The bytes written never depend
// on the thread count; the block size (members larger than it are compressed as blocks that
// run in parallel, still one zlib stream) does change them, so it stays fixed in production.
void SetThreadCount(unsigned threads);
void SetBlockSizeForTesting(std::size_t bytes);  // 0 = default
// Makes the archive write fail once this many bytes have gone to the temporary file, as a full
// disk would (root refuses nothing through permission bits). nullopt = off.
void SetWriteLimitForTesting(std::optional<std::uint64_t> bytes);

}  // namespace hb::svt
