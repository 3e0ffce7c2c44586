#pragma once
// What an archive of an aircraft holds, shared by svt32, the svt tool and the window's backup
// check: the aircraft.cfg a call names, the member files below its folder, the entries left out
// and why, and the temporary files the archive tools write beside their results (never members,
// and removed only when provably left by a writer that is gone). No Qt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/textcodec.h"

namespace hb::svt {

inline constexpr std::size_t kMaxString = 255;  // a member record's name and folder fields

// An entry of the archived folder that is not packed, and why.
struct Skipped {
  std::string path;
  std::string why;
};

// The aircraft.cfg of a call and what the name rule and the member folder need of it.
struct Source {
  std::int32_t code = 0;  // SVT_OK, or the refusal (10, 12, 13)
  std::int32_t mode = 0;
  std::string cfgPath;              // as spelled on disk, absolute
  std::string atcType, sim, title;  // file-name text of this platform
  std::string textureRaw;  // mode 1: the variation's texture value, trimmed, as in the file
  hb::text::Encoding encoding = hb::text::Encoding::Windows1252;
};
Source ReadSource(const char* cfgFileName, std::int32_t mode, std::int32_t textureIndex);

struct Collection {
  std::string aircraftFolder;      // the folder of the aircraft.cfg, with its delimiter
  std::vector<std::string> paths;  // member files, in member order
  std::vector<Skipped> skipped;    // entries left out (links out of the folder, FIFOs, ...)
  // A member whose name or relative folder does not fit its 255-byte field, named: an archive
  // of this folder cannot be written (a cut name would file it under another path).
  std::string problem;
};
// The members of a create call for `source` (code SVT_OK).
Collection CollectMembers(const Source& source);

// Member files below `folder`: subfolders first, depth first, each level in NTFS listing order;
// a folder reached twice (links) is not entered again. Left out, into *skipped: a link whose
// target lies outside `folder`, anything that cannot be read as a file (a FIFO, device or
// socket, a link that leads nowhere or loops), and the archive tools' own temporary files.
void CollectFiles(const std::string& folder, std::vector<std::string>& list,
                  std::vector<Skipped>* skipped = nullptr);

// Temporary files. The archive writer's: ".<archive>.svt32-<pid>-<n>-<tick>.tmp", locked while
// written. Extraction's: ".<file>.svt-part-<pid>-<start>-<member>-<attempt>-<check>", locked while
// written; <start> names the writing process's start (ProcessStartTime) and <check> is a check
// value of the rest of the name, so a user's file of a similar name is never taken for one.
bool IsCreateTemporaryName(std::string_view name);
std::string ExtractTemporaryName(std::string_view file, int pid, std::uint64_t start,
                                 std::size_t member, int attempt);
bool IsExtractTemporaryName(std::string_view name);

// The file at `path` is a regular file that is empty or begins as the archive writer begins an
// archive (magic, version 1, mode 0 or 1).
bool BeginsAsAnArchive(const std::string& path);

// Removes the temporaries in the folder open as `dirFd` (listed through `folderPath`) that are
// provably left by a writer that is gone: the name is one of ours, nobody holds its lock, and
// an archive temporary is empty or begins as the writer begins an archive, an extraction
// temporary's process no longer runs. Everything else stays, a user's file above all.
void RemoveStaleTemporaries(const std::string& folderPath, int dirFd);

}  // namespace hb::svt
