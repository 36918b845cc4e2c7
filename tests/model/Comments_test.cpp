#include "core/model/Comments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace Tablora {
namespace {

// The commented cells as sorted A1 keys, each with its text.
std::vector<std::string> Listing(const TCellCommentList& L) {
  std::vector<std::string> Out;
  for (const std::string& Key : L.GetKeys()) {
    TCellComment C;
    EXPECT_TRUE(L.GetCommentByKey(Key, C)) << Key;
    Out.push_back(Key + "=" + C.Text);
  }
  std::sort(Out.begin(), Out.end());
  return Out;
}

TEST(Comments, SetGetClear) {
  TCellCommentList L;
  EXPECT_EQ(TCellCommentList::Key(2, 7), "B7");
  L.SetComment(2, 7, "Ann", "  keep the blanks");
  TCellComment C;
  ASSERT_TRUE(L.TryGet(2, 7, C));
  EXPECT_EQ(C, TCellComment::Create("Ann", "  keep the blanks"));
  EXPECT_TRUE(L.HasComment(2, 7));
  L.SetComment(2, 7, "Bob", "replaced");
  EXPECT_TRUE(L.GetCommentByKey("B7", C));
  EXPECT_EQ(C.Author, "Bob");
  EXPECT_FALSE(L.GetCommentByKey("b7", C)) << "keys are exact";
  EXPECT_FALSE(L.GetCommentByKey("", C));
  EXPECT_EQ(L.Count(), 1);

  L.SetComment(2, 7, "Bob", " \t\r\n ");  // blank text removes the comment
  EXPECT_FALSE(L.HasComment(2, 7));
  EXPECT_FALSE(L.TryGet(2, 7, C));
  EXPECT_EQ(C, TCellComment{});

  L.SetComment(1, 1, "A", "x");
  L.SetComment(3, 3, "A", "y");
  L.ClearComment(1, 1);
  L.ClearComment(9, 9);
  EXPECT_EQ(Listing(L), std::vector<std::string>{"C3=y"});
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(Comments, CellsOutsideTheSheetHoldNothing) {
  TCellCommentList L;
  for (auto [Col, Row] : {std::pair{0, 1}, {1, 0}, {MaxColumns + 1, 1}, {1, MaxRows + 1}, {-3, -3}}) {
    L.SetComment(Col, Row, "A", "x");
    EXPECT_FALSE(L.HasComment(Col, Row));
  }
  EXPECT_EQ(L.Count(), 0);
  L.SetComment(MaxColumns, MaxRows, "A", "corner");
  EXPECT_EQ(Listing(L), std::vector<std::string>{"XFD1048576=corner"});
}

TEST(Comments, StructuralEdits) {
  using TEdit = std::function<void(TCellCommentList&)>;
  struct Case { const char* Name; TEdit Edit; std::vector<std::string> Expected; };
  // Starting from comments on B2, B3, B4, B5, B7, D1 and XFD1048576.
  for (const Case& C : std::vector<Case>{
           {"insert row 3", [](auto& L) { L.ShiftRows(3, 1); },
            {"B2=b2", "B4=b3", "B5=b4", "B6=b5", "B8=b7", "D1=d1"}},  // the corner is pushed off
           {"delete rows 4-5", [](auto& L) { L.ShiftRows(4, -2); },
            {"B2=b2", "B3=b3", "B5=b7", "D1=d1", "XFD1048574=end"}},
           {"insert column A", [](auto& L) { L.ShiftColumns(1, 2); },
            {"D2=b2", "D3=b3", "D4=b4", "D5=b5", "D7=b7", "F1=d1"}},
           {"delete column B", [](auto& L) { L.ShiftColumns(2, -1); }, {"C1=d1", "XFC1048576=end"}},
           {"nothing", [](auto& L) { L.ShiftRows(3, 0); },
            {"B2=b2", "B3=b3", "B4=b4", "B5=b5", "B7=b7", "D1=d1", "XFD1048576=end"}},
           {"move rows 2-3 to 4", [](auto& L) { L.MoveRows(2, 2, 4); },
            {"B2=b4", "B3=b5", "B4=b2", "B5=b3", "B7=b7", "D1=d1", "XFD1048576=end"}},
           {"move column D to A", [](auto& L) { L.MoveColumns(4, 1, 1); },
            {"A1=d1", "C2=b2", "C3=b3", "C4=b4", "C5=b5", "C7=b7", "XFD1048576=end"}},
           {"move a block reaching past the end",
            [](auto& L) {
              L.SetComment(1, MaxRows - 2, "A", "gone");  // pushed off the sheet
              L.MoveRows(MaxRows - 1, 5, 1);
            },
            {"B10=b5", "B12=b7", "B7=b2", "B8=b3", "B9=b4", "D6=d1", "XFD2=end"}},
       }) {
    SCOPED_TRACE(C.Name);
    TCellCommentList L;
    for (const char* Key : {"B2", "B3", "B4", "B5", "B7", "D1"}) {
      TCellAddress A = TCellAddress::FromKey(Key);
      std::string Text = Key;
      Text[0] = static_cast<char>(Text[0] - 'A' + 'a');
      L.SetComment(A.Col, A.Row, "A", Text);
    }
    L.SetComment(MaxColumns, MaxRows, "A", "end");
    C.Edit(L);
    EXPECT_EQ(Listing(L), C.Expected);
  }
}

}  // namespace
}  // namespace Tablora
