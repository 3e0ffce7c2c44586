#include "search/SearchIndex.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

#include "aircraftcfg/Vocabulary.h"
#include "text/inifile.h"
#include "text/textcodec.h"

namespace hb::search {
namespace {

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

// Case folded (full folding: "ẞ" and "ß" become "ss", "İ" an i with a dot mark) and
// compatibility decomposed (accents split off their letters, ligatures and wide forms apart,
// invisible format characters gone), in one pass of ICU's NFKC_Casefold data.
const UNormalizer2* FoldNormalizer() {
  static const UNormalizer2* const normalizer = [] {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getInstance(nullptr, "nfkc_cf", UNORM2_DECOMPOSE, &err);
    return U_SUCCESS(err) ? n : nullptr;
  }();
  return normalizer;
}

// Latin letters with no mark to drop once decomposed (ø, ł, ð, đ, ı, æ, œ, þ ...) are read as
// the ASCII letters ICU's Latin-ASCII transliteration gives them. Looked up once per letter of
// the Latin blocks when first needed; a fold then costs a table lookup.
class PlainLatin {
 public:
  PlainLatin() {
    UErrorCode err = U_ZERO_ERROR;
    const std::unique_ptr<icu::Transliterator> latinAscii(
        icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, err));
    if (U_FAILURE(err) || !latinAscii) return;  // no data: such letters stay as they are
    for (const auto& [first, last] : kBlocks) {
      for (char32_t c = first; c <= last; ++c) {
        if (!u_isalpha(UChar32(c))) continue;
        icu::UnicodeString s{UChar32(c)};
        latinAscii->transliterate(s);
        Entry e{c, {}};
        bool plain = s.length() > 0 && s.length() < int(sizeof e.ascii);
        for (int i = 0; plain && i < s.length(); ++i) {
          const char16_t u = s[i];
          plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
          e.ascii[i] = char(u >= 'A' && u <= 'Z' ? u + 32 : u);
        }
        if (plain) entries_.push_back(e);
      }
    }
  }

  // The letter's ASCII spelling, or null.
  const char* Find(char32_t c) const {
    const bool latin = std::any_of(std::begin(kBlocks), std::end(kBlocks), [c](const auto& b) {
      return c >= b.first && c <= b.second;
    });
    if (!latin) return nullptr;
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), c,
                                     [](const Entry& e, char32_t v) { return e.c < v; });
    return it != entries_.end() && it->c == c ? it->ascii : nullptr;
  }

 private:
  struct Entry {
    char32_t c;
    char ascii[4];
  };
  static constexpr std::pair<char32_t, char32_t> kBlocks[] = {
      {0x00C0, 0x02AF},  // Latin-1 letters, Extended-A and -B, IPA
      {0x1D00, 0x1DBF},  // phonetic extensions
      {0x1E00, 0x1EFF},  // Extended Additional
      {0x2C60, 0x2C7F},  // Extended-C
      {0xA720, 0xA7FF},  // Extended-D
      {0xAB30, 0xAB6F},  // Extended-E
  };
  std::vector<Entry> entries_;  // ascending code points
};

const PlainLatin& Plain() {
  static const PlainLatin table;
  return table;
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
  const UNormalizer2* normalizer = FoldNormalizer();
  char16_t local[512];
  std::u16string heap;
  const char16_t* folded = text.utf16();
  std::int32_t length = std::int32_t(text.size());
  if (normalizer) {
    UErrorCode err = U_ZERO_ERROR;
    length = unorm2_normalize(normalizer, folded, length, local, std::int32_t(std::size(local)),
                              &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      heap.resize(std::size_t(length));
      err = U_ZERO_ERROR;
      length = unorm2_normalize(normalizer, text.utf16(), std::int32_t(text.size()), heap.data(),
                                length, &err);
      folded = heap.data();
    } else {
      folded = local;
    }
    if (U_FAILURE(err)) {  // not expected from valid data; the text as it stands then
      folded = text.utf16();
      length = std::int32_t(text.size());
    }
  }
  const PlainLatin& plain = Plain();
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(folded, i, length, c);
    if (c < 32 || c == 127 || u_isUWhiteSpace(c)) {
      out.push_back(' ');
      continue;
    }
    // Only nonspacing marks are accents to drop: spacing and enclosing marks (the vowel
    // signs of Indic scripts) tell words apart.
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    if (const char* p = plain.Find(char32_t(c))) {
      out += p;
      continue;
    }
    AppendUtf8(out, char32_t(normalizer ? c : u_foldCase(c, U_FOLD_CASE_DEFAULT)));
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
  if (query.size() > kMaxQueryChars) {
    qsizetype keep = kMaxQueryChars;
    if (query[keep - 1].isHighSurrogate()) --keep;  // not half a character
    query = query.left(keep);
  }
  std::vector<std::string> words;
  const std::string folded = Fold(query);
  std::size_t pos = 0;
  while (pos < folded.size()) {
    while (pos < folded.size() && folded[pos] == ' ') ++pos;
    std::size_t end = pos;
    while (end < folded.size() && folded[end] != ' ') ++end;
    if (end > pos) words.emplace_back(folded, pos, end - pos);
    pos = end;
  }
  // A line holding a word holds every word inside it: only the others are searched for.
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < words.size() && kept.size() < kMaxQueryWords; ++i) {
    const std::string& w = words[i];
    bool inside = false;
    for (std::size_t j = 0; j < words.size() && !inside; ++j) {
      if (j == i || words[j].size() < w.size()) continue;
      // Of equal words the first is kept.
      inside = words[j].size() > w.size() ? words[j].find(w) != std::string::npos
                                          : j < i && words[j] == w;
    }
    if (!inside) kept.push_back(w);
  }
  return kept;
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
  return SearchText(
      [&](std::string_view key) {
        return QString::fromStdU16String(text::Decode(cfg.ReadString(section, key, ""), enc));
      },
      atcType, texture);
}

std::string SearchText(const std::function<QString(std::string_view)>& value,
                       const std::u16string& atcType, const std::u16string& texture) {
  SearchFields f;
  f.title = value("title");
  f.uiVariation = value("ui_variation");
  f.atcAirline = value("atc_airline");
  f.atcId = value("atc_id");
  f.atcParkingCodes = value("atc_parking_codes");
  f.uiManufacturer = value("ui_manufacturer");
  f.uiType = value("ui_type");
  f.atcType = QString::fromStdU16String(atcType);
  f.textureFolder = QString::fromStdU16String(aircraftcfg::TextureFolderName(texture));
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
