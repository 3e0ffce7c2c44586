#pragma once
// Edit Selected without widgets: one value typed once for many variations' [fltsim.N] sections.
//
// ReadSelection reads each selected variation's aircraft.cfg once; FormRows gives the form its
// keys (with the value when every section agrees); MakePlan turns the fields the user changed
// into each file's new bytes and the lines that change (the preview); WritePlan writes them,
// one atomic write per file, after keeping every file's old bytes as one undo step.
//
// The files are read by the rules of hb::ini::IniFile (first section and first key of a name,
// names without regard to A-Z case, the key listing's byte bound), and written as it writes:
// only the bytes of the changed values, quoted when they were, everything else of the file
// (line ends, byte-order mark, encoding, comments, the key's spelling) left as it is. A key a
// section lacks is never added.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "text/textcodec.h"

namespace hb::undo {
class UndoStore;
}

namespace hb::bulkedit {

// The undo step's command and the form's text for a key whose sections disagree.
inline constexpr const char16_t* kCommand = u"Edit Selected";
inline constexpr const char16_t* kSeveralValues = u"(several values)";

// One selected variation: its aircraft.cfg (as spelled on disk) and the N of its [fltsim.N].
struct Variation {
  QString cfg;
  int number = 0;
};

// One key of a selected section, as byte positions into its file's bytes.
struct KeyAt {
  std::size_t nameOff = 0, nameLen = 0;
  std::size_t lineStart = 0, contentEnd = 0;  // the line, without its line end
  std::size_t valueOff = 0, valueLen = 0;     // the value as it stands (quotes kept)
  int line = 0;                               // 1-based
};

struct SectionAt {
  int number = 0;
  std::vector<KeyAt> keys;  // first of each name, in file order, within the listing bound
};

struct SourceFile {
  QString path;
  std::string bytes;
  text::Encoding encoding = text::Encoding::Windows1252;
  std::vector<SectionAt> sections;  // the selected sections found, in file order
  int selected = 0;                 // sections the selection names in this file
  QString refusal;                  // set: the file is left out, and why
};

struct Snapshot {
  std::vector<SourceFile> files;  // in the order the selection first names them
  bool cancelled = false;
  int Sections() const;  // selected sections found in files not refused
  int RefusedFiles() const;
};

// True when the file on disk is the version the catalogue read (asked before and after it is
// read here). Without one every file counts as the catalogue's.
using Catalogued = std::function<bool(const QString& path)>;
// done of total files; called on the thread that does the work.
using Progress = std::function<void(int done, int total)>;

// Reads the files of the selection. A file that cannot be read, changed since the catalogue
// read it, or no longer holds a selected section is refused (with the reason), never guessed
// at. The files together are read up to a bound far above any real selection; the files past
// it are refused.
Snapshot ReadSelection(const std::vector<Variation>& variations, const Catalogued& catalogued = {},
                       const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// One key of the form. Keys held by every section come first, then those some sections lack,
// each group in the order the sections first give them; the key as the first section spells it.
struct FormRow {
  QString key;
  int holders = 0;  // sections holding it
  int lacking = 0;  // selected sections without it: an edit skips them
  bool agreed = true;
  QString value;  // the whole value (quotes dropped, never cut) when agreed
  QString Shown() const { return agreed ? value : QString::fromUtf16(kSeveralValues); }
};
std::vector<FormRow> FormRows(const Snapshot& snapshot);

// A field the user changed: the key as the form names it and the text typed (trimmed here).
struct FieldEdit {
  QString key;
  QString value;
};

// The keys of the fields typed as nothing but blanks (not emptied): such a value empties the
// key in every section, which the command asks about first.
QStringList BlankOnlyFields(const std::vector<FieldEdit>& edits);

struct LineChange {
  int line = 0;    // 1-based
  int number = 0;  // N of its [fltsim.N]
  QString before;  // the whole line, decoded
  QString after;
};

struct FilePlan {
  QString path;
  std::string before;
  std::string after;  // equal to before when nothing changes
  std::vector<LineChange> lines;
  QString refusal;            // set: this file is not written, and why
  QString refusedCharacters;  // the characters its encoding cannot hold, if that is why
  bool Writable() const { return refusal.isEmpty() && after != before; }
};

struct Plan {
  std::vector<FilePlan> files;  // every file with a change or a refusal, in selection order
  int skipped = 0;              // edits left out because the section lacks the key
  QString error;                // set: the edits cannot be written at all (nothing is)
  int Writable() const;
  int Refused() const;
  int Lines() const;
};

// Turns the changed fields into each file's new bytes. A field set to the value a section
// already holds changes nothing there. A value holding a line break or a NUL, or a blank or
// unknown key, is an error of the whole plan. A file whose encoding cannot hold a value, or
// whose text the new bytes would make read as another encoding, is refused with the characters
// named.
Plan MakePlan(const Snapshot& snapshot, const std::vector<FieldEdit>& edits);

struct WriteResult {
  int written = 0;
  bool cancelled = false;
  std::vector<std::pair<QString, QString>> refused;  // path and why: changed since, not writable
  std::vector<QString> writtenFiles;
  QString stepId;  // the undo step, empty when nothing was written
};

// Writes the plan's writable files. Their old bytes are kept first as one undo step (command
// "Edit Selected"); then each file is checked against the bytes the plan was made from (a file
// changed since is refused) and replaced by one atomic write, several files at once. Cancel is
// asked before each file: a file is either written whole or left as it was. The step is then
// cut down to the files written (dropped when none was). Throws hb::files::WriteError when the
// undo step cannot be kept: nothing is written then.
// keepUndo false: no step is kept (the user chose to write without Undo).
WriteResult WritePlan(const Plan& plan, undo::UndoStore& store, const Progress& progress = {},
                      const std::atomic<bool>* cancel = nullptr, int threads = 8,
                      bool keepUndo = true);

// The old bytes the plan's undo step keeps, and whether they fit the store's bound (a step past
// it would be the only one kept, and still past the bound).
std::uint64_t UndoBytes(const Plan& plan);
bool UndoFits(const Plan& plan, const undo::UndoStore& store);

// The newest undo step, when it is an Edit Selected, undone; refused (nothing changed) when
// any of its files changed since.
struct UndoOutcome {
  bool done = false;
  QString message;
};
bool CanUndo(const undo::UndoStore& store);
// stepId: the step named to the user (empty: the newest); no other is undone.
UndoOutcome UndoLast(undo::UndoStore& store, const QString& stepId = {});

}  // namespace hb::bulkedit
