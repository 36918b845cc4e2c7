#include "core/editing/UndoCommands.h"

#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
}  // namespace Tablora
