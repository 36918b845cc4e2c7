// The function library's entry points before any library function exists.
#include "core/functions/Formula.Builtins.Extra.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/formula/Formula.Builtins.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;

TEST(FunctionLibraryTest, KnowsNoFunctionYet) {
  std::vector<TFormulaArg> Args{S(N(1)), Column({N(1), N(2)})};
  TCellValue Value = N(42);
  for (const char* Name : {"FOO", "UNIQUE", "SUM", ""}) {
    SCOPED_TRACE(Name);
    EXPECT_FALSE(TryEvaluateExtra(Name, Args, {}, Value));
  }
  // The evaluator's road for an unknown name ends in #NAME?.
  EXPECT_EQ(Show(EvaluateFunction("FOO", Args, {})), "e:#NAME?");

  using TArrayFn = TFormulaArg (*)(std::span<const TFormulaArg>);
  for (TArrayFn Fn :
       {&EvalUnique,    &EvalGroupBy,  &EvalPivotBy,  &EvalSort,           &EvalSortBy,
        &EvalTranspose, &EvalHStack,   &EvalVStack,   &EvalToRow,          &EvalToCol,
        &EvalTake,      &EvalDrop,     &EvalExpand,   &EvalChooseRows,     &EvalChooseCols,
        &EvalRandArray, &EvalWrapRows, &EvalWrapCols, &EvalFilterXmlSpill, &EvalArrayConstrainSpill,
        &EvalQuerySpill})
    EXPECT_EQ(Show(Fn(Args)), "e:#NAME?");
  using TContextFn = TFormulaArg (*)(std::span<const TFormulaArg>, const TFormulaContext&);
  for (TContextFn Fn :
       {&EvalStockHistorySpill, &EvalImportHtmlSpill, &EvalImportDataSpill, &EvalImportXmlSpill,
        &EvalImportFeedSpill, &EvalGoogleFinanceSpill, &EvalImportRangeSpill})
    EXPECT_EQ(Show(Fn(Args, {})), "e:#NAME?");
}

}  // namespace
}  // namespace Tablora
