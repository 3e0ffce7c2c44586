#pragma once
// The byte work of adding and removing a variation's [fltsim.N] section, on an aircraft.cfg
// held in memory: every byte outside the section added or removed stays as it was (line ends,
// encoding, byte-order mark, a missing final line end), and renumbering changes only the digits
// of headers (the catalogue check's Renumber).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/CatalogueCheck.h"
#include "text/textcodec.h"

namespace hb::install {

// A [fltsim.x] block found in a package's text: a whole section of an aircraft.cfg, or a block
// pasted into a readme (its header and the key and comment lines right below it).
struct FoundSection {
  std::string file;                // entry path of the text it stands in
  std::vector<std::string> lines;  // header first, raw bytes without line ends
  text::Encoding encoding = text::Encoding::Windows1252;  // of that text
  std::optional<std::string> texture, title;              // raw values (trimmed, unquoted)
};

// Every [fltsim.*] block of a text ("[fltsim.x]" and "[fltsim.12]" alike). wholeSections: the
// text is an aircraft.cfg (a block runs to the next header) rather than prose.
std::vector<FoundSection> FindSections(const std::string& file, std::string_view text,
                                       bool wholeSections);

// What adding a section to a file means.
struct Target {
  text::Encoding encoding = text::Encoding::Windows1252;
  std::string eol = "\r\n";
  std::string headerWord = "fltsim";  // spelled as the file's last [fltsim.N] header spells it
  int number = 0;                     // the next after the last section the simulator reads
  // A renumber helps: the file has sections the simulator never reads, or a header without
  // keys stands on the number the section takes (it would hide the section).
  bool gap = false;
  bool numberTaken = false;  // a header of that number stands in the file already
  // After the own lines of the file's last [fltsim.N] section (see Removal), or after the last
  // line that is not blank when it has none.
  std::size_t insertAt = 0;
  std::string before;        // bytes that go before the section (a missing line end, blank lines)
  bool finalEol = true;      // the section ends with a line end (not when it ends the file)
  std::vector<std::string> textures;  // the texture values the file's sections name
};
Target Inspect(std::string_view bytes);

// The section as it will stand in the file, in the file's encoding, each line without its line
// end; or the name of the field the encoding cannot hold (in *field, with the character).
struct Rendered {
  std::vector<std::string> lines;
  std::string field;       // empty when rendered
  std::u16string missing;  // the characters it cannot hold
};
// texture: the installed folder's name after "texture."; title: replaces the block's title
// when given (added after the header when the block has none).
Rendered Render(const FoundSection& section, const Target& target, int number,
                const std::u16string& texture, const std::optional<std::u16string>& title);

// bytes with the rendered section inserted where target says.
std::string Insert(std::string_view bytes, const Target& target, const Rendered& section);
// The same for a section's raw bytes (its lines and their own line ends, without a final one).
std::string InsertBlock(std::string_view bytes, const Target& target, std::string_view block);

// A copy of the section [fltsim.source] the simulator reads, as a block for InsertBlock: its own
// bytes, line ends and key order, with the header's number, texture= and title= replaced (added
// below the header when it has none). The values are encoded as the file is; one it cannot hold
// is named in field, with its characters in missing.
struct CopiedSection {
  bool found = false;
  std::string block;               // without a final line end
  std::vector<std::string> lines;  // the same, line by line without line ends
  std::string field;
  std::u16string missing;
};
CopiedSection CopySection(const std::string& bytes, int source, int number,
                          const std::u16string& texture, const std::u16string& title);

// Removing [fltsim.number]: the section the simulator reads under that number (its header and
// its own lines: up to its last line that is not blank, without a group of comments that
// stands after a blank line at its end) with the blank lines above it, or, when it is the
// first thing in the file, below it; then the renumbering that keeps the rest read. A section
// Insert() added comes out byte for byte, whatever the file's separators.
struct Removal {
  bool found = false;
  std::size_t begin = 0;                 // its header line
  std::size_t cutBegin = 0, cutEnd = 0;  // the bytes cut
  std::size_t ownEnd = 0;  // end of its own lines (begin..ownEnd: the section itself)
  std::optional<std::string> texture;  // its raw texture value
  std::string after;                   // the file's bytes afterwards
  std::vector<check::HeaderChange> renumbered;
  bool textureStillNamed = false;  // another section names the same folder
};
Removal RemoveSection(const std::string& bytes, int number);

// Updating [fltsim.number] (the section the simulator reads under it) with a rendered section's
// values: each key of it replaces the value of the section's first key of that name in place,
// a key the section lacks goes after its own lines, and every other byte stays (its header,
// its comments, the keys only it has). Keys in `keep` (folded) are left as they are.
struct SectionUpdate {
  bool found = false;
  std::string after;                        // the file's bytes afterwards
  std::vector<std::string> changed, added;  // key names, as the rendered section spells them
};
SectionUpdate UpdateSection(std::string_view bytes, int number, const Target& target,
                            const Rendered& section, const std::vector<std::string>& keep);

}  // namespace hb::install
