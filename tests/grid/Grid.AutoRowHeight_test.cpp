#include "core/grid/Grid.AutoRowHeight.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"

namespace Tablora {
namespace {

// Calibri 11 at 96 DPI: ascent 14 + descent 4 = 18 px a line, 7 px of
// vertical padding, 6 px of horizontal inset.
// One line of the default font (18 px of Calibri 11 and 7 px of padding)
// fits the default 15 pt; each further line adds its 18 px.
constexpr double OneLinePt = 15.0;
constexpr double TwoLinesPt = 15.0 + 18 * 72.0 / 96;

class GridAutoRowHeight : public ::testing::Test {
 protected:
  TWorkbook Book;
  TWorksheet* Sheet = Book.AddSheet("S");

  void Put(int32_t Col, int32_t Row, const std::string& Text,
           const std::function<void(TCellFormat&)>& Shape = nullptr) {
    TCell Cell;
    Cell.Value = TCellValue::FromText(Text);
    if (Shape) {
      TCellFormat Format;
      Shape(Format);
      Cell.SetFormatOverride(Format);
      Cell.HasFormatOverride = true;
    }
    Sheet->SetCell(TCellAddress{Col, Row}, Cell);
  }
  static void Wrap(TCellFormat& F) { F.Alignment.WrapText = true; }
  double Height(int32_t Row) const { return Sheet->Sizing().GetRowHeightPt(Row); }
  void Refresh(int32_t Row, bool Shrink = false, int32_t Dpi = 96) {
    TGridAutoRowHeight::RefreshRow(Sheet, &Book, Row, Dpi, Shrink);
  }
};

TEST_F(GridAutoRowHeight, WrappedLineCounts) {
  TGridTextMeasurer M(96);
  struct TCase {
    const char* Text;
    int32_t Width;
    int32_t Lines;
  } Cases[] = {
      {"", 100, 1},
      {"Hello", 1000, 1},
      {"Hello world", 45, 2},        // each word fits, both together do not
      {"Hello world", 1000, 1},
      {"   ", 100, 1},                // blanks only: one empty line
      {"a\r\n\r\nb", 100, 3},
      {"a\n\rb", 100, 3},            // LF then CR are two breaks
      {"abcdef", 0, 6},              // width below 1 counts as 1: a character a line
      {"abcdef gh", 0, 8},
      {"a\xF0\x9F\x98\x80" "b", 1, 3},  // a piece never splits a character
      {"Hello  \t world", 1000, 1},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(M.WrappedLineCount(C.Text, "Calibri", 11, false, false, C.Width), C.Lines) << C.Text << " " << C.Width;
  // A word wider than the width breaks into pieces that each fit.
  const int32_t Long = M.WrappedLineCount("abcdefghijklmnopqrstuvwxyz", "Calibri", 11, false, false, 30);
  EXPECT_GE(Long, 4);
  EXPECT_LE(Long, 26);
  // A word wider than its line is not joined to the short word before it.
  EXPECT_EQ(M.WrappedLineCount("a abcdefghijklmnopqrstuvwxyz", "Calibri", 11, false, false, 30), Long + 1);
}

TEST_F(GridAutoRowHeight, MeasurerFallsBackWithoutFont) {
  TGridTextMeasurer M(50);  // below 72 measures at 96
  EXPECT_EQ(M.DPI(), 96);
  EXPECT_EQ(M.LineHeight("", 0, false, false), 18);  // "Calibri" 11
  EXPECT_EQ(M.MeasureWidth("0", " Calibri ", 11, false, false), 7);
  EXPECT_EQ(M.MeasureWidth("", "Calibri", 11, false, false), 0);
}

TEST_F(GridAutoRowHeight, RowGrowsWithContent) {
  Put(1, 1, "Hello");
  Put(1, 2, "Hello world", Wrap);
  Sheet->Sizing().SetColWidthChars(1, 5);  // 40 px: two lines
  Put(2, 3, "a\r\n\r\nb");
  Refresh(1);
  Refresh(2);
  Refresh(3);
  EXPECT_DOUBLE_EQ(Height(1), OneLinePt);
  EXPECT_DOUBLE_EQ(Height(2), TwoLinesPt);
  EXPECT_DOUBLE_EQ(Height(3), 15.0 + 2 * 18 * 72.0 / 96);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeRowContentHeightPt(Sheet, &Book, 2, 96), TwoLinesPt);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeRowContentHeightPt(Sheet, &Book, 9, 96), 15.0);
}

TEST_F(GridAutoRowHeight, ShrinkOnlyWhenAllowedAndEmptyAlwaysClears) {
  Put(1, 1, "Hello world", Wrap);
  Sheet->Sizing().SetColWidthChars(1, 5);
  Refresh(1);
  EXPECT_DOUBLE_EQ(Height(1), TwoLinesPt);
  Put(1, 1, "Hi", Wrap);
  Refresh(1);
  EXPECT_DOUBLE_EQ(Height(1), TwoLinesPt);
  Refresh(1, true);
  EXPECT_DOUBLE_EQ(Height(1), OneLinePt);
  // A formatted blank shows no text: the automatic height goes, shrink or not.
  TCell Blank;
  Blank.SetFormatOverride(TCellFormat{});
  Blank.HasFormatOverride = true;
  Sheet->SetCell(TCellAddress{1, 1}, Blank);
  Refresh(1);
  EXPECT_EQ(Sheet->Sizing().AutoRowHeights().count(1), 0u);
  EXPECT_DOUBLE_EQ(Height(1), 15.0);
}

TEST_F(GridAutoRowHeight, CustomHeightsStay) {
  Sheet->Sizing().SetRowHeightPt(1, 40);
  Put(1, 1, "a\nb\nc\nd\ne");
  Refresh(1, true);
  TGridAutoRowHeight::RefreshRange(Sheet, &Book, 1, 1, 96, true);
  EXPECT_DOUBLE_EQ(Height(1), 40.0);
  EXPECT_EQ(Sheet->Sizing().AutoRowHeights().count(1), 0u);
}

TEST_F(GridAutoRowHeight, MergesRotationAndShrinkNeverRaise) {
  Put(1, 1, "a\nb\nc");
  Sheet->MergeRange(TCellRange::FromA1("A1:A2"));
  Put(2, 4, "a\nb", [](TCellFormat& F) { F.Alignment.TextRotation = 45; });
  Put(3, 4, "a\nb", [](TCellFormat& F) { F.Alignment.ShrinkToFit = true; });
  TGridAutoRowHeight::RefreshRange(Sheet, &Book, 4, 1, 96, true);
  EXPECT_TRUE(Sheet->Sizing().AutoRowHeights().empty());
  // An anchor over one row and three columns wraps in their summed width.
  Put(1, 6, "Hello world", Wrap);
  Sheet->Sizing().SetColWidthChars(1, 5);
  Refresh(6);
  EXPECT_DOUBLE_EQ(Height(6), TwoLinesPt);
  Sheet->MergeRange(TCellRange::FromA1("A6:C6"));
  Refresh(6, true);
  EXPECT_DOUBLE_EQ(Height(6), OneLinePt);
}

TEST_F(GridAutoRowHeight, LowDpiMeasuresAndConvertsAt96) {
  Put(1, 1, "Hello world", Wrap);
  Sheet->Sizing().SetColWidthChars(1, 5);
  Refresh(1, true, 48);
  EXPECT_DOUBLE_EQ(Height(1), TwoLinesPt);
  Refresh(1, false, 71);
  EXPECT_DOUBLE_EQ(Height(1), TwoLinesPt);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeRowContentHeightPt(Sheet, &Book, 1, 10), TwoLinesPt);
}

TEST_F(GridAutoRowHeight, RichTextAndEditedRuns) {
  TCell Cell;
  Cell.Value = TCellValue::FromText("small BIG");
  TCellFontInfo Small;
  TCellFontInfo Big;
  Big.Size = 22;
  Cell.SetRichText({TRichTextRun{"small ", Small}, TRichTextRun{"BIG", Big}});
  Sheet->SetCell(TCellAddress{1, 1}, Cell);
  Refresh(1);
  TGridTextMeasurer M(96);
  int32_t Ascent = 0, Descent = 0;
  M.TextMetrics("Calibri", 22, false, false, Ascent, Descent);
  EXPECT_DOUBLE_EQ(Height(1), 15.0 + (Ascent + Descent - 18) * 72.0 / 96);
  // The editor's runs stand for the edited cell, also where nothing is stored.
  TGridAutoRowHeight::RefreshRowEditing(Sheet, &Book, 2, 4, 96, {TRichTextRun{"x", Big}}, true);
  EXPECT_DOUBLE_EQ(Height(2), 15.0 + (Ascent + Descent - 18) * 72.0 / 96);
  TGridAutoRowHeight::RefreshRowEditing(Sheet, &Book, 1, 1, 96, {}, true);
  EXPECT_DOUBLE_EQ(Height(1), 15.0);
}

TEST_F(GridAutoRowHeight, ColumnContentWidth) {
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 1, 96), 8.43);
  Put(1, 1, "Hello");  // 31 px + 6 px inset
  Put(1, 2, "Hi");
  EXPECT_NEAR(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 1, 96), (37 - 5) / 7.0, 1e-9);
  EXPECT_NEAR(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 1, 50), (37 - 5) / 7.0, 1e-9);
  Put(2, 3, std::string(5000, 'W'));
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 2, 96), 255.0);
  // A merged anchor over two columns and rotated text do not count.
  Put(3, 1, "Hello Hello Hello");
  Sheet->MergeRange(TCellRange::FromA1("C1:D1"));
  Put(4, 2, "Hello Hello Hello", [](TCellFormat& F) { F.Alignment.TextRotation = 90; });
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 3, 96), 8.43);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 4, 96), 8.43);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(nullptr, &Book, 1, 96), 8.43);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 0, 96), 8.43);
}

}  // namespace
}  // namespace Tablora
