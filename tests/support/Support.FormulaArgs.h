// Hand-built function arguments and a compact text of a value, so that a test
// of a function is one line per case: {{N(3), Block(2, 2, {...})}, "n:7"}.
#pragma once

#include <cstdint>
#include <string>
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
// A single-cell reference: a single value with its origin.
inline TFormulaArg Ref(TCellValue V, int32_t Col, int32_t Row) {
  TFormulaArg A = TFormulaArg::FromScalar(std::move(V));
  A.HasOrigin = true;
  A.OriginCol = Col;
  A.OriginRow = Row;
  A.OriginSheetIndex = 0;
  return A;
}
// A block, values row by row.
inline TFormulaArg Block(int32_t Rows, int32_t Cols, std::vector<TCellValue> Cells) {
  return TFormulaArg::FromRange(std::move(Cells), Rows, Cols);
}
inline TFormulaArg Column(std::vector<TCellValue> Cells) {
  auto Rows = static_cast<int32_t>(Cells.size());
  return Block(Rows, 1, std::move(Cells));
}
inline TFormulaArg RowOf(std::vector<TCellValue> Cells) {
  auto Cols = static_cast<int32_t>(Cells.size());
  return Block(1, Cols, std::move(Cells));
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

}  // namespace Tablora::TestSupport
