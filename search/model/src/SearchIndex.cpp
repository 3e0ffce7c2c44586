#include "search/SearchIndex.h"

#include <algorithm>
#include <functional>

#include "text/inifile.h"
#include "text/textcodec.h"

namespace hb::search {
namespace {

// Letters that carry no combining mark in Unicode but are read as their base letter(s).
const char* PlainLetters(char16_t c) {
  switch (c) {
    case u'ß': return "ss";
    case u'ø': case u'Ø': return "o";
    case u'ł': case u'Ł': return "l";
    case u'đ': case u'Đ': return "d";
    case u'æ': case u'Æ': return "ae";
    case u'œ': case u'Œ': return "oe";
    case u'þ': case u'Þ': return "th";
    case u'ı': return "i";
    default: return nullptr;
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

void FoldInto(std::string& out, QStringView text) {
  bool ascii = true;
  for (QChar c : text) {
    if (c.unicode() >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    // Nearly every value is ASCII: no normalisation needed.
    for (QChar qc : text) {
      const char c = char(qc.unicode());
      out.push_back(c < 32 || c == 127 ? ' ' : (c >= 'A' && c <= 'Z') ? char(c + 32) : c);
    }
    return;
  }
  // Compatibility decomposition splits accents off their letters (and ligatures apart);
  // the marks are then dropped.
  const QString split = text.toString().normalized(QString::NormalizationForm_KD);
  const QList<uint> points = split.toUcs4();
  for (uint u : points) {
    const char32_t c = char32_t(u);
    if (c < 32 || c == 127) {
      out.push_back(' ');
      continue;
    }
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
        cat == QChar::Mark_Enclosing)
      continue;
    if (c < 0x10000) {
      if (const char* plain = PlainLetters(char16_t(c))) {
        out += plain;
        continue;
      }
    }
    AppendUtf8(out, QChar::toCaseFolded(c));
  }
}

// The letters and digits a text holds, one bit each; every other byte shares the upper bits by
// its value. A line can hold a word only when it holds every bit of the word.
std::uint64_t CharMask(std::string_view text) {
  std::uint64_t mask = 0;
  for (unsigned char c : text) {
    int bit;
    if (c >= 'a' && c <= 'z') bit = c - 'a';
    else if (c >= '0' && c <= '9') bit = 26 + (c - '0');
    else bit = 36 + c % 28;
    mask |= std::uint64_t(1) << bit;
  }
  return mask;
}

// A one-byte word that is a letter or digit is found by its bit alone.
bool MaskIsExact(const std::string& word) {
  if (word.size() != 1) return false;
  const char c = word[0];
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool Narrows(const std::vector<std::string>& words, const std::vector<std::string>& earlier) {
  if (earlier.empty()) return false;  // nothing to narrow: every line was a hit
  for (const std::string& e : earlier) {
    const bool inside = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
      return w.find(e) != std::string::npos;
    });
    if (!inside) return false;
  }
  return true;
}

std::string Fold(QStringView text) {
  std::string out;
  out.reserve(std::size_t(text.size()));
  FoldInto(out, text);
  return out;
}

std::vector<std::string> QueryWords(QStringView query) {
  std::vector<std::string> words;
  std::string folded = Fold(query);
  std::size_t pos = 0;
  while (pos < folded.size()) {
    while (pos < folded.size() && folded[pos] == ' ') ++pos;
    std::size_t end = pos;
    while (end < folded.size() && folded[end] != ' ') ++end;
    if (end > pos) words.emplace_back(folded, pos, end - pos);
    pos = end;
  }
  return words;
}

std::string SearchText(const SearchFields& f) {
  std::string out;
  out.reserve(std::size_t(f.title.size() + f.uiVariation.size() + f.atcAirline.size() +
                          f.atcId.size() + f.atcParkingCodes.size() + f.uiManufacturer.size() +
                          f.uiType.size() + f.atcType.size() + f.textureFolder.size() + 9));
  // A word never holds a blank, so the blank between two fields keeps a match inside one.
  for (const QString* s : {&f.title, &f.uiVariation, &f.atcAirline, &f.atcId, &f.atcParkingCodes,
                           &f.uiManufacturer, &f.uiType, &f.atcType, &f.textureFolder}) {
    if (s->isEmpty()) continue;
    if (!out.empty()) out.push_back(' ');
    FoldInto(out, *s);
  }
  return out;
}

std::string SearchText(const ini::IniFile& cfg, std::string_view section,
                       const std::u16string& atcType, const std::u16string& texture) {
  const text::Encoding enc = cfg.encoding();
  auto read = [&](std::string_view key) {
    return QString::fromStdU16String(text::Decode(cfg.ReadString(section, key, ""), enc));
  };
  SearchFields f;
  f.title = read("title");
  f.uiVariation = read("ui_variation");
  f.atcAirline = read("atc_airline");
  f.atcId = read("atc_id");
  f.atcParkingCodes = read("atc_parking_codes");
  f.uiManufacturer = read("ui_manufacturer");
  f.uiType = read("ui_type");
  f.atcType = QString::fromStdU16String(atcType);
  f.textureFolder = texture.empty() ? QStringLiteral("texture")
                                    : QStringLiteral("texture.") + QString::fromStdU16String(texture);
  return SearchText(f);
}

void SearchIndex::Clear() {
  std::string().swap(text_);
  std::vector<std::uint32_t>().swap(start_);
  std::vector<std::uint64_t>().swap(mask_);
  std::vector<Ref>().swap(refs_);
}

void SearchIndex::Reserve(std::size_t variations, std::size_t textBytes) {
  start_.reserve(variations);
  mask_.reserve(variations);
  refs_.reserve(variations);
  text_.reserve(textBytes);
}

void SearchIndex::Add(int sectionIndex, int variationIndex, std::string_view text) {
  start_.push_back(std::uint32_t(text_.size()));
  refs_.push_back(Ref{sectionIndex, variationIndex});
  const std::size_t at = text_.size();
  text_.append(text);
  std::replace(text_.begin() + std::ptrdiff_t(at), text_.end(), '\n', ' ');
  mask_.push_back(CharMask(std::string_view(text_).substr(at)));
  text_.push_back('\n');
}

std::string_view SearchIndex::Text(std::size_t entry) const {
  const std::size_t begin = start_[entry];
  const std::size_t end =
      entry + 1 < start_.size() ? start_[entry + 1] - 1 : text_.size() - 1;
  return std::string_view(text_).substr(begin, end - begin);
}

std::vector<std::uint32_t> SearchIndex::Match(const std::vector<std::string>& words) const {
  std::vector<std::uint32_t> all(refs_.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  if (words.empty()) return all;
  return MatchWithin(words, all);
}

std::vector<std::uint32_t> SearchIndex::MatchWithin(
    const std::vector<std::string>& words, const std::vector<std::uint32_t>& candidates) const {
  // The character masks rule out most lines without reading them; the rest are searched,
  // longest word first (the rarest, as a rule).
  std::uint64_t need = 0;
  std::vector<const std::string*> search;
  for (const std::string& w : words) {
    need |= CharMask(w);
    if (!MaskIsExact(w)) search.push_back(&w);
  }
  std::stable_sort(search.begin(), search.end(), [](const std::string* a, const std::string* b) {
    return a->size() > b->size();
  });
  std::vector<std::uint32_t> hits;
  for (std::uint32_t e : candidates) {
    if (e >= refs_.size() || (mask_[e] & need) != need) continue;
    const std::string_view line = Text(e);
    if (std::all_of(search.begin(), search.end(), [&](const std::string* w) {
          return line.find(*w) != std::string_view::npos;
        }))
      hits.push_back(e);
  }
  return hits;
}

std::size_t SearchIndex::MemoryBytes() const {
  return text_.capacity() + start_.capacity() * sizeof(std::uint32_t) +
         mask_.capacity() * sizeof(std::uint64_t) + refs_.capacity() * sizeof(Ref);
}

}  // namespace hb::search
