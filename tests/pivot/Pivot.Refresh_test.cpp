#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/Cell.h"
#include "core/model/Workbook.h"
#include "core/pivot/Pivot.h"
#include "tests/pivot/PivotFixture.h"

namespace Tablora {
namespace {

using TestSupport::PivotRefresh;
using R = TPivotFieldRole;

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
  EXPECT_EQ(Out->GetCell(TCellAddress::FromA1("E3")).FormatOverride().NumberFormat, "General");
}

}  // namespace
}  // namespace Tablora
