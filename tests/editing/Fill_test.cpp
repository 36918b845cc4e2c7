#include "core/editing/Fill.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/SheetFixture.h"

namespace Tablora {
namespace {

using TestSupport::SameCell;
using TestSupport::TSheetFixture;
using Cells = std::vector<std::pair<const char*, const char*>>;

TCellRange Range(const char* A1) {
  return TCellRange::FromA1(A1);
}

class FillTest : public TSheetFixture {
 protected:
  void Put(const Cells& ACells) {
    for (const auto& [Ref, Input] : ACells) Set(Ref, Input);
  }
  bool Fill(const char* ASource, const char* ADest, bool ACopyOnly = false) {
    return TabloraApplyFill(&Book, 0, &Sheet(), Range(ASource), Range(ADest), ACopyOnly, "Fill");
  }
  void ExpectTexts(const Cells& AExpected) {
    for (const auto& [Ref, Shown] : AExpected) EXPECT_EQ(Text(Ref), Shown) << Ref;
  }
  TCellValue Value(const char* ARef) { return Sheet().GetCell(At(ARef)).Value; }
};

TEST(Fill, DirectionOf) {
  struct TCase {
    const char* Source;
    const char* Dest;
    TTabloraFillDirection Expected;
  };
  const TCase Cases[] = {
      {"A1:B3", "A1:B6", TTabloraFillDirection::tfdDown},
      {"A4:B6", "A1:B6", TTabloraFillDirection::tfdUp},
      {"A3:B4", "A1:B6", TTabloraFillDirection::tfdDown},  // both sides: down wins
      {"A1:A3", "A5:A8", TTabloraFillDirection::tfdDown},
      {"B2:C3", "B2:F3", TTabloraFillDirection::tfdRight},
      {"D2:E3", "A2:E3", TTabloraFillDirection::tfdLeft},
      {"A1:B3", "B3:A1", TTabloraFillDirection::tfdNone},  // the same range, written backwards
      {"A1:A6", "A2:A4", TTabloraFillDirection::tfdNone},  // inside the source
      {"A1:A3", "A1:B6", TTabloraFillDirection::tfdNone},  // other columns
      {"A1:A3", "B1:B6", TTabloraFillDirection::tfdNone},
      {"A1:C1", "A1:E2", TTabloraFillDirection::tfdNone},  // other rows
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Source) + " -> " + C.Dest);
    EXPECT_EQ(TabloraFillDirectionOf(Range(C.Source), Range(C.Dest)), C.Expected);
  }
}

TEST(Fill, ComputeFillDest) {
  struct TCase {
    const char* Source;
    int32_t Col, Row;
    TCellRange Expected;
  };
  const TCase Cases[] = {
      {"B2:C3", 3, 3, TCellRange{2, 2, 3, 3}},   // inside
      {"C3:B2", 2, 9, TCellRange{2, 2, 3, 9}},   // below, source normalised
      {"B5:C6", 3, 1, TCellRange{2, 1, 3, 6}},   // above
      {"B2:C3", 8, 4, TCellRange{2, 2, 8, 3}},   // right: 5 columns beat 1 row
      {"E2:F3", 1, 3, TCellRange{1, 2, 6, 3}},   // left
      {"B2:C3", 5, 5, TCellRange{2, 2, 3, 5}},   // tie goes to rows
      {"B2:C3", -7, 2, TCellRange{1, 2, 3, 3}},  // pointer clamped to column 1
      {"B2:C3", 3, 5000000, TCellRange{2, 2, 3, MaxRows}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Source) + " to " + std::to_string(C.Col) + "," + std::to_string(C.Row));
    EXPECT_EQ(TabloraComputeFillDest(Range(C.Source), C.Col, C.Row), C.Expected);
  }
}

TEST_F(FillTest, SeriesAndCopies) {
  struct TCase {
    const char* Name;
    Cells Source;
    const char* From;
    const char* To;
    bool CopyOnly;
    Cells Expected;
  };
  const TCase Cases[] = {
      {"steady series down",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}},
       "A1:A3",
       "A1:A6",
       false,
       {{"A4", "4"}, {"A5", "5"}, {"A6", "6"}}},
      {"uneven steps follow the slope from first to last",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "4"}},
       "A1:A3",
       "A1:A5",
       false,
       {{"A4", "5.5"}, {"A5", "7"}}},
      {"series up",
       {{"A4", "1"}, {"A5", "2"}, {"A6", "3"}},
       "A4:A6",
       "A1:A6",
       false,
       {{"A3", "0"}, {"A2", "-1"}, {"A1", "-2"}}},
      {"zero step repeats as a series",
       {{"A1", "10"}, {"A2", "10"}},
       "A1:A2",
       "A1:A4",
       false,
       {{"A3", "10"}, {"A4", "10"}}},
      {"one number is copied", {{"A1", "5"}}, "A1", "A1:A3", false, {{"A2", "5"}, {"A3", "5"}}},
      {"copy only repeats a series",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}},
       "A1:A3",
       "A1:A6",
       true,
       {{"A4", "1"}, {"A5", "2"}, {"A6", "3"}}},
      {"each column on its own",
       {{"A1", "1"}, {"A2", "2"}, {"B1", "x"}, {"B2", "y"}},
       "A1:B2",
       "A1:B4",
       false,
       {{"A3", "3"}, {"A4", "4"}, {"B3", "x"}, {"B4", "y"}}},
      {"texts up run backwards from the far end",
       {{"A3", "x"}, {"A4", "y"}},
       "A3:A4",
       "A1:A4",
       false,
       {{"A2", "y"}, {"A1", "x"}}},
      {"a text with a trailing number repeats",
       {{"A1", "Item 1"}, {"A2", "Item 2"}},
       "A1:A2",
       "A1:A5",
       false,
       {{"A3", "Item 1"}, {"A4", "Item 2"}, {"A5", "Item 1"}}},
      {"a gap breaks the series",
       {{"A1", "1"}, {"A3", "3"}},
       "A1:A3",
       "A1:A6",
       false,
       {{"A4", "1"}, {"A5", ""}, {"A6", "3"}}},
      {"series right",
       {{"A1", "2"}, {"B1", "4"}, {"C1", "6"}},
       "A1:C1",
       "A1:E1",
       false,
       {{"D1", "8"}, {"E1", "10"}}},
      {"series left", {{"C1", "1"}, {"D1", "2"}}, "C1:D1", "A1:D1", false, {{"B1", "0"}, {"A1", "-1"}}},
      {"only the rows below when reaching both ways",
       {{"A3", "1"}, {"A4", "2"}, {"A1", "keep"}},
       "A3:A4",
       "A1:A6",
       false,
       {{"A5", "3"}, {"A6", "4"}, {"A1", "keep"}, {"A2", ""}}},
      {"a series past the largest number",
       {{"A1", "1e308"}, {"A2", "1.7e308"}},
       "A1:A2",
       "A1:A3",
       false,
       {{"A3", "#NUM!"}}},
      {"a destination apart fills the gap too",
       {{"A1", "1"}, {"A2", "2"}},
       "A1:A2",
       "A4:A5",
       false,
       {{"A3", "3"}, {"A4", "4"}, {"A5", "5"}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Sheet().Cells().Clear();
    Put(C.Source);
    EXPECT_TRUE(Fill(C.From, C.To, C.CopyOnly));
    ExpectTexts(C.Expected);
  }
}

TEST_F(FillTest, SeriesCellsKeepTheTemplatesFormatButNoRichText) {
  TCell Template;
  Template.Value = TCellValue::FromNumber(2);
  Template.StyleIndex = 4;
  Template.MutableFormatOverride().NumberFormat = "0.00";
  Template.HasFormatOverride = true;
  Template.SetRichText({{"2", TCellFontInfo::Default()}});
  Set("A1", "1");
  Sheet().SetCell(At("A2"), Template);

  ASSERT_TRUE(Fill("A1:A2", "A1:A3"));
  TCell Expected = Template;
  Expected.Value = TCellValue::FromNumber(3);
  Expected.SetRichText({});
  EXPECT_TRUE(SameCell(Expected, Sheet().GetCell(At("A3"))));
}

TEST_F(FillTest, CopiesAreWholeCells) {
  TCell Source;
  Source.Value = TCellValue::FromText("x");
  Source.StyleIndex = 2;
  Source.SetRichText({{"x", TCellFontInfo::Default()}});
  Sheet().SetCell(At("B2"), Source);
  ASSERT_TRUE(Fill("B2", "B2:D2"));
  EXPECT_TRUE(SameCell(Source, Sheet().GetCell(At("C2"))));
  EXPECT_TRUE(SameCell(Source, Sheet().GetCell(At("D2"))));
}

TEST_F(FillTest, FormulasMoveWithTheirCells) {
  struct TCase {
    const char* Name;
    Cells Source;
    const char* From;
    const char* To;
    Cells Formulas;
  };
  const TCase Cases[] = {
      {"down", {{"A1", "=B1"}}, "A1", "A1:A3", {{"A2", "=B2"}, {"A3", "=B3"}}},
      {"right, absolute parts stay",
       {{"A1", "=$B$1+B$1+$B1"}},
       "A1",
       "A1:C1",
       {{"B1", "=$B$1+C$1+$B1"}, {"C1", "=$B$1+D$1+$B1"}}},
      {"up past the first row", {{"A2", "=B1*2"}}, "A2", "A1:A2", {{"A1", "=#REF!*2"}}},
      {"a formula breaks a series", {{"A1", "1"}, {"A2", "=A1+1"}}, "A1:A2", "A1:A4", {{"A4", "=A3+1"}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Sheet().Cells().Clear();
    Put(C.Source);
    for (const auto& [Ref, Input] : C.Source) {
      TCell Cell = Sheet().GetCell(At(Ref));
      if (Cell.Value.Kind == TCellValueKind::cvkFormula) Cell.SetCachedResult(TCellValue::FromNumber(9));
      Sheet().SetCell(At(Ref), Cell);
    }
    ASSERT_TRUE(Fill(C.From, C.To));
    for (const auto& [Ref, Formula] : C.Formulas) {
      SCOPED_TRACE(Ref);
      const TCell Cell = Sheet().GetCell(At(Ref));
      EXPECT_EQ(Cell.Value.Kind, TCellValueKind::cvkFormula);
      EXPECT_EQ(Cell.Value.Formula, Formula);
      EXPECT_FALSE(Cell.HasCachedValue) << "no result until recalculated";
    }
  }
  EXPECT_EQ(Value("A3").Number, 1);

  // A formula cell without a formula text only loses its result.
  TCell Blank;
  Blank.Value.Kind = TCellValueKind::cvkFormula;
  Blank.SetCachedResult(TCellValue::FromNumber(1));
  Sheet().SetCell(At("D1"), Blank);
  ASSERT_TRUE(Fill("D1", "D1:D2"));
  EXPECT_EQ(Value("D2").Kind, TCellValueKind::cvkFormula);
  EXPECT_EQ(Value("D2").Formula, "");
  EXPECT_FALSE(Sheet().GetCell(At("D2")).HasCachedValue);
}

TEST_F(FillTest, RefusalsChangeNothing) {
  struct TCase {
    const char* Name;
    TCellRange Source;
    TCellRange Dest;
  };
  const TCase Cases[] = {
      {"other columns", Range("A1:A3"), Range("A1:B6")},
      {"equal to the source", Range("A1:A3"), Range("A1:A3")},
      {"inside the source", Range("A1:A3"), Range("A2:A3")},
      {"source before column 1", TCellRange{0, 1, 1, 3}, TCellRange{0, 1, 1, 6}},
      {"source before row 1", TCellRange{1, 0, 2, 1}, TCellRange{1, 0, 4, 1}},
      {"source past the last row", TCellRange{1, MaxRows - 1, 1, MaxRows + 1},
       TCellRange{1, MaxRows - 5, 1, MaxRows + 1}},
      {"whole row", Range("A1:XFD1"), Range("A1:XFD2")},
      {"whole column", Range("A1:A1048576"), Range("A1:B1048576")},
      {"100001 cells", Range("A1"), Range("A1:A100001")},
      {"a far destination writes more than the limit", Range("A1:A2"), Range("A200000:A200001")},
      {"nothing left on the sheet", Range("A1048575:A1048576"), TCellRange{1, MaxRows - 1, 1, MaxRows + 5}},
  };
  Set("A1", "1");
  Set("A2", "2");
  Set("A3", "3");
  Book.ClearModified();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_FALSE(TabloraApplyFill(&Book, 0, &Sheet(), C.Source, C.Dest, false, "Fill"));
  }
  EXPECT_EQ(Sheet().Cells().Count(), 3u);
  EXPECT_FALSE(Book.Modified());
  EXPECT_FALSE(Book.UndoManager().CanUndo());

  TWorksheet* Second = Book.AddSheet("Two");
  const TCellRange S = Range("A1:A3"), D = Range("A1:A6");
  EXPECT_FALSE(TabloraApplyFill(nullptr, 0, &Sheet(), S, D, false, "Fill"));
  EXPECT_FALSE(TabloraApplyFill(&Book, 0, nullptr, S, D, false, "Fill"));
  EXPECT_FALSE(TabloraApplyFill(&Book, 1, &Sheet(), S, D, false, "Fill")) << "index of another sheet";
  EXPECT_FALSE(TabloraApplyFill(&Book, 7, &Sheet(), S, D, false, "Fill"));
  EXPECT_EQ(Second->Cells().Count(), 0u);
  EXPECT_EQ(Sheet().Cells().Count(), 3u);
  EXPECT_FALSE(Book.UndoManager().CanUndo());
}

TEST_F(FillTest, ExactlyTheLimitIsFilled) {
  Set("A1", "7");
  ASSERT_TRUE(Fill("A1", "A1:A100000"));
  EXPECT_EQ(Value("A100000").Number, 7);
  EXPECT_EQ(Sheet().Cells().Count(), 100000u);
}

TEST_F(FillTest, OneUndoStepRestoresEveryCell) {
  Put({{"A1", "1"}, {"A2", "2"}, {"B1", "x"}, {"A4", "old"}, {"B3", "=C1"}});
  TCell Styled;
  Styled.StyleIndex = 5;  // a formatted but empty cell
  Sheet().SetCell(At("B4"), Styled);
  const std::vector<const char*> Targets = {"A3", "A4", "A5", "B3", "B4", "B5"};
  std::vector<TCell> Before;
  for (const char* Ref : Targets) Before.push_back(Sheet().GetCell(At(Ref)));
  Book.ClearModified();

  ASSERT_TRUE(Fill("A1:B2", "A1:B5"));
  EXPECT_TRUE(Book.Modified());
  std::vector<TCell> After;
  for (const char* Ref : Targets) After.push_back(Sheet().GetCell(At(Ref)));
  ExpectTexts({{"A3", "3"}, {"A4", "4"}, {"A5", "5"}, {"B3", "x"}, {"B4", ""}, {"B5", "x"}});

  Book.UndoManager().Undo();
  EXPECT_FALSE(Book.UndoManager().CanUndo()) << "the whole fill is one step";
  for (size_t I = 0; I < Targets.size(); ++I) {
    SCOPED_TRACE(Targets[I]);
    EXPECT_TRUE(SameCell(Before[I], Sheet().GetCell(At(Targets[I]))));
  }
  EXPECT_FALSE(Sheet().HasCell(At("A3")));
  EXPECT_FALSE(Sheet().HasCell(At("A5")));

  Book.UndoManager().Redo();
  for (size_t I = 0; I < Targets.size(); ++I) {
    SCOPED_TRACE(Targets[I]);
    EXPECT_TRUE(SameCell(After[I], Sheet().GetCell(At(Targets[I]))));
  }
}

}  // namespace
}  // namespace Tablora
