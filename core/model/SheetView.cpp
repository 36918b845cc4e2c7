#include "core/model/SheetView.h"

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

bool IsOnSheet(const TCellRange& N) {
  return TCellAddress::Create(N.StartCol, N.StartRow).IsValid() &&
         TCellAddress::Create(N.EndCol, N.EndRow).IsValid();
}

}  // namespace

void TSheetSavedView::Clear() {
  *this = TSheetSavedView{};
}

void TSheetSavedView::AssignFrom(const std::vector<TCellRange>& ARanges, int32_t AActiveCol,
                                 int32_t AActiveRow, int32_t ATopLeftCol, int32_t ATopLeftRow,
                                 bool ATabSelected) {
  FSelectionRanges = ARanges;
  FActiveCol = AActiveCol;
  FActiveRow = AActiveRow;
  FTopLeftCol = ATopLeftCol;
  FTopLeftRow = ATopLeftRow;
  FTabSelected = ATabSelected;
  FHasView = true;
}

std::vector<TCellRange> TSheetSavedView::ParseSqref(std::string_view AText) {
  std::vector<TCellRange> Ranges;
  std::string_view Text = TrimView(AText);
  size_t Start = 0;
  while (Start <= Text.size()) {
    size_t Blank = Text.find(' ', Start);
    if (Blank == std::string_view::npos) Blank = Text.size();
    std::string_view Token = Text.substr(Start, Blank - Start);
    if (!Token.empty()) {
      TCellRange Range = TCellRange::FromA1(Token).Normalize();
      // FromA1 leaves 0 in the corners it cannot read.
      if (Range.StartCol >= 1 && Range.StartRow >= 1) Ranges.push_back(Range);
    }
    Start = Blank + 1;
  }
  return Ranges;
}

std::string TSheetSavedView::FormatSqref(const std::vector<TCellRange>& ARanges) {
  std::string Out;
  for (const TCellRange& Range : ARanges) {
    TCellRange N = Range.Normalize();
    if (!IsOnSheet(N)) continue;
    if (!Out.empty()) Out.push_back(' ');
    Out += N.ToA1();
  }
  return Out;
}

}  // namespace Tablora
