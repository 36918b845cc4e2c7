#include "core/model/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tablora {
namespace {

TEST(Theme, DefaultThemeResolvesStyleOrder) {
  TTabloraTheme Theme;
  EXPECT_EQ(Theme.Colors().size(), 12u);
  EXPECT_EQ(Theme.MajorFont(), "Calibri Light");
  EXPECT_EQ(Theme.MinorFont(), "Calibri");
  struct Case { int32_t Index; uint32_t Argb; };
  for (const Case& C : {Case{0, 0xFFFFFFFF}, {1, 0xFF000000}, {2, 0xFFE7E6E6}, {3, 0xFF44546A}, {4, 0xFF4472C4},
                        {11, 0xFF954F72}, {12, 0xFF000000}, {-1, 0xFF000000},
                        {std::numeric_limits<int32_t>::max(), 0xFF000000}}) {
    SCOPED_TRACE(C.Index);
    EXPECT_EQ(Theme.ResolveThemeColor(C.Index, 0), C.Argb);
  }
  // The tint applies to the resolved colour.
  EXPECT_EQ(Theme.ResolveThemeColor(4, 0.4), 0xFF8FAADCu);
}

TEST(Theme, ApplyTint) {
  struct Case { uint32_t Argb; double Tint; uint32_t Expected; };
  for (const Case& C : {Case{0xFF4472C4, 0.4, 0xFF8FAADC}, {0xFF4472C4, -0.25, 0xFF2F5597},
                        {0xFFFFFFFF, -0.15, 0xFFD9D9D9}, {0xFFED7D31, 0.8, 0xFFFBE5D6},
                        {0xFF44546A, -0.5, 0xFF222A35},
                        {0xFF000000, 0.5, 0xFF808080},   // 127.5 rounds to the even 128
                        {0x80FF0000, -0.5, 0x80800000},  // alpha kept
                        {0x12345678, 0.0, 0x12345678}, {0xFF4472C4, 1.0, 0xFFFFFFFF}, {0xFF4472C4, -1.0, 0xFF000000},
                        {0xFF4472C4, 5.0, 0xFFFFFFFF},   // out-of-range tints saturate
                        {0xFF4472C4, -7.0, 0xFF000000},
                        {0xFF4472C4, std::nan(""), 0xFF4472C4},  // a damaged tint changes nothing
                        {0xFF4472C4, std::numeric_limits<double>::infinity(), 0xFF4472C4}}) {
    SCOPED_TRACE(testing::Message() << std::hex << C.Argb << " " << C.Tint);
    EXPECT_EQ(TTabloraTheme::ApplyTint(C.Argb, C.Tint), C.Expected);
  }
}

TEST(Theme, ReplacedAndEmptiedColours) {
  TTabloraTheme Theme;
  Theme.Colors().clear();
  for (int32_t Index = -1; Index < 14; ++Index) EXPECT_EQ(Theme.ResolveThemeColor(Index, 0.3), 0xFF000000u);
  Theme.AddColor(0xFF111111);
  Theme.AddColor(0xFF222222);
  EXPECT_EQ(Theme.ResolveThemeColor(0, 0), 0xFF222222u);  // style index 0 is scheme position 1
  EXPECT_EQ(Theme.ResolveThemeColor(1, 0), 0xFF111111u);
  EXPECT_EQ(Theme.ResolveThemeColor(2, 0), 0xFF000000u);
  Theme.SetMajorFont("Georgia");
  Theme.SetDefaultOfficeTheme();
  EXPECT_EQ(Theme.Colors().size(), 12u);
  EXPECT_EQ(Theme.MajorFont(), "Calibri Light");
}

}  // namespace
}  // namespace Tablora
