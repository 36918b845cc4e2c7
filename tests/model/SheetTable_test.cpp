#include "core/model/SheetTable.h"

#include <gtest/gtest.h>

namespace Tablora {
namespace {

std::unique_ptr<TSheetTable> MakeTable(const char* Name, const char* Ref) {
  return std::make_unique<TSheetTable>(Name, TCellRange::FromA1(Ref));
}

TEST(SheetTable, CreateDefaults) {
  TSheetTable T("Sales", TCellRange::Create(3, 10, 1, 1));
  EXPECT_EQ(T.FDisplayName, "Sales");
  EXPECT_EQ(T.FRef, TCellRange::FromA1("A1:C10"));
  EXPECT_TRUE(T.FHasHeaderRow && T.FShowAutoFilter && T.FShowRowStripes);
  EXPECT_FALSE(T.FHasTotalsRow || T.FShowColumnStripes);
  EXPECT_EQ(T.ColumnCount(), 3);
  EXPECT_EQ(T.HeaderRow(), 1);
}

TEST(SheetTable, DataRangeAndRowTests) {
  struct Case { const char* Ref; bool Header, Totals; const char* Data; int32_t HeaderRow; };
  for (const Case& C : {Case{"A1:C10", true, true, "A2:C9", 1}, {"A1:C10", true, false, "A2:C10", 1},
                        {"A1:C10", false, false, "A1:C10", 0}, {"A1:C10", false, true, "A1:C9", 0},
                        {"A1:C1", true, false, "A2:C2", 1}, {"A1:C2", true, true, "A2:C2", 1},
                        {"A5:C5", false, true, "A5:C5", 0}}) {
    SCOPED_TRACE(testing::Message() << C.Ref << " header " << C.Header << " totals " << C.Totals);
    TSheetTable T("T", TCellRange::FromA1(C.Ref));
    T.FHasHeaderRow = C.Header;
    T.FHasTotalsRow = C.Totals;
    TCellRange Data = T.DataRange();
    EXPECT_EQ(Data, TCellRange::FromA1(C.Data));
    EXPECT_EQ(T.HeaderRow(), C.HeaderRow);
    EXPECT_EQ(T.IsHeaderRow(T.FRef.StartRow), C.Header);
    EXPECT_EQ(T.IsTotalsRow(T.FRef.EndRow), C.Totals);
    EXPECT_EQ(T.DataBandIndex(Data.StartRow), 0);
    EXPECT_EQ(T.DataBandIndex(Data.EndRow), Data.EndRow - Data.StartRow);
    EXPECT_EQ(T.DataBandIndex(Data.StartRow - 1), -1);
    EXPECT_EQ(T.DataBandIndex(Data.EndRow + 1), -1);
  }
}

TEST(SheetTable, Columns) {
  TSheetTable T("T", TCellRange::FromA1("B2:D6"));
  T.FHasTotalsRow = true;
  T.SetColumnNames({"Region", "Amount", "Note", "Left over"});
  EXPECT_EQ(T.ColumnIndex("AMOUNT"), 1);
  EXPECT_EQ(T.ColumnIndex("amount "), -1);
  EXPECT_EQ(T.ColumnDataRange("amount"), TCellRange::FromA1("C3:C5"));
  EXPECT_EQ(T.ColumnDataRange("Region"), TCellRange::FromA1("B3:B5"));
  // An unknown name, and a name beyond the table's width, give an empty range.
  for (const char* Name : {"Missing", "Left over"}) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(T.ColumnDataRange(Name), TCellRange::Create(2, 3, 2, 2));
  }
  EXPECT_TRUE(T.Contains(4, 6));
  EXPECT_FALSE(T.Contains(5, 6));
}

TEST(SheetTableList, AddFindDelete) {
  TSheetTableList L;
  EXPECT_EQ(L.Add(MakeTable("Sales", "A1:C10")), 0);
  auto Second = MakeTable("Costs", "B5:E8");
  Second->FDisplayName = "CostTable";
  EXPECT_EQ(L.Add(std::move(Second)), 1);
  EXPECT_EQ(L.Add(nullptr), -1);
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L.FindByName("SALES"), L.GetItem(0));
  EXPECT_EQ(L.FindByName("costtable"), L.GetItem(1));
  EXPECT_EQ(L.FindByName("Nope"), nullptr);
  EXPECT_EQ(L.FindContaining(2, 6), L.GetItem(0)) << "first in list order";
  EXPECT_EQ(L.FindContaining(5, 8), L.GetItem(1));
  EXPECT_EQ(L.FindContaining(6, 1), nullptr);
  EXPECT_THROW(L.GetItem(2), Exception);
  EXPECT_THROW(L.GetItem(-1), Exception);
  EXPECT_THROW(L.Delete(5), Exception);
  L.Delete(0);
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetItem(0)->FName, "Costs");
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(SheetTableList, StructuralEdits) {
  enum TEdit { ShiftRows, ShiftColumns, MoveRows, MoveColumns };
  struct Case { TEdit Edit; int32_t A, B, C; std::vector<const char*> Refs; };
  // Starting from tables on A1:C10, E5:F6 and A1048575:B1048576.
  for (const Case& C : {
           Case{ShiftRows, 1, -10, 0, {"A1048565:B1048566"}},  // both tables in the band go
           {ShiftRows, 5, -2, 0, {"A1:C8", "A1048573:B1048574"}},
           {ShiftRows, 5, -1, 0, {"A1:C9", "E5:F5", "A1048574:B1048575"}},
           {ShiftRows, 3, 2, 0, {"A1:C12", "E7:F8"}},  // the last one is pushed off
           {ShiftRows, 1048576, 1, 0, {"A1:C10", "E5:F6", "A1048575:B1048576"}},
           {ShiftRows, 4, 0, 0, {"A1:C10", "E5:F6", "A1048575:B1048576"}},
           {ShiftColumns, 2, 1, 0, {"A1:D10", "F5:G6", "A1048575:C1048576"}},
           {ShiftColumns, 1, -3, 0, {"B5:C6"}},
           {ShiftColumns, 16384, 1, 0, {"A1:C10", "E5:F6", "A1048575:B1048576"}},
           {MoveRows, 5, 2, 1, {"A3:C10", "E1:F2", "A1048575:B1048576"}},
           {MoveRows, 1, 1, 20, {"A9:C20", "E4:F5", "A1048575:B1048576"}},
           {MoveRows, 1, 0, 20, {"A1:C10", "E5:F6", "A1048575:B1048576"}},
           {MoveColumns, 5, 2, 1, {"C1:E10", "A5:B6", "C1048575:D1048576"}},
       }) {
    SCOPED_TRACE(testing::Message() << "edit " << C.Edit << " (" << C.A << ", " << C.B << ", " << C.C << ")");
    TSheetTableList L;
    L.Add(MakeTable("One", "A1:C10"));
    L.Add(MakeTable("Two", "E5:F6"));
    L.Add(MakeTable("Three", "A1048575:B1048576"));
    L.GetItem(0)->SetColumnNames({"a", "b", "c"});
    switch (C.Edit) {
      case ShiftRows: L.ShiftRows(C.A, C.B); break;
      case ShiftColumns: L.ShiftColumns(C.A, C.B); break;
      case MoveRows: L.MoveRows(C.A, C.B, C.C); break;
      case MoveColumns: L.MoveColumns(C.A, C.B, C.C); break;
    }
    ASSERT_EQ(L.Count(), static_cast<int32_t>(C.Refs.size()));
    for (int32_t I = 0; I < L.Count(); ++I) EXPECT_EQ(L.GetItem(I)->FRef, TCellRange::FromA1(C.Refs[I])) << I;
    if (TSheetTable* One = L.FindByName("One")) {
      EXPECT_EQ(One->FColumnNames.size(), 3u) << "names stay";
    }
  }
}

}  // namespace
}  // namespace Tablora
