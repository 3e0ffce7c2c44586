#pragma once
// The byte work of Disable and Enable on one aircraft: a disabled [fltsim.N] section leaves
// aircraft.cfg (the simulator stops reading at the first missing number) and is kept, byte for
// byte, in the file of disabled sections beside it; the sections left are renumbered. Enable
// cuts it out of that file and adds it after the last section the simulator reads, with the
// next number. Only the header's digits ever change. No Qt.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aircraftcfg/CfgSections.h"
#include "check/CatalogueCheck.h"

namespace hb::disable {

// Beside aircraft.cfg; the catalogue's search never takes it for an aircraft file.
inline constexpr std::string_view kDisabledFileName = aircraftcfg::kDisabledSectionsFile;

// A section in the file of disabled sections: its bytes [begin, end), its line end included.
struct DisabledBlock {
  std::size_t begin = 0, end = 0;
  std::string header;                     // as it stands, without the line end
  std::optional<std::string> title, texture;  // raw values (trimmed, unquoted)
  std::size_t keyCount = 0;
};
std::vector<DisabledBlock> DisabledBlocks(std::string_view disabled);

struct Disabling {
  bool found = false;  // cfg holds [fltsim.number] and the simulator reads it
  std::string cfgAfter, disabledAfter;
  std::vector<check::HeaderChange> renumbered;  // of the sections left in cfg
  std::string header;                          // "[fltsim.N]" as it stood
  std::optional<std::string> title, texture;
};
// disabled: the bytes of the file of disabled sections (empty when there is none).
Disabling DisableSection(const std::string& cfg, const std::string& disabled, int number);

struct Enabling {
  bool found = false;  // index names a block of disabled
  std::string cfgAfter, disabledAfter;  // disabledAfter empty: nothing is left in that file
  int number = 0;                       // the number it is read under now
  std::vector<check::HeaderChange> renumbered;  // cfg had sections the simulator never read
  std::string header;                          // as it stood in the disabled file
};
Enabling EnableSection(const std::string& cfg, const std::string& disabled, std::size_t index);

}  // namespace hb::disable
