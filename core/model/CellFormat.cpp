#include "core/model/CellFormat.h"

#include "core/model/Theme.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

bool IsStrongRtlCodePoint(char32_t Cp) {
  // Characters outside the Basic Multilingual Plane are surrogate pairs, and
  // no surrogate unit lies in these blocks.
  return Cp <= 0xFFFF && IsStrongRtlChar(static_cast<char16_t>(Cp));
}

bool IsStrongLtrCodePoint(char32_t Cp) {
  return (Cp >= 'A' && Cp <= 'Z') || (Cp >= 'a' && Cp <= 'z') || (Cp >= '0' && Cp <= '9') ||
         (Cp >= 0x00C0 && Cp <= 0x024F);
}

}  // namespace

TCellFillInfo TCellFillInfo::Solid(const TColorRef& AColor) {
  TCellFillInfo Fill;
  Fill.PatternType = 1;
  Fill.ForegroundColor = AColor;
  return Fill;
}

TCellFillInfo TCellFillInfo::Gradient(const TColorRef& AStart, const TColorRef& AEnd, int32_t AAngle) {
  TCellFillInfo Fill;
  Fill.PatternType = -1;
  Fill.ForegroundColor = AStart;
  Fill.BackgroundColor = AEnd;
  Fill.GradientAngle = AAngle;
  return Fill;
}

bool TCellFormat::Equals(const TCellFormat& Other) const {
  return Font.Name == Other.Font.Name && Font.Size == Other.Font.Size && Font.Bold == Other.Font.Bold &&
         Font.Italic == Other.Font.Italic && NumberFormat == Other.NumberFormat;
}

uint32_t ResolveColor(const TColorRef& AColor, const TTabloraTheme* ATheme) {
  if (AColor.IsThemeColor() && ATheme != nullptr) return ATheme->ResolveThemeColor(AColor.ThemeIndex, AColor.Tint);
  return AColor.ARGB;
}

bool IsStrongRtlChar(char16_t Ch) {
  return (Ch >= 0x0590 && Ch <= 0x08FF) || (Ch >= 0xFB1D && Ch <= 0xFDFF) || (Ch >= 0xFE70 && Ch <= 0xFEFF);
}

bool TextHasStrongRtl(std::string_view Text) {
  size_t Pos = 0;
  while (Pos < Text.size())
    if (IsStrongRtlCodePoint(NextCodePoint(Text, Pos))) return true;
  return false;
}

TReadingOrder ResolveReadingOrder(std::string_view Text, TReadingOrder Order) {
  if (Order != TReadingOrder::roContext) return Order;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    char32_t Cp = NextCodePoint(Text, Pos);
    if (Cp <= 0x20) continue;
    if (IsStrongRtlCodePoint(Cp)) return TReadingOrder::roRTL;
    if (IsStrongLtrCodePoint(Cp)) return TReadingOrder::roLTR;
  }
  return TReadingOrder::roLTR;
}

}  // namespace Tablora
