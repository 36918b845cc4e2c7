// Aggregation functions: SUM.
//
// Values of blocks and of references count when they are numbers; their
// texts, booleans and empty cells are skipped. A value given directly (not
// through a reference) counts as a number when it converts: TRUE is 1,
// numeric text its number, other text #VALUE!. The first error among the
// values is the result.
#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

namespace {

// Adds one value to Sum; false, with Error set, when the value ends the
// aggregate.
bool AddValue(const TCellValue& V, bool Direct, double& Sum, TCellErrorCode& Error) {
  switch (V.Kind) {
    case TCellValueKind::cvkNumber:
      Sum += V.Number;
      return true;
    case TCellValueKind::cvkError:
      Error = V.ErrorCode;
      return false;
    case TCellValueKind::cvkEmpty:
      return true;
    default:
      break;
  }
  if (!Direct) return true;
  TNumberRead N = ReadNumber(V);
  if (!N.Ok()) {
    Error = N.Error;
    return false;
  }
  Sum += N.Value;
  return true;
}

}  // namespace

TCellValue EvalSum(std::span<const TFormulaArg> Args) {
  double Sum = 0.0;
  TCellErrorCode Error = TCellErrorCode::ceNone;
  for (const TFormulaArg& Arg : Args) {
    if (Arg.IsLambda) return ErrorValue(TCellErrorCode::ceValue);
    if (!Arg.IsRange) {
      if (!AddValue(Arg.Scalar, !Arg.HasOrigin, Sum, Error)) return ErrorValue(Error);
      continue;
    }
    for (const TCellValue& V : Arg.Cells)
      if (!AddValue(V, false, Sum, Error)) return ErrorValue(Error);
  }
  return TCellValue::FromNumber(Sum);
}

}  // namespace Tablora
