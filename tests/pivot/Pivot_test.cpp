#include "core/pivot/Pivot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/editing/UndoCommands.h"
#include "core/model/Cell.h"
#include "core/model/Workbook.h"
#include "core/pivot/Pivot.Olap.h"
#include "core/platform/Platform.Date.h"

namespace Tablora {
namespace {

TCellValue Num(double V) { return TCellValue::FromNumber(V); }
TCellValue Txt(const char* S) { return TCellValue::FromText(S); }

void Put(TWorksheet& S, int32_t Col, int32_t Row, const TCellValue& V) {
  TCell C;
  C.Value = V;
  S.SetCell({Col, Row}, C);
}

TEST(PivotCache, HeaderNamesAreShownValuesAndEmptyOnesNumbered) {
  TWorkbook Book;
  TWorksheet& S = *Book.ActiveSheet();
  for (int32_t Col = 1; Col <= 3; ++Col) Put(S, Col, 2, Num(Col));
  TPivotCache Cache(1);
  Cache.SetSourceRange(TCellRange::FromA1("A1:C2"));
  TPivotEngine::RebuildCache(&Book, &Cache);
  EXPECT_EQ(Cache.FieldNames(), (std::vector<std::string>{"Field1", "Field2", "Field3"}));
  ASSERT_EQ(Cache.Rows().size(), 1u);

  Put(S, 1, 1, Num(2024));
  TCell Formula;
  Formula.Value = TCellValue::FromFormula("=\"Sales \"&2024");
  Formula.SetCachedResult(Txt("Sales 2024"));
  S.SetCell({2, 1}, Formula);
  TPivotEngine::RebuildCache(&Book, &Cache);
  EXPECT_EQ(Cache.FieldNames()[0], "2024");
  EXPECT_EQ(Cache.FieldNames()[1], "Sales 2024");
  EXPECT_EQ(Cache.FieldIndex("sales 2024"), 1);
}

TEST(PivotCache, WholeSheetRangeStopsAtUsedBounds) {
  TWorkbook Book;
  TWorksheet& S = *Book.ActiveSheet();
  for (int32_t Col = 1; Col <= 3; ++Col) Put(S, Col, 1, Txt("H"));
  for (int32_t Col = 1; Col <= 3; ++Col) Put(S, Col, 10, Num(Col));  // rows 2-9 empty
  TPivotCache Cache(1);
  Cache.SetSourceRange(TCellRange::FromA1("A1:XFD1048576"));
  TPivotEngine::RebuildCache(&Book, &Cache);
  EXPECT_EQ(Cache.FieldCount(), 3);
  EXPECT_EQ(Cache.Rows().size(), 9u);
}

TEST(PivotCache, MissingNamedSheetKeepsRows) {
  TWorkbook Book;
  Put(*Book.ActiveSheet(), 1, 1, Txt("A"));
  TPivotCache Cache(1);
  Cache.SetSourceSheet("Gone");
  Cache.SetFieldNames({"Old"});
  Cache.Rows().push_back({Num(1)});
  TPivotEngine::RebuildCache(&Book, &Cache);
  EXPECT_EQ(Cache.FieldNames(), std::vector<std::string>{"Old"});
  EXPECT_EQ(Cache.Rows().size(), 1u);
}

TEST(PivotCache, MultiConsolidationReadsQuotedSheet) {
  TWorkbook Book;
  TWorksheet& S = *Book.AddSheet("Q1 Sales");
  for (int32_t Row = 1; Row <= 3; ++Row)
    for (int32_t Col = 1; Col <= 3; ++Col) Put(S, Col, Row, Num(Row * 10 + Col));
  TPivotCache Cache(1);
  Cache.SetSourceKind(TPivotCacheSourceKind::pcsMultiConsolidation);
  Cache.MultiRanges() = {"Nowhere!A1:B2", "'Q1 Sales'!A1:C3"};
  TPivotEngine::RebuildCache(&Book, &Cache);
  ASSERT_EQ(Cache.Rows().size(), 4u);
  const auto& R = Cache.Rows()[0];
  EXPECT_EQ(R[0].Text, "Range2");
  EXPECT_EQ(R[1].Number, 21);
  EXPECT_EQ(R[2].Number, 12);
  EXPECT_EQ(R[3].Number, 22);
  EXPECT_EQ(Cache.Rows()[3][3].Number, 33);
}

TEST(PivotCache, ListIdsAndSlicers) {
  TPivotCacheList List;
  List.Add(std::make_unique<TPivotCache>(7));
  EXPECT_EQ(List.AddNew()->Id(), 8);
  List.Clear();
  EXPECT_EQ(List.AddNew()->Id(), 1);
  EXPECT_THROW(List.GetItem(5), Exception);

  TPivotCache Cache(1);
  Cache.SetSlicerFilter(0, {"East"});
  EXPECT_FALSE(Cache.RowPassesSlicers({TCellValue::Empty()}));
  EXPECT_TRUE(Cache.RowPassesSlicers({Txt("east")}));
}

TEST(PivotTableDef, Defaults) {
  TPivotTable T("P", 1, {2, 3});
  EXPECT_TRUE(T.RowGrandTotals() && T.ColGrandTotals() && T.SortAscending());
  EXPECT_EQ(T.StyleName(), "PivotStyleMedium2");
  EXPECT_EQ(T.SortFieldIndex(), -1);
  EXPECT_EQ(T.LastBody(), TCellRange::FromA1("B3:B3"));
}

TEST(PivotTableDef, ShiftsAndMoves) {
  struct Case { const char* Body; int32_t Op, A, B, C; const char* Dest; const char* Want; };
  const Case Cases[] = {
      {"A5:D12", 0, 5, 2, 0, "A7", "A7:D14"},
      {"A3:D12", 0, 5, 2, 0, "A3", "A3:D14"},
      {"A10:D12", 1, 10, 3, 2, "A2", "A2:D4"},
      {"A12:D14", 1, 2, 3, 10, "A12", "A12:D14"},
  };
  for (const auto& C : Cases) {
    TSheetPivotTableList List;
    const TCellRange Body = TCellRange::FromA1(C.Body);
    auto T = std::make_unique<TPivotTable>("P", 1, TCellAddress{Body.StartCol, Body.StartRow});
    T->SetLastBody(Body);
    List.Add(std::move(T));
    if (C.Op == 0) List.ShiftRows(C.A, C.B); else List.MoveRows(C.A, C.B, C.C);
    EXPECT_EQ(List.GetItem(0)->Dest().ToA1(), C.Dest) << C.Body;
    EXPECT_EQ(List.GetItem(0)->LastBody().ToA1(), C.Want) << C.Body;
    EXPECT_EQ(List.FindByName("p"), List.GetItem(0));
  }
}

TEST(PivotTableDef, FollowsStructuralEditsAndTheirUndo) {
  TWorkbook Book;
  Book.NewWorkbook();
  TWorksheet& Sheet = *Book.GetSheet(0);
  auto T = std::make_unique<TPivotTable>("P", 1, TCellAddress{1, 5});
  T->SetLastBody(TCellRange::FromA1("A5:D12"));
  Sheet.PivotTables().Add(std::move(T));
  const TPivotTable& Table = *Sheet.PivotTables().GetItem(0);

  TRowColShiftCommand Insert(&Book, 0, true, false, 3, 2);
  Insert.Execute();
  EXPECT_EQ(Table.Dest().ToA1(), "A7");
  EXPECT_EQ(Table.LastBody().ToA1(), "A7:D14");
  Insert.Undo();
  EXPECT_EQ(Table.Dest().ToA1(), "A5");
  EXPECT_EQ(Table.LastBody().ToA1(), "A5:D12");

  TRowColMoveCommand Move(&Book, 0, true, 10, 3, 2);
  Move.Execute();
  Move.Undo();
  EXPECT_EQ(Table.LastBody().ToA1(), "A5:D12");
}

TEST(PivotCache, WorkbookOwnsCachesAndConnections) {
  TWorkbook Book;
  Book.NewWorkbook();
  auto Conn = std::make_unique<TOlapConnection>("Conn1");
  Conn->SetMockMembers("[Product]", {"Bikes"});
  Conn->SetMockMeasure("Bikes", 120);
  Book.Connections().Add(std::move(Conn));
  TPivotCache* Cache = Book.PivotCaches().AddNew();
  Cache->SetSourceKind(TPivotCacheSourceKind::pcsOlap);
  Cache->SetConnectionId("conn1");
  TPivotEngine::RebuildCache(&Book, Cache);
  ASSERT_EQ(Cache->Rows().size(), 1u);
  EXPECT_EQ(Cache->Rows()[0][1].Number, 120);

  Book.NewWorkbook();
  EXPECT_EQ(Book.PivotCaches().Count(), 0);
  EXPECT_EQ(Book.Connections().Count(), 0);
  EXPECT_EQ(Book.PivotCaches().NextId(), 1);
}

TEST(PivotItems, Grouping) {
  double July15 = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 7, 15, July15));
  TPivotTable T("P", 1, {1, 1});
  T.Groups().push_back({0, TPivotDateGroup::pdgQuarters, 0, 0, 0, {}, {}});
  T.Groups().push_back({1, TPivotDateGroup::pdgMonths, 0, 0, 0, {}, {}});
  T.Groups().push_back({2, TPivotDateGroup::pdgNone, 0, 100, 10, {}, {}});
  T.Groups().push_back({3, TPivotDateGroup::pdgNone, 0, 0, 0, {{"East", "West"}, {"North"}}, {"Coast", ""}});
  T.Groups().push_back({4, TPivotDateGroup::pdgNone, 0, 0, 1e-300, {}, {}});
  struct Case { int32_t Field; TCellValue In; const char* Want; };
  const Case Cases[] = {
      {0, Num(July15), "Q3 2024"}, {1, Num(July15), "2024-07"}, {0, Txt("soon"), "soon"},
      {2, Num(10), "10-20"},       {2, Num(9.99), "0-10"},      {2, Num(-0.5), "-10-0"},
      {2, Txt("25"), "20-30"},     {3, Txt("east"), "Coast"},   {3, Txt("North"), "Group2"},
      {3, Txt("South"), "South"},  {5, TCellValue::Empty(), "(blank)"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(PivotItemCaption(PivotGroupedValue(T, C.Field, C.In)), C.Want) << C.Want;
  // A bucket index past any integer leaves the value as it is.
  const TCellValue Huge = PivotGroupedValue(T, 4, Num(1e300));
  EXPECT_EQ(Huge.Kind, TCellValueKind::cvkNumber);
  EXPECT_EQ(Huge.Number, 1e300);
}

TEST(PivotOlap, TupleKeysAndMaterialize) {
  TOlapConnection Conn("Conn1");
  EXPECT_EQ(Conn.Provider(), "mock");
  Conn.SetMockMeasure("[Product].[Bikes]", 120);
  Conn.SetMockMeasure("[A] | [B]", 1);
  EXPECT_EQ(Conn.EvaluateCubeValue({" [product].[bikes] "}).Number, 120);
  EXPECT_EQ(Conn.EvaluateCubeValue({"[A]", "[B]"}).ErrorCode, TCellErrorCode::ceNA);
  Conn.SetMockMembers("[Product]", {"Bikes", "Cars"});
  Conn.SetMockMembers("[Date]", {"2024"});
  Conn.SetMockMeasure("BIKES", 120);
  EXPECT_EQ(Conn.MockMemberCount(" [date] "), 1);

  TOlapConnectionList List;
  List.Add(std::make_unique<TOlapConnection>("Conn1"));
  EXPECT_EQ(List.FindById("conn1"), List.GetItem(0));
  TPivotCache Cache(1);
  TPivotOlap::MaterializeCache(&Conn, &Cache);
  ASSERT_EQ(Cache.Rows().size(), 2u);
  EXPECT_EQ(Cache.Rows()[0][0].Text, "Bikes");
  EXPECT_EQ(Cache.Rows()[0][1].Number, 120);
  EXPECT_EQ(Cache.Rows()[1][1].ErrorCode, TCellErrorCode::ceNA);
  EXPECT_EQ(Cache.SourceKind(), TPivotCacheSourceKind::pcsOlap);
}

TEST(PivotCompute, Aggregations) {
  const std::vector<double> V{2, 4, 9};
  struct Case { TPivotAgg Agg; double Want; };
  const Case Cases[] = {{TPivotAgg::paSum, 15},       {TPivotAgg::paAverage, 5}, {TPivotAgg::paProduct, 72},
                        {TPivotAgg::paVar, 13},       {TPivotAgg::paVarp, 26.0 / 3}, {TPivotAgg::paCount, 5},
                        {TPivotAgg::paCountNums, 3},  {TPivotAgg::paMin, 2},     {TPivotAgg::paMax, 9}};
  for (const auto& C : Cases) EXPECT_DOUBLE_EQ(PivotAggregate(V, C.Agg, 5), C.Want);
  EXPECT_EQ(PivotAggregate({7}, TPivotAgg::paStdDev, 1), 0);
  EXPECT_EQ(PivotAggregate({}, TPivotAgg::paMin, 0), 0);
  EXPECT_EQ(PivotShowAsValue(10, 100, 20, 25, TPivotShowAs::psaIndex, 0), 2);
  EXPECT_EQ(PivotShowAsValue(10, 100, 0, 25, TPivotShowAs::psaIndex, 0), 0);
}

TEST(PivotCompute, CalculatedFields) {
  const std::vector<std::string> Names{"Sales", "Qty", "Price"};
  const std::vector<TCellValue> Row{Num(8), Num(0), Num(3)};
  EXPECT_EQ(PivotEvalCalcField("Sales*2", Names, Row).Number, 16);
  EXPECT_EQ(PivotEvalCalcField("Sales/Qty", Names, Row).ErrorCode, TCellErrorCode::ceDiv0);
  EXPECT_EQ(PivotEvalCalcField("Sales*Price*2", Names, Row).ErrorCode, TCellErrorCode::ceValue);
  EXPECT_TRUE(PivotEvalCalcField("-Sales", Names, Row).IsEmpty());
  EXPECT_EQ(PivotEvalCalcField("Sales - 5", Names, Row).Number, 3);
  EXPECT_EQ(PivotEvalCalcField("sales", Names, Row).Number, 8);
}

}  // namespace
}  // namespace Tablora
