#pragma once
// What a save of the detail page's edit form writes into aircraft.cfg: the decision alone, with
// no widget, viewer or file, so it can be checked on its own (Qt Core only).
//
// - A field is written only when the text it gives back differs from the text it was built
//   with, so a value the reading rules alter (outer quotes) is never written back altered.
// - The form is built from the whole value as it stands in the file, never from the 2,047-byte
//   read, so a changed value is written whole.
// - A value the file's encoding cannot hold refuses the whole save, naming the field and the
//   characters; nothing is written then.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "text/textcodec.h"

namespace hb::pages {

// One field of an edit form: its name and the text it holds as built (what the viewer hands
// back while the user leaves it alone).
struct FormField {
  QString name;
  QString text;
};

// A description written with the simulator's line-break convention (a literal "\n") as the
// text a text area shows, and a text area's text back in that convention.
QString DescriptionToEditText(const QString& value);
QString DescriptionFromEditText(const QString& text);

// The text a field holds after the HTML parser has read it (a NUL becomes U+FFFD).
QString AsParsed(QString text);

// One key of the section with its whole value (quotes dropped, not cut), in file order.
struct SectionEntry {
  QString key;
  QString value;
};

// The value of the section's "description" key (letter case ignored), "No description" when
// the key is absent.
QString DescriptionOf(const std::vector<SectionEntry>& section);

// The fields of the edit form built from a section, in page order: the description text area
// first ("No description" when the key is absent), then one field per other key.
std::vector<FormField> EditFormFields(const std::vector<SectionEntry>& section);

struct EditWrites {
  // Key (trimmed, as the form named it) and value to write, in form order.
  std::vector<std::pair<QString, QString>> writes;
  // Set when the save is refused: the field and the characters the file cannot hold.
  QString refusedField;
  QString refusedCharacters;
  bool Refused() const { return !refusedField.isEmpty(); }
};

// section: the section the form was built from; formLines: the form's "name=value" lines in
// document order; encoding: the file's. Lines of keys the section does not hold, blank keys and
// unchanged fields give no write.
EditWrites DecideEditWrites(const std::vector<SectionEntry>& section, const QStringList& formLines,
                            text::Encoding encoding);

}  // namespace hb::pages
