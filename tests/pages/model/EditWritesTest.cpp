// What a save of the edit form writes, decided without a viewer or a file.
#include <gtest/gtest.h>

#include "pages/EditWrites.h"

using namespace hb::pages;
using hb::text::Encoding;

namespace {

using Writes = std::vector<std::pair<QString, QString>>;

// The form lines a viewer gives back for fields left as built.
QStringList Untouched(const std::vector<SectionEntry>& section) {
  QStringList lines;
  for (const FormField& f : EditFormFields(section)) lines << f.name + u'=' + f.text;
  return lines;
}

const std::vector<SectionEntry> kSection = {{"title", "Blue"},
                                            {"description", R"(Line one\nLine two)"},
                                            {"ui_type", "\"quoted=yes\""},
                                            {"texture", "Blue"}};

TEST(EditWrites, FormIsBuiltInPageOrderAndUntouchedFieldsWriteNothing) {
  const std::vector<FormField> fields = EditFormFields(kSection);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "description");
  EXPECT_EQ(fields[0].text, "Line one\nLine two");
  EXPECT_EQ(fields[1].name, "title");
  EXPECT_EQ(fields[3].name, "texture");
  EXPECT_TRUE(
      DecideEditWrites(kSection, Untouched(kSection), Encoding::Windows1252).writes.empty());
  // No description key: the area shows "No description" and gives no write even when edited.
  const std::vector<SectionEntry> bare = {{"title", "T"}};
  EXPECT_EQ(EditFormFields(bare)[0].text, "No description");
  EXPECT_TRUE(DecideEditWrites(bare, {"description=typed", "title=T"}, Encoding::Windows1252)
                  .writes.empty());
}

TEST(EditWrites, ChangedFieldsAreWrittenTrimmedWithLineBreaksAsBackslashN) {
  QStringList lines = Untouched(kSection);
  lines[0] = "description=Line one\r\nLine two\nthree";
  lines[1] = "  TITLE  =  Red  ";  // other capitals, blanks around
  lines[3] = "texture=a=b";        // only the first "=" separates
  lines << "unknown=added"
        << " =blank key";
  const EditWrites w = DecideEditWrites(kSection, lines, Encoding::Windows1252);
  EXPECT_FALSE(w.Refused());
  EXPECT_EQ(w.writes, (Writes{{"description", R"(Line one\nLine two\nthree)"},
                              {"TITLE", "Red"},
                              {"texture", "a=b"}}));
}

TEST(EditWrites, ALongValueIsWrittenWhole) {
  const QString longText(4125, u'd');
  const std::vector<SectionEntry> section = {{"description", longText}, {"title", "T"}};
  QStringList lines = Untouched(section);
  EXPECT_EQ(lines[0], "description=" + longText);
  lines[0] = "description=ab" + longText;
  const EditWrites w = DecideEditWrites(section, lines, Encoding::Windows1252);
  ASSERT_EQ(w.writes.size(), 1u);
  EXPECT_EQ(w.writes[0].second.size(), 4127);
}

TEST(EditWrites, CharactersTheFileCannotHoldRefuseTheSave) {
  const QString typed = QString::fromUtf8(
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA\xE2\x86\x92\xE2\x82\xAC");  // Łódź→€
  QStringList lines = Untouched(kSection);
  lines[2] = "ui_type=changed";
  lines[1] = "title=" + typed;
  const EditWrites refused = DecideEditWrites(kSection, lines, Encoding::Windows1252);
  EXPECT_TRUE(refused.Refused());
  EXPECT_TRUE(refused.writes.empty());
  EXPECT_EQ(refused.refusedField, "title");
  EXPECT_EQ(refused.refusedCharacters, QString::fromUtf8("\xC5\x81\xC5\xBA\xE2\x86\x92"));  // Łź→
  // A UTF-8 file holds them.
  const EditWrites utf8 = DecideEditWrites(kSection, lines, Encoding::Utf8);
  EXPECT_FALSE(utf8.Refused());
  EXPECT_EQ(utf8.writes, (Writes{{"title", typed}, {"ui_type", "changed"}}));
}

}  // namespace
