#pragma once
// INI access by the rules the simulator's own (Windows profile) reading follows, byte-preserving
// on writing. Shared by aircraft.cfg, the settings file and the archive library; no Qt.
//
// Reading rules:
//  - CR, LF and CR LF end a line; a last line without a line end is a line.
//  - "[name]" starts a section; blanks around the line and inside the brackets are trimmed,
//    anything after the closing bracket (a comment) is ignored.
//  - Section and key names match without regard to letter case (A-Z); the first section of a
//    name and, within it, the first key of a name win.
//  - A line whose first non-blank characters are ";" or "//" is a comment: never a key.
//    A line without "=" is no key, nor is one whose name before "=" is blank. A line starting
//    with "[" but without "]" is neither header nor key. Lines before the first section
//    belong to no section.
//  - A value is trimmed (codes <= 32); a value enclosed in a matching pair of double quotes
//    loses that pair; values are cut to 2,047 bytes (in a UTF-8 file never inside a character).
//    An inline comment stays part of the value.
//  - A section is present only when it holds at least one key.
//  - A key listing holds names in file order, duplicates included, at most 16,384 bytes
//    (name + 1 each); the first name that does not fit ends it. ValueExists asks that listing.
//  - An unreadable or missing file behaves as a file without sections.
//  - A UTF-8 byte-order mark before the first line is no part of it; writing keeps it.
// Writing rules:
//  - Writing a present key replaces only the bytes of its value (first to last non-blank after
//    "="); every other byte of the file (line ends, comments, encoding, the key's spelling, the
//    blanks around "=", a missing final line end) stays. A value that was quoted stays quoted;
//    a value that itself begins and ends with a quote is quoted, so it reads back as written.
//    An empty value is filled in after the blanks that follow "=". Writing the value a key
//    already holds changes nothing. Blanks around a value do not survive reading: trim first.
//  - A missing key is appended after the last non-blank line of the first section of its name
//    (a missing section, header and key, at the end of the file), with the file's line end;
//    a new file uses CR LF.
//  - A value holding CR or LF, or a name that could not be read back (blank, CR/LF, "=" in a
//    key, "]" in a section), is refused with std::invalid_argument before anything is written.
//  - A write first rereads the file when it changed on disk, so it never undoes another
//    writer's change; a file that exists but cannot be read is never overwritten (WriteError).
//  - Every write goes to disk at once through AtomicWriteFile; a refused write throws
//    hb::files::WriteError naming the file and leaves the file, and this object, as they were.
// Not thread-safe: one object per thread (reads may reload in OnChange mode).
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/textcodec.h"

namespace hb::ini {

// Section and key names as they match: A-Z blind, every other byte as itself.
bool SameName(std::string_view a, std::string_view b);
std::string FoldedName(std::string_view name);  // A-Z lowered

class IniFile {
 public:
  // Snapshot: the file is read once. OnChange: reread before a read when size or mtime changed
  // (the settings file, which other code may have written).
  enum class Reload { Snapshot, OnChange };
  using ReloadMode = Reload;  // the member function Reload() hides the type name inside the class

  explicit IniFile(std::string path, Reload reload = Reload::Snapshot);

  const std::string& path() const { return path_; }
  // Encoding of the file's text (see hb::text::DetectEncoding); Windows1252 for a new file.
  hb::text::Encoding encoding() const;

  // Values are the file's raw bytes (decode with hb::text::Decode(value, encoding())).
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // Decimal, or hexadecimal after "0x" (3+ characters) or "$"; anything else gives def.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // ReadString without the 2,047-byte cut: what an editor must start from, so that a value
  // written back is never shortened.
  std::string ReadWholeString(std::string_view section, std::string_view key,
                              std::string_view def) const;
  bool SectionExists(std::string_view section) const;
  std::vector<std::string> ReadSectionKeys(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Several keys of one section in one atomic rewrite. Only keys already present are written
  // when onlyExisting is true (aircraft.cfg never gains keys); returns how many were written.
  int WriteValues(std::string_view section,
                  const std::vector<std::pair<std::string, std::string>>& values,
                  bool onlyExisting);

  // Reads the file again from disk.
  void Reload();

  // The file's bytes as held (for tests and tools).
  const std::string& bytes() const;

 private:
  struct Impl;
  std::string path_;
  ReloadMode reload_;
  mutable std::shared_ptr<Impl> impl_;
  void ensureFresh() const;
};

// Integer rule on its own, shared by the settings readers: blanks around are ignored; an
// optional sign, then decimal digits, or "$" and hex digits; "0x"/"0X" followed by at least one
// more character reads as "$". Decimal must fit an int; hex takes up to 32 bits (FFFFFFFF = -1).
// Returns false (out untouched) for anything else.
bool ParseProfileInteger(std::string_view text, int& out);

}  // namespace hb::ini
