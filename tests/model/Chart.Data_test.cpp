#include "core/model/Chart.Data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/platform/Platform.FormatSettings.h"
#include "tests/support/SheetFixture.h"

namespace Tablora {
namespace {

using TestSupport::TSheetFixture;
using TNumbers = std::vector<double>;
using TLabels = std::vector<std::string>;

TCell FormulaCell(const char* Formula) {
  TCell C;
  C.Value = TCellValue::FromFormula(Formula);
  return C;
}

TCell NumberCell(double Number) {
  TCell C;
  C.Value = TCellValue::FromNumber(Number);
  return C;
}

TCell CachedFormulaCell(const char* Formula, TCellValue Result) {
  TCell C = FormulaCell(Formula);
  C.SetCachedResult(std::move(Result));
  return C;
}

class ChartData : public TSheetFixture {
 protected:
  TWorksheet* Sales = nullptr;

  void SetUp() override {
    Set("B2", 1.0);
    Set("C2", 2.0);
    Set("B3", 3.0);
    Set("C3", 4.0);
    Sales = Book.AddSheet("Q1 Sales");
    Sales->SetCell(At("A1"), NumberCell(10));
    Sales->SetCell(At("A2"), NumberCell(20));
  }

  TNumbers Numbers(const std::string& Formula, const TWorksheet* Home = nullptr) {
    TNumbers Out{-1};
    ReadChartRangeNumbers(&Book, Formula, Out, Home);
    return Out;
  }
  TLabels Labels(const std::string& Formula, const TWorksheet* Home = nullptr) {
    TLabels Out{"stale"};
    ReadChartRangeLabels(&Book, Formula, Out, Home);
    return Out;
  }
};

TEST_F(ChartData, RangesReadRowAfterRow) {
  struct Case { const char* Formula; TNumbers Numbers; };
  for (const Case& C : {
           Case{"B2:C3", {1, 2, 3, 4}},
           {"C3:B2", {1, 2, 3, 4}},
           {"Sheet1!$B$2:$C$3", {1, 2, 3, 4}},
           {"  = sheet1!$B$2 ", {1}},  // sheet names ignore case
           {"SHEET1!C3", {4}},
           {"'Q1 Sales'!A1:A2", {10, 20}},
           {"$'Q1 Sales'!$A$2", {20}},
           {"B2:B4", {1, 3}},  // cut at the last used row
           {"A1:XFD1048576", {0, 0, 0, 0, 1, 2, 0, 3, 4}},
           {"D1:D3", {}},  // beyond the used columns
           // Formulas that do not read, and sheets that do not exist.
           {"Nosuch!A1:A3", {}},
           {"", {}},
           {"=", {}},
           {"Total", {}},
           {"Total1", {}},
           {"A:A", {}},
           {"1:3", {}},
           {"B2:C", {}},
           {"B2:C3:D4", {}},
           {"A0", {}},
           {"XFE1", {}},
           {"Sheet1!", {}},
           {"Sheet1!Name", {}},
       }) {
    SCOPED_TRACE(C.Formula);
    EXPECT_EQ(Numbers(C.Formula), C.Numbers);
    EXPECT_EQ(Labels(C.Formula).size(), C.Numbers.size());
  }
}

TEST_F(ChartData, CellValuesAsNumbersAndLabels) {
  Sheet().SetCell(At("B2"), CachedFormulaCell("=A1+1", TCellValue::FromNumber(7)));
  Sheet().SetCell(At("C2"), FormulaCell("=A1+1"));
  Sheet().SetCell(At("C3"), CachedFormulaCell("=T(A1)", TCellValue::FromText("2.5")));
  struct Case { const char* Cell; TCellValue Value; double Number; const char* Label; };
  const Case Cases[] = {
      {"A1", TCellValue::FromText("1,234.5"), 1234.5, "1,234.5"},
      {"A2", TCellValue::FromText("abc"), 0, "abc"},
      {"A3", TCellValue::FromText(" -1.5e3 "), -1500, " -1.5e3 "},
      {"A4", TCellValue::FromText("+.5"), 0.5, "+.5"},
      {"A5", TCellValue::FromText("inf"), 0, "inf"},
      {"A6", TCellValue::FromText("1e999"), 0, "1e999"},
      {"A7", TCellValue::FromText(""), 0, ""},
      {"A8", TCellValue::FromNumber(0.1 + 0.2), 0.1 + 0.2, "0.3"},
      {"A9", TCellValue::FromNumber(1.5e20), 1.5e20, "1.5E20"},
      {"A10", TCellValue::FromBoolean(true), 1, "TRUE"},
      {"A11", TCellValue::FromBoolean(false), 0, "FALSE"},
      {"A12", TCellValue::FromError(TCellErrorCode::ceDiv0), 0, "#DIV/0!"},
      {"B4", TCellValue::Empty(), 0, ""},  // an empty cell inside the used bounds
  };
  for (const Case& C : Cases) Set(C.Cell, C.Value);

  // Chart numbers ignore the regional settings.
  TFormatSettings German;
  German.DecimalSeparator = ",";
  German.ThousandSeparator = ".";
  TScopedFormatSettings Scope(German);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Cell);
    EXPECT_EQ(Numbers(C.Cell), TNumbers{C.Number});
    EXPECT_EQ(Labels(C.Cell), TLabels{C.Label});
  }
  // A formula's cached result counts; one without a result reads as 0.
  EXPECT_EQ(Numbers("B2:C3"), (TNumbers{7, 0, 3, 2.5}));
  EXPECT_EQ(Labels("B2:C3"), (TLabels{"7", "=A1+1", "3", "2.5"}));
}

TEST_F(ChartData, SpilledValuesReadAsEmpty) {
  Sheet().SetCell(At("A4"), CachedFormulaCell("=SEQUENCE(1,2,8)", TCellValue::FromNumber(8)));
  Sheet().Spills().SetSpill(1, 4, 1, 2, {TCellValue::FromNumber(8), TCellValue::FromNumber(9)});
  Set("C4", 5.0);
  ASSERT_FALSE(Sheet().GetEffectiveValue(At("B4")).IsEmpty());
  EXPECT_EQ(Numbers("A4:C4"), (TNumbers{8, 0, 5}));
  EXPECT_EQ(Labels("A4:C4"), (TLabels{"8", "", "5"}));
}

TEST_F(ChartData, HugeRangesStayBounded) {
  Sheet().ExpandUsedBounds(MaxColumns, MaxRows);
  TNumbers Values;
  ReadChartRangeNumbers(&Book, "A1:XFD1048576", Values);
  ASSERT_EQ(Values.size(), static_cast<size_t>(MaxChartRangeEntries));
  EXPECT_EQ(Values[MaxColumns + 1], 1);  // B2: the first row holds a whole sheet width
}

TEST_F(ChartData, MissingWorkbookGivesNothing) {
  TNumbers Values{1};
  TLabels Texts{"x"};
  ReadChartRangeNumbers(nullptr, "B2", Values);
  ReadChartRangeLabels(nullptr, "B2", Texts);
  EXPECT_TRUE(Values.empty());
  EXPECT_TRUE(Texts.empty());
  RefreshSheetCharts(nullptr);
  RefreshDrawingCharts(nullptr, &Book);
}

std::unique_ptr<TSheetDrawing> Chart(std::vector<TSheetChartSeries> Series) {
  auto D = std::make_unique<TSheetDrawing>();
  D->FKind = TSheetDrawingKind::sdkChart;
  D->SetSeries(Series);
  return D;
}

TSheetChartSeries Series(const char* Values, const char* Categories) {
  TSheetChartSeries S;
  S.ValuesFormula = Values;
  S.CategoriesFormula = Categories;
  return S;
}

// Ranges without a sheet name read the chart's own sheet, whichever tab is
// active.
TEST_F(ChartData, RangesWithoutSheetReadTheChartsSheet) {
  Set("A1", 1.0);
  Set("A2", 2.0);
  Book.SetActiveSheetIndex(0);
  TSheetDrawing* OnSales = Chart({Series("A1:A2", "'Q1 Sales'!A1")}).release();
  Sales->Drawings().Add(std::unique_ptr<TSheetDrawing>(OnSales));
  TSheetDrawing* OnFirst = Chart({Series("A1:A2", "")}).release();
  Sheet().Drawings().Add(std::unique_ptr<TSheetDrawing>(OnFirst));

  RefreshDrawingCharts(OnSales, &Book);
  EXPECT_EQ(OnSales->FSeries[0].Values, (TNumbers{10}));  // cut to the one category
  EXPECT_EQ(OnSales->FSeries[0].Categories, (TLabels{"10"}));

  Book.SetActiveSheetIndex(1);
  RefreshSheetCharts(&Book);
  EXPECT_EQ(OnFirst->FSeries[0].Values, (TNumbers{1, 2}));
  EXPECT_EQ(Numbers("A1:A2", Sales), (TNumbers{10, 20}));
  EXPECT_EQ(Numbers("A1:A2"), (TNumbers{10, 20}));  // no home sheet: the active one

  // A chart in no list reads the active sheet.
  auto Loose = Chart({Series("A1:A2", "")});
  Book.SetActiveSheetIndex(0);
  RefreshDrawingCharts(Loose.get(), &Book);
  EXPECT_EQ(Loose->FSeries[0].Values, (TNumbers{1, 2}));
}

TEST_F(ChartData, RefreshingSeries) {
  for (int Row = 2; Row <= 10; ++Row) Set("A" + std::to_string(Row), static_cast<double>(Row));
  Set("B2", "x");
  Set("B5", "y");

  TSheetChartSeries Cut = Series("A2:A10", "B2:B5");
  TSheetChartSeries Kept;  // literal data
  Kept.Values = {7, 8};
  Kept.Categories = {"p", "q"};
  Kept.Title = "Literal";
  TSheetChartSeries Broken = Series("Nosuch!A2:A3", "");
  Broken.Values = {1, 2};
  Broken.Categories = {"stays"};
  TSheetChartSeries Bubble = Series("A2:A3", "");
  Bubble.XValuesFormula = "A4:A5";
  Bubble.SizesFormula = "=A6";

  auto D = Chart({Cut, Kept, Broken, Bubble});
  TSheetChartSubplot Group;
  Group.Series = {Cut};
  D->SetSubplots({Group});
  Sheet().Drawings().Add(std::move(D));
  TSheetDrawing* Picture = new TSheetDrawing();
  Picture->FKind = TSheetDrawingKind::sdkPicture;
  Picture->SetSeries({Cut});
  Sheet().Drawings().Add(std::unique_ptr<TSheetDrawing>(Picture));

  RefreshSheetCharts(&Book);
  const TSheetDrawing& R = *Sheet().Drawings().GetItem(0);
  for (const TSheetChartSeries* S : {&R.FSeries[0], &R.FSubplots[0].Series[0]}) {
    EXPECT_EQ(S->Values, (TNumbers{2, 3, 4, 5}));
    EXPECT_EQ(S->Categories, (TLabels{"x", "3", "", "y"}));
  }
  EXPECT_EQ(R.FSeries[1].Values, (TNumbers{7, 8}));
  EXPECT_EQ(R.FSeries[1].Categories, (TLabels{"p", "q"}));
  EXPECT_EQ(R.FSeries[1].Title, "Literal");
  EXPECT_TRUE(R.FSeries[2].Values.empty());
  EXPECT_EQ(R.FSeries[2].Categories, (TLabels{"stays"}));
  EXPECT_EQ(R.FSeries[3].Values, (TNumbers{2, 3}));
  EXPECT_EQ(R.FSeries[3].XValues, (TNumbers{4, 5}));
  EXPECT_EQ(R.FSeries[3].Sizes, (TNumbers{6}));
  EXPECT_TRUE(Picture->FSeries[0].Values.empty());  // only charts are refreshed
}

TEST(ChartRangeAddresses, FromFormulaToOds) {
  struct Case { const char* Formula; const char* Ods; };
  for (const Case& C : {
           Case{"'My Sheet'!B2:B9", "'My Sheet'.$B$2:.$B$9"},
           {"=Sheet1!$B$2:$B$9", "Sheet1.$B$2:.$B$9"},
           {"Sheet1!C9:A1", "Sheet1.$A$1:.$C$9"},
           {"'It''s'!A1", "'It''s'.$A$1"},
           {"'a!b'!A1:A2", "'a!b'.$A$1:.$A$2"},
           {"$B$2:$B$9", ".$B$2:.$B$9"},
           {"C3", ".$C$3"},
           {"Sheet1!A:A", ""},
           {"Name", ""},
           {"", ""},
       }) {
    SCOPED_TRACE(C.Formula);
    EXPECT_EQ(ChartRangeOdsAddressFromFormula(C.Formula), C.Ods);
  }
}

TEST(ChartRangeAddresses, FromOdsToFormula) {
  struct Case { const char* Ods; const char* Formula; };
  for (const Case& C : {
           Case{"'My Sheet'.$B$2:.$B$9", "'My Sheet'!B2:B9"},
           {"My Sheet.$B$2:.$B$9", "'My Sheet'!B2:B9"},
           {"$Sheet1.$A$1:$Sheet1.$A$5", "Sheet1!A1:A5"},
           {"[.$C$3]", "C3"},
           {" .B2:.B9 ", "B2:B9"},
           {"'It''s'.A1", "'It''s'!A1"},
           {"", ""},
           {"   ", ""},
           // Not one range: converted as a formula.
           {" Sheet1.A1:Sheet1.A3 Sheet1.C1:Sheet1.C3 ", "Sheet1!A1:Sheet1!A3 Sheet1!C1:Sheet1!C3"},
           {"[Sheet1.A1:.A3];[Sheet1.C1:.C3]", "Sheet1!A1:A3,Sheet1!C1:C3"},
       }) {
    SCOPED_TRACE(C.Ods);
    EXPECT_EQ(ChartRangeFormulaFromOdsAddress(C.Ods), C.Formula);
  }
}

}  // namespace
}  // namespace Tablora
