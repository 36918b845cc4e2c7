// GROUPBY and PIVOTBY: the rows of a list grouped by the values of key
// fields, each group's values summarised by the function given (a built-in's
// name such as SUM, or a LAMBDA over the group's values), with field headers,
// totals and subtotals, sorting and a row filter as spreadsheets apply them.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.Internal.h"
#include "core/functions/Formula.Builtins.Extra.h"

namespace Tablora {

namespace {

constexpr TCellErrorCode ceNone = TCellErrorCode::ceNone;
constexpr TCellErrorCode ceValue = TCellErrorCode::ceValue;
constexpr TCellErrorCode ceNum = TCellErrorCode::ceNum;

bool Given(std::span<const TFormulaArg> Args, size_t I) {
  return Args.size() > I && !IsOmittedArg(Args[I]);
}

bool ReadOptionalInt(std::span<const TFormulaArg> Args, size_t I, bool& Present, int64_t& Out,
                     TCellErrorCode& Error) {
  Present = Given(Args, I);
  if (!Present) return true;
  const TIntegerRead R = ReadInteger(Args[I]);
  if (!R.Ok()) {
    Error = R.Error;
    return false;
  }
  Out = R.Value;
  return true;
}

// How the key columns nest: one level per column (hierarchy), or one level
// holding every column (table).
struct TLevel {
  int32_t First = 0;  // key columns First .. First + Count - 1
  int32_t Count = 1;
};

// One group of a key axis: the rows under it and the groups nested in it.
struct TGroup {
  int32_t Level = -1;             // -1 for the root (every row)
  int32_t KeyRow = 0;             // the data row whose keys name the group
  std::vector<int32_t> Rows;      // every data row of the group, in order
  std::vector<int32_t> Children;  // groups of the next level
};

// The groups of one axis (the row fields, or PIVOTBY's column fields).
class TAxis {
 public:
  TAxis(const TFormulaArg& Keys, int32_t FirstRow, bool Table) : FKeys(Keys), FFirstRow(FirstRow) {
    if (Table)
      FLevels.push_back({0, Keys.ColCount});
    else
      for (int32_t C = 0; C < Keys.ColCount; ++C) FLevels.push_back({C, 1});
    FGroups.push_back(TGroup{});
    FGroups[0].Rows.reserve(static_cast<size_t>(std::max(0, Keys.RowCount - FirstRow)));
  }

  int32_t KeyColumns() const { return FKeys.ColCount; }
  int32_t GroupCount() const { return static_cast<int32_t>(FGroups.size()); }
  int32_t ParentOf(int32_t Id) const { return FParents[static_cast<size_t>(Id)]; }
  int32_t LevelCount() const { return static_cast<int32_t>(FLevels.size()); }
  const TLevel& LevelAt(int32_t L) const { return FLevels[static_cast<size_t>(L)]; }
  TGroup& Group(int32_t Id) { return FGroups[static_cast<size_t>(Id)]; }
  const TGroup& Group(int32_t Id) const { return FGroups[static_cast<size_t>(Id)]; }
  const TCellValue& Key(int32_t Row, int32_t Col) const { return FKeys.CellAt(FFirstRow + Row, Col); }

  // Files data row Row under the groups its keys name; returns its leaf.
  int32_t Add(int32_t Row) {
    int32_t Parent = 0;
    FGroups[0].Rows.push_back(Row);
    for (int32_t L = 0; L < LevelCount(); ++L) {
      const TLevel& Level = FLevels[static_cast<size_t>(L)];
      uint64_t H = static_cast<uint64_t>(Parent) * 0x9E3779B97F4A7C15ull;
      for (int32_t C = Level.First; C < Level.First + Level.Count; ++C) H = H * 1000003u ^ KeyHash(Key(Row, C));
      H ^= static_cast<uint64_t>(L) << 56;
      // Open addressing over (hash, group); groups that share a hash sit in
      // the slots that follow.
      const size_t Mask = FIndex.size() - 1;
      size_t Slot = (H ^ (H >> 29)) & Mask;
      int32_t Found = -1;
      for (;; Slot = (Slot + 1) & Mask) {
        const TSlot& S = FIndex[Slot];
        if (S.Id < 0) break;
        if (S.Hash == H && FGroups[static_cast<size_t>(S.Id)].Level == L && IsChildOf(S.Id, Parent) &&
            SameKeys(FGroups[static_cast<size_t>(S.Id)].KeyRow, Row, Level)) {
          Found = S.Id;
          break;
        }
      }
      if (Found < 0) {
        Found = static_cast<int32_t>(FGroups.size());
        FGroups.push_back(TGroup{L, Row, {}, {}});
        FParents.resize(FGroups.size(), 0);
        FParents[static_cast<size_t>(Found)] = Parent;
        FGroups[static_cast<size_t>(Parent)].Children.push_back(Found);
        FIndex[Slot] = {H, Found};
        if (++FUsed * 2 > FIndex.size()) Grow();
      }
      FGroups[static_cast<size_t>(Found)].Rows.push_back(Row);
      Parent = Found;
    }
    return Parent;
  }

  // -1, 0 or 1: the keys of two groups of one level.
  int CompareKeys(int32_t A, int32_t B) const {
    const TGroup& GA = Group(A);
    const TLevel& Level = LevelAt(GA.Level);
    for (int32_t C = Level.First; C < Level.First + Level.Count; ++C)
      if (int R = CompareSortValues(Key(GA.KeyRow, C), Key(Group(B).KeyRow, C)); R != 0) return R;
    return 0;
  }

 private:
  bool SameKeys(int32_t RowA, int32_t RowB, const TLevel& Level) const {
    for (int32_t C = Level.First; C < Level.First + Level.Count; ++C)
      if (!SameKeyValue(Key(RowA, C), Key(RowB, C))) return false;
    return true;
  }
  bool IsChildOf(int32_t Id, int32_t Parent) const { return FParents[static_cast<size_t>(Id)] == Parent; }

  void Grow() {
    std::vector<TSlot> Larger(FIndex.size() * 2);
    const size_t Mask = Larger.size() - 1;
    for (const TSlot& S : FIndex) {
      if (S.Id < 0) continue;
      size_t Slot = (S.Hash ^ (S.Hash >> 29)) & Mask;
      while (Larger[Slot].Id >= 0) Slot = (Slot + 1) & Mask;
      Larger[Slot] = S;
    }
    FIndex = std::move(Larger);
  }

  struct TSlot {
    uint64_t Hash = 0;
    int32_t Id = -1;
  };

  const TFormulaArg& FKeys;
  int32_t FFirstRow;
  std::vector<TLevel> FLevels;
  std::vector<TGroup> FGroups;
  std::vector<int32_t> FParents{0};
  std::vector<TSlot> FIndex = std::vector<TSlot>(64);
  size_t FUsed = 0;
};

// The function applied to a list of values.
class TSummary {
 public:
  TSummary(const TFormulaArg& Function, const TFormulaContext& Context) : FFunction(Function), FContext(Context) {}

  TCellValue Apply(const TFormulaArg& Values, int32_t FirstRow, int32_t Col, const std::vector<int32_t>& Rows) const {
    if (!FContext.Lambdas || !FFunction.IsLambda) return TCellValue::FromError(ceValue);
    // Every row of a one-column block, as the grand total takes it, is the
    // block itself: not copied.
    if (FirstRow == 0 && Values.ColCount == 1 && Values.IsRange &&
        static_cast<int64_t>(Rows.size()) == Values.RowCount && Values.Cells.size() == Rows.size())
      return Call(TFormulaArg::FromRange(Values.Cells, Values.RowCount, 1));
    std::vector<TCellValue> Cells;
    Cells.reserve(Rows.size());
    for (int32_t R : Rows) Cells.push_back(Values.CellAt(FirstRow + R, Col));
    return ApplyTo(std::move(Cells));
  }

  // Over values gathered already, in row order.
  TCellValue ApplyTo(std::vector<TCellValue>&& Cells) const {
    if (!FContext.Lambdas || !FFunction.IsLambda) return TCellValue::FromError(ceValue);
    const auto N = static_cast<int32_t>(Cells.size());
    return Call(TFormulaArg::FromRange(std::move(Cells), N, 1));
  }

 private:
  TCellValue Call(const TFormulaArg& Arg) const {
    const TFormulaArg Result = FContext.Lambdas->CallLambdaValue(FFunction, std::span<const TFormulaArg>(&Arg, 1),
                                                                FContext.SheetIndex);
    // One value per group: a lambda or a block of several values is no summary.
    if (Result.IsLambda || (Result.IsRange && (Result.RowCount != 1 || Result.ColCount != 1)))
      return TCellValue::FromError(ceValue);
    return Result.First();
  }

 private:
  const TFormulaArg& FFunction;
  const TFormulaContext& FContext;
};

// The arguments shared by both functions, read and checked.
struct TGroupInput {
  TFormulaArg RowKeys, Values;
  int32_t FirstRow = 0;  // the first data row (1 after a header row)
  int32_t DataRows = 0;
  bool ShowHeaders = false;
  bool GenerateHeaders = false;
  std::vector<bool> Keep;  // the filter, per data row
};

// field_headers: omitted guesses headers when the first value is a text and
// the second a number, and shows them when there are several key levels;
// 0 none, 1 present but not shown, 2 none but generated, 3 present and shown.
bool ReadHeaders(std::span<const TFormulaArg> Args, size_t At, const TFormulaArg& Values, int32_t Levels,
                 bool& HasHeaders, bool& Show, bool& Generate, TCellErrorCode& Error) {
  bool Present = false;
  int64_t Mode = 0;
  if (!ReadOptionalInt(Args, At, Present, Mode, Error)) return false;
  Generate = false;
  if (!Present) {
    HasHeaders = Values.RowCount >= 2 && Values.CellAt(0, 0).Kind == TCellValueKind::cvkText &&
                 Values.CellAt(1, 0).Kind == TCellValueKind::cvkNumber;
    Show = HasHeaders && Levels > 1;
    return true;
  }
  if (Mode < 0 || Mode > 3) {
    Error = ceValue;
    return false;
  }
  HasHeaders = Mode == 1 || Mode == 3;
  Show = Mode >= 2;
  Generate = Mode == 2;
  return true;
}

// A filter: one column as tall as the data; each value's truth (errors are
// the result).
bool ReadFilter(std::span<const TFormulaArg> Args, size_t At, int32_t TotalRows, int32_t FirstRow, int32_t DataRows,
                std::vector<bool>& Keep, TCellErrorCode& Error) {
  Keep.assign(static_cast<size_t>(DataRows), true);
  if (!Given(Args, At)) return true;
  TFormulaArg Filter;
  if (!ReadBlock(Args[At], Filter, Error)) return false;
  if (Filter.ColCount != 1 || (Filter.RowCount != TotalRows && Filter.RowCount != DataRows)) {
    Error = ceValue;
    return false;
  }
  const int32_t Offset = Filter.RowCount == TotalRows ? FirstRow : 0;
  for (int32_t R = 0; R < DataRows; ++R) {
    const TBooleanRead B = ReadBoolean(Filter.CellAt(Offset + R, 0));
    if (!B.Ok()) {
      Error = B.Error;
      return false;
    }
    Keep[static_cast<size_t>(R)] = B.Value;
  }
  return true;
}

// A sort_order: indexes into the result's columns (key columns first, then
// the values), negative for descending; zero or beyond the columns is #VALUE!.
bool ReadSortOrder(std::span<const TFormulaArg> Args, size_t At, int32_t Columns, std::vector<int32_t>& Order,
                   TCellErrorCode& Error) {
  Order.clear();
  if (!Given(Args, At)) return true;
  if (Args[At].IsLambda) {
    Error = ceValue;
    return false;
  }
  for (const TCellValue& V : FlattenArgs(std::span<const TFormulaArg>(&Args[At], 1))) {
    const TNumberRead N = ReadNumber(V);
    if (!N.Ok()) {
      Error = N.Error;
      return false;
    }
    const double X = std::trunc(N.Value);
    if (X == 0 || std::abs(X) > Columns) {
      Error = ceValue;
      return false;
    }
    Order.push_back(static_cast<int32_t>(X));
  }
  return true;
}

// A total depth: omitted gives grand totals and, with several levels,
// subtotals of the first level; 0 none; 1 grand totals; 2 and more subtotals
// of the levels above; negative puts them above their groups.
bool ReadDepth(std::span<const TFormulaArg> Args, size_t At, int32_t Levels, int32_t& Depth, bool& Top,
               TCellErrorCode& Error) {
  bool Present = false;
  int64_t D = 0;
  if (!ReadOptionalInt(Args, At, Present, D, Error)) return false;
  if (!Present) D = Levels > 1 ? 2 : 1;
  Top = D < 0;
  Depth = static_cast<int32_t>(std::min<int64_t>(D < 0 ? -D : D, Levels));
  return true;
}

// The order of an axis's groups: siblings sorted by their keys, then by the
// sort orders that apply to their level (a key column of that level, or a
// value column, compared through Summary(group, value column)).
template <class FSummaryOf>
void SortAxis(TAxis& Axis, int32_t Id, const std::vector<int32_t>& Order, FSummaryOf SummaryOf) {
  TGroup& G = Axis.Group(Id);
  if (G.Children.empty()) return;
  std::vector<int32_t>& C = G.Children;
  const int32_t Level = Axis.Group(C.front()).Level;
  const TLevel& L = Axis.LevelAt(Level);
  std::stable_sort(C.begin(), C.end(), [&](int32_t A, int32_t B) { return Axis.CompareKeys(A, B) < 0; });
  // Sort orders given: the key columns of this level and the value columns
  // decide, in the order given.
  std::vector<int32_t> Applying;
  for (int32_t S : Order) {
    const int32_t Col = std::abs(S) - 1;
    if (Col >= Axis.KeyColumns() || (Col >= L.First && Col < L.First + L.Count)) Applying.push_back(S);
  }
  if (!Applying.empty()) {
    std::vector<std::vector<TSortKey>> Keys(C.size());
    for (size_t I = 0; I < C.size(); ++I)
      for (int32_t S : Applying) {
        const int32_t Col = std::abs(S) - 1;
        if (Col < Axis.KeyColumns())
          Keys[I].push_back(MakeSortKey(Axis.Key(Axis.Group(C[I]).KeyRow, Col)));
        else
          Keys[I].push_back(MakeSortKey(SummaryOf(C[I], Col - Axis.KeyColumns())));
      }
    std::vector<size_t> Pos(C.size());
    std::iota(Pos.begin(), Pos.end(), size_t{0});
    std::stable_sort(Pos.begin(), Pos.end(), [&](size_t A, size_t B) {
      for (size_t K = 0; K < Applying.size(); ++K) {
        int R = CompareSortKeys(Keys[A][K], Keys[B][K]);
        if (Applying[K] < 0) R = -R;
        if (R != 0) return R < 0;
      }
      return false;
    });
    std::vector<int32_t> Sorted;
    Sorted.reserve(C.size());
    for (size_t P : Pos) Sorted.push_back(C[P]);
    C = std::move(Sorted);
  }
  for (int32_t Child : C) SortAxis(Axis, Child, Order, SummaryOf);
}

// One line of an axis in the result: a group (a leaf, a subtotal or the
// grand total, Id 0).
struct TLine {
  int32_t Id = 0;
  bool Total = false;  // a subtotal or the grand total
};

// The lines of an axis in result order: leaves, with the subtotals of the
// levels above Depth - 1 and the grand total when Depth >= 1.
void AxisLines(const TAxis& Axis, int32_t Id, int32_t Depth, bool Top, std::vector<TLine>& Lines) {
  const TGroup& G = Axis.Group(Id);
  if (G.Children.empty()) {
    Lines.push_back({Id, false});
    return;
  }
  // The root's total is the grand total (depth 1); a group of level L gets a
  // subtotal with depth L + 2.
  const bool Totalled = Id == 0 ? Depth >= 1 : Depth >= G.Level + 2;
  if (Totalled && Top) Lines.push_back({Id, true});
  for (int32_t Child : G.Children) AxisLines(Axis, Child, Depth, Top, Lines);
  if (Totalled && !Top) Lines.push_back({Id, true});
}

// The key cells of a line: each level's key down to its group's level (as
// the group of that level first met it), empty below; "Total" first for the
// grand total.
void LineKeys(const TAxis& Axis, const TLine& Line, std::vector<TCellValue>& Out) {
  const size_t Start = Out.size();
  Out.resize(Start + static_cast<size_t>(Axis.KeyColumns()));
  if (Line.Id == 0) {
    Out[Start] = TCellValue::FromText("Total");
    return;
  }
  for (int32_t Id = Line.Id; Id != 0; Id = Axis.ParentOf(Id)) {
    const TGroup& G = Axis.Group(Id);
    const TLevel& Level = Axis.LevelAt(G.Level);
    for (int32_t C = Level.First; C < Level.First + Level.Count; ++C)
      Out[Start + static_cast<size_t>(C)] = Axis.Key(G.KeyRow, C);
  }
}

bool ReadGroupInput(std::span<const TFormulaArg> Args, size_t ValuesAt, size_t HeadersAt, size_t FilterAt,
                    int32_t Levels, TGroupInput& In, TCellErrorCode& Error) {
  if (!ReadBlock(Args[0], In.RowKeys, Error) || !ReadBlock(Args[ValuesAt], In.Values, Error)) return false;
  if (In.RowKeys.RowCount < 1 || In.RowKeys.ColCount < 1 || In.Values.ColCount < 1 ||
      In.Values.RowCount != In.RowKeys.RowCount) {
    Error = ceValue;
    return false;
  }
  bool HasHeaders = false;
  if (!ReadHeaders(Args, HeadersAt, In.Values, Levels, HasHeaders, In.ShowHeaders, In.GenerateHeaders, Error))
    return false;
  In.FirstRow = HasHeaders ? 1 : 0;
  In.DataRows = In.RowKeys.RowCount - In.FirstRow;
  if (In.DataRows < 1) {
    Error = ceValue;
    return false;
  }
  return ReadFilter(Args, FilterAt, In.RowKeys.RowCount, In.FirstRow, In.DataRows, In.Keep, Error);
}

// A header cell: the field's own header, or a generated one.
TCellValue HeaderCell(const TGroupInput& In, const TFormulaArg& Block, int32_t Col, const char* Generated) {
  if (In.GenerateHeaders) return TCellValue::FromText(std::string(Generated) + " " + std::to_string(Col + 1));
  return Block.CellAt(0, Col);
}

TFormulaArg FromRows(std::vector<TCellValue>&& Cells, int64_t Rows, int64_t Cols) {
  if (Rows < 1 || Cols < 1) return ErrorArg(ceValue);
  return TFormulaArg::FromRange(std::move(Cells), static_cast<int32_t>(Rows), static_cast<int32_t>(Cols));
}

}  // namespace

// GROUPBY(row_fields, values, function, [field_headers], [total_depth],
// [sort_order], [filter_array], [field_relationship]).
TFormulaArg EvalGroupBy(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  if (Args.size() < 3) return ErrorArg(ceValue);
  if (TCellErrorCode E = ScalarError(Args[2]); E != ceNone) return ErrorArg(E);
  TCellErrorCode Error = ceNone;
  bool Present = false;
  int64_t Relationship = 0;
  if (!ReadOptionalInt(Args, 7, Present, Relationship, Error)) return ErrorArg(Error);
  if (Relationship < 0 || Relationship > 1) return ErrorArg(ceValue);
  TFormulaArg Keys;
  if (!ReadBlock(Args[0], Keys, Error)) return ErrorArg(Error);
  const bool Table = Relationship == 1;
  const int32_t Levels = Table ? 1 : std::max(1, Keys.ColCount);
  TGroupInput In;
  if (!ReadGroupInput(Args, 1, 3, 6, Levels, In, Error)) return ErrorArg(Error);
  int32_t Depth = 0;
  bool Top = false;
  std::vector<int32_t> Order;
  const int32_t KeyCols = In.RowKeys.ColCount, ValueCols = In.Values.ColCount;
  if (!ReadDepth(Args, 4, Levels, Depth, Top, Error) || !ReadSortOrder(Args, 5, KeyCols + ValueCols, Order, Error))
    return ErrorArg(Error);

  TAxis Axis(In.RowKeys, In.FirstRow, Table);
  std::vector<int32_t> LeafOf(static_cast<size_t>(In.DataRows), -1);
  for (int32_t R = 0; R < In.DataRows; ++R)
    if (In.Keep[static_cast<size_t>(R)]) LeafOf[static_cast<size_t>(R)] = Axis.Add(R);
  const TSummary Summary(Args[2], Context);
  // Each group's summaries, computed once when first wanted. The values of
  // the leaves are gathered for a whole column at once, reading the rows in
  // order rather than group by group all over the column.
  std::vector<TCellValue> Cache(static_cast<size_t>(Axis.GroupCount()) * static_cast<size_t>(ValueCols));
  std::vector<bool> Done(Cache.size(), false);
  auto GatherLeaves = [&](int32_t Col) {
    std::vector<std::vector<TCellValue>> Buckets(static_cast<size_t>(Axis.GroupCount()));
    for (int32_t Id = 1; Id < Axis.GroupCount(); ++Id)
      if (Axis.Group(Id).Children.empty()) Buckets[static_cast<size_t>(Id)].reserve(Axis.Group(Id).Rows.size());
    for (int32_t R = 0; R < In.DataRows; ++R)
      if (const int32_t Leaf = LeafOf[static_cast<size_t>(R)]; Leaf > 0)
        Buckets[static_cast<size_t>(Leaf)].push_back(In.Values.CellAt(In.FirstRow + R, Col));
    for (int32_t Id = 1; Id < Axis.GroupCount(); ++Id)
      if (Axis.Group(Id).Children.empty()) {
        const size_t At = static_cast<size_t>(Id) * static_cast<size_t>(ValueCols) + static_cast<size_t>(Col);
        Cache[At] = Summary.ApplyTo(std::move(Buckets[static_cast<size_t>(Id)]));
        Done[At] = true;
      }
  };
  auto SummaryOf = [&](int32_t Id, int32_t Col) -> TCellValue {
    const size_t At = static_cast<size_t>(Id) * static_cast<size_t>(ValueCols) + static_cast<size_t>(Col);
    if (!Done[At] && Id > 0 && Axis.Group(Id).Children.empty()) GatherLeaves(Col);
    if (!Done[At]) {
      Cache[At] = Summary.Apply(In.Values, In.FirstRow, Col, Axis.Group(Id).Rows);
      Done[At] = true;
    }
    return Cache[At];
  };
  SortAxis(Axis, 0, Order, SummaryOf);
  std::vector<TLine> Lines;
  if (!Axis.Group(0).Children.empty()) AxisLines(Axis, 0, Depth, Top, Lines);
  const int64_t Cols = KeyCols + ValueCols;
  const int64_t Rows = static_cast<int64_t>(Lines.size()) + (In.ShowHeaders ? 1 : 0);
  if (Lines.empty()) return ErrorArg(ceValue);
  if (!ResultFits(Rows, Cols)) return ErrorArg(ceNum);
  std::vector<TCellValue> Cells;
  Cells.reserve(static_cast<size_t>(Rows * Cols));
  if (In.ShowHeaders) {
    for (int32_t C = 0; C < KeyCols; ++C) Cells.push_back(HeaderCell(In, In.RowKeys, C, "Row Field"));
    for (int32_t C = 0; C < ValueCols; ++C) Cells.push_back(HeaderCell(In, In.Values, C, "Value"));
  }
  for (const TLine& Line : Lines) {
    LineKeys(Axis, Line, Cells);
    for (int32_t C = 0; C < ValueCols; ++C) Cells.push_back(SummaryOf(Line.Id, C));
  }
  return FromRows(std::move(Cells), Rows, Cols);
}

// PIVOTBY(row_fields, col_fields, values, function, [field_headers],
// [row_total_depth], [row_sort_order], [col_total_depth], [col_sort_order],
// [filter_array], [relative_to]).
TFormulaArg EvalPivotBy(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  if (Args.size() < 4) return ErrorArg(ceValue);
  if (TCellErrorCode E = ScalarError(Args[3]); E != ceNone) return ErrorArg(E);
  TCellErrorCode Error = ceNone;
  TFormulaArg RowKeys, ColKeys;
  if (!ReadBlock(Args[0], RowKeys, Error) || !ReadBlock(Args[1], ColKeys, Error)) return ErrorArg(Error);
  const int32_t RowLevels = std::max(1, RowKeys.ColCount), ColLevels = std::max(1, ColKeys.ColCount);
  TGroupInput In;
  if (!ReadGroupInput(Args, 2, 4, 9, std::max(RowLevels, ColLevels), In, Error)) return ErrorArg(Error);
  if (ColKeys.RowCount != In.RowKeys.RowCount || ColKeys.ColCount < 1) return ErrorArg(ceValue);
  int32_t RowDepth = 0, ColDepth = 0;
  bool RowTop = false, ColTop = false;
  std::vector<int32_t> RowOrder, ColOrder;
  const int32_t ValueCols = In.Values.ColCount;
  if (!ReadDepth(Args, 5, RowLevels, RowDepth, RowTop, Error) ||
      !ReadSortOrder(Args, 6, RowKeys.ColCount + ValueCols, RowOrder, Error) ||
      !ReadDepth(Args, 7, ColLevels, ColDepth, ColTop, Error) ||
      !ReadSortOrder(Args, 8, ColKeys.ColCount + ValueCols, ColOrder, Error))
    return ErrorArg(Error);

  TAxis RowAxis(In.RowKeys, In.FirstRow, false), ColAxis(ColKeys, In.FirstRow, false);
  std::vector<int32_t> ColLeafOf(static_cast<size_t>(In.DataRows), -1);
  for (int32_t R = 0; R < In.DataRows; ++R)
    if (In.Keep[static_cast<size_t>(R)]) {
      RowAxis.Add(R);
      ColLeafOf[static_cast<size_t>(R)] = ColAxis.Add(R);
    }
  if (RowAxis.Group(0).Children.empty()) return ErrorArg(ceValue);
  const TSummary Summary(Args[3], Context);
  // A sort by a value column orders one axis by the groups' totals over the
  // whole other axis.
  auto RowSummary = [&](int32_t Id, int32_t Col) {
    return Summary.Apply(In.Values, In.FirstRow, Col, RowAxis.Group(Id).Rows);
  };
  auto ColSummary = [&](int32_t Id, int32_t Col) {
    return Summary.Apply(In.Values, In.FirstRow, Col, ColAxis.Group(Id).Rows);
  };
  SortAxis(RowAxis, 0, RowOrder, RowSummary);
  SortAxis(ColAxis, 0, ColOrder, ColSummary);
  std::vector<TLine> RowLines, ColLines;
  AxisLines(RowAxis, 0, RowDepth, RowTop, RowLines);
  AxisLines(ColAxis, 0, ColDepth, ColTop, ColLines);

  const int32_t KeyCols = RowKeys.ColCount, ColKeyRows = ColKeys.ColCount;
  const int64_t HeaderRows = ColKeyRows + (ValueCols > 1 ? 1 : 0) + (In.ShowHeaders ? 1 : 0);
  const int64_t Cols = KeyCols + static_cast<int64_t>(ColLines.size()) * ValueCols;
  const int64_t Rows = HeaderRows + static_cast<int64_t>(RowLines.size());
  if (!ResultFits(Rows, Cols)) return ErrorArg(ceNum);
  std::vector<TCellValue> Cells;
  Cells.reserve(static_cast<size_t>(Rows * Cols));
  // The column keys, one header row per column field, then the value names
  // when there are several values.
  std::vector<TCellValue> Keys;
  for (int32_t H = 0; H < ColKeyRows; ++H) {
    for (int32_t C = 0; C < KeyCols; ++C) Cells.push_back(TCellValue());
    for (const TLine& Line : ColLines) {
      Keys.clear();
      LineKeys(ColAxis, Line, Keys);
      for (int32_t V = 0; V < ValueCols; ++V) Cells.push_back(V == 0 ? Keys[static_cast<size_t>(H)] : TCellValue());
    }
  }
  if (ValueCols > 1) {
    for (int32_t C = 0; C < KeyCols; ++C) Cells.push_back(TCellValue());
    for (size_t L = 0; L < ColLines.size(); ++L)
      for (int32_t V = 0; V < ValueCols; ++V)
        Cells.push_back(In.GenerateHeaders || In.FirstRow == 0 ? TCellValue::FromText("Value " + std::to_string(V + 1))
                                                               : In.Values.CellAt(0, V));
  }
  if (In.ShowHeaders) {
    for (int32_t C = 0; C < KeyCols; ++C) Cells.push_back(HeaderCell(In, In.RowKeys, C, "Row Field"));
    for (size_t L = 0; L < ColLines.size() * static_cast<size_t>(ValueCols); ++L) Cells.push_back(TCellValue());
  }
  // The rows of a row line by the column leaf they fall in; a column line
  // that totals several leaves takes theirs together, in row order.
  std::vector<std::vector<int32_t>> LeavesOf(static_cast<size_t>(ColAxis.GroupCount()));
  for (int32_t Id = ColAxis.GroupCount() - 1; Id >= 0; --Id) {
    const TGroup& G = ColAxis.Group(Id);
    if (G.Children.empty()) LeavesOf[static_cast<size_t>(Id)].push_back(Id);
    for (int32_t Child : G.Children)
      for (int32_t Leaf : LeavesOf[static_cast<size_t>(Child)]) LeavesOf[static_cast<size_t>(Id)].push_back(Leaf);
  }
  std::vector<std::vector<int32_t>> Bucket(static_cast<size_t>(ColAxis.GroupCount()));
  std::vector<int32_t> Meet;
  for (const TLine& RowLine : RowLines) {
    LineKeys(RowAxis, RowLine, Cells);
    const std::vector<int32_t>& RowsOfLine = RowAxis.Group(RowLine.Id).Rows;
    for (int32_t R : RowsOfLine) Bucket[static_cast<size_t>(ColLeafOf[static_cast<size_t>(R)])].push_back(R);
    for (const TLine& ColLine : ColLines) {
      const std::vector<int32_t>& Leaves = LeavesOf[static_cast<size_t>(ColLine.Id)];
      Meet.clear();
      for (int32_t Leaf : Leaves) {
        const std::vector<int32_t>& B = Bucket[static_cast<size_t>(Leaf)];
        Meet.insert(Meet.end(), B.begin(), B.end());
      }
      if (Leaves.size() > 1) std::sort(Meet.begin(), Meet.end());
      for (int32_t V = 0; V < ValueCols; ++V)
        Cells.push_back(Meet.empty() ? TCellValue() : Summary.Apply(In.Values, In.FirstRow, V, Meet));
    }
    for (int32_t R : RowsOfLine) Bucket[static_cast<size_t>(ColLeafOf[static_cast<size_t>(R)])].clear();
  }
  return FromRows(std::move(Cells), Rows, Cols);
}

}  // namespace Tablora
