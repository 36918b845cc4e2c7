#include "core/model/RangeIndex.h"

#include <algorithm>

namespace Tablora {

namespace {

// Beyond these the built bands are dropped, or a band is scanned.
constexpr size_t MaxBandItems = size_t{1} << 22;
constexpr size_t MaxItemsPerBand = size_t{1} << 18;

}  // namespace

struct TRangeIndex::TBand {
  // Segment s spans columns ColCuts[s] .. ColCuts[s + 1] - 1 and holds
  // Items[Offsets[s] .. Offsets[s + 1]).
  std::vector<int32_t> ColCuts;
  std::vector<uint32_t> Offsets;
  std::vector<int32_t> Items;
  // Set when the segments would be too large: the band's ranges, by item.
  bool Scanned = false;
  std::vector<TEntry> Entries;
};

TRangeIndex::TRangeIndex() = default;
TRangeIndex::~TRangeIndex() = default;
TRangeIndex::TRangeIndex(TRangeIndex&&) noexcept = default;
TRangeIndex& TRangeIndex::operator=(TRangeIndex&&) noexcept = default;

void TRangeIndex::Clear() {
  FEntries.clear();
  FRowCuts.clear();
  FBands.clear();
  FBandItems = 0;
}

void TRangeIndex::Add(const TCellRange& ARange, int32_t AItem) {
  const TCellRange R = ARange.Normalize();
  FEntries.push_back(TEntry{R.StartCol, R.StartRow, R.EndCol, R.EndRow, AItem});
}

void TRangeIndex::Build() {
  std::sort(FEntries.begin(), FEntries.end(), [](const TEntry& A, const TEntry& B) { return A.Item < B.Item; });
  FRowCuts.clear();
  FRowCuts.reserve(FEntries.size() * 2);
  for (const TEntry& E : FEntries) {
    FRowCuts.push_back(E.StartRow);
    FRowCuts.push_back(E.EndRow < INT32_MAX ? E.EndRow + 1 : INT32_MAX);
  }
  std::sort(FRowCuts.begin(), FRowCuts.end());
  FRowCuts.erase(std::unique(FRowCuts.begin(), FRowCuts.end()), FRowCuts.end());
  FBands.clear();
  FBands.resize(FRowCuts.empty() ? 0 : FRowCuts.size() - 1);
  FBandItems = 0;
}

const TRangeIndex::TBand& TRangeIndex::BandAt(size_t ABand) const {
  if (FBands[ABand]) return *FBands[ABand];
  if (FBandItems > MaxBandItems) {
    for (auto& B : FBands) B.reset();
    FBandItems = 0;
  }
  auto Band = std::make_unique<TBand>();
  const int32_t Row = FRowCuts[ABand];
  std::vector<const TEntry*> Meeting;  // by item
  for (const TEntry& E : FEntries)
    if (E.StartRow <= Row && E.EndRow >= Row) Meeting.push_back(&E);

  for (const TEntry* E : Meeting) {
    Band->ColCuts.push_back(E->StartCol);
    Band->ColCuts.push_back(E->EndCol < INT32_MAX ? E->EndCol + 1 : INT32_MAX);
  }
  std::sort(Band->ColCuts.begin(), Band->ColCuts.end());
  Band->ColCuts.erase(std::unique(Band->ColCuts.begin(), Band->ColCuts.end()), Band->ColCuts.end());
  const size_t Segments = Band->ColCuts.empty() ? 0 : Band->ColCuts.size() - 1;

  // Count first, so that a band of deeply nested ranges is scanned rather
  // than spelled out segment by segment.
  std::vector<std::pair<size_t, size_t>> Spans;
  Spans.reserve(Meeting.size());
  size_t Total = 0;
  for (const TEntry* E : Meeting) {
    const size_t First = static_cast<size_t>(
        std::lower_bound(Band->ColCuts.begin(), Band->ColCuts.end(), E->StartCol) - Band->ColCuts.begin());
    const size_t Last = static_cast<size_t>(
        std::lower_bound(Band->ColCuts.begin(), Band->ColCuts.end(), E->EndCol < INT32_MAX ? E->EndCol + 1 : INT32_MAX) -
        Band->ColCuts.begin());
    Spans.emplace_back(First, Last);
    Total += Last - First;
  }
  if (Total > MaxItemsPerBand) {
    Band->Scanned = true;
    Band->ColCuts.clear();
    for (const TEntry* E : Meeting) Band->Entries.push_back(*E);
    FBandItems += Band->Entries.size();
  } else {
    std::vector<uint32_t> Counts(Segments + 1, 0);
    for (const auto& [First, Last] : Spans)
      for (size_t S = First; S < Last; ++S) ++Counts[S];
    Band->Offsets.assign(Segments + 1, 0);
    for (size_t S = 0; S < Segments; ++S) Band->Offsets[S + 1] = Band->Offsets[S] + Counts[S];
    Band->Items.resize(Total);
    std::vector<uint32_t> Fill(Band->Offsets.begin(), Band->Offsets.end() - 1);
    // Entries come by item, so each segment's items come out ascending; an
    // item with two ranges over one segment is kept once.
    for (size_t I = 0; I < Meeting.size(); ++I)
      for (size_t S = Spans[I].first; S < Spans[I].second; ++S)
        if (Fill[S] == Band->Offsets[S] || Band->Items[Fill[S] - 1] != Meeting[I]->Item)
          Band->Items[Fill[S]++] = Meeting[I]->Item;
    // Close the gaps the duplicates left.
    size_t Out = 0;
    std::vector<uint32_t> Offsets(Segments + 1, 0);
    for (size_t S = 0; S < Segments; ++S) {
      for (uint32_t I = Band->Offsets[S]; I < Fill[S]; ++I) Band->Items[Out++] = Band->Items[I];
      Offsets[S + 1] = static_cast<uint32_t>(Out);
    }
    Band->Items.resize(Out);
    Band->Offsets = std::move(Offsets);
    FBandItems += Out + Band->ColCuts.size();
  }
  FBands[ABand] = std::move(Band);
  return *FBands[ABand];
}

std::span<const int32_t> TRangeIndex::Find(int32_t ACol, int32_t ARow) const {
  if (FBands.empty()) return {};
  const auto RowIt = std::upper_bound(FRowCuts.begin(), FRowCuts.end(), ARow);
  if (RowIt == FRowCuts.begin() || RowIt == FRowCuts.end()) return {};
  const TBand& Band = BandAt(static_cast<size_t>(RowIt - FRowCuts.begin() - 1));
  if (Band.Scanned) {
    FScratch.clear();
    for (const TEntry& E : Band.Entries)
      if (ACol >= E.StartCol && ACol <= E.EndCol && (FScratch.empty() || FScratch.back() != E.Item))
        FScratch.push_back(E.Item);
    return FScratch;
  }
  const auto ColIt = std::upper_bound(Band.ColCuts.begin(), Band.ColCuts.end(), ACol);
  if (ColIt == Band.ColCuts.begin() || ColIt == Band.ColCuts.end()) return {};
  const size_t Segment = static_cast<size_t>(ColIt - Band.ColCuts.begin() - 1);
  return std::span<const int32_t>(Band.Items.data() + Band.Offsets[Segment],
                                  Band.Offsets[Segment + 1] - Band.Offsets[Segment]);
}

}  // namespace Tablora
