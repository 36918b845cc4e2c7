#include "core/model/Worksheet.h"

#include <algorithm>
#include <vector>

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

std::string JoinRuns(const TRichTextRuns& ARuns) {
  std::string Out;
  for (const TRichTextRun& R : ARuns) Out += R.Text;
  return Out;
}

}  // namespace

TWorksheet::TWorksheet(std::string AName) : FName(std::move(AName)) {}

void TWorksheet::SetCell(const TCellAddress& AAddress, const TCell& ACell) {
  if (!AAddress.IsValid()) return;
  TCell Old = FCells.Exchange(AAddress, ACell);
  ExpandUsedBounds(AAddress.Col, AAddress.Row);
  if (FOnChange) FOnChange(this, AAddress, Old, ACell);
}

TCellValue TWorksheet::GetEffectiveValue(const TCellAddress& AAddress) const {
  TCellValue V = FCells.GetValue(AAddress);
  if (V.Kind == TCellValueKind::cvkFormula) {
    TCell C = FCells.Get(AAddress);
    return C.HasCachedValue ? C.CachedValue() : TCellValue::Empty();
  }
  return V;
}

TCellFormat TWorksheet::ResolveFormat(const TCellAddress& AAddress, const TTabloraStyleSheet* AStyleSheet) const {
  TCell C = FCells.Get(AAddress);
  if (C.HasFormatOverride) return C.FormatOverride();
  if (AStyleSheet) return AStyleSheet->ResolveFormat(C.StyleIndex);
  return TCellFormat::Default();
}

void TWorksheet::ExpandUsedBounds(int32_t ACol, int32_t ARow) {
  FUsedMaxCol = std::max(FUsedMaxCol, std::min(ACol, MaxColumns));
  FUsedMaxRow = std::max(FUsedMaxRow, std::min(ARow, MaxRows));
}

void TWorksheet::RecalcUsedBounds() {
  FUsedMaxCol = 1;
  FUsedMaxRow = 1;
  FCells.ForEach([this](const TCellAddress& A, const TCell&) { ExpandUsedBounds(A.Col, A.Row); });
}

void TWorksheet::SetHyperlink(int32_t ACol, int32_t ARow, const std::string& ATarget) {
  if (TrimView(ATarget).empty()) {
    ClearHyperlink(ACol, ARow);
    return;
  }
  TCellAddress A{ACol, ARow};
  if (A.IsValid()) FHyperlinks[A.ToKey()] = ATarget;
}

bool TWorksheet::FindHyperlink(int32_t ACol, int32_t ARow, std::string& ATarget) const {
  ATarget.clear();
  TCellAddress A{ACol, ARow};
  if (!A.IsValid()) return false;
  auto It = FHyperlinks.find(A.ToKey());
  if (It == FHyperlinks.end()) return false;
  ATarget = It->second;
  return true;
}

void TWorksheet::ClearHyperlink(int32_t ACol, int32_t ARow) {
  TCellAddress A{ACol, ARow};
  if (A.IsValid()) FHyperlinks.erase(A.ToKey());
}

void TWorksheet::RefreshTableColumnNames() {
  for (int32_t I = 0; I < FTables.Count(); ++I) {
    TSheetTable* T = FTables.GetItem(I);
    if (!T || !T->FHasHeaderRow) continue;
    TCellRange R = T->FRef.Normalize();
    std::vector<std::string> Names;
    for (int32_t Col = R.StartCol; Col <= R.EndCol; ++Col) {
      TCell C = GetCellAt(Col, R.StartRow);
      std::string Name = C.RichText().empty() ? C.Value.ToDisplayString() : JoinRuns(C.RichText());
      if (Name.empty()) Name = "Column" + std::to_string(Col - R.StartCol + 1);
      Names.push_back(std::move(Name));
    }
    T->SetColumnNames(Names);
  }
}

}  // namespace Tablora
