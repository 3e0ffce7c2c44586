#include "check/ReportColumns.h"

#include <array>

namespace hb::check {
namespace {

constexpr unsigned Bit(Kind kind) { return 1u << int(kind); }
constexpr unsigned kEveryKind = (1u << kKindCount) - 1;
// An unused texture folder is a folder, not a variation: it has no title.
constexpr unsigned kVariationKinds = kEveryKind & ~Bit(Kind::UnusedTexture);

}  // namespace

std::span<const ReportColumn> ReportColumns() {
  static const std::array<ReportColumn, 8> columns{{
      {"Kind", true, 0, false, [](const Finding& f) { return KindName(f.kind); }},
      {"#", false, Bit(Kind::DuplicateTitle), false,
       [](const Finding& f) { return QString::number(f.group); }},
      {"Variation", false, kVariationKinds, true, [](const Finding& f) { return f.name; }},
      {"Folder", false, Bit(Kind::UnusedTexture), false, [](const Finding& f) { return f.name; }},
      {"Title", true, kVariationKinds, false, [](const Finding& f) { return f.title; }},
      {"Aircraft folder", true, kEveryKind, false,
       [](const Finding& f) { return f.aircraftFolder; }},
      {"File", true, 0, false, [](const Finding& f) { return f.file; }},
      {"Detail", true, kEveryKind, false, [](const Finding& f) { return f.detail; }},
  }};
  return columns;
}

}  // namespace hb::check
