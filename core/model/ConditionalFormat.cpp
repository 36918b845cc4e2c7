#include "core/model/ConditionalFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/platform/Platform.FormatSettings.h"
#include "core/platform/Platform.NumberText.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

bool NearlyEqual(double A, double B) {
  const double Tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(A), std::fabs(B)));
  return std::fabs(A - B) <= Tolerance;
}

bool IsTextOperator(TCfOperator AOperator) {
  return AOperator == TCfOperator::cfoContainsText || AOperator == TCfOperator::cfoNotContainsText ||
         AOperator == TCfOperator::cfoBeginsWith || AOperator == TCfOperator::cfoEndsWith;
}

}  // namespace

TCfOperator ParseCfOperator(std::string_view AText) {
  static constexpr std::pair<std::string_view, TCfOperator> Words[] = {
      {"equal", TCfOperator::cfoEqual},
      {"eq", TCfOperator::cfoEqual},
      {"=", TCfOperator::cfoEqual},
      {"notequal", TCfOperator::cfoNotEqual},
      {"ne", TCfOperator::cfoNotEqual},
      {"<>", TCfOperator::cfoNotEqual},
      {"greaterthan", TCfOperator::cfoGreaterThan},
      {"gt", TCfOperator::cfoGreaterThan},
      {">", TCfOperator::cfoGreaterThan},
      {"lessthan", TCfOperator::cfoLessThan},
      {"lt", TCfOperator::cfoLessThan},
      {"<", TCfOperator::cfoLessThan},
      {"greaterequal", TCfOperator::cfoGreaterEqual},
      {"gte", TCfOperator::cfoGreaterEqual},
      {">=", TCfOperator::cfoGreaterEqual},
      {"lessequal", TCfOperator::cfoLessEqual},
      {"lte", TCfOperator::cfoLessEqual},
      {"<=", TCfOperator::cfoLessEqual},
      {"between", TCfOperator::cfoBetween},
      {"notbetween", TCfOperator::cfoNotBetween},
      {"contains", TCfOperator::cfoContainsText},
      {"containstext", TCfOperator::cfoContainsText},
      {"notcontains", TCfOperator::cfoNotContainsText},
      {"notcontainstext", TCfOperator::cfoNotContainsText},
      {"beginswith", TCfOperator::cfoBeginsWith},
      {"startswith", TCfOperator::cfoBeginsWith},
      {"endswith", TCfOperator::cfoEndsWith},
  };
  const std::string Word = LowerCase(TrimView(AText));
  for (const auto& [Name, Operator] : Words)
    if (Word == Name) return Operator;
  return TCfOperator::cfoCellValue;
}

std::string CfOperatorName(TCfOperator AOperator) {
  static constexpr std::array<const char*, 13> Names = {
      "cellValue", "equal",     "notEqual",   "greaterThan",  "lessThan",        "greaterEqual", "lessEqual",
      "between",   "notBetween", "containsText", "notContainsText", "beginsWith",   "endsWith"};
  const size_t Index = static_cast<size_t>(AOperator);
  return Index < Names.size() ? Names[Index] : Names[0];
}

void TConditionalFormatList::Clear() {
  FRules.clear();
  Changed();
}

void TConditionalFormatList::AddRule(const TConditionalFormatRule& ARule) {
  FRules.push_back(ARule);
  Changed();
}

TConditionalFormatRule TConditionalFormatList::GetRule(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw Exception(FormatMessage("List index out of bounds (%d)", std::to_string(AIndex)));
  return FRules[static_cast<size_t>(AIndex)];
}

void TConditionalFormatList::DeleteRule(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  FRules.erase(FRules.begin() + AIndex);
  Changed();
}

void TConditionalFormatList::ClearOverlapping(const TCellRange& ARange) {
  const TCellRange Target = ARange.Normalize();
  std::erase_if(FRules, [&](TConditionalFormatRule& Rule) {
    const size_t Before = Rule.Ranges.size();
    std::erase_if(Rule.Ranges, [&](const TCellRange& R) { return R.Intersects(Target); });
    return Rule.Ranges.empty() && Rule.Ranges.size() != Before;
  });
  Changed();
}

void TConditionalFormatList::Prepare() const {
  const std::string& Separator = FormatSettings().DecimalSeparator;
  if (FCacheValid && Separator == FOperandSeparator) return;
  FRangeIndex.Clear();
  FOperands.assign(FRules.size(), TOperands{});
  for (size_t I = 0; I < FRules.size(); ++I) {
    const TConditionalFormatRule& Rule = FRules[I];
    for (const TCellRange& R : Rule.Ranges) FRangeIndex.Add(R, static_cast<int32_t>(I));
    TOperands& Op = FOperands[I];
    Op.F1IsNumber = TryParseNumberText(Rule.Formula1, Op.F1);
    Op.F2IsNumber = TryParseNumberText(Rule.Formula2, Op.F2);
    Op.Folded1 = CaseFold(Rule.Formula1);
    Op.Folded2 = CaseFold(Rule.Formula2);
  }
  FRangeIndex.Build();
  FOperandSeparator = Separator;
  FCacheValid = true;
}

// The cell's value as the rules see it: the text and its case-folded form
// are made on first use, as most rules compare numbers.
class TConditionalFormatList::TCellText {
 public:
  TCellText(const std::string& AText, bool AIsNumber, double ANumber)
      : FGiven(&AText), IsNumber(AIsNumber), Number(ANumber) {}
  explicit TCellText(const TCellValue& AValue)
      : FValue(&AValue), IsNumber(AValue.Kind == TCellValueKind::cvkNumber), Number(AValue.Number) {}

  const std::string& Folded() {
    if (!FFoldedReady) {
      FFolded = CaseFold(Text());
      FFoldedReady = true;
    }
    return FFolded;
  }

 private:
  const std::string& Text() {
    if (FGiven) return *FGiven;
    if (FValue->Kind == TCellValueKind::cvkText) return FValue->Text;
    FMade = IsNumber ? GeneralNumberDisplayText(Number) : FValue->ToDisplayString();
    FGiven = &FMade;
    return FMade;
  }

  const std::string* FGiven = nullptr;
  const TCellValue* FValue = nullptr;
  std::string FMade, FFolded;
  bool FFoldedReady = false;

 public:
  const bool IsNumber;
  const double Number;
};

bool TConditionalFormatList::Matches(const TConditionalFormatRule& ARule, const TOperands& AOp, TCellText& AText) {
  const TCfOperator Op = ARule.Operator_;
  if (IsTextOperator(Op)) {
    const std::string& Text = AText.Folded();
    switch (Op) {
      case TCfOperator::cfoContainsText: return Text.find(AOp.Folded1) != std::string::npos;
      case TCfOperator::cfoNotContainsText: return Text.find(AOp.Folded1) == std::string::npos;
      case TCfOperator::cfoBeginsWith: return Text.starts_with(AOp.Folded1);
      default: return Text.ends_with(AOp.Folded1);
    }
  }
  const bool Ranged = Op == TCfOperator::cfoBetween || Op == TCfOperator::cfoNotBetween;
  if (AOp.F1IsNumber && AText.IsNumber && (!Ranged || AOp.F2IsNumber)) {
    const double N = AText.Number;
    const double Low = std::min(AOp.F1, AOp.F2), High = std::max(AOp.F1, AOp.F2);
    switch (Op) {
      case TCfOperator::cfoCellValue:
      case TCfOperator::cfoEqual: return NearlyEqual(N, AOp.F1);
      case TCfOperator::cfoNotEqual: return !NearlyEqual(N, AOp.F1);
      case TCfOperator::cfoGreaterThan: return N > AOp.F1;
      case TCfOperator::cfoLessThan: return N < AOp.F1;
      case TCfOperator::cfoGreaterEqual: return N >= AOp.F1;
      case TCfOperator::cfoLessEqual: return N <= AOp.F1;
      case TCfOperator::cfoBetween: return N >= Low && N <= High;
      case TCfOperator::cfoNotBetween: return N < Low || N > High;
      default: return false;
    }
  }
  // Texts compare by their case-folded code points; equality ignores the
  // blanks around both sides, the orderings do not.
  const std::string& Text = AText.Folded();
  const int C1 = Text.compare(AOp.Folded1);
  switch (Op) {
    case TCfOperator::cfoCellValue:
    case TCfOperator::cfoEqual: return TrimView(Text) == TrimView(AOp.Folded1);
    case TCfOperator::cfoNotEqual: return TrimView(Text) != TrimView(AOp.Folded1);
    case TCfOperator::cfoGreaterThan: return C1 > 0;
    case TCfOperator::cfoLessThan: return C1 < 0;
    case TCfOperator::cfoGreaterEqual: return C1 >= 0;
    case TCfOperator::cfoLessEqual: return C1 <= 0;
    case TCfOperator::cfoBetween: return C1 >= 0 && Text.compare(AOp.Folded2) <= 0;
    case TCfOperator::cfoNotBetween: return C1 < 0 || Text.compare(AOp.Folded2) > 0;
    default: return false;
  }
}

bool TConditionalFormatList::EvaluateText(int32_t ACol, int32_t ARow, TCellText& AText, TCellFormat& AFormat) const {
  if (FRules.empty()) return false;
  Prepare();
  bool Applied = false;
  for (int32_t Index : FRangeIndex.Find(ACol, ARow)) {
    const TConditionalFormatRule& Rule = FRules[static_cast<size_t>(Index)];
    if (!Matches(Rule, FOperands[static_cast<size_t>(Index)], AText)) continue;
    if (Rule.HasFill) AFormat.Fill = Rule.Fill;
    if (Rule.HasFontColor) AFormat.Font.Color = Rule.FontColor;
    if (Rule.HasBold) AFormat.Font.Bold = Rule.Bold;
    if (Rule.HasItalic) AFormat.Font.Italic = Rule.Italic;
    Applied = true;
    if (Rule.StopIfTrue) break;
  }
  return Applied;
}

bool TConditionalFormatList::Evaluate(int32_t ACol, int32_t ARow, const std::string& AText, bool AIsNumber,
                                      double ANumber, TCellFormat& AFormat) const {
  TCellText Text(AText, AIsNumber, ANumber);
  return EvaluateText(ACol, ARow, Text, AFormat);
}

bool TConditionalFormatList::Evaluate(int32_t ACol, int32_t ARow, const TCellValue& AValue,
                                      TCellFormat& AFormat) const {
  TCellText Text(AValue);
  return EvaluateText(ACol, ARow, Text, AFormat);
}

void TConditionalFormatList::Shift(TShiftAxis AAxis, int32_t AAt, int32_t ACount) {
  if (ACount == 0) return;
  std::erase_if(FRules, [&](TConditionalFormatRule& Rule) {
    AdjustRangeList(Rule.Ranges, AAxis, AAt, ACount);
    return Rule.Ranges.empty();
  });
  Changed();
}

void TConditionalFormatList::ShiftRows(int32_t AAt, int32_t ACount) { Shift(TShiftAxis::saRows, AAt, ACount); }
void TConditionalFormatList::ShiftColumns(int32_t AAt, int32_t ACount) { Shift(TShiftAxis::saColumns, AAt, ACount); }

void TConditionalFormatList::Move(TShiftAxis AAxis, int32_t AStart, int32_t ACount, int32_t ADest) {
  if (ACount < 1 || ADest == AStart) return;
  for (TConditionalFormatRule& Rule : FRules)
    for (TCellRange& R : Rule.Ranges) R = AdjustRangeForMove(R, AAxis, AStart, ACount, ADest);
  Changed();
}

void TConditionalFormatList::MoveRows(int32_t AStart, int32_t ACount, int32_t ADest) {
  Move(TShiftAxis::saRows, AStart, ACount, ADest);
}
void TConditionalFormatList::MoveColumns(int32_t AStart, int32_t ACount, int32_t ADest) {
  Move(TShiftAxis::saColumns, AStart, ACount, ADest);
}

}  // namespace Tablora
