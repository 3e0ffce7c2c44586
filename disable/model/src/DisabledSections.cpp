/*
 * Moves the text of one section between an aircraft.cfg and the text that keeps disabled sections.
 * It works on strings alone and hands back both new texts, so writing them is the caller's part.
 * DisabledBlocks cuts the disabled text into blocks, and EnableSection takes an index into that
 * same list, so an index holds only for the text it was counted in. A section that isn't there
 * leaves `found` as the result type sets it, with no text filled in.
 */
#include "disable/DisabledSections.h"

#include "aircraftcfg/CfgSections.h"
#include "install/CfgEdit.h"
#include "text/textcodec.h"

namespace hb::disable {
namespace {

// Stops before the first CR or LF, or at the end of the text. The view points into `bytes`, so
// callers copy it to keep it.
std::string_view HeaderLine(std::string_view bytes, std::size_t begin) {
  const std::size_t eol = bytes.find_first_of("\r\n", begin);
  return bytes.substr(begin, (eol == std::string_view::npos ? bytes.size() : eol) - begin);
}

// The line end a block lacks when its section ended the file: the one its own lines use, else
// the file's.
std::string LineEndFor(std::string_view block, const std::string& fileEol) {
  const std::size_t at = block.find_first_of("\r\n");
  if (at == std::string_view::npos) return fileEol;
  if (block[at] == '\r' && at + 1 < block.size() && block[at + 1] == '\n') return "\r\n";
  return std::string(1, block[at]);
}

}  // namespace

std::vector<DisabledBlock> DisabledBlocks(std::string_view disabled) {
  std::vector<DisabledBlock> out;
  const auto sections = aircraftcfg::ScanSections(disabled);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& s = sections[i];
    DisabledBlock b;
    b.begin = s.lineStart;
    // A block runs up to the next header, so comments and blank lines after a section travel with
    // it: starts 0 and 40 in 100 bytes give 0-40 and 40-100.
    b.end = i + 1 < sections.size() ? sections[i + 1].lineStart : disabled.size();
    b.header = std::string(HeaderLine(disabled, s.lineStart));
    b.title = s.title;
    b.texture = s.texture;
    b.keyCount = s.keyCount;
    out.push_back(std::move(b));
  }
  return out;
}

Disabling DisableSection(const std::string& cfg, const std::string& disabled, int number) {
  Disabling d;
  const install::Removal removal = install::RemoveSection(cfg, number);
  if (!removal.found) return d;
  d.found = true;
  d.cfgAfter = removal.after;
  d.renumbered = removal.renumbered;
  d.texture = removal.texture;
  d.header = std::string(HeaderLine(cfg, removal.begin));
  for (const auto& s : aircraftcfg::ScanSections(cfg))
    if (s.lineStart == removal.begin) d.title = s.title;
  // Cut from the untouched `cfg`, which the removal's offsets count in.
  std::string block = cfg.substr(removal.begin, removal.ownEnd - removal.begin);
  const std::string fileEol = install::Inspect(cfg).eol;
  if (block.empty() || (block.back() != '\n' && block.back() != '\r'))
    block += LineEndFor(block, fileEol);
  // A new file takes the aircraft.cfg's byte-order mark, so that it reads in the same encoding.
  d.disabledAfter = disabled;
  if (d.disabledAfter.empty() && text::HasUtf8Bom(cfg)) d.disabledAfter = text::kUtf8Bom;
  // Without a line end here the new header would join the last old line. A text of the byte-order
  // mark alone gets none, so the block follows the mark directly.
  if (!d.disabledAfter.empty() && d.disabledAfter.back() != '\n' && d.disabledAfter.back() != '\r' &&
      d.disabledAfter != text::kUtf8Bom)
    d.disabledAfter += LineEndFor(d.disabledAfter, fileEol);
  d.disabledAfter += block;
  return d;
}

Enabling EnableSection(const std::string& cfg, const std::string& disabled, std::size_t index) {
  Enabling e;
  const auto blocks = DisabledBlocks(disabled);
  if (index >= blocks.size()) return e;
  e.found = true;
  const DisabledBlock& b = blocks[index];
  e.header = b.header;
  std::string rest = disabled.substr(0, b.begin) + disabled.substr(b.end);
  // A leftover of the mark alone, or of blanks and line ends alone, becomes an empty text.
  if (rest == text::kUtf8Bom || rest.find_first_not_of(" \t\r\n") == std::string::npos)
    rest.clear();
  e.disabledAfter = rest;
  // A file the simulator stops reading early is renumbered first, or the section would stand
  // behind the gap.
  std::string base = cfg;
  if (install::Inspect(base).gap) {
    e.renumbered = check::PlanRenumber(base, 1);
    base = check::ApplyRenumber(base, e.renumbered);
  }
  // Inspected again, since renumbering may have changed the text the target refers to.
  const install::Target target = install::Inspect(base);
  e.number = target.number;
  std::string block = disabled.substr(b.begin, b.end - b.begin);
  // "x\r\n\r\n" loses two bytes and keeps its first line end.
  while (!block.empty() && (block.back() == '\n' || block.back() == '\r')) {
    const bool crlf = block.size() >= 2 && block.back() == '\n' && block[block.size() - 2] == '\r';
    block.resize(block.size() - (crlf ? 2 : 1));
    break;  // its own final line end only
  }
  // The header's digits alone change.
  const auto own = aircraftcfg::ScanSections(block);
  if (!own.empty()) {
    const auto& h = own.front();
    constexpr std::size_t kWord = 7;  // "fltsim."
    // With "fltsim.12" the name is 9 long, so 2 characters after the dot are replaced; number 3
    // gives "fltsim.3".
    if (h.nameLen > kWord)
      block.replace(h.nameOff + kWord, h.nameLen - kWord, std::to_string(target.number));
  }
  e.cfgAfter = install::InsertBlock(base, target, block);
  return e;
}

}  // namespace hb::disable
