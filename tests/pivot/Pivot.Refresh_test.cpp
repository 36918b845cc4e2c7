#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/Cell.h"
#include "core/model/Workbook.h"
#include "core/pivot/Pivot.h"

namespace Tablora {
namespace {

using R = TPivotFieldRole;

struct TSource {
  std::vector<const char*> Region, Product;
  std::vector<TCellValue> Sales;
};

// Data on sheet "Data" (Region, Product, Sales), the pivot on sheet 0.
class PivotRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    Book.NewWorkbook();
    Out = Book.GetSheet(0);
    Data = Book.AddSheet("Data");
    Load({{"East", "West", "East"}, {"A", "B", "B"}, {Num(10), Num(5), Num(7)}});
    Cache = Book.PivotCaches().AddNew();
    Cache->SetSourceSheet("Data");
    Cache->SetSourceRange(TCellRange::FromA1("A1:C4"));
    auto Table = std::make_unique<TPivotTable>("P", Cache->Id(), TCellAddress::FromA1("D2"));
    Pivot = Table.get();
    Out->PivotTables().Add(std::move(Table));
  }

  static TCellValue Num(double V) { return TCellValue::FromNumber(V); }

  void Set(TWorksheet& S, const char* A1, const TCellValue& V) {
    TCell C;
    C.Value = V;
    S.SetCell(TCellAddress::FromA1(A1), C);
  }

  void Load(const TSource& Src) {
    Set(*Data, "A1", TCellValue::FromText("Region"));
    Set(*Data, "B1", TCellValue::FromText("Product"));
    Set(*Data, "C1", TCellValue::FromText("Sales"));
    for (size_t I = 0; I < Src.Region.size(); ++I) {
      const std::string Row = std::to_string(I + 2);
      Set(*Data, ("A" + Row).c_str(), TCellValue::FromText(Src.Region[I]));
      Set(*Data, ("B" + Row).c_str(), TCellValue::FromText(Src.Product[I]));
      Set(*Data, ("C" + Row).c_str(), Src.Sales[I]);
    }
  }

  void Place(std::initializer_list<TPivotFieldRef> Fields) {
    Pivot->ClearLayout();
    for (const auto& F : Fields) Pivot->AddField(F);
    TPivotEngine::Refresh(&Book, Out, Pivot);
  }
  static TPivotFieldRef F(int32_t Field, R Role, TPivotAgg Agg = TPivotAgg::paSum) {
    return TPivotFieldRef::Create(Field, Role, Agg);
  }

  // "text" for texts, the number's shortest form, "" for empty.
  std::string At(const char* A1) const {
    const TCellValue V = Out->GetCell(TCellAddress::FromA1(A1)).Value;
    return V.ToDisplayString();
  }
  double NumAt(const char* A1) const { return Out->GetCell(TCellAddress::FromA1(A1)).Value.Number; }
  int32_t IndentAt(const char* A1) const {
    const TCell C = Out->GetCell(TCellAddress::FromA1(A1));
    return C.HasFormatOverride ? C.FormatOverride().Alignment.Indent : 0;
  }
  void ExpectCells(std::initializer_list<std::pair<const char*, const char*>> Cells) const {
    for (const auto& [A1, Want] : Cells) EXPECT_EQ(At(A1), Want) << A1;
  }

  TWorkbook Book;
  TWorksheet* Out = nullptr;
  TWorksheet* Data = nullptr;
  TPivotCache* Cache = nullptr;
  TPivotTable* Pivot = nullptr;
};

TEST_F(PivotRefresh, CompactOneRowField) {
  Place({F(0, R::pfrRow), F(2, R::pfrValue)});
  ExpectCells({{"D2", "Row Labels"}, {"E2", "Sum of Sales"}, {"D3", "East"}, {"E3", "17"}, {"D4", "West"},
               {"E4", "5"}, {"D5", "Grand Total"}, {"E5", "22"}});
  EXPECT_EQ(Pivot->LastBody().ToA1(), "D2:E5");
  EXPECT_EQ(Pivot->HeaderRowCount(), 1);
  EXPECT_EQ(Pivot->LastValueFields(), std::vector<std::string>{"Sum of Sales"});
}

TEST_F(PivotRefresh, NestedRowFieldsAndTabularForm) {
  Place({F(0, R::pfrRow), F(1, R::pfrRow), F(2, R::pfrValue)});
  ExpectCells({{"D3", "East"}, {"E3", "17"}, {"D4", "A"}, {"E4", "10"}, {"D5", "B"}, {"E5", "7"}, {"D6", "West"},
               {"E6", "5"}, {"D7", "B"}, {"E7", "5"}, {"D8", "Grand Total"}, {"E8", "22"}});
  EXPECT_EQ(IndentAt("D3"), 0);
  EXPECT_EQ(IndentAt("D4"), 1);

  Pivot->SetLayoutForm(TPivotLayoutForm::plfTabular);
  TPivotEngine::Refresh(&Book, Out, Pivot);
  ExpectCells({{"D2", "Region"}, {"E2", "Product"}, {"F2", "Sum of Sales"}, {"D3", "East"}, {"E3", "A"},
               {"F3", "10"}, {"D4", "West"}, {"E4", "B"}, {"F4", "5"}, {"D5", "East"}, {"E5", "B"}, {"F5", "7"},
               {"D6", "Grand Total"}, {"F6", "22"}, {"D7", ""}, {"E8", ""}});
}

TEST_F(PivotRefresh, ColumnFieldsAndTwoValueFields) {
  Place({F(0, R::pfrRow), F(1, R::pfrColumn), F(2, R::pfrValue)});
  ExpectCells({{"D2", "Sum of Sales"}, {"E2", "Column Labels"}, {"D3", "Row Labels"}, {"E3", "A"}, {"F3", "B"},
               {"G3", "Grand Total"}, {"D4", "East"}, {"E4", "10"}, {"F4", "7"}, {"G4", "17"}, {"D5", "West"},
               {"E5", "0"}, {"F5", "5"}, {"G5", "5"}, {"D6", "Grand Total"}, {"E6", "10"}, {"F6", "12"},
               {"G6", "22"}});

  Place({F(0, R::pfrRow), F(1, R::pfrColumn), F(2, R::pfrValue), F(2, R::pfrValue, TPivotAgg::paCount)});
  EXPECT_EQ(Pivot->HeaderRowCount(), 3);
  ExpectCells({{"D2", ""}, {"E2", "Column Labels"}, {"E3", "A"}, {"G3", "B"}, {"D4", "Row Labels"},
               {"E4", "Sum of Sales"}, {"F4", "Count of Sales"}, {"G4", "Sum of Sales"}, {"I4", "Grand Total"},
               {"J4", ""}, {"I5", "17"}, {"J5", "2"}});
  EXPECT_EQ(Pivot->LastBody().ToA1(), "D2:J7");
}

TEST_F(PivotRefresh, TotalsAggregateTheSourceNumbers) {
  struct Case { TPivotAgg Agg; double East, West, Grand; };
  const Case Cases[] = {{TPivotAgg::paAverage, 8.5, 5, 22.0 / 3}, {TPivotAgg::paMax, 10, 5, 10},
                        {TPivotAgg::paCount, 2, 1, 3}, {TPivotAgg::paSum, 17, 5, 22}};
  for (const auto& C : Cases) {
    Place({F(0, R::pfrRow), F(2, R::pfrValue, C.Agg)});
    EXPECT_DOUBLE_EQ(NumAt("E3"), C.East);
    EXPECT_DOUBLE_EQ(NumAt("E4"), C.West);
    EXPECT_DOUBLE_EQ(NumAt("E5"), C.Grand);
  }
  // A parent row aggregates every source row under it.
  Place({F(0, R::pfrRow), F(1, R::pfrRow), F(2, R::pfrValue, TPivotAgg::paAverage)});
  EXPECT_DOUBLE_EQ(NumAt("E3"), 8.5);
}

TEST_F(PivotRefresh, ParentsCountOnlyTheirExactPrefix) {
  Load({{"East", "east"}, {"A", "B"}, {Num(10), Num(7)}});
  Cache->SetSourceRange(TCellRange::FromA1("A1:C3"));
  Place({F(0, R::pfrRow), F(1, R::pfrRow), F(2, R::pfrValue)});
  ExpectCells({{"D3", "East"}, {"E3", "10"}, {"D4", "A"}, {"E4", "10"}, {"D5", "east"}, {"E5", "7"}, {"D6", "B"},
               {"E6", "7"}, {"D7", "Grand Total"}, {"E7", "17"}});
}

TEST_F(PivotRefresh, OrderSortAndShowAs) {
  Load({{"West", "East", "East"}, {"A", "B", "B"}, {Num(5), Num(10), Num(7)}});
  Place({F(0, R::pfrRow), F(2, R::pfrValue)});
  ExpectCells({{"D3", "West"}, {"D4", "East"}});

  Pivot->SetSortValueOrdinal(0);
  Pivot->SetSortAscending(false);
  TPivotEngine::Refresh(&Book, Out, Pivot);
  ExpectCells({{"D3", "East"}, {"E3", "17"}, {"D4", "West"}});
  Pivot->SetSortAscending(true);
  TPivotEngine::Refresh(&Book, Out, Pivot);
  ExpectCells({{"D3", "West"}, {"D4", "East"}});

  Pivot->SetSortValueOrdinal(-1);
  auto Percent = F(2, R::pfrValue);
  Percent.ShowAs = TPivotShowAs::psaPercentOfGrand;
  Place({F(0, R::pfrRow), Percent});
  EXPECT_DOUBLE_EQ(NumAt("E3"), 5.0 / 22);
  EXPECT_DOUBLE_EQ(NumAt("E4"), 17.0 / 22);
  EXPECT_DOUBLE_EQ(NumAt("E5"), 1.0);
}

TEST_F(PivotRefresh, EqualTotalsKeepTheirOrder) {
  Load({{"C", "A", "B"}, {"x", "x", "x"}, {Num(1), Num(1), Num(1)}});
  Pivot->SetSortValueOrdinal(0);
  Place({F(0, R::pfrRow), F(2, R::pfrValue)});
  ExpectCells({{"D3", "C"}, {"D4", "A"}, {"D5", "B"}});
}

TEST_F(PivotRefresh, CountAndCountNums) {
  Load({{"East", "East", "East"}, {"A", "B", "B"}, {TCellValue::FromText("x"), TCellValue(), TCellValue::FromText("3")}});
  Place({F(0, R::pfrRow), F(2, R::pfrValue, TPivotAgg::paCount), F(2, R::pfrValue, TPivotAgg::paCountNums)});
  ExpectCells({{"E3", "3"}, {"F3", "1"}});
}

TEST_F(PivotRefresh, FilterAreaAndEmptyLayouts) {
  Pivot->SetDest(TCellAddress::FromA1("D5"));
  Pivot->SetLastBody(TCellRange::FromA1("D5:D5"));
  Pivot->SetFilterSelection(0, {"East", "West", "x"});
  Place({F(0, R::pfrFilter), F(1, R::pfrFilter), F(0, R::pfrRow), F(2, R::pfrValue)});
  ExpectCells({{"D2", "Region"}, {"E2", "(3 items)"}, {"D3", "Product"}, {"E3", "(All)"}, {"D4", ""}, {"E4", ""}});

  Pivot->SetDest(TCellAddress::FromA1("D2"));
  Place({F(0, R::pfrFilter), F(1, R::pfrFilter), F(0, R::pfrRow), F(2, R::pfrValue)});
  EXPECT_EQ(At("D2"), "Row Labels");

  Place({F(0, R::pfrRow)});
  EXPECT_EQ(Pivot->LastBody(), TCellRange::FromA1("D2"));
  ExpectCells({{"D3", ""}, {"E3", ""}});
}

TEST_F(PivotRefresh, FilterSelectionHidesRows) {
  Pivot->SetFilterSelection(0, {"east"});
  Place({F(0, R::pfrRow), F(2, R::pfrValue)});
  ExpectCells({{"D3", "East"}, {"E3", "17"}, {"D4", "Grand Total"}, {"E4", "17"}});
}

TEST_F(PivotRefresh, BadDefinitionsNeverRaise) {
  Place({F(0, R::pfrRow), F(99, R::pfrValue)});
  ExpectCells({{"E2", "Sum of Value"}, {"E3", "0"}});

  Pivot->CalcFields().push_back({"Bad", "Sales/0"});
  Place({F(0, R::pfrRow), F(3, R::pfrValue, TPivotAgg::paCount), F(3, R::pfrValue)});
  ExpectCells({{"E3", "2"}, {"F3", "0"}});

  Pivot->SetCacheId(42);
  TPivotEngine::Refresh(&Book, Out, Pivot);
  EXPECT_EQ(At("E3"), "2");  // a missing cache leaves the output
  TPivotEngine::Refresh(nullptr, Out, Pivot);
}

TEST_F(PivotRefresh, WholeSheetBodyClearsInBoundedTime) {
  Pivot->SetLastBody(TCellRange::FromA1("A1:XFD1048576"));
  Set(*Out, "XFD1048576", Num(1));
  Place({F(0, R::pfrRow), F(2, R::pfrValue)});
  EXPECT_EQ(At("XFD1048576"), "");
  EXPECT_EQ(At("E5"), "22");
}

TEST_F(PivotRefresh, NumberFormatsOfValueCells) {
  auto Money = F(2, R::pfrValue);
  Money.NumberFormat = " 0.00 ";
  Place({F(0, R::pfrRow), Money});
  const TCell C = Out->GetCell(TCellAddress::FromA1("E3"));
  ASSERT_TRUE(C.HasFormatOverride);
  EXPECT_EQ(C.FormatOverride().NumberFormat, "0.00");
  Money.NumberFormat = "general";
  Place({F(0, R::pfrRow), Money});
  EXPECT_FALSE(Out->GetCell(TCellAddress::FromA1("E3")).HasFormatOverride);
}

}  // namespace
}  // namespace Tablora
