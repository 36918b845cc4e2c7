#include "core/model/Slicer.h"

#include <gtest/gtest.h>

namespace Tablora {
namespace {

using TItems = std::vector<std::string>;

TEST(Slicer, Defaults) {
  auto S = TSheetSlicer::Create("Slicer_Region", TSlicerKind::skTimeline, 7, 2, TCellAddress::FromA1("C5"));
  EXPECT_EQ(S->FWidthCols, 3);
  EXPECT_EQ(S->FHeightRows, 8);
  EXPECT_TRUE(S->FSelected.empty() && S->FPivotNames.empty());
  EXPECT_EQ(S->FTimelineLevel, TSlicerTimelineLevel::stlMonths);
  EXPECT_EQ(S->FCacheId, 7);
  EXPECT_EQ(S->FFieldIndex, 2);
  EXPECT_TRUE(S->IsItemSelected("anything"));
}

TEST(Slicer, ToggleItem) {
  struct Case {
    TItems Before;
    const char* Caption;
    TItems After;
  };
  for (const Case& C : {Case{{}, "East", {"East"}},
                        {{"East"}, "East", {}},
                        {{"East", "West"}, "east", {"West"}},
                        {{"East"}, "West", {"East", "West"}},
                        {{"East"}, "", {"East"}},
                        {{}, "", {}},
                        {{"East", "EAST", "West"}, "east", {"West"}}}) {
    SCOPED_TRACE(testing::Message() << C.Caption << " on " << C.Before.size());
    TSheetSlicer S("S", TSlicerKind::skSlicer, 1, 0, TCellAddress::FromA1("A1"));
    S.SetSelected(C.Before);
    S.ToggleItem(C.Caption);
    EXPECT_EQ(S.FSelected, C.After);
  }
}

TEST(Slicer, Selection) {
  TSheetSlicer S("S", TSlicerKind::skSlicer, 1, 0, TCellAddress::FromA1("A1"));
  TItems Items{"East", "West"};
  S.SetSelected(Items);
  Items.push_back("North");
  EXPECT_EQ(S.FSelected.size(), 2u) << "the selection is a copy";
  EXPECT_TRUE(S.IsItemSelected("WEST"));
  EXPECT_FALSE(S.IsItemSelected("North"));
  S.ClearSelection();
  EXPECT_TRUE(S.IsItemSelected("North"));
}

TEST(SlicerList, AddFindGet) {
  TSheetSlicerList L;
  EXPECT_EQ(L.Add(TSheetSlicer::Create("Slicer_Region", TSlicerKind::skSlicer, 1, 0, {1, 1})), 0);
  EXPECT_EQ(L.Add(TSheetSlicer::Create("Slicer_Ünit", TSlicerKind::skSlicer, 1, 1, {1, 1})), 1);
  EXPECT_EQ(L.Add(nullptr), -1);
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L.FindByName("slicer_region"), L.GetItem(0));
  EXPECT_EQ(L.FindByName("SLICER_üNIT"), L.GetItem(1));
  EXPECT_EQ(L.FindByName("Slicer"), nullptr);
  EXPECT_THROW(L.GetItem(2), Exception);
  EXPECT_THROW(L.GetItem(-1), Exception);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(SlicerList, ShiftMovesAnchorsOnly) {
  struct Case {
    bool Rows;
    int32_t At, Count;
    const char* Anchor;
    const char* Expected;
  };
  for (const Case& C : {Case{true, 5, 2, "C5", "C7"},
                        {true, 5, 2, "C4", "C4"},
                        {false, 2, 3, "C4", "F4"},
                        {true, 3, -2, "C6", "C4"},
                        {true, 3, -2, "C4", "C3"},
                        {true, 3, -2, "C3", "C3"},
                        {true, 1, -5, "C2", "C1"},
                        {false, 1, -5, "C2", "A2"},
                        {true, 1, -2, "C1", "C1"},
                        {true, 1, 10, "C1048570", "C1048576"},
                        {false, 2, 1, "XFD9", "XFD9"},
                        {true, 2, 0, "C5", "C5"}}) {
    SCOPED_TRACE(testing::Message() << (C.Rows ? "rows " : "cols ") << C.At << " " << C.Count << " "
                                    << C.Anchor);
    TSheetSlicerList L;
    L.Add(TSheetSlicer::Create("S", TSlicerKind::skSlicer, 1, 0, TCellAddress::FromA1(C.Anchor)));
    if (C.Rows)
      L.ShiftRows(C.At, C.Count);
    else
      L.ShiftColumns(C.At, C.Count);
    TSheetSlicer* S = L.GetItem(0);
    EXPECT_EQ(S->FAnchor.ToA1(), C.Expected);
    EXPECT_EQ(S->FWidthCols, 3);
    EXPECT_EQ(S->FHeightRows, 8);
  }
}

}  // namespace
}  // namespace Tablora
