#include "core/model/RangeIndex.h"

#include <algorithm>

namespace Tablora {

void TRangeIndex::Clear() {
  FEntries.clear();
  FBlocks.clear();
}

void TRangeIndex::Add(const TCellRange& ARange, int32_t AItem) {
  const TCellRange R = ARange.Normalize();
  FEntries.push_back(TEntry{R.StartCol, R.StartRow, R.EndCol, R.EndRow, AItem});
}

void TRangeIndex::Build() {
  std::stable_sort(FEntries.begin(), FEntries.end(),
                   [](const TEntry& A, const TEntry& B) { return A.StartRow < B.StartRow; });
  FBlocks.clear();
  FBlocks.reserve((FEntries.size() + BlockSize - 1) / BlockSize);
  for (size_t B = 0; B < FEntries.size(); B += BlockSize) {
    TBlock Block{FEntries[B].StartCol, FEntries[B].EndCol, FEntries[B].EndRow};
    for (size_t I = B + 1; I < std::min(B + BlockSize, FEntries.size()); ++I) {
      Block.MinStartCol = std::min(Block.MinStartCol, FEntries[I].StartCol);
      Block.MaxEndCol = std::max(Block.MaxEndCol, FEntries[I].EndCol);
      Block.MaxEndRow = std::max(Block.MaxEndRow, FEntries[I].EndRow);
    }
    FBlocks.push_back(Block);
  }
}

template <typename TVisit>
void TRangeIndex::ForEachHit(int32_t ACol, int32_t ARow, TVisit&& AVisit) const {
  // Only ranges that start at or above the row can hold it.
  const size_t End = static_cast<size_t>(
      std::upper_bound(FEntries.begin(), FEntries.end(), ARow,
                       [](int32_t Row, const TEntry& E) { return Row < E.StartRow; }) -
      FEntries.begin());
  for (size_t B = 0; B * BlockSize < End; ++B) {
    const TBlock& Block = FBlocks[B];
    if (Block.MaxEndRow < ARow || ACol < Block.MinStartCol || ACol > Block.MaxEndCol) continue;
    for (size_t I = B * BlockSize, Stop = std::min(End, (B + 1) * BlockSize); I < Stop; ++I) {
      const TEntry& E = FEntries[I];
      if (ARow <= E.EndRow && ACol >= E.StartCol && ACol <= E.EndCol && !AVisit(E.Item)) return;
    }
  }
}

void TRangeIndex::Find(int32_t ACol, int32_t ARow, std::vector<int32_t>& AItems) const {
  AItems.clear();
  ForEachHit(ACol, ARow, [&](int32_t Item) {
    AItems.push_back(Item);
    return true;
  });
  if (AItems.size() > 1) {
    std::sort(AItems.begin(), AItems.end());
    AItems.erase(std::unique(AItems.begin(), AItems.end()), AItems.end());
  }
}

int32_t TRangeIndex::FindFirst(int32_t ACol, int32_t ARow) const {
  int32_t First = -1;
  ForEachHit(ACol, ARow, [&](int32_t Item) {
    if (First < 0 || Item < First) First = Item;
    return true;
  });
  return First;
}

bool TRangeIndex::Contains(int32_t ACol, int32_t ARow) const {
  bool Hit = false;
  ForEachHit(ACol, ARow, [&](int32_t) {
    Hit = true;
    return false;
  });
  return Hit;
}

}  // namespace Tablora
