/*
 * Builds small node trees in memory and checks their links, their attribute look-up, the XML lines
 * made from them and the file those lines are saved to. Nodes are added through their parent and
 * filled through the returned pointer. BuildText then walks the tree into Lines, and SaveToFile
 * does the same before writing. The expected dumps are compared line by line, so indent, escaping
 * and attribute order all count.
 */
#include "catalogue/NodeTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "files/files.h"
#include "hbtest/TempDir.h"

using namespace hb;
namespace fs = std::filesystem;

namespace {

struct TempDir : hbtest::TempDir {
  TempDir() : hbtest::TempDir("hbstore") {}
};

// The catalogue's shape: root, aircraft, variations.
void FillCatalogue(NodeTree& db) {
  db.Name = u"FSXHangarbook";
  // The argument is the node the call is made on, and the new node's Parent must point there.
  TreeNode* air = db.AddChild(&db);
  air->Name = u"aircraft";
  air->AddAttribute(u"airguid", u"{0A1B}");
  air->AddAttribute(u"airtype", u"Cessna");
  air->AddAttribute(u"airmodel", u"172");
  air->AddAttribute(u"aircategory", u"Airplane");
  TreeNode* v = air->AddChild(air);
  v->Name = u"airprop";
  v->AddAttribute(u"FileName", u"/sim/C172/aircraft.cfg");
  // Holds all four characters that need escaping in a quoted value; the accented letter below
  // checks the UTF-8 output.
  v->AddAttribute(u"ui_variation", u"RED & BLACK \"Skyhawk\" <1>");
  v->AddAttribute(u"description", u"A\u00E9ro");
  // Without children or text this node must come out as one self-closing tag.
  TreeNode* empty = db.AddChild(&db);
  empty->Name = u"aircraft";
  empty->AddAttribute(u"airtype", u"Glider");
}

}  // namespace

TEST(NodeStore, NewNodeIsEmpty) {
  TreeNode n;
  EXPECT_TRUE(n.Name.empty());
  EXPECT_TRUE(n.Text.empty());
  EXPECT_EQ(n.Parent, nullptr);
  EXPECT_EQ(n.Data, nullptr);
  EXPECT_EQ(n.ChildCount(), 0);
  EXPECT_EQ(n.AttributeCount(), 0);
}

TEST(NodeStore, ChildrenParentAndIndexErrors) {
  NodeTree root;
  TreeNode* a = root.AddChild(&root);
  TreeNode* b = root.AddChild(&root);
  TreeNode* grand = a->AddChild(a);
  EXPECT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(root.Child(0), a);
  EXPECT_EQ(root.Child(1), b);
  EXPECT_EQ(grand->Parent, a);
  EXPECT_EQ(a->Parent, &root);
  // Kind 1 counts children and kind 0 counts attributes; another kind gives 0 instead of an error.
  EXPECT_EQ(root.ItemCount(1), 2);
  EXPECT_EQ(root.ItemCount(2), 0);
  EXPECT_EQ(root.ItemCount(-1), 0);
  // With two children the valid indexes are 0 and 1, so 2 is the first one past the end.
  for (int bad : {-1, 2, 1000}) {
    EXPECT_THROW(root.Child(bad), std::out_of_range) << bad;
  }
  try {
    root.Child(2);
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (2)");
  }
}

TEST(NodeStore, ClearChildrenKeepsTheNodeItself) {
  NodeTree root;
  root.Name = u"FSXHangarbook";
  root.Text = u"t";
  int marker = 0;
  root.Data = &marker;
  root.AddAttribute(u"a", u"1");
  // A child with a child of its own, so that clearing has to deal with more than one level.
  root.AddChild(&root)->AddChild(nullptr);
  root.ClearChildren();
  EXPECT_EQ(root.ChildCount(), 0);
  EXPECT_EQ(root.Name, u"FSXHangarbook");
  EXPECT_EQ(root.Text, u"t");
  EXPECT_EQ(root.Data, &marker);
  EXPECT_EQ(root.AttributeCount(), 1);
  // Text left in place would force separate opening and closing tags. With text and children both
  // gone, the attribute alone gives a self-closing tag.
  root.Text.clear();
  root.BuildText();
  EXPECT_EQ(root.Lines.at(1), "<FSXHangarbook a=\"1\" />");
}

TEST(NodeStore, AddAttributeTrimsAndKeepsTheFirst) {
  TreeNode n;
  EXPECT_EQ(n.AddAttribute(u"  texture \t", u"  Red  "), 0);
  EXPECT_EQ(n.AttributeName(0), u"texture");
  EXPECT_EQ(n.AttributeValueAt(0), u"Red");
  // Another letter case or blanks around the name find the existing attribute.
  EXPECT_EQ(n.AddAttribute(u"TEXTURE", u"Blue"), 0);
  // Returns the index of the attribute already there and drops the new value, so Red survives both
  // attempts.
  EXPECT_EQ(n.InsertAttribute(u" Texture ", u"Green"), 0);
  EXPECT_EQ(n.AttributeValue(u"texture"), u"Red");
  // InsertAttribute stores what it is given, untrimmed.
  EXPECT_EQ(n.InsertAttribute(u" title", u" x "), 1);
  EXPECT_EQ(n.AttributeName(1), u" title");
  // The stored name keeps its leading blank, yet the look-up finds it: blanks and letter case are
  // ignored on both sides of the comparison.
  EXPECT_EQ(n.AttributeValue(u"TITLE"), u" x ");
  EXPECT_EQ(n.IndexOfAttribute(u"missing"), -1);
  EXPECT_EQ(n.ItemCount(0), 2);
}

TEST(NodeStore, AttributeAccessCodes) {
  // Codes 0 to 3 read: name by index, index by name, value by name, value by index. Codes 4 and 5
  // set a value by name and by index, and answer with the attribute's index as text. A failed call
  // answers with empty text, except that code 1 gives "-1".
  struct Case {
    const char* what;
    int index, code;
    std::u16string name, value;
    // Matters only for code 4 with an unknown name: true appends the attribute, with name and
    // value trimmed, while false changes nothing. A value set on an existing attribute keeps its
    // blanks.
    bool add;
    std::u16string result;
    std::u16string valueAfter;  // value of attribute "b" afterwards
    int countAfter;
  } cases[] = {
      {"name by index", 1, 0, u"", u"", false, u"b", u"2", 2},
      {"name bad index", 2, 0, u"", u"", false, u"", u"2", 2},
      {"index of name", 0, 1, u" B ", u"", false, u"1", u"2", 2},
      {"index of missing", 0, 1, u"zz", u"", false, u"-1", u"2", 2},
      {"value by name", 0, 2, u"B", u"", false, u"2", u"2", 2},
      {"value of missing", 0, 2, u"zz", u"", false, u"", u"2", 2},
      {"value by index", 1, 3, u"", u"", false, u"2", u"2", 2},
      {"value bad index", -1, 3, u"", u"", false, u"", u"2", 2},
      {"set existing untrimmed", 0, 4, u"b", u" new ", false, u"1", u" new ", 2},
      {"set missing no add", 0, 4, u"c", u"3", false, u"", u"2", 2},
      {"set missing add trims", 0, 4, u" c ", u" 3 ", true, u"1", u"2", 3},
      {"set by index untrimmed", 1, 5, u"", u" v ", false, u"1", u" v ", 2},
      {"set bad index", 5, 5, u"", u"v", false, u"", u"2", 2},
      {"unknown code", 0, 6, u"b", u"v", true, u"", u"2", 2},
      {"negative code", 0, -1, u"b", u"v", true, u"", u"2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh node for each case, so a value set by one case can't leak into the next.
    TreeNode n;
    n.AddAttribute(u"a", u"1");
    n.AddAttribute(u"b", u"2");
    EXPECT_EQ(n.AttributeAccess(c.index, c.code, c.name, c.value, c.add), c.result);
    EXPECT_EQ(n.AttributeValue(u"b"), c.valueAfter);
    EXPECT_EQ(n.AttributeCount(), c.countAfter);
    if (c.countAfter == 3) {
      EXPECT_EQ(n.AttributeName(2), u"c");
      EXPECT_EQ(n.AttributeValueAt(2), u"3");
    }
  }
}

TEST(NodeStore, EmptyCatalogueDump) {
  NodeTree db;
  db.Name = u"FSXHangarbook";
  EXPECT_TRUE(db.BuildText());
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(db.Lines, (std::vector<std::string>{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                               "<FSXHangarbook />"}));
}

TEST(NodeStore, CatalogueDumpLines) {
  NodeTree db;
  FillCatalogue(db);
  db.BuildText();
  // Each level indents by one blank: the root has none, aircraft one, airprop two. U+00E9 becomes
  // the two bytes C3 A9.
  const std::vector<std::string> expected = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
      "<FSXHangarbook>",
      " <aircraft airguid=\"{0A1B}\" airtype=\"Cessna\" airmodel=\"172\" aircategory=\"Airplane\">",
      "  <airprop FileName=\"/sim/C172/aircraft.cfg\" ui_variation=\"RED &amp; BLACK "
      "&quot;Skyhawk&quot; &lt;1&gt;\" description=\"A\xC3\xA9ro\" />",
      " </aircraft>",
      " <aircraft airtype=\"Glider\" />",
      "</FSXHangarbook>",
  };
  EXPECT_EQ(db.Lines, expected);
  // A second build starts afresh.
  db.BuildText();
  EXPECT_EQ(db.Lines, expected);
}

TEST(NodeStore, TextLinesAtTheNodesOwnIndent) {
  NodeTree root;
  root.Name = u"r";
  TreeNode* leaf = root.AddChild(&root);
  leaf->Name = u"note";
  // Outer blanks of a text are kept. The node's indent of one plus the text's own two gives three
  // blanks before the "a".
  leaf->Text = u"  a < b & c  ";
  TreeNode* blank = root.AddChild(&root);
  blank->Name = u"blank";
  // Text made of blanks alone counts as no text, hence the self-closing tag.
  blank->Text = u" \t ";
  // A node's text follows its children, so "tail" stands just before the closing tag.
  root.Text = u"tail";
  root.BuildText();
  EXPECT_EQ(root.Lines, (std::vector<std::string>{
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                            "<r>",
                            " <note>",
                            "   a &lt; b &amp; c  ",
                            " </note>",
                            " <blank />",
                            "tail",
                            "</r>",
                        }));
}

TEST(NodeStore, NonAsciiAndSurrogatesInTheDump) {
  NodeTree root;
  root.Name = u"r";
  // The last symbol is a surrogate pair in UTF-16 and must become one four-byte UTF-8 sequence.
  // Converting each half by itself would give invalid UTF-8.
  root.AddAttribute(u"n", u"\u20AC&\U0001F6E9\"");
  root.BuildText();
  EXPECT_EQ(root.Lines.at(1), "<r n=\"\xE2\x82\xAC&amp;\xF0\x9F\x9B\xA9&quot;\" />");
}

TEST(NodeStore, SaveToFileEndsEveryLineWithCrLf) {
  TempDir dir;
  NodeTree db;
  db.Name = u"FSXHangarbook";
  const std::string path = dir / "FSXHangarbook.adb";
  // The save has to replace a file that already exists, with nothing of the old text left.
  files::AtomicWriteFile(path, "old content that is longer than the dump itself");
  // BuildText isn't called first: saving builds the lines itself.
  EXPECT_TRUE(db.SaveToFile(path));
  EXPECT_EQ(files::ReadFile(path),
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FSXHangarbook />\r\n"));

  FillCatalogue(db);
  db.SaveToFile(path);
  const std::string bytes = files::ReadFile(path).value();
  std::string joined;
  // Lines hold no line ends; the file has CR LF after each one, the last included.
  for (const std::string& l : db.Lines) joined += l + "\r\n";
  EXPECT_EQ(bytes, joined);
  // The file must not start with a UTF-8 byte order mark.
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
}

TEST(NodeStore, SaveToFileRefusedNamesTheFile) {
  TempDir dir;
  NodeTree db;
  db.Name = u"FSXHangarbook";
  const std::string path = dir / "missing/FSXHangarbook.adb";
  try {
    db.SaveToFile(path);
    // Reached only when the save reports no error; FAIL returns from the test and throws nothing
    // the catch below could take.
    FAIL() << "no error";
  } catch (const files::WriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write file " + path + ": No such file or directory");
  }
  // A refused save must not create the folder as a side effect.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}
