// The statistics and database families at scale: MEDIAN, PERCENTILE and
// LARGE over 1,000,000 values, MODE over 100,000, and DSUM over 100,000
// records with a criteria range of two rows.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.Database.Internal.h"
#include "core/functions/Formula.Builtins.Extra.Statistics.Internal.h"

namespace {

using namespace Tablora;

TFormulaArg Scalar(double X) { return TFormulaArg::FromScalar(TCellValue::FromNumber(X)); }

TFormulaArg RandomColumn(int32_t Rows, int Distinct, unsigned Seed) {
  std::mt19937 Rng(Seed);
  std::uniform_int_distribution<int> Value(0, Distinct - 1);
  std::vector<TCellValue> Cells;
  Cells.reserve(static_cast<size_t>(Rows));
  for (int32_t R = 0; R < Rows; ++R) Cells.push_back(TCellValue::FromNumber(Value(Rng) * 0.5));
  return TFormulaArg::FromRange(std::move(Cells), Rows, 1);
}

void BM_Median1M(benchmark::State& State) {
  const std::vector<TFormulaArg> Args{RandomColumn(1000000, 1 << 30, 1)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalMedian(Args));
}
void BM_Percentile1M(benchmark::State& State) {
  const std::vector<TFormulaArg> Args{RandomColumn(1000000, 1 << 30, 2), Scalar(0.37)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalPercentileInc(Args));
}
void BM_Large1M(benchmark::State& State) {
  const std::vector<TFormulaArg> Args{RandomColumn(1000000, 1 << 30, 3), Scalar(1000)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalLarge(Args));
}
void BM_Mode100k(benchmark::State& State) {
  const std::vector<TFormulaArg> Args{RandomColumn(100000, 20000, 4)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalModeSngl(Args));
}
BENCHMARK(BM_Median1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Percentile1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mode100k)->Unit(benchmark::kMillisecond);

// Records (Region, Units, Revenue); criteria: Region East with Units > 50, or
// Region West.
void BM_DSum100kRecordsTwoCriteriaRows(benchmark::State& State) {
  constexpr int32_t Records = 100000;
  const char* Regions[] = {"East", "West", "North", "South", "Central"};
  std::mt19937 Rng(9);
  std::uniform_int_distribution<int> Region(0, 4), Units(0, 100);
  std::vector<TCellValue> Cells{TCellValue::FromText("Region"), TCellValue::FromText("Units"),
                                TCellValue::FromText("Revenue")};
  for (int32_t R = 0; R < Records; ++R) {
    Cells.push_back(TCellValue::FromText(Regions[Region(Rng)]));
    Cells.push_back(TCellValue::FromNumber(Units(Rng)));
    Cells.push_back(TCellValue::FromNumber(R % 1000));
  }
  const std::vector<TCellValue> Criteria{TCellValue::FromText("Region"), TCellValue::FromText("Units"),
                                         TCellValue::FromText("East"),   TCellValue::FromText(">50"),
                                         TCellValue::FromText("West"),   TCellValue()};
  const std::vector<TFormulaArg> Args{TFormulaArg::FromRange(std::move(Cells), Records + 1, 3),
                                      TFormulaArg::FromScalar(TCellValue::FromText("Revenue")),
                                      TFormulaArg::FromRange(Criteria, 3, 2)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalDSum(Args));
}
BENCHMARK(BM_DSum100kRecordsTwoCriteriaRows)->Unit(benchmark::kMillisecond);

}  // namespace
