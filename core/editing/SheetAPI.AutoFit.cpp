// Automatic fitting of rows and columns through the authoring API: the
// grid's measure of the content, applied as one undo step per row or column.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/editing/SheetAPI.h"
#include "core/editing/UndoCommands.h"
#include "core/grid/Grid.AutoRowHeight.h"

namespace Tablora {

namespace {

// Closer than this (characters or points) counts as fitted already.
constexpr double FitTolerance = 0.05;
constexpr int32_t FitDpi = 96;

}  // namespace

void TAuthoringSheet::AutoFitColumn(int32_t ACol) const {
  if (ACol < 1 || ACol > MaxColumns) return;
  const double Current = FSheet->Sizing().GetColWidthChars(ACol);
  const double Wanted = TGridAutoRowHeight::ComputeColContentWidthChars(FSheet, FWorkbook, ACol, FitDpi);
  if (std::fabs(Wanted - Current) < FitTolerance) return;
  const int32_t Index = SheetIndex();
  if (Index >= 0)
    FWorkbook->UndoManager().ExecuteCommand(
        std::make_shared<TColResizeCommand>(FWorkbook, Index, ACol, Current, Wanted));
  else
    FSheet->Sizing().SetColWidthChars(ACol, Wanted);
  FWorkbook->MarkModified();
}

void TAuthoringSheet::AutoFitRow(int32_t ARow) const {
  if (ARow < 1 || ARow > MaxRows) return;
  const double Current = FSheet->Sizing().GetRowHeightPt(ARow);
  const double Wanted = TGridAutoRowHeight::ComputeRowContentHeightPt(FSheet, FWorkbook, ARow, FitDpi);
  if (std::fabs(Wanted - Current) < FitTolerance) return;
  const int32_t Index = SheetIndex();
  if (Index >= 0)
    FWorkbook->UndoManager().ExecuteCommand(
        std::make_shared<TRowResizeCommand>(FWorkbook, Index, ARow, Current, Wanted));
  else
    FSheet->Sizing().SetRowHeightPt(ARow, Wanted);
  FWorkbook->MarkModified();
}

void TAuthoringSheet::AutoFitColumns(int32_t AFirst, int32_t ALast) const {
  const int32_t Last = std::min(std::max(AFirst, ALast), MaxColumns);
  for (int32_t Col = std::max(1, std::min(AFirst, ALast)); Col <= Last; ++Col) AutoFitColumn(Col);
}

void TAuthoringSheet::AutoFitRows(int32_t AFirst, int32_t ALast) const {
  const int32_t Last = std::min(std::max(AFirst, ALast), MaxRows);
  for (int32_t Row = std::max(1, std::min(AFirst, ALast)); Row <= Last; ++Row) AutoFitRow(Row);
}

}  // namespace Tablora
