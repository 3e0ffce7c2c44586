/*
 * Runs fixed examples through the code that joins two texts into one display text, through its
 * capitals test and through the three-number item record. The name examples are table rows that a
 * parameterised test feeds to MakeDisplayName one at a time, so each row passes or fails alone.
 * The capitals rule decides whether the first text is recased, so its own table covers the
 * characters that tip that decision.
 */
#include <gtest/gtest.h>

#include "catalogue/DisplayName.h"
#include "common/ItemRef.h"

namespace hb {
namespace {

struct NameCase {
  const char16_t* first;
  const char16_t* second;
  const char16_t* expected;
};

class MakeDisplayNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MakeDisplayNameTest, GivesTheDisplayText) {
  const NameCase& c = GetParam();
  EXPECT_EQ(MakeDisplayName(QString::fromUtf16(c.first), QString::fromUtf16(c.second)),
            QString::fromUtf16(c.expected))
      << QString::fromUtf16(c.first).toStdString() << " / "
      << QString::fromUtf16(c.second).toStdString();
}

// Only the first text is recased. RJ85 has four characters and would pass the capitals test, yet
// as second text it stays as it is. F-16 stays because the hyphen fails that test.
INSTANTIATE_TEST_SUITE_P(
    Examples, MakeDisplayNameTest,
    ::testing::Values(
        NameCase{u"BOEING", u"737-800", u"Boeing 737-800"},
        NameCase{u"MCDONNELL DOUGLAS", u"MD-83", u"McDonnell Douglas MD-83"},
        NameCase{u"DE HAVILLAND", u"", u"De Havilland"},
        NameCase{u"CESSNA 172", u"", u"Cessna 172"}, NameCase{u"ATR", u"72", u"ATR 72"},
        NameCase{u"Beechcraft", u"Baron 58", u"Beechcraft Baron 58"},
        NameCase{u"F-16", u"", u"F-16"},
        // Empty first: the trimmed second alone, no leading blank.
        NameCase{u"", u"  Baron 58 ", u"Baron 58"}, NameCase{u" \t", u"", u""},
        // Four capitals change, three do not.
        NameCase{u"AVRO", u"RJ85", u"Avro RJ85"}, NameCase{u"MCDONALD", u"", u"McDonald"},
        NameCase{u"mcdonald", u"", u"mcdonald"},
        NameCase{u"  Airbus Industrie\r\n", u"\tA320 ", u"Airbus Industrie A320"},
        // Trimming takes control characters too, before the length and capitals test.
        NameCase{u"\x01 ATR \x1f", u"", u"ATR"}, NameCase{u"\tAVRO\n", u"", u"Avro"},
        // A letter after every blank, runs of blanks kept; only A-Z are lowered.
        NameCase{u"DE  HAVILLAND 8", u"", u"De  Havilland 8"},
        NameCase{u"BOEING STEARMAN MCDMCD", u"", u"Boeing Stearman McDmcd"},
        NameCase{u"PIPER \u00c9CLAIR", u"", u"PIPER \u00c9CLAIR"},  // not A-Z: unchanged
        NameCase{u"1234", u"", u"1234"}, NameCase{u"DOUGLAS", u"DC-3", u"Douglas DC-3"}));

TEST(IsAllCapsTest, AcceptsOnlyCapitalsDigitsAndSpaces) {
  // An empty or blank text passes because no character in it breaks the rule. A tab breaks it,
  // since only the plain space counts as a blank.
  const struct {
    const char16_t* text;
    bool expected;
  } cases[] = {
      {u"", true},        {u"BOEING 737", true}, {u"   ", true},   {u"A", true},
      {u"Boeing", false}, {u"F-16", false},      {u"A\tB", false}, {u"\u00c9CLAIR", false},
      {u"ZZ9_", false},   {u"MD 83.", false},    {u"ABCz", false}, {u"0123456789", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAllCaps(QString::fromUtf16(c.text)), c.expected)
        << QString::fromUtf16(c.text).toStdString();
  }
}

TEST(ItemRefTest, HoldsTheThreeValuesInOrder) {
  const NodeRef ref = NewItemRef(7, 3, 12);
  EXPECT_EQ(ref.SectionIndex, 7);
  EXPECT_EQ(ref.VariationIndex, 3);
  EXPECT_EQ(ref.ImageIndex, 12);
  EXPECT_EQ(NewItemRef(-2, -2, -1), NodeRef{});  // the tree root's record
  // The same numbers in another order must compare unequal.
  EXPECT_FALSE(NewItemRef(1, 2, 3) == NewItemRef(1, 3, 2));
}

}  // namespace
}  // namespace hb
