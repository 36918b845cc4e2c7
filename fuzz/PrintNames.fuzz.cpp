// Print-area and print-title name texts and selection sqref texts come from
// files. Whatever they hold, reading must not crash, and whatever is read
// must format and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/model/PageSetup.h"
#include "core/model/SheetView.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  // The first line names the sheet, the rest is the expression.
  size_t Newline = Text.find('\n');
  std::string_view Sheet = Newline == std::string_view::npos ? std::string_view() : Text.substr(0, Newline);
  std::string_view Expr = Newline == std::string_view::npos ? Text : Text.substr(Newline + 1);

  TPageSetup P;
  TPageSetupNamedRangeHelper::ApplyPrintAreaExpr(&P, Sheet, Expr);
  TPageSetupNamedRangeHelper::ApplyPrintTitlesExpr(&P, Sheet, Expr);
  if (!Sheet.empty() && P.FHasPrintArea) {
    TPageSetup Back;
    TPageSetupNamedRangeHelper::ApplyPrintAreaExpr(
        &Back, Sheet, TPageSetupNamedRangeHelper::FormatPrintAreaExpr(Sheet, P.FPrintArea));
    if (!(Back.FHasPrintArea && Back.FPrintArea == P.FPrintArea)) std::abort();
  }

  auto Ranges = TSheetSavedView::ParseSqref(Expr);
  if (TSheetSavedView::ParseSqref(TSheetSavedView::FormatSqref(Ranges)) != Ranges) std::abort();
  return 0;
}
