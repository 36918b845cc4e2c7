#include "core/model/Spill.h"

#include <algorithm>
#include <utility>

namespace Tablora {

namespace {

uint64_t CellKey(int32_t Col, int32_t Row) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(Row)) << 32) | static_cast<uint32_t>(Col);
}
int32_t KeyCol(uint64_t Key) {
  return static_cast<int32_t>(static_cast<uint32_t>(Key));
}
int32_t KeyRow(uint64_t Key) {
  return static_cast<int32_t>(static_cast<uint32_t>(Key >> 32));
}

const TCellValue& EmptyValue() {
  static const TCellValue Empty;
  return Empty;
}

// The values of a Width-wide array laid out again for the first NewWidth
// columns. Stops at the end of the given values, so a short array stays short.
std::vector<TCellValue> NarrowValues(std::vector<TCellValue> Values, int64_t Width, int64_t NewWidth,
                                     int64_t Rows) {
  std::vector<TCellValue> Out;
  for (int64_t R = 0; R < Rows; ++R) {
    for (int64_t C = 0; C < NewWidth; ++C) {
      const int64_t Source = R * Width + C;
      if (Source >= static_cast<int64_t>(Values.size())) return Out;
      Out.push_back(std::move(Values[static_cast<size_t>(Source)]));
    }
  }
  return Out;
}

}  // namespace

TSpillRange TSpillRange::Create(int32_t AAnchorCol, int32_t AAnchorRow, int32_t AEndCol, int32_t AEndRow,
                                std::vector<TCellValue> AValues) {
  return TSpillRange{AAnchorCol, AAnchorRow, AEndCol, AEndRow,
                     std::make_shared<const std::vector<TCellValue>>(std::move(AValues))};
}

const TCellValue& TSpillRange::ValueAt(int32_t Col, int32_t Row) const {
  if (!Values || !Contains(Col, Row)) return EmptyValue();
  const int64_t Index =
      static_cast<int64_t>(Row - AnchorRow) * ColCount() + static_cast<int64_t>(Col - AnchorCol);
  if (Index >= static_cast<int64_t>(Values->size())) return EmptyValue();
  return (*Values)[static_cast<size_t>(Index)];
}

void TSpillMap::SetSpill(int32_t AnchorCol, int32_t AnchorRow, int32_t RowCount, int32_t ColCount,
                         std::vector<TCellValue> Values) {
  const uint64_t Key = CellKey(AnchorCol, AnchorRow);
  const auto It = FByAnchor.find(Key);
  if (RowCount < 1 || ColCount < 1 || (RowCount == 1 && ColCount == 1) || !TCellAddress{AnchorCol, AnchorRow}.IsValid()) {
    UnindexAnchor(Key);
    return;
  }
  // Cells past the edge of the grid do not exist: the spill covers what is left.
  const int64_t FullEndCol = static_cast<int64_t>(AnchorCol) + ColCount - 1;
  const int32_t EndCol = static_cast<int32_t>(std::min<int64_t>(FullEndCol, MaxColumns));
  const int32_t EndRow =
      static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(AnchorRow) + RowCount - 1, MaxRows));
  if (EndCol == AnchorCol && EndRow == AnchorRow) {
    UnindexAnchor(Key);
    return;
  }
  if (EndCol < FullEndCol)
    Values = NarrowValues(std::move(Values), ColCount, EndCol - AnchorCol + 1, EndRow - AnchorRow + 1);
  if (It != FByAnchor.end() && It->second.EndCol == EndCol && It->second.EndRow == EndRow) {
    // The same rectangle again: its cells name this anchor already (the
    // evaluator never lets two spills overlap).
    It->second.Values = std::make_shared<const std::vector<TCellValue>>(std::move(Values));
    return;
  }
  UnindexAnchor(Key);
  IndexRange(TSpillRange::Create(AnchorCol, AnchorRow, EndCol, EndRow, std::move(Values)));
}

void TSpillMap::ClearAnchor(int32_t Col, int32_t Row) {
  UnindexAnchor(CellKey(Col, Row));
}

void TSpillMap::ClearAll() {
  FByAnchor = {};
  FChildToAnchor = {};
}

bool TSpillMap::TryGetValue(int32_t Col, int32_t Row, TCellValue& Value) const {
  Value = TCellValue{};
  if (FChildToAnchor.empty()) return false;
  const auto Child = FChildToAnchor.find(CellKey(Col, Row));
  if (Child == FChildToAnchor.end()) return false;
  const auto Range = FByAnchor.find(Child->second);
  if (Range == FByAnchor.end()) return false;
  Value = Range->second.ValueAt(Col, Row);
  return true;
}

bool TSpillMap::IsSpillChild(int32_t Col, int32_t Row) const {
  return FChildToAnchor.count(CellKey(Col, Row)) != 0;
}

bool TSpillMap::FindAnchor(int32_t Col, int32_t Row, int32_t& AnchorCol, int32_t& AnchorRow) const {
  AnchorCol = Col;
  AnchorRow = Row;
  const uint64_t Key = CellKey(Col, Row);
  const auto Child = FChildToAnchor.find(Key);
  if (Child != FChildToAnchor.end()) {
    AnchorCol = KeyCol(Child->second);
    AnchorRow = KeyRow(Child->second);
    return true;
  }
  return FByAnchor.count(Key) != 0;
}

bool TSpillMap::TryGetSpill(int32_t Col, int32_t Row, TSpillRange& Range) const {
  const auto It = FByAnchor.empty() ? FByAnchor.end() : FByAnchor.find(CellKey(Col, Row));
  if (It == FByAnchor.end()) {
    Range = TSpillRange{};
    return false;
  }
  Range = It->second;
  return true;
}

// A covered cell names exactly one anchor, and that anchor's rectangle holds
// it, so walking the rectangles that cross the line finds every covered cell
// on it once without visiting the covered cells elsewhere.
std::vector<TSpillRange> TSpillMap::Ranges() const {
  std::vector<TSpillRange> Out;
  Out.reserve(FByAnchor.size());
  for (const auto& [Key, R] : FByAnchor) Out.push_back(R);
  return Out;
}

void TSpillMap::CollectNavRowsInColumn(int32_t Col, std::vector<int32_t>& List) const {
  for (const auto& [AnchorKey, R] : FByAnchor) {
    if (Col < R.AnchorCol || Col > R.EndCol) continue;
    for (int32_t Row = R.AnchorRow; Row <= R.EndRow; ++Row) {
      const auto Child = FChildToAnchor.find(CellKey(Col, Row));
      if (Child != FChildToAnchor.end() && Child->second == AnchorKey) List.push_back(Row);
    }
  }
  for (const auto& [AnchorKey, R] : FByAnchor)
    if (R.AnchorCol == Col) List.push_back(R.AnchorRow);
}

void TSpillMap::CollectNavColsInRow(int32_t Row, std::vector<int32_t>& List) const {
  for (const auto& [AnchorKey, R] : FByAnchor) {
    if (Row < R.AnchorRow || Row > R.EndRow) continue;
    for (int32_t Col = R.AnchorCol; Col <= R.EndCol; ++Col) {
      const auto Child = FChildToAnchor.find(CellKey(Col, Row));
      if (Child != FChildToAnchor.end() && Child->second == AnchorKey) List.push_back(Col);
    }
  }
  for (const auto& [AnchorKey, R] : FByAnchor)
    if (R.AnchorRow == Row) List.push_back(R.AnchorCol);
}

void TSpillMap::ShiftRows(int32_t /*At*/, int32_t Count) {
  if (Count != 0) ClearAll();
}

void TSpillMap::ShiftColumns(int32_t /*At*/, int32_t Count) {
  if (Count != 0) ClearAll();
}

// Later spills overwrite the covered cells they share with earlier ones.
void TSpillMap::IndexRange(const TSpillRange& Range) {
  const uint64_t AnchorKey = CellKey(Range.AnchorCol, Range.AnchorRow);
  FByAnchor.insert_or_assign(AnchorKey, Range);
  FChildToAnchor.reserve(FChildToAnchor.size() +
                         static_cast<size_t>(Range.RowCount()) * static_cast<size_t>(Range.ColCount()));
  for (int32_t Row = Range.AnchorRow; Row <= Range.EndRow; ++Row) {
    for (int32_t Col = Range.AnchorCol; Col <= Range.EndCol; ++Col) {
      if (Row == Range.AnchorRow && Col == Range.AnchorCol) continue;
      FChildToAnchor.insert_or_assign(CellKey(Col, Row), AnchorKey);
    }
  }
}

// Every covered cell of the rectangle goes, whichever anchor it names.
void TSpillMap::UnindexAnchor(uint64_t AnchorKey) {
  const auto It = FByAnchor.find(AnchorKey);
  if (It == FByAnchor.end()) return;
  const TSpillRange& R = It->second;
  for (int32_t Row = R.AnchorRow; Row <= R.EndRow; ++Row) {
    for (int32_t Col = R.AnchorCol; Col <= R.EndCol; ++Col) {
      if (Row == R.AnchorRow && Col == R.AnchorCol) continue;
      FChildToAnchor.erase(CellKey(Col, Row));
    }
  }
  FByAnchor.erase(It);
}

}  // namespace Tablora
