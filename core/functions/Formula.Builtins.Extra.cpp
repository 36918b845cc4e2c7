// The function library's entry points: the second stage of a call, for names
// the one function table does not have, and the names answered #N/A.
#include "core/functions/Formula.Builtins.Extra.h"

#include "core/functions/Formula.Builtins.Extra.Internal.h"
#include "core/functions/Formula.Builtins.Extra.Unsupported.Internal.h"

namespace Tablora {

// The library's rows are rows of the one table, which the evaluator asks
// first; this answers for a caller that has only a name (any case, with the
// file prefixes), and false for INDIRECT and OFFSET, which the evaluator
// resolves as references, and for names nobody knows.
bool TryEvaluateExtra(std::string_view Name, std::span<const TFormulaArg> Args, const TFormulaContext& Context,
                      TCellValue& Value) {
  const std::string Canonical = CanonicalFunctionName(Name);
  if (Canonical == "INDIRECT" || Canonical == "OFFSET") return false;
  const TBuiltinEntry* Entry = FindBuiltin(Canonical);
  if (!Entry || Entry->Fn == &EvalByEvaluatorOnly) return false;
  const TFormulaArg Result = RunBuiltin(*Entry, Args, Context, false);
  Value = Result.IsLambda ? TCellValue::FromError(TCellErrorCode::ceValue) : Result.First();
  return true;
}

TCellValue EvalUnsupported(std::span<const TFormulaArg>) {
  return TCellValue::FromError(TCellErrorCode::ceNA);
}

bool IsUnsupportedFunction(std::string_view CanonicalName) {
  const TBuiltinEntry* Entry = FindBuiltin(CanonicalName);
  return Entry && Entry->Fn == &WithoutContext<EvalUnsupported>;
}

}  // namespace Tablora
