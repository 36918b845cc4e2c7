#include "core/model/StyleSheet.h"

#include <gtest/gtest.h>

namespace Tablora {
namespace {

TCellFormat BoldFormat() {
  TCellFormat F = TCellFormat::Default();
  F.Font.Bold = true;
  F.NumberFormat = "0.00";
  return F;
}

TEST(StyleSheet, ResolvesIndexesAppendOnly) {
  TTabloraStyleSheet Sheet;
  EXPECT_EQ(Sheet.CellXfs().size(), 1u);
  EXPECT_EQ(Sheet.Fonts(), std::vector<TCellFontInfo>{TCellFontInfo::Default()});
  EXPECT_EQ(Sheet.Fills(), std::vector<TCellFillInfo>{TCellFillInfo::None()});
  EXPECT_EQ(Sheet.Borders(), std::vector<TCellBorderInfo>{TCellBorderInfo::None()});

  // Equal formats are never merged: each append gets its own index.
  EXPECT_EQ(Sheet.AddCellXf(BoldFormat()), 1);
  EXPECT_EQ(Sheet.AddCellXf(BoldFormat()), 2);
  struct Case { int32_t Index; bool Bold; };
  for (const Case& C : {Case{0, false}, {1, true}, {2, true}, {3, false}, {-1, false}, {INT32_MIN, false},
                        {INT32_MAX, false}}) {
    SCOPED_TRACE(C.Index);
    TCellFormat F = Sheet.ResolveFormat(C.Index);
    EXPECT_EQ(F, C.Bold ? BoldFormat() : TCellFormat::Default());
    EXPECT_EQ(Sheet.GetCellXf(C.Index), F);
  }

  // A copy is handed out, not a view into the table.
  TCellFormat Copy = Sheet.GetCellXf(1);
  Copy.Font.Italic = true;
  EXPECT_FALSE(Sheet.GetCellXf(1).Font.Italic);
}

TEST(StyleSheet, NumberFormatIds) {
  TTabloraStyleSheet Sheet;
  struct Case { int32_t Id; const char* Code; };
  for (const Case& C : {Case{0, "General"}, {2, "0.00"}, {14, "m/d/yyyy"}, {23, "General"}, {36, "General"},
                        {37, "#,##0 ;(#,##0)"}, {44, R"(_($* #,##0.00_);_($* (#,##0.00);_($* "-"??_);_(@_))"},
                        {49, "@"}, {50, "General"}, {164, "General"}, {-1, "General"}}) {
    SCOPED_TRACE(C.Id);
    EXPECT_EQ(Sheet.GetNumFmt(C.Id), C.Code);
  }
  Sheet.RegisterNumFmt(164, "0.000");
  Sheet.RegisterNumFmt(2, "0.0");  // a file may redefine a built-in id
  EXPECT_EQ(Sheet.GetNumFmt(164), "0.000");
  EXPECT_EQ(Sheet.GetNumFmt(2), "0.0");
  Sheet.RegisterNumFmt(164, "#,##0.0");
  EXPECT_EQ(Sheet.GetNumFmt(164), "#,##0.0");
}

TEST(StyleSheet, ClearForgetsEverything) {
  TTabloraStyleSheet Sheet;
  Sheet.AddCellXf(BoldFormat());
  Sheet.Fonts().push_back(BoldFormat().Font);
  Sheet.Fills().push_back(TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000)));
  Sheet.Borders().emplace_back();
  Sheet.RegisterNumFmt(164, "0.000");
  Sheet.RegisterNumFmt(2, "0.0");

  Sheet.Clear();
  EXPECT_EQ(Sheet.CellXfs(), std::vector<TCellFormat>{TCellFormat::Default()});
  EXPECT_EQ(Sheet.Fonts().size(), 1u);
  EXPECT_EQ(Sheet.Fills(), std::vector<TCellFillInfo>{TCellFillInfo::None()});
  EXPECT_EQ(Sheet.Borders().size(), 1u);
  EXPECT_EQ(Sheet.GetNumFmt(164), "General");
  EXPECT_EQ(Sheet.GetNumFmt(2), "0.00");
  EXPECT_EQ(Sheet.ResolveFormat(1), TCellFormat::Default());  // a cell still naming style 1
}

}  // namespace
}  // namespace Tablora
