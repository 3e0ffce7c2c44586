#pragma once
// The record every tree node and aircraft-list item carries; it names the catalogue nodes
// behind a selection.
#include <cstdint>

namespace hb {

struct NodeRef {
  std::int32_t SectionIndex = -2;    // aircraft node index; -2 on the tree root
  std::int32_t VariationIndex = -2;  // variation index; -1 aircraft node; -2 group and root
  std::int32_t ImageIndex = -1;      // position in AirIcons; -1 on every tree node
  bool operator==(const NodeRef&) const = default;
};

inline NodeRef NewItemRef(int sectionIndex, int variationIndex, int imageIndex) {
  return NodeRef{sectionIndex, variationIndex, imageIndex};
}

}  // namespace hb
