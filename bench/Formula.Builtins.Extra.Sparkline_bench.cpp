// 10,000 SPARKLINE cells, each over a row of 10 numbers, recalculated.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/FullRecalc.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/model/Cell.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

constexpr int32_t Rows = 10000;

void BM_SparklineRecalculate(benchmark::State& State) {
  TWorkbook Book;
  TWorksheet& Sheet = *Book.ActiveSheet();
  for (int32_t R = 1; R <= Rows; ++R) {
    TCell C;
    for (int32_t Col = 1; Col <= 10; ++Col) {
      C.Value = TCellValue::FromNumber((R * 7 + Col * 3) % 23 - 5);
      Sheet.SetCell({Col, R}, C);
    }
    const std::string Row = std::to_string(R);
    C.Value = TCellValue::FromFormula("=SPARKLINE(A" + Row + ":J" + Row + ",{\"charttype\",\"column\"})");
    Sheet.SetCell({12, R}, C);
  }
  TFormulaEvaluator Evaluator(&Book);
  Evaluator.RecalculateAll();
  for (auto _ : State) RecalculateFull(Evaluator);
  if (Sheet.GetCell({12, Rows}).Sparkline().Values.size() != 10) State.SkipWithError("no sparkline");
}
BENCHMARK(BM_SparklineRecalculate)->Unit(benchmark::kMillisecond);

}  // namespace
