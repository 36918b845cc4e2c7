// Arbitrary text as a validation list source, a bound, a typed value and a
// conditional-format operand: no crash, and a source that names a range
// never lists items of its own and reads only cells of the sheet.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/model/Worksheet.h"

namespace {

using namespace Tablora;

TWorksheet& Sheet() {
  static TWorksheet* S = [] {
    auto* Made = new TWorksheet("Sheet1");
    TCell C;
    C.Value = TCellValue::FromText("item");
    Made->SetCell(TCellAddress{1, 1}, C);
    Made->SetCell(TCellAddress{3, 1000}, C);
    Made->SetCell(TCellAddress{MaxColumns, MaxRows}, C);
    return Made;
  }();
  return *S;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);

  const bool IsRange = TDataValidationList::IsListRangeFormula(Text);
  std::string SheetName;
  TCellRange Range;
  if (TDataValidationList::TryGetListRange(Text, SheetName, Range) != IsRange) std::abort();
  if (IsRange && (!TDataValidationList::ParseListItems(Text).empty() || Range.StartCol < 1 || Range.StartRow < 1 ||
                  Range.EndCol > MaxColumns || Range.EndRow > MaxRows))
    std::abort();
  if (Sheet().ResolveValidationListItems(Text).size() > 3 && IsRange) std::abort();

  TDataValidationList Rules;
  for (int Type = 1; Type <= 6; ++Type) {
    TDataValidationRule Rule;
    Rule.Ranges = {TCellRange{1, 1, 1, 1}};
    Rule.ValidationType = static_cast<TDataValidationType>(Type);
    Rule.Operator_ = static_cast<TDataValidationOperator>(Type);
    Rule.Formula1 = Text;
    Rule.Formula2 = Text;
    Rules.Clear();
    Rules.AddRule(Rule);
    std::string Title, Error;
    TDataValidationErrorStyle Style;
    if (!Rules.ValidateValue(1, 1, Text, {}, Title, Error, Style) && (Title.empty() || Error.empty())) std::abort();
    Rules.AdjustFormulas("Sheet1", true, true, 1, 1);
  }

  TConditionalFormatList Formats;
  for (int Op = 0; Op <= 12; ++Op) {
    TConditionalFormatRule Rule;
    Rule.Ranges = {TCellRange{1, 1, 1, 1}};
    Rule.Operator_ = static_cast<TCfOperator>(Op);
    Rule.Formula1 = Text;
    Rule.Formula2 = Text.substr(0, Text.size() / 2);
    Formats.Clear();
    Formats.AddRule(Rule);
    TCellFormat Format;
    Formats.Evaluate(1, 1, Text, false, 0.0, Format);
    Formats.Evaluate(1, 1, TCellValue::FromNumber(static_cast<double>(Size)), Format);
  }
  (void)ParseCfOperator(Text);
  return 0;
}
