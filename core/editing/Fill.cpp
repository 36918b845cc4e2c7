#include "core/editing/Fill.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/editing/UndoCommands.h"
#include "core/model/Cell.h"
#include "core/model/Structure.h"

namespace Tablora {

namespace {

bool IsVertical(TTabloraFillDirection ADirection) {
  return ADirection == TTabloraFillDirection::tfdDown || ADirection == TTabloraFillDirection::tfdUp;
}

int64_t CellCount(const TCellRange& ANormalized) {
  return (int64_t{ANormalized.EndCol} - ANormalized.StartCol + 1) *
         (int64_t{ANormalized.EndRow} - ANormalized.StartRow + 1);
}

// A source the fill can read: inside the sheet and not a whole row or column.
bool IsFillableSource(const TCellRange& ASource) {
  if (ASource.StartCol < 1 || ASource.StartRow < 1) return false;
  if (ASource.EndCol > MaxColumns || ASource.EndRow > MaxRows) return false;
  if (ASource.StartCol == 1 && ASource.EndCol >= MaxColumns) return false;
  if (ASource.StartRow == 1 && ASource.EndRow >= MaxRows) return false;
  return true;
}

// One source column (vertical fill) or row (horizontal fill) and the cells it
// is continued into. Positions run along the fill axis.
struct TFillLine {
  const TWorksheet* Sheet;
  bool Vertical;
  int32_t Across;  // the line's column (vertical) or row (horizontal)
  int32_t Start;   // first source position
  int32_t Length;  // source length, at least 1

  TCellAddress At(int32_t APos) const {
    return Vertical ? TCellAddress{Across, APos} : TCellAddress{APos, Across};
  }
};

// A run of numbers is a series of First + Step * i. Evenly spaced numbers keep
// their common difference; uneven ones end on the slope from the first to the
// last value.
bool ReadSeries(const TFillLine& ALine, double& AFirst, double& AStep) {
  AFirst = 0;
  AStep = 0;
  double Previous = 0;
  for (int32_t I = 0; I < ALine.Length; ++I) {
    const TCellValue Value = ALine.Sheet->Cells().GetValue(ALine.At(ALine.Start + I));
    if (Value.Kind != TCellValueKind::cvkNumber) return false;
    const double V = Value.Number;
    if (I == 0)
      AFirst = V;
    else if (I == 1)
      AStep = V - Previous;
    else if (std::fabs(V - Previous - AStep) > 1e-9)
      AStep = (V - AFirst) / I;
    Previous = V;
  }
  return true;
}

// A series that runs past the largest double stores #NUM!, never an infinity.
TCell SeriesCell(TCell ATemplate, double AValue) {
  ATemplate.Value =
      std::isfinite(AValue) ? TCellValue::FromNumber(AValue) : TCellValue::FromError(TCellErrorCode::ceNum);
  ATemplate.ClearCachedResult();
  if (ATemplate.HasOutOfLineData()) ATemplate.MutableRichText().clear();
  return ATemplate;
}

// A formula's old result belongs to the cells it read before the move.
TCell CopiedCell(TCell ASource, int32_t ADCol, int32_t ADRow) {
  if (ASource.Value.Kind == TCellValueKind::cvkFormula) {
    if (!ASource.Value.Formula.empty())
      ASource.Value.Formula = OffsetSharedFormula(ASource.Value.Formula, ADCol, ADRow);
    ASource.ClearCachedResult();
  }
  return ASource;
}

}  // namespace

TTabloraFillDirection TabloraFillDirectionOf(const TCellRange& ASource, const TCellRange& ADest) {
  const TCellRange S = ASource.Normalize();
  const TCellRange D = ADest.Normalize();
  if (D.StartCol == S.StartCol && D.EndCol == S.EndCol) {
    if (D.EndRow > S.EndRow) return TTabloraFillDirection::tfdDown;
    if (D.StartRow < S.StartRow) return TTabloraFillDirection::tfdUp;
    return TTabloraFillDirection::tfdNone;
  }
  if (D.StartRow == S.StartRow && D.EndRow == S.EndRow) {
    if (D.EndCol > S.EndCol) return TTabloraFillDirection::tfdRight;
    if (D.StartCol < S.StartCol) return TTabloraFillDirection::tfdLeft;
  }
  return TTabloraFillDirection::tfdNone;
}

TCellRange TabloraComputeFillDest(const TCellRange& ASource, int32_t ACol, int32_t ARow) {
  TCellRange Result = ASource.Normalize();
  const int32_t Col = std::clamp(ACol, 1, MaxColumns);
  const int32_t Row = std::clamp(ARow, 1, MaxRows);
  // In 64 bits: a source given outside the sheet must not overflow.
  auto Overshoot = [](int64_t AAt, int64_t AFirst, int64_t ALast) -> int64_t {
    if (AAt < AFirst) return AFirst - AAt;
    if (AAt > ALast) return AAt - ALast;
    return 0;
  };
  const int64_t ColOver = Overshoot(Col, Result.StartCol, Result.EndCol);
  const int64_t RowOver = Overshoot(Row, Result.StartRow, Result.EndRow);
  if (ColOver == 0 && RowOver == 0) return Result;
  if (RowOver < ColOver) {
    if (Col < Result.StartCol)
      Result.StartCol = Col;
    else
      Result.EndCol = Col;
  } else {
    if (Row < Result.StartRow)
      Result.StartRow = Row;
    else
      Result.EndRow = Row;
  }
  return Result;
}

bool TabloraApplyFill(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                      const TCellRange& ASource, const TCellRange& ADest, bool ACopyOnly,
                      const std::string& ADescription) {
  if (!AWorkbook || !ASheet) return false;
  // The command replays on the sheet at ASheetIndex; any other sheet would
  // receive cells read from this one.
  if (AWorkbook->GetSheet(ASheetIndex) != ASheet) return false;

  const TCellRange Source = ASource.Normalize();
  const TCellRange Dest = ADest.Normalize();
  const TTabloraFillDirection Direction = TabloraFillDirectionOf(Source, Dest);
  if (Direction == TTabloraFillDirection::tfdNone) return false;
  if (!IsFillableSource(Source) || CellCount(Dest) > TabloraMaxFillCells) return false;

  const bool Vertical = IsVertical(Direction);
  const bool Forward =
      Direction == TTabloraFillDirection::tfdDown || Direction == TTabloraFillDirection::tfdRight;
  const int32_t SourceFirst = Vertical ? Source.StartRow : Source.StartCol;
  const int32_t SourceLast = Vertical ? Source.EndRow : Source.EndCol;
  const int32_t AxisMax = Vertical ? MaxRows : MaxColumns;
  // Targets in fill order, kept on the sheet: a write beyond it would be lost.
  const int32_t TargetBegin = Forward ? SourceLast + 1 : SourceFirst - 1;
  const int32_t TargetEnd = Forward ? std::min(Vertical ? Dest.EndRow : Dest.EndCol, AxisMax)
                                    : std::max(Vertical ? Dest.StartRow : Dest.StartCol, 1);
  const int32_t Step = Forward ? 1 : -1;
  const int32_t TargetCount = (TargetEnd - TargetBegin) * Step + 1;
  if (TargetCount <= 0) return false;
  const int32_t LineFirst = Vertical ? Source.StartCol : Source.StartRow;
  const int32_t LineLast = Vertical ? Source.EndCol : Source.EndRow;
  // A destination apart from the source still fills the gap between them;
  // the limit holds for what is written, not only for the range given.
  const int64_t Total = int64_t{TargetCount} * (LineLast - LineFirst + 1);
  if (Total > TabloraMaxFillCells) return false;

  const int32_t Length = SourceLast - SourceFirst + 1;
  std::vector<TCellSnapshot> OldCells;
  std::vector<TCellSnapshot> NewCells;
  OldCells.reserve(static_cast<size_t>(Total));
  NewCells.reserve(static_cast<size_t>(Total));

  for (int32_t Across = LineFirst; Across <= LineLast; ++Across) {
    const TFillLine Line{ASheet, Vertical, Across, SourceFirst, Length};
    double First = 0, Slope = 0;
    const bool Series = !ACopyOnly && Length >= 2 && ReadSeries(Line, First, Slope);
    const TCell Template = Series ? ASheet->GetCell(Line.At(Forward ? SourceLast : SourceFirst)) : TCell();
    for (int32_t N = 0; N < TargetCount; ++N) {
      const int32_t Pos = TargetBegin + N * Step;
      const TCellAddress Target = Line.At(Pos);
      OldCells.push_back({Target, ASheet->GetCell(Target)});
      if (Series) {
        NewCells.push_back({Target, SeriesCell(Template, First + Slope * (Pos - SourceFirst))});
      } else {
        int32_t K = (Pos - SourceFirst) % Length;
        if (K < 0) K += Length;
        const TCellAddress From = Line.At(SourceFirst + K);
        NewCells.push_back(
            {Target, CopiedCell(ASheet->GetCell(From), Target.Col - From.Col, Target.Row - From.Row)});
      }
    }
  }

  if (NewCells.empty()) return false;
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TMultiCellEditCommand>(
      AWorkbook, ASheetIndex, std::move(OldCells), std::move(NewCells), ADescription));
  AWorkbook->MarkModified();
  return true;
}

}  // namespace Tablora
