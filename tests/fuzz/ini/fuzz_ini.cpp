// Arbitrary bytes as an INI file: every read must hold its invariants, and writing a key must
// change nothing but that key's value (or, for a new key, only insert).
//
// Input: byte 0 picks a section, byte 1 a key, byte 2 the length of the new value, then the
// value's bytes, then the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "text/inifile.h"

namespace fs = std::filesystem;
using hb::ini::IniFile;

namespace {

#define CHECK(cond)                                                        \
  do {                                                                     \
    if (!(cond)) {                                                         \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      abort();                                                             \
    }                                                                      \
  } while (0)

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

const std::string& TempPath() {
  static const std::string path = [] {
    const fs::path dir = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return (dir / ("hb_fuzz_ini_" + std::to_string(::getpid()) + ".cfg")).string();
  }();
  static const bool cleanup = std::atexit([] { ::unlink(TempPath().c_str()); }) == 0;
  (void)cleanup;
  return path;
}

void Put(const std::string& bytes) {
  std::ofstream(TempPath(), std::ios::binary | std::ios::trunc) << bytes;
}

// Candidate section names: whatever stands between "[" and "]", plus the usual ones.
std::vector<std::string> SectionNames(const std::string& bytes) {
  std::vector<std::string> names = {"General", "fltsim.0", ""};
  std::size_t p = 0;
  while (names.size() < 64 && (p = bytes.find('[', p)) != std::string::npos) {
    const std::size_t close = bytes.find_first_of("]\r\n", p + 1);
    if (close == std::string::npos) break;
    if (bytes[close] == ']') names.push_back(Trim(std::string_view(bytes).substr(p + 1, close - p - 1)));
    p = close;
  }
  return names;
}

// (lower section, lower key) -> value, for every listed key of every candidate section.
using Values = std::map<std::pair<std::string, std::string>, std::string>;

Values ReadAll(const IniFile& ini, const std::vector<std::string>& sections) {
  Values out;
  for (const std::string& s : sections) {
    const std::vector<std::string> keys = ini.ReadSectionKeys(s);
    CHECK(ini.SectionExists(s) == !keys.empty());
    std::size_t used = 0;
    for (const std::string& k : keys) {
      used += k.size() + 1;
      CHECK(!k.empty());
      CHECK(k.find_first_of("\r\n=") == std::string::npos);
      CHECK(ini.ValueExists(s, k));
      const std::string v = ini.ReadString(s, k, "\n");
      CHECK(v.size() <= 2047);
      CHECK(v.find_first_of("\r\n") == std::string::npos);
      // The whole value begins with what the cut read gives, and is cut only past 2,047 bytes.
      const std::string whole = ini.ReadWholeString(s, k, "\n");
      CHECK(whole.compare(0, v.size(), v) == 0);
      CHECK(whole.size() <= 2047 ? whole == v : v.size() >= 2044);
      ini.ReadInteger(s, k, 0);
      ini.ReadBool(s, k, false);
      out.emplace(std::pair{Lower(s), Lower(k)}, v);  // first listed of a name wins, as reading does
    }
    CHECK(used <= 16384);
    CHECK(!ini.ValueExists(s, "hb\nnever"));
    CHECK(ini.ReadString(s, "hb\nnever", "def") == "def");
  }
  return out;
}

// Every value except that of (section, key) reads the same as before.
void SameOthers(const Values& before, const Values& after, const std::string& section,
                const std::string& key) {
  for (const auto& [name, value] : before) {
    if (name.first == Lower(section) && name.second == Lower(key)) continue;
    const auto it = after.find(name);
    CHECK(it != after.end());
    CHECK(it->second == value);
  }
}

// `after` differs from `before` only inside one line, after that line's first "=".
bool IsValueEdit(const std::string& before, const std::string& after) {
  if (before == after) return true;
  const std::size_t n = std::min(before.size(), after.size());
  std::size_t p = 0;
  while (p < n && before[p] == after[p]) ++p;
  std::size_t sfx = 0;
  while (sfx < n - p && before[before.size() - 1 - sfx] == after[after.size() - 1 - sfx]) ++sfx;
  const std::string_view oldPart = std::string_view(before).substr(p, before.size() - sfx - p);
  const std::string_view newPart = std::string_view(after).substr(p, after.size() - sfx - p);
  if (oldPart.find_first_of("\r\n") != std::string_view::npos) return false;
  if (newPart.find_first_of("\r\n") != std::string_view::npos) return false;
  const std::size_t lineEnd = before.find_last_of("\r\n", p == 0 ? 0 : p - 1);
  const std::size_t lineStart = (p == 0 || lineEnd == std::string::npos) ? 0 : lineEnd + 1;
  const std::size_t eq = before.find('=', lineStart);
  return eq != std::string::npos && eq < p;
}

// `after` is `before` with one run of bytes inserted.
bool IsInsertion(const std::string& before, const std::string& after) {
  if (after.size() < before.size()) return false;
  std::size_t p = 0;
  while (p < before.size() && before[p] == after[p]) ++p;
  return after.compare(after.size() - (before.size() - p), std::string::npos, before, p) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 1 << 16) return 0;
  const std::size_t pickSection = data[0], pickKey = data[1];
  const std::size_t valueLen = std::min<std::size_t>(data[2], size - 3);
  std::string value(reinterpret_cast<const char*>(data + 3), valueLen);
  const std::string file(reinterpret_cast<const char*>(data + 3 + valueLen), size - 3 - valueLen);
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = '_';
  }
  value = Trim(value);  // reading trims, so only a trimmed value can read back as written

  Put(file);
  IniFile ini(TempPath());
  CHECK(ini.bytes() == file);
  ini.encoding();
  const std::vector<std::string> sections = SectionNames(file);
  const Values before = ReadAll(ini, sections);

  // A line break in a value is refused and nothing is written.
  try {
    ini.WriteString("General", "atc_type", "a\nb");
    CHECK(false);
  } catch (const std::invalid_argument&) {
  }
  CHECK(ini.bytes() == file);

  // Replace a present key's value, then put the old value back: the file must be as it was.
  std::vector<std::pair<std::string, std::string>> present;
  for (const std::string& s : sections) {
    for (const std::string& k : ini.ReadSectionKeys(s)) present.emplace_back(s, k);
  }
  if (!present.empty()) {
    const auto& [s, k] = present[(pickSection * 256 + pickKey) % present.size()];
    const std::string old = ini.ReadString(s, k, "");
    ini.WriteString(s, k, value);
    const IniFile fresh(TempPath());
    CHECK(fresh.bytes() == ini.bytes());
    CHECK(IsValueEdit(file, fresh.bytes()));
    CHECK(fresh.ReadString(s, k, "\n") == value);
    SameOthers(before, ReadAll(fresh, sections), s, k);
    // A cut value cannot be put back; a value that had to be quoted leaves the quotes behind;
    // an emptied value no longer shows whether it stood before or after trailing blanks.
    if (old.size() < 2047 && !value.empty() &&
        !(value.size() >= 2 && value.front() == '"' && value.back() == '"')) {
      ini.WriteString(s, k, old);
      CHECK(ini.bytes() == file);
      std::ifstream in(TempPath(), std::ios::binary);
      CHECK(std::string(std::istreambuf_iterator<char>(in), {}) == file);
    }
  }

  // A new key (and perhaps a new section) is only an insertion.
  Put(file);
  IniFile adding(TempPath());
  const std::string& s = sections[pickSection % sections.size()];
  const std::string newKey = "hbFuzzKey";
  const bool existed = adding.ReadString(s, newKey, "\n") != "\n";
  try {
    adding.WriteString(s, newKey, value);
    const std::string& after = adding.bytes();
    CHECK(existed || IsInsertion(file, after));
    const IniFile fresh(TempPath());
    CHECK(fresh.bytes() == after);
    CHECK(fresh.ReadString(s, newKey, "\n") == value);
    SameOthers(before, ReadAll(fresh, sections), s, newKey);
  } catch (const std::invalid_argument&) {
    // A name that could not be read back is refused: the file stays.
    CHECK(adding.bytes() == file);
  }
  return 0;
}
