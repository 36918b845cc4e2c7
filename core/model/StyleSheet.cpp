#include "core/model/StyleSheet.h"

namespace Tablora {

namespace {

// The codes of the built-in number format ids that files leave unregistered.
std::string BuiltInNumFmtCode(int32_t AId) {
  switch (AId) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "$#,##0_);($#,##0)";
    case 6: return "$#,##0_);[Red]($#,##0)";
    case 7: return "$#,##0.00_);($#,##0.00)";
    case 8: return "$#,##0.00_);[Red]($#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 41: return R"(_(* #,##0_);_(* (#,##0);_(* "-"_);_(@_))";
    case 42: return R"(_($* #,##0_);_($* (#,##0);_($* "-"_);_(@_))";
    case 43: return R"(_(* #,##0.00_);_(* (#,##0.00);_(* "-"??_);_(@_))";
    case 44: return R"(_($* #,##0.00_);_($* (#,##0.00);_($* "-"??_);_(@_))";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
  }
}

}  // namespace

TTabloraStyleSheet::TTabloraStyleSheet() { Clear(); }

void TTabloraStyleSheet::Clear() {
  FFonts.clear();
  FFills.clear();
  FBorders.clear();
  FNumFmts.clear();
  FCellXfs.clear();
  FCellStyleXfs.clear();
  AddFont(TCellFontInfo::Default());
  AddFill(TCellFillInfo::None());
  AddBorder(TCellBorderInfo::None());
  AddCellXf(TCellFormat::Default());
}

int32_t TTabloraStyleSheet::AddFont(const TCellFontInfo& AFont) {
  FFonts.push_back(AFont);
  return static_cast<int32_t>(FFonts.size() - 1);
}

int32_t TTabloraStyleSheet::AddFill(const TCellFillInfo& AFill) {
  FFills.push_back(AFill);
  return static_cast<int32_t>(FFills.size() - 1);
}

int32_t TTabloraStyleSheet::AddBorder(const TCellBorderInfo& ABorder) {
  FBorders.push_back(ABorder);
  return static_cast<int32_t>(FBorders.size() - 1);
}

int32_t TTabloraStyleSheet::AddCellXf(const TCellFormat& AFormat) {
  FCellXfs.push_back(AFormat);
  return static_cast<int32_t>(FCellXfs.size() - 1);
}

TCellFormat TTabloraStyleSheet::GetCellXf(int32_t AIndex) const {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FCellXfs.size()) return TCellFormat::Default();
  return FCellXfs[static_cast<size_t>(AIndex)];
}

void TTabloraStyleSheet::RegisterNumFmt(int32_t AId, const std::string& ACode) { FNumFmts[AId] = ACode; }

std::string TTabloraStyleSheet::GetNumFmt(int32_t AId) const {
  auto It = FNumFmts.find(AId);
  if (It != FNumFmts.end()) return It->second;
  return BuiltInNumFmtCode(AId);
}

}  // namespace Tablora
