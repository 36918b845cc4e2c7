/*
 * Exercises a worksheet through its public calls: single-cell writes, used bounds, values and
 * formats as resolved for display, hyperlinks, merges, tables, and edits that insert, delete or
 * move rows and columns. Small tests build a bare sheet, while the rest derive from a shared
 * fixture that supplies a workbook, its sheet and helpers to set, address and read cells by A1
 * text. Much of the checking is table-driven: a local struct lists inputs with expected results,
 * and a loop applies them under a trace naming the failing case. Some tables run their entries in
 * order against one sheet, so a later entry depends on earlier ones, while others build a new
 * sheet for each entry.
 */
#include "core/model/Worksheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/Workbook.h"

#include "tests/support/SheetFixture.h"

namespace Tablora {
namespace {

using TestSupport::SameCell;
using TestSupport::TSheetFixture;

TCell NumberCell(double Number) {
  TCell C;
  C.Value = TCellValue::FromNumber(Number);
  return C;
}

// Holds copies of what the change handler receives by reference, so the old and new cells can
// still be compared after SetCell has returned.
struct TChange {
  TCellAddress Address;
  TCell Old;
  TCell New;
};

// The handler must fire once per write, even when an empty cell is written over an empty one, as
// in the fourth step. Clearing a cell removes it from storage but leaves the used bounds where
// they were.
TEST(Worksheet, SetCellStoresAndReportsEveryWrite) {
  TWorksheet Sheet("Data");
  std::vector<TChange> Changes;
  Sheet.SetOnChange([&](TObject* Sender, const TCellAddress& A, const TCell& Old, const TCell& New) {
    EXPECT_EQ(Sender, &Sheet);
    Changes.push_back({A, Old, New});
  });
  TCell Text;
  Text.Value = TCellValue::FromText("x");

  struct TStep {
    const char* Name;
    TCellAddress Address;
    TCell Cell;
    TCell ExpectedOld;
    bool Stored;
    int32_t MaxCol, MaxRow;
  };
  // The steps share one sheet and must stay in this order, because each ExpectedOld is what the
  // earlier steps left at that address. The last step also inherits column 2 from the first:
  // writing to column 1, row 40 gives bounds 2 and 40, not 1 and 40.
  for (const TStep& Step : std::vector<TStep>{
           {"first write", {2, 3}, NumberCell(1), TCell(), true, 2, 3},
           {"overwrite", {2, 3}, Text, NumberCell(1), true, 2, 3},
           {"clear", {2, 3}, TCell(), Text, false, 2, 3},
           {"clear a cell never written leaves the bounds", {26, 9}, TCell(), TCell(), false, 2, 3},
           {"write below", {1, 40}, NumberCell(2), TCell(), true, 2, 40},
       }) {
    SCOPED_TRACE(Step.Name);
    Changes.clear();
    Sheet.SetCell(Step.Address, Step.Cell);
    // An assertion that stops the test, since the lines below index Changes[0] and would read past
    // the end if no event had arrived.
    ASSERT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Changes[0].Address, Step.Address);
    EXPECT_TRUE(SameCell(Step.ExpectedOld, Changes[0].Old));
    EXPECT_TRUE(SameCell(Step.Cell, Changes[0].New));
    EXPECT_EQ(Sheet.HasCell(Step.Address), Step.Stored);
    EXPECT_TRUE(SameCell(Step.Cell, Sheet.GetCell(Step.Address)));
    EXPECT_EQ(Sheet.UsedMaxCol(), Step.MaxCol);
    EXPECT_EQ(Sheet.UsedMaxRow(), Step.MaxRow);
  }
  // Storage is keyed by A1 text. B3 was cleared and Z9 was never stored, so A40 is the one entry
  // left.
  EXPECT_TRUE(Sheet.Cells().ContainsKey("A40"));
  EXPECT_EQ(Sheet.Cells().Count(), 1u);

  // Recalculation is what shrinks the bounds. Column 2 was held by the cleared B3, so with A40
  // alone the used column drops from 2 to 1 while the row stays at 40.
  Sheet.RecalcUsedBounds();
  EXPECT_EQ(Sheet.UsedMaxCol(), 1);
  EXPECT_EQ(Sheet.UsedMaxRow(), 40);
  Sheet.ClearCell({1, 40});
  Sheet.RecalcUsedBounds();
  EXPECT_EQ(Sheet.UsedMaxCol(), 1) << "never below 1";
  EXPECT_EQ(Sheet.UsedMaxRow(), 1);
  Sheet.ExpandUsedBounds(5, 5);
  Sheet.ExpandUsedBounds(2, 2);
  EXPECT_EQ(Sheet.UsedMaxCol(), 5) << "expanding never shrinks";
}

// Columns and rows count from 1, and MaxColumns and MaxRows are themselves valid. The four
// addresses each step one past a different edge. Such a write raises no event, stores nothing and
// leaves the bounds at their minimum of 1, and reading the address yields an empty cell.
TEST(Worksheet, WritesOutsideTheSheetAreIgnored) {
  TWorksheet Sheet("Data");
  int Events = 0;
  Sheet.SetOnChange([&](TObject*, const TCellAddress&, const TCell&, const TCell&) { ++Events; });
  for (TCellAddress A : {TCellAddress{0, 5}, TCellAddress{5, 0}, TCellAddress{MaxColumns + 1, 1},
                         TCellAddress{1, MaxRows + 1}}) {
    Sheet.SetCell(A, NumberCell(1));
    EXPECT_FALSE(Sheet.HasCell(A));
    EXPECT_TRUE(Sheet.GetCell(A).IsEmpty());
  }
  EXPECT_EQ(Events, 0);
  EXPECT_EQ(Sheet.Cells().Count(), 0u);
  EXPECT_EQ(Sheet.UsedMaxCol(), 1);
  EXPECT_EQ(Sheet.UsedMaxRow(), 1);
  // Unlike a write, which is dropped when out of range, an expansion past the limits is clamped to
  // them.
  Sheet.ExpandUsedBounds(MaxColumns + 10, MaxRows + 10);
  EXPECT_EQ(Sheet.UsedMaxCol(), MaxColumns);
  EXPECT_EQ(Sheet.UsedMaxRow(), MaxRows);
}

// An empty cell written at the far corner must not stretch the bounds to the whole sheet. The cell
// at column 9, row 2 checks the same for an address that exceeds the bounds in one direction
// alone. Neither empty cell is stored, so the count stays at 1.
TEST(Worksheet, ClearingACellNeverGrowsTheUsedBounds) {
  TWorksheet Sheet("Data");
  Sheet.SetCell(TCellAddress{3, 4}, NumberCell(1));
  Sheet.SetCell(TCellAddress{MaxColumns, MaxRows}, TCell::CreateEmpty());
  Sheet.SetCell(TCellAddress{9, 2}, TCell::CreateEmpty());
  EXPECT_EQ(Sheet.UsedMaxCol(), 3);
  EXPECT_EQ(Sheet.UsedMaxRow(), 4);
  EXPECT_EQ(Sheet.Cells().Count(), 1u);
}

// Adds two helpers that read a cell, change one aspect of it and write it back. GetCell's result
// is held in a local copy, so without the final SetCell the change would be lost.
class WorksheetCells : public TSheetFixture {
 protected:
  // Stands in for a recalculation by attaching a result to the cell as it is stored now. Call it
  // after the formula has been set, since it keeps whatever content it finds.
  void Cache(std::string_view ARef, const TCellValue& AResult) {
    TCell C = Sheet().GetCell(At(ARef));
    C.SetCachedResult(AResult);
    Sheet().SetCell(At(ARef), C);
  }
  // Registers the number format with the workbook's style sheet and stores the returned index in
  // the cell. The value is kept, and a cell with no value becomes a formatted blank, which the
  // spill tests rely on.
  void Style(std::string_view ARef, const std::string& ANumberFormat) {
    TCellFormat F;
    F.NumberFormat = ANumberFormat;
    TCell C = Sheet().GetCell(At(ARef));
    C.StyleIndex = Book.StyleSheet().AddCellXf(F);
    Sheet().SetCell(At(ARef), C);
  }
};

// The effective value is what a reader of the cell should see: a formula gives its cached result,
// a plain cell its own value, and a blank cell inside a spill the spilled value. A formula with no
// result counts as empty and does not return its own text.
TEST_F(WorksheetCells, EffectiveValue) {
  Set("A1", "=1+2");
  Set("A2", "=B1");
  Cache("A2", TCellValue::FromNumber(6));
  Set("A3", 4.5);
  Set("A4", "text");
  Style("C5", "0.0");  // a formatted blank inside the spill below
  Set("C4", "=SEQUENCE(3)");
  Cache("C4", TCellValue::FromNumber(1));
  // The arguments are column, row, row count and column count, then the values. Here the anchor is
  // C4 and the block covers C4:C6, which is why C7 comes out empty in the table below.
  Sheet().Spills().SetSpill(
      3, 4, 3, 1, {TCellValue::FromNumber(1), TCellValue::FromNumber(2), TCellValue::FromNumber(3)});
  struct TCase {
    const char* Ref;
    TCellValueKind Kind;
    double Number;
  };
  for (const TCase& C : std::vector<TCase>{
           {"A1", TCellValueKind::cvkEmpty, 0},   // formula without a result
           {"A2", TCellValueKind::cvkNumber, 6},  // its cached result
           {"A3", TCellValueKind::cvkNumber, 4.5},
           {"C4", TCellValueKind::cvkNumber, 1},  // the anchor's own result
           {"C5", TCellValueKind::cvkNumber, 2},  // styled blank under the spill
           {"C6", TCellValueKind::cvkNumber, 3},  // absent cell under the spill
           {"C7", TCellValueKind::cvkEmpty, 0},
       }) {
    SCOPED_TRACE(C.Ref);
    TCellValue V = Sheet().GetEffectiveValue(At(C.Ref));
    EXPECT_EQ(V.Kind, C.Kind);
    EXPECT_EQ(V.Number, C.Number);
  }
  // Checked apart from the table, whose cases compare a kind and a number but no text.
  EXPECT_EQ(Sheet().GetEffectiveValue(At("A4")).Text, "text");
}

// Three sources are tried in order of strength: the cell's own override, the style its index
// points to, and the default format. A2 has both of the first two, so it shows which one wins.
TEST_F(WorksheetCells, ResolveFormat) {
  Style("A1", "0.00");
  Style("A2", "0%");
  TCell Own = Sheet().GetCell(At("A2"));
  Own.MutableFormatOverride().NumberFormat = "#,##0";
  // The flag is set along with the override's contents, and the cell is then written back because
  // Own is a copy.
  Own.HasFormatOverride = true;
  Sheet().SetCell(At("A2"), Own);
  TCell Unknown = Sheet().GetCell(At("A3"));
  // An index with no entry in the style sheet must fall back to the default format instead of
  // failing.
  Unknown.StyleIndex = 999;
  Sheet().SetCell(At("A3"), Unknown);

  EXPECT_EQ(Sheet().ResolveFormat(At("A1"), &Book.StyleSheet()).NumberFormat, "0.00");
  EXPECT_EQ(Sheet().ResolveFormat(At("A2"), &Book.StyleSheet()).NumberFormat, "#,##0") << "own format wins";
  // The override lives in the cell, so it needs no style sheet. A1 in the next check has just an
  // index, which cannot be looked up without one.
  EXPECT_EQ(Sheet().ResolveFormat(At("A2"), nullptr).NumberFormat, "#,##0");
  EXPECT_EQ(Sheet().ResolveFormat(At("A1"), nullptr), TCellFormat::Default()) << "no style sheet";
  EXPECT_EQ(Sheet().ResolveFormat(At("A3"), &Book.StyleSheet()), TCellFormat::Default());
  EXPECT_EQ(Sheet().ResolveFormat(At("Z99"), &Book.StyleSheet()), TCellFormat::Default());
}

// Covers how each kind of content becomes text. A formula without a result shows its source, while
// one with a result shows that result through the number format, so 3 under "0.0" reads "3.0".
TEST_F(WorksheetCells, DisplayText) {
  Set("A1", 1234.5);
  Style("A1", "0.00");
  Set("A2", 0.5);
  Set("A3", "=SUM(B1:B2)");
  Set("A4", "=B1*3");
  Cache("A4", TCellValue::FromNumber(3));
  Style("A4", "0.0");
  Set("A5", "abc");
  Style("A5", "0.00");  // no number format for text
  Set("A6", TCellValue::FromBoolean(true));
  Set("A7", TCellValue::FromError(TCellErrorCode::ceNA));
  TCell Rich = NumberCell(7);
  // Rich text takes precedence over the value when its runs join to something: "bo" and "ld" give
  // "bold" and the 7 is not shown. The next cell has a single empty run, so its value 8 is shown
  // instead.
  Rich.SetRichText({{"bo", TCellFontInfo::Default()}, {"ld", TCellFontInfo::Default()}});
  Sheet().SetCell(At("A8"), Rich);
  TCell EmptyRuns = NumberCell(8);
  EmptyRuns.SetRichText({{"", TCellFontInfo::Default()}});
  Sheet().SetCell(At("A9"), EmptyRuns);
  // C2 has a format but no value of its own. It must combine its own "0.0" with the 2 spilled from
  // C1 and read "2.0".
  Style("C2", "0.0");
  Set("C1", "=SEQUENCE(2)");
  Cache("C1", TCellValue::FromNumber(1));
  Sheet().Spills().SetSpill(3, 1, 2, 1, {TCellValue::FromNumber(1), TCellValue::FromNumber(2)});

  struct TCase {
    const char* Ref;
    const char* Expected;
  };
  for (const TCase& C : std::vector<TCase>{
           {"A1", "1234.50"},
           {"A2", "0.5"},
           {"A3", "=SUM(B1:B2)"},  // no result yet
           {"A4", "3.0"},
           {"A5", "abc"},
           {"A6", "TRUE"},
           {"A7", "#N/A"},
           {"A8", "bold"},
           {"A9", "8"},  // runs that join to nothing leave the value
           {"C2", "2.0"},
           {"C3", ""},
       }) {
    SCOPED_TRACE(C.Ref);
    EXPECT_EQ(Text(C.Ref), C.Expected);
  }
  // The switch affects formula cells alone: A4 now shows its source despite the cached 3, whereas
  // A1 holds a plain number and keeps its formatted text.
  Sheet().SetShowFormulas(true);
  EXPECT_EQ(Text("A4"), "=B1*3") << "shown even with a result";
  EXPECT_EQ(Text("A1"), "1234.50");
}

// Hiding zeros is a display setting that applies to numbers, whether typed, calculated or spilled.
// The text "0" in A5 stays visible because it is not a number, while A4, typed as "0", is stored
// as one and disappears.
TEST_F(WorksheetCells, ZerosHidden) {
  Set("A1", 0.0);
  Set("A2", "=B1-B2");
  // Values very close to zero count as zero, to absorb rounding left by subtractions. The limit
  // lies between this 1E-13, which is hidden, and the 1E-11 in A3, which is shown.
  Cache("A2", TCellValue::FromNumber(1E-13));
  Set("A3", 1E-11);
  Style("A3", "0.00E+00");
  Set("A4", "0");  // a number, typed as text
  Set("A5", TCellValue::FromText("0"));
  Set("C1", "=SEQUENCE(2)");
  Sheet().Spills().SetSpill(3, 1, 2, 1, {TCellValue::FromNumber(5), TCellValue::FromNumber(0)});
  Sheet().SetShowZeros(false);
  struct TCase {
    const char* Ref;
    const char* Expected;
  };
  for (const TCase& C :
       std::vector<TCase>{{"A1", ""}, {"A2", ""}, {"A3", "1.00E-11"}, {"A4", ""}, {"A5", "0"}, {"C2", ""}}) {
    SCOPED_TRACE(C.Ref);
    EXPECT_EQ(Text(C.Ref), C.Expected);
  }
  // Turning zeros back on brings the text back for both the stored and the spilled zero, so hiding
  // them changed no values.
  Sheet().SetShowZeros(true);
  EXPECT_EQ(Text("A1"), "0");
  EXPECT_EQ(Text("C2"), "0");
}

// Links live in their own map keyed by A1 text, apart from the cells. A failed lookup must also
// empty the output string, so that a caller reusing the variable does not see an earlier target.
TEST(Worksheet, Hyperlinks) {
  TWorksheet Sheet("Data");
  std::string Target = "stale";
  EXPECT_FALSE(Sheet.FindHyperlink(2, 2, Target));
  EXPECT_EQ(Target, "");
  Sheet.SetHyperlink(2, 2, " https://example.com ");
  ASSERT_TRUE(Sheet.FindHyperlink(2, 2, Target));
  EXPECT_EQ(Target, " https://example.com ") << "stored untrimmed";
  EXPECT_EQ(Sheet.Hyperlinks().count("B2"), 1u);
  EXPECT_FALSE(Sheet.HasCell({2, 2})) << "a hyperlink is no cell content";
  Sheet.SetHyperlink(2, 2, "mailto:a@b.c");
  Sheet.FindHyperlink(2, 2, Target);
  EXPECT_EQ(Target, "mailto:a@b.c");
  // A target made up of whitespace removes the link. The emptiness test ignores the blanks,
  // although a target that has other characters is stored with them.
  Sheet.SetHyperlink(2, 2, " \t\r\n");
  EXPECT_FALSE(Sheet.FindHyperlink(2, 2, Target));
  // Addresses outside the sheet are ignored, here column 0 and the row after the last. Clearing a
  // cell that has no link, as with 9, 9 below, is harmless too.
  Sheet.SetHyperlink(0, 3, "x");
  Sheet.SetHyperlink(3, MaxRows + 1, "x");
  EXPECT_TRUE(Sheet.Hyperlinks().empty());
  Sheet.SetHyperlink(4, 4, "x");
  Sheet.ClearHyperlink(4, 4);
  Sheet.ClearHyperlink(9, 9);
  EXPECT_TRUE(Sheet.Hyperlinks().empty());
}

// Merges are kept in the order they were added. Reversed corners are put in order on entry, and
// overlaps and single-cell ranges are accepted, so three of the four calls add an item and the one
// outside the sheet is dropped.
TEST(Worksheet, Merges) {
  TWorksheet Sheet("Data");
  Sheet.MergeRange(TCellRange::FromA1("B2:C3").Normalize());
  Sheet.MergeRange(TCellRange{3, 3, 2, 2});  // reversed corners, overlapping: not checked here
  Sheet.MergeRange(TCellRange{5, 5, 5, 5});
  Sheet.MergeRange(TCellRange{0, 1, 2, 2});  // outside the sheet
  ASSERT_EQ(Sheet.Merges().Count(), 3);
  EXPECT_EQ(Sheet.Merges().GetItem(1), TMergedRange::Create(2, 2, 3, 3));

  struct TCase {
    int32_t Col, Row;
    bool Anchor;
    int32_t SpanCols, SpanRows;
  };
  // A span is reported for the top-left cell of a merge. A covered cell such as 3, 3 gives false
  // and 1 by 1, as does an unmerged one. The single-cell merge at 5, 5 spans nothing extra, so it
  // is not treated as an anchor either.
  for (const TCase& C : std::vector<TCase>{
           {2, 2, true, 2, 2}, {3, 3, false, 1, 1}, {4, 4, false, 1, 1}, {5, 5, false, 1, 1}}) {
    SCOPED_TRACE((TCellAddress{C.Col, C.Row}.ToA1()));
    int32_t Cols = 0, Rows = 0;
    EXPECT_EQ(Sheet.GetMergeSpan(C.Col, C.Row, Cols, Rows), C.Anchor);
    EXPECT_EQ(Cols, C.SpanCols);
    EXPECT_EQ(Rows, C.SpanRows);
  }
  // Two stored merges cover this cell, yet one call removes one of them, taking the count from 3
  // to 2. Removing both would take a second call.
  Sheet.UnmergeAt(3, 3);
  EXPECT_EQ(Sheet.Merges().Count(), 2) << "only the first merge containing the cell";
  Sheet.UnmergeAt(9, 9);
  EXPECT_EQ(Sheet.Merges().Count(), 2);
}

// Names are read from the top row of the range once its corners are in order, so D4:A1 reads A1 to
// D1. The blank B1 gets a name from its position, "Column2", the rich text in C1 wins over its
// value, and the number in D1 becomes text.
TEST_F(WorksheetCells, TableColumnNamesFromHeaders) {
  Set("A1", "Name");
  TCell Rich;
  Rich.Value = TCellValue::FromText("ignored");
  Rich.SetRichText({{"Q", TCellFontInfo::Default()}, {"1", TCellFontInfo::Default()}});
  Sheet().SetCell(At("C1"), Rich);
  Set("D1", 2024.0);
  Sheet().Tables().Add(std::make_unique<TSheetTable>("T", TCellRange::FromA1("D4:A1")));
  auto NoHeader = std::make_unique<TSheetTable>("U", TCellRange::FromA1("F1:G3"));
  // Without a header row there is nothing to read, so the refresh must leave the names alone, even
  // though one name is given here for a two-column range.
  NoHeader->FHasHeaderRow = false;
  NoHeader->SetColumnNames({"keep"});
  Sheet().Tables().Add(std::move(NoHeader));
  Sheet().RefreshTableColumnNames();
  EXPECT_EQ(Sheet().Tables().GetItem(0)->FColumnNames,
            (std::vector<std::string>{"Name", "Column2", "Q1", "2024"}));
  EXPECT_EQ(Sheet().Tables().GetItem(1)->FColumnNames, std::vector<std::string>{"keep"});
}

// A sheet with numbers whose value names the row and column they were
// written at (row * 100 + column), for following cells through edits.
class WorksheetStructure : public TSheetFixture {
 protected:
  // The column comes first in the arguments but last in the number: Mark(3, 6) stores 603 in C6.
  // The number stays with the cell, so after an edit it still tells where the cell began.
  void Mark(int32_t ACol, int32_t ARow) { Sheet().SetCell({ACol, ARow}, NumberCell(ARow * 100.0 + ACol)); }
  // The stored cells, by row and column, as "A1=101".
  std::vector<std::string> Cells() {
    std::vector<std::string> Out;
    for (const TCellAddress& A : Sheet().Cells().SortedAddresses())
      Out.push_back(A.ToA1() + "=" + Sheet().GetCell(A).Value.ToDisplayString());
    return Out;
  }
};

// For a move, the last argument is the row or column to land before, counted in the layout before
// the edit. Moving row 2 before row 5 puts it in row 4, because rows 3 and 4 close the gap: B2=202
// becomes B4=202 and B3=302 becomes B2=302. The used bounds must fit the cells exactly after each
// edit, shrinking where needed.
TEST_F(WorksheetStructure, InsertAndDeleteRekeyCells) {
  struct TCase {
    const char* Name;
    std::function<bool(TWorksheet&)> Edit;
    std::vector<std::string> Expected;
    int32_t UsedMaxCol, UsedMaxRow;
  };
  const std::vector<TCase> Cases = {
      {"insert 2 rows at 3",
       [](TWorksheet& S) { return S.InsertRows(3, 2); },
       {"A1=101", "B2=202", "B5=302", "A7=501", "C8=603"},
       3,
       8},
      {"delete 2 rows at 3",
       [](TWorksheet& S) { return S.DeleteRows(3, 2); },
       {"A1=101", "B2=202", "A3=501", "C4=603"},
       3,
       4},
      {"insert a column at 2",
       [](TWorksheet& S) { return S.InsertColumns(2, 1); },
       {"A1=101", "C2=202", "C3=302", "A5=501", "D6=603"},
       4,
       6},
      {"delete columns 2..3",
       [](TWorksheet& S) { return S.DeleteColumns(2, 2); },
       {"A1=101", "A5=501"},
       1,
       5},
      {"move row 2 before row 5",
       [](TWorksheet& S) { return S.MoveRows(2, 1, 5); },
       {"A1=101", "B2=302", "B4=202", "A5=501", "C6=603"},
       3,
       6},
      {"move rows 5..6 before row 1",
       [](TWorksheet& S) { return S.MoveRows(5, 2, 1); },
       {"A1=501", "C2=603", "A3=101", "B4=202", "B5=302"},
       3,
       5},
      {"move column 1 after column 3",
       [](TWorksheet& S) { return S.MoveColumns(1, 1, 4); },
       {"C1=101", "A2=202", "A3=302", "C5=501", "B6=603"},
       3,
       6},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The cases share the fixture's sheet, so the cells of the previous one are removed before the
    // same five marks are written again.
    Sheet().Cells().Clear();
    for (auto [Col, Row] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {2, 3}, {1, 5}, {3, 6}})
      Mark(Col, Row);
    int Events = 0;
    // Installed after the marks so that their writes are not counted. A structural edit shifts
    // cells without raising a change event for them.
    Sheet().SetOnChange([&](TObject*, const TCellAddress&, const TCell&, const TCell&) { ++Events; });
    ASSERT_TRUE(Case.Edit(Sheet()));
    EXPECT_EQ(Cells(), Case.Expected);
    EXPECT_EQ(Events, 0);
    // The handler refers to Events, which ends with this iteration. Left in place, it would be
    // called by the next case's marks and write to a dead variable.
    Sheet().SetOnChange(nullptr);
    EXPECT_EQ(Sheet().UsedMaxCol(), Case.UsedMaxCol);
    EXPECT_EQ(Sheet().UsedMaxRow(), Case.UsedMaxRow);
  }
}

// A1 lies left of the inserted column and does not move, yet its cached result is still dropped.
// Results are cleared across an edit and not just for shifted cells, since what a formula refers
// to may have changed.
TEST_F(WorksheetStructure, EditsClearCachedResults) {
  Set("A1", "=1+1");
  TCell C = Sheet().GetCell(At("A1"));
  C.SetCachedResult(TCellValue::FromNumber(2));
  Sheet().SetCell(At("A1"), C);
  ASSERT_TRUE(Sheet().InsertColumns(5, 1));
  EXPECT_FALSE(Sheet().GetCell(At("A1")).HasCachedValue);
}

// An edit that cannot be carried out in full must return false and leave the sheet as it was. This
// covers bad arguments, content that would leave the sheet and moves that make no sense. A cell in
// row MaxRows - 1 would land in MaxRows + 1 after inserting two rows, so that insert is refused,
// and comments and hyperlinks block an edit in the same way.
TEST_F(WorksheetStructure, RefusedEditsChangeNothing) {
  struct TCase {
    const char* Name;
    std::function<void(TWorksheet&)> Setup;
    std::function<bool(TWorksheet&)> Edit;
  };
  const std::vector<TCase> Cases = {
      {"count 0", nullptr, [](TWorksheet& S) { return S.InsertRows(1, 0); }},
      {"start 0", nullptr, [](TWorksheet& S) { return S.DeleteColumns(0, 1); }},
      {"start beyond the last row", nullptr, [](TWorksheet& S) { return S.InsertRows(MaxRows + 1, 1); }},
      {"a cell pushed off the sheet",
       [](TWorksheet& S) {
         S.SetCell({2, MaxRows - 1}, NumberCell(1));
       },
       [](TWorksheet& S) { return S.InsertRows(10, 2); }},
      {"a cell pushed off the last column",
       [](TWorksheet& S) {
         S.SetCell({MaxColumns, 3}, NumberCell(1));
       },
       [](TWorksheet& S) { return S.InsertColumns(MaxColumns, 1); }},
      {"a comment pushed off the sheet",
       [](TWorksheet& S) { S.Comments().SetComment(1, MaxRows, "me", "note"); },
       [](TWorksheet& S) { return S.InsertRows(2, 1); }},
      {"a hyperlink pushed off the sheet", [](TWorksheet& S) { S.SetHyperlink(MaxColumns, 1, "x"); },
       [](TWorksheet& S) { return S.InsertColumns(1, 1); }},
      {"a move into the block", nullptr, [](TWorksheet& S) { return S.MoveRows(2, 2, 3); }},
      {"a move right after the block", nullptr, [](TWorksheet& S) { return S.MoveRows(2, 2, 4); }},
      {"a block reaching past the last row", nullptr,
       [](TWorksheet& S) { return S.MoveRows(MaxRows - 1, 5, 1); }},
      {"a block moved past the last column", nullptr,
       [](TWorksheet& S) { return S.MoveColumns(1, 3, MaxColumns + 2); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWorksheet Sheet("S");
    Sheet.SetCell({1, 1}, NumberCell(1));
    Sheet.SetCell({3, 4}, NumberCell(2));
    Sheet.MergeRange(TCellRange::FromA1("B2:C3"));
    Sheet.SetFrozenRows(2);
    // Setup is null where the common content is enough, and calling an empty std::function would
    // throw.
    if (Case.Setup) Case.Setup(Sheet);
    // Taken after Setup so that the extra cells are part of the comparison. The merge and the
    // frozen rows are checked as well, to catch an edit that changed something before it was
    // refused.
    const std::vector<TCellAddress> Before = Sheet.Cells().SortedAddresses();
    EXPECT_FALSE(Case.Edit(Sheet));
    EXPECT_EQ(Sheet.Cells().SortedAddresses(), Before);
    EXPECT_EQ(Sheet.Merges().GetItem(0).AsRange(), TCellRange::FromA1("B2:C3"));
    EXPECT_EQ(Sheet.FrozenRows(), 2);
  }
}

// The boundary next to the refused inserts: a cell in row MaxRows - 2 pushed down by two lands
// exactly on the last row and is kept.
TEST_F(WorksheetStructure, InsertUpToTheLastRowKeepsEverything) {
  Sheet().SetCell({1, MaxRows - 2}, NumberCell(1));
  ASSERT_TRUE(Sheet().InsertRows(1, 2));
  EXPECT_TRUE(Sheet().HasCell({1, MaxRows}));
  EXPECT_EQ(Sheet().UsedMaxRow(), MaxRows);
}

// The frozen count follows the rows that were frozen. Deleting rows 2 to 10 takes two of the
// three, leaving 1, and inserting two rows at 2 falls inside the pane and gives 5. A move
// subtracts a row that leaves the pane, adds one that enters it, and changes nothing when it stays
// on one side. Frozen columns must not react to row edits.
TEST_F(WorksheetStructure, FrozenPanes) {
  struct TCase {
    const char* Name;
    std::function<bool(TWorksheet&)> Edit;
    int32_t Frozen;
  };
  // Three frozen rows and three frozen columns before each edit.
  const std::vector<TCase> Cases = {
      {"delete rows 1..5", [](TWorksheet& S) { return S.DeleteRows(1, 5); }, 0},
      {"delete rows 2..10", [](TWorksheet& S) { return S.DeleteRows(2, 9); }, 1},
      {"delete row 4", [](TWorksheet& S) { return S.DeleteRows(4, 1); }, 3},
      {"insert 2 rows at 2", [](TWorksheet& S) { return S.InsertRows(2, 2); }, 5},
      {"insert 2 rows at 5", [](TWorksheet& S) { return S.InsertRows(5, 2); }, 3},
      {"move row 2 below the panes", [](TWorksheet& S) { return S.MoveRows(2, 1, 5); }, 2},
      {"move row 5 into the panes", [](TWorksheet& S) { return S.MoveRows(5, 1, 2); }, 4},
      {"move row 1 inside the panes", [](TWorksheet& S) { return S.MoveRows(1, 1, 4); }, 3},
      {"move rows 6..7 before row 9", [](TWorksheet& S) { return S.MoveRows(6, 2, 9); }, 3},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWorksheet Sheet("S");
    Sheet.SetFrozenRows(3);
    Sheet.SetFrozenCols(3);
    ASSERT_TRUE(Case.Edit(Sheet));
    EXPECT_EQ(Sheet.FrozenRows(), Case.Frozen);
    EXPECT_EQ(Sheet.FrozenCols(), 3);
  }
}

// Items attached to an address move with it, and a link whose row or column is deleted goes away:
// deleting column 2 drops the one at B5. The starting points are links at A2 and B5, a comment at
// C6 and a slicer anchored at column 4, row 6.
TEST_F(WorksheetStructure, HyperlinksCommentsAndSlicersFollow) {
  struct TCase {
    const char* Name;
    std::function<bool(TWorksheet&)> Edit;
    std::vector<std::string> Links;  // "key>target", sorted
    std::vector<std::string> Comments;
    TCellAddress SlicerAnchor;
  };
  const std::vector<TCase> Cases = {
      {"insert 2 rows at 3",
       [](TWorksheet& S) { return S.InsertRows(3, 2); },
       {"A2>two", "B7>five"},
       {"C8"},
       {4, 8}},
      {"delete rows 2..3", [](TWorksheet& S) { return S.DeleteRows(2, 2); }, {"B3>five"}, {"C4"}, {4, 4}},
      {"delete column 2", [](TWorksheet& S) { return S.DeleteColumns(2, 1); }, {"A2>two"}, {"B6"}, {3, 6}},
      {"move row 2 before row 7",
       [](TWorksheet& S) { return S.MoveRows(2, 1, 7); },
       {"A6>two", "B4>five"},
       {"C5"},
       {4, 5}},
      {"move column 1 before column 5",
       [](TWorksheet& S) { return S.MoveColumns(1, 1, 5); },
       {"A5>five", "D2>two"},
       {"B6"},
       {3, 6}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWorksheet Sheet("S");
    Sheet.SetHyperlink(1, 2, "two");
    Sheet.SetHyperlink(2, 5, "five");
    Sheet.Comments().SetComment(3, 6, "me", "six");
    Sheet.Slicers().Add(TSheetSlicer::Create("Sl", TSlicerKind::skSlicer, 0, 0, {4, 6}));
    ASSERT_TRUE(Case.Edit(Sheet));
    std::vector<std::string> Links;
    for (const auto& [Key, Target] : Sheet.Hyperlinks()) Links.push_back(Key + ">" + Target);
    // Sorted so that the comparison does not depend on the order in which the hyperlink map is
    // walked.
    std::sort(Links.begin(), Links.end());
    EXPECT_EQ(Links, Case.Links);
    EXPECT_EQ(Sheet.Comments().GetKeys(), Case.Comments);
    EXPECT_EQ(Sheet.Slicers().GetItem(0)->FAnchor, Case.SlicerAnchor);
  }
}

// One insert and one move are applied to ranges of several kinds. Two rows inserted at 4 push the
// merge A5:B6 down whole, but stretch the table C2:D10 to C2:D12 because the insertion falls
// inside it. The height set on row 5 goes to row 7, and then to row 1 with the move.
TEST_F(WorksheetStructure, CollectionsFollow) {
  Sheet().MergeRange(TCellRange::FromA1("A5:B6"));
  Sheet().Tables().Add(std::make_unique<TSheetTable>("T", TCellRange::FromA1("C2:D10")));
  Sheet().Sizing().SetRowHeightPt(5, 30);
  // This spill lies above the inserted rows and would not shift, but it is discarded all the same.
  Sheet().Spills().SetSpill(1, 1, 2, 1, {TCellValue::FromNumber(1), TCellValue::FromNumber(2)});
  // The filter range ends at row 3, above the insertion, so shifting alone would leave it at
  // C2:D3. The expected C2:D12 comes from the table.
  Sheet().AutoFilter().Enable(TCellRange::FromA1("C2:D3"));  // follows the table once synced
  ASSERT_TRUE(Sheet().InsertRows(4, 2));
  EXPECT_EQ(Sheet().AutoFilter().Range(), TCellRange::FromA1("C2:D12"));
  EXPECT_EQ(Sheet().Merges().GetItem(0).AsRange(), TCellRange::FromA1("A7:B8"));
  EXPECT_EQ(Sheet().Tables().GetItem(0)->FRef, TCellRange::FromA1("C2:D12"));
  EXPECT_EQ(Sheet().Sizing().GetRowHeightPt(7), 30);
  EXPECT_TRUE(Sheet().Spills().Ranges().empty()) << "recalculation spills again";
  ASSERT_TRUE(Sheet().MoveRows(7, 2, 1));
  EXPECT_EQ(Sheet().Merges().GetItem(0).AsRange(), TCellRange::FromA1("A1:B2"));
  EXPECT_EQ(Sheet().Sizing().GetRowHeightPt(1), 30);
}

// Header row 1, data rows 2..10, a style and a formula on each data row.
TEST_F(WorksheetStructure, TableInsertTakesTheNeighbouringRow) {
  struct TCase {
    const char* Name;
    bool Rows;
    int32_t At;
    std::vector<std::pair<const char*, std::string>> Expected;  // cell, "style formula"
  };
  const std::vector<TCase> Cases = {
      {"one row at 5", true, 5, {{"A5", "4 "}, {"B5", "4 =A5*2"}, {"B6", "5 =A6*2"}}},
      {"one row at 2", true, 2, {{"A2", "2 "}, {"B2", "2 =A2*2"}, {"B3", "2 =A3*2"}}},
      {"below the table", true, 12, {{"A12", "0 "}, {"B12", "0 "}}},
      {"a column at 2", false, 2, {{"B5", "5 "}, {"B1", "0 "}, {"C5", "5 =A5*2"}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A new workbook for each case, hiding the fixture's own, because the insertions are made
    // through the workbook.
    TWorkbook Book;
    TWorksheet& S = *Book.ActiveSheet();
    S.Tables().Add(std::make_unique<TSheetTable>("T", TCellRange::FromA1("A1:B10")));
    for (int32_t Row = 2; Row <= 10; ++Row) {
      TCell A;
      // The style index equals the row number, so the index found after the edit tells which row a
      // style was taken from.
      A.StyleIndex = Row;
      A.Value = TCellValue::FromNumber(Row);
      S.SetCell({1, Row}, A);
      TCell B;
      B.StyleIndex = Row;
      B.Value = TCellValue::FromFormula("=A" + std::to_string(Row) + "*2");
      S.SetCell({2, Row}, B);
    }
    // Existing formulas are adjusted as they move: the old row 5 has =A5*2 and reads =A6*2 once it
    // sits in row 6.
    ASSERT_TRUE(Case.Rows ? Book.InsertRows(0, Case.At, 1) : Book.InsertColumns(0, Case.At, 1));
    for (const auto& [Ref, Want] : Case.Expected) {
      const TCell C = S.GetCell(At(Ref));
      // The style and formula are joined by a space that stays when there is no formula, hence
      // expected values such as "4 " with a trailing blank.
      EXPECT_EQ(std::to_string(C.StyleIndex) + " " + C.Value.Formula, Want) << Ref;
    }
  }
}

// The two numbers are a base width, used as the minimum, and a maximum. Passing 0 for the base
// selects 8.43, and 0 for the maximum means no cap. The text in A1 has 40 characters and needs 42
// with padding, so it is cut to 20 in the first call and gets the full 42 in the second.
TEST_F(WorksheetStructure, AutoFitColumns) {
  Set("A1", "a rather long text of forty characters..");
  Set("B3", "short");
  Set("D1", "x");
  Sheet().MergeRange(TCellRange::FromA1("D1:E1"));  // wider than a column: does not count
  Sheet().AutoFitColumns(&Book.StyleSheet(), 0, 20);
  EXPECT_DOUBLE_EQ(Sheet().Sizing().GetColWidthChars(1), 20);
  EXPECT_DOUBLE_EQ(Sheet().Sizing().GetColWidthChars(2), 8.43);
  EXPECT_DOUBLE_EQ(Sheet().Sizing().GetColWidthChars(3), 8.43) << "an empty used column gets the base";
  EXPECT_DOUBLE_EQ(Sheet().Sizing().GetColWidthChars(4), 8.43);
  // Widths are fitted anew and not merely widened: column 2 goes from 8.43 to 7, five characters
  // plus two, and the empty column 3 shrinks to the base of 1.
  Sheet().AutoFitColumns(&Book.StyleSheet(), 1, 0);
  EXPECT_DOUBLE_EQ(Sheet().Sizing().GetColWidthChars(1), 42);
  EXPECT_DOUBLE_EQ(Sheet().Sizing().GetColWidthChars(2), 7);
  EXPECT_DOUBLE_EQ(Sheet().Sizing().GetColWidthChars(3), 1);
}

// A matching rule is laid over the resolved format when it is read, without touching the stored
// cell. The rule is tested against the effective value, so the cached 20 in A4 and the spilled 50
// in A6 match just as a typed number would.
TEST_F(WorksheetCells, ConditionalFormatOverlay) {
  TConditionalFormatRule Rule;
  Rule.Ranges = {TCellRange::FromA1("A1:A6")};
  Rule.Operator_ = TCfOperator::cfoGreaterThan;
  Rule.Formula1 = "10";
  Rule.HasFill = true;
  Rule.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000));
  Rule.HasBold = true;
  Rule.Bold = true;
  Sheet().ConditionalFormats().AddRule(Rule);

  Set("A1", 11.0);
  Style("A1", "0.00");
  Set("A2", 9.0);
  Set("A3", TCellValue::FromText("9"));  // compared as a text: "9" sorts after "10"
  Set("A4", "=B1*2");
  Cache("A4", TCellValue::FromNumber(20));
  Set("A5", "=B1");  // no result yet: the empty text
  // The spill is anchored at A5 and two rows high. A5 holds a formula with no result, so it does
  // not match, while the blank A6 below it takes the second value.
  Sheet().Spills().SetSpill(1, 5, 2, 1, {TCellValue::Empty(), TCellValue::FromNumber(50)});  // A6 gets 50
  Set("B1", 99.0);  // outside the rule

  struct TCase {
    const char* Ref;
    bool Overlaid;
  };
  for (const TCase& C : std::vector<TCase>{
           {"A1", true}, {"A2", false}, {"A3", true}, {"A4", true}, {"A5", false}, {"A6", true}, {"B1", false}}) {
    SCOPED_TRACE(C.Ref);
    const TCellFormat F = Sheet().ResolveFormat(At(C.Ref), &Book.StyleSheet());
    // Comparing with the expected flag checks both directions: cells that match get the fill and
    // bold, and the others must have neither.
    EXPECT_EQ(F.Fill == Rule.Fill, C.Overlaid);
    EXPECT_EQ(F.Font.Bold, C.Overlaid);
  }
  EXPECT_EQ(Sheet().ResolveFormat(At("A1"), &Book.StyleSheet()).NumberFormat, "0.00") << "the base stays";
  EXPECT_EQ(Text("A1"), "11.00");
  EXPECT_FALSE(Sheet().GetCell(At("A1")).HasFormatOverride) << "the stored cell is untouched";
  EXPECT_EQ(Sheet().ResolveFormat(At("A1"), nullptr).Fill, Rule.Fill) << "also without a style sheet";
}

// A source is either a literal list, split at commas and semicolons with the parts trimmed, or a
// reference to this sheet, with or without the equals sign. Blank cells are skipped but "  "
// counts as content, and a formula without a result gives its text. The sheet name may be quoted
// and its case does not matter, while a reference naming a different sheet yields no items.
TEST_F(WorksheetCells, ValidationListItems) {
  Set("A1", "Red");
  Set("B1", "right of Red");
  Set("A3", 5.0);
  Set("A4", "=B1");
  Set("A6", "  ");
  // Makes the large references meaningful. A1:XFD1048576 spans about 17 billion addresses, so
  // resolving it cell by cell would be impractical. The items still come out row by row, with A1
  // and B1 ahead of A3.
  Set("A1000000", "far down");
  struct TCase {
    const char* Source;
    std::vector<std::string> Items;
  };
  const std::vector<std::string> ColumnA = {"Red", "5", "=B1", "  ", "far down"};
  for (const TCase& C : std::vector<TCase>{
           {"Yes, No;Maybe", {"Yes", "No", "Maybe"}},
           {"=$A$1:$A$4", {"Red", "5", "=B1"}},
           {"=SHEET1!A1:B1", {"Red", "right of Red"}},
           {"'Sheet1'!$A$3", {"5"}},
           {"=Other!$A$1:$A$3", {}},
           {"=A2", {}},
           {"=$A:$A", ColumnA},
           {"=$A$1:$A$1048576", ColumnA},
           {"=B1:A1000000", {"Red", "right of Red", "5", "=B1", "  ", "far down"}},
           {"A1:XFD1048576", {"Red", "right of Red", "5", "=B1", "  ", "far down"}},
       }) {
    SCOPED_TRACE(C.Source);
    EXPECT_EQ(Sheet().ResolveValidationListItems(C.Source), C.Items);
  }

  // The items reach validation through the caller.
  TDataValidationRule Rule;
  Rule.Ranges = {TCellRange::FromA1("D1")};
  Rule.ValidationType = TDataValidationType::dvtList;
  Rule.Formula1 = "=$A$1:$A$4";
  Sheet().Validations().AddRule(Rule);
  std::string Title, Error;
  TDataValidationErrorStyle Style;
  // Validation does not read the cells itself: the caller resolves the formula first and passes
  // the items in. The list holds "Red", and "red" is accepted, so matching ignores case.
  const auto Items = Sheet().ResolveValidationListItems(Rule.Formula1);
  EXPECT_TRUE(Sheet().Validations().ValidateValue(4, 1, "red", Items, Title, Error, Style));
  EXPECT_FALSE(Sheet().Validations().ValidateValue(4, 1, "Blue", Items, Title, Error, Style));
}

}  // namespace
}  // namespace Tablora
