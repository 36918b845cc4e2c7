#include "core/editing/UndoCommands.h"

#include <algorithm>
#include <utility>

#include "core/model/Structure.h"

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

TColResizeCommand::TColResizeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ACol,
                                     double AOldWidth, double ANewWidth)
    : FWorkbook(AWorkbook),
      FSheetIndex(ASheetIndex),
      FCols{ACol},
      FOldWidths{AOldWidth},
      FNewWidths{ANewWidth} {}

TColResizeCommand::TColResizeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::vector<int32_t> ACols,
                                     std::vector<double> AOldWidths, std::vector<double> ANewWidths)
    : FWorkbook(AWorkbook),
      FSheetIndex(ASheetIndex),
      FCols(std::move(ACols)),
      FOldWidths(std::move(AOldWidths)),
      FNewWidths(std::move(ANewWidths)) {
  FCols.resize(std::min({FCols.size(), FOldWidths.size(), FNewWidths.size()}));
}

void TColResizeCommand::Apply(const std::vector<double>& AWidths) const {
  TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex);
  if (!Sheet) return;
  for (size_t I = 0; I < FCols.size(); ++I) Sheet->Sizing().SetColWidthChars(FCols[I], AWidths[I]);
}

void TColResizeCommand::Execute() {
  Apply(FNewWidths);
}

void TColResizeCommand::Undo() {
  Apply(FOldWidths);
}

std::string TColResizeCommand::Description() const {
  return FCols.size() < 2 ? "Resize column" : "Resize columns";
}

TRowResizeCommand::TRowResizeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ARow,
                                     double AOldHeight, double ANewHeight)
    : FWorkbook(AWorkbook),
      FSheetIndex(ASheetIndex),
      FRow(ARow),
      FOldHeight(AOldHeight),
      FNewHeight(ANewHeight) {}

void TRowResizeCommand::Execute() {
  if (TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex))
    Sheet->Sizing().SetRowHeightPt(FRow, FNewHeight);
}

void TRowResizeCommand::Undo() {
  if (TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex))
    Sheet->Sizing().SetRowHeightPt(FRow, FOldHeight);
}

namespace {

// ABand: the rows (columns) whose cells the edit removes; empty for none.
std::unique_ptr<TRowColSnapshot> CaptureState(const TWorkbook& ABook, const TWorksheet& ASheet,
                                              TShiftAxis AAxis, int64_t ABandFirst, int64_t ABandLast) {
  auto Snap = std::make_unique<TRowColSnapshot>();
  ABandLast = std::min<int64_t>(ABandLast, AxisLimit(AAxis));
  if (ABandFirst <= ABandLast)
    ASheet.Cells().ForEachInBand(AAxis, static_cast<int32_t>(ABandFirst), static_cast<int32_t>(ABandLast),
                                 [&](const TCellAddress& A, const TCell& C) {
                                   Snap->Cells.push_back({A, C});
                                 });
  Snap->Merges = ASheet.Merges().Items();
  Snap->Sizing = ASheet.Sizing();
  Snap->FrozenRows = ASheet.FrozenRows();
  Snap->FrozenCols = ASheet.FrozenCols();
  for (const auto& [Name, Formula] : ABook.NamedFormulas()) Snap->Named.push_back({Name, Formula});
  for (int32_t I = 0; I < ABook.SheetCount(); ++I)
    ABook.GetSheet(I)->Cells().ForEach([&](const TCellAddress& A, const TCell& C) {
      if (C.Value.Kind == TCellValueKind::cvkFormula) Snap->Formulas.push_back({I, A, C.Value.Formula});
    });
  for (int32_t I = 0; I < ASheet.Tables().Count(); ++I) {
    const TSheetTable& T = *ASheet.Tables().GetItem(I);
    Snap->Tables.push_back({T.FName, T.FDisplayName, T.FRef, T.FHasHeaderRow, T.FHasTotalsRow,
                            T.FShowAutoFilter, T.FShowRowStripes, T.FShowColumnStripes, T.FStyleName,
                            T.FColumnNames});
  }
  for (int32_t I = 0; I < ASheet.Validations().Count(); ++I)
    Snap->Validations.push_back(ASheet.Validations().GetRule(I));
  for (int32_t I = 0; I < ASheet.ConditionalFormats().Count(); ++I)
    Snap->ConditionalFormats.push_back(ASheet.ConditionalFormats().GetRule(I));
  for (int32_t I = 0; I < ASheet.Drawings().Count(); ++I)
    Snap->Drawings.push_back(*ASheet.Drawings().GetItem(I));
  ASheet.AutoFilter().CopyState(Snap->FilterActive, Snap->FilterRange, Snap->FilterColumns);
  Snap->Comments = ASheet.Comments();
  Snap->Hyperlinks = ASheet.Hyperlinks();
  Snap->Spills = ASheet.Spills();
  for (int32_t I = 0; I < ASheet.Slicers().Count(); ++I)
    Snap->SlicerAnchors.push_back(ASheet.Slicers().GetItem(I)->FAnchor);
  for (int32_t I = 0; I < ASheet.PivotTables().Count(); ++I) {
    const TPivotTable* Table = ASheet.PivotTables().GetItem(I);
    Snap->PivotPlaces.emplace_back(Table->Dest(), Table->LastBody());
  }
  return Snap;
}

// Everything but the re-keying of the cells, which the caller has undone.
void RestoreState(TWorkbook& ABook, TWorksheet& ASheet, const TRowColSnapshot& ASnap) {
  for (const TCellSnapshot& S : ASnap.Cells) ASheet.Cells().Put(S.Address, S.Cell);
  ASheet.RecalcUsedBounds();
  ASheet.Merges().Clear();
  for (const TMergedRange& M : ASnap.Merges) ASheet.Merges().Add(M);
  ASheet.Sizing() = ASnap.Sizing;
  ASheet.SetFrozenRows(ASnap.FrozenRows);
  ASheet.SetFrozenCols(ASnap.FrozenCols);

  ABook.ClearNamedFormulas();
  for (const TNamedFormulaSnap& N : ASnap.Named) ABook.NamedFormulas()[N.Name] = N.Formula;
  // Formula texts go back in place, sheet by sheet; cells that are no longer
  // formulas are left alone. Every formula with an entry loses its result.
  // The entries come sheet by sheet, in sheet order.
  std::unordered_map<uint64_t, const std::string*> Texts;
  for (size_t Next = 0; Next < ASnap.Formulas.size();) {
    const int32_t SheetIndex = ASnap.Formulas[Next].SheetIndex;
    Texts.clear();
    for (; Next < ASnap.Formulas.size() && ASnap.Formulas[Next].SheetIndex == SheetIndex; ++Next) {
      const TFormulaCellSnap& F = ASnap.Formulas[Next];
      Texts.emplace((static_cast<uint64_t>(F.Address.Row) << 32) | static_cast<uint32_t>(F.Address.Col),
                    &F.Formula);
    }
    TWorksheet* Sheet = ABook.GetSheet(SheetIndex);
    if (!Sheet) continue;
    Sheet->Cells().RewriteFormulas([&](const TCellAddress& A, std::string& AFormula) {
      auto It = Texts.find((static_cast<uint64_t>(A.Row) << 32) | static_cast<uint32_t>(A.Col));
      if (It == Texts.end()) return false;
      if (AFormula != *It->second) AFormula = *It->second;
      return true;
    });
  }

  ASheet.Tables().Clear();
  for (const TTableSnap& T : ASnap.Tables) {
    auto Table = std::make_unique<TSheetTable>(T.Name, T.Ref);
    Table->FDisplayName = T.DisplayName;
    Table->FHasHeaderRow = T.HasHeaderRow;
    Table->FHasTotalsRow = T.HasTotalsRow;
    Table->FShowAutoFilter = T.ShowAutoFilter;
    Table->FShowRowStripes = T.ShowRowStripes;
    Table->FShowColumnStripes = T.ShowColumnStripes;
    Table->FStyleName = T.StyleName;
    Table->SetColumnNames(T.ColumnNames);
    ASheet.Tables().Add(std::move(Table));
  }
  ASheet.Validations().Clear();
  for (const TDataValidationRule& R : ASnap.Validations) ASheet.Validations().AddRule(R);
  ASheet.ConditionalFormats().Clear();
  for (const TConditionalFormatRule& R : ASnap.ConditionalFormats) ASheet.ConditionalFormats().AddRule(R);
  // Emptied one by one: Clear would drop the drawing part kept from a file.
  TSheetDrawingList& Drawings = ASheet.Drawings();
  while (Drawings.Count() > 0) Drawings.Extract(Drawings.Count() - 1);
  for (const TSheetDrawing& D : ASnap.Drawings) Drawings.Add(std::make_unique<TSheetDrawing>(D));
  ASheet.Comments() = ASnap.Comments;
  ASheet.ClearHyperlinks();
  for (const auto& [Key, Target] : ASnap.Hyperlinks) {
    const TCellAddress A = TCellAddress::FromKey(Key);
    ASheet.SetHyperlink(A.Col, A.Row, Target);
  }
  ASheet.Spills() = ASnap.Spills;
  for (size_t I = 0; I < ASnap.SlicerAnchors.size() && static_cast<int32_t>(I) < ASheet.Slicers().Count();
       ++I)
    ASheet.Slicers().GetItem(static_cast<int32_t>(I))->FAnchor = ASnap.SlicerAnchors[I];
  for (size_t I = 0; I < ASnap.PivotPlaces.size() && static_cast<int32_t>(I) < ASheet.PivotTables().Count(); ++I) {
    TPivotTable* Table = ASheet.PivotTables().GetItem(static_cast<int32_t>(I));
    Table->SetDest(ASnap.PivotPlaces[I].first);
    Table->SetLastBody(ASnap.PivotPlaces[I].second);
  }
  ASheet.AutoFilter().RestoreState(ASnap.FilterActive, ASnap.FilterRange, ASnap.FilterColumns);
  ASheet.AutoFilter().SyncToTables(&ASheet.Tables());
  ABook.MarkModified();
}

}  // namespace

TRowColShiftCommand::TRowColShiftCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows,
                                         bool AIsDelete, int32_t AStart, int32_t ACount)
    : FWorkbook(AWorkbook),
      FSheetIndex(ASheetIndex),
      FIsRows(AIsRows),
      FIsDelete(AIsDelete),
      FStart(AStart),
      FCount(ACount) {}

void TRowColShiftCommand::Capture() {
  const TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex);
  if (!Sheet) return;
  const TShiftAxis Axis = FIsRows ? TShiftAxis::saRows : TShiftAxis::saColumns;
  FSnapshot = FIsDelete ? CaptureState(*FWorkbook, *Sheet, Axis, FStart, int64_t{FStart} + FCount - 1)
                        : CaptureState(*FWorkbook, *Sheet, Axis, 1, 0);
  FCaptured = true;
}

void TRowColShiftCommand::Execute() {
  if (!FWorkbook) return;
  if (!FCaptured) Capture();
  FApplied = FIsRows ? (FIsDelete ? FWorkbook->DeleteRows(FSheetIndex, FStart, FCount)
                                  : FWorkbook->InsertRows(FSheetIndex, FStart, FCount))
                     : (FIsDelete ? FWorkbook->DeleteColumns(FSheetIndex, FStart, FCount)
                                  : FWorkbook->InsertColumns(FSheetIndex, FStart, FCount));
}

void TRowColShiftCommand::Undo() {
  Restore();
}

void TRowColShiftCommand::Restore() {
  TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex);
  if (!FCaptured || !FApplied || !Sheet) return;
  const TShiftAxis Axis = FIsRows ? TShiftAxis::saRows : TShiftAxis::saColumns;
  const int32_t Limit = AxisLimit(Axis);
  // The opposite shift; the deleted band's cells come from the snapshot.
  const int32_t Start = FStart, Back = FIsDelete ? FCount : -FCount;
  Sheet->Cells().Remap(
      Axis, Start, Limit,
      [=](int32_t I) {
        bool Deleted = false;
        const int64_t To = ShiftIndex64(I, Start, Back, Deleted);
        return Deleted || To > Limit ? 0 : static_cast<int32_t>(To);
      },
      false);
  RestoreState(*FWorkbook, *Sheet, *FSnapshot);
  FApplied = false;
}

std::string TRowColShiftCommand::Description() const {
  return std::string(FIsDelete ? "Delete " : "Insert ") + (FIsRows ? "rows" : "columns");
}

TRowColMoveCommand::TRowColMoveCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows,
                                       int32_t AStart, int32_t ACount, int32_t ADestBefore)
    : FWorkbook(AWorkbook),
      FSheetIndex(ASheetIndex),
      FIsRows(AIsRows),
      FStart(AStart),
      FCount(ACount),
      FDestBefore(ADestBefore) {}

void TRowColMoveCommand::Capture() {
  const TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex);
  if (!Sheet) return;
  FSnapshot = CaptureState(*FWorkbook, *Sheet, FIsRows ? TShiftAxis::saRows : TShiftAxis::saColumns, 1, 0);
  FCaptured = true;
}

void TRowColMoveCommand::Execute() {
  if (!FWorkbook) return;
  if (!FCaptured) Capture();
  FApplied = FIsRows ? FWorkbook->MoveRows(FSheetIndex, FStart, FCount, FDestBefore)
                     : FWorkbook->MoveColumns(FSheetIndex, FStart, FCount, FDestBefore);
}

void TRowColMoveCommand::Undo() {
  Restore();
}

void TRowColMoveCommand::Restore() {
  TWorksheet* Sheet = CommandSheet(FWorkbook, FSheetIndex);
  int32_t NewStart = FStart;
  if (!FCaptured || !FApplied || !Sheet || !NormalizeMoveDest(FStart, FCount, FDestBefore, NewStart)) return;
  // The block goes back from its new start to where it came from.
  const int32_t First = NewStart, Count = FCount, Home = FStart;
  Sheet->Cells().Remap(
      FIsRows ? TShiftAxis::saRows : TShiftAxis::saColumns, std::min(First, Home),
      std::max(First, Home) + Count - 1, [=](int32_t I) { return MoveIndex(I, First, Count, Home); }, false);
  RestoreState(*FWorkbook, *Sheet, *FSnapshot);
  FApplied = false;
}

}  // namespace Tablora
