#pragma once
// The detail page's Save as it reaches the file: the changed values into their section in one
// atomic rewrite, the undo step kept before anything is written.
#include <string>
#include <utility>
#include <vector>

namespace hb {
namespace ini {
class IniFile;
}
namespace undo {
class FileStep;
}

namespace pages {

// changes: encoded key and value. step may be null (nothing kept). Throws std::exception with
// the reason, nothing written: also when the undo step cannot be kept.
void SaveSectionEdits(ini::IniFile& ini, const std::string& section,
                      const std::vector<std::pair<std::string, std::string>>& changes,
                      undo::FileStep* step);

}  // namespace pages
}  // namespace hb
