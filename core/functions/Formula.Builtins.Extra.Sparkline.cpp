// SPARKLINE. The record is built from the data's numbers and the options and
// written into the evaluating formula cell through the sheet's store, so the
// grid hears of it like of any cell write; the evaluator clears it before
// each evaluation of the cell.
#include "core/functions/Formula.Builtins.Extra.Sparkline.Internal.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.Internal.h"
#include "core/model/Cell.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

constexpr uint32_t DefaultSparklineColor = 6108699;  // #1B365D

std::string OptionText(const TCellValue& Value) { return AsciiLower(TrimView(ValueText(Value))); }

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The "max" option: a number, or a text that reads as one; else 0.
double OptionNumber(const TCellValue& Value) {
  if (Value.Kind == TCellValueKind::cvkNumber) return Value.Number;
  double Number = 0.0;
  return ValueToNumber(TCellValue::FromText(ValueText(Value)), Number) && std::isfinite(Number) ? Number : 0.0;
}

}  // namespace

bool FindSparklineOption(const TFormulaArg& Options, std::string_view Name, TCellValue& Value) {
  Value = TCellValue();
  if (!Options.IsRange) return false;
  const std::string Wanted = AsciiLower(Name);
  // The reference's shape decides the layout; its cells past the stored
  // block are empty and name nothing, so the search stops at the block.
  const int64_t Rows = Options.RefHeight(), Cols = Options.RefWidth();
  const int64_t StoredRows = std::min<int64_t>(Rows, Options.RowCount);
  if (Cols == 2) {
    for (int64_t R = 0; R < StoredRows; ++R)
      if (OptionText(Options.CellAt(static_cast<int32_t>(R), 0)) == Wanted) {
        Value = Options.CellAt(static_cast<int32_t>(R), 1);
        return true;
      }
    return false;
  }
  const int64_t Total = Rows * Cols;
  auto At = [&](int64_t I) -> const TCellValue& {
    return Options.CellAt(static_cast<int32_t>(I / Cols), static_cast<int32_t>(I % Cols));
  };
  for (int64_t I = 0; I < Total && I / Cols < StoredRows; I += 2) {
    if (OptionText(At(I)) != Wanted) continue;
    if (I + 1 >= Total) return false;
    Value = At(I + 1);
    return true;
  }
  return false;
}

uint32_t ParseSparklineColor(std::string_view Text) {
  std::string_view Hex = TrimView(Text);
  if (!Hex.empty() && Hex.front() == '#') Hex.remove_prefix(1);
  std::string Digits(Hex);
  if (Digits.size() == 3) Digits = {Hex[0], Hex[0], Hex[1], Hex[1], Hex[2], Hex[2]};
  if (Digits.size() != 6) return DefaultSparklineColor;
  uint32_t Color = 0;
  for (size_t Pair = 0; Pair < 3; ++Pair) {
    const int High = HexDigit(Digits[Pair * 2]), Low = HexDigit(Digits[Pair * 2 + 1]);
    if (High < 0 || Low < 0) return DefaultSparklineColor;
    Color |= static_cast<uint32_t>(High * 16 + Low) << (8 * Pair);
  }
  return Color;
}

TCellValue EvalSparkline(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  if (Args.empty()) return ErrorValue(TCellErrorCode::ceValue);
  const TFormulaArg& Data = Args[0];
  static const TFormulaArg NoOptions;
  const TFormulaArg& Options = Args.size() > 1 ? Args[1] : NoOptions;
  // An error given as the data or the options is the result; errors inside
  // the data are only skipped.
  for (const TFormulaArg* Arg : {&Data, &Options})
    if (const TCellErrorCode Code = ScalarError(*Arg); Code != TCellErrorCode::ceNone) return ErrorValue(Code);

  TSparklineData Spark;
  Spark.Color = DefaultSparklineColor;
  std::string ChartType = "line";
  double MaxOption = 0.0;
  TCellValue Option;
  if (FindSparklineOption(Options, "charttype", Option)) ChartType = OptionText(Option);
  if (FindSparklineOption(Options, "max", Option)) MaxOption = OptionNumber(Option);
  if (FindSparklineOption(Options, "color1", Option)) Spark.Color = ParseSparklineColor(ValueText(Option));

  if (Data.IsRange) {
    // Every cell of the reference counts, empty ones as 0; a reference too
    // large for any array draws nothing.
    const int64_t Rows = Data.RefHeight(), Cols = Data.RefWidth();
    if (Rows <= 0 || Cols <= 0 || !ResultFits(Rows, Cols)) return {};
    Spark.Values.reserve(static_cast<size_t>(Rows * Cols));
    for (int64_t R = 0; R < Rows; ++R)
      for (int64_t C = 0; C < Cols; ++C) {
        double Number = 0.0;
        if (ValueToNumber(Data.CellAt(static_cast<int32_t>(R), static_cast<int32_t>(C)), Number) &&
            std::isfinite(Number))
          Spark.Values.push_back(Number);
      }
    if (Spark.Values.empty()) return {};
    Spark.Value = Spark.Values.back();
  } else {
    double Number = 0.0;
    if (Data.IsLambda || !ValueToNumber(Data.Scalar, Number) || !std::isfinite(Number)) return {};
    Spark.Value = Number;
    Spark.Values = {Number};
  }

  if (MaxOption > 0.0) {
    Spark.MaxVal = MaxOption;
  } else {
    double Largest = std::fabs(Spark.Value);
    for (double V : Spark.Values) Largest = std::max(Largest, std::fabs(V));
    Spark.MaxVal = Largest > 0.0 ? Largest : 1.0;
  }
  Spark.Kind = ChartType == "bar"       ? TSparklineKind::spkBar
               : ChartType == "column"  ? TSparklineKind::spkColumn
               : ChartType == "winloss" ? TSparklineKind::spkWinLoss
                                        : TSparklineKind::spkLine;

  // Only the formula cell being evaluated takes the chart: a position left
  // over from an earlier evaluation, or a plain cell, keeps what it holds.
  if (!Context.Sheet || Context.EvalCol < 1 || Context.EvalRow < 1) return {};
  const TCellAddress Address{Context.EvalCol, Context.EvalRow};
  TCell Cell = Context.Sheet->GetCell(Address);
  if (Cell.Value.Kind != TCellValueKind::cvkFormula) return {};
  Cell.SetSparkline(std::move(Spark));
  Context.Sheet->SetCell(Address, Cell);
  return {};
}

}  // namespace Tablora
