// Which formula cells of a worksheet have spilled an array result, over which
// rectangle and with which values. The map evaluates nothing: the evaluator
// writes and clears the entries, and the worksheet reads them for the value
// and the shown text of the covered cells, which are not stored as cells.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/model/Types.h"
#include "core/platform/Platform.Export.h"
#include "core/platform/Platform.Object.h"

namespace Tablora {

struct TABLORA_API TSpillRange {
  int32_t AnchorCol = 0;
  int32_t AnchorRow = 0;
  int32_t EndCol = 0;
  int32_t EndRow = 0;
  // Row after row; element 0 is the anchor's own value. Shared between copies:
  // nothing changes it once the range exists.
  std::shared_ptr<const std::vector<TCellValue>> Values;

  static TSpillRange Create(int32_t AAnchorCol, int32_t AAnchorRow, int32_t AEndCol, int32_t AEndRow,
                            std::vector<TCellValue> AValues);
  TCellRange AsRange() const { return TCellRange{AnchorCol, AnchorRow, EndCol, EndRow}; }
  bool Contains(int32_t Col, int32_t Row) const {
    return Col >= AnchorCol && Col <= EndCol && Row >= AnchorRow && Row <= EndRow;
  }
  int32_t RowCount() const { return EndRow - AnchorRow + 1; }
  int32_t ColCount() const { return EndCol - AnchorCol + 1; }
  // The empty value outside the rectangle or past the end of the values.
  const TCellValue& ValueAt(int32_t Col, int32_t Row) const;
};

class TABLORA_API TSpillMap : public TObject {
 public:
  // A result of fewer than two cells records nothing but still clears the
  // anchor's earlier spill. Cells past the last row or column are not covered.
  void SetSpill(int32_t AnchorCol, int32_t AnchorRow, int32_t RowCount, int32_t ColCount,
                std::vector<TCellValue> Values);
  void ClearAnchor(int32_t Col, int32_t Row);
  void ClearAll();

  // The value a covered cell shows; false for the anchor itself, whose value is
  // its formula's cached result.
  bool TryGetValue(int32_t Col, int32_t Row, TCellValue& Value) const;
  bool IsSpillChild(int32_t Col, int32_t Row) const;
  // The anchor of a covered cell, or the cell itself when it is an anchor.
  bool FindAnchor(int32_t Col, int32_t Row, int32_t& AnchorCol, int32_t& AnchorRow) const;
  // The spill anchored exactly at the cell.
  bool TryGetSpill(int32_t Col, int32_t Row, TSpillRange& Range) const;

  bool Empty() const { return FByAnchor.empty(); }
  // Every spilled range, in no particular order.
  std::vector<TSpillRange> Ranges() const;

  // Append the positions that show spill content, unsorted and possibly
  // repeated; the grid sorts them.
  void CollectNavRowsInColumn(int32_t Col, std::vector<int32_t>& List) const;
  void CollectNavColsInRow(int32_t Row, std::vector<int32_t>& List) const;

  // Any structural edit empties the map; recalculation spills again.
  void ShiftRows(int32_t At, int32_t Count);
  void ShiftColumns(int32_t At, int32_t Count);

 private:
  // Both maps are keyed by the packed row and column of a cell.
  std::unordered_map<uint64_t, TSpillRange> FByAnchor;
  std::unordered_map<uint64_t, uint64_t> FChildToAnchor;

  void IndexRange(const TSpillRange& Range);
  void UnindexAnchor(uint64_t AnchorKey);
};

}  // namespace Tablora
