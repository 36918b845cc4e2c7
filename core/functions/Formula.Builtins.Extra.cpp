// The function library's entry points. No library function exists yet, so
// every call answers as for an unknown function.
#include "core/functions/Formula.Builtins.Extra.h"

namespace Tablora {

namespace {

TFormulaArg Unknown() {
  return TFormulaArg::FromScalar(TCellValue::FromError(TCellErrorCode::ceName));
}

}  // namespace

bool TryEvaluateExtra(std::string_view, std::span<const TFormulaArg>, const TFormulaContext&, TCellValue&) {
  return false;
}

TFormulaArg EvalUnique(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalGroupBy(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalPivotBy(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalSort(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalSortBy(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalTranspose(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalHStack(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalVStack(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalToRow(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalToCol(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalTake(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalDrop(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalExpand(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalChooseRows(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalChooseCols(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalRandArray(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalWrapRows(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalWrapCols(std::span<const TFormulaArg>) {
  return Unknown();
}

TFormulaArg EvalFilterXmlSpill(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalArrayConstrainSpill(std::span<const TFormulaArg>) {
  return Unknown();
}
TFormulaArg EvalQuerySpill(std::span<const TFormulaArg>) {
  return Unknown();
}

TFormulaArg EvalStockHistorySpill(std::span<const TFormulaArg>, const TFormulaContext&) {
  return Unknown();
}
TFormulaArg EvalImportHtmlSpill(std::span<const TFormulaArg>, const TFormulaContext&) {
  return Unknown();
}
TFormulaArg EvalImportDataSpill(std::span<const TFormulaArg>, const TFormulaContext&) {
  return Unknown();
}
TFormulaArg EvalImportXmlSpill(std::span<const TFormulaArg>, const TFormulaContext&) {
  return Unknown();
}
TFormulaArg EvalImportFeedSpill(std::span<const TFormulaArg>, const TFormulaContext&) {
  return Unknown();
}
TFormulaArg EvalGoogleFinanceSpill(std::span<const TFormulaArg>, const TFormulaContext&) {
  return Unknown();
}
TFormulaArg EvalImportRangeSpill(std::span<const TFormulaArg>, const TFormulaContext&) {
  return Unknown();
}

}  // namespace Tablora
