#include "pages/EditWrites.h"

#include <algorithm>

#include "aircraftcfg/Paths.h"
#include "text/TextHelpers.h"

namespace hb::pages {

namespace {

bool IsDescription(const QString& key) {
  return SameTrimmedText(key.toStdU16String(), u"description");
}

}  // namespace

QString DescriptionToEditText(const QString& value) {
  QString text = value;
  text.replace(QLatin1StringView("\\n"), QLatin1StringView("\n"));
  return text;
}

QString DescriptionFromEditText(const QString& text) {
  QString value = text;
  value.replace(QLatin1StringView("\r\n"), QLatin1StringView("\\n"));
  value.replace(u'\r', QLatin1StringView("\\n"));
  value.replace(u'\n', QLatin1StringView("\\n"));
  return value;
}

QString AsParsed(QString text) {
  text.replace(QChar(0), QChar(0xFFFD));
  return text;
}

QString DescriptionOf(const std::vector<SectionEntry>& section) {
  for (const SectionEntry& e : section)
    if (e.key.compare(QLatin1StringView("description"), Qt::CaseInsensitive) == 0) return e.value;
  return QStringLiteral("No description");
}

std::vector<FormField> EditFormFields(const std::vector<SectionEntry>& section) {
  std::vector<FormField> fields;
  fields.push_back(
      {QStringLiteral("description"), AsParsed(DescriptionToEditText(DescriptionOf(section)))});
  for (const SectionEntry& e : section)
    if (!IsDescription(e.key)) fields.push_back({AsParsed(e.key), AsParsed(e.value)});
  return fields;
}

EditWrites DecideEditWrites(const std::vector<SectionEntry>& section, const QStringList& formLines,
                            text::Encoding encoding) {
  const std::vector<FormField> built = EditFormFields(section);
  auto unchanged = [&](int index, const QString& name, const QString& text) {
    if (index < int(built.size()) && built[index].name == name) return built[index].text == text;
    for (const FormField& f : built)
      if (f.name == name) return f.text == text;
    return false;
  };
  EditWrites out;
  for (int i = 0; i < formLines.size(); ++i) {
    const QString& line = formLines[i];
    const qsizetype eq = line.indexOf(u'=');
    const QString rawKey = eq < 0 ? line : line.left(eq);
    const QString rawValue = eq < 0 ? QString() : line.mid(eq + 1);
    if (unchanged(i, rawKey, rawValue)) continue;
    const QString key = aircraftcfg::TrimBlanks(rawKey);
    if (IsBlank(key.toStdU16String())) continue;
    const bool present = std::any_of(section.begin(), section.end(), [&](const SectionEntry& e) {
      return SameTrimmedText(e.key.toStdU16String(), key.toStdU16String());
    });
    if (!present) continue;
    // A line break typed into the text area is stored as the simulator's "\n", so the key
    // stays on one line.
    const QString value = aircraftcfg::TrimBlanks(DescriptionFromEditText(rawValue));
    const std::u16string lost = text::Unencodable(value.toStdU16String(), encoding);
    if (!lost.empty()) {
      out.writes.clear();
      out.refusedField = key;
      out.refusedCharacters = QString::fromStdU16String(lost);
      return out;
    }
    out.writes.emplace_back(key, value);
  }
  return out;
}

}  // namespace hb::pages
