#include "install/CfgEdit.h"

#include <map>

#include "check/CfgSections.h"
#include "text/inilines.h"
#include "install/Package.h"

namespace hb::install {
namespace {

using ini::IniLine;

bool FltsimLike(std::string_view name) {
  return name.size() > 7 && Folded(std::string(name.substr(0, 7))) == "fltsim.";
}

std::string Unquoted(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// The one line's structure (ForEachLine on a text of one line).
IniLine LineOf(std::string_view line) {
  IniLine out;
  ini::ForEachLine(line, [&](const IniLine& l) {
    if (l.number == 1) out = l;
  });
  return out;
}

void Note(FoundSection& s, std::string_view key, std::string_view value) {
  const std::string k = Folded(std::string(key));
  if (k == "texture" && !s.texture) s.texture = Unquoted(value);
  if (k == "title" && !s.title) s.title = Unquoted(value);
}

struct Reach {
  int chain = 0;
};

Reach Reached(std::string_view bytes, const std::vector<check::CfgSection>& sections) {
  std::map<long long, const check::CfgSection*> first;
  std::map<std::string, bool> seenName;
  for (const auto& s : sections) {
    const std::string name = Folded(std::string(s.Name(bytes)));
    if (seenName.count(name)) continue;  // the first section of a name wins
    seenName[name] = true;
    bool canonical = false;
    const long long n = check::FltsimNumber(s.Name(bytes), &canonical);
    if (n >= 0 && canonical) first[n] = &s;
  }
  Reach r;
  for (long long n = 0;; ++n) {
    const auto it = first.find(n);
    if (it == first.end() || it->second->keyCount == 0) break;
    ++r.chain;
  }
  return r;
}

}  // namespace

std::u16string Trimmed(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  return std::u16string(s.substr(b, e - b));
}

std::u16string TextureFolderName(const std::u16string& value) {
  const std::u16string v = Trimmed(value);
  return v.empty() ? std::u16string(u"texture") : u"texture." + v;
}

std::vector<FoundSection> FindSections(const std::string& file, std::string_view text,
                                       bool wholeSections) {
  std::vector<FoundSection> out;
  const text::Encoding enc = text::DetectEncoding(text);
  FoundSection* cur = nullptr;
  std::size_t keys = 0;
  std::size_t keep = 0;  // lines of cur up to its last key line
  auto close = [&] {
    if (cur) {
      cur->lines.resize(keep);
      if (keys == 0) out.pop_back();
    }
    cur = nullptr;
  };
  ini::ForEachLine(text, [&](const IniLine& l) {
    const std::string_view line = text.substr(l.start, l.contentEnd - l.start);
    if (l.kind == IniLine::Kind::Section) {
      close();
      if (!FltsimLike(text.substr(l.nameOff, l.nameLen))) return;
      cur = &out.emplace_back();
      cur->file = file;
      cur->encoding = enc;
      cur->lines.emplace_back(line);
      keys = 0;
      keep = 1;
      return;
    }
    if (!cur) return;
    if (!wholeSections && l.kind != IniLine::Kind::Key && l.kind != IniLine::Kind::Comment) {
      close();
      return;
    }
    cur->lines.emplace_back(line);
    if (l.kind == IniLine::Kind::Key) {
      ++keys;
      keep = cur->lines.size();
      Note(*cur, text.substr(l.nameOff, l.nameLen), text.substr(l.valueOff, l.valueLen));
    } else if (l.kind == IniLine::Kind::Comment && keys > 0 && !wholeSections) {
      keep = cur->lines.size();
    }
  });
  close();
  return out;
}

Target Inspect(std::string_view bytes) {
  Target t;
  t.encoding = text::DetectEncoding(bytes);
  const auto sections = check::ScanSections(bytes);
  t.number = Reached(bytes, sections).chain;
  t.gap = !check::PlanRenumber(std::string(bytes)).empty();
  int last = -1;
  for (int i = 0; i < int(sections.size()); ++i) {
    const auto& s = sections[std::size_t(i)];
    bool canonical = false;
    const long long n = check::FltsimNumber(s.Name(bytes), &canonical);
    if (n < 0) continue;
    last = i;
    if (n == t.number && canonical) t.numberTaken = true;
    if (s.keyCount > 0) t.textures.push_back(s.texture.value_or(std::string()));
  }
  // Line ends: the one most lines use; the one of the line the section follows wins below.
  std::size_t crlf = 0, lf = 0, cr = 0;
  struct Seen {
    std::size_t end = 0, eol = 0;  // of the last key line (or the header) of the last section
    std::size_t blanksFrom = std::string::npos;  // blank lines before the last header
  } seen;
  const std::size_t lastBegin = last >= 0 ? sections[std::size_t(last)].lineStart : 0;
  const std::size_t lastEnd = last >= 0 && last + 1 < int(sections.size())
                                  ? sections[std::size_t(last) + 1].lineStart
                                  : bytes.size();
  std::size_t blankRun = std::string::npos;
  bool afterFltsim = false;  // the line before the blank run belongs to a fltsim section
  bool inFltsim = false;
  ini::ForEachLine(bytes, [&](const IniLine& l) {
    if (l.eol == 2)
      ++crlf;
    else if (l.eol == 1)
      (bytes[l.contentEnd] == '\n' ? lf : cr)++;
    if (last < 0) return;
    if (l.start == lastBegin) {
      seen.blanksFrom =
          (blankRun != std::string::npos && afterFltsim) ? blankRun : std::string::npos;
      seen.end = l.contentEnd;
      seen.eol = l.eol;
    } else if (l.start > lastBegin && l.start < lastEnd && l.kind == IniLine::Kind::Key) {
      seen.end = l.contentEnd;
      seen.eol = l.eol;
    }
    if (l.kind == IniLine::Kind::Blank) {
      if (blankRun == std::string::npos) {
        blankRun = l.start;
        afterFltsim = inFltsim;
      }
    } else {
      blankRun = std::string::npos;
      if (l.kind == IniLine::Kind::Section)
        inFltsim = FltsimLike(bytes.substr(l.nameOff, l.nameLen));
    }
  });
  if (crlf == 0 && (lf > 0 || cr > 0)) t.eol = lf >= cr ? "\n" : "\r";
  if (last < 0) {
    t.insertAt = bytes.size();
    const std::string_view body = text::WithoutUtf8Bom(bytes);
    const bool open = !body.empty() && body.back() != '\n' && body.back() != '\r';
    if (open) {
      t.before = t.eol;
      t.finalEol = false;
    }
    return t;
  }
  const auto& ls = sections[std::size_t(last)];
  t.headerWord = std::string(bytes.substr(ls.nameOff, 6));
  if (seen.eol > 0) t.eol = std::string(bytes.substr(seen.end, seen.eol));
  if (seen.blanksFrom != std::string::npos)
    t.before = std::string(bytes.substr(seen.blanksFrom, lastBegin - seen.blanksFrom));
  if (seen.eol == 0) {  // the section ends the file without a line end
    t.insertAt = bytes.size();
    t.before = t.eol + t.before;
    t.finalEol = false;
  } else {
    t.insertAt = seen.end + seen.eol;
  }
  return t;
}

Rendered Render(const FoundSection& section, const Target& target, int number,
                const std::u16string& texture, const std::optional<std::u16string>& title) {
  Rendered r;
  // Lines travel as UTF-8 (lossless) and end in the target's encoding.
  std::vector<std::string> lines;
  lines.push_back("[" + target.headerWord + "." + std::to_string(number) + "]");
  std::vector<std::string> fields{"header"};
  bool textureDone = false, titleDone = !title.has_value();
  for (std::size_t i = 1; i < section.lines.size(); ++i) {
    std::string line = text::ToUtf8(text::Decode(section.lines[i], section.encoding));
    const IniLine l = LineOf(line);
    std::string field = "comment";
    if (l.kind == IniLine::Kind::Key) {
      field = line.substr(l.nameOff, l.nameLen);
      const std::string key = Folded(field);
      std::optional<std::u16string> value;
      if (key == "texture" && !textureDone) {
        value = texture;
        textureDone = true;
      } else if (key == "title" && !titleDone) {
        value = title;
        titleDone = true;
      }
      if (value) {
        std::size_t off = l.valueOff, len = l.valueLen;
        if (len >= 2 && line[off] == '"' && line[off + len - 1] == '"') {
          ++off;
          len -= 2;
        }
        line.replace(off, len, text::ToUtf8(*value));
      }
    } else if (l.kind != IniLine::Kind::Comment) {
      field = "line " + std::to_string(i + 1);
    }
    lines.push_back(std::move(line));
    fields.push_back(std::move(field));
  }
  std::size_t at = 1;
  if (!titleDone) {
    lines.insert(lines.begin() + std::ptrdiff_t(at), "title=" + text::ToUtf8(*title));
    fields.insert(fields.begin() + std::ptrdiff_t(at++), "title");
  }
  if (!textureDone) {
    lines.insert(lines.begin() + std::ptrdiff_t(at), "texture=" + text::ToUtf8(texture));
    fields.insert(fields.begin() + std::ptrdiff_t(at), "texture");
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::u16string wide = text::FromUtf8(lines[i]);
    const std::u16string missing = text::Unencodable(wide, target.encoding);
    if (!missing.empty()) {
      r.lines.clear();
      r.field = fields[i];
      r.missing = missing;
      return r;
    }
    r.lines.push_back(text::Encode(wide, target.encoding));
  }
  return r;
}

std::string Insert(std::string_view bytes, const Target& target, const Rendered& section) {
  std::string out;
  out.reserve(bytes.size() + 512);
  out.append(bytes.substr(0, target.insertAt));
  out += target.before;
  for (std::size_t i = 0; i < section.lines.size(); ++i) {
    if (i) out += target.eol;
    out += section.lines[i];
  }
  if (target.finalEol) out += target.eol;
  out.append(bytes.substr(target.insertAt));
  return out;
}

Removal RemoveSection(const std::string& bytes, int number) {
  Removal r;
  const auto sections = check::ScanSections(bytes);
  std::map<std::string, bool> seenName;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& s = sections[i];
    const std::string name = Folded(std::string(s.Name(bytes)));
    if (seenName.count(name)) continue;
    seenName[name] = true;
    bool canonical = false;
    if (check::FltsimNumber(s.Name(bytes), &canonical) != number || !canonical) continue;
    if (s.keyCount == 0) return r;
    r.found = true;
    r.begin = s.lineStart;
    r.end = i + 1 < sections.size() ? sections[i + 1].lineStart : bytes.size();
    r.texture = s.texture;
    break;
  }
  if (!r.found) return r;
  std::string cut = bytes.substr(0, r.begin) + bytes.substr(r.end);
  r.renumbered = check::PlanRenumber(cut);
  r.after = check::ApplyRenumber(cut, r.renumbered);
  const std::string folder =
      Folded(r.texture && !r.texture->empty() ? "texture." + *r.texture : std::string("texture"));
  for (const auto& s : check::ScanSections(r.after)) {
    if (check::FltsimNumber(s.Name(r.after)) < 0 || s.keyCount == 0) continue;
    const std::string other =
        s.texture && !s.texture->empty() ? "texture." + *s.texture : "texture";
    if (Folded(other) == folder) r.textureStillNamed = true;
  }
  return r;
}

}  // namespace hb::install
