#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/editing/UndoCommands.h"
#include "core/model/Drawing.h"
#include "core/model/Slicer.h"
#include "core/model/Workbook.h"
#include "core/pivot/Pivot.h"

namespace Tablora {
namespace {

class DrawingCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    Book.NewWorkbook();
    for (const char* Name : {"one", "two", "three"}) {
      auto D = std::make_unique<TSheetDrawing>();
      D->FKind = TSheetDrawingKind::sdkChart;
      D->FName = Name;
      Sheet()->Drawings().Add(std::move(D));
    }
    Book.ClearModified();
  }
  TWorksheet* Sheet() { return Book.GetSheet(0); }
  std::vector<std::string> DrawingNames() {
    std::vector<std::string> Out;
    for (int32_t I = 0; I < Sheet()->Drawings().Count(); ++I) Out.push_back(Sheet()->Drawings().GetItem(I)->FName);
    return Out;
  }
  void Run(std::shared_ptr<IUndoCommand> C) { Book.UndoManager().ExecuteCommand(std::move(C)); }

  TWorkbook Book;
};

using Names = std::vector<std::string>;

TEST_F(DrawingCommands, DeleteAndUndoKeepThePlace) {
  {
    auto Delete = std::make_shared<TDrawingDeleteCommand>(&Book, 0, 1);
    Delete->Execute();
    EXPECT_EQ(DrawingNames(), (Names{"one", "three"}));
    EXPECT_TRUE(Delete->OwnsDrawing());
    EXPECT_TRUE(Book.Modified());
    Delete->Undo();
    EXPECT_EQ(DrawingNames(), (Names{"one", "two", "three"}));
    EXPECT_FALSE(Delete->OwnsDrawing());
  }  // freed after undo: the drawing stays in the list
  EXPECT_EQ(Sheet()->Drawings().GetItem(1)->FName, "two");
  {
    TDrawingDeleteCommand Delete(&Book, 0, 2);
    Delete.Execute();
  }  // freed after execute: the drawing goes with it (the sanitizer sees a leak otherwise)
  EXPECT_EQ(DrawingNames(), (Names{"one", "two"}));
}

TEST_F(DrawingCommands, AddFindsItsOwnDrawingAfterTheListChanged) {
  auto Chart = std::make_unique<TSheetDrawing>();
  Chart->FName = "new";
  auto Add = std::make_shared<TDrawingAddCommand>(&Book, 0, std::move(Chart));
  Run(Add);
  EXPECT_EQ(Add->DrawingIndex(), 3);

  // A row insertion and its undo re-create every drawing from a snapshot.
  Run(std::make_shared<TRowColShiftCommand>(&Book, 0, true, false, 1, 1));
  Book.UndoManager().Undo();
  // A drawing removed behind the history's back moves the new one to index 2.
  Sheet()->Drawings().Delete(0);
  Book.UndoManager().Undo();
  EXPECT_EQ(DrawingNames(), (Names{"two", "three"}));
  EXPECT_TRUE(Add->OwnsDrawing());
  Book.UndoManager().Redo();
  EXPECT_EQ(DrawingNames(), (Names{"two", "three", "new"}));
}

TEST_F(DrawingCommands, GoneDrawingsAndBadIndexesChangeNothing) {
  TSheetDrawing* Two = Sheet()->Drawings().GetItem(1);
  TDrawingTitleCommand Title(&Book, 0, 1, "", "T", "two", "2");
  Sheet()->Drawings().Delete(1);
  Title.Execute();
  EXPECT_EQ(DrawingNames(), (Names{"one", "three"}));
  (void)Two;

  Book.ClearModified();
  TDrawingAnchorCommand Anchor(&Book, 0, 9, {}, {}, false);
  TDrawingLegendCommand Legend(&Book, 5, 0, TSheetChartLegendPos::clpBottom, TSheetChartLegendPos::clpTop, true,
                               true);
  TDrawingDeleteCommand Delete(nullptr, 0, 0);
  TSlicerSelectionCommand Slicer(&Book, 0, "none", {}, {"x"});
  TPivotFilterCommand Pivot(&Book, 0, "none", 0, {}, {});
  for (IUndoCommand* C : std::initializer_list<IUndoCommand*>{&Anchor, &Legend, &Delete, &Slicer, &Pivot}) {
    C->Execute();
    C->Undo();
  }
  EXPECT_FALSE(Book.Modified());
}

TEST_F(DrawingCommands, ValueCommands) {
  TDrawingLegendCommand Move(&Book, 0, 0, TSheetChartLegendPos::clpBottom, TSheetChartLegendPos::clpTop, true,
                             true);
  TDrawingLegendCommand Toggle(&Book, 0, 0, TSheetChartLegendPos::clpBottom, TSheetChartLegendPos::clpBottom, true,
                               false);
  EXPECT_EQ(Move.Description(), "Move legend");
  EXPECT_EQ(Toggle.Description(), "Toggle legend");
  Toggle.Execute();
  EXPECT_FALSE(Sheet()->Drawings().GetItem(0)->FShowLegend);
  Toggle.Undo();
  EXPECT_TRUE(Sheet()->Drawings().GetItem(0)->FShowLegend);

  TDrawingAnchor To;
  To.FromCol = 4;
  TDrawingAnchorCommand Resize(&Book, 0, 2, Sheet()->Drawings().GetItem(2)->FAnchor, To, true);
  EXPECT_EQ(Resize.Description(), "Resize drawing");
  Resize.Execute();
  EXPECT_EQ(Sheet()->Drawings().GetItem(2)->FAnchor.FromCol, 4);

  TSheetChartSeries S;
  S.Title = "s";
  TDrawingChartCommand Chart(&Book, 0, 0, TSheetChartType::sctUnknown, TSheetChartType::sctUnknown, false, true,
                             false, true, {}, {S});
  Chart.Execute();
  const TSheetDrawing* D = Sheet()->Drawings().GetItem(0);
  EXPECT_TRUE(D->FChartIs3D && D->FStacked);
  ASSERT_EQ(D->FSeries.size(), 1u);
  Chart.Undo();
  EXPECT_TRUE(D->FSeries.empty());

  using TState = TPivotFilterCommand::TState;
  EXPECT_EQ(TPivotFilterCommand(&Book, 0, "P", 0, TState{true, {"a"}}, TState{true, {"b"}}).Description(),
            "Pivot sort");
  EXPECT_EQ(TPivotFilterCommand(&Book, 0, "P", 0, TState{false, {}}, TState{true, {"b"}}).Description(),
            "Pivot filter");
}

// Source A1:B4 on sheet 1; a pivot on sheet 0 and one on sheet 1, both over
// the same cache; a slicer on sheet 0 names both.
TEST(SlicerAndPivotCommands, RefreshTheTablesOfTheirSheet) {
  TWorkbook Book;
  Book.NewWorkbook();
  TWorksheet* Out = Book.GetSheet(0);
  TWorksheet* Src = Book.AddSheet("Data");
  const char* Rows[][2] = {{"Region", "Sales"}, {"East", "1"}, {"West", "2"}, {"East", "4"}};
  for (int32_t R = 0; R < 4; ++R)
    for (int32_t C = 0; C < 2; ++C) {
      TCell Cell;
      Cell.Value = R > 0 && C == 1 ? TCellValue::FromNumber(std::stod(Rows[R][C])) : TCellValue::FromText(Rows[R][C]);
      Src->SetCell({C + 1, R + 1}, Cell);
    }
  TPivotCache* Cache = Book.PivotCaches().AddNew();
  Cache->SetSourceSheet("Data");
  Cache->SetSourceRange(TCellRange::FromA1("A1:B4"));
  for (TWorksheet* S : {Out, Src}) {
    auto T = std::make_unique<TPivotTable>("P", Cache->Id(), TCellAddress::FromA1("E1"));
    T->AddField(TPivotFieldRef::Create(0, TPivotFieldRole::pfrRow, TPivotAgg::paSum));
    T->AddField(TPivotFieldRef::Create(1, TPivotFieldRole::pfrValue, TPivotAgg::paSum));
    TPivotEngine::Refresh(&Book, S, T.get());
    S->PivotTables().Add(std::move(T));
  }
  auto Slicer = TSheetSlicer::Create("Region", TSlicerKind::skSlicer, Cache->Id(), 0, {1, 1});
  Slicer->FPivotNames = {"P"};
  Out->Slicers().Add(std::move(Slicer));
  auto Total = [](TWorksheet* S) { return S->GetCell(TCellAddress::FromA1("F4")).Value.ToDisplayString(); };
  ASSERT_EQ(Total(Out), "7");

  TSlicerSelectionCommand Pick(&Book, 0, "region", {}, {"West"});
  Pick.Execute();
  EXPECT_EQ(Out->GetCell(TCellAddress::FromA1("F3")).Value.ToDisplayString(), "2");
  EXPECT_EQ(Total(Src), "7");  // another sheet's table is not refreshed
  Pick.Undo();
  EXPECT_EQ(Total(Out), "7");

  using TState = TPivotFilterCommand::TState;
  TPivotFilterCommand Filter(&Book, 0, "p", 0, TState{}, TState{true, {"East"}, 0, -1, false});
  Filter.Execute();
  TPivotTable* P = Out->PivotTables().GetItem(0);
  EXPECT_EQ(P->FilterSelections().at(0), std::vector<std::string>{"East"});
  EXPECT_FALSE(P->SortAscending());
  EXPECT_EQ(Out->GetCell(TCellAddress::FromA1("F3")).Value.ToDisplayString(), "5");
  Filter.Undo();
  EXPECT_TRUE(P->FilterSelections().empty());
  EXPECT_EQ(Total(Out), "7");
}

}  // namespace
}  // namespace Tablora
