#include "core/model/Worksheet.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model/NumberFormat.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

std::string JoinRuns(const TRichTextRuns& ARuns) {
  std::string Out;
  for (const TRichTextRun& R : ARuns) Out += R.Text;
  return Out;
}

// Shown as blank while zeros are hidden.
bool IsZeroNumber(const TCellValue& AValue) {
  return AValue.Kind == TCellValueKind::cvkNumber && std::fabs(AValue.Number) <= 1E-12;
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
  return FCells.Read(AAddress, [&](const TCell* C) {
    if (C && C->Value.Kind == TCellValueKind::cvkFormula)
      return C->HasCachedValue ? C->CachedValue() : TCellValue::Empty();
    if (C && !C->Value.IsEmpty()) return C->Value;
    TCellValue Spilled;
    FSpills.TryGetValue(AAddress.Col, AAddress.Row, Spilled);
    return Spilled;
  });
}

TCellFormat TWorksheet::ResolveFormat(const TCellAddress& AAddress,
                                      const TTabloraStyleSheet* AStyleSheet) const {
  return FCells.Read(AAddress, [&](const TCell* C) { return ResolveCellFormat(AAddress, C, AStyleSheet); });
}

TCellFormat TWorksheet::ResolveCellFormat(const TCellAddress& AAddress, const TCell* ACell,
                                          const TTabloraStyleSheet* AStyleSheet) const {
  TCellFormat Format = ACell && ACell->HasFormatOverride ? ACell->FormatOverride()
                       : AStyleSheet                     ? AStyleSheet->ResolveFormat(ACell ? ACell->StyleIndex : 0)
                                                         : TCellFormat::Default();
  if (FConditionalFormats.Count() == 0) return Format;
  // The effective value, read in place.
  TCellValue Other;
  const TCellValue* Value = &Other;
  if (ACell && ACell->Value.Kind == TCellValueKind::cvkFormula) {
    if (ACell->HasCachedValue) Value = &ACell->CachedValue();
  } else if (ACell && !ACell->Value.IsEmpty()) {
    Value = &ACell->Value;
  } else {
    FSpills.TryGetValue(AAddress.Col, AAddress.Row, Other);
  }
  FConditionalFormats.Evaluate(AAddress.Col, AAddress.Row, *Value, Format);
  return Format;
}

std::string TWorksheet::GetDisplayText(const TCellAddress& AAddress,
                                       const TTabloraStyleSheet* AStyleSheet) const {
  return FCells.Read(AAddress, [&](const TCell* C) -> std::string {
    const TCellValueKind Kind = C ? C->Value.Kind : TCellValueKind::cvkEmpty;
    if (FShowFormulas && Kind == TCellValueKind::cvkFormula) return C->Value.Formula;
    if (C && !C->RichText().empty()) {
      std::string Runs = JoinRuns(C->RichText());
      if (!Runs.empty()) return Runs;
    }
    auto Shown = [&](const TCellValue& AValue) -> std::string {
      if (!FShowZeros && IsZeroNumber(AValue)) return {};
      return FormatCellValue(AValue, ResolveCellFormat(AAddress, C, AStyleSheet).NumberFormat);
    };
    switch (Kind) {
      case TCellValueKind::cvkEmpty: {
        TCellValue Spilled;
        return FSpills.TryGetValue(AAddress.Col, AAddress.Row, Spilled) ? Shown(Spilled) : std::string();
      }
      case TCellValueKind::cvkNumber:
        if (!FShowZeros && IsZeroNumber(C->Value)) return {};
        return FormatNumber(C->Value.Number, ResolveCellFormat(AAddress, C, AStyleSheet).NumberFormat);
      case TCellValueKind::cvkFormula:
        return C->HasCachedValue ? Shown(C->CachedValue()) : C->Value.Formula;
      default:
        return C->Value.ToDisplayString();
    }
  });
}

void TWorksheet::MergeRange(const TCellRange& ARange) {
  TCellRange R = ARange.Normalize();
  if (!TCellAddress{R.StartCol, R.StartRow}.IsValid() || !TCellAddress{R.EndCol, R.EndRow}.IsValid()) return;
  FMerges.Add(TMergedRange::Create(R.StartCol, R.StartRow, R.EndCol, R.EndRow));
}

void TWorksheet::UnmergeAt(int32_t ACol, int32_t ARow) {
  int32_t Index = FMerges.FindContaining(ACol, ARow);
  if (Index >= 0) FMerges.RemoveAt(Index);
}

bool TWorksheet::GetMergeSpan(int32_t ACol, int32_t ARow, int32_t& ASpanCols, int32_t& ASpanRows) const {
  ASpanCols = 1;
  ASpanRows = 1;
  if (FMerges.FindContaining(ACol, ARow) < 0) return false;
  const auto& Items = FMerges.Items();
  auto It = std::find_if(Items.begin(), Items.end(),
                         [&](const TMergedRange& M) { return M.StartCol == ACol && M.StartRow == ARow; });
  if (It == Items.end()) return false;
  const TMergedRange& M = *It;
  ASpanCols = M.EndCol - M.StartCol + 1;
  ASpanRows = M.EndRow - M.StartRow + 1;
  return ASpanCols > 1 || ASpanRows > 1;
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

std::vector<std::string> TWorksheet::ResolveValidationListItems(const std::string& AFormula1) const {
  std::vector<std::string> Items = TDataValidationList::ParseListItems(AFormula1);
  std::string SheetName;
  TCellRange Range;
  if (!Items.empty() || !TDataValidationList::TryGetListRange(AFormula1, SheetName, Range)) return Items;
  if (!SheetName.empty() && !SameText(SheetName, FName)) return Items;
  if (Range.StartCol < 1 || Range.StartRow < 1) return Items;

  // A range of a million cells costs only its stored cells: walk whichever
  // is smaller, the range's addresses or the sheet's stored cells.
  const int64_t Area = int64_t{Range.EndCol - Range.StartCol + 1} * (Range.EndRow - Range.StartRow + 1);
  auto Add = [&](const TCell& C) {
    std::string Text = C.Value.ToDisplayString();
    if (!Text.empty()) Items.push_back(std::move(Text));
  };
  if (Area <= static_cast<int64_t>(FCells.Count())) {
    for (int32_t Row = Range.StartRow; Row <= Range.EndRow; ++Row)
      for (int32_t Col = Range.StartCol; Col <= Range.EndCol; ++Col)
        FCells.Read(TCellAddress{Col, Row}, [&](const TCell* C) {
          if (C) Add(*C);
        });
    return Items;
  }
  std::vector<std::pair<TCellAddress, std::string>> Found;
  FCells.ForEach([&](const TCellAddress& A, const TCell& C) {
    if (!Range.Contains(A.Col, A.Row)) return;
    std::string Text = C.Value.ToDisplayString();
    if (!Text.empty()) Found.emplace_back(A, std::move(Text));
  });
  std::sort(Found.begin(), Found.end(), [](const auto& L, const auto& R) {
    return L.first.Row != R.first.Row ? L.first.Row < R.first.Row : L.first.Col < R.first.Col;
  });
  Items.reserve(Found.size());
  for (auto& Entry : Found) Items.push_back(std::move(Entry.second));
  return Items;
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
