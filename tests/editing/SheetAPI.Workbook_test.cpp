#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/editing/SheetAPI.h"
#include "core/model/Workbook.h"
#include "core/platform/Platform.Object.h"

namespace Tablora {
namespace {

template <typename F>
std::string RaisedBy(F&& Action) {
  try {
    Action();
  } catch (const Exception& E) {
    return E.what();
  }
  return "";
}

class AuthoringWorkbookTest : public ::testing::Test {
 protected:
  TWorkbook Book;
  TWorksheet* Sheet = Book.ActiveSheet();

  void Put(int32_t Col, int32_t Row, const TCellValue& V) {
    TCell C;
    C.Value = V;
    Sheet->SetCell({Col, Row}, C);
  }
  // Column ACol from row AFirst on: numbers, texts ("" leaves the cell empty).
  void PutColumn(int32_t ACol, int32_t AFirst, const std::vector<std::string>& AValues) {
    for (size_t I = 0; I < AValues.size(); ++I) {
      const std::string& V = AValues[I];
      if (V.empty()) continue;
      char* End = nullptr;
      const double N = std::strtod(V.c_str(), &End);
      Put(ACol, AFirst + static_cast<int32_t>(I),
          *End == 0 && V[0] != '\'' ? TCellValue::FromNumber(N) : TCellValue::FromText(V[0] == '\'' ? V.substr(1) : V));
    }
  }
  std::vector<std::string> Column(int32_t ACol, int32_t AFirst, int32_t ALast) {
    std::vector<std::string> Out;
    for (int32_t Row = AFirst; Row <= ALast; ++Row) Out.push_back(Sheet->GetDisplayText({ACol, Row}, &Book.StyleSheet()));
    return Out;
  }
};

using Texts = std::vector<std::string>;

TEST_F(AuthoringWorkbookTest, ChartPlacementAndUndo) {
  Put(3, 5, TCellValue::FromNumber(1));  // C is the last used column
  TSheetChartSeries Line, Plain;
  Line.PlotKind = TSheetChartType::sctLine;
  TSheetDrawing* Chart = TabloraAddChart(&Book, Sheet, "", TSheetChartType::sctColumn, {Line, Plain}, " ", 1, 1);
  EXPECT_EQ(Chart->FName, "Chart");
  EXPECT_EQ(Chart->FTitle, "");
  EXPECT_EQ(Chart->FKind, TSheetDrawingKind::sdkChart);
  EXPECT_EQ((std::vector<int32_t>{Chart->FAnchor.FromCol, Chart->FAnchor.FromRow, Chart->FAnchor.ToCol,
                                  Chart->FAnchor.ToRow}),
            (std::vector<int32_t>{5, 2, 9, 10}));
  ASSERT_EQ(Chart->FSeries.size(), 2u);
  EXPECT_EQ(Chart->FSeries[0].PlotKind, TSheetChartType::sctLine);
  EXPECT_EQ(Chart->FSeries[1].PlotKind, TSheetChartType::sctColumn);

  TSheetDrawing* Bad = TabloraAddChart(&Book, Sheet, "Sales", TSheetChartType::sctPie, {}, "XYZ", 2, 20);
  EXPECT_EQ(Bad->FName, "Sales");
  EXPECT_EQ((std::vector<int32_t>{Bad->FAnchor.FromCol, Bad->FAnchor.FromRow, Bad->FAnchor.ToCol, Bad->FAnchor.ToRow}),
            (std::vector<int32_t>{6, 2, 10, 22}));

  Book.UndoManager().Undo();
  EXPECT_EQ(Sheet->Drawings().Count(), 1);
  Book.UndoManager().Redo();
  ASSERT_EQ(Sheet->Drawings().Count(), 2);
  EXPECT_EQ(Sheet->Drawings().GetItem(1), Bad);  // the same drawing comes back

  TWorksheet Outside("Outside");
  EXPECT_EQ(RaisedBy([&] { TabloraAddChart(&Book, &Outside, "", TSheetChartType::sctBar, {}, "", 4, 8); }),
            "AddChart: sheet not in workbook");
  EXPECT_EQ(RaisedBy([&] { TabloraAddChart(&Book, nullptr, "", TSheetChartType::sctBar, {}, "", 4, 8); }),
            "AddChart: missing workbook/sheet");
}

TEST_F(AuthoringWorkbookTest, PictureDefaults) {
  for (int I = 0; I < 3; ++I) TabloraAddPictureBytes(&Book, Sheet, {1}, "image/gif", "", 10, 10);
  Book.ClearModified();
  TSheetDrawing* P = TabloraAddPictureBytes(&Book, Sheet, {1, 2}, "", "zz", 0, -5);
  EXPECT_EQ(P->FName, "Picture 4");
  EXPECT_EQ(P->FZOrder, 3);
  EXPECT_EQ(P->FContentType, "image/png");
  EXPECT_EQ(P->FAnchor.Kind, TDrawingAnchorKind::dakOneCell);
  EXPECT_EQ(P->FAnchor.FromCol, 1);
  EXPECT_EQ(P->FAnchor.ExtCxEmu, 240 * EmuPerPixel);
  EXPECT_EQ(P->FAnchor.ExtCyEmu, 180 * EmuPerPixel);
  EXPECT_TRUE(Book.Modified());
  EXPECT_EQ(RaisedBy([&] { TabloraAddPictureBytes(&Book, Sheet, {}, "", "", 1, 1); }), "AddPicture: empty image data");
}

TEST_F(AuthoringWorkbookTest, SortKeyColumns) {
  // Columns A..E hold 3 rows each; the key decides which column is ordered.
  PutColumn(1, 1, {"3", "1", "2"});
  PutColumn(2, 1, {"1", "3", "2"});
  PutColumn(3, 1, {"2", "1", "3"});
  PutColumn(4, 1, {"1", "2", "3"});
  PutColumn(5, 1, {"3", "2", "1"});
  struct TCase {
    const char* Range;
    int32_t Key;
    int32_t OrderedCol;
  };
  const TCase Cases[] = {{"A1:C3", 2, 2}, {"C1:E3", 2, 4}, {"C1:E3", 9, 3}, {"C1:E3", 5, 5}};
  for (const TCase& C : Cases) {
    TabloraSortRange(&Book, Sheet, C.Range, {TSheetSortKey{C.Key, true}}, false);
    EXPECT_EQ(Column(C.OrderedCol, 1, 3), (Texts{"1", "2", "3"})) << C.Range << " key " << C.Key;
  }
  EXPECT_EQ(RaisedBy([&] { TabloraSortRange(&Book, Sheet, "A1:C3", {}, false); }), "SortRange: no sort keys");
}

TEST_F(AuthoringWorkbookTest, SortOrderIsOneConsistentOrder) {
  struct TCase {
    Texts In;
    bool Ascending;
    Texts Out;
  };
  const TCase Cases[] = {
      {{"10", "9", ""}, true, {"", "9", "10"}},
      {{"b", "A", "c"}, true, {"A", "b", "c"}},
      {{"'42", "100", "7"}, true, {"7", "42", "100"}},  // text that reads as a number
      {{"x", "5", "", "a", "1"}, true, {"", "1", "5", "a", "x"}},
      {{"x", "5", "", "a", "1"}, false, {"x", "a", "5", "1", ""}},
      {{"_", "a", "Z"}, true, {"a", "Z", "_"}},  // letters compare as capitals
  };
  for (const TCase& C : Cases) {
    Sheet->Cells().Clear();
    PutColumn(1, 1, C.In);
    // The rows lie within the sheet's used part, empty ones included.
    Put(3, static_cast<int32_t>(C.In.size()), TCellValue::FromText("outside"));
    TabloraSortRange(&Book, Sheet, "A1:A" + std::to_string(C.In.size()), {{1, C.Ascending}}, false);
    EXPECT_EQ(Column(1, 1, static_cast<int32_t>(C.In.size())), C.Out);
  }
}

TEST_F(AuthoringWorkbookTest, SortIsStableAndMovesWholeRows) {
  PutColumn(1, 1, {"'Key", "2", "1", "2", "1"});
  PutColumn(2, 1, {"'Tag", "a", "b", "c", "d"});
  PutColumn(4, 1, {"", "x", "y", "z", "w"});  // outside the range: stays
  TCell F;
  F.Value = TCellValue::FromFormula("=B2*2");
  F.SetCachedResult(TCellValue::FromNumber(0));
  Sheet->SetCell({3, 2}, F);
  Book.ClearModified();

  TabloraSortRange(&Book, Sheet, "A1:C5", {{1, true}}, true);
  EXPECT_EQ(Column(1, 1, 5), (Texts{"Key", "1", "1", "2", "2"}));
  EXPECT_EQ(Column(2, 1, 5), (Texts{"Tag", "b", "d", "a", "c"}));
  EXPECT_EQ(Column(4, 2, 5), (Texts{"x", "y", "z", "w"}));
  const TCell Moved = Sheet->GetCellAt(3, 4);
  EXPECT_EQ(Moved.Value.Formula, "=B4*2");
  EXPECT_FALSE(Moved.HasCachedValue);
  EXPECT_FALSE(Sheet->HasCell({3, 2}));
  EXPECT_TRUE(Book.Modified());

  Book.UndoManager().Undo();  // one step brings everything back
  EXPECT_EQ(Column(2, 1, 5), (Texts{"Tag", "a", "b", "c", "d"}));
  EXPECT_EQ(Sheet->GetCellAt(3, 2).Value.Formula, "=B2*2");
  EXPECT_FALSE(Book.UndoManager().CanUndo());

  // Already in order, a single header row, no rows at all: nothing recorded.
  TabloraSortRange(&Book, Sheet, "B2:B2", {{1, true}}, false);
  TabloraSortRange(&Book, Sheet, "A1:C1", {{1, true}}, true);
  TabloraSortRange(&Book, Sheet, "nonsense", {{1, true}}, true);
  EXPECT_FALSE(Book.UndoManager().CanUndo());
}

TEST_F(AuthoringWorkbookTest, SortOfWholeColumnsKeepsDataAtTheTop) {
  PutColumn(1, 1, {"3", "1", "2"});
  PutColumn(3, 1, {"c", "a", "b"});
  TabloraSortRange(&Book, Sheet, "A:C", {{1, true}}, false);
  EXPECT_EQ(Column(1, 1, 3), (Texts{"1", "2", "3"}));
  EXPECT_EQ(Column(3, 1, 3), (Texts{"a", "b", "c"}));
  EXPECT_EQ(Sheet->Cells().Count(), 6u);

  TWorksheet Outside("Outside");
  EXPECT_EQ(RaisedBy([&] { TabloraSortRange(&Book, &Outside, "A1:A3", {{1, true}}, false); }),
            "SortRange: sheet not in workbook");
}

TEST_F(AuthoringWorkbookTest, NamesAndStyles) {
  const TWorkbookNamesFacade N = Names(&Book);
  N.Define(" Sales ", "Sheet1!$A$1:$A$3");
  EXPECT_FALSE(Book.Modified());
  std::string Formula = "stale";
  EXPECT_TRUE(N.TryGet("sales", Formula));
  EXPECT_EQ(Formula, "=Sheet1!$A$1:$A$3");
  N.Delete("$sales");
  EXPECT_TRUE(Book.Modified());
  EXPECT_FALSE(N.TryGet("SALES", Formula));
  EXPECT_EQ(Formula, "");
  N.Delete("never");  // no error

  TCellFormat Bold;
  Bold.Font.Bold = true;
  const TWorkbookStylesFacade St = Styles(&Book);
  const int32_t A = St.Add(Bold);
  const int32_t B = St.Add(Bold);
  EXPECT_NE(A, B);
  EXPECT_TRUE(St.Resolve(B).Font.Bold);
}

}  // namespace
}  // namespace Tablora
