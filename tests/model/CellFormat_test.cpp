#include "core/model/CellFormat.h"

#include <gtest/gtest.h>

#include "core/model/Theme.h"

namespace Tablora {
namespace {

TEST(CellFormat, Defaults) {
  TCellFormat F = TCellFormat::Default();
  EXPECT_EQ(F.Font.Name, "Calibri");
  EXPECT_EQ(F.Font.Size, 11.0f);
  EXPECT_EQ(F.Font.Color, TColorRef::FromARGB(0xFF000000));
  EXPECT_EQ(F.Fill.PatternType, 0);
  EXPECT_EQ(F.Fill.ForegroundColor.ARGB, 0x00000000u);
  EXPECT_EQ(F.Fill.BackgroundColor.ARGB, 0xFFFFFFFFu);
  EXPECT_EQ(F.Fill.GradientAngle, 90);
  EXPECT_EQ(F.Border.Diagonal.Color.ARGB, 0xFF000000u);
  EXPECT_EQ(F.Alignment.Vertical, TVerticalAlignment::vaBottom);
  EXPECT_EQ(F.NumberFormat, "General");
  EXPECT_TRUE(F.Locked);  // a new cell on a protected sheet is not editable
  EXPECT_FALSE(F.Hidden);
  EXPECT_EQ(TCellFormat{}, F);

  TColorRef Theme = TColorRef::FromTheme(4, -0.25);
  EXPECT_TRUE(Theme.IsThemeColor());
  EXPECT_EQ(Theme.ARGB, 0u);
  EXPECT_FALSE(TColorRef::FromARGB(0xFF123456).IsThemeColor());

  TCellFillInfo Solid = TCellFillInfo::Solid(Theme);
  EXPECT_EQ(Solid.PatternType, 1);
  EXPECT_EQ(Solid.ForegroundColor, Theme);
  EXPECT_EQ(Solid.BackgroundColor.ARGB, 0xFFFFFFFFu);
  TCellFillInfo Gradient = TCellFillInfo::Gradient(TColorRef::FromARGB(1), TColorRef::FromARGB(2), 45);
  EXPECT_EQ(Gradient.PatternType, -1);
  EXPECT_EQ(Gradient.BackgroundColor.ARGB, 2u);
  EXPECT_EQ(Gradient.GradientAngle, 45);
  EXPECT_TRUE(Gradient.IsGradient());
  EXPECT_FALSE(Solid.IsGradient());
  EXPECT_FALSE(TCellFillInfo::None().IsGradient());
}

TEST(CellFormat, EqualsLooksAtFontAndNumberFormatOnly) {
  TCellFormat Base = TCellFormat::Default();
  struct Case { const char* Name; void (*Change)(TCellFormat&); bool Equal; };
  for (const Case& C : {
           Case{"fill", [](TCellFormat& F) { F.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000)); }, true},
           {"border", [](TCellFormat& F) { F.Border.Left.Style = TBorderLineStyle::blsThick; }, true},
           {"alignment", [](TCellFormat& F) { F.Alignment.WrapText = true; }, true},
           {"font colour", [](TCellFormat& F) { F.Font.Color = TColorRef::FromARGB(0xFFFF0000); }, true},
           {"underline", [](TCellFormat& F) { F.Font.Underline = TUnderlineStyle::usSingle; }, true},
           {"locked", [](TCellFormat& F) { F.Locked = false; }, true},
           {"font name case", [](TCellFormat& F) { F.Font.Name = "calibri"; }, false},
           {"size", [](TCellFormat& F) { F.Font.Size = 12; }, false},
           {"bold", [](TCellFormat& F) { F.Font.Bold = true; }, false},
           {"italic", [](TCellFormat& F) { F.Font.Italic = true; }, false},
           {"number format", [](TCellFormat& F) { F.NumberFormat = "general"; }, false},
       }) {
    SCOPED_TRACE(C.Name);
    TCellFormat Other = Base;
    C.Change(Other);
    EXPECT_EQ(Base.Equals(Other), C.Equal);
    EXPECT_FALSE(Base == Other);  // the full comparison sees every change
  }
}

TEST(CellFormat, ResolveColor) {
  TTabloraTheme Theme;
  EXPECT_EQ(ResolveColor(TColorRef::FromTheme(4, 0)), 0x00000000u);
  EXPECT_EQ(ResolveColor(TColorRef::FromTheme(4, 0), &Theme), 0xFF4472C4u);
  EXPECT_EQ(ResolveColor(TColorRef::FromTheme(4, 0.4), &Theme), 0xFF8FAADCu);
  EXPECT_EQ(ResolveColor(TColorRef::FromARGB(0x80123456), &Theme), 0x80123456u);
  TColorRef Kept{0xFF00FF00, 1, 0};  // a stored ARGB is ignored when a theme is at hand
  EXPECT_EQ(ResolveColor(Kept), 0xFF00FF00u);
  EXPECT_EQ(ResolveColor(Kept, &Theme), 0xFF000000u);
}

TEST(CellFormat, ReadingOrder) {
  using enum TReadingOrder;
  struct Case { const char* Text; TReadingOrder Order; TReadingOrder Expected; };
  for (const Case& C : {
           Case{"", roContext, roLTR},
           {"  (\u05E9\u05DC\u05D5\u05DD", roContext, roRTL},  // blanks and a bracket decide nothing
           {"!?.,-", roContext, roLTR},
           {"abc", roRTL, roRTL},
           {"\u05E9", roLTR, roLTR},
           {"1 \u0645\u0631\u062D\u0628\u0627", roContext, roLTR},  // a leading digit decides
           {"\u00E9\u05E9", roContext, roLTR},
           {"\u4E2D\u0627", roContext, roRTL},  // other scripts are skipped
           {"\uFEFC", roContext, roRTL},
           {"\U0001F600\u05D0", roContext, roRTL},
           {"\t\n\u0710", roContext, roRTL},
           {"\xFF\xFE", roContext, roLTR},  // malformed bytes decide nothing
       }) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(ResolveReadingOrder(C.Text, C.Order), C.Expected);
  }
  for (char16_t Ch : {u'\u0590', u'\u08FF', u'\uFB1D', u'\uFDFF', u'\uFE70', u'\uFEFF'}) EXPECT_TRUE(IsStrongRtlChar(Ch));
  for (char16_t Ch : {u'\u058F', u'\u0900', u'\uFB1C', u'\uFE00', u'\uFF00', u'A', char16_t{0xD802}})
    EXPECT_FALSE(IsStrongRtlChar(Ch));
  EXPECT_TRUE(TextHasStrongRtl("abc \u05D0"));
  EXPECT_FALSE(TextHasStrongRtl("abc \u4E2D"));
}

}  // namespace
}  // namespace Tablora
