// Array evaluation: one =SUMPRODUCT((A1:A100000>50)*B1:B100000) evaluated
// after a change of its data, and 10,000 cells of =ROUND(A1:A100,2) each
// spilling 100 values, recalculated.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/FullRecalc.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"

namespace {

using namespace Tablora;

void PutNumber(TWorksheet& Sheet, int32_t Col, int32_t Row, double Value) {
  TCell C;
  C.Value = TCellValue::FromNumber(Value);
  Sheet.SetCell(TCellAddress{Col, Row}, C);
}

void PutFormula(TWorksheet& Sheet, int32_t Col, int32_t Row, const std::string& Formula) {
  TCell C;
  C.Value = TCellValue::FromFormula(Formula);
  Sheet.SetCell(TCellAddress{Col, Row}, C);
}

void BM_SumProductOfComparison_100k(benchmark::State& State) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= 100000; ++Row) {
    PutNumber(Sheet, 1, Row, Row % 100);
    PutNumber(Sheet, 2, Row, 1);
  }
  PutFormula(Sheet, 4, 1, "=SUMPRODUCT((A1:A100000>50)*B1:B100000)");
  Evaluator.RecalculateAll();
  double Value = 0;
  for (auto _ : State) {
    // A changed input cell: the formula reads both ranges again.
    Value = Value == 0 ? 1 : 0;
    PutNumber(Sheet, 2, 1, Value);
    Evaluator.NotifyCellChanged(0, 2, 1);
  }
  // 49 of every 100 rows hold more than 50; row 1 is not among them.
  if (Sheet.GetEffectiveValue(TCellAddress{4, 1}).Number != 49000) State.SkipWithError("wrong result");
}
BENCHMARK(BM_SumProductOfComparison_100k)->Unit(benchmark::kMillisecond);

void BM_RoundSpill100_10kCells_Recalc(benchmark::State& State) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= 100; ++Row) PutNumber(Sheet, 1, Row, Row + 0.125);
  // 10,000 formulas, each spilling down its own 100-row band.
  for (int32_t I = 0; I < 10000; ++I) PutFormula(Sheet, 3 + I % 100, 1 + (I / 100) * 100, "=ROUND($A$1:$A$100,2)");
  Evaluator.RecalculateAll();
  for (auto _ : State) RecalculateFull(Evaluator);
  if (Sheet.GetEffectiveValue(TCellAddress{3, 2}).Number != 2.13) State.SkipWithError("wrong result");
}
BENCHMARK(BM_RoundSpill100_10kCells_Recalc)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
