// Lookup and reference functions: VLOOKUP, HLOOKUP, INDEX, MATCH, XLOOKUP,
// ROW, COLUMN, ROWS and COLUMNS.
//
// Shared rules: an error lookup value is the result; an error given where a
// block or a number is read is the result (the first in argument order);
// errors inside the searched values are values that match nothing. A single
// value (a single-cell reference among them) is searched as a 1 x 1 block.
// The cell found is returned as it is, errors included. Exact matches know
// the wildcards "*", "?" and the escape "~" for text lookup values (XLOOKUP
// only in its wildcard mode). Approximate matches take the nearest value of
// the lookup value's own kind, numbers with numbers and texts with texts.
#include <cstdint>

#include <utility>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

namespace {

// The lookup value: the first value of the argument, which must not be an
// error (it is then the result) nor a lambda.
bool ReadLookupValue(const TFormulaArg& Arg, TCellValue& Value, TCellErrorCode& Error) {
  if (Arg.IsLambda) {
    Error = TCellErrorCode::ceValue;
    return false;
  }
  Value = Arg.First();
  if (Value.Kind == TCellValueKind::cvkError) {
    Error = Value.ErrorCode;
    return false;
  }
  return true;
}

// VLOOKUP (Vertical) and HLOOKUP: search the first column (row) and return
// the cell in column (row) Index of the row (column) found.
TCellValue TableLookup(std::span<const TFormulaArg> Args, bool Vertical) {
  if (!HasArgCount(Args, 3)) return ErrorValue(TCellErrorCode::ceValue);
  TCellValue Lookup;
  TFormulaArg Table;
  TCellErrorCode Error = TCellErrorCode::ceNone;
  if (!ReadLookupValue(Args[0], Lookup, Error) || !ReadBlock(Args[1], Table, Error)) return ErrorValue(Error);
  TIntegerRead Index = ReadInteger(Args[2]);
  if (!Index.Ok()) return ErrorValue(Index.Error);
  TBooleanRead Approximate = Args.size() > 3 ? ReadBoolean(Args[3]) : TBooleanRead{true};
  if (!Approximate.Ok()) return ErrorValue(Approximate.Error);

  int32_t Extent = Vertical ? Table.ColCount : Table.RowCount;
  if (Index.Value < 1) return ErrorValue(TCellErrorCode::ceValue);
  if (Index.Value > Extent) return ErrorValue(TCellErrorCode::ceRef);

  TLookupVector Keys = Vertical ? ColumnVector(Table, 0) : RowVector(Table, 0);
  int64_t Pos = Approximate.Value ? FindNearest(Keys, Lookup, TNearest::nrNotAbove, true)
                                  : FindEqual(Keys, Lookup, true, false);
  if (Pos < 0) return ErrorValue(TCellErrorCode::ceNA);
  auto Found = static_cast<int32_t>(Pos);
  auto Other = static_cast<int32_t>(Index.Value - 1);
  return Vertical ? Table.CellAt(Found, Other) : Table.CellAt(Other, Found);
}

}  // namespace

bool ReadBlock(const TFormulaArg& Arg, TFormulaArg& Block, TCellErrorCode& Error) {
  if (Arg.IsLambda) {
    Error = TCellErrorCode::ceValue;
    return false;
  }
  if (TCellErrorCode E = ScalarError(Arg); E != TCellErrorCode::ceNone) {
    Error = E;
    return false;
  }
  Block = AsRangeArg(Arg);
  return true;
}

TCellValue EvalVLookup(std::span<const TFormulaArg> Args) {
  return TableLookup(Args, true);
}

TCellValue EvalHLookup(std::span<const TFormulaArg> Args) {
  return TableLookup(Args, false);
}

// INDEX(array, row[, column]). A zero selects the first row or column (the
// top-left cell of the whole column or row); a lone index into a one-row
// block selects the column.
TCellValue EvalIndex(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 2)) return ErrorValue(TCellErrorCode::ceValue);
  const TFormulaArg& Array = Args[0];
  if (Array.IsLambda) return ErrorValue(TCellErrorCode::ceValue);
  if (TCellErrorCode E = ScalarError(Array); E != TCellErrorCode::ceNone) return ErrorValue(E);
  TIntegerRead Row = ReadInteger(Args[1]);
  if (!Row.Ok()) return ErrorValue(Row.Error);
  bool HasColumn = Args.size() > 2;
  TIntegerRead Col = HasColumn ? ReadInteger(Args[2]) : TIntegerRead{1};
  if (!Col.Ok()) return ErrorValue(Col.Error);
  if (Row.Value < 0 || Col.Value < 0) return ErrorValue(TCellErrorCode::ceValue);

  int64_t R = Row.Value, C = Col.Value;
  if (!Array.IsRange) return R <= 1 && C <= 1 ? Array.Scalar : ErrorValue(TCellErrorCode::ceRef);
  if (!HasColumn && Array.RowCount == 1) {
    C = R;
    R = 1;
  }
  if (R == 0) R = 1;
  if (C == 0) C = 1;
  if (R > Array.RowCount || C > Array.ColCount) return ErrorValue(TCellErrorCode::ceRef);
  return Array.CellAt(static_cast<int32_t>(R - 1), static_cast<int32_t>(C - 1));
}

// A row or column of 0 stands for the whole column or row (both 0: the whole
// block); the part keeps its place on the sheet.
TFormulaArg EvalIndexArray(std::span<const TFormulaArg> Args) {
  if (Args.size() >= 2 && Args.size() <= 3 && Args[0].IsRange) {
    const TFormulaArg& Array = Args[0];
    TIntegerRead Row = ReadInteger(Args[1]);
    TIntegerRead Col = Args.size() > 2 ? ReadInteger(Args[2]) : TIntegerRead{Array.RowCount == 1 ? 0 : 1};
    if (Args.size() == 2 && Array.RowCount == 1) std::swap(Row, Col);
    const bool WholeColumn = Row.Ok() && Row.Value == 0 && Array.RowCount > 1;
    const bool WholeRow = Col.Ok() && Col.Value == 0 && Array.ColCount > 1;
    if (Col.Ok() && Row.Ok() && (WholeColumn || WholeRow)) {
      const int64_t R = Row.Value, C = Col.Value;
      if (R < 0 || C < 0 || R > Array.RowCount || C > Array.ColCount)
        return TFormulaArg::FromScalar(ErrorValue(R < 0 || C < 0 ? TCellErrorCode::ceValue : TCellErrorCode::ceRef));
      const int32_t Top = WholeColumn ? 0 : static_cast<int32_t>(std::max<int64_t>(R, 1) - 1);
      const int32_t Left = WholeRow ? 0 : static_cast<int32_t>(std::max<int64_t>(C, 1) - 1);
      const int32_t Rows = WholeColumn ? Array.RowCount : 1, Cols = WholeRow ? Array.ColCount : 1;
      std::vector<TCellValue> Cells;
      Cells.reserve(static_cast<size_t>(Rows) * static_cast<size_t>(Cols));
      for (int32_t I = 0; I < Rows; ++I)
        for (int32_t J = 0; J < Cols; ++J) Cells.push_back(Array.CellAt(Top + I, Left + J));
      TFormulaArg Part = TFormulaArg::FromRange(std::move(Cells), Rows, Cols);
      Part.HasOrigin = Array.HasOrigin;
      Part.OriginCol = Array.OriginCol + Left;
      Part.OriginRow = Array.OriginRow + Top;
      Part.OriginSheetIndex = Array.OriginSheetIndex;
      return Part;
    }
  }
  return TFormulaArg::FromScalar(EvalIndex(Args));
}

// MATCH(lookup, array[, type]) over one row or one column: type 0 the first
// equal value, a positive type the largest value not above the lookup value,
// a negative type the smallest not below it (the last of equal ones in both).
TCellValue EvalMatch(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 2)) return ErrorValue(TCellErrorCode::ceValue);
  TCellValue Lookup;
  TFormulaArg Array;
  TCellErrorCode Error = TCellErrorCode::ceNone;
  if (!ReadLookupValue(Args[0], Lookup, Error) || !ReadBlock(Args[1], Array, Error)) return ErrorValue(Error);
  TIntegerRead Type = Args.size() > 2 ? ReadInteger(Args[2]) : TIntegerRead{1};
  if (!Type.Ok()) return ErrorValue(Type.Error);
  if (Array.RowCount > 1 && Array.ColCount > 1) return ErrorValue(TCellErrorCode::ceNA);

  TLookupVector Values = Array.RowCount == 1 ? RowVector(Array, 0) : ColumnVector(Array, 0);
  int64_t Pos = Type.Value == 0  ? FindEqual(Values, Lookup, true, false)
                : Type.Value > 0 ? FindNearest(Values, Lookup, TNearest::nrNotAbove, true)
                                 : FindNearest(Values, Lookup, TNearest::nrNotBelow, true);
  if (Pos < 0) return ErrorValue(TCellErrorCode::ceNA);
  return TCellValue::FromNumber(static_cast<double>(Pos + 1));
}

// XLOOKUP(lookup, lookup_array, return_array[, if_not_found[, match_mode[,
// search_mode]]]). Match modes: 0 exact, -1 exact or next smaller, 1 exact or
// next larger, 2 wildcards. Search modes: 1 first to last, -1 last to first,
// 2 and -2 binary search over ascending or descending values. The result is
// the first cell of return_array's row (column) at the position found.
TCellValue EvalXLookup(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 3)) return ErrorValue(TCellErrorCode::ceValue);
  TCellValue Lookup;
  TFormulaArg Keys, Results;
  TCellErrorCode Error = TCellErrorCode::ceNone;
  if (!ReadLookupValue(Args[0], Lookup, Error) || !ReadBlock(Args[1], Keys, Error) ||
      !ReadBlock(Args[2], Results, Error))
    return ErrorValue(Error);
  TIntegerRead MatchMode = Args.size() > 4 ? ReadInteger(Args[4]) : TIntegerRead{0};
  if (!MatchMode.Ok()) return ErrorValue(MatchMode.Error);
  TIntegerRead SearchMode = Args.size() > 5 ? ReadInteger(Args[5]) : TIntegerRead{1};
  if (!SearchMode.Ok()) return ErrorValue(SearchMode.Error);
  if (MatchMode.Value < -1 || MatchMode.Value > 2) return ErrorValue(TCellErrorCode::ceValue);
  int64_t S = SearchMode.Value;
  if (S != 1 && S != -1 && S != 2 && S != -2) return ErrorValue(TCellErrorCode::ceValue);

  bool Vertical;
  if (Keys.ColCount == 1 && Results.RowCount == Keys.RowCount)
    Vertical = true;
  else if (Keys.RowCount == 1 && Results.ColCount == Keys.ColCount)
    Vertical = false;
  else
    return ErrorValue(TCellErrorCode::ceValue);

  TLookupVector Values = Vertical ? ColumnVector(Keys, 0) : RowVector(Keys, 0);
  auto Mode = static_cast<int32_t>(MatchMode.Value);
  bool FromLast = S < 0;
  int64_t Pos;
  if ((S == 2 || S == -2) && Mode != 2)
    Pos = BinarySearch(Values, Lookup, S == -2, Mode);
  else if (Mode == 0 || Mode == 2)
    Pos = FindEqual(Values, Lookup, Mode == 2, FromLast);
  else
    Pos = FindNearest(Values, Lookup, Mode < 0 ? TNearest::nrNotAbove : TNearest::nrNotBelow, FromLast);
  if (Pos < 0) return Args.size() > 3 ? Args[3].First() : ErrorValue(TCellErrorCode::ceNA);
  auto Found = static_cast<int32_t>(Pos);
  return Vertical ? Results.CellAt(Found, 0) : Results.CellAt(0, Found);
}

// ROW and COLUMN: of the reference's top-left cell, of the evaluated cell
// without an argument, 1 when neither is known.
TCellValue EvalRow(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  if (Args.empty()) return TCellValue::FromNumber(Context.EvalRow >= 1 ? Context.EvalRow : 1);
  if (TCellErrorCode E = ScalarError(Args[0]); E != TCellErrorCode::ceNone) return ErrorValue(E);
  return TCellValue::FromNumber(Args[0].HasOrigin ? Args[0].OriginRow : 1);
}

TCellValue EvalColumn(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  if (Args.empty()) return TCellValue::FromNumber(Context.EvalCol >= 1 ? Context.EvalCol : 1);
  if (TCellErrorCode E = ScalarError(Args[0]); E != TCellErrorCode::ceNone) return ErrorValue(E);
  return TCellValue::FromNumber(Args[0].HasOrigin ? Args[0].OriginCol : 1);
}

TCellValue EvalRows(std::span<const TFormulaArg> Args) {
  if (Args.empty()) return ErrorValue(TCellErrorCode::ceValue);
  if (TCellErrorCode E = ScalarError(Args[0]); E != TCellErrorCode::ceNone) return ErrorValue(E);
  return TCellValue::FromNumber(Args[0].IsRange ? Args[0].RowCount : 1);
}

TCellValue EvalColumns(std::span<const TFormulaArg> Args) {
  if (Args.empty()) return ErrorValue(TCellErrorCode::ceValue);
  if (TCellErrorCode E = ScalarError(Args[0]); E != TCellErrorCode::ceNone) return ErrorValue(E);
  return TCellValue::FromNumber(Args[0].IsRange ? Args[0].ColCount : 1);
}

}  // namespace Tablora
