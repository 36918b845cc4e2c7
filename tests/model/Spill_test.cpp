#include "core/model/Spill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Tablora {
namespace {

std::vector<TCellValue> Numbers(int32_t Count, double First = 1) {
  std::vector<TCellValue> Out;
  for (int32_t I = 0; I < Count; ++I) Out.push_back(TCellValue::FromNumber(First + I));
  return Out;
}

// The number a cell shows from the map, or -1 when it shows nothing from it.
double Shown(const TSpillMap& Map, int32_t Col, int32_t Row) {
  TCellValue V;
  if (!Map.TryGetValue(Col, Row, V)) return -1;
  return V.IsEmpty() ? 0 : V.Number;
}

TEST(Spill, CoveredCellsShowTheirElement) {
  TSpillMap Map;
  Map.SetSpill(2, 3, 2, 3, Numbers(9));  // B3, 2 rows, 3 columns
  struct Case { int32_t Col, Row; double Value; bool Child; bool HasAnchor; };
  for (const Case& C : {Case{2, 3, -1, false, true}, {3, 3, 2, true, true}, {4, 3, 3, true, true},
                        {2, 4, 4, true, true}, {4, 4, 6, true, true}, {5, 3, -1, false, false},
                        {2, 5, -1, false, false}, {1, 3, -1, false, false}}) {
    SCOPED_TRACE(TCellAddress::Create(C.Col, C.Row).ToA1());
    EXPECT_EQ(Shown(Map, C.Col, C.Row), C.Value);
    EXPECT_EQ(Map.IsSpillChild(C.Col, C.Row), C.Child);
    int32_t AC = 0, AR = 0;
    EXPECT_EQ(Map.FindAnchor(C.Col, C.Row, AC, AR), C.HasAnchor);
    EXPECT_EQ(TCellAddress::Create(AC, AR),
              C.HasAnchor ? TCellAddress::Create(2, 3) : TCellAddress::Create(C.Col, C.Row));
  }
  TSpillRange R;
  ASSERT_TRUE(Map.TryGetSpill(2, 3, R));
  EXPECT_EQ(R.AsRange().ToA1(), "B3:D4");
  EXPECT_EQ(R.RowCount(), 2);
  EXPECT_EQ(R.ColCount(), 3);
  EXPECT_EQ(R.ValueAt(2, 3).Number, 1);
  EXPECT_TRUE(R.ValueAt(5, 5).IsEmpty());
  EXPECT_FALSE(Map.TryGetSpill(3, 3, R));  // only at the anchor
}

TEST(Spill, ResultsOfOneCellOrLessRecordNothing) {
  struct Case { int32_t Rows, Cols; };
  for (const Case& C : {Case{1, 1}, {0, 3}, {3, 0}, {-1, 2}}) {
    SCOPED_TRACE(std::to_string(C.Rows) + "x" + std::to_string(C.Cols));
    TSpillMap Map;
    Map.SetSpill(1, 1, 3, 1, Numbers(3));
    Map.SetSpill(1, 1, C.Rows, C.Cols, Numbers(1));
    TSpillRange R;
    EXPECT_FALSE(Map.TryGetSpill(1, 1, R));
    EXPECT_FALSE(Map.IsSpillChild(1, 2));
    EXPECT_EQ(Shown(Map, 1, 3), -1);
  }
}

TEST(Spill, ReplacingAndClearing) {
  TSpillMap Map;
  Map.SetSpill(1, 1, 5, 1, Numbers(5));
  Map.SetSpill(1, 1, 3, 1, Numbers(3, 10));  // shrinks: the old tail goes
  EXPECT_EQ(Shown(Map, 1, 3), 12);
  EXPECT_FALSE(Map.IsSpillChild(1, 4));
  Map.SetSpill(3, 1, 1, 4, {TCellValue::FromText("a")});  // shorter than its rectangle
  TCellValue V = TCellValue::FromNumber(7);
  EXPECT_TRUE(Map.TryGetValue(4, 1, V));
  EXPECT_TRUE(V.IsEmpty());
  Map.ClearAnchor(1, 1);
  EXPECT_FALSE(Map.IsSpillChild(1, 2));
  EXPECT_TRUE(Map.IsSpillChild(4, 1));
  Map.ClearAnchor(4, 1);  // not an anchor: nothing happens
  EXPECT_TRUE(Map.IsSpillChild(4, 1));
  Map.ClearAll();
  EXPECT_FALSE(Map.IsSpillChild(4, 1));
}

TEST(Spill, OverlappingSpillsLaterWins) {
  TSpillMap Map;
  Map.SetSpill(1, 1, 3, 1, Numbers(3));      // A1:A3
  Map.SetSpill(1, 2, 1, 3, Numbers(3, 20));  // A2:C2, anchored in a cell A1 covers
  Map.SetSpill(2, 1, 3, 1, Numbers(3, 30));  // B1:B3 takes B2 over
  EXPECT_EQ(Shown(Map, 2, 2), 31);
  int32_t AC = 0, AR = 0;
  ASSERT_TRUE(Map.FindAnchor(2, 2, AC, AR));
  EXPECT_EQ(TCellAddress::Create(AC, AR).ToA1(), "B1");
  // Clearing the later spill drops the shared cells whichever anchor they name.
  Map.ClearAnchor(2, 1);
  EXPECT_FALSE(Map.IsSpillChild(2, 2));
  EXPECT_EQ(Shown(Map, 3, 2), 22);
  EXPECT_EQ(Shown(Map, 1, 2), 2);  // A2 is an anchor and still covered by A1's spill
}

// Large spills are indexed by rectangle; they must answer as small ones do,
// also when a later spill takes some of their cells over.
TEST(Spill, LargeSpillsFollowTheSameRules) {
  struct Case { int32_t Length; bool Wide; };
  for (const Case& C : {Case{3, false}, {3, true}, {1000, false}, {1000, true}}) {
    SCOPED_TRACE(std::to_string(C.Length) + (C.Wide ? " wide" : " tall"));
    const int32_t N = C.Length;
    // (column, row) of the tall layout, swapped for the wide one.
    auto At = [&](int32_t Col, int32_t Row) { return C.Wide ? std::pair{Row, Col} : std::pair{Col, Row}; };
    auto Show = [&](const TSpillMap& Map, int32_t Col, int32_t Row) {
      const auto [X, Y] = At(Col, Row);
      return Shown(Map, X, Y);
    };
    auto Area = [&](int32_t C1, int32_t R1, int32_t C2, int32_t R2) {
      const auto [X1, Y1] = At(C1, R1);
      const auto [X2, Y2] = At(C2, R2);
      return TCellRange{X1, Y1, X2, Y2};
    };
    auto Set = [&](TSpillMap& Map, int32_t Col, int32_t Row, int32_t Rows, int32_t Cols, double First) {
      const auto [X, Y] = At(Col, Row);
      std::vector<TCellValue> V = Numbers(Rows * Cols, First);
      if (!C.Wide) return Map.SetSpill(X, Y, Rows, Cols, std::move(V));
      std::vector<TCellValue> T(V.size());  // the same values, transposed
      for (int32_t R = 0; R < Rows; ++R)
        for (int32_t K = 0; K < Cols; ++K) T[static_cast<size_t>(K * Rows + R)] = V[static_cast<size_t>(R * Cols + K)];
      Map.SetSpill(X, Y, Cols, Rows, std::move(T));
    };
    TSpillMap Map;
    Set(Map, 2, 3, N, 2, 1);  // B3:C{N+2}
    EXPECT_EQ(Show(Map, 3, 3), 2);
    EXPECT_EQ(Show(Map, 2, 4), 3);
    EXPECT_EQ(Show(Map, 3, N + 2), 2 * N);
    for (const auto& [Col, Row] : {std::pair{2, 3}, {4, 3}, {2, N + 3}, {1, 3}, {2, 2}})
      EXPECT_EQ(Show(Map, Col, Row), -1);
    EXPECT_FALSE(Map.HoldsOtherSpill(Area(2, 3, 3, N + 2)));  // its own rectangle
    EXPECT_TRUE(Map.HoldsOtherSpill(Area(1, 1, 2, 3)));       // holds its anchor
    EXPECT_TRUE(Map.HoldsOtherSpill(Area(3, 4, 9, 5)));
    EXPECT_FALSE(Map.HoldsOtherSpill(Area(4, 1, 9, N + 9)));
    std::vector<int32_t> Lines;
    if (C.Wide) Map.CollectNavColsInRow(3, Lines);
    else Map.CollectNavRowsInColumn(3, Lines);
    EXPECT_EQ(Lines.size(), static_cast<size_t>(N));

    Set(Map, 1, 4, 1, 3, 20);  // A4:C4 takes B4 and C4 over
    EXPECT_EQ(Show(Map, 2, 4), 21);
    EXPECT_EQ(Show(Map, 3, 4), 22);
    EXPECT_EQ(Show(Map, 3, 5), 6);
    EXPECT_TRUE(Map.HoldsOtherSpill(Area(2, 5, 3, 5)));  // asked cell by cell
    EXPECT_FALSE(Map.HoldsOtherSpill(Area(5, 5, 6, 5)));
    Map.ClearAnchor(At(1, 4).first, At(1, 4).second);  // the shared cells go with it
    EXPECT_EQ(Show(Map, 3, 4), -1);
    EXPECT_EQ(Show(Map, 3, 5), 6);

    Set(Map, 2, 3, N - 1, 2, 1);  // one row shorter
    EXPECT_EQ(Show(Map, 3, N + 1), 2 * N - 2);
    EXPECT_EQ(Show(Map, 3, N + 2), -1);
    Map.ClearAnchor(At(2, 3).first, At(2, 3).second);
    EXPECT_EQ(Show(Map, 3, 5), -1);
    EXPECT_TRUE(Map.Empty());
  }
}

TEST(Spill, NavigationPositions) {
  TSpillMap Map;
  Map.SetSpill(2, 2, 3, 2, Numbers(6));   // B2:C4
  Map.SetSpill(2, 7, 2, 1, Numbers(2));   // B7:B8
  Map.SetSpill(1, 10, 1, 3, Numbers(3));  // A10:C10
  auto Sorted = [](std::vector<int32_t> V) {
    std::sort(V.begin(), V.end());
    return V;
  };
  std::vector<int32_t> Rows;
  Map.CollectNavRowsInColumn(2, Rows);
  EXPECT_EQ(Sorted(Rows), (std::vector<int32_t>{2, 3, 4, 7, 8, 10}));
  Rows.clear();
  Map.CollectNavRowsInColumn(4, Rows);
  EXPECT_TRUE(Rows.empty());
  std::vector<int32_t> Cols{99};  // appends
  Map.CollectNavColsInRow(3, Cols);
  EXPECT_EQ(Sorted(Cols), (std::vector<int32_t>{2, 3, 99}));
  Cols.clear();
  Map.CollectNavColsInRow(10, Cols);
  EXPECT_EQ(Sorted(Cols), (std::vector<int32_t>{1, 2, 3}));
}

TEST(Spill, StructuralEditsEmptyTheMap) {
  for (bool Rows : {true, false}) {
    SCOPED_TRACE(Rows ? "rows" : "columns");
    TSpillMap Map;
    Map.SetSpill(1, 1, 2, 2, Numbers(4));
    if (Rows) Map.ShiftRows(5, 0);
    else Map.ShiftColumns(5, 0);
    EXPECT_TRUE(Map.IsSpillChild(2, 2));
    if (Rows) Map.ShiftRows(5, -1);
    else Map.ShiftColumns(5, 1);
    EXPECT_FALSE(Map.IsSpillChild(2, 2));
    TSpillRange R;
    EXPECT_FALSE(Map.TryGetSpill(1, 1, R));
  }
}

TEST(Spill, NothingBeyondTheGrid) {
  TSpillMap Map;
  Map.SetSpill(1, MaxRows - 1, 5, 2, Numbers(10));  // rows past the last are cut
  TSpillRange R;
  ASSERT_TRUE(Map.TryGetSpill(1, MaxRows - 1, R));
  EXPECT_EQ(R.EndRow, MaxRows);
  EXPECT_EQ(Shown(Map, 2, MaxRows), 4);

  Map.SetSpill(MaxColumns - 1, 5, 2, 3, Numbers(6));  // columns past the last are cut
  ASSERT_TRUE(Map.TryGetSpill(MaxColumns - 1, 5, R));
  EXPECT_EQ(R.EndCol, MaxColumns);
  EXPECT_EQ(Shown(Map, MaxColumns, 5), 2);
  EXPECT_EQ(Shown(Map, MaxColumns - 1, 6), 4);
  EXPECT_EQ(Shown(Map, MaxColumns, 6), 5);

  Map.SetSpill(MaxColumns, 8, 1, 4, Numbers(4));  // nothing left but the anchor
  EXPECT_FALSE(Map.TryGetSpill(MaxColumns, 8, R));
  Map.SetSpill(0, 3, 2, 2, Numbers(4));  // no such anchor
  EXPECT_FALSE(Map.TryGetSpill(0, 3, R));
  EXPECT_FALSE(Map.IsSpillChild(1, 4));
}

}  // namespace
}  // namespace Tablora
