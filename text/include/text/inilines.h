#pragma once
// The line rules of hb::ini::IniFile, for readers that need the byte positions themselves:
// CR, LF or CR LF end a line; a leading UTF-8 byte-order mark is no part of the first line;
// blanks (bytes up to 32) around a line are ignored; "[name]" starts a section; a "[" line
// without "]", ";" and "//" lines are comments; a key needs "=" and a name before it.
#include <cstddef>
#include <string_view>

#include "text/textcodec.h"

namespace hb::ini {

struct IniLine {
  enum class Kind { Blank, Section, Comment, Key, Other };
  Kind kind = Kind::Blank;
  std::size_t number = 0;      // 1-based
  std::size_t start = 0;       // first byte of the line
  std::size_t contentEnd = 0;  // before the line end
  std::size_t eol = 0;         // length of the line end: 0, 1 or 2
  // Section: the name inside the brackets; Key: the key name. Blanks removed.
  std::size_t nameOff = 0, nameLen = 0;
  // Key: the value, blanks removed; an empty one stands at contentEnd.
  std::size_t valueOff = 0, valueLen = 0;
};

// Calls visit(const IniLine&) for every line of bytes, in order.
template <typename Visit>
void ForEachLine(std::string_view b, Visit&& visit) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  const std::size_t n = b.size();
  std::size_t pos = hb::text::HasUtf8Bom(b) ? hb::text::kUtf8Bom.size() : 0;
  IniLine line;
  while (pos < n) {
    ++line.number;
    line.start = pos;
    while (pos < n && b[pos] != '\r' && b[pos] != '\n') ++pos;
    line.contentEnd = pos;
    line.eol = 0;
    if (pos < n) line.eol = (b[pos] == '\r' && pos + 1 < n && b[pos + 1] == '\n') ? 2 : 1;
    pos += line.eol;
    line.nameOff = line.nameLen = line.valueOff = line.valueLen = 0;

    std::size_t s = line.start, e = line.contentEnd;
    while (s < e && blank(b[s])) ++s;
    while (e > s && blank(b[e - 1])) --e;
    line.kind = IniLine::Kind::Blank;
    if (s == e) {
      visit(static_cast<const IniLine&>(line));
      continue;
    }
    line.kind = IniLine::Kind::Comment;
    if (b[s] == '[') {
      std::size_t close = s + 1;
      while (close < e && b[close] != ']') ++close;
      if (close < e) {
        std::size_t ns = s + 1, ne = close;
        while (ns < ne && blank(b[ns])) ++ns;
        while (ne > ns && blank(b[ne - 1])) --ne;
        line.kind = IniLine::Kind::Section;
        line.nameOff = ns;
        line.nameLen = ne - ns;
      }
    } else if (b[s] != ';' && !(b[s] == '/' && s + 1 < e && b[s + 1] == '/')) {
      line.kind = IniLine::Kind::Other;
      std::size_t eq = s;
      while (eq < e && b[eq] != '=') ++eq;
      std::size_t ke = eq;
      while (ke > s && blank(b[ke - 1])) --ke;
      if (eq < e && ke > s) {
        std::size_t vs = eq + 1;
        while (vs < e && blank(b[vs])) ++vs;
        if (vs == e) vs = e = line.contentEnd;
        line.kind = IniLine::Kind::Key;
        line.nameOff = s;
        line.nameLen = ke - s;
        line.valueOff = vs;
        line.valueLen = e - vs;
      }
    }
    visit(static_cast<const IniLine&>(line));
  }
}

}  // namespace hb::ini
