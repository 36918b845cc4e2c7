#include "core/model/StyleSheet.h"

#include "core/model/NumberFormat.h"

namespace Tablora {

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
  return BuiltInExcelNumberFormat(AId);
}

}  // namespace Tablora
