#include "hb/CfgSections.h"

namespace hb::check {
namespace {

bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string Value(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (v.size() > 2047) v = v.substr(0, 2047);
  return std::string(v);
}

}  // namespace

// Line rules as hb::ini::IniFile reads them: CR, LF or CR LF end a line; blanks around a line
// are ignored; "[name]" starts a section; ";" and "//" lines are comments; a key needs "="
// and a name before it.
std::vector<CfgSection> ScanSections(std::string_view b) {
  std::vector<CfgSection> out;
  const std::size_t n = b.size();
  std::size_t pos = 0, lineNo = 0;
  CfgSection* cur = nullptr;
  while (pos < n) {
    ++lineNo;
    const std::size_t lineStart = pos;
    while (pos < n && b[pos] != '\r' && b[pos] != '\n') ++pos;
    const std::size_t contentEnd = pos;
    if (pos < n) pos += (b[pos] == '\r' && pos + 1 < n && b[pos + 1] == '\n') ? 2 : 1;
    std::size_t s = lineStart, e = contentEnd;
    while (s < e && Blank(b[s])) ++s;
    while (e > s && Blank(b[e - 1])) --e;
    if (s == e) continue;
    if (b[s] == '[') {
      std::size_t close = s + 1;
      while (close < e && b[close] != ']') ++close;
      if (close < e) {
        std::size_t ns = s + 1, ne = close;
        while (ns < ne && Blank(b[ns])) ++ns;
        while (ne > ns && Blank(b[ne - 1])) --ne;
        CfgSection& sec = out.emplace_back();
        sec.line = lineNo;
        sec.lineStart = lineStart;
        sec.lineEnd = contentEnd;
        sec.nameOff = ns;
        sec.nameLen = ne - ns;
        cur = &sec;
        continue;
      }
    }
    if (b[s] == '[' || b[s] == ';' || (b[s] == '/' && s + 1 < e && b[s + 1] == '/')) continue;
    if (!cur) continue;
    std::size_t eq = s;
    while (eq < e && b[eq] != '=') ++eq;
    if (eq == e) continue;
    std::size_t ke = eq;
    while (ke > s && Blank(b[ke - 1])) --ke;
    if (ke == s) continue;
    std::size_t vs = eq + 1;
    while (vs < e && Blank(b[vs])) ++vs;
    const std::string_view key = b.substr(s, ke - s);
    const std::string_view value = vs < e ? b.substr(vs, e - vs) : std::string_view();
    ++cur->keyCount;
    if (!cur->title && SameName(key, "title")) cur->title = Value(value);
    else if (!cur->texture && SameName(key, "texture")) cur->texture = Value(value);
    else if (!cur->model && SameName(key, "model")) cur->model = Value(value);
  }
  return out;
}

long long FltsimNumber(std::string_view name, bool* canonical) {
  constexpr std::string_view prefix = "fltsim.";
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 9) return -1;
  if (!SameName(name.substr(0, prefix.size()), prefix)) return -1;
  long long v = 0;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  if (canonical) *canonical = name.size() == prefix.size() + 1 || name[prefix.size()] != '0';
  return v;
}

}  // namespace hb::check
