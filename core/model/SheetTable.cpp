#include "core/model/SheetTable.h"

#include <algorithm>

#include "core/platform/Platform.Text.h"

namespace Tablora {

TSheetTable::TSheetTable(std::string AName, const TCellRange& ARef)
    : FName(AName), FDisplayName(std::move(AName)), FRef(ARef.Normalize()) {}

int32_t TSheetTable::ColumnCount() const { return FRef.Width(); }

int32_t TSheetTable::ColumnIndex(std::string_view AName) const {
  for (size_t I = 0; I < FColumnNames.size(); ++I)
    if (SameText(FColumnNames[I], AName)) return static_cast<int32_t>(I);
  return -1;
}

TCellRange TSheetTable::DataRange() const {
  TCellRange N = FRef.Normalize();
  int32_t Top = N.StartRow + (FHasHeaderRow ? 1 : 0);
  int32_t Bottom = N.EndRow;
  if (FHasTotalsRow && N.EndRow > Top) --Bottom;
  return TCellRange::Create(N.StartCol, Top, N.EndCol, std::max(Top, Bottom));
}

TCellRange TSheetTable::ColumnDataRange(std::string_view AName) const {
  TCellRange Data = DataRange();
  int32_t Index = ColumnIndex(AName);
  // A name left over beyond the table's width names no column of it.
  if (Index < 0 || Index >= ColumnCount())
    return TCellRange::Create(Data.StartCol, Data.StartRow, Data.StartCol, Data.StartRow - 1);
  int32_t Col = Data.StartCol + Index;
  return TCellRange::Create(Col, Data.StartRow, Col, Data.EndRow);
}

bool TSheetTable::Contains(int32_t ACol, int32_t ARow) const { return FRef.Contains(ACol, ARow); }

int32_t TSheetTable::HeaderRow() const { return FHasHeaderRow ? FRef.Normalize().StartRow : 0; }

bool TSheetTable::IsHeaderRow(int32_t ARow) const { return FHasHeaderRow && ARow == FRef.Normalize().StartRow; }

bool TSheetTable::IsTotalsRow(int32_t ARow) const { return FHasTotalsRow && ARow == FRef.Normalize().EndRow; }

int32_t TSheetTable::DataBandIndex(int32_t ARow) const {
  TCellRange Data = DataRange();
  if (ARow < Data.StartRow || ARow > Data.EndRow) return -1;
  return ARow - Data.StartRow;
}

int32_t TSheetTableList::Add(std::unique_ptr<TSheetTable> ATable) {
  if (!ATable) return -1;
  FItems.push_back(std::move(ATable));
  return Count() - 1;
}

void TSheetTableList::Delete(int32_t AIndex) {
  GetItem(AIndex);  // checks the index
  FItems.erase(FItems.begin() + AIndex);
}

TSheetTable* TSheetTableList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw Exception(FormatMessage("List index out of bounds (%d)", std::to_string(AIndex)));
  return FItems[static_cast<size_t>(AIndex)].get();
}

TSheetTable* TSheetTableList::FindByName(std::string_view AName) const {
  for (const auto& Table : FItems)
    if (SameText(Table->FName, AName) || SameText(Table->FDisplayName, AName)) return Table.get();
  return nullptr;
}

TSheetTable* TSheetTableList::FindContaining(int32_t ACol, int32_t ARow) const {
  for (const auto& Table : FItems)
    if (Table->Contains(ACol, ARow)) return Table.get();
  return nullptr;
}

void TSheetTableList::Shift(TShiftAxis AAxis, int32_t AAt, int32_t ACount) {
  if (ACount == 0) return;
  for (size_t I = FItems.size(); I-- > 0;) {
    bool Deleted = false;
    TCellRange Ref = AdjustRange(FItems[I]->FRef, AAxis, AAt, ACount, Deleted);
    if (Deleted)
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(I));
    else
      FItems[I]->FRef = Ref;
  }
}

void TSheetTableList::Move(TShiftAxis AAxis, int32_t ASrc, int32_t ACount, int32_t ADest) {
  if (ACount < 1 || ADest == ASrc) return;
  for (auto& Table : FItems) Table->FRef = AdjustRangeForMove(Table->FRef, AAxis, ASrc, ACount, ADest);
}

void TSheetTableList::ShiftRows(int32_t AAt, int32_t ACount) { Shift(TShiftAxis::saRows, AAt, ACount); }
void TSheetTableList::ShiftColumns(int32_t AAt, int32_t ACount) { Shift(TShiftAxis::saColumns, AAt, ACount); }
void TSheetTableList::MoveRows(int32_t ASrc, int32_t ACount, int32_t ADest) {
  Move(TShiftAxis::saRows, ASrc, ACount, ADest);
}
void TSheetTableList::MoveColumns(int32_t ASrc, int32_t ACount, int32_t ADest) {
  Move(TShiftAxis::saColumns, ASrc, ACount, ADest);
}

}  // namespace Tablora
