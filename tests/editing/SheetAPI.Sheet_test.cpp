#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

class AuthoringSheetTest : public ::testing::Test {
 protected:
  TWorkbook Book;
  TAuthoringSheet S = UseActiveSheet(&Book);

  TWorksheet& Sheet() { return *S.FSheet; }
  void Put(const char* A1, const TCellValue& V) {
    TCell C;
    C.Value = V;
    Sheet().SetCell(TCellAddress::FromA1(A1), C);
  }
  void Put(const char* A1, double N) { Put(A1, TCellValue::FromNumber(N)); }
  void Put(const char* A1, const char* T) { Put(A1, TCellValue::FromText(T)); }
  // Undo steps taken back until none is left.
  int UndoAll() {
    int Steps = 0;
    for (; Book.UndoManager().CanUndo(); ++Steps) Book.UndoManager().Undo();
    return Steps;
  }
};

TEST_F(AuthoringSheetTest, ConstructionAndLookups) {
  EXPECT_EQ(RaisedBy([&] { TAuthoringSheet::Create(&Book, nullptr); }), "AuthoringSheet: missing workbook/sheet");
  EXPECT_EQ(RaisedBy([&] { UseSheet(&Book, 3); }), "AuthoringSheet: missing workbook/sheet");
  EXPECT_EQ(RaisedBy([&] { UseSheet(&Book, "Nope"); }), "Sheet not found: Nope");
  TWorksheet* Second = AddWorksheet(&Book, "Data");
  EXPECT_EQ(Book.ActiveSheetIndex(), 0);
  EXPECT_EQ(UseSheet(&Book, "data").FSheet, Second);
  EXPECT_EQ(UseSheet(&Book, 1).FSheet, Second);
  EXPECT_EQ(TabloraSheetIndexOf(&Book, Second), 1);
  TWorksheet Outside("Outside");
  EXPECT_EQ(TabloraSheetIndexOf(&Book, &Outside), -1);
  EXPECT_EQ(TabloraSheetIndexOf(nullptr, Second), -1);

  Cell(Second, "b2").SetAsNumber(4);
  EXPECT_EQ(Range(Second, "B2:C3").GetValue(), TSheetVariant(4.0));
  EXPECT_EQ(RaisedBy([&] { Cell(Second, "XFE1"); }), "Invalid cell address: XFE1");
}

TEST_F(AuthoringSheetTest, TablesTakeTheNextFreeNumber) {
  S.AddTable("", "A1:B3", true, false);
  S.AddTable("", "D1:E3", false, true);
  EXPECT_FALSE(Sheet().AutoFilter().IsEnabled());  // no header row: the filter is untouched
  TSheetTable* Third = S.AddTable("  ", "G1:H3", true, true);
  EXPECT_EQ(Third->FName, "Table3");
  EXPECT_TRUE(Sheet().AutoFilter().IsEnabled());
  EXPECT_EQ(Sheet().AutoFilter().Range(), TCellRange::Create(7, 1, 8, 3));
  EXPECT_EQ(RaisedBy([&] { S.AddTable("table3", "J1:K2"); }), "Table name already exists: table3");
  EXPECT_EQ(Sheet().Tables().Count(), 3);

  S.DeleteTable("TABLE1");
  EXPECT_EQ(Sheet().Tables().Count(), 2);
  EXPECT_EQ(RaisedBy([&] { S.DeleteTable("Table1"); }), "Table not found: Table1");
}

TEST_F(AuthoringSheetTest, MaterializeTurnsSpillOrCellIntoLiterals) {
  TCell F;
  F.Value = TCellValue::FromFormula("=SEQUENCE(2,2)");
  Sheet().SetCell({2, 2}, F);
  Sheet().Spills().SetSpill(2, 2, 2, 2,
                            {TCellValue::FromText("h1"), TCellValue::FromText("h2"), TCellValue::FromNumber(3),
                             TCellValue::FromNumber(4)});
  TSheetTable* T = S.MaterializeSpillAsTable("B2", "", true);
  EXPECT_EQ(T->FName, "Import_B2");
  EXPECT_EQ(T->FRef, TCellRange::Create(2, 2, 3, 3));
  EXPECT_EQ(T->FColumnNames, (std::vector<std::string>{"h1", "h2"}));
  EXPECT_TRUE(Sheet().Spills().Empty());
  EXPECT_EQ(Sheet().GetCellAt(2, 2).Value.Kind, TCellValueKind::cvkText);
  EXPECT_EQ(Sheet().GetCellAt(3, 3).Value.Number, 4);

  // A cell without a spill keeps its result; a formula without one is empty.
  TCell G;
  G.Value = TCellValue::FromFormula("=1+1");
  G.SetCachedResult(TCellValue::FromNumber(2));
  Sheet().SetCell({6, 1}, G);
  TSheetTable* One = S.MaterializeSpillAsTable("F1", "", false);
  EXPECT_EQ(One->FName, "Import_F1");
  EXPECT_EQ(Sheet().GetCellAt(6, 1).Value.Kind, TCellValueKind::cvkNumber);
  EXPECT_FALSE(Sheet().GetCellAt(6, 1).HasCachedValue);
  // The same name again replaces the table.
  S.MaterializeSpillAsTable("F1", "import_f1", false);
  EXPECT_EQ(Sheet().Tables().Count(), 2);
}

TEST_F(AuthoringSheetTest, ShapesInkAndPictureCounts) {
  TSheetDrawing* Ink = S.AddInkFromInkML(TBytes{'<', 'i', '>'}, "C3", 0, 10);
  TSheetDrawing* Pic = S.AddPictureFromBytes(TBytes{1, 2, 3}, "", "B2");
  TSheetDrawing* Shape = S.AddShape("", "nonsense", 20, 10, 0x0000FF);
  EXPECT_EQ(Ink->FName, "Ink 1");
  EXPECT_EQ(Ink->FAnchor.ExtCxEmu, PixelsToEmu(1, 96));
  EXPECT_EQ(Shape->FName, "Shape 3");
  EXPECT_EQ(Shape->FPresetGeom, "rect");
  EXPECT_EQ(Shape->FFillColor, 0x0000FFu);  // a canvas colour: red
  EXPECT_EQ(Shape->FLineColor, 0u);
  EXPECT_EQ(Shape->FAnchor.FromCol, 1);  // an anchor that names no cell gives A1
  EXPECT_EQ(Shape->FAnchor.FromRow, 1);
  EXPECT_EQ(S.PictureCount(), 2);
  EXPECT_EQ(S.GetPicture(0), Ink);
  EXPECT_EQ(S.GetPicture(2), nullptr);
  EXPECT_EQ(S.ChartCount(), 0);

  S.DeletePicture(0);  // the ink, as one undo step
  EXPECT_EQ(S.PictureCount(), 1);
  EXPECT_EQ(S.GetPicture(0), Pic);
  Book.UndoManager().Undo();
  EXPECT_EQ(S.GetPicture(0), Ink);

  TWorksheet Outside("Outside");
  const TAuthoringSheet Away = TAuthoringSheet::Create(&Book, &Outside);
  EXPECT_EQ(RaisedBy([&] { Away.AddShape("ellipse", "A1", 5, 5); }), "AddShape: sheet not in workbook");
  EXPECT_EQ(RaisedBy([&] { Away.AddInkFromInkML({}, "A1", 5, 5); }), "AddInk: sheet not in workbook");
  EXPECT_EQ(Outside.Drawings().Count(), 0);
}

TEST_F(AuthoringSheetTest, PicturesFromFilesReadOnlyRegularFiles) {
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "tablora_sheetapi_pictures";
  std::filesystem::create_directories(Dir);
  const std::string Jpeg = (Dir / "photo.JPG").string();
  std::ofstream(Jpeg, std::ios::binary) << "\xFF\xD8\xFF";
  TSheetDrawing* D = S.AddPictureFromFile(Jpeg, "D4");
  EXPECT_EQ(D->FContentType, "image/jpeg");
  EXPECT_EQ(D->FImageBytes.size(), 3u);
  EXPECT_EQ(D->FAnchor.FromCol, 4);

  for (const std::string& Name : {Dir.string(), std::string("/dev/zero"), (Dir / "missing.png").string()})
    EXPECT_EQ(RaisedBy([&] { S.AddPictureFromFile(Name, "A1"); }), "File not found: " + Name);
  const std::string Empty = (Dir / "empty.gif").string();
  std::ofstream(Empty, std::ios::binary).flush();
  EXPECT_EQ(RaisedBy([&] { S.AddPictureFromFile(Empty, "A1"); }), "AddPicture: empty image data");
  std::filesystem::remove_all(Dir);
  EXPECT_EQ(Sheet().Drawings().Count(), 1);
}

TEST_F(AuthoringSheetTest, PivotTablesSlicersAndConnections) {
  Put("A1", "Region");
  Put("B1", "Amount");
  Put("A2", "East");
  Put("B2", 5.0);
  Put("A3", "West");
  Put("B3", 7.0);
  TPivotTable* P = S.AddPivotTable("", "A1:B3", "E1");
  EXPECT_EQ(P->Name(), "PivotTable1");
  EXPECT_EQ(RaisedBy([&] { S.AddPivotTable("pivottable1", "A1:B3", "H1"); }),
            "PivotTable name already exists: pivottable1");
  EXPECT_EQ(RaisedBy([&] { S.AddPivotChart("PivotTable1"); }), "Refresh the PivotTable before adding a PivotChart");
  EXPECT_EQ(RaisedBy([&] { S.AddPivotChart("Other"); }), "PivotTable not found: Other");

  EXPECT_EQ(RaisedBy([&] { S.AddSlicer("", "PivotTable1", "Nope", "J1"); }), "Field not found: Nope");
  TSheetSlicer* Timeline = S.AddTimeline("", "PivotTable1", "region", "J1");
  EXPECT_EQ(Timeline->FName, "Timeline1");
  EXPECT_EQ(Timeline->FKind, TSlicerKind::skTimeline);
  EXPECT_EQ(Timeline->FPivotNames, (std::vector<std::string>{"PivotTable1"}));
  EXPECT_EQ(S.AddSlicer("", "PivotTable1", "Region", "L1")->FName, "Slicer2");
  S.ToggleSlicerItem("timeline1", "East");
  EXPECT_TRUE(Timeline->IsItemSelected("East"));
  S.ClearSlicerSelection("Timeline1");
  EXPECT_TRUE(Timeline->FSelected.empty());
  EXPECT_EQ(RaisedBy([&] { S.ClearSlicerSelection("x"); }), "Slicer not found: x");

  P->AddField(TPivotFieldRef::Create(0, TPivotFieldRole::pfrRow, TPivotAgg::paSum));
  P->AddField(TPivotFieldRef::Create(1, TPivotFieldRole::pfrValue, TPivotAgg::paSum));
  S.RefreshPivotTable("pivottable1");
  TSheetDrawing* Chart = S.AddPivotChart("PivotTable1", "H10");
  EXPECT_EQ(Chart->FName, "PivotTable1 Chart");
  EXPECT_EQ(Chart->FLinkedPivotName, "PivotTable1");
  ASSERT_EQ(Chart->FSeries.size(), 1u);
  const TCellRange Body = P->LastBody();
  EXPECT_EQ(Chart->FSeries[0].CategoriesFormula,
            "Sheet1!" + TCellRange::Create(Body.StartCol, Body.StartRow + 1, Body.StartCol, Body.EndRow).ToA1());

  S.SetPivotFieldShowAs("PivotTable1", 0, TPivotShowAs::psaPercentOfGrand);
  EXPECT_EQ(P->Fields()[1].ShowAs, TPivotShowAs::psaPercentOfGrand);
  EXPECT_EQ(RaisedBy([&] { S.SetPivotFieldShowAs("PivotTable1", 1, TPivotShowAs::psaRank); }),
            "Value field index out of range");
  S.AddPivotCalculatedField("PivotTable1", "Twice", "=Amount*2");
  EXPECT_EQ(P->CalcFields().size(), 1u);

  TOlapConnection* Conn = S.AddOlapConnection("");
  EXPECT_EQ(Conn->Id(), "Conn1");
  Book.ClearModified();
  EXPECT_EQ(S.AddOlapConnection(" Conn1 "), Conn);
  EXPECT_FALSE(Book.Modified());
  EXPECT_EQ(RaisedBy([&] { S.AddPivotTableOlap("", "Missing", "A20"); }), "OLAP connection not found: Missing");
  const int32_t Caches = Book.PivotCaches().Count();
  EXPECT_EQ(S.AddPivotTableOlap("", "Conn1", "A20")->Name(), "PivotTable2");
  EXPECT_EQ(Book.PivotCaches().Count(), Caches + 1);
  EXPECT_EQ(S.AddPivotTableMulti("", {"A1:B3"}, "A30")->Name(), "PivotTable3");

  S.DeletePivotTable("PIVOTTABLE2");
  EXPECT_EQ(Sheet().PivotTables().Count(), 2);
  EXPECT_EQ(Book.PivotCaches().Count(), Caches + 2);  // the caches stay
  EXPECT_EQ(RaisedBy([&] { S.DeletePivotTable("PivotTable2"); }), "PivotTable not found: PivotTable2");
}

TEST_F(AuthoringSheetTest, RulesClearOnlyWhatTheyMeet) {
  S.AddConditionalFormat("A1:A5", TCfOperator::cfoGreaterThan, "3");
  const TConditionalFormatRule Rule = Sheet().ConditionalFormats().GetRule(0);
  EXPECT_TRUE(Rule.StopIfTrue);
  EXPECT_TRUE(Rule.HasFill);
  EXPECT_EQ(Rule.Fill.ForegroundColor.ARGB, 0xFFFFFF00u);
  S.AddConditionalFormat("Z100", TCfOperator::cfoEqual, "1", "", clDefault, 0xFF0000, true);
  EXPECT_FALSE(Sheet().ConditionalFormats().GetRule(1).HasFill);
  EXPECT_EQ(Sheet().ConditionalFormats().GetRule(1).FontColor.ARGB, 0xFFFF0000u);

  S.AddListValidation("A1:A2", "a,b", "Pick one");
  S.AddWholeValidation("Z100", TDataValidationOperator::dvoBetween, "1", "9");
  const TDataValidationRule List = Sheet().Validations().GetRule(0);
  EXPECT_TRUE(List.ShowInputMessage);
  EXPECT_FALSE(List.ShowErrorMessage);
  EXPECT_TRUE(Sheet().Validations().GetRule(1).ShowErrorMessage);

  S.ClearValidations("A1:A2");
  ASSERT_EQ(Sheet().Validations().Count(), 1);
  EXPECT_EQ(Sheet().Validations().GetRule(0).Ranges[0], TCellRange::Create(26, 100, 26, 100));
  S.ClearConditionalFormats("A2");
  EXPECT_EQ(Sheet().ConditionalFormats().Count(), 1);
  S.ClearValidations(" ");
  S.ClearConditionalFormats("");
  EXPECT_EQ(Sheet().Validations().Count(), 0);
  EXPECT_EQ(Sheet().ConditionalFormats().Count(), 0);
}

TEST_F(AuthoringSheetTest, LinksCommentsViewAndSizes) {
  S.SetHyperlink("B2", "https://example.com/a b");
  std::string Target = "stale";
  EXPECT_TRUE(S.TryGetHyperlink("b2", Target));
  EXPECT_EQ(Target, "https://example.com/a b");
  S.ClearHyperlink("B2");
  EXPECT_FALSE(S.TryGetHyperlink("B2", Target));
  EXPECT_EQ(Target, "");
  S.SetComment("C3", "note", "me");
  EXPECT_TRUE(Sheet().Comments().HasComment(3, 3));
  S.ClearComment("C3");
  EXPECT_FALSE(Sheet().Comments().HasComment(3, 3));

  S.SetZoom(5);
  EXPECT_EQ(Sheet().Zoom(), 10);
  S.SetZoom(1000);
  EXPECT_EQ(Sheet().Zoom(), 400);
  S.Freeze(-1, 2);
  EXPECT_EQ(Sheet().FrozenRows(), 0);
  EXPECT_EQ(Sheet().FrozenCols(), 2);
  EXPECT_EQ(RaisedBy([&] { S.Hide(); }), "Cannot hide the only visible worksheet");
  AddWorksheet(&Book, "Two");
  S.Hide(true);
  EXPECT_EQ(S.Visibility(), TSheetVisibility::svVeryHidden);
  S.Unhide();
  EXPECT_TRUE(S.IsVisible());
  S.SetPrintArea("B2:A1");
  EXPECT_TRUE(Sheet().PageSetup().FHasPrintArea);
  EXPECT_EQ(Sheet().PageSetup().FPrintArea, TCellRange::Create(1, 1, 2, 2));

  S.HideRows(5, 3, true);
  EXPECT_TRUE(Sheet().Sizing().HiddenRows().empty());
  S.HideRows(3, 5, true);
  EXPECT_EQ(Sheet().Sizing().HiddenRows().size(), 3u);
  S.HideColumns(-2000000000, 2000000000, true);  // limited to the grid, at once
  EXPECT_EQ(Sheet().Sizing().HiddenCols().size(), static_cast<size_t>(MaxColumns));
  S.SetColWidthChars(2, 3, 20);
  EXPECT_EQ(S.GetColWidthChars(3), 20);
  S.SetRowHeightPt(7, 7, 30);
  EXPECT_EQ(S.GetRowHeightPt(7), 30);

  Put("A1", 1.0);
  S.InsertRows(1, 2);
  EXPECT_EQ(Sheet().GetCellAt(1, 3).Value.Number, 1);
  S.DeleteColumns(1, 1);
  EXPECT_FALSE(Sheet().HasCell({1, 3}));
  EXPECT_FALSE(Book.UndoManager().CanUndo());
}

}  // namespace
}  // namespace Tablora
