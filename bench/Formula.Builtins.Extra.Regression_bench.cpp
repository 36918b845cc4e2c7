// Paired statistics over 1,000,000 pairs, T.TEST over two samples of
// 100,000 values, MDETERM and MINVERSE of a 200 x 200 range.
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.Matrix.Internal.h"
#include "core/functions/Formula.Builtins.Extra.Regression.Internal.h"

namespace {

using namespace Tablora;

TFormulaArg Column(int32_t Count, double Scale, double Shift) {
  std::vector<TCellValue> Cells;
  Cells.reserve(Count);
  for (int32_t I = 0; I < Count; ++I) Cells.push_back(TCellValue::FromNumber(std::sin(I * Scale) * 100.0 + Shift + I * 1e-4));
  return TFormulaArg::FromRange(TFormulaCells(std::move(Cells)), Count, 1);
}

template <TCellValue (*Fn)(std::span<const TFormulaArg>)>
void RunPairs(benchmark::State& State) {
  const TFormulaArg Args[] = {Column(1000000, 0.37, 5.0), Column(1000000, 0.11, -3.0)};
  for (auto _ : State) benchmark::DoNotOptimize(Fn(std::span<const TFormulaArg>(Args)).Number);
  State.counters["pairs"] = 1000000;
}

void BM_Correl(benchmark::State& State) { RunPairs<EvalCorrel>(State); }
void BM_Slope(benchmark::State& State) { RunPairs<EvalSlope>(State); }
void BM_Steyx(benchmark::State& State) { RunPairs<EvalSteyx>(State); }
BENCHMARK(BM_Correl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Steyx)->Unit(benchmark::kMillisecond);

void BM_TTest(benchmark::State& State) {
  const TFormulaArg Args[] = {Column(100000, 0.37, 5.0), Column(100000, 0.11, 4.0),
                              TFormulaArg::FromScalar(TCellValue::FromNumber(2)),
                              TFormulaArg::FromScalar(TCellValue::FromNumber(State.range(0)))};
  for (auto _ : State) benchmark::DoNotOptimize(EvalTTest(Args).Number);
}
BENCHMARK(BM_TTest)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

TFormulaArg Square(int32_t N) {
  std::vector<TCellValue> Cells;
  Cells.reserve(static_cast<size_t>(N) * N);
  for (int32_t R = 0; R < N; ++R)
    for (int32_t C = 0; C < N; ++C)
      Cells.push_back(TCellValue::FromNumber(R == C ? N : std::sin(R * 7.0 + C * 3.0)));
  return TFormulaArg::FromRange(TFormulaCells(std::move(Cells)), N, N);
}

void BM_MDeterm200(benchmark::State& State) {
  const TFormulaArg Args[] = {Square(200)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalMDeterm(Args).Number);
}
void BM_MInverse200(benchmark::State& State) {
  const TFormulaArg Args[] = {Square(200)};
  for (auto _ : State) benchmark::DoNotOptimize(EvalMInverse(Args).RowCount);
}
BENCHMARK(BM_MDeterm200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MInverse200)->Unit(benchmark::kMillisecond);

}  // namespace
