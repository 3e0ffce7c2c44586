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
      {"a comment right after the last key is the section's own",
       "[fltsim.0]\ntitle=A\n// by me\n[General]\n",
       "[fltsim.0]\ntitle=A\n// by me\n[fltsim.1]\ntitle=N\ntexture=New\n[General]\n"},
      {"a comment after a blank line heads what follows",
       "[fltsim.0]\ntitle=A\n\n// ---- general\n[General]\n",
       "[fltsim.0]\ntitle=A\n[fltsim.1]\ntitle=N\ntexture=New\n\n// ---- general\n[General]\n"},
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

namespace {

// The section a download brings, installed into `before` as Install Texture does.
std::string Installed(const std::string& before, int* number = nullptr) {
  hi::FoundSection s;
  s.lines = {"[fltsim.x]", "title=N", "texture=Old", "// from the readme"};
  const hi::Target t = hi::Inspect(before);
  const hi::Rendered r = hi::Render(s, t, t.number, u"New", std::nullopt);
  if (number) *number = t.number;
  return hi::Insert(before, t, r);
}

std::string WithEol(std::string text, const std::string& eol) {
  std::string out;
  for (char c : text) out += c == '\n' ? eol : std::string(1, c);
  return out;
}

}  // namespace

// Shapes of real aircraft.cfg files: a section installed and then removed gives back every
// byte, whatever the separators, line ends and text around it.
TEST(CfgEdit, InstallThenRemoveGivesBackEveryByte) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* label;
    std::string text;  // '\n' stands for each line end
  } cases[] = {
      {"one section, a blank line, [General]",
       "[fltsim.0]\ntitle=A\ntexture=A\n\n[General]\natc_type=X\n"},
      {"sections without blank lines", "[fltsim.0]\ntitle=A\n[fltsim.1]\ntitle=B\n[General]\n"},
      {"a blank line between sections",
       "[fltsim.0]\ntitle=A\n\n[fltsim.1]\ntitle=B\n\n[General]\natc_type=X\n"},
      {"two blank lines between sections",
       "[fltsim.0]\ntitle=A\n\n\n[fltsim.1]\ntitle=B\n\n\n[General]\n"},
      {"fltsim sections at the very end", "; banner\n[General]\natc_type=X\n\n[fltsim.0]\ntitle=A\n"},
      {"no line end after the last line", "[General]\natc_type=X\n[fltsim.0]\ntitle=A"},
      {"blank lines at the end", "[fltsim.0]\ntitle=A\n\n\n"},
      {"a blank last line without a line end", "[fltsim.0]\ntitle=A\n  "},
      {"trailing text after a blank line", "[fltsim.0]\ntitle=A\n\n; end of file\nThanks\n"},
      {"a banner before the next section",
       "[fltsim.0]\ntitle=A\n\n// ---- General ----\n[General]\natc_type=X\n"},
      {"a comment right after the keys", "[fltsim.0]\ntitle=A\n// by me\n[General]\n"},
      {"blank lines inside a section", "[fltsim.0]\ntitle=A\n\nmodel=\n\n[General]\n"},
      {"header comment, blanks around =, empty value",
       "[fltsim.0]  ; base\ntitle = A \nmodel=\n\n[General]\n"},
      {"upper-case headers with a tab", bom + "[FLTSIM.0]\t\nTitle=A\n\n[GENERAL]\n"},
      {"blank lines before the first section", "\n\n[fltsim.0]\ntitle=A\n[General]\n"},
      {"no fltsim section", "[General]\natc_type=X\n\n"},
      {"no fltsim section, no line end after the last line", "[General]\natc_type=X"},
      {"banner lines only", "Made by me\n"},
      {"blank lines only", "\n\n"},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
      const std::string before = WithEol(c.text, eol);
      SCOPED_TRACE(std::string(c.label) + (eol == "\r\n" ? " CRLF" : eol == "\n" ? " LF" : " CR"));
      int number = -1;
      const std::string once = Installed(before, &number);
      ASSERT_NE(once, before);
      hi::Removal r = hi::RemoveSection(once, number);
      ASSERT_TRUE(r.found);
      EXPECT_TRUE(r.renumbered.empty());
      EXPECT_EQ(r.after, before);
      // Installed twice, removed newest first: each removal gives back the bytes before it.
      const std::string twice = Installed(once);
      r = hi::RemoveSection(twice, number + 1);
      ASSERT_TRUE(r.found);
      EXPECT_EQ(r.after, once);
    }
  }
  // A file whose line ends were mixed by a later editor.
  const std::string mixed = "[General]\natc_type=X\n[fltsim.0]\r\ntitle=A\r\n\r\n[fltsim.1]\r\ntitle=B\r\n";
  EXPECT_EQ(hi::RemoveSection(Installed(mixed), 2).after, mixed);
}

// Removing a section of the file's own: its lines and the blank lines above it go, so the
// separators around it stay as the file has them.
TEST(CfgEdit, RemovalKeepsTheFilesSeparators) {
  struct Case {
    const char* label;
    std::string before;
    int number;
    std::string after;
  } cases[] = {
      {"the last of sections a blank line apart",
       "[fltsim.0]\na=1\n\n[fltsim.1]\nb=1\n\n[General]\n", 1, "[fltsim.0]\na=1\n\n[General]\n"},
      {"the first thing in the file takes the blank lines below",
       "[fltsim.0]\na=1\n\n[fltsim.1]\nb=1\n\n[General]\n", 0, "[fltsim.0]\nb=1\n\n[General]\n"},
      {"its own comments go, the next section's banner stays",
       "[fltsim.0]\na=1\n[fltsim.1]\nb=1\n// mine\n\n; ---- General\n[General]\n", 1,
       "[fltsim.0]\na=1\n\n; ---- General\n[General]\n"},
      {"the last line, without a line end", "[fltsim.0]\na=1\n\n[fltsim.1]\nb=1", 1,
       "[fltsim.0]\na=1"},
  };
  for (const Case& c : cases) {
    const hi::Removal r = hi::RemoveSection(c.before, c.number);
    ASSERT_TRUE(r.found) << c.label;
    EXPECT_EQ(r.after, c.after) << c.label;
  }
}

// Whether another section still names the removed section's texture folder is asked as the
// catalogue names folders (the value trimmed, also inside quotes) and as the file system
// compares names (letter case beyond A-Z): a folder still in use is never handed to the trash.
TEST(CfgEdit, RemovalSeesTheTextureFolderStillNamed) {
  struct Case {
    const char* label;
    std::string bytes;
    bool stillNamed;
  } cases[] = {
      {"the same value", "[fltsim.0]\ntexture=Red\n[fltsim.1]\ntexture=Red\n", true},
      {"blanks inside quotes", "[fltsim.0]\ntexture=Red\n[fltsim.1]\ntexture=\" Red \"\n", true},
      {"a quoted blank is no name", "[fltsim.0]\ntexture=\n[fltsim.1]\ntexture=\" \"\n", true},
      {"letter case beyond A-Z",
       "[fltsim.0]\ntexture=\xC3\x89t\xC3\xA9\n[fltsim.1]\ntexture=\xC3\xA9T\xC3\x89\n", true},
      {"another folder", "[fltsim.0]\ntexture=Red\n[fltsim.1]\ntexture=Blue\n", false},
      {"only an unread section", "[fltsim.0]\ntexture=Red\n[fltsim.1]\n", false},
  };
  for (const Case& c : cases) {
    const hi::Removal r = hi::RemoveSection(c.bytes, 0);
    ASSERT_TRUE(r.found) << c.label;
    EXPECT_EQ(r.textureStillNamed, c.stillNamed) << c.label;
  }
}
