#include "install/CfgEdit.h"

#include <algorithm>
#include <map>

#include "aircraftcfg/CfgSections.h"
#include "install/Package.h"
#include "text/inilines.h"
#include "text/textcodec.h"

namespace hb::install {
namespace {

using ini::IniLine;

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
  const std::string k = aircraftcfg::FoldedName(std::string(key));
  if (k == "texture" && !s.texture) s.texture = Unquoted(value);
  if (k == "title" && !s.title) s.title = Unquoted(value);
}

struct Reach {
  int chain = 0;
};

Reach Reached(std::string_view bytes, const std::vector<aircraftcfg::CfgSection>& sections) {
  std::map<long long, const aircraftcfg::CfgSection*> first;
  std::map<std::string, bool> seenName;
  for (const auto& s : sections) {
    const std::string name = aircraftcfg::FoldedName(std::string(s.Name(bytes)));
    if (seenName.count(name)) continue;  // the first section of a name wins
    seenName[name] = true;
    bool canonical = false;
    const long long n = aircraftcfg::FltsimNumber(s.Name(bytes), &canonical);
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

// The lines of a text with what the placing of sections needs of them.
struct Line {
  std::size_t start = 0, contentEnd = 0, eol = 0;
  IniLine::Kind kind = IniLine::Kind::Blank;
  std::size_t End() const { return contentEnd + eol; }
};

std::vector<Line> LinesOf(std::string_view bytes) {
  std::vector<Line> lines;
  ini::ForEachLine(bytes, [&](const IniLine& l) {
    lines.push_back({l.start, l.contentEnd, l.eol, l.kind});
  });
  return lines;
}

// Index of the line a section's header stands on.
std::size_t LineAt(const std::vector<Line>& lines, std::size_t start) {
  const auto it = std::lower_bound(lines.begin(), lines.end(), start,
                                   [](const Line& l, std::size_t s) { return l.start < s; });
  return std::size_t(it - lines.begin());
}

// One past the last line that is a section's own (header at line `header`, the next header
// at line `next`): its last line that is not blank, where a group of comment or other lines
// that stands after a blank line at its end is no part of it (it heads what follows). An added
// section ends where this says, and a removal cuts to here, so the two agree.
std::size_t OwnEnd(const std::vector<Line>& lines, std::size_t header, std::size_t next) {
  std::size_t end = next;
  for (;;) {
    while (end > header + 1 && lines[end - 1].kind == IniLine::Kind::Blank) --end;
    std::size_t group = end;
    while (group > header + 1 && (lines[group - 1].kind == IniLine::Kind::Comment ||
                                  lines[group - 1].kind == IniLine::Kind::Other))
      --group;
    if (group == end || group == header + 1 || lines[group - 1].kind != IniLine::Kind::Blank)
      return end;
    end = group;
  }
}

// First line of the run of blank lines right above line i (i itself when there is none).
std::size_t BlankRunAbove(const std::vector<Line>& lines, std::size_t i) {
  while (i > 0 && lines[i - 1].kind == IniLine::Kind::Blank) --i;
  return i;
}

}  // namespace

std::vector<FoundSection> FindSections(const std::string& file, std::string_view bytes,
                                       bool wholeSections) {
  std::vector<FoundSection> out;
  // A text Notepad saved as "Unicode" is read as UTF-8, as the simulator's lists are.
  const std::string converted =
      text::HasUtf16Bom(bytes) ? text::Utf16AsUtf8(std::string(bytes)) : std::string();
  const std::string_view text = converted.empty() ? bytes : std::string_view(converted);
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
      if (!aircraftcfg::IsFltsimLike(text.substr(l.nameOff, l.nameLen))) return;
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
  const auto sections = aircraftcfg::ScanSections(bytes);
  t.number = Reached(bytes, sections).chain;
  // A renumber helps: sections the simulator never reads, or a header without keys on the
  // number the section would take.
  t.gap = !check::PlanRenumber(std::string(bytes), 1).empty();
  int last = -1;
  for (int i = 0; i < int(sections.size()); ++i) {
    const auto& s = sections[std::size_t(i)];
    bool canonical = false;
    const long long n = aircraftcfg::FltsimNumber(s.Name(bytes), &canonical);
    if (n < 0) continue;
    last = i;
    if (n == t.number && canonical) t.numberTaken = true;
    if (s.keyCount > 0) t.textures.push_back(s.texture.value_or(std::string()));
  }
  // Line ends: the one most lines use, unless the line the section follows has one.
  std::size_t crlf = 0, lf = 0, cr = 0;
  const std::vector<Line> lines = LinesOf(bytes);
  for (const Line& l : lines) {
    if (l.eol == 2)
      ++crlf;
    else if (l.eol == 1)
      (bytes[l.contentEnd] == '\n' ? lf : cr)++;
  }
  if (crlf == 0 && (lf > 0 || cr > 0)) t.eol = lf >= cr ? "\n" : "\r";
  // The section goes after the own lines of the file's last [fltsim.N] section, or after the
  // last line that is not blank when there is none, with the blank lines that stand between
  // the file's fltsim sections before it. Removing it (RemoveSection) then cuts exactly this.
  std::size_t after = 0;  // one past the line it follows
  if (last >= 0) {
    const auto& ls = sections[std::size_t(last)];
    t.headerWord = std::string(bytes.substr(ls.nameOff, 6));
    const std::size_t header = LineAt(lines, ls.lineStart);
    const std::size_t next = last + 1 < int(sections.size())
                                 ? LineAt(lines, sections[std::size_t(last) + 1].lineStart)
                                 : lines.size();
    after = OwnEnd(lines, header, next);
    const std::size_t blanks = BlankRunAbove(lines, header);
    if (blanks < header && last > 0 &&
        aircraftcfg::IsFltsimLike(sections[std::size_t(last) - 1].Name(bytes)))
      t.before = std::string(bytes.substr(lines[blanks].start, ls.lineStart - lines[blanks].start));
  } else {
    after = lines.size();
    while (after > 0 && lines[after - 1].kind == IniLine::Kind::Blank) --after;
    if (after == 0) after = lines.size();  // nothing but blank lines: after them
  }
  if (after == 0) {  // an empty file (or a byte-order mark alone)
    t.insertAt = bytes.size();
    return t;
  }
  const Line& l = lines[after - 1];
  if (l.eol > 0) {
    if (last >= 0) t.eol = std::string(bytes.substr(l.contentEnd, l.eol));
    t.insertAt = l.End();
  } else {  // it ends the file without a line end, and so does the section
    t.insertAt = bytes.size();
    t.before = t.eol + t.before;
    t.finalEol = false;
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
      const std::string key = aircraftcfg::FoldedName(field);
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
  std::string block;
  for (std::size_t i = 0; i < section.lines.size(); ++i) {
    if (i) block += target.eol;
    block += section.lines[i];
  }
  return InsertBlock(bytes, target, block);
}

std::string InsertBlock(std::string_view bytes, const Target& target, std::string_view block) {
  std::string out;
  out.reserve(bytes.size() + block.size() + 16);
  out.append(bytes.substr(0, target.insertAt));
  out += target.before;
  out += block;
  if (target.finalEol) out += target.eol;
  out.append(bytes.substr(target.insertAt));
  return out;
}

Removal RemoveSection(const std::string& bytes, int number) {
  Removal r;
  const auto sections = aircraftcfg::ScanSections(bytes);
  std::map<std::string, bool> seenName;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& s = sections[i];
    const std::string name = aircraftcfg::FoldedName(std::string(s.Name(bytes)));
    if (seenName.count(name)) continue;
    seenName[name] = true;
    bool canonical = false;
    if (aircraftcfg::FltsimNumber(s.Name(bytes), &canonical) != number || !canonical) continue;
    if (s.keyCount == 0) return r;
    r.found = true;
    r.begin = s.lineStart;
    r.texture = s.texture;
    const std::vector<Line> lines = LinesOf(bytes);
    const std::size_t header = LineAt(lines, s.lineStart);
    const std::size_t next =
        i + 1 < sections.size() ? LineAt(lines, sections[i + 1].lineStart) : lines.size();
    const std::size_t own = OwnEnd(lines, header, next);
    const std::size_t blanks = BlankRunAbove(lines, header);
    // Its own lines, and the blank lines above them, which an added section brings along;
    // the first thing in the file takes the blank lines below instead.
    r.cutBegin = lines[blanks].start;
    r.cutEnd = lines[own - 1].End();
    r.ownEnd = r.cutEnd;
    if (blanks == 0) {
      r.cutBegin = s.lineStart;
      std::size_t below = own;
      while (below < next && lines[below].kind == IniLine::Kind::Blank) ++below;
      r.cutEnd = below < lines.size() ? lines[below].start : bytes.size();
    }
    // A file that ended without a line end still does.
    if (lines[own - 1].eol == 0 && r.cutBegin > 0) {
      const std::size_t above = LineAt(lines, r.cutBegin);
      if (above > 0) r.cutBegin = lines[above - 1].contentEnd;
    }
    break;
  }
  if (!r.found) return r;
  std::string cut = bytes.substr(0, r.cutBegin) + bytes.substr(r.cutEnd);
  r.renumbered = check::PlanRenumber(cut);
  r.after = check::ApplyRenumber(cut, r.renumbered);
  // Named as the catalogue names it (the value trimmed), compared as the file system does.
  const text::Encoding enc = text::DetectEncoding(bytes);
  auto folderOf = [enc](const std::optional<std::string>& value) {
    return aircraftcfg::TextureFolderName(text::Decode(value.value_or(std::string()), enc));
  };
  const std::u16string folder = folderOf(r.texture);
  for (const auto& s : aircraftcfg::ScanSections(r.after)) {
    if (aircraftcfg::FltsimNumber(s.Name(r.after)) < 0 || s.keyCount == 0) continue;
    if (aircraftcfg::SameFolderName(folderOf(s.texture), folder)) r.textureStillNamed = true;
  }
  return r;
}

CopiedSection CopySection(const std::string& bytes, int source, int number,
                          const std::u16string& texture, const std::u16string& title) {
  CopiedSection c;
  const Removal r = RemoveSection(bytes, source);
  if (!r.found) return c;
  c.found = true;
  const text::Encoding enc = text::DetectEncoding(bytes);
  std::string_view own = std::string_view(bytes).substr(r.begin, r.ownEnd - r.begin);
  // Without the last line's end: InsertBlock gives it the one of where it goes.
  if (own.ends_with("\r\n"))
    own.remove_suffix(2);
  else if (own.ends_with('\n') || own.ends_with('\r'))
    own.remove_suffix(1);
  auto encoded = [&](const std::u16string& value, const char* field, std::string* out) {
    const std::u16string missing = text::Unencodable(value, enc);
    if (missing.empty()) {
      *out = text::Encode(value, enc);
      return true;
    }
    c.field = field;
    c.missing = missing;
    return false;
  };
  std::string textureBytes, titleBytes;
  if (!encoded(title, "title", &titleBytes) || !encoded(texture, "texture", &textureBytes))
    return c;
  std::string out;
  std::string headerEol = "\r\n";
  bool textureDone = false, titleDone = false;
  std::size_t afterHeader = 0;
  ini::ForEachLine(own, [&](const IniLine& l) {
    std::string line(own.substr(l.start, l.contentEnd - l.start));
    const std::string eol(own.substr(l.contentEnd, l.eol));
    if (l.number == 1) {
      // The digits after "fltsim." inside the brackets.
      const std::size_t digits = l.nameOff - l.start + 7;
      line.replace(digits, l.nameLen - 7, std::to_string(number));
      if (!eol.empty()) headerEol = eol;
      out += line + eol;
      afterHeader = out.size();
      return;
    }
    if (l.kind == IniLine::Kind::Key) {
      const std::string key = aircraftcfg::FoldedName(own.substr(l.nameOff, l.nameLen));
      const std::string* value = nullptr;
      if (key == "texture" && !textureDone) {
        value = &textureBytes;
        textureDone = true;
      } else if (key == "title" && !titleDone) {
        value = &titleBytes;
        titleDone = true;
      }
      if (value) {
        std::size_t off = l.valueOff - l.start, len = l.valueLen;
        if (len >= 2 && line[off] == '"' && line[off + len - 1] == '"') {
          ++off;
          len -= 2;
        }
        line.replace(off, len, *value);
      }
    }
    out += line + eol;
  });
  std::string added;
  if (!titleDone) added += "title=" + titleBytes + headerEol;
  if (!textureDone) added += "texture=" + textureBytes + headerEol;
  out.insert(afterHeader, added);
  c.block = std::move(out);
  ini::ForEachLine(c.block, [&](const IniLine& l) {
    c.lines.emplace_back(c.block.substr(l.start, l.contentEnd - l.start));
  });
  return c;
}

SectionUpdate UpdateSection(std::string_view bytes, int number, const Target& target,
                            const Rendered& section, const std::vector<std::string>& keep) {
  SectionUpdate u;
  const auto sections = aircraftcfg::ScanSections(bytes);
  std::map<std::string, bool> seenName;
  std::size_t index = sections.size();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::string name = aircraftcfg::FoldedName(std::string(sections[i].Name(bytes)));
    if (seenName.count(name)) continue;
    seenName[name] = true;
    bool canonical = false;
    if (aircraftcfg::FltsimNumber(sections[i].Name(bytes), &canonical) == number && canonical &&
        sections[i].keyCount > 0) {
      index = i;
      break;
    }
  }
  if (index == sections.size()) return u;
  u.found = true;
  const std::vector<Line> lines = LinesOf(bytes);
  const std::size_t header = LineAt(lines, sections[index].lineStart);
  const std::size_t next = index + 1 < sections.size()
                               ? LineAt(lines, sections[index + 1].lineStart)
                               : lines.size();
  const std::size_t own = OwnEnd(lines, header, next);
  // The section's keys: the first line of each name.
  std::map<std::string, std::size_t> keyLine;
  for (std::size_t i = header + 1; i < own; ++i) {
    if (lines[i].kind != IniLine::Kind::Key) continue;
    const IniLine l = LineOf(bytes.substr(lines[i].start, lines[i].contentEnd - lines[i].start));
    const std::string key =
        aircraftcfg::FoldedName(std::string(bytes.substr(lines[i].start + l.nameOff, l.nameLen)));
    keyLine.emplace(key, i);
  }
  struct Edit {
    std::size_t at, length;
    std::string bytes;
  };
  std::vector<Edit> edits;
  std::string appended;
  const std::string eol = lines[header].eol > 0
                              ? std::string(bytes.substr(lines[header].contentEnd,
                                                         lines[header].eol))
                              : target.eol;
  std::map<std::string, bool> done;
  for (std::size_t i = 1; i < section.lines.size(); ++i) {
    const std::string& line = section.lines[i];
    const IniLine l = LineOf(line);
    if (l.kind != IniLine::Kind::Key) continue;
    const std::string name = line.substr(l.nameOff, l.nameLen);
    const std::string key = aircraftcfg::FoldedName(name);
    if (done.count(key) || std::find(keep.begin(), keep.end(), key) != keep.end()) continue;
    done[key] = true;
    const std::string value = line.substr(l.valueOff, l.valueLen);
    const auto it = keyLine.find(key);
    if (it == keyLine.end()) {
      appended += eol + line;
      u.added.push_back(name);
      continue;
    }
    const Line& at = lines[it->second];
    const IniLine old = LineOf(bytes.substr(at.start, at.contentEnd - at.start));
    if (bytes.substr(at.start + old.valueOff, old.valueLen) == value) continue;
    edits.push_back({at.start + old.valueOff, old.valueLen, value});
    u.changed.push_back(name);
  }
  // The added keys follow the section's last own line, which keeps its own line end.
  const Line& last = lines[own - 1];
  std::string out(bytes);
  if (!appended.empty()) {
    if (last.eol > 0) appended = appended.substr(eol.size()) + eol;
    // First, so that on a tie (an empty last value at the end of the file) it lands after.
    edits.insert(edits.begin(), {last.eol > 0 ? last.End() : last.contentEnd, 0, appended});
  }
  std::stable_sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.at > b.at; });
  for (const Edit& e : edits) out.replace(e.at, e.length, e.bytes);
  u.after = std::move(out);
  return u;
}

}  // namespace hb::install
