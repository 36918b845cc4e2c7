// Hand-built function arguments, a compact text of a value and the runners of
// case tables, so that a test of a function is one line per case:
// {"SUM", {N(3), Block(2, 2, {...})}, "n:7"}.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formula/Formula.Builtins.h"

namespace Tablora::TestSupport {

inline TCellValue N(double V) {
  return TCellValue::FromNumber(V);
}
inline TCellValue T(std::string V) {
  return TCellValue::FromText(std::move(V));
}
inline TCellValue B(bool V) {
  return TCellValue::FromBoolean(V);
}
inline TCellValue E(TCellErrorCode C) {
  return TCellValue::FromError(C);
}
inline TCellValue Blank() {
  return TCellValue();
}

// A single value, as a literal or an expression gives it.
inline TFormulaArg S(TCellValue V) {
  return TFormulaArg::FromScalar(std::move(V));
}
// The argument as a reference to the first sheet produces it, its top-left
// cell at Col, Row.
inline TFormulaArg WithOrigin(TFormulaArg A, int32_t Col, int32_t Row) {
  A.HasOrigin = true;
  A.OriginCol = Col;
  A.OriginRow = Row;
  A.OriginSheetIndex = 0;
  return A;
}
// A single-cell reference: a single value with its origin.
inline TFormulaArg Ref(TCellValue V, int32_t Col, int32_t Row) {
  return WithOrigin(TFormulaArg::FromScalar(std::move(V)), Col, Row);
}
// A block, values row by row.
inline TFormulaArg Block(int32_t Rows, int32_t Cols, std::vector<TCellValue> Cells) {
  return TFormulaArg::FromRange(std::move(Cells), Rows, Cols);
}
// A block produced by a reference whose top-left cell is at Col, Row.
inline TFormulaArg RefBlock(int32_t Col, int32_t Row, int32_t Rows, int32_t Cols,
                            std::vector<TCellValue> Cells) {
  return WithOrigin(Block(Rows, Cols, std::move(Cells)), Col, Row);
}
inline TFormulaArg Column(std::vector<TCellValue> Cells) {
  auto Rows = static_cast<int32_t>(Cells.size());
  return Block(Rows, 1, std::move(Cells));
}
inline TFormulaArg RowOf(std::vector<TCellValue> Cells) {
  auto Cols = static_cast<int32_t>(Cells.size());
  return Block(1, Cols, std::move(Cells));
}
// A lambda without a closure, for the functions that refuse one.
inline TFormulaArg Lambda() {
  return TFormulaArg::FromLambda(nullptr);
}

// The context of a formula in the cell at Col, Row.
inline TFormulaContext EvaluatedAt(int32_t Col, int32_t Row) {
  TFormulaContext Context;
  Context.EvalCol = Col;
  Context.EvalRow = Row;
  return Context;
}

// "empty", "n:<general text>", "t:<text>", "b:TRUE", "e:#N/A".
inline std::string Show(const TCellValue& V) {
  switch (V.Kind) {
    case TCellValueKind::cvkEmpty:
      return "empty";
    case TCellValueKind::cvkNumber:
      return "n:" + GeneralNumberDisplayText(V.Number, ".");
    case TCellValueKind::cvkText:
      return "t:" + V.Text;
    case TCellValueKind::cvkBoolean:
      return V.BooleanValue ? "b:TRUE" : "b:FALSE";
    case TCellValueKind::cvkError:
      return "e:" + ErrorCodeToString(V.ErrorCode);
    case TCellValueKind::cvkFormula:
      return "f:" + V.Formula;
  }
  return "?";
}

// A block as "rows x cols: v1 v2 / v3 v4"; a single value as Show.
inline std::string Show(const TFormulaArg& A) {
  if (!A.IsRange) return A.IsLambda ? "lambda" : Show(A.Scalar);
  std::string Out = std::to_string(A.RowCount) + "x" + std::to_string(A.ColCount) + ":";
  for (int32_t R = 0; R < A.RowCount; ++R) {
    if (R > 0) Out += " /";
    for (int32_t C = 0; C < A.ColCount; ++C) Out += " " + Show(A.CellAt(R, C));
  }
  return Out;
}

// A call as "NAME(a, b)", its arguments as Show gives them.
inline std::string CallText(std::string_view Name, std::span<const TFormulaArg> Args) {
  std::string Text = std::string(Name) + "(";
  for (size_t I = 0; I < Args.size(); ++I) Text += (I ? ", " : "") + Show(Args[I]);
  return Text + ")";
}

// The Show text a case expects; a value stands for its Show text.
struct TShown {
  TShown(const char* AText) : Text(AText) {}
  TShown(std::string AText) : Text(std::move(AText)) {}
  TShown(const TCellValue& Value) : Text(Show(Value)) {}
  std::string Text;
};

// A call of a function by name and the Show text of its result; a case
// without a label is traced by its call.
struct TCallCase {
  TCallCase(std::string AName, std::vector<TFormulaArg> AArgs, TShown AExpected)
      : Name(std::move(AName)), Args(std::move(AArgs)), Expected(std::move(AExpected.Text)) {}
  TCallCase(std::string ALabel, std::string AName, std::vector<TFormulaArg> AArgs, TShown AExpected)
      : Label(std::move(ALabel)),
        Name(std::move(AName)),
        Args(std::move(AArgs)),
        Expected(std::move(AExpected.Text)) {}
  std::string Label;
  std::string Name;
  std::vector<TFormulaArg> Args;
  std::string Expected;
};

inline void RunCalls(const std::vector<TCallCase>& Cases, const TFormulaContext& Context = {}) {
  for (const TCallCase& C : Cases) {
    SCOPED_TRACE(C.Label.empty() ? CallText(C.Name, C.Args) : C.Label);
    EXPECT_EQ(Show(EvaluateFunction(C.Name, C.Args, Context)), C.Expected);
  }
}

// A routine called directly (not by name): a label, the arguments and the
// Show text of the result.
struct TDirectCase {
  std::string Label;
  std::vector<TFormulaArg> Args;
  std::string Expected;
};

template <class FRoutine>
void RunDirect(FRoutine Routine, const std::vector<TDirectCase>& Cases) {
  for (const TDirectCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    EXPECT_EQ(Show(Routine(C.Args)), C.Expected);
  }
}

}  // namespace Tablora::TestSupport
