#include "core/model/MergedCells.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Tablora {
namespace {

TMergedRange M(const char* A1) {
  TCellRange R = TCellRange::FromA1(A1);
  return TMergedRange::Create(R.StartCol, R.StartRow, R.EndCol, R.EndRow);
}

std::string Text(const TMergedCellList& List) {
  std::string Out;
  for (const TMergedRange& Item : List.Items()) Out += (Out.empty() ? "" : " ") + Item.AsRange().ToA1();
  return Out;
}

TEST(MergedCells, RangeIsNormalised) {
  TMergedRange R = TMergedRange::Create(5, 6, 2, 3);
  EXPECT_EQ(R.AsRange().ToA1(), "B3:E6");
  EXPECT_EQ(R.Anchor(), TCellAddress::Create(2, 3));
  EXPECT_TRUE(R.Contains(2, 3));
  EXPECT_TRUE(R.Contains(5, 6));
  EXPECT_FALSE(R.Contains(6, 6));
  EXPECT_FALSE(R.Contains(2, 2));
}

TEST(MergedCells, Searches) {
  TMergedCellList List;
  List.Add(M("B2:C3"));
  List.Add(M("C3:D5"));  // overlaps the first: searches answer the first added
  // C3 anchors the second entry but lies in the first, which answers.
  struct Case { int32_t Col, Row; int32_t Index; int32_t AnchorCol, AnchorRow; bool Anchor; };
  for (const Case& C : {Case{2, 2, 0, 2, 2, true}, {3, 3, 0, 2, 2, true}, {3, 2, 0, 2, 2, false},
                        {4, 5, 1, 3, 3, false}, {3, 4, 1, 3, 3, false}, {4, 9, -1, 4, 9, false},
                        {1, 1, -1, 1, 1, false}}) {
    SCOPED_TRACE(TCellAddress::Create(C.Col, C.Row).ToA1());
    EXPECT_EQ(List.FindContaining(C.Col, C.Row), C.Index);
    EXPECT_EQ(List.IsInsideMerge(C.Col, C.Row), C.Index >= 0);
    EXPECT_EQ(List.IsMergeAnchor(C.Col, C.Row), C.Anchor);
    int32_t AC = 0, AR = 0;
    EXPECT_EQ(List.FindAnchor(C.Col, C.Row, AC, AR), C.Index >= 0);
    EXPECT_EQ(AC, C.AnchorCol);
    EXPECT_EQ(AR, C.AnchorRow);
  }
}

TEST(MergedCells, ItemAccessAndBadIndexes) {
  TMergedCellList List;
  List.Add(M("A1:B2"));
  List.Add(M("D4:E5"));
  EXPECT_EQ(List.GetItem(1), M("D4:E5"));
  for (int32_t Bad : {-1, 2}) {
    SCOPED_TRACE(Bad);
    try {
      List.GetItem(Bad);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), "List index out of bounds (" + std::to_string(Bad) + ")");
    }
    EXPECT_THROW(List.RemoveAt(Bad), Exception);
  }
  List.RemoveAt(0);
  EXPECT_EQ(Text(List), "D4:E5");
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
}

TEST(MergedCells, ExpandRange) {
  struct Case { std::vector<const char*> Merges; const char* Range; const char* Expected; };
  for (const Case& C : {
           Case{{}, "C3:A1", "A1:C3"},
           Case{{"B2:C3", "C3:D5"}, "B2", "B2:D5"},
           // A chain met in reverse order needs several passes.
           Case{{"E5:F6", "D4:E5", "C3:D4", "B2:C3"}, "B2", "B2:F6"},
           Case{{"B2:C3"}, "A1:D4", "A1:D4"},  // inside: nothing sticks out
           Case{{"B2:C3"}, "D4:E5", "D4:E5"},  // not touching
           Case{{"A1:A10", "A10:C10"}, "A5", "A1:C10"},
       }) {
    SCOPED_TRACE(C.Range);
    TMergedCellList List;
    for (const char* Merge : C.Merges) List.Add(M(Merge));
    EXPECT_EQ(List.ExpandRange(TCellRange::FromA1(C.Range)).ToA1(), C.Expected);
  }
}

TEST(MergedCells, ShiftRowsAndColumns) {
  struct Case { const char* Merge; bool Rows; int32_t At, Count; const char* Expected; };
  for (const Case& C : {
           Case{"A2:B3", true, 2, 2, "A4:B5"},   // insertion at the start moves
           Case{"A2:B3", true, 3, 2, "A2:B5"},   // insertion inside grows
           Case{"A2:B3", true, 4, 2, "A2:B3"},   // insertion after it
           Case{"A2:B3", true, 1, 0, "A2:B3"},
           Case{"A2:A3", true, 3, -1, ""},       // shrinks to one cell
           Case{"A2:B4", true, 3, -1, "A2:B3"},  // band strictly inside
           Case{"A2:B10", true, 1, -3, "A1:B7"}, // band over the leading part
           Case{"A2:B10", true, 8, -5, "A2:B7"}, // band over the trailing part
           Case{"A5:B6", true, 1, -2, "A3:B4"},  // band before it
           Case{"A2:B10", true, 2, -9, ""},      // band covers it
           Case{"B1:C1", false, 2, 3, "E1:F1"},
           Case{"B1:D1", false, 3, -1, "B1:C1"},
           Case{"B1:C1", false, 2, -1, ""},
           Case{"B2:C3", true, 0, 2, "B2:C3"},   // no row 0 to insert before
           // Nothing is kept beyond the last row or column.
           Case{"A1048575:B1048576", true, 1, 5, ""},
           Case{"A1048570:B1048576", true, 1, 3, "A1048573:B1048576"},
           Case{"A1048575:A1048576", true, 1048576, 1, "A1048575:A1048576"},  // growth cut at the edge
           Case{"XFC1:XFD1", false, 1, 1, ""},  // cut to one cell
           Case{"XFA1:XFD1", false, 16382, 2, "XFA1:XFD1"},
           Case{"A1:B2", true, 1, 2147483647, ""},
       }) {
    SCOPED_TRACE(std::string(C.Merge) + (C.Rows ? " rows " : " cols ") + std::to_string(C.At) + " " +
                 std::to_string(C.Count));
    TMergedCellList List;
    List.Add(M(C.Merge));
    if (C.Rows) List.ShiftRows(C.At, C.Count);
    else List.ShiftColumns(C.At, C.Count);
    EXPECT_EQ(Text(List), C.Expected);
  }
}

TEST(MergedCells, ShiftKeepsOrderOfTheRest) {
  TMergedCellList List;
  for (const char* Merge : {"A1:B1", "A3:A4", "C3:D4", "A6:B7"}) List.Add(M(Merge));
  List.ShiftRows(4, -1);
  EXPECT_EQ(Text(List), "A1:B1 C3:D3 A5:B6");
}

TEST(MergedCells, MoveRowsAndColumns) {
  struct Case { const char* Merge; bool Rows; int32_t Src, Count, Dest; const char* Expected; };
  for (const Case& C : {
           Case{"A2:B3", true, 2, 2, 4, "A4:B5"},   // the block itself
           Case{"A4:B5", true, 2, 2, 4, "A2:B3"},   // pushed up into the gap
           Case{"A3:B4", true, 2, 2, 4, "A2:B5"},   // straddles the block's edge: grows
           Case{"A1:A6", true, 2, 2, 4, "A1:A6"},
           Case{"A5:B6", true, 5, 2, 1, "A1:B2"},   // moving up
           Case{"A1:B2", true, 5, 2, 1, "A3:B4"},
           Case{"B1:C1", false, 2, 1, 5, "B1:E1"},  // B to E, C to B: the edges are reordered
           Case{"A2:B3", true, 2, 0, 4, "A2:B3"},
           Case{"A2:B3", true, 2, 2, 2, "A2:B3"},
           Case{"A1048575:B1048576", true, 1048575, 2, 1048577, ""},  // a block that leaves the grid
       }) {
    SCOPED_TRACE(C.Merge);
    TMergedCellList List;
    List.Add(M(C.Merge));
    if (C.Rows) List.MoveRows(C.Src, C.Count, C.Dest);
    else List.MoveColumns(C.Src, C.Count, C.Dest);
    EXPECT_EQ(Text(List), C.Expected);
  }
}

// Large lists answer through an index; it must agree with a plain scan in
// list order through additions, removals and shifts.
TEST(MergedCells, LargeListsAgreeWithAScan) {
  TMergedCellList List;
  for (int32_t I = 0; I < 60; ++I)
    List.Add(TMergedRange::Create(1 + I % 7, 1 + I * 300, 2 + I % 7, 3 + I * 300));
  List.Add(M("C1:C1048576"));                  // whole column
  List.Add(M("A1:B600"));                      // overlaps earlier entries
  List.Add(TMergedRange::Create(1, 0, 1, 5));  // rows off the grid
  auto Check = [&](const char* Step) {
    SCOPED_TRACE(Step);
    for (int32_t Row : {0, 1, 2, 3, 255, 256, 257, 301, 302, 600, 601, 9001, 17703, 1048576}) {
      for (int32_t Col = 0; Col <= 9; ++Col) {
        std::optional<int32_t> First;
        bool Anchor = false;
        for (int32_t I = 0; I < List.Count(); ++I) {
          const TMergedRange& R = List.Items()[static_cast<size_t>(I)];
          if (!First && R.Contains(Col, Row)) First = I;
          Anchor = Anchor || (R.StartCol == Col && R.StartRow == Row);
        }
        ASSERT_EQ(List.FindContaining(Col, Row), First.value_or(-1)) << Col << "," << Row;
        ASSERT_EQ(List.IsMergeAnchor(Col, Row), Anchor) << Col << "," << Row;
      }
    }
  };
  Check("built");
  List.Add(M("H300:I302"));
  Check("added");
  List.RemoveAt(0);
  Check("removed");
  List.ShiftRows(2, 40);
  Check("shifted");
}

}  // namespace
}  // namespace Tablora
