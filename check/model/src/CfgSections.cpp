#include "check/CfgSections.h"

#include "text/inilines.h"

namespace hb::check {
namespace {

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

std::vector<CfgSection> ScanSections(std::string_view b) {
  std::vector<CfgSection> out;
  CfgSection* cur = nullptr;
  ini::ForEachLine(b, [&](const ini::IniLine& l) {
    if (l.kind == ini::IniLine::Kind::Section) {
      cur = &out.emplace_back();
      cur->line = l.number;
      cur->lineStart = l.start;
      cur->lineEnd = l.contentEnd;
      cur->nameOff = l.nameOff;
      cur->nameLen = l.nameLen;
      return;
    }
    if (l.kind != ini::IniLine::Kind::Key || !cur) return;
    const std::string_view key = b.substr(l.nameOff, l.nameLen);
    const std::string_view value = b.substr(l.valueOff, l.valueLen);
    ++cur->keyCount;
    if (!cur->title && SameName(key, "title")) cur->title = Value(value);
    else if (!cur->texture && SameName(key, "texture")) cur->texture = Value(value);
    else if (!cur->model && SameName(key, "model")) cur->model = Value(value);
  });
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
