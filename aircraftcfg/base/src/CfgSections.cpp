#include "aircraftcfg/CfgSections.h"

#include "aircraftcfg/Vocabulary.h"
#include "text/inilines.h"

namespace hb::aircraftcfg {
namespace {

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

}  // namespace hb::aircraftcfg
