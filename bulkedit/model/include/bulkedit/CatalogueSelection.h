#pragma once
// What Edit Selected needs of the catalogue: the variations behind list positions and the
// version of their files the build read.
#include <utility>
#include <vector>

#include "bulkedit/BulkEdit.h"

namespace hb {
class Catalogue;
}

namespace hb::bulkedit {

// Variations by (aircraft index, variation index) among the catalogue's nodes; positions
// without a node are left out.
std::vector<Variation> VariationsOf(const Catalogue& catalogue,
                                    const std::vector<std::pair<int, int>>& positions);

// The positions of these variations in a catalogue (built again since), by file and N; those
// it no longer holds are left out. Order follows the catalogue.
std::vector<std::pair<int, int>> PositionsOf(const Catalogue& catalogue,
                                             const std::vector<Variation>& variations);

// True for a file on disk as the build read it. Holds a copy of the stamps of these
// variations' files, so it may be asked on any thread while the catalogue is rebuilt.
Catalogued CataloguedBy(const Catalogue& catalogue, const std::vector<Variation>& variations);

}  // namespace hb::bulkedit
