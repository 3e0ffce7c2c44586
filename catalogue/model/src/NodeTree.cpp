/*
 * A tree of named nodes with attributes, text and owned children, and its dump as indented XML.
 * Attribute lookups by name go through IndexOfAttribute, whose -1 for a missing name the
 * index-based accessors turn into an empty result. NodeTree is itself the root node: SaveToFile
 * has BuildText fill Lines by a recursive walk, then writes them out in one piece. Lines is
 * rebuilt on each call, so changes to the tree show up only after the next one.
 */
#include "catalogue/NodeTree.h"

#include <stdexcept>

#include "files/files.h"
#include "text/TextHelpers.h"
#include "text/textcodec.h"

namespace hb {
namespace {

// Appends text as UTF-8 with & < > " written as entities, in one pass without a
// temporary copy (the dump of a big catalogue runs through here ~200,000 times).
void AppendEscapedUtf8(std::string& out, std::u16string_view text) {
  // Start of the stretch not yet written. For a<b the loop writes "a" and the entity at i = 1,
  // sets this to 2, and the last append adds "b".
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity;
    switch (text[i]) {
      case u'&': entity = "&amp;"; break;
      case u'<': entity = "&lt;"; break;
      case u'>': entity = "&gt;"; break;
      case u'"': entity = "&quot;"; break;
      default: continue;
    }
    text::AppendUtf8(out, text.substr(from, i - from));
    out += entity;
    from = i + 1;
  }
  text::AppendUtf8(out, text.substr(from));
}

std::u16string_view View(const QString& s) {
  return {reinterpret_cast<const char16_t*>(s.constData()), std::size_t(s.size())};
}

QString ToQString(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

bool NeedsTrim(const QString& s) {
  return !s.isEmpty() && (s.front().unicode() <= 32 || s.back().unicode() <= 32);
}

}  // namespace

TreeNode::~TreeNode() = default;

void TreeNode::ClearChildren() { children_.clear(); }

// Ownership moves with the lists, but a Parent is changed only where it named the other node:
// AddChild lets a caller give a child a different parent, and that link is kept.
void TreeNode::SwapChildren(TreeNode& other) {
  children_.swap(other.children_);
  for (auto& child : children_)
    if (child->Parent == &other) child->Parent = this;
  for (auto& child : other.children_)
    if (child->Parent == this) child->Parent = &other;
}

// This node owns the child whatever parent is passed. The returned pointer survives later
// additions, since the list moves only the owning pointers, not the nodes.
TreeNode* TreeNode::AddChild(TreeNode* parent) {
  auto node = std::make_unique<TreeNode>();
  node->Parent = parent;
  children_.push_back(std::move(node));
  return children_.back().get();
}

TreeNode* TreeNode::AdoptChild(std::unique_ptr<TreeNode> child) {
  child->Parent = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

TreeNode* TreeNode::Child(int index) const {
  if (index < 0 || index >= ChildCount()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return children_[static_cast<std::size_t>(index)].get();
}

// A name already present keeps its old value, and its index is returned; to change a value use
// AttributeAccess with code 4 or 5.
int TreeNode::AddAttribute(std::u16string_view name, std::u16string_view value) {
  return InsertAttribute(Trim(name), Trim(value));
}

int TreeNode::AddAttribute(const QString& name, const QString& value) {
  // Without blanks to cut, the strings are stored as they are and share their data with the
  // caller's; the view overload makes new ones.
  if (NeedsTrim(name) || NeedsTrim(value)) return AddAttribute(View(name), View(value));
  const int existing = IndexOfAttribute(View(name));
  if (existing >= 0) return existing;
  Attributes.push_back(NodeAttribute{name, value});
  return AttributeCount() - 1;
}

// Expects name and value trimmed already, as it stores them unchanged.
int TreeNode::InsertAttribute(std::u16string_view name, std::u16string_view value) {
  const int existing = IndexOfAttribute(name);
  if (existing >= 0) return existing;
  Attributes.push_back(NodeAttribute{ToQString(name), ToQString(value)});
  return AttributeCount() - 1;
}

int TreeNode::IndexOfAttribute(std::u16string_view name) const {
  for (std::size_t i = 0; i < Attributes.size(); ++i) {
    if (SameTrimmedText(View(Attributes[i].Name), name)) return static_cast<int>(i);
  }
  return -1;
}

// Kind 0 counts attributes, kind 1 children; another kind gives 0.
int TreeNode::ItemCount(int kind) const {
  switch (kind) {
    case 0: return AttributeCount();
    case 1: return ChildCount();
    default: return 0;
  }
}

bool TreeNode::IsAttributeIndex(int index) const { return index >= 0 && index < AttributeCount(); }

// One entry point for reading and writing, chosen by code: 0 the name at index, 1 the index of
// name, 2 the value of name, 3 the value at index, 4 set by name, 5 set at index. Setting answers
// "1" when done; an unknown code, a bad index or a missing name gives an empty text, except that
// code 1 answers "-1" for a missing name.
std::u16string TreeNode::AttributeAccess(int index, int code, std::u16string_view name,
                                         std::u16string_view value, bool addIfMissing) {
  std::u16string result;
  switch (code) {
    case 0:
      if (IsAttributeIndex(index)) result = View(Attributes[static_cast<std::size_t>(index)].Name);
      break;
    case 1: {
      const std::string digits = std::to_string(IndexOfAttribute(name));
      result.assign(digits.begin(), digits.end());
      break;
    }
    case 2:
      result = AttributeAccess(IndexOfAttribute(name), 3, {}, {}, false);
      break;
    case 3:
      if (IsAttributeIndex(index)) result = View(Attributes[static_cast<std::size_t>(index)].Value);
      break;
    case 4: {
      const int i = IndexOfAttribute(name);
      if (i == -1 && addIfMissing) {
        AddAttribute(name, value);
        result = u"1";
      } else {
        // With i still -1 (missing and not to be added) code 5 finds no such index and the result
        // stays empty. A value set this way is stored untrimmed, unlike one that is added.
        result = AttributeAccess(i, 5, {}, value, false);
      }
      break;
    }
    case 5:
      if (IsAttributeIndex(index)) {
        Attributes[static_cast<std::size_t>(index)].Value = ToQString(value);
        result = u"1";
      }
      break;
    default:
      break;
  }
  return result;
}

std::u16string TreeNode::AttributeName(int index) const {
  return IsAttributeIndex(index) ? std::u16string(View(Attributes[std::size_t(index)].Name))
                                 : std::u16string();
}

std::u16string TreeNode::AttributeValue(std::u16string_view name) const {
  return AttributeValueAt(IndexOfAttribute(name));
}

std::u16string TreeNode::AttributeValueAt(int index) const {
  return IsAttributeIndex(index) ? std::u16string(View(Attributes[std::size_t(index)].Value))
                                 : std::u16string();
}

// Returns the stored string itself, sharing its data, where AttributeValue makes a UTF-16 copy.
QString TreeNode::AttributeText(std::u16string_view name) const {
  const int index = IndexOfAttribute(name);
  return IsAttributeIndex(index) ? Attributes[std::size_t(index)].Value : QString();
}

NodeTree::~NodeTree() { Lines.clear(); }

bool NodeTree::BuildText() {
  Lines.clear();
  Lines.emplace_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  WriteNode(*this, 0);
  return true;
}

// Appends the node's opening line, its children one level deeper, then its text and closing tag.
// Indentation is one blank per level, for the text too. A childless node with blank text takes a
// single line: at depth 2, two blanks and then the tag ending in " />".
void NodeTree::WriteNode(const TreeNode& node, int depth) {
  const std::size_t indent = static_cast<std::size_t>(depth);
  const bool hasText = !IsBlank(node.Text);
  const bool selfClosed = node.children_.empty() && !hasText;

  std::size_t estimate = indent + 4 + node.Name.size();
  // The 4 per attribute are its leading blank, the equals sign and two quotes. The extra eighth
  // reserved below leaves room for entities and multi-byte characters; a longer line merely grows.
  for (const NodeAttribute& tag : node.Attributes)
    estimate += std::size_t(tag.Name.size() + tag.Value.size()) + 4;
  std::string line;
  line.reserve(estimate + estimate / 8);
  line.append(indent, ' ');
  line.push_back('<');
  AppendEscapedUtf8(line, node.Name);
  for (const NodeAttribute& tag : node.Attributes) {
    line.push_back(' ');
    AppendEscapedUtf8(line, View(tag.Name));
    line += "=\"";
    AppendEscapedUtf8(line, View(tag.Value));
    line.push_back('"');
  }
  line += selfClosed ? " />" : ">";
  Lines.push_back(std::move(line));

  for (const auto& child : node.children_) WriteNode(*child, depth + 1);

  if (hasText) {
    std::string textLine(indent, ' ');
    AppendEscapedUtf8(textLine, node.Text);
    Lines.push_back(std::move(textLine));
  }
  if (!selfClosed) {
    std::string end(indent, ' ');
    end += "</";
    AppendEscapedUtf8(end, node.Name);
    end.push_back('>');
    Lines.push_back(std::move(end));
  }
}

bool NodeTree::SaveToFile(const std::string& path) {
  BuildText();
  std::size_t total = 0;
  // The 2 is for the CR and LF added to each line, so the reserved size is exact.
  for (const std::string& l : Lines) total += l.size() + 2;
  std::string bytes;
  bytes.reserve(total);
  for (const std::string& l : Lines) {
    bytes += l;
    bytes += "\r\n";
  }
  files::AtomicWriteFile(path, bytes);
  return true;
}

}  // namespace hb
