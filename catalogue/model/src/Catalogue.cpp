#include "catalogue/Catalogue.h"

#include <algorithm>
#include <utility>

#include "text/textcodec.h"
#include "thumbs/ThumbStore.h"

namespace hb {
namespace {

// First character of a key as the 8-bit code the sort compares, A-Z lower-cased. A character
// Windows-1252 cannot hold (a key read from a UTF-8 file) sorts after every 8-bit code, by its
// own code, rather than as the '?' the conversion would make of it.
unsigned FirstCode(const QString& key) {
  char16_t c = key.at(0).unicode();
  if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  const std::string bytes = text::Encode(std::u16string_view(&c, 1), text::Encoding::Windows1252);
  const unsigned code = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
  return code == '?' && c != u'?' ? 0x100u + c : code;
}

}  // namespace

Catalogue::Catalogue() { Database.Name = u"FSXHangarbook"; }
Catalogue::~Catalogue() = default;

TreeNode* Catalogue::Aircraft(int sectionIndex) const {
  if (sectionIndex < 0 || sectionIndex >= Database.ChildCount()) return nullptr;
  return Database.Child(sectionIndex);
}

TreeNode* Catalogue::Variation(int sectionIndex, int variationIndex) const {
  TreeNode* aircraft = Aircraft(sectionIndex);
  if (!aircraft || variationIndex < 0 || variationIndex >= aircraft->ChildCount()) return nullptr;
  return aircraft->Child(variationIndex);
}

ThumbnailRecord* Catalogue::AirData(int sectionIndex, int variationIndex) const {
  TreeNode* node = Variation(sectionIndex, variationIndex);
  return node ? static_cast<ThumbnailRecord*>(node->Data) : nullptr;
}

void Catalogue::Clear() {
  Database.ClearChildren();
  Database.Name = u"FSXHangarbook";
  records_.clear();
  PendingThumbnails.clear();
  SortedAircraft.clear();
  Index.Clear();
  CfgStamps.clear();
}

ThumbnailRecord* Catalogue::Adopt(std::unique_ptr<ThumbnailRecord> record) {
  records_.push_back(std::move(record));
  return records_.back().get();
}

void Catalogue::Swap(Catalogue& other) {
  Database.SwapChildren(other.Database);
  std::swap(Database.Name, other.Database.Name);
  std::swap(Database.Attributes, other.Database.Attributes);
  std::swap(Database.Text, other.Database.Text);
  std::swap(Database.Data, other.Database.Data);
  SortedAircraft.swap(other.SortedAircraft);
  SearchFolders.swap(other.SearchFolders);
  FollowedSimulator.swap(other.FollowedSimulator);
  SimulatorFolders.swap(other.SimulatorFolders);
  AircraftFiles.swap(other.AircraftFiles);
  CfgStamps.swap(other.CfgStamps);
  records_.swap(other.records_);
  PendingThumbnails.swap(other.PendingThumbnails);
  std::swap(Index, other.Index);
}

void SortByFirstLetter(std::vector<SortEntry>& entries, int last) {
  last = std::min(last, int(entries.size()) - 1);
  if (last < 1) return;
  // The bubble sort swaps neighbours only when both keys are non-empty and the right one's
  // first code is smaller: an empty key is a wall, and each run between walls ends up
  // stably sorted by first code. That is this, in O(n log n).
  std::vector<std::pair<unsigned, SortEntry>> run;
  int start = 0;
  while (start <= last) {
    if (entries[std::size_t(start)].Key.isEmpty()) {
      ++start;
      continue;
    }
    int end = start;
    while (end <= last && !entries[std::size_t(end)].Key.isEmpty()) ++end;
    run.clear();
    for (int i = start; i < end; ++i) {
      run.emplace_back(FirstCode(entries[std::size_t(i)].Key), std::move(entries[std::size_t(i)]));
    }
    std::stable_sort(run.begin(), run.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = start; i < end; ++i)
      entries[std::size_t(i)] = std::move(run[std::size_t(i - start)].second);
    start = end;
  }
}

}  // namespace hb
