#include "text/inifile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "files/files.h"
#include "text/inilines.h"

namespace hb::ini {

namespace {

constexpr std::size_t kValueLimit = 2047;     // a 2,048-byte buffer less its terminator
constexpr std::size_t kListingLimit = 16384;  // names plus one terminator each

bool IsBlank(unsigned char c) { return c <= 32; }

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool IsQuoted(std::string_view raw) { return raw.size() >= 2 && raw.front() == '"' && raw.back() == '"'; }

// Size, modification time (ns) and existence, to see whether the file changed on disk.
struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  std::int64_t mtime = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  namespace fs = std::filesystem;
  FileStamp st;
  std::error_code ec;
  const fs::path native = hb::files::FsPath(path);
  const fs::file_status status = fs::status(native, ec);
  if (ec || !fs::exists(status)) return st;
  st.exists = true;
  if (fs::is_regular_file(status)) {
    st.size = fs::file_size(native, ec);
    if (ec) st.size = 0;
    const auto t = fs::last_write_time(native, ec);
    if (!ec) {
      st.mtime = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }
  }
  return st;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string FoldedName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
  return out;
}

struct IniFile::Impl {
  struct Key {
    std::size_t nameOff, nameLen;
    std::size_t valOff, valLen;  // the value as it stands, blanks around removed, quotes kept
  };
  struct Section {
    std::size_t nameOff, nameLen;
    std::size_t firstKey, keyCount;  // into keys: a section's keys are contiguous
    // End of the content of the section's last non-blank line and the length of that
    // line's line end: a new key goes right after it.
    std::size_t anchorEnd, anchorEol;
  };

  std::string bytes;
  std::vector<Key> keys;
  std::vector<Section> sections;
  // Lower-case name -> first section of that name: the catalogue asks for every fltsim.N
  // section of files holding a hundred of them.
  std::unordered_map<std::string, std::size_t> byName;
  hb::text::Encoding encoding = hb::text::Encoding::Windows1252;
  bool readOk = false;
  FileStamp stamp;

  std::string_view view(std::size_t off, std::size_t len) const {
    return std::string_view(bytes).substr(off, len);
  }
  std::string_view nameOf(const Section& s) const { return view(s.nameOff, s.nameLen); }
  std::string_view nameOf(const Key& k) const { return view(k.nameOff, k.nameLen); }
  std::string_view rawValueOf(const Key& k) const { return view(k.valOff, k.valLen); }

  void Index();
  void Load(const std::string& path);

  const Section* FindSection(std::string_view name) const {
    const auto it = byName.find(FoldedName(name));
    return it == byName.end() ? nullptr : &sections[it->second];
  }
  const Key* FindKey(const Section& s, std::string_view name) const {
    for (std::size_t i = s.firstKey; i < s.firstKey + s.keyCount; ++i) {
      if (SameName(nameOf(keys[i]), name)) return &keys[i];
    }
    return nullptr;
  }
  // Calls f(key) for each key of the listing (file order, within the byte limit); stops when
  // f returns true and returns true then.
  template <class F>
  bool ForListing(const Section& s, F&& f) const {
    std::size_t used = 0;
    for (std::size_t i = s.firstKey; i < s.firstKey + s.keyCount; ++i) {
      used += keys[i].nameLen + 1;
      if (used > kListingLimit) return false;
      if (f(keys[i])) return true;
    }
    return false;
  }
  bool Listed(const Section& s, std::string_view key) const {
    return ForListing(s, [&](const Key& k) { return SameName(nameOf(k), key); });
  }
  std::string ValueOf(const Key& k, bool whole = false) const {
    std::string_view v = rawValueOf(k);
    if (IsQuoted(v)) v = v.substr(1, v.size() - 2);
    if (!whole && v.size() > kValueLimit) {
      std::size_t cut = kValueLimit;
      if (encoding == hb::text::Encoding::Utf8) {
        // Back off to the start of the character the cut falls into.
        while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
      }
      v = v.substr(0, cut);
    }
    return std::string(v);
  }
  // The line end new lines get: that of the line they follow, else the file's first, else CR LF.
  std::string_view LineEnd(std::size_t at, std::size_t len) const {
    if (len > 0) return view(at, len);
    const std::size_t p = bytes.find_first_of("\r\n");
    if (p == std::string::npos) return "\r\n";
    if (bytes[p] == '\r' && p + 1 < bytes.size() && bytes[p + 1] == '\n') return view(p, 2);
    return view(p, 1);
  }
};

// One pass over the bytes: every line is looked at once, nothing is copied.
void IniFile::Impl::Index() {
  keys.clear();
  sections.clear();
  byName.clear();
  Section* cur = nullptr;
  ForEachLine(bytes, [&](const IniLine& l) {
    switch (l.kind) {
      case IniLine::Kind::Blank:
        return;
      case IniLine::Kind::Section:
        byName.emplace(FoldedName(view(l.nameOff, l.nameLen)), sections.size());
        sections.push_back(Section{l.nameOff, l.nameLen, keys.size(), 0, l.contentEnd, l.eol});
        cur = &sections.back();
        return;
      default:
        break;
    }
    if (cur) {
      cur->anchorEnd = l.contentEnd;
      cur->anchorEol = l.eol;
    }
    // A "[" line without "]" is a comment, no key: writing a "]" into its value would turn it
    // into a header.
    if (l.kind != IniLine::Kind::Key || !cur) return;
    keys.push_back(Key{l.nameOff, l.nameLen, l.valueOff, l.valueLen});
    ++cur->keyCount;
  });
}

IniFile::IniFile(std::string path, ReloadMode reload)
    : path_(std::move(path)), reload_(reload), impl_(std::make_shared<Impl>()) {
  Reload();
}

// The stamp is taken before reading: a change during the read shows as a change next time.
void IniFile::Impl::Load(const std::string& path) {
  stamp = StampOf(path);
  std::optional<std::string> data = stamp.exists ? hb::files::ReadFile(path) : std::nullopt;
  readOk = data.has_value();
  bytes = data ? std::move(*data) : std::string();
  encoding = hb::text::DetectEncoding(bytes);
  Index();
}

void IniFile::Reload() { impl_->Load(path_); }

void IniFile::ensureFresh() const {
  if (reload_ != ReloadMode::OnChange) return;
  if (StampOf(path_) != impl_->stamp) impl_->Load(path_);
}

hb::text::Encoding IniFile::encoding() const {
  ensureFresh();
  return impl_->encoding;
}

const std::string& IniFile::bytes() const {
  ensureFresh();
  return impl_->bytes;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  ensureFresh();
  const Impl& im = *impl_;
  if (const Impl::Section* s = im.FindSection(section)) {
    if (const Impl::Key* k = im.FindKey(*s, key)) return im.ValueOf(*k);
  }
  return std::string(def);
}

std::string IniFile::ReadWholeString(std::string_view section, std::string_view key,
                                     std::string_view def) const {
  ensureFresh();
  const Impl& im = *impl_;
  if (const Impl::Section* s = im.FindSection(section)) {
    if (const Impl::Key* k = im.FindKey(*s, key)) return im.ValueOf(*k, true);
  }
  return std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  int v = 0;
  return ParseProfileInteger(ReadString(section, key, ""), v) ? v : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::SectionExists(std::string_view section) const {
  ensureFresh();
  const Impl& im = *impl_;
  const Impl::Section* s = im.FindSection(section);
  return s && im.ForListing(*s, [](const Impl::Key&) { return true; });
}

std::vector<std::string> IniFile::ReadSectionKeys(std::string_view section) const {
  ensureFresh();
  const Impl& im = *impl_;
  std::vector<std::string> out;
  if (const Impl::Section* s = im.FindSection(section)) {
    im.ForListing(*s, [&](const Impl::Key& k) {
      out.emplace_back(im.nameOf(k));
      return false;
    });
  }
  return out;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  ensureFresh();
  const Impl& im = *impl_;
  const Impl::Section* s = im.FindSection(section);
  return s && im.Listed(*s, key);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  WriteValues(section, {{std::string(key), std::string(value)}}, false);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

namespace {

void CheckSectionName(std::string_view name) {
  if (Trim(name).size() != name.size() || name.empty() || HasLineBreak(name) ||
      name.find(']') != std::string_view::npos) {
    throw std::invalid_argument("INI section name cannot be written: \"" + std::string(name) + "\"");
  }
}

void CheckKeyName(std::string_view name) {
  if (Trim(name).size() != name.size() || name.empty() || HasLineBreak(name) ||
      name.find('=') != std::string_view::npos || name.front() == ';' || name.front() == '[' ||
      name.starts_with("//")) {
    throw std::invalid_argument("INI key name cannot be written: \"" + std::string(name) + "\"");
  }
}

// The bytes that stand for a value: quoted when the old value was, and when the value itself
// begins and ends with a quote (reading would drop that pair otherwise).
std::string Stored(std::string_view value, bool wasQuoted) {
  if (wasQuoted || IsQuoted(value)) return "\"" + std::string(value) + "\"";
  return std::string(value);
}

}  // namespace

int IniFile::WriteValues(std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& values,
                         bool onlyExisting) {
  for (const auto& [key, value] : values) {
    if (HasLineBreak(value)) {
      throw std::invalid_argument("INI value of \"" + key + "\" holds a line break");
    }
  }
  // Edit what is on disk now, not an older snapshot, so another writer's change survives.
  if (StampOf(path_) != impl_->stamp) impl_->Load(path_);
  if (!impl_->readOk && impl_->stamp.exists) {
    throw hb::files::WriteError(path_, "the file cannot be read, so it is not replaced");
  }

  Impl next = *impl_;
  int written = 0;
  for (const auto& [key, value] : values) {
    const Impl::Section* s = next.FindSection(section);
    if (onlyExisting && !(s && next.Listed(*s, key))) continue;
    ++written;
    const Impl::Key* k = s ? next.FindKey(*s, key) : nullptr;
    if (k) {
      const std::string stored = Stored(value, IsQuoted(next.rawValueOf(*k)));
      if (stored == next.rawValueOf(*k)) continue;
      next.bytes.replace(k->valOff, k->valLen, stored);
    } else if (s) {
      CheckKeyName(key);
      const std::string eol(next.LineEnd(s->anchorEnd, s->anchorEol));
      std::string line = s->anchorEol == 0 ? eol : std::string();
      line += key + "=" + Stored(value, false) + eol;
      next.bytes.insert(s->anchorEnd + s->anchorEol, line);
    } else {
      CheckSectionName(section);
      CheckKeyName(key);
      const std::string eol(next.LineEnd(0, 0));
      std::string text;
      if (!next.bytes.empty() && next.bytes.back() != '\n' && next.bytes.back() != '\r') text = eol;
      text += "[" + std::string(section) + "]" + eol + key + "=" + Stored(value, false) + eol;
      next.bytes += text;
    }
    next.Index();
  }
  if (next.bytes == impl_->bytes) return written;

  hb::files::AtomicWriteFile(path_, next.bytes);  // throws WriteError; nothing changed here then
  next.readOk = true;
  next.encoding = hb::text::DetectEncoding(next.bytes);
  next.stamp = StampOf(path_);
  *impl_ = std::move(next);
  return written;
}

bool ParseProfileInteger(std::string_view text, int& out) {
  const std::string_view t = Trim(text);
  bool neg = false;
  bool hex = false;
  std::string_view digits;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    hex = true;
    digits = t.substr(2);
  } else {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i < t.size() && t[i] == '$') {
      hex = true;
      ++i;
    }
    digits = t.substr(i);
  }
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (const char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    v = v * (hex ? 16 : 10) + d;
    if (v > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hex is read as 32 bits, as the profile readers do: FFFFFFFF is -1.
    std::uint32_t u = static_cast<std::uint32_t>(v);
    if (neg) u = 0u - u;
    out = static_cast<std::int32_t>(u);
    return true;
  }
  if (v > (neg ? 2147483648ull : 2147483647ull)) return false;
  out = neg ? static_cast<int>(-static_cast<std::int64_t>(v)) : static_cast<int>(v);
  return true;
}

}  // namespace hb::ini
