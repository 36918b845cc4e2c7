#include "core/model/DataValidation.h"

#include <algorithm>
#include <cmath>

#include "core/platform/Platform.DateText.h"
#include "core/platform/Platform.NumberText.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

const char* const DefaultErrorText = "This value doesn't match the data validation restrictions for this cell.";
const char* const DefaultErrorTitle = "Data Validation";

// One corner of a list range: a cell (B7), a column (B) or a row (7), "$"
// already removed. Only these exact shapes count, so an item list such as
// "X, Y, 1" never reads as a reference.
enum class TCornerKind { ckNone, ckCell, ckColumn, ckRow };

TCornerKind ReadCorner(std::string_view AText, int32_t& ACol, int32_t& ARow) {
  std::string_view T = TrimView(AText);
  size_t Letters = 0;
  while (Letters < T.size() && IsAsciiLetter(T[Letters])) ++Letters;
  size_t Digits = Letters;
  while (Digits < T.size() && IsAsciiDigit(T[Digits])) ++Digits;
  if (T.empty() || Digits != T.size()) return TCornerKind::ckNone;
  if (Letters == T.size()) {
    ACol = Letters <= 3 ? LettersToCol(T) : 0;
    return ACol >= 1 && ACol <= MaxColumns ? TCornerKind::ckColumn : TCornerKind::ckNone;
  }
  if (Letters == 0) {
    const TCellAddress A = TCellAddress::FromA1(std::string(1, 'A').append(T));
    ARow = A.Row;
    return A.IsValid() ? TCornerKind::ckRow : TCornerKind::ckNone;
  }
  const TCellAddress A = TCellAddress::FromA1(T);
  ACol = A.Col;
  ARow = A.Row;
  return A.IsValid() ? TCornerKind::ckCell : TCornerKind::ckNone;
}

// A1:B9, B7, A:C (whole columns) or 2:5 (whole rows), as a range.
bool ReadRangeReference(std::string_view AText, TCellRange& ARange) {
  const size_t Colon = AText.find(':');
  std::string_view FirstText = Colon == std::string_view::npos ? AText : AText.substr(0, Colon);
  std::string_view SecondText = Colon == std::string_view::npos ? AText : AText.substr(Colon + 1);
  int32_t C1 = 0, R1 = 0, C2 = 0, R2 = 0;
  const TCornerKind K1 = ReadCorner(FirstText, C1, R1);
  const TCornerKind K2 = ReadCorner(SecondText, C2, R2);
  if (K1 == TCornerKind::ckNone || K1 != K2) return false;
  // A lone column or row names no range; a lone cell does.
  if (Colon == std::string_view::npos && K1 != TCornerKind::ckCell) return false;
  if (K1 == TCornerKind::ckColumn) {
    R1 = 1;
    R2 = MaxRows;
  } else if (K1 == TCornerKind::ckRow) {
    C1 = 1;
    C2 = MaxColumns;
  }
  ARange = TCellRange{C1, R1, C2, R2}.Normalize();
  return true;
}

std::string WithoutDollars(std::string_view AText) {
  std::string Out;
  Out.reserve(AText.size());
  for (char C : AText)
    if (C != '$') Out.push_back(C);
  return Out;
}

bool IsQuotedText(std::string_view AText) {
  return AText.size() >= 2 && AText.front() == '"' && AText.back() == '"';
}

bool NearlyEqual(double A, double B) {
  const double Tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(A), std::fabs(B)));
  return std::fabs(A - B) <= Tolerance;
}

double BoundValue(const std::string& AFormula) {
  double Value = 0.0;
  return TryParseNumberText(AFormula, Value) ? Value : 0.0;
}

bool Compare(TDataValidationOperator AOperator, double AValue, double AF1, double AF2) {
  const double Low = std::min(AF1, AF2), High = std::max(AF1, AF2);
  switch (AOperator) {
    case TDataValidationOperator::dvoBetween: return AValue >= Low && AValue <= High;
    case TDataValidationOperator::dvoNotBetween: return AValue < Low || AValue > High;
    case TDataValidationOperator::dvoEqual: return NearlyEqual(AValue, AF1);
    case TDataValidationOperator::dvoNotEqual: return !NearlyEqual(AValue, AF1);
    case TDataValidationOperator::dvoGreaterThan: return AValue > AF1;
    case TDataValidationOperator::dvoLessThan: return AValue < AF1;
    case TDataValidationOperator::dvoGreaterEqual: return AValue >= AF1;
    case TDataValidationOperator::dvoLessEqual: return AValue <= AF1;
  }
  return false;
}

}  // namespace

void TDataValidationList::Clear() {
  FRules.clear();
  FNameIndex.clear();
  FRangeIndexValid = false;
}

void TDataValidationList::AddRule(const TDataValidationRule& ARule) {
  FRules.push_back(ARule);
  if (!ARule.Name.empty()) FNameIndex[CaseFold(ARule.Name)] = Count() - 1;
  FRangeIndexValid = false;
}

void TDataValidationList::ClearOverlapping(const TCellRange& ARange) {
  const TCellRange Target = ARange.Normalize();
  std::erase_if(FRules, [&](TDataValidationRule& Rule) {
    const size_t Before = Rule.Ranges.size();
    std::erase_if(Rule.Ranges, [&](const TCellRange& R) { return R.Intersects(Target); });
    return Rule.Ranges.empty() && Rule.Ranges.size() != Before;
  });
  RebuildNameIndex();
  FRangeIndexValid = false;
}

int32_t TDataValidationList::FindByName(const std::string& AName) const {
  auto It = FNameIndex.find(CaseFold(AName));
  return It == FNameIndex.end() ? -1 : It->second;
}

void TDataValidationList::AddNamedPrompt(const std::string& AName, const std::string& APrompt,
                                         const std::string& APromptTitle, bool AShow) {
  const int32_t Index = FindByName(AName);
  if (Index >= 0) {
    TDataValidationRule& Rule = FRules[static_cast<size_t>(Index)];
    Rule.Prompt = APrompt;
    Rule.PromptTitle = APromptTitle;
    Rule.ShowInputMessage = AShow;
    return;
  }
  TDataValidationRule Rule;
  Rule.Name = AName;
  Rule.AllowBlank = true;
  Rule.ShowErrorMessage = false;
  Rule.Prompt = APrompt;
  Rule.PromptTitle = APromptTitle;
  Rule.ShowInputMessage = AShow;
  AddRule(Rule);
}

void TDataValidationList::BindNameToRange(const std::string& AName, const TCellRange& ARange) {
  if (FindByName(AName) < 0) AddNamedPrompt(AName, "", "", true);
  const int32_t Index = FindByName(AName);
  if (Index < 0) return;  // an empty name is never indexed
  FRules[static_cast<size_t>(Index)].Ranges.push_back(ARange);
  FRangeIndexValid = false;
}

TDataValidationRule TDataValidationList::GetRule(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw Exception(FormatMessage("List index out of bounds (%d)", std::to_string(AIndex)));
  return FRules[static_cast<size_t>(AIndex)];
}

int32_t TDataValidationList::GoverningRule(int32_t ACol, int32_t ARow) const {
  if (!FRangeIndexValid) {
    FRangeIndex.Clear();
    for (size_t I = 0; I < FRules.size(); ++I)
      for (const TCellRange& R : FRules[I].Ranges) FRangeIndex.Add(R, static_cast<int32_t>(I));
    FRangeIndex.Build();
    FRangeIndexValid = true;
  }
  return FRangeIndex.FindFirst(ACol, ARow);
}

bool TDataValidationList::FindRuleAt(int32_t ACol, int32_t ARow, TDataValidationRule& ARule) const {
  const int32_t Index = GoverningRule(ACol, ARow);
  ARule = Index >= 0 ? FRules[static_cast<size_t>(Index)] : TDataValidationRule{};
  return Index >= 0;
}

bool TDataValidationList::FindPromptAt(int32_t ACol, int32_t ARow, std::string& ATitle, std::string& APrompt) const {
  ATitle.clear();
  APrompt.clear();
  const int32_t Index = GoverningRule(ACol, ARow);
  if (Index < 0) return false;
  const TDataValidationRule& Rule = FRules[static_cast<size_t>(Index)];
  if (!Rule.ShowInputMessage || Rule.Prompt.empty()) return false;
  ATitle = Rule.PromptTitle;
  APrompt = Rule.Prompt;
  return true;
}

bool TDataValidationList::ValidateValue(int32_t ACol, int32_t ARow, const std::string& AText,
                                        const std::vector<std::string>& AListItems, std::string& AErrorTitle,
                                        std::string& AErrorText, TDataValidationErrorStyle& AErrorStyle) const {
  AErrorTitle.clear();
  AErrorText.clear();
  AErrorStyle = TDataValidationErrorStyle::dvesStop;
  const int32_t Index = GoverningRule(ACol, ARow);
  if (Index < 0) return true;
  const TDataValidationRule& Rule = FRules[static_cast<size_t>(Index)];
  if (Rule.ValidationType == TDataValidationType::dvtNone) return true;
  const std::string_view Text = TrimView(AText);
  if (Text.empty() && Rule.AllowBlank) return true;

  bool Valid = true;
  bool Compared = true;  // the value goes on to the bounds
  double Value = 0.0;
  switch (Rule.ValidationType) {
    case TDataValidationType::dvtList: {
      Compared = false;
      const std::vector<std::string> Parsed = AListItems.empty() ? ParseListItems(Rule.Formula1) : AListItems;
      Valid = std::any_of(Parsed.begin(), Parsed.end(), [&](const std::string& Item) { return SameText(Text, Item); });
      break;
    }
    case TDataValidationType::dvtTextLength:
      Value = static_cast<double>(Utf16Length(Text));
      break;
    case TDataValidationType::dvtDate: {
      if (TryParseNumberText(Text, Value)) break;
      TDateTimeText Date;
      Valid = TryParseDateTimeText(Text, Date) && Date.HasDate;
      Value = Date.Date;
      break;
    }
    case TDataValidationType::dvtWhole:
      Valid = TryParseNumberText(Text, Value) && std::floor(Value) == Value;
      break;
    case TDataValidationType::dvtDecimal:
      Valid = TryParseNumberText(Text, Value);
      break;
    case TDataValidationType::dvtCustom:  // the formula is not evaluated here
    case TDataValidationType::dvtNone:
      Compared = false;
      break;
  }
  if (Valid && Compared)
    Valid = Compare(Rule.Operator_, Value, BoundValue(Rule.Formula1), BoundValue(Rule.Formula2));
  if (Valid) return true;

  AErrorStyle = Rule.ErrorStyle;
  if (Rule.ShowErrorMessage) {
    AErrorTitle = Rule.ErrorTitle;
    AErrorText = Rule.Error;
  }
  if (AErrorText.empty()) AErrorText = DefaultErrorText;
  if (AErrorTitle.empty()) AErrorTitle = DefaultErrorTitle;
  return false;
}

bool TDataValidationList::TryGetListRange(std::string_view ASource, std::string& ASheetName, TCellRange& ARange) {
  ASheetName.clear();
  ARange = TCellRange{};
  std::string_view Text = TrimView(ASource);
  if (Text.empty() || IsQuotedText(Text)) return false;
  if (Text.front() == '=') Text = TrimView(Text.substr(1));
  std::string Reference;
  std::string Sheet, First, Second;
  if (SplitSheetRefText(Text, Sheet, First, Second)) {
    Reference = Second.empty() ? First : First + ":" + Second;
  } else if (Text.find('!') != std::string_view::npos) {
    return false;  // a sheet with no reference after it
  } else {
    Reference = std::string(Text);
  }
  TCellRange Range;
  if (!ReadRangeReference(WithoutDollars(Reference), Range)) return false;
  ASheetName = Sheet;
  ARange = Range;
  return true;
}

bool TDataValidationList::IsListRangeFormula(std::string_view ASource) {
  std::string Sheet;
  TCellRange Range;
  return TryGetListRange(ASource, Sheet, Range);
}

std::vector<std::string> TDataValidationList::ParseListItems(std::string_view ASource) {
  std::vector<std::string> Items;
  std::string_view Text = TrimView(ASource);
  if (Text.empty()) return Items;
  if (IsQuotedText(Text)) Text = Text.substr(1, Text.size() - 2);
  if (IsListRangeFormula(Text)) return Items;
  size_t Start = 0;
  while (Start <= Text.size()) {
    const size_t Stop = std::min(Text.find_first_of(",;", Start), Text.size());
    std::string_view Item = TrimView(Text.substr(Start, Stop - Start));
    if (!Item.empty()) Items.emplace_back(Item);
    Start = Stop + 1;
  }
  return Items;
}

void TDataValidationList::RebuildNameIndex() {
  FNameIndex.clear();
  for (size_t I = 0; I < FRules.size(); ++I)
    if (!FRules[I].Name.empty()) FNameIndex[CaseFold(FRules[I].Name)] = static_cast<int32_t>(I);
}

void TDataValidationList::Shift(TShiftAxis AAxis, int32_t AAt, int32_t ACount) {
  if (ACount == 0) return;
  for (size_t I = FRules.size(); I-- > 0;) {
    TDataValidationRule& Rule = FRules[I];
    AdjustRangeList(Rule.Ranges, AAxis, AAt, ACount);
    if (Rule.Ranges.empty() && Rule.Name.empty()) FRules.erase(FRules.begin() + static_cast<std::ptrdiff_t>(I));
  }
  RebuildNameIndex();
  FRangeIndexValid = false;
}

void TDataValidationList::ShiftRows(int32_t AAt, int32_t ACount) { Shift(TShiftAxis::saRows, AAt, ACount); }
void TDataValidationList::ShiftColumns(int32_t AAt, int32_t ACount) { Shift(TShiftAxis::saColumns, AAt, ACount); }

void TDataValidationList::Move(TShiftAxis AAxis, int32_t AStart, int32_t ACount, int32_t ADest) {
  if (ACount < 1 || ADest == AStart) return;
  for (TDataValidationRule& Rule : FRules)
    for (TCellRange& R : Rule.Ranges) R = AdjustRangeForMove(R, AAxis, AStart, ACount, ADest);
  FRangeIndexValid = false;
}

void TDataValidationList::MoveRows(int32_t AStart, int32_t ACount, int32_t ADest) {
  Move(TShiftAxis::saRows, AStart, ACount, ADest);
}
void TDataValidationList::MoveColumns(int32_t AStart, int32_t ACount, int32_t ADest) {
  Move(TShiftAxis::saColumns, AStart, ACount, ADest);
}

void TDataValidationList::RewriteFormulas(const std::function<std::string(const std::string&)>& ARewrite) {
  for (TDataValidationRule& Rule : FRules) {
    // An item list is no formula: rewriting would upper-case its items and
    // drop their blanks. Only a list source that is a formula is rewritten.
    const bool ListOfItems = Rule.ValidationType == TDataValidationType::dvtList &&
                             !IsListRangeFormula(Rule.Formula1) && !TrimView(Rule.Formula1).starts_with('=');
    if (!ListOfItems) Rule.Formula1 = ARewrite(Rule.Formula1);
    Rule.Formula2 = ARewrite(Rule.Formula2);
  }
}

void TDataValidationList::AdjustFormulas(const std::string& ASheetName, bool AOnThisSheet, bool AIsRows, int32_t AAt,
                                         int32_t ACount) {
  if (ACount == 0) return;
  const TShiftAxis Axis = AIsRows ? TShiftAxis::saRows : TShiftAxis::saColumns;
  RewriteFormulas([&](const std::string& AFormula) {
    return AdjustFormula(AFormula, ASheetName, AOnThisSheet, Axis, AAt, ACount);
  });
}

void TDataValidationList::AdjustFormulasForMove(const std::string& ASheetName, bool AOnThisSheet, bool AIsRows,
                                                int32_t AStart, int32_t ACount, int32_t ADest) {
  if (ACount < 1 || ADest == AStart) return;
  const TShiftAxis Axis = AIsRows ? TShiftAxis::saRows : TShiftAxis::saColumns;
  RewriteFormulas([&](const std::string& AFormula) {
    return AdjustFormulaForMove(AFormula, ASheetName, AOnThisSheet, Axis, AStart, ACount, ADest);
  });
}

}  // namespace Tablora
