// The function library as the evaluator calls it: every function the core
// built-ins do not know, and the array functions the evaluator spills.
//
// For now the library knows no function: TryEvaluateExtra answers false and
// every array entry point answers #NAME? as a single value.
#pragma once

#include <span>
#include <string_view>

#include "core/formula/Formula.Builtins.h"

namespace Tablora {

// Asked after the core built-ins answered #NAME? for Name (canonical). True,
// with Value set (errors included), when the library has the function; false
// when it does not. Never raises for an unknown name.
bool TryEvaluateExtra(std::string_view Name, std::span<const TFormulaArg> Args,
                      const TFormulaContext& Context, TCellValue& Value);

// Whole array results: a block to spill, or a single value (an error, say).
TFormulaArg EvalUnique(std::span<const TFormulaArg> Args);
TFormulaArg EvalGroupBy(std::span<const TFormulaArg> Args);
TFormulaArg EvalPivotBy(std::span<const TFormulaArg> Args);
TFormulaArg EvalSort(std::span<const TFormulaArg> Args);
TFormulaArg EvalSortBy(std::span<const TFormulaArg> Args);
TFormulaArg EvalTranspose(std::span<const TFormulaArg> Args);
TFormulaArg EvalHStack(std::span<const TFormulaArg> Args);
TFormulaArg EvalVStack(std::span<const TFormulaArg> Args);
TFormulaArg EvalToRow(std::span<const TFormulaArg> Args);
TFormulaArg EvalToCol(std::span<const TFormulaArg> Args);
TFormulaArg EvalTake(std::span<const TFormulaArg> Args);
TFormulaArg EvalDrop(std::span<const TFormulaArg> Args);
TFormulaArg EvalExpand(std::span<const TFormulaArg> Args);
TFormulaArg EvalChooseRows(std::span<const TFormulaArg> Args);
TFormulaArg EvalChooseCols(std::span<const TFormulaArg> Args);
TFormulaArg EvalRandArray(std::span<const TFormulaArg> Args);
TFormulaArg EvalWrapRows(std::span<const TFormulaArg> Args);
TFormulaArg EvalWrapCols(std::span<const TFormulaArg> Args);

TFormulaArg EvalFilterXmlSpill(std::span<const TFormulaArg> Args);
TFormulaArg EvalArrayConstrainSpill(std::span<const TFormulaArg> Args);
TFormulaArg EvalQuerySpill(std::span<const TFormulaArg> Args);

// These may mark their result AsTable (with AsTableHasHeader).
TFormulaArg EvalStockHistorySpill(std::span<const TFormulaArg> Args, const TFormulaContext& Context);
TFormulaArg EvalImportHtmlSpill(std::span<const TFormulaArg> Args, const TFormulaContext& Context);
TFormulaArg EvalImportDataSpill(std::span<const TFormulaArg> Args, const TFormulaContext& Context);
TFormulaArg EvalImportXmlSpill(std::span<const TFormulaArg> Args, const TFormulaContext& Context);
TFormulaArg EvalImportFeedSpill(std::span<const TFormulaArg> Args, const TFormulaContext& Context);
TFormulaArg EvalGoogleFinanceSpill(std::span<const TFormulaArg> Args, const TFormulaContext& Context);
TFormulaArg EvalImportRangeSpill(std::span<const TFormulaArg> Args, const TFormulaContext& Context);

}  // namespace Tablora
