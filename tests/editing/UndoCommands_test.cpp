#include "core/editing/UndoCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SheetFixture.h"

namespace Tablora {
namespace {

using TestSupport::SameCell;

TCell NumberCell(double Number) {
  TCell C;
  C.Value = TCellValue::FromNumber(Number);
  return C;
}

// A cell with every field set, so that a restore that drops any of them shows.
TCell RichCell() {
  TCell C;
  C.Value = TCellValue::FromFormula("=B1*2");
  C.StyleIndex = 3;
  C.MutableFormatOverride().NumberFormat = "0.00";
  C.MutableFormatOverride().Font.Bold = true;
  C.HasFormatOverride = true;
  C.SetRichText({{"B", TCellFontInfo::Default()}});
  C.SetCachedResult(TCellValue::FromNumber(8));
  return C;
}

// The sheet's own change events, seen through the handler the workbook set,
// and the workbook's modified events.
struct TRoad {
  TWorkbook Book;
  std::vector<TCellAddress> SheetEvents;
  int Modified = 0;
  int HistoryChanged = 0;

  TRoad() {
    TWorksheet* Sheet = Book.GetSheet(0);
    TWorksheetChangeEvent Workbooks = Sheet->OnChange();
    Sheet->SetOnChange(
        [this, Workbooks](TObject* Sender, const TCellAddress& A, const TCell& Old, const TCell& New) {
          SheetEvents.push_back(A);
          Workbooks(Sender, A, Old, New);
        });
    Book.SetOnModified([this](TObject*) { ++Modified; });
    Book.UndoManager().SetOnChanged([this](TObject*) { ++HistoryChanged; });
  }
  TWorksheet& Sheet() { return *Book.GetSheet(0); }
};

TEST(UndoCommands, TypedEditThroughTheUndoManager) {
  TRoad R;
  const TCellAddress A1{1, 1};
  const TCell Old = RichCell();
  R.Sheet().SetCell(A1, Old);
  R.SheetEvents.clear();
  R.Modified = 0;

  // What the grid builds from the typed "42": the old cell with a number and
  // no cached result.
  TCell New = R.Sheet().GetCell(A1);
  New.Value = TCellValue::FromNumber(42);
  New.ClearCachedResult();
  R.Book.UndoManager().ExecuteCommand(
      std::make_shared<TCellEditCommand>(&R.Book, R.Book.ActiveSheetIndex(), A1, R.Sheet().GetCell(A1), New));

  EXPECT_TRUE(R.Sheet().Cells().ContainsKey("A1"));
  EXPECT_TRUE(SameCell(New, R.Sheet().GetCell(A1)));
  EXPECT_EQ(R.SheetEvents, std::vector<TCellAddress>{A1});
  EXPECT_EQ(R.Modified, 1);
  EXPECT_EQ(R.HistoryChanged, 1);
  EXPECT_TRUE(R.Book.UndoManager().CanUndo());

  R.Book.UndoManager().Undo();
  EXPECT_TRUE(SameCell(Old, R.Sheet().GetCell(A1))) << "style, own format, runs and result all come back";
  R.Book.UndoManager().Redo();
  EXPECT_TRUE(SameCell(New, R.Sheet().GetCell(A1)));
  EXPECT_EQ(R.SheetEvents.size(), 3u);
  EXPECT_EQ(R.Modified, 3);
  EXPECT_EQ(R.HistoryChanged, 3);
}

TEST(UndoCommands, HistoryDropsItsOldestEditBeyondTheLimit) {
  TWorkbook Book;
  Book.UndoManager().SetMaxLevels(2);
  TWorksheet& Sheet = *Book.ActiveSheet();
  const TCellAddress A{2, 2};
  for (double V : {1.0, 2.0, 3.0}) {
    Book.UndoManager().ExecuteCommand(
        std::make_shared<TCellEditCommand>(&Book, 0, A, Sheet.GetCell(A), NumberCell(V)));
  }
  Book.UndoManager().Undo();
  Book.UndoManager().Undo();
  EXPECT_FALSE(Book.UndoManager().CanUndo());
  EXPECT_EQ(Sheet.GetCell(A).Value.Number, 1) << "the first edit is out of reach";
}

TEST(UndoCommands, EditOfACellThatDidNotExist) {
  TWorkbook Book;
  TWorksheet& Sheet = *Book.ActiveSheet();
  const TCellAddress AB12{28, 12};
  TCellEditCommand Edit(&Book, 0, AB12, Sheet.GetCell(AB12), NumberCell(5));
  EXPECT_EQ(Edit.Description(), "Edit cell AB12");
  Edit.Execute();
  EXPECT_TRUE(Sheet.HasCell(AB12));
  Edit.Undo();
  EXPECT_FALSE(Sheet.HasCell(AB12)) << "undo writes the empty cell, which removes the key";
  Edit.Execute();
  EXPECT_EQ(Sheet.GetCell(AB12).Value.Number, 5);
}

TEST(UndoCommands, CommandsOnASheetIndexThatNamesNoSheet) {
  TWorkbook Book;
  Book.AddSheet("Two");
  int Events = 0;
  for (const auto& S : Book.Sheets())
    S->SetOnChange([&](TObject*, const TCellAddress&, const TCell&, const TCell&) { ++Events; });
  std::vector<std::shared_ptr<IUndoCommand>> Commands = {
      std::make_shared<TCellEditCommand>(&Book, 3, TCellAddress{1, 1}, TCell(), NumberCell(1)),
      std::make_shared<TCellEditCommand>(&Book, -1, TCellAddress{1, 1}, TCell(), NumberCell(1)),
      std::make_shared<TMultiCellEditCommand>(&Book, 2, std::vector<TCellSnapshot>{{{1, 1}, TCell()}},
                                              std::vector<TCellSnapshot>{{{1, 1}, NumberCell(1)}}, "Paste"),
      std::make_shared<TMergeCommand>(&Book, 3, TCellRange::FromA1("A1:B2"), true),
  };
  for (const auto& C : Commands) {
    SCOPED_TRACE(C->Description());
    C->Execute();
    C->Undo();
  }
  EXPECT_EQ(Events, 0);
  for (const auto& S : Book.Sheets()) {
    EXPECT_EQ(S->Cells().Count(), 0u);
    EXPECT_EQ(S->Merges().Count(), 0);
  }
}

TEST(UndoCommands, MultiCellEdit) {
  TWorkbook Book;
  TWorksheet& Sheet = *Book.ActiveSheet();
  Sheet.SetCell({1, 1}, NumberCell(1));
  std::vector<TCellSnapshot> Old = {{{1, 1}, Sheet.GetCell({1, 1})}, {{2, 1}, Sheet.GetCell({2, 1})}};
  // B1 twice: the later snapshot wins.
  std::vector<TCellSnapshot> New = {
      {{1, 1}, NumberCell(10)}, {{2, 1}, NumberCell(20)}, {{2, 1}, NumberCell(21)}};
  TMultiCellEditCommand Paste(&Book, 0, Old, New, "Paste values");
  Old.clear();  // the command keeps its own copy
  New.clear();
  EXPECT_EQ(Paste.Description(), "Paste values");
  Paste.Execute();
  EXPECT_EQ(Sheet.GetCell({1, 1}).Value.Number, 10);
  EXPECT_EQ(Sheet.GetCell({2, 1}).Value.Number, 21);
  Paste.Undo();
  EXPECT_EQ(Sheet.GetCell({1, 1}).Value.Number, 1);
  EXPECT_FALSE(Sheet.HasCell({2, 1}));

  TMultiCellEditCommand Nothing(&Book, 0, {}, {}, "Clear");
  Nothing.Execute();
  Nothing.Undo();
  EXPECT_EQ(Sheet.Cells().Count(), 1u);
}

TEST(UndoCommands, MergeAndUnmerge) {
  TWorkbook Book;
  TWorksheet& Sheet = *Book.ActiveSheet();
  Sheet.SetCell({3, 3}, NumberCell(9));
  TMergeCommand Merge(&Book, 0, TCellRange::FromA1("C3:B2"), true);
  EXPECT_EQ(Merge.Description(), "Merge cells");
  Merge.Execute();
  ASSERT_EQ(Sheet.Merges().Count(), 1);
  EXPECT_EQ(Sheet.Merges().GetItem(0), TMergedRange::Create(2, 2, 3, 3));
  EXPECT_TRUE(Sheet.HasCell({3, 3})) << "merging leaves the cells alone";
  Merge.Undo();
  EXPECT_EQ(Sheet.Merges().Count(), 0);

  Sheet.MergeRange(TCellRange::FromA1("B2:D4"));
  TMergeCommand Unmerge(&Book, 0, TCellRange::FromA1("B2:D4"), false);
  EXPECT_EQ(Unmerge.Description(), "Unmerge cells");
  Unmerge.Execute();
  EXPECT_EQ(Sheet.Merges().Count(), 0);
  Unmerge.Undo();
  ASSERT_EQ(Sheet.Merges().Count(), 1);
  EXPECT_EQ(Sheet.Merges().GetItem(0), TMergedRange::Create(2, 2, 4, 4));
}

TEST(UndoCommands, SheetRemovalOrMoveEndsTheHistory) {
  for (bool Remove : {true, false}) {
    SCOPED_TRACE(Remove ? "remove" : "move");
    TWorkbook Book;
    Book.AddSheet("Two");
    Book.UndoManager().ExecuteCommand(
        std::make_shared<TCellEditCommand>(&Book, 1, TCellAddress{1, 1}, TCell(), NumberCell(1)));
    Book.UndoManager().ExecuteCommand(
        std::make_shared<TCellEditCommand>(&Book, 1, TCellAddress{1, 1}, NumberCell(1), NumberCell(2)));
    Book.UndoManager().Undo();
    if (Remove)
      Book.RemoveSheet(0);
    else
      Book.MoveSheet(1, 0);
    // Replaying would now write into another sheet than the one edited.
    EXPECT_FALSE(Book.UndoManager().CanUndo());
    EXPECT_FALSE(Book.UndoManager().CanRedo());
  }
}

// Everything a row or column edit may touch, as text, so that two states
// compare in one assertion and a difference names itself.
std::vector<std::string> Fingerprint(const TWorkbook& ABook) {
  std::vector<std::string> Out;
  auto Add = [&](std::string ALine) { Out.push_back(std::move(ALine)); };
  for (const auto& [Name, Formula] : ABook.NamedFormulas()) Add("name " + Name + Formula);
  for (int32_t I = 0; I < ABook.SheetCount(); ++I) {
    const TWorksheet& S = *ABook.GetSheet(I);
    const std::string P = S.Name() + " ";
    for (const TCellAddress& A : S.Cells().SortedAddresses()) {
      const TCell C = S.GetCell(A);
      Add(P + "cell " + A.ToA1() + " " + C.Value.ToDisplayString() + " " + C.Value.Formula + " s" +
          std::to_string(C.StyleIndex) +
          (C.HasFormatOverride ? " own " + C.FormatOverride().NumberFormat : "") +
          (C.HasCachedValue ? " cached" : ""));
    }
    Add(P + "used " + std::to_string(S.UsedMaxCol()) + "," + std::to_string(S.UsedMaxRow()));
    Add(P + "frozen " + std::to_string(S.FrozenCols()) + "," + std::to_string(S.FrozenRows()));
    for (const TMergedRange& M : S.Merges().Items()) Add(P + "merge " + M.AsRange().ToA1());
    const TRowColSizing& Z = S.Sizing();
    for (const auto& [K, V] : Z.ColWidths()) Add(P + "width " + std::to_string(K) + "=" + std::to_string(V));
    for (const auto& [K, V] : Z.RowHeights())
      Add(P + "height " + std::to_string(K) + "=" + std::to_string(V));
    for (const auto& [K, V] : Z.AutoRowHeights())
      Add(P + "auto " + std::to_string(K) + "=" + std::to_string(V));
    for (const auto& [K, V] : Z.HiddenCols()) Add(P + "hidden col " + std::to_string(K));
    for (const auto& [K, V] : Z.HiddenRows()) Add(P + "hidden row " + std::to_string(K));
    for (const auto& [K, V] : Z.RowOutlineLevels())
      Add(P + "row level " + std::to_string(K) + "=" + std::to_string(V));
    for (const auto& [K, V] : Z.RowCollapsed()) Add(P + "row collapsed " + std::to_string(K));
    for (const auto& [K, V] : Z.ColOutlineLevels())
      Add(P + "col level " + std::to_string(K) + "=" + std::to_string(V));
    for (const auto& [K, V] : Z.ColCollapsed()) Add(P + "col collapsed " + std::to_string(K));
    Add(P + "summary " + std::to_string(Z.OutlineSummaryBelow()) + std::to_string(Z.OutlineSummaryRight()));
    for (int32_t T = 0; T < S.Tables().Count(); ++T) {
      const TSheetTable& Table = *S.Tables().GetItem(T);
      std::string Line = P + "table " + Table.FName + " " + Table.FRef.ToA1() + " " + Table.FStyleName;
      for (const std::string& C : Table.FColumnNames) Line += " " + C;
      Add(Line);
    }
    for (int32_t R = 0; R < S.Validations().Count(); ++R) {
      const TDataValidationRule Rule = S.Validations().GetRule(R);
      std::string Line = P + "validation " + Rule.Formula1 + " " + Rule.Formula2;
      for (const TCellRange& Rg : Rule.Ranges) Line += " " + Rg.ToA1();
      Add(Line);
    }
    for (int32_t R = 0; R < S.ConditionalFormats().Count(); ++R) {
      const TConditionalFormatRule Rule = S.ConditionalFormats().GetRule(R);
      std::string Line = P + "format " + Rule.Formula1;
      for (const TCellRange& Rg : Rule.Ranges) Line += " " + Rg.ToA1();
      Add(Line);
    }
    for (int32_t R = 0; R < S.Drawings().Count(); ++R) {
      const TSheetDrawing& D = *S.Drawings().GetItem(R);
      std::string Line = P + "drawing " + D.FName + " " +
                         TCellAddress{D.FAnchor.FromCol, D.FAnchor.FromRow}.ToA1() + ":" +
                         TCellAddress{D.FAnchor.ToCol, D.FAnchor.ToRow}.ToA1();
      for (const TSheetChartSeries& Series : D.FSeries) Line += " " + Series.ValuesFormula;
      Add(Line);
    }
    bool Active = false;
    TCellRange Range;
    std::vector<TAutoFilterColumn> Columns;
    S.AutoFilter().CopyState(Active, Range, Columns);
    Add(P + "filter " + std::to_string(Active) + " " + Range.ToA1());
    for (const TAutoFilterColumn& C : Columns)
      Add(P + "criterion " + std::to_string(C.Col) + " " + C.Contains);
    std::vector<std::string> Keys = S.Comments().GetKeys();
    std::sort(Keys.begin(), Keys.end());
    for (const std::string& K : Keys) {
      TCellComment C;
      S.Comments().GetCommentByKey(K, C);
      Add(P + "comment " + K + " " + C.Text);
    }
    std::vector<std::string> Links;
    for (const auto& [K, V] : S.Hyperlinks()) Links.push_back(P + "link " + K + " " + V);
    std::sort(Links.begin(), Links.end());
    Out.insert(Out.end(), Links.begin(), Links.end());
    std::vector<std::string> Spills;
    for (const TSpillRange& R : S.Spills().Ranges()) Spills.push_back(P + "spill " + R.AsRange().ToA1());
    std::sort(Spills.begin(), Spills.end());
    Out.insert(Out.end(), Spills.begin(), Spills.end());
    for (int32_t I2 = 0; I2 < S.Slicers().Count(); ++I2)
      Add(P + "slicer " + S.Slicers().GetItem(I2)->FAnchor.ToA1());
  }
  return Out;
}

// Two sheets: "Data" with a bit of everything around rows and columns 3 to
// 9, "Other" with formulas pointing at Data; a defined name.
void BuildStructuredBook(TWorkbook& ABook) {
  TWorksheet& D = *ABook.GetSheet(0);
  D.SetName("Data");
  TWorksheet& O = *ABook.AddSheet("Other");
  for (int32_t Row = 1; Row <= 12; ++Row)
    for (int32_t Col = 1; Col <= 6; ++Col) {
      TCell C = NumberCell(Row * 100 + Col);
      C.StyleIndex = Col % 3;
      D.SetCell({Col, Row}, C);
    }
  TCell Own = NumberCell(5);
  Own.MutableFormatOverride().NumberFormat = "0.0";
  Own.HasFormatOverride = true;
  D.SetCell({2, 6}, Own);
  TCell Formula;
  Formula.Value = TCellValue::FromFormula("=SUM(A3:A9)+$B$5");
  D.SetCell({8, 2}, Formula);
  Formula.Value = TCellValue::FromFormula("=Data!A5+Data!B2:C8");
  O.SetCell({1, 1}, Formula);
  Formula.Value = TCellValue::FromFormula("=A5");
  O.SetCell({1, 2}, Formula);
  // Spill references, unions and intersections move with the cells they name.
  Formula.Value =
      TCellValue::FromFormula("=ROWS(Data!E4#)+AREAS((Data!A1:A3,Data!C1:C9))+SUM(Data!A1:A9 Data!B2:C2)");
  O.SetCell({1, 3}, Formula);
  ABook.SetNamedFormula("Span", "=Data!$A$4:$C$7");
  D.MergeRange(TCellRange::FromA1("B5:C6"));
  D.Sizing().SetRowHeightPt(5, 30);
  D.Sizing().SetAutoRowHeightPt(7, 22);
  D.Sizing().SetColWidthChars(3, 20);
  D.Sizing().SetRowHidden(8, true);
  D.Sizing().SetColHidden(4, true);
  D.Sizing().SetRowOutlineLevel(6, 1);
  D.Sizing().SetRowOutlineLevel(7, 1);
  D.Sizing().SetRowCollapsed(8, true);
  D.Sizing().SetColOutlineLevel(5, 2);
  D.Sizing().SetOutlineSummaryBelow(false);
  D.SetFrozenRows(6);
  D.SetFrozenCols(4);
  auto Table = std::make_unique<TSheetTable>("T1", TCellRange::FromA1("A3:C9"));
  Table->SetColumnNames({"One", "Two", "Three"});
  Table->FStyleName = "TableStyleMedium2";
  D.Tables().Add(std::move(Table));
  D.AutoFilter().Enable(TCellRange::FromA1("A3:C9"));
  D.AutoFilter().SetColumnContains(2, "5", false);
  D.Comments().SetComment(2, 5, "me", "in the edit");
  D.Comments().SetComment(6, 12, "me", "after it");
  D.SetHyperlink(3, 5, "https://example.com/5");
  D.SetHyperlink(1, 11, "#Other!A1");
  D.Spills().SetSpill(8, 2, 3, 1,
                      {TCellValue::FromNumber(1), TCellValue::FromNumber(2), TCellValue::FromNumber(3)});
  D.Slicers().Add(TSheetSlicer::Create("Sl", TSlicerKind::skSlicer, 0, 0, {5, 6}));
  TDataValidationRule Whole;
  Whole.Ranges = {TCellRange::FromA1("C4:C8")};
  Whole.ValidationType = TDataValidationType::dvtWhole;
  Whole.Formula1 = "=$B$5";
  Whole.Formula2 = "=B9*2";
  D.Validations().AddRule(Whole);
  TConditionalFormatRule Greater;
  Greater.Ranges = {TCellRange::FromA1("B3:B9"), TCellRange::FromA1("E5")};
  Greater.Operator_ = TCfOperator::cfoGreaterThan;
  Greater.Formula1 = "5";
  D.ConditionalFormats().AddRule(Greater);
  auto Chart = std::make_unique<TSheetDrawing>();
  Chart->FKind = TSheetDrawingKind::sdkChart;
  Chart->FName = "Chart";
  Chart->FAnchor.FromCol = 4;
  Chart->FAnchor.FromRow = 4;
  Chart->FAnchor.ToCol = 7;
  Chart->FAnchor.ToRow = 8;
  TSheetChartSeries Series;
  Series.ValuesFormula = "Data!$B$2:$B$9";
  Chart->SetSeries({Series});
  D.Drawings().Add(std::move(Chart));
  auto Picture = std::make_unique<TSheetDrawing>();
  Picture->FKind = TSheetDrawingKind::sdkPicture;
  Picture->FName = "Picture";
  Picture->FAnchor.Kind = TDrawingAnchorKind::dakOneCell;
  Picture->FAnchor.FromCol = 2;
  Picture->FAnchor.FromRow = 5;
  Picture->SetImage(TBytes{1, 2, 3}, "image/png");
  D.Drawings().Add(std::move(Picture));
}

// Each edit as a command: undo, redo and undo again leave every collection
// where the first undo put it, and redo where the edit put it.
TEST(UndoCommands, RowAndColumnEditsUndoAndRedoExactly) {
  struct TCase {
    const char* Name;
    std::function<std::shared_ptr<IUndoCommand>(TWorkbook*)> Make;
    const char* Description;
  };
  const std::vector<TCase> Cases = {
      {"insert two rows at 5",
       [](TWorkbook* B) { return std::make_shared<TRowColShiftCommand>(B, 0, true, false, 5, 2); },
       "Insert rows"},
      {"delete rows 4..6",
       [](TWorkbook* B) { return std::make_shared<TRowColShiftCommand>(B, 0, true, true, 4, 3); },
       "Delete rows"},
      {"insert a column at 2",
       [](TWorkbook* B) { return std::make_shared<TRowColShiftCommand>(B, 0, false, false, 2, 1); },
       "Insert columns"},
      {"delete columns 2..3",
       [](TWorkbook* B) { return std::make_shared<TRowColShiftCommand>(B, 0, false, true, 2, 2); },
       "Delete columns"},
      {"move rows 3..4 before row 10",
       [](TWorkbook* B) { return std::make_shared<TRowColMoveCommand>(B, 0, true, 3, 2, 10); }, "Move rows"},
      {"move column 5 before column 1",
       [](TWorkbook* B) { return std::make_shared<TRowColMoveCommand>(B, 0, false, 5, 1, 1); },
       "Move columns"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWorkbook Book;
    BuildStructuredBook(Book);
    const std::vector<std::string> Before = Fingerprint(Book);
    std::shared_ptr<IUndoCommand> Command = Case.Make(&Book);
    EXPECT_EQ(Command->Description(), Case.Description);
    Book.UndoManager().ExecuteCommand(Command);
    const std::vector<std::string> After = Fingerprint(Book);
    ASSERT_NE(After, Before);
    for (int Round = 0; Round < 3; ++Round) {
      SCOPED_TRACE("round " + std::to_string(Round));
      Book.UndoManager().Undo();
      EXPECT_EQ(Fingerprint(Book), Before);
      Book.UndoManager().Redo();
      EXPECT_EQ(Fingerprint(Book), After);
    }
    Book.UndoManager().Undo();
    EXPECT_EQ(Fingerprint(Book), Before);
  }
}

TEST(UndoCommands, RowAndColumnEditsThatChangeNothing) {
  TWorkbook Book;
  BuildStructuredBook(Book);
  const std::vector<std::string> Before = Fingerprint(Book);
  std::vector<std::shared_ptr<IUndoCommand>> Commands = {
      std::make_shared<TRowColShiftCommand>(&Book, 5, true, false, 1, 1),
      std::make_shared<TRowColShiftCommand>(&Book, 0, true, false, 1, 0),
      std::make_shared<TRowColShiftCommand>(&Book, 0, true, false, 1, MaxRows),  // pushes cells off
      std::make_shared<TRowColMoveCommand>(&Book, 0, true, 2, 2, 3),
      std::make_shared<TRowColMoveCommand>(&Book, -1, false, 2, 2, 9),
  };
  for (const auto& Command : Commands) {
    SCOPED_TRACE(Command->Description());
    Command->Execute();
    EXPECT_EQ(Fingerprint(Book), Before);
    Command->Undo();
    EXPECT_EQ(Fingerprint(Book), Before);
  }
}

TEST(UndoCommands, UndoOfARowEditPutsTheNamesBack) {
  TWorkbook Book;
  BuildStructuredBook(Book);
  auto Command = std::make_shared<TRowColShiftCommand>(&Book, 0, true, true, 1, 2);
  Book.UndoManager().ExecuteCommand(Command);
  Book.SetNamedFormula("Later", "=1");
  TCell Added = NumberCell(1);
  Book.GetSheet(1)->SetCell({9, 9}, Added);
  Book.UndoManager().Undo();
  std::string Formula;
  EXPECT_FALSE(Book.FindNamedFormula("Later", Formula));
  EXPECT_TRUE(Book.FindNamedFormula("Span", Formula));
  EXPECT_EQ(Formula, "=Data!$A$4:$C$7");
  EXPECT_EQ(Book.GetSheet(1)->GetCell({1, 1}).Value.Formula, "=Data!A5+Data!B2:C8");
  EXPECT_TRUE(Book.GetSheet(1)->HasCell({9, 9})) << "cells of other sheets stay";
}

TEST(UndoCommands, ResizeCommands) {
  TWorkbook Book;
  TRowColSizing& Sizing = Book.GetSheet(0)->Sizing();
  Sizing.SetAutoRowHeightPt(5, 20);

  TColResizeCommand Column(&Book, 0, 2, Sizing.GetColWidthChars(2), 30);
  EXPECT_EQ(Column.Description(), "Resize column");
  Column.Execute();
  EXPECT_DOUBLE_EQ(Sizing.GetColWidthChars(2), 30);
  Column.Undo();
  EXPECT_DOUBLE_EQ(Sizing.GetColWidthChars(2), 8.43);
  EXPECT_EQ(Sizing.ColWidths().count(2), 1u) << "the old width is stored as an explicit one";

  Sizing.SetColWidthChars(4, 20);
  TColResizeCommand Explicit(&Book, 0, 4, 20, 30);
  for (int Round = 0; Round < 3; ++Round) {
    Explicit.Execute();
    EXPECT_DOUBLE_EQ(Sizing.GetColWidthChars(4), 30);
    Explicit.Undo();
    EXPECT_DOUBLE_EQ(Sizing.GetColWidthChars(4), 20);
  }

  TColResizeCommand Several(&Book, 0, {2, 3, 4}, {1, 2, 3}, {4, 5});  // one width short
  EXPECT_EQ(Several.Description(), "Resize columns");
  Several.Execute();
  EXPECT_DOUBLE_EQ(Sizing.GetColWidthChars(3), 5);
  EXPECT_DOUBLE_EQ(Sizing.GetColWidthChars(4), 20) << "a column without widths is left alone";

  TRowResizeCommand Row(&Book, 0, 5, Sizing.GetRowHeightPt(5), 30);
  EXPECT_EQ(Row.Description(), "Resize row");
  Row.Execute();
  EXPECT_DOUBLE_EQ(Sizing.GetRowHeightPt(5), 30);
  Row.Undo();
  EXPECT_DOUBLE_EQ(Sizing.GetRowHeightPt(5), 20);
  EXPECT_TRUE(Sizing.HasCustomRowHeight(5));
  EXPECT_EQ(Sizing.AutoRowHeights().count(5), 0u);

  TRowResizeCommand Elsewhere(&Book, 3, 5, 20, 40);
  Elsewhere.Execute();
  EXPECT_DOUBLE_EQ(Sizing.GetRowHeightPt(5), 20);
}

}  // namespace
}  // namespace Tablora
