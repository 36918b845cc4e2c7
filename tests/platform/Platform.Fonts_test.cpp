#include "core/platform/Platform.Fonts.h"

#include <gtest/gtest.h>

#include <string>

namespace Tablora {
namespace {

// Carlito stands in for Calibri with Calibri's advance widths and metrics.
TEST(PlatformFonts, CalibriMeasuresAsOnWindows) {
  EXPECT_NEAR(MeasureTextWidthPx("0", "Calibri", 11, false, false, 96), 7.43, 0.01);
  EXPECT_NEAR(MeasureTextWidthPx("Hello", "Calibri", 11, false, false, 96), 30.9, 0.05);
  int32_t Ascent = 0, Descent = 0;
  ASSERT_TRUE(FontMetricsPx("Calibri", 11, false, false, 96, Ascent, Descent));
  EXPECT_EQ(Ascent, 14);
  EXPECT_EQ(Descent, 4);
  EXPECT_FLOAT_EQ(FontLineHeightProc(96)("Calibri", 11, false, false), 18.0f);
  EXPECT_FLOAT_EQ(FontAscentProc(96)("Calibri", 11, false, false), 14.0f);
  EXPECT_NEAR(FontMeasureProc(96)("Hello", "Calibri", 11, false, false), 30.9f, 0.05f);
}

// The em is the whole point size: 10.6 pt measures as 11 pt, and twice the
// DPI gives twice the width.
TEST(PlatformFonts, EmFollowsWholePointsAndDpi) {
  const double At96 = MeasureTextWidthPx("Hello world", "Calibri", 11, false, false, 96);
  EXPECT_DOUBLE_EQ(MeasureTextWidthPx("Hello world", "Calibri", 10.6, false, false, 96), At96);
  EXPECT_NEAR(MeasureTextWidthPx("Hello world", "Calibri", 11, false, false, 192), 2 * At96, 1e-9);
  EXPECT_DOUBLE_EQ(MeasureTextWidthPx("Hello world", "Calibri", 11, false, false, 0), At96);
  EXPECT_GT(MeasureTextWidthPx("Hello world", "Calibri", 11, true, false, 96), At96);
}

// The cached pair path and full shaping agree: kerned pairs, repeated
// measurements, and text that needs the shaper.
TEST(PlatformFonts, PairPathMatchesShaping) {
  const double AV = MeasureTextWidthPx("AV", "Calibri", 11, false, false, 96);
  const double A = MeasureTextWidthPx("A", "Calibri", 11, false, false, 96);
  const double V = MeasureTextWidthPx("V", "Calibri", 11, false, false, 96);
  EXPECT_LT(AV, A + V);  // Calibri kerns A and V
  EXPECT_DOUBLE_EQ(MeasureTextWidthPx("AV", "Calibri", 11, false, false, 96), AV);
  // A combining mark sends the text to the shaper, which keeps the kerning.
  const double WithMark = MeasureTextWidthPx("AVe\xCC\x81", "Calibri", 11, false, false, 96);
  const double Plain = MeasureTextWidthPx("AVe", "Calibri", 11, false, false, 96);
  EXPECT_NEAR(WithMark, Plain, 0.01);
  EXPECT_GT(MeasureTextWidthPx("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "Calibri", 11, false, false, 96), 0.0);
}

TEST(PlatformFonts, FallbacksAndEdgeCases) {
  // An unknown family falls back to an installed font through fontconfig.
  EXPECT_GT(MeasureTextWidthPx("Hello", "No Such Family 1234", 11, false, false, 96), 0.0);
  int32_t Ascent = 0, Descent = 0;
  EXPECT_TRUE(FontMetricsPx("No Such Family 1234", 11, false, false, 96, Ascent, Descent));
  EXPECT_GT(Ascent, 0);
  EXPECT_EQ(MeasureTextWidthPx("", "Calibri", 11, false, false, 96), 0.0);
  // No usable size: width 0, ascent of the fallback.
  EXPECT_EQ(MeasureTextWidthPx("Hello", "Calibri", 0, false, false, 96), 0.0);
  EXPECT_FALSE(FontMetricsPx("Calibri", 0, false, false, 96, Ascent, Descent));
  EXPECT_EQ(Ascent, 1);
  EXPECT_EQ(Descent, 0);
  EXPECT_EQ(MeasureTextWidthPx("Hello", "Calibri", 1e300, false, false, 96), 0.0);
  // Malformed UTF-8 is measured, not refused.
  EXPECT_GT(MeasureTextWidthPx(std::string("a\xFF" "b"), "Calibri", 11, false, false, 96), 0.0);
}

}  // namespace
}  // namespace Tablora
