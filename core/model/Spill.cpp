#include "core/model/Spill.h"

#include <algorithm>
#include <utility>

namespace Tablora {

namespace {

uint64_t CellKey(int32_t Col, int32_t Row) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(Row)) << 32) | static_cast<uint32_t>(Col);
}

// Spills of fewer cells name their anchor from each covered cell.
constexpr int64_t MinRectCells = 256;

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
                     std::make_shared<const std::vector<TCellValue>>(std::move(AValues)), nullptr};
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
  Store(AnchorCol, AnchorRow, RowCount, ColCount, nullptr, nullptr, &Values);
}

void TSpillMap::SetSpill(int32_t AnchorCol, int32_t AnchorRow, int32_t RowCount, int32_t ColCount,
                         std::shared_ptr<const std::vector<TCellValue>> Values,
                         std::shared_ptr<const std::vector<double>> Numbers) {
  if (Numbers && (!Values || Numbers->size() != Values->size())) Numbers = nullptr;
  Store(AnchorCol, AnchorRow, RowCount, ColCount, std::move(Values), std::move(Numbers), nullptr);
}

void TSpillMap::Store(int32_t AnchorCol, int32_t AnchorRow, int32_t RowCount, int32_t ColCount,
                      std::shared_ptr<const std::vector<TCellValue>> Values,
                      std::shared_ptr<const std::vector<double>> Numbers, std::vector<TCellValue>* Owned) {
  const uint64_t Key = CellKey(AnchorCol, AnchorRow);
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
  if (EndCol < FullEndCol) {
    std::vector<TCellValue> Copy;
    if (Owned) Copy = std::move(*Owned);
    else if (Values) Copy = *Values;
    Values = std::make_shared<const std::vector<TCellValue>>(
        NarrowValues(std::move(Copy), ColCount, EndCol - AnchorCol + 1, EndRow - AnchorRow + 1));
    Numbers = nullptr;
  } else if (Owned) {
    Values = std::make_shared<const std::vector<TCellValue>>(std::move(*Owned));
  }
  const auto It = FByAnchor.find(Key);
  if (It != FByAnchor.end() && It->second.Range.EndCol == EndCol && It->second.Range.EndRow == EndRow) {
    // The same rectangle again: its cells name this anchor already (the
    // evaluator never lets two spills overlap).
    It->second.Range.Values = std::move(Values);
    It->second.Range.Numbers = std::move(Numbers);
    return;
  }
  UnindexAnchor(Key);
  IndexRange(TSpillRange{AnchorCol, AnchorRow, EndCol, EndRow, std::move(Values), std::move(Numbers)});
}

void TSpillMap::ClearAnchor(int32_t Col, int32_t Row) {
  UnindexAnchor(CellKey(Col, Row));
}

void TSpillMap::ClearAll() {
  FByAnchor = {};
  FChildToAnchor = {};
  FColumnBands = {};
  FRowBands = {};
  FRectAnchors = {};
}

const TSpillMap::TEntry* TSpillMap::BandOwner(int32_t Col, int32_t Row) const {
  auto Find = [&](const TBands& Bands, int32_t Line, int32_t At) -> const TEntry* {
    const auto L = Bands.find(Line);
    if (L == Bands.end()) return nullptr;
    auto B = L->second.upper_bound(At);
    if (B == L->second.begin()) return nullptr;
    --B;
    if (At > B->second.Last) return nullptr;
    const auto E = FByAnchor.find(B->second.Anchor);
    return E == FByAnchor.end() ? nullptr : &E->second;
  };
  const TEntry* E = Find(FColumnBands, Col, Row);
  if (!E) E = Find(FRowBands, Row, Col);
  if (!E || (E->Range.AnchorCol == Col && E->Range.AnchorRow == Row)) return nullptr;
  return E;
}

const TSpillRange* TSpillMap::OwnerOf(int32_t Col, int32_t Row) const {
  if (!FChildToAnchor.empty()) {
    const auto Child = FChildToAnchor.find(CellKey(Col, Row));
    if (Child != FChildToAnchor.end()) {
      const auto Range = FByAnchor.find(Child->second);
      return Range == FByAnchor.end() ? nullptr : &Range->second.Range;
    }
  }
  if (FRectAnchors.empty()) return nullptr;
  const TEntry* E = BandOwner(Col, Row);
  return E ? &E->Range : nullptr;
}

bool TSpillMap::TryGetValue(int32_t Col, int32_t Row, TCellValue& Value) const {
  Value = TCellValue{};
  const TSpillRange* Owner = OwnerOf(Col, Row);
  if (!Owner) return false;
  Value = Owner->ValueAt(Col, Row);
  return true;
}

bool TSpillMap::IsSpillChild(int32_t Col, int32_t Row) const {
  return OwnerOf(Col, Row) != nullptr;
}

bool TSpillMap::FindAnchor(int32_t Col, int32_t Row, int32_t& AnchorCol, int32_t& AnchorRow) const {
  AnchorCol = Col;
  AnchorRow = Row;
  if (const TSpillRange* Owner = OwnerOf(Col, Row)) {
    AnchorCol = Owner->AnchorCol;
    AnchorRow = Owner->AnchorRow;
    return true;
  }
  return FByAnchor.count(CellKey(Col, Row)) != 0;
}

bool TSpillMap::TryGetSpill(int32_t Col, int32_t Row, TSpillRange& Range) const {
  const auto It = FByAnchor.empty() ? FByAnchor.end() : FByAnchor.find(CellKey(Col, Row));
  if (It == FByAnchor.end()) {
    Range = TSpillRange{};
    return false;
  }
  Range = It->second.Range;
  return true;
}

bool TSpillMap::HoldsOtherSpill(const TCellRange& Area) const {
  if (FByAnchor.empty()) return false;
  const TCellRange A = Area.Normalize();
  const int32_t TopCol = A.StartCol, TopRow = A.StartRow;
  const int64_t Cells = static_cast<int64_t>(A.EndRow - A.StartRow + 1) * (A.EndCol - A.StartCol + 1);
  // A small area asks its cells; a large one the spills that meet it.
  if (Cells <= static_cast<int64_t>(FByAnchor.size())) {
    for (int32_t Row = A.StartRow; Row <= A.EndRow; ++Row)
      for (int32_t Col = A.StartCol; Col <= A.EndCol; ++Col) {
        if (Col == TopCol && Row == TopRow) continue;
        int32_t OtherCol = 0, OtherRow = 0;
        if (FindAnchor(Col, Row, OtherCol, OtherRow) && (OtherCol != TopCol || OtherRow != TopRow)) return true;
      }
    return false;
  }
  for (const auto& [Key, E] : FByAnchor) {
    const TSpillRange& S = E.Range;
    if (S.AnchorCol == TopCol && S.AnchorRow == TopRow) continue;
    const int32_t C1 = std::max(S.AnchorCol, A.StartCol), C2 = std::min(S.EndCol, A.EndCol);
    const int32_t R1 = std::max(S.AnchorRow, A.StartRow), R2 = std::min(S.EndRow, A.EndRow);
    if (C1 > C2 || R1 > R2) continue;
    if (A.Contains(S.AnchorCol, S.AnchorRow)) return true;
    const bool OnlyTop = C1 == C2 && R1 == R2 && C1 == TopCol && R1 == TopRow;
    // A spill indexed by rectangle shows every cell of it but its anchor.
    if (E.ByRect) {
      if (!OnlyTop) return true;
      continue;
    }
    for (int32_t Row = R1; Row <= R2; ++Row)
      for (int32_t Col = C1; Col <= C2; ++Col) {
        if (Col == TopCol && Row == TopRow) continue;
        const auto Child = FChildToAnchor.find(CellKey(Col, Row));
        if (Child != FChildToAnchor.end() && Child->second == Key) return true;
      }
  }
  return false;
}

// A covered cell names exactly one anchor, and that anchor's rectangle holds
// it, so walking the rectangles that cross the line finds every covered cell
// on it once without visiting the covered cells elsewhere.
std::vector<TSpillRange> TSpillMap::Ranges() const {
  std::vector<TSpillRange> Out;
  Out.reserve(FByAnchor.size());
  for (const auto& [Key, E] : FByAnchor) Out.push_back(E.Range);
  return Out;
}

void TSpillMap::CollectNavRowsInColumn(int32_t Col, std::vector<int32_t>& List) const {
  for (const auto& [AnchorKey, E] : FByAnchor) {
    const TSpillRange& R = E.Range;
    if (Col < R.AnchorCol || Col > R.EndCol) continue;
    for (int32_t Row = R.AnchorRow; Row <= R.EndRow; ++Row) {
      if (E.ByRect) {
        if (Col != R.AnchorCol || Row != R.AnchorRow) List.push_back(Row);
        continue;
      }
      const auto Child = FChildToAnchor.find(CellKey(Col, Row));
      if (Child != FChildToAnchor.end() && Child->second == AnchorKey) List.push_back(Row);
    }
  }
  for (const auto& [AnchorKey, E] : FByAnchor)
    if (E.Range.AnchorCol == Col) List.push_back(E.Range.AnchorRow);
}

void TSpillMap::CollectNavColsInRow(int32_t Row, std::vector<int32_t>& List) const {
  for (const auto& [AnchorKey, E] : FByAnchor) {
    const TSpillRange& R = E.Range;
    if (Row < R.AnchorRow || Row > R.EndRow) continue;
    for (int32_t Col = R.AnchorCol; Col <= R.EndCol; ++Col) {
      if (E.ByRect) {
        if (Col != R.AnchorCol || Row != R.AnchorRow) List.push_back(Col);
        continue;
      }
      const auto Child = FChildToAnchor.find(CellKey(Col, Row));
      if (Child != FChildToAnchor.end() && Child->second == AnchorKey) List.push_back(Col);
    }
  }
  for (const auto& [AnchorKey, E] : FByAnchor)
    if (E.Range.AnchorRow == Row) List.push_back(E.Range.AnchorCol);
}

void TSpillMap::ShiftRows(int32_t /*At*/, int32_t Count) {
  if (Count != 0) ClearAll();
}

void TSpillMap::ShiftColumns(int32_t /*At*/, int32_t Count) {
  if (Count != 0) ClearAll();
}

// Later spills overwrite the covered cells they share with earlier ones. A
// spill indexed by rectangle that the new one meets is indexed cell by cell
// first, so the shared cells can change hands.
void TSpillMap::IndexRange(const TSpillRange& Range) {
  const uint64_t AnchorKey = CellKey(Range.AnchorCol, Range.AnchorRow);
  const bool Large = static_cast<int64_t>(Range.RowCount()) * Range.ColCount() >= MinRectCells;
  auto Meets = [&](const TSpillRange& O) {
    return O.AnchorCol <= Range.EndCol && Range.AnchorCol <= O.EndCol && O.AnchorRow <= Range.EndRow &&
           Range.AnchorRow <= O.EndRow;
  };
  bool Alone = true;
  auto Split = [&](uint64_t Key, TEntry& E) {
    if (!E.ByRect) return;
    AddBands(Key, E.Range, false);
    E.ByRect = false;
    FRectAnchors.erase(Key);
    IndexCells(Key, E.Range);
  };
  if (Large) {
    for (auto& [Key, E] : FByAnchor)
      if (Meets(E.Range)) {
        Alone = false;
        Split(Key, E);
      }
  } else if (!FRectAnchors.empty()) {
    const std::vector<uint64_t> Rects(FRectAnchors.begin(), FRectAnchors.end());
    for (uint64_t Key : Rects) {
      const auto It = FByAnchor.find(Key);
      if (It != FByAnchor.end() && Meets(It->second.Range)) Split(Key, It->second);
    }
  }
  TEntry& Entry = FByAnchor.insert_or_assign(AnchorKey, TEntry{Range, false}).first->second;
  if (Large && Alone) {
    Entry.ByRect = true;
    FRectAnchors.insert(AnchorKey);
    AddBands(AnchorKey, Range, true);
  } else {
    IndexCells(AnchorKey, Range);
  }
}

void TSpillMap::IndexCells(uint64_t AnchorKey, const TSpillRange& Range) {
  // Grown by at least half at a time: reserving just enough for each spill
  // rehashes the whole map again every few spills.
  const size_t Need =
      FChildToAnchor.size() + static_cast<size_t>(Range.RowCount()) * static_cast<size_t>(Range.ColCount());
  if (static_cast<double>(Need) > static_cast<double>(FChildToAnchor.bucket_count()) * FChildToAnchor.max_load_factor())
    FChildToAnchor.reserve(std::max(Need, FChildToAnchor.size() + FChildToAnchor.size() / 2));
  for (int32_t Row = Range.AnchorRow; Row <= Range.EndRow; ++Row) {
    for (int32_t Col = Range.AnchorCol; Col <= Range.EndCol; ++Col) {
      if (Row == Range.AnchorRow && Col == Range.AnchorCol) continue;
      FChildToAnchor.insert_or_assign(CellKey(Col, Row), AnchorKey);
    }
  }
}

void TSpillMap::AddBands(uint64_t AnchorKey, const TSpillRange& Range, bool Add) {
  const bool Tall = Range.RowCount() >= Range.ColCount();
  TBands& Bands = Tall ? FColumnBands : FRowBands;
  const int32_t FirstLine = Tall ? Range.AnchorCol : Range.AnchorRow;
  const int32_t LastLine = Tall ? Range.EndCol : Range.EndRow;
  const int32_t Start = Tall ? Range.AnchorRow : Range.AnchorCol;
  const int32_t Last = Tall ? Range.EndRow : Range.EndCol;
  for (int32_t Line = FirstLine; Line <= LastLine; ++Line) {
    if (Add) {
      Bands[Line].insert_or_assign(Start, TBand{Last, AnchorKey});
      continue;
    }
    const auto L = Bands.find(Line);
    if (L == Bands.end()) continue;
    const auto B = L->second.find(Start);
    if (B != L->second.end() && B->second.Anchor == AnchorKey) L->second.erase(B);
    if (L->second.empty()) Bands.erase(L);
  }
}

// Every covered cell of the rectangle goes, whichever anchor it names.
void TSpillMap::UnindexAnchor(uint64_t AnchorKey) {
  const auto It = FByAnchor.find(AnchorKey);
  if (It == FByAnchor.end()) return;
  const TSpillRange& R = It->second.Range;
  if (It->second.ByRect) {
    // It shares no cell with another spill: only its bands name it.
    AddBands(AnchorKey, R, false);
    FRectAnchors.erase(AnchorKey);
  } else if (!FChildToAnchor.empty()) {
    for (int32_t Row = R.AnchorRow; Row <= R.EndRow; ++Row) {
      for (int32_t Col = R.AnchorCol; Col <= R.EndCol; ++Col) {
        if (Row == R.AnchorRow && Col == R.AnchorCol) continue;
        FChildToAnchor.erase(CellKey(Col, Row));
      }
    }
  }
  FByAnchor.erase(It);
}

}  // namespace Tablora
