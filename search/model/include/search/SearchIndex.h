#pragma once
// The filter over the whole catalogue. Every variation gets one line of folded text (letter
// case and accents removed) made of the fields a user searches by; a query matches a variation
// when every word of it stands somewhere in that line. The lines live in one buffer, so the
// index costs the folded text plus 21 bytes per variation (line start, character mask,
// catalogue position, line end). Qt Core and ICU.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hb::ini {
class IniFile;
}

namespace hb::search {

// Case folded, accents dropped ("Zürich" -> "zurich", "GROẞ" -> "gross", "ð" -> "d"), control
// characters and other white space as blanks, as UTF-8. Only nonspacing marks are dropped:
// spacing vowel signs stay. The same fold is applied to the index and to what the user types.
std::string Fold(QStringView text);

// What one query may cost, whatever is pasted: its first kMaxQueryChars characters are read, and
// of its distinct words the first kMaxQueryWords count. The search box takes no more.
inline constexpr int kMaxQueryChars = 256;
inline constexpr std::size_t kMaxQueryWords = 6;

// The words of a query, folded; blanks separate them. Empty words, repeats and words that stand
// inside another word of the query are dropped (they cannot change the hits); then at most
// kMaxQueryWords are kept, in the order typed.
std::vector<std::string> QueryWords(QStringView query);

// What the filter searches in, per variation. Values as read from the file.
struct SearchFields {
  QString title, uiVariation, atcAirline, atcId, atcParkingCodes, uiManufacturer, uiType,
      atcType, textureFolder;
};
// The folded line of one variation (fields separated by a blank that no word can span).
std::string SearchText(const SearchFields& fields);
// The line of section [fltsim.N] of an aircraft.cfg being read by the build: the keys come from
// the section, the aircraft type and the (trimmed) texture value from what the build read.
std::string SearchText(const ini::IniFile& cfg, std::string_view section,
                       const std::u16string& atcType, const std::u16string& texture);
// The same for keys read some other way (a block of disabled sections): `value` gives a key's
// value as read from the file.
std::string SearchText(const std::function<QString(std::string_view)>& value,
                       const std::u16string& atcType, const std::u16string& texture);

// True when every line that holds all of `words` also holds all of `earlier`: each earlier
// word stands inside one of the new words (typing on, adding a word).
bool Narrows(const std::vector<std::string>& words, const std::vector<std::string>& earlier);

class SearchIndex {
 public:
  struct Ref {
    std::int32_t sectionIndex;    // aircraft among the catalogue's children
    std::int32_t variationIndex;  // variation among the aircraft's children
  };

  void Clear();
  void Reserve(std::size_t variations, std::size_t textBytes);
  // Appends a variation's line (SearchText); line breaks in text are taken as blanks.
  void Add(int sectionIndex, int variationIndex, std::string_view text);

  std::size_t Size() const { return refs_.size(); }
  Ref At(std::size_t entry) const { return refs_[entry]; }
  std::string_view Text(std::size_t entry) const;

  // Entries, in index order, whose line holds every word. No words: every entry.
  std::vector<std::uint32_t> Match(const std::vector<std::string>& words) const;
  // The same among candidates (ascending entries), e.g. the hits of a query these words
  // narrow (see Narrows).
  std::vector<std::uint32_t> MatchWithin(const std::vector<std::string>& words,
                                         const std::vector<std::uint32_t>& candidates) const;
  std::vector<std::uint32_t> Match(QStringView query) const { return Match(QueryWords(query)); }

  // Bytes held by the index (buffer and per-entry records, capacity included).
  std::size_t MemoryBytes() const;

 private:
  std::string text_;                  // lines, each ended by '\n'
  std::vector<std::uint32_t> start_;  // first byte of entry i's line
  std::vector<std::uint64_t> mask_;   // the characters of entry i's line (CharMask)
  std::vector<Ref> refs_;
};

}  // namespace hb::search
