// Where and how a section goes into a file, and how one comes out, on bytes.
#include <gtest/gtest.h>

#include "install/CfgEdit.h"

namespace hi = hb::install;

TEST(CfgEdit, SectionGoesAfterTheLastFltsimSectionInTheFilesOwnForm) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* label;
    std::string before, after;
  } cases[] = {
      {"empty file", "", "[fltsim.0]\r\ntitle=N\r\ntexture=New\r\n"},
      {"byte-order mark only", bom, bom + "[fltsim.0]\r\ntitle=N\r\ntexture=New\r\n"},
      {"no fltsim, no final line end", "[General]\natc_type=X",
       "[General]\natc_type=X\n[fltsim.0]\ntitle=N\ntexture=New"},
      {"blank lines between sections",
       "[fltsim.0]\r\ntitle=A\r\n\r\n[fltsim.1]\r\ntitle=B\r\n\r\n[General]\r\n",
       "[fltsim.0]\r\ntitle=A\r\n\r\n[fltsim.1]\r\ntitle=B\r\n\r\n[fltsim.2]\r\ntitle=N\r\n"
       "texture=New\r\n\r\n[General]\r\n"},
      {"last section ends the file without a line end", "[fltsim.0]\ntitle=A",
       "[fltsim.0]\ntitle=A\n[fltsim.1]\ntitle=N\ntexture=New"},
      {"header spelling", "[FLTSIM.0]  ; first\r\ntitle=A\r\n",
       "[FLTSIM.0]  ; first\r\ntitle=A\r\n[FLTSIM.1]\r\ntitle=N\r\ntexture=New\r\n"},
      {"line ends of the line it follows", "[General]\natc_type=X\n[fltsim.0]\r\ntitle=A\r\n",
       "[General]\natc_type=X\n[fltsim.0]\r\ntitle=A\r\n[fltsim.1]\r\ntitle=N\r\ntexture=New\r\n"},
      {"a comment after the last key stays with what follows",
       "[fltsim.0]\ntitle=A\n// ---- general\n[General]\n",
       "[fltsim.0]\ntitle=A\n[fltsim.1]\ntitle=N\ntexture=New\n// ---- general\n[General]\n"},
  };
  hi::FoundSection s;
  s.lines = {"[fltsim.x]", "title=N", "texture=Old"};
  for (const Case& c : cases) {
    const hi::Target t = hi::Inspect(c.before);
    const hi::Rendered r = hi::Render(s, t, t.number, u"New", std::nullopt);
    ASSERT_TRUE(r.field.empty()) << c.label;
    EXPECT_EQ(hi::Insert(c.before, t, r), c.after) << c.label;
  }
}

TEST(CfgEdit, RenderKeepsTheBlocksFormAndAddsWhatIsMissing) {
  hi::Target t;  // Windows-1252, CR LF
  hi::FoundSection quoted;
  quoted.lines = {"[FltSim.7]", "title = \"Old\"", "texture = \"Old\" ; folder", "// by me"};
  auto r = hi::Render(quoted, t, 3, u"New", std::u16string(u"Caf\u00E9"));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[fltsim.3]", "title = \"Caf\xE9\"", "texture = New",
                                               "// by me"}));
  hi::FoundSection bare;
  bare.lines = {"[fltsim.x]", "sim=c172"};
  r = hi::Render(bare, t, 0, u"Red", std::u16string(u"T"));
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"[fltsim.0]", "title=T", "texture=Red", "sim=c172"}));
  // A character the encoding cannot hold names its field.
  r = hi::Render(bare, t, 0, u"R\u0142", std::nullopt);
  EXPECT_EQ(r.field, "texture");
  EXPECT_EQ(r.missing, u"\u0142");
}

TEST(CfgEdit, BlocksFoundInReadmesAndCfgFiles) {
  const std::string readme =
      "Install:\r\n[fltsim.x]\r\ntitle=A\r\n; note\r\ntexture=A\r\nThanks\r\n[fltsim.y]\r\nfoo\r\n"
      "[Fltsim.2]\ntitle=B\n\n[General]\n";
  auto found = hi::FindSections("readme.txt", readme, false);
  ASSERT_EQ(found.size(), 2u);  // [fltsim.y] has no key
  EXPECT_EQ(found[0].lines,
            (std::vector<std::string>{"[fltsim.x]", "title=A", "; note", "texture=A"}));
  EXPECT_EQ(found[0].texture, "A");
  EXPECT_EQ(found[1].title, "B");
  // A whole section of an aircraft.cfg runs to the next header, without its trailing comments.
  found =
      hi::FindSections("aircraft.cfg", "[fltsim.0]\ntitle=C\n\nmodel=\n// next\n[General]\n", true);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].lines, (std::vector<std::string>{"[fltsim.0]", "title=C", "", "model="}));
}
