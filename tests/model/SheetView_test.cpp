#include "core/model/SheetView.h"

#include <gtest/gtest.h>

namespace Tablora {
namespace {

std::vector<std::string> A1List(const std::vector<TCellRange>& Ranges) {
  std::vector<std::string> Out;
  for (const TCellRange& R : Ranges) Out.push_back(R.ToA1());
  return Out;
}

TEST(SheetView, ParseSqref) {
  struct Case {
    const char* Text;
    std::vector<std::string> Expected;
  };
  for (const Case& C : {Case{"A1:B2 D4", {"A1:B2", "D4"}},
                        {"B2:A1", {"A1:B2"}},
                        {"foo C3 A0 A1:", {"C3"}},
                        {"  C3   A1  ", {"C3", "A1"}},
                        {"", {}},
                        {"   ", {}},
                        {"A1\tB2", {}},
                        {"XFD1048576 XFE1", {"XFD1048576"}}}) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(A1List(TSheetSavedView::ParseSqref(C.Text)), C.Expected);
  }
}

TEST(SheetView, FormatSqrefRoundTrips) {
  for (const char* Text : {"A1 B2:C3 D4", "A1:B2 C3", "XFD1048576", ""}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(TSheetSavedView::FormatSqref(TSheetSavedView::ParseSqref(Text)), Text);
  }
  EXPECT_EQ(
      TSheetSavedView::FormatSqref({TCellRange::Create(3, 3, 2, 2), TCellRange{}, TCellRange::FromA1("E5")}),
      "B2:C3 E5");
}

TEST(SheetView, AssignAndClear) {
  TSheetSavedView V;
  EXPECT_FALSE(V.FHasView);
  V.AssignFrom({TCellRange::FromA1("B2:C3")}, 2, 3, 1, 4, true);
  EXPECT_TRUE(V.FHasView && V.FTabSelected);
  EXPECT_EQ(V.FActiveCol, 2);
  EXPECT_EQ(V.FActiveRow, 3);
  EXPECT_EQ(V.FTopLeftCol, 1);
  EXPECT_EQ(V.FTopLeftRow, 4);
  EXPECT_EQ(A1List(V.FSelectionRanges), std::vector<std::string>{"B2:C3"});
  V.Clear();
  EXPECT_FALSE(V.FHasView || V.FTabSelected);
  EXPECT_EQ(V.FActiveCol, 1);
  EXPECT_EQ(V.FActiveRow, 1);
  EXPECT_EQ(V.FTopLeftCol, 0);
  EXPECT_EQ(V.FTopLeftRow, 0);
  EXPECT_TRUE(V.FSelectionRanges.empty());
}

}  // namespace
}  // namespace Tablora
