#include "core/editing/UndoCommands.h"

#include <utility>

namespace Tablora {

namespace {

// The sheet a command acts on, or null when the index names none now.
TWorksheet* CommandSheet(TWorkbook* AWorkbook, int32_t ASheetIndex) {
  if (!AWorkbook || ASheetIndex < 0 || ASheetIndex >= AWorkbook->SheetCount()) return nullptr;
  return AWorkbook->GetSheet(ASheetIndex);
}

void WriteSnapshots(TWorkbook* AWorkbook, int32_t ASheetIndex, const std::vector<TCellSnapshot>& ACells) {
  TWorksheet* Sheet = CommandSheet(AWorkbook, ASheetIndex);
  if (!Sheet) return;
  for (const TCellSnapshot& S : ACells) Sheet->SetCell(S.Address, S.Cell);
}

}  // namespace

TCellEditCommand::TCellEditCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellAddress& AAddress,
                                   const TCell& AOldCell, const TCell& ANewCell)
    : FWorkbook(AWorkbook),
      FSheetIndex(ASheetIndex),
      FAddress(AAddress),
      FOldCell(AOldCell),
      FNewCell(ANewCell) {}

void TCellEditCommand::Execute() {
  if (TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex)) Sheet->SetCell(FAddress, FNewCell);
}

void TCellEditCommand::Undo() {
  if (TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex)) Sheet->SetCell(FAddress, FOldCell);
}

std::string TCellEditCommand::Description() const {
  return "Edit cell " + FAddress.ToA1();
}

TMultiCellEditCommand::TMultiCellEditCommand(TWorkbook* AWorkbook, int32_t ASheetIndex,
                                             std::vector<TCellSnapshot> AOldCells,
                                             std::vector<TCellSnapshot> ANewCells, std::string ADesc)
    : FWorkbook(AWorkbook),
      FSheetIndex(ASheetIndex),
      FOldCells(std::move(AOldCells)),
      FNewCells(std::move(ANewCells)),
      FDesc(std::move(ADesc)) {}

void TMultiCellEditCommand::Execute() {
  WriteSnapshots(FWorkbook, FSheetIndex, FNewCells);
}

void TMultiCellEditCommand::Undo() {
  WriteSnapshots(FWorkbook, FSheetIndex, FOldCells);
}

TMergeCommand::TMergeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellRange& ARange,
                             bool AMerging)
    : FWorkbook(AWorkbook), FSheetIndex(ASheetIndex), FRange(ARange.Normalize()), FMerging(AMerging) {}

void TMergeCommand::Apply(bool AMerge) const {
  TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex);
  if (!Sheet) return;
  if (AMerge)
    Sheet->MergeRange(FRange);
  else
    Sheet->UnmergeAt(FRange.StartCol, FRange.StartRow);
}

void TMergeCommand::Execute() {
  Apply(FMerging);
}

void TMergeCommand::Undo() {
  Apply(!FMerging);
}

std::string TMergeCommand::Description() const {
  return FMerging ? "Merge cells" : "Unmerge cells";
}

}  // namespace Tablora
