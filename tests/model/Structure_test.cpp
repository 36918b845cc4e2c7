#include "core/model/Structure.h"

#include <gtest/gtest.h>

#include <climits>

namespace Tablora {
namespace {

constexpr TShiftAxis Rows = TShiftAxis::saRows;
constexpr TShiftAxis Cols = TShiftAxis::saColumns;

TEST(Structure, ShiftIndex) {
  struct Case { int32_t Index, At, Delta, Expected; bool Deleted; };
  for (const Case& C : {Case{5, 3, 2, 7, false}, {2, 3, 2, 2, false}, {3, 3, 2, 5, false}, {4, 3, -2, 0, true},
                        {3, 3, -2, 0, true}, {5, 3, -2, 3, false}, {6, 3, -2, 4, false}, {2, 3, -2, 2, false},
                        {9, 3, 0, 9, false}, {INT_MAX - 1, 1, 10, INT_MAX, false},
                        {INT_MAX, 1, INT_MIN, 0, true}}) {
    SCOPED_TRACE(testing::Message() << C.Index << " at " << C.At << " delta " << C.Delta);
    bool Deleted = !C.Deleted;
    EXPECT_EQ(ShiftIndex(C.Index, C.At, C.Delta, Deleted), C.Expected);
    EXPECT_EQ(Deleted, C.Deleted);
  }
}

TEST(Structure, NormalizeMoveDest) {
  struct Case { int32_t First, Count, Dest; bool Ok; int32_t NewStart; };
  for (const Case& C : {Case{2, 2, 6, true, 4}, {5, 2, 2, true, 2}, {5, 2, 1, true, 1}, {2, 2, 3, false, 2},
                        {2, 2, 4, false, 2}, {2, 2, 2, false, 2}, {2, 2, 5, true, 3}, {0, 2, 5, false, 0},
                        {2, 0, 5, false, 2}, {2, 2, 0, false, 2}, {1, INT_MAX, INT_MAX, false, 1}}) {
    SCOPED_TRACE(testing::Message() << C.First << "," << C.Count << "," << C.Dest);
    int32_t NewStart = -1;
    EXPECT_EQ(NormalizeMoveDest(C.First, C.Count, C.Dest, NewStart), C.Ok);
    EXPECT_EQ(NewStart, C.NewStart);
  }
}

TEST(Structure, MoveIndex) {
  struct Case { int32_t First, Count, NewStart; std::vector<int32_t> Expected; };  // indexes 1..7
  for (const Case& C : {Case{2, 2, 4, {1, 4, 5, 2, 3, 6, 7}}, {4, 2, 2, {1, 4, 5, 2, 3, 6, 7}},
                        {5, 1, 1, {2, 3, 4, 5, 1, 6, 7}}, {2, 2, 2, {1, 2, 3, 4, 5, 6, 7}},
                        {2, 0, 4, {1, 2, 3, 4, 5, 6, 7}}}) {
    SCOPED_TRACE(testing::Message() << C.First << "," << C.Count << "," << C.NewStart);
    for (int32_t I = 1; I <= 7; ++I) EXPECT_EQ(MoveIndex(I, C.First, C.Count, C.NewStart), C.Expected[I - 1]) << I;
  }
}

TEST(Structure, WideIndexesKeepTheirValue) {
  constexpr int64_t Big = INT_MAX;
  bool Deleted = true;
  EXPECT_EQ(ShiftIndex64(Big - 1, 1, 10, Deleted), Big + 9);
  EXPECT_FALSE(Deleted);
  EXPECT_EQ(ShiftIndex64(Big, 1, INT_MIN, Deleted), 0);
  EXPECT_TRUE(Deleted);
  EXPECT_EQ(ShiftIndex64(Big + 5, Big, -2, Deleted), Big + 3);
  EXPECT_FALSE(Deleted);
  EXPECT_EQ(MoveIndex64(Big, 1, Big, 3), Big + 2) << "the end of a block moved down";
  EXPECT_EQ(MoveIndex64(Big, Big + 1, 5, 1), Big + 5) << "passed over by a block moved up";
  EXPECT_EQ(MoveIndex64(4, 2, 0, 9), 4) << "an empty block";
}

TEST(Structure, AdjustSpanIgnoresTheSheetEdges) {
  struct Case { int64_t S, E, At, Delta, NewS, NewE; bool Kept; };
  for (const Case& C : {Case{2, 10, 5, -2, 2, 8, true},  // the span rules of AdjustRange
                        {2, 10, 1, -3, 1, 7, true},
                        {2, 10, 9, -5, 2, 8, true},
                        {2, 10, 2, -9, 2, 10, false},
                        {2, 10, 2, 2, 4, 12, true},
                        {2, 10, 5, 2, 2, 12, true},
                        {2, 10, 11, 5, 2, 10, true},
                        {2, 10, 4, 0, 2, 10, true},
                        // No whole-axis exception, no cut at the last row.
                        {1, MaxRows, 1, 2, 3, MaxRows + 2, true},
                        {1, MaxRows, 3, -10, 1, MaxRows - 10, true},
                        {MaxRows, MaxRows, 1, INT_MAX, MaxRows + int64_t{INT_MAX}, MaxRows + int64_t{INT_MAX}, true}}) {
    SCOPED_TRACE(testing::Message() << C.S << ".." << C.E << " at " << C.At << " delta " << C.Delta);
    int64_t S = C.S, E = C.E;
    EXPECT_EQ(AdjustSpan(S, E, C.At, C.Delta), C.Kept);
    if (C.Kept) {
      EXPECT_EQ(S, C.NewS);
      EXPECT_EQ(E, C.NewE);
    }
  }
}

TEST(Structure, AdjustRangeAlongTheAxis) {
  // Rows 2..10 of column B, and the same along columns in row 3.
  struct Case { int32_t At, Delta, S, E; bool Deleted; };
  for (const Case& C : {Case{5, -2, 2, 8, false},  // band inside the range
                        {1, -3, 1, 7, false},      // band over the first rows
                        {9, -5, 2, 8, false},      // band over the last rows
                        {10, -1, 2, 9, false},     // only the last row
                        {2, -9, 2, 10, true},      // the whole range
                        {1, -20, 2, 10, true},     // more than the range
                        {12, -3, 2, 10, false},    // below it
                        {1, -1, 1, 9, false},      // above it
                        {2, 2, 4, 12, false},      // insertion at the start moves it
                        {5, 2, 2, 12, false},      // insertion inside grows it
                        {10, 1, 2, 11, false},     // at the last row
                        {11, 5, 2, 10, false},     // after it
                        {4, 0, 2, 10, false}}) {
    SCOPED_TRACE(testing::Message() << "at " << C.At << " delta " << C.Delta);
    bool Deleted = !C.Deleted;
    EXPECT_EQ(AdjustRange(TCellRange::Create(2, 10, 2, 2), Rows, C.At, C.Delta, Deleted),
              TCellRange::Create(2, C.S, 2, C.E));
    EXPECT_EQ(Deleted, C.Deleted);
    EXPECT_EQ(AdjustRange(TCellRange::Create(10, 3, 2, 3), Cols, C.At, C.Delta, Deleted),
              TCellRange::Create(C.S, 3, C.E, 3));
    EXPECT_EQ(Deleted, C.Deleted);
  }
  bool Deleted = true;
  EXPECT_EQ(AdjustRange(TCellRange::Create(2, 2, 4, 4), Rows, 1, -1, Deleted), TCellRange::Create(2, 1, 4, 3))
      << "the other axis stays";
  EXPECT_FALSE(Deleted);
  EXPECT_EQ(AdjustRange(TCellRange::Create(3, 3, 3, 3), Rows, 3, -1, Deleted), TCellRange::Create(3, 3, 3, 3));
  EXPECT_TRUE(Deleted) << "a single cell whose row goes";
}

TEST(Structure, AdjustRangeAtTheSheetEdges) {
  struct Case { TCellRange Range; TShiftAxis Axis; int32_t At, Delta; TCellRange Expected; bool Deleted; };
  const TCellRange ColumnA = TCellRange::Create(1, 1, 1, MaxRows);
  const TCellRange Row2 = TCellRange::Create(1, 2, MaxColumns, 2);
  for (const Case& C : {
           // Whole columns and rows keep their form through edits along them.
           Case{ColumnA, Rows, 5, 3, ColumnA, false},
           {ColumnA, Rows, 1, -10, ColumnA, false},
           {ColumnA, Cols, 1, 1, TCellRange::Create(2, 1, 2, MaxRows), false},
           {ColumnA, Cols, 1, -1, ColumnA, true},
           {Row2, Cols, 3, 2, Row2, false},
           {Row2, Rows, 1, -1, TCellRange::Create(1, 1, MaxColumns, 1), false},
           // Insertions past the last row or column.
           {TCellRange::Create(1, MaxRows - 1, 1, MaxRows), Rows, 1, 1, TCellRange::Create(1, MaxRows, 1, MaxRows),
            false},
           {TCellRange::Create(1, MaxRows, 1, MaxRows), Rows, MaxRows, 1, TCellRange::Create(1, MaxRows, 1, MaxRows),
            true},
           {TCellRange::Create(MaxColumns, 1, MaxColumns, 1), Cols, 2, 1,
            TCellRange::Create(MaxColumns, 1, MaxColumns, 1), true},
           {TCellRange::Create(1, 5, 1, MaxRows), Rows, 3, 2, TCellRange::Create(1, 7, 1, MaxRows), false},
           {TCellRange::Create(1, 5, 1, 9), Rows, 1, INT_MAX, TCellRange::Create(1, 5, 1, 9), true},
       }) {
    SCOPED_TRACE(testing::Message() << C.Range.ToA1() << " at " << C.At << " delta " << C.Delta);
    bool Deleted = !C.Deleted;
    EXPECT_EQ(AdjustRange(C.Range, C.Axis, C.At, C.Delta, Deleted), C.Expected);
    EXPECT_EQ(Deleted, C.Deleted);
  }
}

TEST(Structure, AdjustRangeForMove) {
  struct Case { TCellRange Range; TShiftAxis Axis; int32_t First, Count, NewStart; TCellRange Expected; };
  const TCellRange ColumnB = TCellRange::Create(2, 1, 2, MaxRows);
  for (const Case& C : {
           Case{TCellRange::Create(1, 2, 1, 3), Rows, 2, 2, 4, TCellRange::Create(1, 4, 1, 5)},
           {TCellRange::Create(1, 5, 1, 4), Rows, 2, 2, 4, TCellRange::Create(1, 2, 1, 3)},  // reversed input
           {TCellRange::Create(1, 3, 1, 5), Rows, 2, 2, 4, TCellRange::Create(1, 3, 1, 5)},  // corners 5 and 3
           {TCellRange::Create(1, 1, 1, 9), Rows, 2, 2, 4, TCellRange::Create(1, 1, 1, 9)},
           {TCellRange::Create(2, 1, 3, 1), Cols, 2, 2, 4, TCellRange::Create(4, 1, 5, 1)},
           {TCellRange::Create(1, 2, 1, 3), Rows, 2, 2, 2, TCellRange::Create(1, 2, 1, 3)},
           {ColumnB, Rows, 1, 2, 5, ColumnB},
           {ColumnB, Cols, 2, 1, 5, TCellRange::Create(5, 1, 5, MaxRows)},
           // A block reaching past the sheet pushes others to the last row at most.
           {TCellRange::Create(1, MaxRows - 1, 1, MaxRows - 1), Rows, MaxRows - 2, 5, 1,
            TCellRange::Create(1, 2, 1, 2)},
           {TCellRange::Create(1, 10, 1, 10), Rows, MaxRows - 1, 5, 1, TCellRange::Create(1, 15, 1, 15)},
           {TCellRange::Create(1, MaxRows - 3, 1, MaxRows - 3), Rows, MaxRows - 2, 5, 1,
            TCellRange::Create(1, MaxRows, 1, MaxRows)},
       }) {
    SCOPED_TRACE(testing::Message() << C.Range.ToA1() << " move " << C.First << "," << C.Count << "->" << C.NewStart);
    EXPECT_EQ(AdjustRangeForMove(C.Range, C.Axis, C.First, C.Count, C.NewStart), C.Expected);
  }
}

TEST(Structure, SplitSheetRefText) {
  struct Case { const char* Text; bool Ok; const char *Sheet, *First, *Second; };
  for (const Case& C : {Case{"Sheet1!A1", true, "Sheet1", "A1", ""},
                        {"Sheet1!$A$1:B2", true, "Sheet1", "$A$1", "B2"},
                        {"'My Sheet'!C3", true, "My Sheet", "C3", ""},
                        {"'It''s'!A1:A2", true, "It's", "A1", "A2"},
                        {"'Q1!'!A1", true, "Q1!", "A1", ""},  // "!" inside a quoted name
                        {"'a'b'!A1", true, "a'b", "A1", ""},
                        {"'!A1", true, "'", "A1", ""},
                        {"''!A1", true, "", "A1", ""},
                        {"S!A1:B2:C3", true, "S", "A1", "B2:C3"},
                        {"S!", false, "S", "", ""},
                        {"S!:B2", false, "S", "", "B2"},
                        {"!A1", true, "", "A1", ""},
                        {"A1:B2", false, "", "", ""},
                        {"", false, "", "", ""}}) {
    SCOPED_TRACE(C.Text);
    std::string Sheet = "x", First = "x", Second = "x";
    EXPECT_EQ(SplitSheetRefText(C.Text, Sheet, First, Second), C.Ok);
    EXPECT_EQ(Sheet, C.Sheet);
    EXPECT_EQ(First, C.First);
    EXPECT_EQ(Second, C.Second);
  }
}

TEST(Structure, QuoteSheetNameIfNeeded) {
  struct Case { const char *Name, *Written; };
  for (const Case& C : {Case{"Sheet1", "Sheet1"}, {"_x", "_x"}, {"My Sheet", "'My Sheet'"}, {"It's", "'It''s'"},
                        {"1st", "'1st'"}, {"Data-1", "'Data-1'"}, {"Año", "'Año'"}, {"''", "''''''"}, {"", ""}}) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(QuoteSheetNameIfNeeded(C.Name), C.Written);
    // What is written reads back as the name.
    if (*C.Name) {
      std::string Sheet, First, Second;
      EXPECT_TRUE(SplitSheetRefText(QuoteSheetNameIfNeeded(C.Name) + "!A1", Sheet, First, Second));
      EXPECT_EQ(Sheet, C.Name);
    }
  }
}

}  // namespace
}  // namespace Tablora
