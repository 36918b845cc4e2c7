/*
 * Checks the page setup model in two halves: first the setup object itself (defaults, paper sizes,
 * print area, titles, page breaks, copying), then the helper that turns print areas and titles
 * into sheet-qualified text and back. The helper's parse results reach the setup through its Apply
 * calls, so the later tests read the same flags and ranges that the earlier ones set directly.
 * Each test builds its own setup objects, so no state passes between tests.
 */
#include "core/model/PageSetup.h"

#include <gtest/gtest.h>

namespace Tablora {
namespace {

// Short form for expected ranges written in A1 notation.
TCellRange R(const char* A1) {
  return TCellRange::FromA1(A1);
}
// Create takes column, row, column, row, so a row band spans columns 1 to MaxColumns. Title rows
// are compared against this full-width shape.
TCellRange Rows(int32_t First, int32_t Last) {
  return TCellRange::Create(1, First, MaxColumns, Last);
}
TCellRange Cols(int32_t First, int32_t Last) {
  return TCellRange::Create(First, 1, Last, MaxRows);
}

TEST(PageSetup, Defaults) {
  TPageSetup P;
  EXPECT_EQ(P.FOrientation, TPageOrientation::poPortrait);
  EXPECT_EQ(P.FPaperSize, TPaperSize::psLetter);
  EXPECT_EQ(P.GetPaperWidthInches(), 8.5);
  EXPECT_EQ(P.GetPaperHeightInches(), 11);
  EXPECT_EQ(P.FScalePercent, 100);
  EXPECT_EQ((std::vector<double>{P.FMarginLeft, P.FMarginRight, P.FMarginTop, P.FMarginBottom,
                                 P.FMarginHeader, P.FMarginFooter}),
            (std::vector<double>{0.7, 0.7, 0.75, 0.75, 0.3, 0.3}));
  EXPECT_FALSE(P.FHasPrintArea || P.FHasTitleRows || P.FHasTitleCols);
  EXPECT_EQ(P.FHeader, THeaderFooterSection::Empty());
  // The braces fill the fields by position, so reordering the members of TPrintJobSettings changes
  // what this line checks.
  EXPECT_EQ(TPrintJobSettings::Default(),
            (TPrintJobSettings{TPrintWhat::pwActiveSheets, false, 0, 0, 1, true}));
}

// The size table and the file numbers are checked in both directions, so a number must map back to
// the size that produced it.
TEST(PageSetup, PaperTableAndFileNumbers) {
  struct Case {
    TPaperSize Size;
    double W, H;
    int32_t Number;
  };
  // Only the first element names its type; the list deduces Case from it and the remaining braces
  // convert to that.
  for (const Case& C : {Case{TPaperSize::psLetter, 8.5, 11, 1},
                        {TPaperSize::psLedger, 17, 11, 4},
                        {TPaperSize::psA3, 11.69, 16.54, 8},
                        {TPaperSize::psA4, 8.27, 11.69, 9},
                        {TPaperSize::psQuarto, 8.5, 10.83, 15}}) {
    SCOPED_TRACE(C.Number);
    double W = 0, H = 0;
    EXPECT_TRUE(PaperSizeDimensionsInches(C.Size, W, H));
    EXPECT_EQ(W, C.W);
    EXPECT_EQ(H, C.H);
    EXPECT_EQ(PaperSizeToOOXML(C.Size), C.Number);
    EXPECT_EQ(PaperSizeFromOOXML(C.Number), C.Size);
  }
  // Starting from zero shows that the failing call still writes its outputs: they become 8.5 by
  // 11, the Letter size.
  double W = 0, H = 0;
  EXPECT_FALSE(PaperSizeDimensionsInches(TPaperSize::psCustom, W, H));
  EXPECT_EQ(W, 8.5);
  EXPECT_EQ(H, 11);
  EXPECT_EQ(PaperSizeToOOXML(TPaperSize::psCustom), 0);
  // Zero, an unlisted number, a negative and the largest int all fall back to custom.
  for (int32_t N : {0, 16, -1, INT32_MAX}) EXPECT_EQ(PaperSizeFromOOXML(N), TPaperSize::psCustom) << N;
}

TEST(PageSetup, PaperSizeKeepsLastPaperAsCustom) {
  TPageSetup P;
  P.SetPaperSize(TPaperSize::psA4);
  EXPECT_EQ(P.GetPaperWidthInches(), 8.27);
  // Switching to custom carries the A4 dimensions over, so the page does not change size until a
  // stored dimension is edited.
  P.SetPaperSize(TPaperSize::psCustom);
  EXPECT_EQ(P.GetPaperWidthInches(), 8.27);
  EXPECT_EQ(P.GetPaperHeightInches(), 11.69);
  P.FPaperWidthInches = 4;
  EXPECT_EQ(P.GetPaperWidthInches(), 4);
  P.FPaperSize = TPaperSize::psLegal;  // set directly: the table wins over the stored size
  EXPECT_EQ(P.GetPaperHeightInches(), 14);
}

TEST(PageSetup, PrintAreaAndTitles) {
  TPageSetup P;
  // The corners come in reversed, columns 4 to 2 and rows 20 to 2, yet the stored area must read
  // B2:D20.
  P.SetPrintArea(TCellRange::Create(4, 20, 2, 2));
  EXPECT_TRUE(P.FHasPrintArea);
  EXPECT_EQ(P.FPrintArea, R("B2:D20"));
  EXPECT_EQ(P.PrintAreaOrUsed(50, 50), R("B2:D20"));
  // An empty range, column 0 and a column past the limit are refused, not clamped, and the area
  // set above does not survive as active.
  for (TCellRange Bad :
       {TCellRange{}, TCellRange::Create(0, 1, 3, 3), TCellRange::Create(1, 1, MaxColumns + 1, 3)}) {
    P.SetPrintArea(Bad);
    EXPECT_FALSE(P.FHasPrintArea);
  }
  P.ClearPrintArea();
  EXPECT_EQ(P.FPrintArea, TCellRange{});
  // With no print area the result runs from A1 to the last used column and row, each raised to at
  // least 1, so 0 and -5 still give one cell.
  EXPECT_EQ(P.PrintAreaOrUsed(0, -5), R("A1"));
  EXPECT_EQ(P.PrintAreaOrUsed(3, 7), R("A1:C7"));

  P.SetTitleRows(1, 2);
  P.SetTitleCols(2, 2);
  EXPECT_TRUE(P.FHasTitleRows && P.FHasTitleCols);
  EXPECT_EQ(P.FTitleRows, Rows(1, 2));
  EXPECT_EQ(P.FTitleCols, Cols(2, 2));
  for (auto [First, Last] : {std::pair{3, 2}, {0, 2}, {1, MaxRows + 1}}) {
    // A valid call comes first so that the flag is on and the range is known before the bad call.
    // The bad call must drop the flag but leave the range alone.
    P.SetTitleRows(1, 2);
    P.SetTitleRows(First, Last);
    EXPECT_FALSE(P.FHasTitleRows) << First << ":" << Last;
    EXPECT_EQ(P.FTitleRows, Rows(1, 2)) << "the range is kept";
  }
  P.SetTitleCols(5, 4);
  EXPECT_FALSE(P.FHasTitleCols);
  // Unlike a refused range, clearing also resets the stored ranges.
  P.ClearPrintTitles();
  EXPECT_EQ(P.FTitleRows, TCellRange{});
  EXPECT_EQ(P.FTitleCols, TCellRange{});
}

TEST(PageSetup, BreaksAndAssign) {
  TPageSetup P;
  // The list ends up sorted and without the repeated 10. Row 1 and anything below it are dropped,
  // MaxRows is still accepted and MaxRows + 1 is not.
  for (int32_t Row : {10, 5, 10, 1, 0, -3, MaxRows, MaxRows + 1}) P.AddRowBreak(Row);
  EXPECT_EQ(P.RowBreaks(), (std::vector<int32_t>{5, 10, MaxRows}));
  for (int32_t Col : {3, 2, MaxColumns + 1}) P.AddColBreak(Col);
  EXPECT_EQ(P.ColBreaks(), (std::vector<int32_t>{2, 3}));

  P.SetPaperSize(TPaperSize::psA5);
  P.FFooter.Center = "&P";
  P.SetTitleRows(1, 1);
  TPageSetup Copy;
  Copy.Assign(&P);
  EXPECT_EQ(Copy.RowBreaks(), P.RowBreaks());
  EXPECT_EQ(Copy.ColBreaks(), P.ColBreaks());
  EXPECT_EQ(Copy.FPaperSize, TPaperSize::psA5);
  EXPECT_EQ(Copy.FFooter.Center, "&P");
  EXPECT_TRUE(Copy.FHasTitleRows);
  // Assigning null or the object itself must leave the contents as they were.
  Copy.Assign(nullptr);
  Copy.Assign(&Copy);
  EXPECT_EQ(Copy.FPaperSize, TPaperSize::psA5);

  P.ClearBreaks();
  EXPECT_TRUE(P.RowBreaks().empty() && P.ColBreaks().empty());
  EXPECT_EQ(Copy.RowBreaks().size(), 3u) << "the copy owns its lists";
}

TEST(PageSetupNames, Format) {
  using H = TPageSetupNamedRangeHelper;
  struct Case {
    const char* Sheet;
    const char* Range;
    const char* Expected;
  };
  // Spaces, hyphens, apostrophes and a leading digit force quotes, and an inner apostrophe is
  // doubled. A single cell is still written as a pair, C3 becoming $C$3:$C$3.
  for (const Case& C : {Case{"My Sheet", "B2:D20", "'My Sheet'!$B$2:$D$20"},
                        {"Sheet1", "D20:B2", "Sheet1!$B$2:$D$20"},
                        {"Q1-2024", "A1:B2", "'Q1-2024'!$A$1:$B$2"},
                        {"It's", "C3", "'It''s'!$C$3:$C$3"},
                        {"2024", "A1:A1", "'2024'!$A$1:$A$1"}}) {
    SCOPED_TRACE(C.Sheet);
    EXPECT_EQ(H::FormatPrintAreaExpr(C.Sheet, R(C.Range)), C.Expected);
  }
  // Columns are written before rows, joined by a comma. A part whose flag is false is left out
  // even though a range is passed.
  EXPECT_EQ(H::FormatPrintTitlesExpr("Sheet1", true, Rows(1, 2), true, Cols(1, 2)),
            "Sheet1!$A:$B,Sheet1!$1:$2");
  EXPECT_EQ(H::FormatPrintTitlesExpr("My Sheet", true, Rows(3, 4), false, Cols(1, 2)), "'My Sheet'!$3:$4");
  EXPECT_EQ(H::FormatPrintTitlesExpr("S", false, Rows(3, 4), true, Cols(27, 28)), "S!$AA:$AB");
  EXPECT_EQ(H::FormatPrintTitlesExpr("S", false, Rows(3, 4), false, Cols(1, 2)), "");
}

// The sheet name ends at the exclamation mark outside quotes, so 'A!B'!$A$1 yields A!B. A lone
// column or row counts as a whole band, and an empty sheet name is accepted as long as the mark is
// there.
TEST(PageSetupNames, TryParseSheetRange) {
  struct Case {
    const char* Text;
    bool Ok;
    const char* Sheet;
    TCellRange Range;
  };
  for (const Case& C : {
           Case{"Sheet1!$A$1:$B$2", true, "Sheet1", R("A1:B2")},
           {"  'My Sheet'!$B$2:$D$20 ", true, "My Sheet", R("B2:D20")},
           {"Q1-2024!$A$1:$B$2", true, "Q1-2024", R("A1:B2")},
           {"'Q1-2024'!$A$1:$B$2", true, "Q1-2024", R("A1:B2")},
           {"'It''s'!C3", true, "It's", R("C3")},
           {"'A!B'!$A$1", true, "A!B", R("A1")},
           {"Sheet1!D20:B2", true, "Sheet1", R("B2:D20")},
           {"Sheet1!$3:$1", true, "Sheet1", TCellRange::Create(1, 3, MaxColumns, 1)},
           {"Sheet1!$B:$A", true, "Sheet1", TCellRange::Create(2, 1, 1, MaxRows)},
           {"Sheet1!$C", true, "Sheet1", Cols(3, 3)},
           {"Sheet1!7", true, "Sheet1", Rows(7, 7)},
           {"!A1:B2", true, "", R("A1:B2")},
           {"A1:B2", false, "", {}},
           {"Sheet1!", false, "", {}},
           {"Sheet1!A1:B", false, "", {}},
           {"Sheet1!A-1", false, "", {}},
           {"Sheet1!XFE1", false, "", {}},
           {"Sheet1!$1:$1048577", false, "", {}},
           {"Sheet1!#REF!", false, "", {}},
       }) {
    SCOPED_TRACE(C.Text);
    // Both outputs start with junk, so the failing cases prove that they are reset to empty.
    std::string Sheet = "junk";
    TCellRange Range = R("Z9");
    EXPECT_EQ(TPageSetupNamedRangeHelper::TryParseSheetRange(C.Text, Sheet, Range), C.Ok);
    EXPECT_EQ(Sheet, C.Sheet);
    EXPECT_EQ(Range, C.Range);
  }
}

// Names holding commas, exclamation marks or apostrophes matter most here, because Apply splits
// its text on commas and must not cut inside a quoted name.
TEST(PageSetupNames, ParsingReadsWhatFormattingWrites) {
  using H = TPageSetupNamedRangeHelper;
  for (const char* Name : {"Sheet1", "My Sheet", "Q1-2024", "It's", "A!B", "Q1, Q2", "Ünïcode", "a'',b"}) {
    SCOPED_TRACE(Name);
    TPageSetup P;
    H::ApplyPrintAreaExpr(&P, Name, H::FormatPrintAreaExpr(Name, R("C3:E9")));
    EXPECT_TRUE(P.FHasPrintArea);
    EXPECT_EQ(P.FPrintArea, R("C3:E9"));
    H::ApplyPrintTitlesExpr(&P, Name, H::FormatPrintTitlesExpr(Name, true, Rows(1, 2), true, Cols(1, 3)));
    EXPECT_TRUE(P.FHasTitleRows && P.FHasTitleCols);
    EXPECT_EQ(P.FTitleRows, Rows(1, 2));
    EXPECT_EQ(P.FTitleCols, Cols(1, 3));
  }
}

// Pieces for the named sheet merge into one bounding box: A1:B2 with D5:E6 gives A1:E6. Sheet
// names match regardless of case, an empty name accepts pieces from different sheets, and
// unreadable pieces are skipped.
TEST(PageSetupNames, ApplyPrintArea) {
  struct Case {
    const char* Sheet;
    const char* Expr;
    bool Has;
    TCellRange Area;
  };
  for (const Case& C : {
           Case{"Sheet1", "Sheet1!$A$1:$B$2,Sheet1!$D$5:$E$6", true, R("A1:E6")},
           {"sheet1", "Sheet2!$A$1:$B$2, SHEET1!$D$5:$E$6", true, R("D5:E6")},
           {"Sheet2", "Sheet1!$A$1:$B$2,Sheet1!$D$5:$E$6", false, {}},
           {"", "Sheet1!$A$1,Other!$C$3", true, R("A1:C3")},
           {"Sheet1", "Sheet1!$B:$C", true, TCellRange::Create(2, 1, 3, MaxRows)},
           {"Sheet1", "Sheet1!$5:$3,Sheet1!B9", true, TCellRange::Create(1, 3, MaxColumns, 9)},
           {"Sheet1", "garbage,,Sheet1!$Q$1", true, R("Q1")},
           {"Sheet1", "", false, {}},
       }) {
    SCOPED_TRACE(testing::Message() << C.Sheet << " " << C.Expr);
    TPageSetup P;
    TPageSetupNamedRangeHelper::ApplyPrintAreaExpr(&P, C.Sheet, C.Expr);
    EXPECT_EQ(P.FHasPrintArea, C.Has);
    EXPECT_EQ(P.FPrintArea, C.Area);
  }
  // A null setup must be tolerated; the check is simply that the call returns.
  TPageSetupNamedRangeHelper::ApplyPrintAreaExpr(nullptr, "Sheet1", "Sheet1!A1");
}

TEST(PageSetupNames, ApplyPrintTitles) {
  TPageSetup P;
  // Only whole-row and whole-column pieces for this sheet count, so the B2:C3 block and the piece
  // for Other change nothing.
  TPageSetupNamedRangeHelper::ApplyPrintTitlesExpr(&P, "Sheet1",
                                                   "Sheet1!$1:$2,Sheet1!$A:$B,Sheet1!$B$2:$C$3,Other!$5:$6");
  EXPECT_EQ(P.FTitleRows, Rows(1, 2));
  EXPECT_EQ(P.FTitleCols, Cols(1, 2));
  // Later pieces win; a reversed pair still means the same rows.
  TPageSetupNamedRangeHelper::ApplyPrintTitlesExpr(&P, "Sheet1", "Sheet1!$4:$3,Sheet1!$C:$C");
  EXPECT_TRUE(P.FHasTitleRows && P.FHasTitleCols);
  EXPECT_EQ(P.FTitleRows, Rows(3, 4));
  EXPECT_EQ(P.FTitleCols, Cols(3, 3));
  // An expression without a usable title piece leaves the earlier title rows in place.
  TPageSetupNamedRangeHelper::ApplyPrintTitlesExpr(&P, "Sheet1", "Sheet1!$A$1:$B$2");
  EXPECT_EQ(P.FTitleRows, Rows(3, 4)) << "a cell range is no title";
  TPageSetupNamedRangeHelper::ApplyPrintTitlesExpr(nullptr, "Sheet1", "Sheet1!$1:$2");
}

}  // namespace
}  // namespace Tablora
