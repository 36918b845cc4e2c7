// Finds which of many ranges contain a cell, for the rule lists of a sheet
// (validations, conditional formats) that are asked about every painted
// cell. Ranges are kept sorted by their first row in blocks that carry the
// bounds of their ranges, so a lookup skips most ranges a block at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/Types.h"

namespace Tablora {

class TRangeIndex {
 public:
  void Clear();
  // AItem is the caller's number for the range's owner (a rule's position);
  // several ranges may share one. The range is normalised here. Ranges may
  // be added in any order; Build must follow before the next lookup.
  void Add(const TCellRange& ARange, int32_t AItem);
  void Build();
  bool IsEmpty() const { return FEntries.empty(); }

  // The items of the ranges that contain the cell, ascending, each once.
  void Find(int32_t ACol, int32_t ARow, std::vector<int32_t>& AItems) const;
  // The smallest such item, or -1.
  int32_t FindFirst(int32_t ACol, int32_t ARow) const;
  bool Contains(int32_t ACol, int32_t ARow) const;

 private:
  struct TEntry {
    int32_t StartCol, StartRow, EndCol, EndRow, Item;
  };
  struct TBlock {
    int32_t MinStartCol, MaxEndCol, MaxEndRow;
  };
  static constexpr size_t BlockSize = 16;

  // Calls AVisit(item) for every range containing the cell until it returns
  // false.
  template <typename TVisit>
  void ForEachHit(int32_t ACol, int32_t ARow, TVisit&& AVisit) const;

  std::vector<TEntry> FEntries;  // by StartRow after Build
  std::vector<TBlock> FBlocks;
};

}  // namespace Tablora
