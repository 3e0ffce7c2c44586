#pragma once
// Writes synthetic simulator folders for tests, benchmarks and the sample fleet: aircraft
// folders with aircraft.cfg files, texture folders with real JPEG thumbnails, the quirks real
// installations have, and an airlines.cfg.
#include <QByteArray>
#include <string>
#include <utility>
#include <vector>

namespace hb::fleet {

// ---- One aircraft, exactly as a test wants it ------------------------------------------------

enum class Thumb {
  Jpeg,       // a real JPEG of width x height
  Truncated,  // a real JPEG cut off in its scan data
  Garbage,    // bytes that are no picture
  Png,        // a PNG picture under a .jpg name
  Empty,      // a file of zero bytes
};

struct ThumbFile {
  std::string path;  // relative to the aircraft folder, e.g. "texture.Red/thumbnail.jpg"
  Thumb kind = Thumb::Jpeg;
  int width = 256;
  int height = 128;
};

struct AircraftFolder {
  std::string cfgName = "aircraft.cfg";
  std::string cfgText;  // written byte for byte
  std::vector<ThumbFile> thumbnails;
  std::vector<std::string> folders;  // more folders to create (texture folders without picture)
};

using Keys = std::vector<std::pair<std::string, std::string>>;
struct Section {
  std::string name;  // "General", "fltsim.0", ...
  Keys keys;         // written as key=value, in this order
};
// The text of an aircraft.cfg: each section's header and keys, lines ended by lineEnd.
std::string CfgText(const std::vector<Section>& sections, const std::string& lineEnd = "\r\n");

// Creates folder (and parents) and writes the aircraft's files into it.
void WriteAircraft(const std::string& folder, const AircraftFolder& aircraft);

// A JPEG of the given size; the same seed gives the same bytes. Thread-safe.
QByteArray MakeJpeg(int width, int height, int seed, int quality = 85);

// ---- A whole fleet -------------------------------------------------------------------------

struct ThumbMix {
  int percent = 100;
  int width = 256;  // 0: the variation has no thumbnail (its texture folder still exists)
  int height = 128;
};

struct Options {
  std::string folder;  // the simulator folder to write (created); name it as Dir0
  int aircraft = 20;   // regular aircraft folders
  int variations = 5;  // [fltsim.N] sections in each regular aircraft.cfg
  std::vector<ThumbMix> thumbnails = {{80, 256, 128}, {20, 0, 0}};
  // Regular aircraft: file and folder names in mixed letter case, Windows-1252 and quoted
  // values, comments, LF and CR LF files. Never changes the number of variations.
  bool mixedCase = true;
  // Adds the folder SimObjects/Quirks with the odd cases (see Generate).
  bool quirks = true;
  bool airlines = true;
  unsigned seed = 1;
  int threads = 0;  // 0: one per core
};

struct Result {
  std::string simFolder;                         // Options::folder with a trailing '/'
  std::string airlinesFile;                      // empty without airlines
  std::vector<std::string> cfgFiles;             // every aircraft.cfg written, regular ones first
  std::vector<std::string> thumbnailFiles;       // every valid JPEG thumbnail written
  std::vector<std::string> otherThumbnailFiles;  // truncated, garbage, PNG, empty ones
  int variations = 0;                            // variation sections a build reaches
  int regularVariations = 0;                     // of them, in the regular aircraft
};

// What Generate writes at most: aircraft, and variations over all regular aircraft. No test or
// benchmark comes near it; a mistyped count past it is refused before anything is made.
inline constexpr long long kMaxVariations = 1'000'000;

// Regular aircraft i lives in SimObjects/Airplanes/<type>_<i>, its variation j in the texture
// folder of value "Livery<j>"; 12 manufacturers, and files of the same type and model in
// different folders (they merge into one aircraft). The quirks folder holds: two files of one
// aircraft in other letter case with different categories, a gap in the numbering, a section
// header without keys, a file without [General], blank and missing atc_type, blank and padded
// texture values, quoted values with inner quotes and '&', nested aircraft folders, corrupt
// thumbnails (truncated, garbage, PNG, empty), a first section fltsim.1, a symbolic link back
// up the tree (a loop), and files with LF, mixed and no final line end. Throws
// std::invalid_argument, having made nothing, for more than kMaxVariations aircraft or
// variations in all.
Result Generate(const Options& options);

// The AI-traffic fleet the benchmarks share: 2,000 aircraft x 10 variations, thumbnails 20 % at
// 1024 x 512, 60 % at 256 x 128, 20 % missing, no quirk folder.
Options BenchmarkFleet(const std::string& folder);

}  // namespace hb::fleet
