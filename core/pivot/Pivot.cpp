#include "core/pivot/Pivot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"
#include "core/pivot/Pivot.Olap.h"
#include "core/platform/Platform.Date.h"
#include "core/platform/Platform.DateText.h"
#include "core/platform/Platform.FormatSettings.h"
#include "core/platform/Platform.NumberText.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

[[noreturn]] void RaiseListIndex(int32_t AIndex) {
  throw Exception(FormatMessage("List index out of bounds (%d)", std::to_string(AIndex)));
}

// "%.15g": up to 15 significant digits, trailing zeros dropped.
std::string FormatG15(double AValue) {
  char Buf[64];
  auto Res = std::to_chars(Buf, Buf + sizeof(Buf), AValue, std::chars_format::general, 15);
  return std::string(Buf, Res.ptr);
}

// Appends the number zero-padded to the width; pieces are appended rather
// than concatenated, which also keeps optimised builds free of -Wrestrict
// false alarms.
void AppendPadded(std::string& AText, int32_t AValue, int AWidth) {
  const std::string S = std::to_string(AValue);
  if (static_cast<int>(S.size()) < AWidth) AText.append(static_cast<size_t>(AWidth) - S.size(), '0');
  AText.append(S);
}

void ShiftEdge(int32_t& AEdge, int32_t AStart, int32_t ADelta) {
  if (AEdge >= AStart) AEdge += ADelta;
}

bool TryReadDateSerial(const TCellValue& AValue, double& ASerial) {
  if (AValue.Kind == TCellValueKind::cvkNumber) {
    ASerial = AValue.Number;
    return true;
  }
  if (AValue.Kind != TCellValueKind::cvkText) return false;
  TDateTimeText Parsed;
  if (!TryParseDateTimeText(AValue.Text, Parsed)) return false;
  ASerial = (Parsed.HasDate ? Parsed.Date : 0.0) + (Parsed.HasTime ? Parsed.Time : 0.0);
  return true;
}

// False when the serial lies outside the calendar: the value stays ungrouped.
bool TryDateGroupText(double ASerial, TPivotDateGroup ALevel, std::string& AText) {
  if (!std::isfinite(ASerial)) return false;
  int32_t Y = 0, M = 0, D = 0;
  if (!TryDecodeDate(std::floor(ASerial), Y, M, D)) return false;
  int32_t H = 0, N = 0, S = 0, Ms = 0;
  DecodeTime(ASerial - std::floor(ASerial), H, N, S, Ms);
  AText.clear();
  if (ALevel == TPivotDateGroup::pdgNone) return false;
  if (ALevel == TPivotDateGroup::pdgYears) {
    AText.append(std::to_string(Y));
    return true;
  }
  if (ALevel == TPivotDateGroup::pdgQuarters) {
    AText.append("Q").append(std::to_string((M - 1) / 3 + 1)).append(" ").append(std::to_string(Y));
    return true;
  }
  AppendPadded(AText, Y, 4);
  AText.append("-");
  AppendPadded(AText, M, 2);
  if (ALevel == TPivotDateGroup::pdgMonths) return true;
  AText.append("-");
  AppendPadded(AText, D, 2);
  if (ALevel == TPivotDateGroup::pdgDays) return true;
  AText.append(" ");
  AppendPadded(AText, H, 2);
  if (ALevel == TPivotDateGroup::pdgHours) return true;
  AText.append(FormatSettings().TimeSeparator);
  AppendPadded(AText, N, 2);
  return true;
}

// A bucket index computed in double and range-checked, so that extreme
// quotients leave the value ungrouped instead of overflowing.
bool TryNumericBucket(double AValue, double AStart, double ABy, std::string& AText) {
  const double Q = std::floor((AValue - AStart) / ABy);
  if (!std::isfinite(Q) || std::fabs(Q) > 9.0e15) return false;
  const double Low = AStart + Q * ABy;
  const double High = AStart + (Q + 1.0) * ABy;
  if (!std::isfinite(Low) || !std::isfinite(High)) return false;
  AText = FormatG15(Low) + "-" + FormatG15(High);
  return true;
}

void RebuildMulti(TWorkbook& AWorkbook, TPivotCache& ACache) {
  std::vector<std::vector<TCellValue>> Rows;
  const auto& Ranges = ACache.MultiRanges();
  for (size_t I = 0; I < Ranges.size(); ++I) {
    std::string_view Text = Ranges[I];
    std::string SheetName = ACache.SourceSheet();
    std::string_view RangeText = Text;
    if (const size_t Bang = Text.find('!'); Bang != std::string_view::npos) {
      SheetName = std::string(Text.substr(0, Bang));
      RangeText = Text.substr(Bang + 1);
      if (SheetName.size() >= 2 && SheetName.front() == '\'') SheetName = SheetName.substr(1, SheetName.size() - 2);
    }
    TWorksheet* Sheet = AWorkbook.FindSheet(SheetName);
    if (Sheet == nullptr) continue;
    TCellRange R = TCellRange::FromA1(RangeText).Normalize();
    if (R.StartCol < 1 || R.StartRow < 1) continue;
    // Cells past the used bounds are empty; reading them would only cost time.
    const int32_t EndRow = std::min(R.EndRow, Sheet->UsedMaxRow());
    const int32_t EndCol = std::min(R.EndCol, Sheet->UsedMaxCol());
    const std::string Label = "Range" + std::to_string(I + 1);
    for (int32_t Row = R.StartRow + 1; Row <= EndRow; ++Row)
      for (int32_t Col = R.StartCol + 1; Col <= EndCol; ++Col)
        Rows.push_back({TCellValue::FromText(Label), Sheet->GetEffectiveValue({R.StartCol, Row}),
                        Sheet->GetEffectiveValue({Col, R.StartRow}), Sheet->GetEffectiveValue({Col, Row})});
  }
  ACache.SetFieldNames({"Page", "Row", "Column", "Value"});
  ACache.Rows() = std::move(Rows);
}

void RebuildWorksheet(TWorkbook& AWorkbook, TPivotCache& ACache) {
  // A named sheet that is gone leaves the cache as it was: reading another
  // sheet's cells under this cache's field names would mislead.
  TWorksheet* Sheet =
      ACache.SourceSheet().empty() ? AWorkbook.ActiveSheet() : AWorkbook.FindSheet(ACache.SourceSheet());
  if (Sheet == nullptr) return;
  const TCellRange R = ACache.SourceRange().Normalize();
  if (R.StartCol < 1 || R.StartRow < 1) {
    ACache.SetFieldNames({});
    ACache.Rows().clear();
    return;
  }
  const int32_t EndCol = std::min(R.EndCol, std::max(Sheet->UsedMaxCol(), R.StartCol));
  const int32_t EndRow = std::min(R.EndRow, Sheet->UsedMaxRow());
  std::vector<std::string> Names;
  for (int32_t Col = R.StartCol; Col <= EndCol; ++Col) {
    // The shown value, so that a header formula gives its result.
    std::string Name = Sheet->GetEffectiveValue({Col, R.StartRow}).ToDisplayString();
    if (Name.empty()) Name = "Field" + std::to_string(Col - R.StartCol + 1);
    Names.push_back(std::move(Name));
  }
  // Read into the rows already there: GETPIVOTDATA and the filter menus
  // re-read the cache at every call, and assigning in place keeps the
  // vectors' and texts' storage.
  const size_t Width = Names.size();
  const size_t Height = EndRow > R.StartRow ? static_cast<size_t>(EndRow - R.StartRow) : 0;
  std::vector<std::vector<TCellValue>>& Rows = ACache.Rows();
  Rows.resize(Height);
  for (size_t I = 0; I < Height; ++I) {
    std::vector<TCellValue>& Line = Rows[I];
    Line.resize(Width);
    const int32_t Row = R.StartRow + 1 + static_cast<int32_t>(I);
    for (size_t J = 0; J < Width; ++J) {
      const TCellAddress At{R.StartCol + static_cast<int32_t>(J), Row};
      // A stored plain value is copied into place; results of formulas and
      // spilled values are read as the sheet shows them.
      const bool Plain = Sheet->Cells().Read(At, [&](const TCell* C) {
        if (!C || C->Value.Kind == TCellValueKind::cvkFormula || C->Value.IsEmpty()) return false;
        Line[J] = C->Value;
        return true;
      });
      if (!Plain) Line[J] = Sheet->GetEffectiveValue(At);
    }
  }
  ACache.SetFieldNames(Names);
}

int32_t FindFieldLast(const std::vector<std::string>& ANames, std::string_view AName) {
  int32_t Found = -1;
  for (size_t I = 0; I < ANames.size(); ++I)
    if (SameText(ANames[I], AName)) Found = static_cast<int32_t>(I);
  return Found;
}

int32_t FindFieldFirst(const std::vector<std::string>& ANames, std::string_view AName) {
  for (size_t I = 0; I < ANames.size(); ++I)
    if (SameText(ANames[I], AName)) return static_cast<int32_t>(I);
  return -1;
}

bool TryFieldNumber(const std::vector<TCellValue>& ARow, int32_t AIndex, double& ANumber) {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= ARow.size()) return false;
  return PivotTryReadNumber(ARow[static_cast<size_t>(AIndex)], ANumber);
}

}  // namespace

void TPivotCache::ClearData() {
  FRows.clear();
  FFieldNames.clear();
  FFieldNumberFormats.clear();
}

int32_t TPivotCache::FieldIndex(std::string_view AName) const { return FindFieldFirst(FFieldNames, AName); }

std::string TPivotCache::FieldNumberFormat(int32_t AIndex) const {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FFieldNumberFormats.size()) return {};
  return FFieldNumberFormats[static_cast<size_t>(AIndex)];
}

bool TPivotCache::RowPassesSlicers(const std::vector<TCellValue>& ARow) const {
  for (const auto& [Field, Items] : FSlicerFilters) {
    if (Field < 0 || static_cast<size_t>(Field) >= ARow.size() || Items.empty()) continue;
    const std::string Text = ARow[static_cast<size_t>(Field)].ToDisplayString();
    if (std::none_of(Items.begin(), Items.end(), [&](const std::string& Item) { return SameText(Item, Text); }))
      return false;
  }
  return true;
}

void TPivotCacheList::Clear() {
  FItems.clear();
  FNextId = 1;
}

int32_t TPivotCacheList::Add(std::unique_ptr<TPivotCache> ACache) {
  if (!ACache) return -1;
  // The largest id leaves the next one there rather than overflow.
  if (ACache->Id() >= FNextId) FNextId = ACache->Id() == INT32_MAX ? INT32_MAX : ACache->Id() + 1;
  FItems.push_back(std::move(ACache));
  return Count() - 1;
}

TPivotCache* TPivotCacheList::AddNew() {
  FItems.push_back(std::make_unique<TPivotCache>(FNextId));
  if (FNextId < INT32_MAX) ++FNextId;
  return FItems.back().get();
}

TPivotCache* TPivotCacheList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) RaiseListIndex(AIndex);
  return FItems[static_cast<size_t>(AIndex)].get();
}

TPivotCache* TPivotCacheList::FindById(int32_t AId) const {
  for (const auto& C : FItems)
    if (C->Id() == AId) return C.get();
  return nullptr;
}

TPivotTable::TPivotTable(std::string AName, int32_t ACacheId, const TCellAddress& ADest)
    : FName(std::move(AName)), FCacheId(ACacheId), FDest(ADest),
      FLastBody{ADest.Col, ADest.Row, ADest.Col, ADest.Row} {}

std::vector<TPivotFieldRef> TPivotTable::FieldsFor(TPivotFieldRole ARole) const {
  std::vector<TPivotFieldRef> Result;
  for (const auto& F : FFields)
    if (F.Role == ARole) Result.push_back(F);
  return Result;
}

bool TPivotTable::ContainsDest(int32_t ACol, int32_t ARow) const {
  return ACol >= FLastBody.StartCol && ACol <= FLastBody.EndCol && ARow >= FLastBody.StartRow &&
         ARow <= FLastBody.EndRow;
}

int32_t TSheetPivotTableList::Add(std::unique_ptr<TPivotTable> ATable) {
  if (!ATable) return -1;
  FItems.push_back(std::move(ATable));
  return Count() - 1;
}

void TSheetPivotTableList::Delete(int32_t AIndex) {
  GetItem(AIndex);  // checks the index
  FItems.erase(FItems.begin() + AIndex);
}

TPivotTable* TSheetPivotTableList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) RaiseListIndex(AIndex);
  return FItems[static_cast<size_t>(AIndex)].get();
}

TPivotTable* TSheetPivotTableList::FindByName(std::string_view AName) const {
  for (const auto& T : FItems)
    if (SameText(T->Name(), AName)) return T.get();
  return nullptr;
}

TPivotTable* TSheetPivotTableList::FindContaining(int32_t ACol, int32_t ARow) const {
  for (const auto& T : FItems)
    if (T->ContainsDest(ACol, ARow)) return T.get();
  return nullptr;
}

void TSheetPivotTableList::ShiftRows(int32_t AStartRow, int32_t ADelta) {
  for (const auto& T : FItems) {
    TCellAddress D = T->Dest();
    TCellRange B = T->LastBody();
    ShiftEdge(D.Row, AStartRow, ADelta);
    ShiftEdge(B.StartRow, AStartRow, ADelta);
    ShiftEdge(B.EndRow, AStartRow, ADelta);
    T->SetDest(D);
    T->SetLastBody(B);
  }
}

void TSheetPivotTableList::ShiftColumns(int32_t AStartCol, int32_t ADelta) {
  for (const auto& T : FItems) {
    TCellAddress D = T->Dest();
    TCellRange B = T->LastBody();
    ShiftEdge(D.Col, AStartCol, ADelta);
    ShiftEdge(B.StartCol, AStartCol, ADelta);
    ShiftEdge(B.EndCol, AStartCol, ADelta);
    T->SetDest(D);
    T->SetLastBody(B);
  }
}

void TSheetPivotTableList::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) {
  if (AFinalStart > AStartRow) {
    ShiftRows(AFinalStart, ACount);
    ShiftRows(AStartRow, -ACount);
  } else {
    ShiftRows(AStartRow, AFinalStart - AStartRow);
  }
}

void TSheetPivotTableList::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) {
  if (AFinalStart > AStartCol) {
    ShiftColumns(AFinalStart, ACount);
    ShiftColumns(AStartCol, -ACount);
  } else {
    ShiftColumns(AStartCol, AFinalStart - AStartCol);
  }
}

bool PivotTryReadNumber(const TCellValue& AValue, double& ANumber) {
  switch (AValue.Kind) {
    case TCellValueKind::cvkNumber: ANumber = AValue.Number; return true;
    case TCellValueKind::cvkBoolean: ANumber = AValue.BooleanValue ? 1.0 : 0.0; return true;
    case TCellValueKind::cvkText: return TryParseNumberText(TrimView(AValue.Text), ANumber);
    default: return false;
  }
}

std::string PivotItemCaption(const TCellValue& AValue) {
  std::string Text = AValue.ToDisplayString();
  return Text.empty() ? std::string("(blank)") : Text;
}

TCellValue PivotGroupedValue(const TPivotTable& ATable, int32_t AField, const TCellValue& AValue) {
  for (const auto& G : ATable.Groups()) {
    if (G.FieldIndex != AField) continue;
    if (G.DateGroup != TPivotDateGroup::pdgNone) {
      double Serial = 0.0;
      std::string Text;
      if (TryReadDateSerial(AValue, Serial) && TryDateGroupText(Serial, G.DateGroup, Text))
        return TCellValue::FromText(std::move(Text));
      return AValue;
    }
    double X = 0.0;
    if (G.NumBy > 0 && PivotTryReadNumber(AValue, X)) {
      std::string Text;
      if (TryNumericBucket(X, G.NumStart, G.NumBy, Text)) return TCellValue::FromText(std::move(Text));
      return AValue;
    }
    const std::string Caption = PivotItemCaption(AValue);
    for (size_t I = 0; I < G.ManualItems.size(); ++I) {
      const auto& Items = G.ManualItems[I];
      if (std::none_of(Items.begin(), Items.end(), [&](const std::string& S) { return SameText(S, Caption); }))
        continue;
      if (I < G.GroupNames.size() && !G.GroupNames[I].empty()) return TCellValue::FromText(G.GroupNames[I]);
      return TCellValue::FromText("Group" + std::to_string(I + 1));
    }
  }
  return AValue;
}

double PivotAggregate(const std::vector<double>& ANumbers, TPivotAgg AAgg, int32_t ACount) {
  if (AAgg == TPivotAgg::paCount) return ACount;
  const double N = static_cast<double>(ANumbers.size());
  if (AAgg == TPivotAgg::paCountNums) return N;
  if (ANumbers.empty()) return 0.0;
  double Sum = 0.0;
  for (double V : ANumbers) Sum += V;
  const double Mean = Sum / N;
  double SqDev = 0.0;
  for (double V : ANumbers) SqDev += (V - Mean) * (V - Mean);
  switch (AAgg) {
    case TPivotAgg::paSum: return Sum;
    case TPivotAgg::paAverage: return Mean;
    case TPivotAgg::paMin: return *std::min_element(ANumbers.begin(), ANumbers.end());
    case TPivotAgg::paMax: return *std::max_element(ANumbers.begin(), ANumbers.end());
    case TPivotAgg::paProduct: {
      double P = 1.0;
      for (double V : ANumbers) P *= V;
      return P;
    }
    case TPivotAgg::paVar: return ANumbers.size() < 2 ? 0.0 : SqDev / (N - 1.0);
    case TPivotAgg::paStdDev: return ANumbers.size() < 2 ? 0.0 : std::sqrt(SqDev / (N - 1.0));
    case TPivotAgg::paVarp: return SqDev / N;
    case TPivotAgg::paStdDevp: return std::sqrt(SqDev / N);
    default: return 0.0;
  }
}

double PivotShowAsValue(double AValue, double AGrand, double ARow, double ACol, TPivotShowAs AShowAs,
                        int32_t ARank) {
  switch (AShowAs) {
    case TPivotShowAs::psaPercentOfGrand: return AGrand == 0 ? 0.0 : AValue / AGrand;
    case TPivotShowAs::psaPercentOfRow: return ARow == 0 ? 0.0 : AValue / ARow;
    case TPivotShowAs::psaPercentOfCol: return ACol == 0 ? 0.0 : AValue / ACol;
    case TPivotShowAs::psaIndex:
      return AGrand == 0 || ARow == 0 || ACol == 0 ? 0.0 : AValue * AGrand / (ARow * ACol);
    case TPivotShowAs::psaRank: return ARank;
    default: return AValue;
  }
}

TCellValue PivotEvalCalcField(std::string_view AFormula, const std::vector<std::string>& AFieldNames,
                              const std::vector<TCellValue>& ARow) {
  const std::string_view F = TrimView(AFormula);
  if (F.empty()) return TCellValue::Empty();
  const size_t Op = F.size() > 1 ? F.find_first_of("*+-/", 1) : std::string_view::npos;
  if (Op == std::string_view::npos) {
    const int32_t Index = FindFieldFirst(AFieldNames, F);
    if (Index < 0 || static_cast<size_t>(Index) >= ARow.size()) return TCellValue::Empty();
    return ARow[static_cast<size_t>(Index)];
  }
  const TCellValue BadValue = TCellValue::FromError(TCellErrorCode::ceValue);
  double L = 0.0, R = 0.0;
  if (!TryFieldNumber(ARow, FindFieldLast(AFieldNames, TrimView(F.substr(0, Op))), L)) return BadValue;
  const std::string_view RightText = TrimView(F.substr(Op + 1));
  const int32_t RightIndex = FindFieldLast(AFieldNames, RightText);
  if (RightIndex >= 0) {
    if (!TryFieldNumber(ARow, RightIndex, R)) return BadValue;
  } else if (!TryParseNumberText(RightText, R)) {
    return BadValue;
  }
  switch (F[Op]) {
    case '*': return TCellValue::FromNumber(L * R);
    case '+': return TCellValue::FromNumber(L + R);
    case '-': return TCellValue::FromNumber(L - R);
    default:
      if (R == 0) return TCellValue::FromError(TCellErrorCode::ceDiv0);
      return TCellValue::FromNumber(L / R);
  }
}

void TPivotEngine::RebuildCache(TWorkbook* AWorkbook, TPivotCache* ACache) {
  if (AWorkbook == nullptr || ACache == nullptr) return;
  switch (ACache->SourceKind()) {
    case TPivotCacheSourceKind::pcsMultiConsolidation: RebuildMulti(*AWorkbook, *ACache); break;
    case TPivotCacheSourceKind::pcsOlap:
    case TPivotCacheSourceKind::pcsExternal:
      TPivotOlap::MaterializeCache(AWorkbook->Connections().FindById(ACache->ConnectionId()), ACache);
      break;
    default: RebuildWorksheet(*AWorkbook, *ACache); break;
  }
}

}  // namespace Tablora
