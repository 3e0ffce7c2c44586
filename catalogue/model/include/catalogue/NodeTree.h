#pragma once
// A small in-memory tree of named nodes with ordered attributes, a text and a user pointer,
// and its XML text writer (the catalogue dump). There is no reader.
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace hb {

// Names and values are implicitly shared: a catalogue's nodes hold one copy of each attribute
// name and of each file name, however many variations carry them.
struct NodeAttribute {
  QString Name;
  QString Value;
};

class TreeNode {
 public:
  TreeNode() = default;
  virtual ~TreeNode();
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;

  TreeNode* Parent = nullptr;  // not owned
  std::u16string Name;
  std::vector<NodeAttribute> Attributes;
  std::u16string Text;
  void* Data = nullptr;           // not owned, never followed by the store

  void ClearChildren();
  // Exchanges the children of the two nodes; a child whose Parent named its old node names
  // the new one.
  void SwapChildren(TreeNode& other);
  TreeNode* AddChild(TreeNode* parent);
  // Makes a node built on its own (on another thread, say) this node's last child.
  TreeNode* AdoptChild(std::unique_ptr<TreeNode> child);
  // Throws std::out_of_range ("List index out of bounds (i)") outside 0..ChildCount()-1.
  TreeNode* Child(int index) const;
  int ChildCount() const { return static_cast<int>(children_.size()); }

  int AddAttribute(std::u16string_view name, std::u16string_view value);
  // The same, keeping a shared copy of name and value when neither needs trimming.
  int AddAttribute(const QString& name, const QString& value);
  int InsertAttribute(std::u16string_view name, std::u16string_view value);
  int IndexOfAttribute(std::u16string_view name) const;
  int AttributeCount() const { return static_cast<int>(Attributes.size()); }
  int ItemCount(int kind) const;
  bool IsAttributeIndex(int index) const;
  std::u16string AttributeAccess(int index, int code, std::u16string_view name,
                                 std::u16string_view value, bool addIfMissing);
  std::u16string AttributeName(int index) const;
  std::u16string AttributeValue(std::u16string_view name) const;
  std::u16string AttributeValueAt(int index) const;
  // AttributeValue as a shared copy (no copy of the characters).
  QString AttributeText(std::u16string_view name) const;

 protected:
  friend class NodeTree;
  std::vector<std::unique_ptr<TreeNode>> children_;
};

class NodeTree : public TreeNode {
 public:
  NodeTree() = default;
  ~NodeTree() override;

  std::vector<std::string> Lines;   // 8-bit (UTF-8) lines of the last BuildText

  bool BuildText();
  // BuildText, then writes every line followed by CR LF (atomically, temp + rename).
  // Throws hb::files::WriteError naming the file when it cannot be written.
  bool SaveToFile(const std::string& path);

 private:
  void WriteNode(const TreeNode& node, int depth);
};

}  // namespace hb
