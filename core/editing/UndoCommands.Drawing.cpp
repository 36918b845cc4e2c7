// Undoable edits of drawings, slicer selections and pivot filters.
#include <utility>

#include "core/editing/UndoCommands.h"
#include "core/model/Chart.Data.h"
#include "core/model/Slicer.h"
#include "core/model/Worksheet.h"
#include "core/pivot/Pivot.h"

namespace Tablora {

TDrawingTarget::TDrawingTarget(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex)
    : FWorkbook(AWorkbook), FSheetIndex(ASheetIndex), FDrawingIndex(ADrawingIndex) {
  if (TWorksheet* S = Sheet())
    if (const TSheetDrawing* D = S->Drawings().GetItem(ADrawingIndex)) FDrawingId = D->FId;
}

TWorksheet* TDrawingTarget::Sheet() const { return FWorkbook ? FWorkbook->GetSheet(FSheetIndex) : nullptr; }

TSheetDrawing* TDrawingTarget::Find() {
  TWorksheet* S = Sheet();
  if (S == nullptr || FDrawingId == 0) return nullptr;
  const int32_t Index = S->Drawings().IndexOfId(FDrawingId, FDrawingIndex);
  if (Index < 0) return nullptr;
  FDrawingIndex = Index;
  return S->Drawings().GetItem(Index);
}

// --- Anchor, title, legend, chart -----------------------------------------------------------------

TDrawingAnchorCommand::TDrawingAnchorCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex,
                                             const TDrawingAnchor& AOldAnchor, const TDrawingAnchor& ANewAnchor,
                                             bool AWasResize)
    : FTarget(AWorkbook, ASheetIndex, ADrawingIndex),
      FOldAnchor(AOldAnchor),
      FNewAnchor(ANewAnchor),
      FWasResize(AWasResize) {}

void TDrawingAnchorCommand::Apply(const TDrawingAnchor& AAnchor) {
  TSheetDrawing* D = FTarget.Find();
  if (D == nullptr) return;
  D->FAnchor = AAnchor;
  FTarget.FWorkbook->MarkModified();
}

void TDrawingAnchorCommand::Execute() { Apply(FNewAnchor); }
void TDrawingAnchorCommand::Undo() { Apply(FOldAnchor); }

TDrawingTitleCommand::TDrawingTitleCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex,
                                           std::string AOldTitle, std::string ANewTitle, std::string AOldName,
                                           std::string ANewName)
    : FTarget(AWorkbook, ASheetIndex, ADrawingIndex),
      FOldTitle(std::move(AOldTitle)),
      FNewTitle(std::move(ANewTitle)),
      FOldName(std::move(AOldName)),
      FNewName(std::move(ANewName)) {}

void TDrawingTitleCommand::Apply(const std::string& ATitle, const std::string& AName) {
  TSheetDrawing* D = FTarget.Find();
  if (D == nullptr) return;
  D->FTitle = ATitle;
  D->FName = AName;
  FTarget.FWorkbook->MarkModified();
}

void TDrawingTitleCommand::Execute() { Apply(FNewTitle, FNewName); }
void TDrawingTitleCommand::Undo() { Apply(FOldTitle, FOldName); }

TDrawingLegendCommand::TDrawingLegendCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex,
                                             TSheetChartLegendPos AOldPos, TSheetChartLegendPos ANewPos,
                                             bool AOldShow, bool ANewShow)
    : FTarget(AWorkbook, ASheetIndex, ADrawingIndex),
      FOldPos(AOldPos),
      FNewPos(ANewPos),
      FOldShow(AOldShow),
      FNewShow(ANewShow) {}

void TDrawingLegendCommand::Apply(TSheetChartLegendPos APos, bool AShow) {
  TSheetDrawing* D = FTarget.Find();
  if (D == nullptr) return;
  D->FLegendPos = APos;
  D->FShowLegend = AShow;
  FTarget.FWorkbook->MarkModified();
}

void TDrawingLegendCommand::Execute() { Apply(FNewPos, FNewShow); }
void TDrawingLegendCommand::Undo() { Apply(FOldPos, FOldShow); }

TDrawingChartCommand::TDrawingChartCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex,
                                           TSheetChartType AOldType, TSheetChartType ANewType, bool AOldIs3D,
                                           bool ANewIs3D, bool AOldStacked, bool ANewStacked,
                                           std::vector<TSheetChartSeries> AOldSeries,
                                           std::vector<TSheetChartSeries> ANewSeries)
    : FTarget(AWorkbook, ASheetIndex, ADrawingIndex),
      FOldType(AOldType),
      FNewType(ANewType),
      FOldIs3D(AOldIs3D),
      FNewIs3D(ANewIs3D),
      FOldStacked(AOldStacked),
      FNewStacked(ANewStacked),
      FOldSeries(std::move(AOldSeries)),
      FNewSeries(std::move(ANewSeries)) {}

void TDrawingChartCommand::Apply(TSheetChartType AType, bool AIs3D, bool AStacked,
                                 const std::vector<TSheetChartSeries>& ASeries) {
  TSheetDrawing* D = FTarget.Find();
  if (D == nullptr) return;
  D->FChartType = AType;
  D->FChartIs3D = AIs3D;
  D->FStacked = AStacked;
  D->SetSeries(ASeries);
  RefreshDrawingCharts(D, FTarget.FWorkbook);
  FTarget.FWorkbook->MarkModified();
}

void TDrawingChartCommand::Execute() { Apply(FNewType, FNewIs3D, FNewStacked, FNewSeries); }
void TDrawingChartCommand::Undo() { Apply(FOldType, FOldIs3D, FOldStacked, FOldSeries); }

// --- Delete and add ------------------------------------------------------------------------------

TDrawingDeleteCommand::TDrawingDeleteCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex)
    : FTarget(AWorkbook, ASheetIndex, ADrawingIndex) {}

void TDrawingDeleteCommand::Execute() {
  if (FDrawing || FTarget.Find() == nullptr) return;
  FDrawing = FTarget.Sheet()->Drawings().Extract(FTarget.FDrawingIndex);
  FTarget.FWorkbook->MarkModified();
}

void TDrawingDeleteCommand::Undo() {
  TWorksheet* S = FTarget.Sheet();
  if (!FDrawing || S == nullptr) return;
  S->Drawings().Insert(FTarget.FDrawingIndex, std::move(FDrawing));
  FTarget.FWorkbook->MarkModified();
}

TDrawingAddCommand::TDrawingAddCommand(TWorkbook* AWorkbook, int32_t ASheetIndex,
                                       std::unique_ptr<TSheetDrawing> ADrawing)
    : FTarget(AWorkbook, ASheetIndex, -1), FDrawing(std::move(ADrawing)) {
  if (FDrawing) FTarget.FDrawingId = FDrawing->FId;
}

void TDrawingAddCommand::Execute() {
  TWorksheet* S = FTarget.Sheet();
  if (!FDrawing || S == nullptr) return;
  if (FTarget.FDrawingIndex >= 0)
    S->Drawings().Insert(FTarget.FDrawingIndex, std::move(FDrawing));
  else
    FTarget.FDrawingIndex = S->Drawings().Add(std::move(FDrawing));
  FTarget.FWorkbook->MarkModified();
}

void TDrawingAddCommand::Undo() {
  if (FDrawing || FTarget.Find() == nullptr) return;
  FDrawing = FTarget.Sheet()->Drawings().Extract(FTarget.FDrawingIndex);
  FTarget.FWorkbook->MarkModified();
}

// --- Slicer selection and pivot filter -----------------------------------------------------------

TSlicerSelectionCommand::TSlicerSelectionCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::string ASlicerName,
                                                 std::vector<std::string> AOldSelected,
                                                 std::vector<std::string> ANewSelected)
    : FWorkbook(AWorkbook),
      FSheetIndex(ASheetIndex),
      FSlicerName(std::move(ASlicerName)),
      FOldSelected(std::move(AOldSelected)),
      FNewSelected(std::move(ANewSelected)) {}

void TSlicerSelectionCommand::Apply(const std::vector<std::string>& ASelected) {
  TWorksheet* S = FWorkbook ? FWorkbook->GetSheet(FSheetIndex) : nullptr;
  TSheetSlicer* Slicer = S ? S->Slicers().FindByName(FSlicerName) : nullptr;
  if (Slicer == nullptr) return;
  Slicer->SetSelected(ASelected);
  // Only the tables of this sheet: a name on another sheet is not this slicer's.
  for (const std::string& Name : Slicer->FPivotNames)
    if (TPivotTable* Pivot = S->PivotTables().FindByName(Name)) TPivotEngine::Refresh(FWorkbook, S, Pivot);
  FWorkbook->MarkModified();
}

void TSlicerSelectionCommand::Execute() { Apply(FNewSelected); }
void TSlicerSelectionCommand::Undo() { Apply(FOldSelected); }

TPivotFilterCommand::TPivotFilterCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::string APivotName,
                                         int32_t AFieldIndex, TState AOld, TState ANew)
    : FWorkbook(AWorkbook),
      FSheetIndex(ASheetIndex),
      FPivotName(std::move(APivotName)),
      FFieldIndex(AFieldIndex),
      FOld(std::move(AOld)),
      FNew(std::move(ANew)) {}

std::string TPivotFilterCommand::Description() const {
  return FOld.HasFilter == FNew.HasFilter && FOld.Items.size() == FNew.Items.size() ? "Pivot sort" : "Pivot filter";
}

void TPivotFilterCommand::Apply(const TState& AState) {
  TWorksheet* S = FWorkbook ? FWorkbook->GetSheet(FSheetIndex) : nullptr;
  TPivotTable* Pivot = S ? S->PivotTables().FindByName(FPivotName) : nullptr;
  if (Pivot == nullptr) return;
  if (FFieldIndex >= 0) {
    if (AState.HasFilter)
      Pivot->SetFilterSelection(FFieldIndex, AState.Items);
    else
      Pivot->ClearFilterSelection(FFieldIndex);
  }
  Pivot->SetSortFieldIndex(AState.SortField);
  Pivot->SetSortValueOrdinal(AState.SortValue);
  Pivot->SetSortAscending(AState.SortAsc);
  TPivotEngine::Refresh(FWorkbook, S, Pivot);
  FWorkbook->MarkModified();
}

void TPivotFilterCommand::Execute() { Apply(FNew); }
void TPivotFilterCommand::Undo() { Apply(FOld); }

}  // namespace Tablora
