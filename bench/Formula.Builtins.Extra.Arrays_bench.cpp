// The dynamic-array and grouping functions at scale: SORT of 100,000 rows x
// 2 columns, UNIQUE of 1,000,000 values, GROUPBY of 1,000,000 rows into 1,000
// keys; and a library function against a core function of like work, both
// called through the one table and recalculated on a sheet.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/FullRecalc.h"
#include "core/formula/Formula.Builtins.Internal.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/functions/Formula.Builtins.Extra.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

TFormulaArg Scalar(double X) { return TFormulaArg::FromScalar(TCellValue::FromNumber(X)); }

void BM_Sort100kRowsBy2Columns(benchmark::State& State) {
  constexpr int32_t Rows = 100000;
  std::mt19937 Rng(3);
  std::uniform_int_distribution<int> Key(0, 999);
  std::vector<TCellValue> Cells;
  for (int32_t R = 0; R < Rows; ++R) {
    Cells.push_back(TCellValue::FromNumber(Key(Rng)));
    Cells.push_back(TCellValue::FromText("item " + std::to_string(Key(Rng))));
  }
  const std::vector<TFormulaArg> Args{TFormulaArg::FromRange(std::move(Cells), Rows, 2),
                                      TFormulaArg::FromRange({TCellValue::FromNumber(1), TCellValue::FromNumber(2)}, 1, 2),
                                      Scalar(-1)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalSort(Args));
}
BENCHMARK(BM_Sort100kRowsBy2Columns)->Unit(benchmark::kMillisecond);

void BM_Unique1MValues(benchmark::State& State) {
  constexpr int32_t Rows = 1000000;
  std::mt19937 Rng(5);
  std::uniform_int_distribution<int> Key(0, 99999);
  std::vector<TCellValue> Cells;
  // Prices in cents: numbers with decimals, as most data holds.
  for (int32_t R = 0; R < Rows; ++R) Cells.push_back(TCellValue::FromNumber(Key(Rng) / 100.0));
  const std::vector<TFormulaArg> Args{TFormulaArg::FromRange(std::move(Cells), Rows, 1)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalUnique(Args));
}
BENCHMARK(BM_Unique1MValues)->Unit(benchmark::kMillisecond);

// SUM as the evaluator calls it for GROUPBY's bare function name.
class TSumCaller : public ILambdaCaller {
 public:
  TFormulaArg CallLambdaValue(const TFormulaArg&, std::span<const TFormulaArg> Args, int32_t) override {
    return TFormulaArg::FromScalar(EvaluateFunction("SUM", Args, {}));
  }
};

void BM_GroupBy1MRowsInto1000Keys(benchmark::State& State) {
  constexpr int32_t Rows = 1000000;
  std::mt19937 Rng(7);
  std::uniform_int_distribution<int> Key(0, 999);
  std::vector<TCellValue> Keys, Values;
  for (int32_t R = 0; R < Rows; ++R) {
    Keys.push_back(TCellValue::FromText("key " + std::to_string(Key(Rng))));
    Values.push_back(TCellValue::FromNumber(R % 101));
  }
  TSumCaller Caller;
  TFormulaContext Context;
  Context.Lambdas = &Caller;
  const std::vector<TFormulaArg> Args{TFormulaArg::FromRange(std::move(Keys), Rows, 1),
                                      TFormulaArg::FromRange(std::move(Values), Rows, 1),
                                      TFormulaArg::FromLambda(nullptr), Scalar(0)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalGroupBy(Args, Context));
}
BENCHMARK(BM_GroupBy1MRowsInto1000Keys)->Unit(benchmark::kMillisecond);

// The same 100,000 formulas of two values, a library row (MAXA) against a
// core row (MAX), recalculated.
void RecalcPairs(benchmark::State& State, const char* Function) {
  constexpr int32_t Rows = 100000;
  auto Book = std::make_unique<TWorkbook>();
  auto Evaluator = std::make_unique<TFormulaEvaluator>(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    TCell A, B, F;
    A.Value = TCellValue::FromNumber(Row % 17);
    B.Value = TCellValue::FromNumber(Row % 13);
    F.Value = TCellValue::FromFormula("=" + std::string(Function) + "(A" + std::to_string(Row) + ",B" +
                                      std::to_string(Row) + ")");
    Sheet.SetCell(TCellAddress{1, Row}, A);
    Sheet.SetCell(TCellAddress{2, Row}, B);
    Sheet.SetCell(TCellAddress{3, Row}, F);
  }
  Evaluator->RecalculateAll();
  for (auto _ : State) RecalculateFull(*Evaluator);
}
void BM_RecalcLibraryMaxA(benchmark::State& State) { RecalcPairs(State, "MAXA"); }
void BM_RecalcCoreMax(benchmark::State& State) { RecalcPairs(State, "MAX"); }
BENCHMARK(BM_RecalcLibraryMaxA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalcCoreMax)->Unit(benchmark::kMillisecond);

// The dispatch alone: one call of the same function by name through the
// library's entry point and through the core's.
void BM_CallByNameLibrary(benchmark::State& State) {
  const std::vector<TFormulaArg> Args{Scalar(3), Scalar(4)};
  TCellValue V;
  for (auto _ : State) {
    TryEvaluateExtra("MAX", Args, {}, V);
    benchmark::DoNotOptimize(V);
  }
}
void BM_CallByNameCore(benchmark::State& State) {
  const std::vector<TFormulaArg> Args{Scalar(3), Scalar(4)};
  for (auto _ : State) benchmark::DoNotOptimize(EvaluateFunction("MAX", Args, {}));
}
BENCHMARK(BM_CallByNameLibrary);
BENCHMARK(BM_CallByNameCore);

}  // namespace
