#pragma once
// The section headers of an aircraft.cfg as the INI reading rules see them (text/inifile.h):
// where each header line stands, how many keys its section holds, and the few values the
// check, the install and Disable need. No Qt.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aircraftcfg/Vocabulary.h"

namespace hb::aircraftcfg {

// Beside aircraft.cfg, the sections Disable took out of it (the simulator and the catalogue's
// search never read it); their texture folders stay in use.
inline constexpr std::string_view kDisabledSectionsFile = "aircraft.cfg.disabled";

struct CfgSection {
  std::size_t line = 0;             // 1-based line number of the header
  std::size_t lineStart = 0;        // first byte of the header line
  std::size_t lineEnd = 0;          // end of its content (before the line end)
  std::size_t nameOff = 0, nameLen = 0;  // the name inside the brackets, blanks removed
  std::size_t keyCount = 0;
  // First key of these names in the section, value trimmed and unquoted (raw bytes).
  std::optional<std::string> title, texture, model;

  std::string_view Name(std::string_view bytes) const { return bytes.substr(nameOff, nameLen); }
};

std::vector<CfgSection> ScanSections(std::string_view bytes);

}  // namespace hb::aircraftcfg
