#include "core/editing/SheetAPI.Colors.h"

namespace Tablora {

TColorRef SheetColorToRef(uint32_t Color) {
  if (Color == clDefault) return TCellFontInfo::Default().Color;
  return TColorRef::FromARGB(0xFF000000u | (Color & 0x00FFFFFFu));
}

uint32_t SheetRefToColor(const TColorRef& Ref) { return Ref.ARGB & 0x00FFFFFFu; }

uint32_t SheetColorToBGR(uint32_t Color) { return Color == clDefault ? 0u : (Color & 0x00FFFFFFu); }

}  // namespace Tablora
