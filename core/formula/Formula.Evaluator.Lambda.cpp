// Local names: the one table of names bound by LET and by lambda parameters,
// consulted by bare names on the scalar and argument paths, and the entry of
// LET, LAMBDA and the functions that take a lambda on the array path.
#include "core/formula/Formula.Evaluator.Internal.h"

namespace Tablora {

bool TFormulaEvaluator::TryLocalArg(std::string_view Name, TFormulaArg& Arg) const {
  if (FLocalNames.empty()) return false;
  auto It = FLocalNames.find(NormalizeLocalName(Name));
  if (It == FLocalNames.end()) return false;
  Arg = It->second;
  return true;
}

bool TFormulaEvaluator::TryLocalName(std::string_view Name, TCellValue& Value) const {
  TFormulaArg Arg;
  if (!TryLocalArg(Name, Arg)) return false;
  Value = Arg.First();
  return true;
}

void TFormulaEvaluator::BindLocalName(std::string_view Name, TFormulaArg Arg, bool Missing) {
  std::string Key = NormalizeLocalName(Name);
  if (Missing)
    FMissingParams.insert(Key);
  else
    FMissingParams.erase(Key);
  FLocalNames.insert_or_assign(std::move(Key), std::move(Arg));
}

void TFormulaEvaluator::UnbindLocalNames(std::span<const std::string> Names) {
  for (const std::string& Name : Names) {
    std::string Key = NormalizeLocalName(Name);
    FLocalNames.erase(Key);
    FMissingParams.erase(Key);
  }
}

// LET, LAMBDA, MAP, BYROW, BYCOL, REDUCE, SCAN and MAKEARRAY are not
// evaluated yet: their calls go the ordinary dispatch.
bool TFormulaEvaluator::TryEvalLambdaCall(const TAstNode&, std::string_view, int32_t, TFormulaArg&) {
  return false;
}

}  // namespace Tablora
