#include "core/model/AutoFilter.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/model/SheetTable.h"
#include "tests/support/SheetFixture.h"

namespace Tablora {
namespace {

using TestSupport::TSheetFixture;

TCellRange R(std::string_view A1) {
  return TCellRange::FromA1(A1);
}

class AutoFilter : public TSheetFixture {
 protected:
  TSheetAutoFilter& Filter() { return Sheet().AutoFilter(); }
  void Apply() { Filter().Apply(&Sheet(), &Book.StyleSheet()); }
  bool Passes(int32_t ARow) { return Filter().RowPasses(&Sheet(), &Book.StyleSheet(), ARow); }
  std::vector<std::string> Unique(int32_t ACol) {
    std::vector<std::string> Out{"left over"};
    Filter().CollectUniqueValues(&Sheet(), &Book.StyleSheet(), ACol, Out);
    return Out;
  }
  std::vector<int32_t> HiddenRows() {
    std::vector<int32_t> Rows;
    for (const auto& [Row, Hidden] : Sheet().Sizing().HiddenRows()) Rows.push_back(Row);
    return Rows;
  }
  // Column B from row 2 on.
  void FillB(const std::vector<std::string>& ATexts) {
    for (size_t I = 0; I < ATexts.size(); ++I) Set("B" + std::to_string(I + 2), ATexts[I]);
  }
};

TEST_F(AutoFilter, ValueCriteriaHideExactlyTheRowsThatFail) {
  // Rows 2..10; row 8 is blank.
  const std::vector<std::string> Texts = {"X", "x", "y", "Y", "z", "xy", "", "Ä", "ä"};
  struct TCase {
    bool MatchCase;
    bool ManyCellsElsewhere;  // probes addresses instead of walking the store
    std::vector<std::string> Values;
    std::vector<int32_t> Hidden;
  } Cases[] = {
      {false, false, {"x", "Y"}, {6, 7, 8, 9, 10}},     {true, false, {"x", "Y"}, {2, 4, 6, 7, 8, 9, 10}},
      {false, true, {"x", "Y"}, {6, 7, 8, 9, 10}},      {true, true, {"x", "Y"}, {2, 4, 6, 7, 8, 9, 10}},
      {false, false, {"", "ä"}, {2, 3, 4, 5, 6, 7}},    {true, false, {"", "ä"}, {2, 3, 4, 5, 6, 7, 9}},
      {false, false, {}, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "match case " << C.MatchCase << ", many cells " << C.ManyCellsElsewhere
                                    << ", values " << C.Values.size());
    Sheet().Cells().Clear();
    Sheet().Sizing().Clear();
    FillB(Texts);
    Set("B1", "Header");
    if (C.ManyCellsElsewhere)
      for (int32_t Row = 1; Row <= 100; ++Row) Set("Z" + std::to_string(Row), Row);
    Filter().Enable(R("A1:C10"));
    Filter().SetColumnValues(2, C.Values, C.MatchCase);
    Apply();
    EXPECT_EQ(HiddenRows(), C.Hidden);
    for (int32_t Row = 1; Row <= 11; ++Row) EXPECT_EQ(Passes(Row), !Sheet().Sizing().IsRowHidden(Row)) << Row;
  }
}

TEST_F(AutoFilter, ApplyShowsPassingRowsAndIgnoresColumnsOutsideTheRange) {
  FillB({"keep", "drop", "keep"});
  Set("E2", "anything");
  Sheet().Sizing().SetRowHidden(2, true);   // hidden before for another reason
  Sheet().Sizing().SetRowHidden(20, true);  // outside the range: left alone
  Filter().Enable(R("C1:A10"));
  EXPECT_EQ(Filter().Range(), R("A1:C10"));
  Filter().SetColumnValues(2, {"keep", ""}, false);
  Filter().SetColumnValues(5, {}, false);  // would hide everything, but E is outside A:C
  Apply();
  EXPECT_EQ(HiddenRows(), (std::vector<int32_t>{3, 20}));

  TAutoFilterColumn Off = Filter().GetColumn(2);
  Off.Active = false;
  Filter().RestoreState(true, Filter().Range(), {Off});
  Apply();
  EXPECT_EQ(HiddenRows(), std::vector<int32_t>{20}) << "an inactive criterion filters nothing";
}

TEST_F(AutoFilter, ContainsCriteria) {
  FillB({"Banana", "", "BANANA", "Cherry", "Ärger"});
  struct TCase {
    std::string Text;
    bool MatchCase;
    std::vector<int32_t> Hidden;
  } Cases[] = {
      {"an", false, {3, 5, 6}},    {"an", true, {3, 4, 5, 6}},   {"AN", true, {2, 3, 5, 6}},
      {"är", false, {2, 3, 4, 5}}, {"", false, {2, 3, 4, 5, 6}},  // no text falls back to the empty value
                                                                  // list
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text + (C.MatchCase ? " with case" : ""));
    Filter().Enable(R("A1:B6"));
    Filter().SetColumnContains(2, C.Text, C.MatchCase);
    Apply();
    EXPECT_EQ(HiddenRows(), C.Hidden);
  }
}

TEST_F(AutoFilter, TestsTheShownText) {
  Set("A2", 0.5);
  TCell Cell = Sheet().GetCell(At("A2"));
  TCellFormat Percent = TCellFormat::Default();
  Percent.NumberFormat = "0%";
  Cell.SetFormatOverride(Percent);
  Cell.HasFormatOverride = true;
  Sheet().SetCell(At("A2"), Cell);
  Set("A3", 0.5);
  // A4 and A5 hold no cells but show values spilled from A3's neighbour.
  Sheet().Spills().SetSpill(
      1, 3, 3, 1, {TCellValue::FromNumber(0.5), TCellValue::FromText("50%"), TCellValue::FromText("x")});
  ASSERT_EQ(Text("A2"), "50%");
  Filter().Enable(R("A1:A6"));
  Filter().SetColumnValues(1, {"50%"}, false);
  Apply();
  EXPECT_EQ(HiddenRows(), (std::vector<int32_t>{3, 5, 6}));
}

TEST_F(AutoFilter, NothingHappensWithoutAWorksheetOrWhileInactive) {
  FillB({"a", "b"});
  TSheetTableList NotASheet;
  Filter().Enable(R("A1:B3"));
  Filter().SetColumnValues(2, {"a"}, false);
  Filter().Apply(&NotASheet, nullptr);
  Filter().Apply(nullptr, nullptr);
  EXPECT_TRUE(HiddenRows().empty());
  EXPECT_TRUE(Filter().RowPasses(&NotASheet, nullptr, 3));
  std::vector<std::string> Values{"x"};
  Filter().CollectUniqueValues(&NotASheet, nullptr, 2, Values);
  EXPECT_TRUE(Values.empty());

  // A style sheet of the wrong class only loses the formats.
  Filter().Apply(&Sheet(), &NotASheet);
  EXPECT_EQ(HiddenRows(), std::vector<int32_t>{3});

  Filter().Disable(&NotASheet);
  EXPECT_FALSE(Filter().IsEnabled());
  EXPECT_EQ(HiddenRows(), std::vector<int32_t>{3}) << "rows are shown only on the worksheet";
  Apply();
  EXPECT_TRUE(Passes(3));
  EXPECT_EQ(Unique(2), std::vector<std::string>{});
}

TEST_F(AutoFilter, EnableDisableAndHeaderCells) {
  FillB({"a", "b", "c"});
  Filter().Enable(R("B2:D4"));
  EXPECT_TRUE(Filter().IsEnabled());
  EXPECT_EQ(Filter().HeaderRow(), 2);
  for (auto [Col, Row, Expected] :
       {std::tuple{2, 2, true}, {4, 2, true}, {1, 2, false}, {5, 2, false}, {3, 3, false}})
    EXPECT_EQ(Filter().IsFilterHeaderCell(Col, Row), Expected) << Col << "," << Row;

  Filter().SetColumnValues(2, {"zzz"}, false);
  Apply();
  EXPECT_EQ(HiddenRows(), (std::vector<int32_t>{3, 4}));
  Sheet().Sizing().SetRowHidden(5, true);  // below the range
  Filter().Disable(&Sheet());
  EXPECT_EQ(HiddenRows(), std::vector<int32_t>{5});
  EXPECT_FALSE(Filter().IsEnabled());
  EXPECT_FALSE(Filter().ColumnHasFilter(2));
  EXPECT_EQ(Filter().Range(), R("B2:D4")) << "the range stays";
  EXPECT_FALSE(Filter().IsFilterHeaderCell(2, 2));

  for (TCellRange Bad : {TCellRange{0, 1, 3, 3}, TCellRange{1, 0, 3, 3}, TCellRange{-2, -2, -1, -1}}) {
    Filter().Enable(Bad);
    EXPECT_FALSE(Filter().IsEnabled()) << Bad.ToA1();
  }

  EXPECT_EQ(Filter().GetColumn(7), (TAutoFilterColumn{7, false, {}, "", false, false}));
}

TEST_F(AutoFilter, ARangeReachingPastTheSheetStopsAtItsLastRow) {
  Set("A5", "x");
  Set("A1048576", "x");
  Filter().Enable(TCellRange{1, 1, 1, INT_MAX});
  Filter().SetColumnValues(1, {""}, false);
  Apply();
  EXPECT_EQ(HiddenRows(), (std::vector<int32_t>{5, 1048576}));
  EXPECT_EQ(Unique(1), (std::vector<std::string>{"", "x"}));
  Filter().Disable(&Sheet());
  EXPECT_TRUE(HiddenRows().empty());
}

TEST_F(AutoFilter, UniqueValues) {
  struct TCase {
    std::vector<std::string> Texts;  // B2 on
    std::vector<std::string> Expected;
  } Cases[] = {
      {{"b", "A", "B", ""}, {"", "A", "b"}},
      {{"b", "A", "B"}, {"A", "b"}},
      {{"zebra", "éclair", "ÉCLAIR", "apple", "Eclair"}, {"apple", "Eclair", "éclair", "zebra"}},
      {{"10", "9", "1"}, {"1", "10", "9"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Texts.front());
    Sheet().Cells().Clear();
    FillB(C.Texts);
    Set("B1", "Header");
    Filter().Enable(TCellRange::Create(1, 1, 3, static_cast<int32_t>(C.Texts.size()) + 1));
    EXPECT_EQ(Unique(2), C.Expected);
  }
  Filter().Enable(R("A1:C1"));
  EXPECT_EQ(Unique(2), std::vector<std::string>{}) << "no data rows";
  Filter().Clear();
  EXPECT_EQ(Unique(2), std::vector<std::string>{});
}

// A filter on A1:D10 with criteria on B, C and D.
struct TEditCase {
  const char* Name;
  void (TSheetAutoFilter::*Edit)(int32_t, int32_t);
  int32_t At, Count;
  bool Active;
  const char* Range;
  std::vector<int32_t> Cols;
};

TEST(AutoFilterEdits, ShiftsAndMoves) {
  using F = TSheetAutoFilter;
  const TEditCase Shifts[] = {
      {"delete column B", &F::ShiftColumns, 2, -1, true, "A1:C10", {2, 3}},
      {"insert column A", &F::ShiftColumns, 1, 2, true, "C1:F10", {4, 5, 6}},
      {"delete columns A:D", &F::ShiftColumns, 1, -4, false, "A1:D10", {}},
      {"delete rows 1:10", &F::ShiftRows, 1, -10, false, "A1:D10", {}},
      {"delete row 1", &F::ShiftRows, 1, -1, true, "A1:D9", {2, 3, 4}},
      {"insert rows at 5", &F::ShiftRows, 5, 3, true, "A1:D13", {2, 3, 4}},
      {"nothing", &F::ShiftRows, 5, 0, true, "A1:D10", {2, 3, 4}},
  };
  for (const TEditCase& C : Shifts) {
    SCOPED_TRACE(C.Name);
    TSheetAutoFilter Filter;
    Filter.Enable(R("A1:D10"));
    for (int32_t Col : {2, 3, 4}) Filter.SetColumnValues(Col, {std::to_string(Col)}, false);
    (Filter.*C.Edit)(C.At, C.Count);
    bool Active = false;
    TCellRange Range;
    std::vector<TAutoFilterColumn> Columns;
    Filter.CopyState(Active, Range, Columns);
    EXPECT_EQ(Active, C.Active);
    EXPECT_EQ(Range.ToA1(), C.Range);
    std::vector<int32_t> Cols;
    for (const TAutoFilterColumn& Column : Columns) Cols.push_back(Column.Col);
    EXPECT_EQ(Cols, C.Cols);
  }

  // Criteria follow their columns: after deleting B, the old C is B.
  TSheetAutoFilter Filter;
  Filter.Enable(R("A1:D10"));
  Filter.SetColumnValues(3, {"c"}, true);
  Filter.ShiftColumns(2, -1);
  EXPECT_EQ(Filter.GetColumn(2), (TAutoFilterColumn{2, true, {"c"}, "", true, false}));

  struct TMoveCase {
    const char* Name;
    void (TSheetAutoFilter::*Move)(int32_t, int32_t, int32_t);
    int32_t Start, Count, Dest;
    const char* Range;
    std::vector<std::pair<int32_t, std::string>> Cols;  // new column, its value
  } Moves[] = {
      {"column C before B", &F::MoveColumns, 3, 1, 2, "A1:D10", {{2, "3"}, {3, "2"}, {4, "4"}}},
      // The range's last column moves with the gap; the moved column ends up
      // beyond it and loses its criteria.
      {"column B to D", &F::MoveColumns, 2, 1, 4, "A1:C10", {{2, "3"}, {3, "4"}}},
      {"columns A:D to J", &F::MoveColumns, 1, 4, 10, "J1:M10", {{11, "2"}, {12, "3"}, {13, "4"}}},
      {"column F before A", &F::MoveColumns, 6, 1, 1, "B1:E10", {{3, "2"}, {4, "3"}, {5, "4"}}},
      {"rows 20:21 to the top", &F::MoveRows, 20, 2, 1, "A3:D12", {{2, "2"}, {3, "3"}, {4, "4"}}},
      {"onto itself", &F::MoveColumns, 2, 1, 2, "A1:D10", {{2, "2"}, {3, "3"}, {4, "4"}}},
      {"no count", &F::MoveColumns, 2, 0, 5, "A1:D10", {{2, "2"}, {3, "3"}, {4, "4"}}},
  };
  for (const TMoveCase& C : Moves) {
    SCOPED_TRACE(C.Name);
    TSheetAutoFilter Moved;
    Moved.Enable(R("A1:D10"));
    for (int32_t Col : {2, 3, 4}) Moved.SetColumnValues(Col, {std::to_string(Col)}, false);
    (Moved.*C.Move)(C.Start, C.Count, C.Dest);
    EXPECT_TRUE(Moved.IsEnabled());
    EXPECT_EQ(Moved.Range().ToA1(), C.Range);
    bool Active = false;
    TCellRange Range;
    std::vector<TAutoFilterColumn> Columns;
    Moved.CopyState(Active, Range, Columns);
    std::vector<std::pair<int32_t, std::string>> Cols;
    for (const TAutoFilterColumn& Column : Columns) {
      EXPECT_EQ(Moved.GetColumn(Column.Col), Column);
      Cols.emplace_back(Column.Col, Column.Values.at(0));
    }
    EXPECT_EQ(Cols, C.Cols);
  }

  TSheetAutoFilter Inactive;
  Inactive.ShiftRows(1, 5);
  Inactive.MoveColumns(1, 1, 3);
  EXPECT_EQ(Inactive.Range(), R("A1:A1"));
}

TEST(AutoFilterTables, SyncToTablesAndSortRange) {
  struct TCase {
    const char* Name;
    const char* Table;
    bool Totals, Header, Buttons;
    const char* Filter;
    const char* Synced;
    const char* SortRange;  // of the filter before syncing
  } Cases[] = {
      {"totals row", "A1:D11", true, true, true, "A1:D5", "A1:D10", "A1:D5"},
      {"reaches the totals row", "A1:D11", true, true, true, "A1:D11", "A1:D10", "A1:D10"},
      {"no totals row", "A1:D11", false, true, true, "A1:D5", "A1:D11", "A1:D5"},
      {"one-row table", "A1:D1", true, true, true, "A1:D1", "A1:D1", "A1:D1"},
      {"overlapping columns", "C1:F8", false, true, true, "A1:D5", "C1:F8", "A1:D5"},
      {"other columns", "F1:H8", true, true, true, "A1:D8", "A1:D8", "A1:D8"},
      {"other header row", "A2:D8", true, true, true, "A1:D8", "A1:D8", "A1:D8"},
      {"no filter buttons", "A1:D11", true, true, false, "A1:D5", "A1:D5", "A1:D5"},
      {"no header row", "A1:D11", true, false, true, "A1:D11", "A1:D11", "A1:D11"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSheetTableList Tables;
    auto Table = std::make_unique<TSheetTable>("Table1", R(C.Table));
    Table->FHasTotalsRow = C.Totals;
    Table->FHasHeaderRow = C.Header;
    Table->FShowAutoFilter = C.Buttons;
    Tables.Add(std::move(Table));
    TSheetAutoFilter Filter;
    Filter.Enable(R(C.Filter));
    Filter.SetColumnValues(1, {"a"}, false);
    EXPECT_EQ(Filter.DataSortRange(&Tables).ToA1(), C.SortRange);
    EXPECT_EQ(Filter.DataSortRange(nullptr).ToA1(), C.Filter);
    Filter.SyncToTables(&Tables);
    EXPECT_EQ(Filter.Range().ToA1(), C.Synced);
    EXPECT_TRUE(Filter.IsEnabled());
    EXPECT_TRUE(Filter.ColumnHasFilter(1)) << "criteria stay";
  }

  // The first matching table in list order wins; other objects change nothing.
  TSheetTableList Tables;
  Tables.Add(std::make_unique<TSheetTable>("Other", R("H1:J4")));
  Tables.Add(std::make_unique<TSheetTable>("First", R("A1:C6")));
  Tables.Add(std::make_unique<TSheetTable>("Second", R("B1:E9")));
  TSheetAutoFilter Filter;
  Filter.Enable(R("A1:D3"));
  Filter.SyncToTables(&Filter);
  EXPECT_EQ(Filter.Range(), R("A1:D3"));
  Filter.SyncToTables(&Tables);
  EXPECT_EQ(Filter.Range(), R("A1:C6"));
  Filter.Clear();
  Filter.SyncToTables(&Tables);
  EXPECT_EQ(Filter.Range(), R("A1:C6")) << "inactive filters do not follow";
}

TEST(AutoFilterState, CopyAndRestore) {
  TSheetAutoFilter Filter;
  Filter.Enable(R("B2:E20"));
  Filter.SetColumnContains(4, "an", true);
  Filter.SetColumnValues(3, {"x", ""}, false);
  bool Active = false;
  TCellRange Range;
  std::vector<TAutoFilterColumn> Columns;
  Filter.CopyState(Active, Range, Columns);
  EXPECT_TRUE(Active);
  EXPECT_EQ(Range, R("B2:E20"));
  ASSERT_EQ(Columns.size(), 2u);
  EXPECT_EQ(Columns[0], (TAutoFilterColumn{3, true, {"x", ""}, "", false, false}));
  EXPECT_EQ(Columns[1], (TAutoFilterColumn{4, true, {}, "an", true, false}));

  TAutoFilterColumn Empty{5, false, {}, "", false, true};
  TAutoFilterColumn KeptInactive{2, false, {"v"}, "", false, true};
  Columns.push_back(Empty);
  Columns.push_back(KeptInactive);
  TSheetAutoFilter Restored;
  Restored.RestoreState(true, R("E20:B2"), Columns);
  bool Active2 = false;
  TCellRange Range2;
  std::vector<TAutoFilterColumn> Columns2;
  Restored.CopyState(Active2, Range2, Columns2);
  EXPECT_TRUE(Active2);
  EXPECT_EQ(Range2, R("B2:E20"));
  EXPECT_EQ(Columns2, (std::vector<TAutoFilterColumn>{KeptInactive, Columns[0], Columns[1]}));

  Restored.RestoreState(false, R("A1:A1"), Columns);
  EXPECT_FALSE(Restored.IsEnabled());
  EXPECT_FALSE(Restored.ColumnHasFilter(3));
  EXPECT_EQ(Restored.Range(), R("B2:E20")) << "an inactive state leaves the range";
  Restored.RestoreState(true, TCellRange{0, 1, 2, 2}, Columns);
  EXPECT_FALSE(Restored.IsEnabled());
  EXPECT_FALSE(Restored.ColumnHasFilter(3));
}

}  // namespace
}  // namespace Tablora
