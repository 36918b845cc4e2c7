// The distribution inverses over many values: NORM.S.INV over 1,000,000
// probabilities; T.INV, CHISQ.INV and BETA.INV over 100,000 each.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.Distributions.Internal.h"

namespace {

using namespace Tablora;

TFormulaArg Num(double X) { return TFormulaArg::FromScalar(TCellValue::FromNumber(X)); }

// Probabilities spread over (0, 1), the tails included.
std::vector<TFormulaArg> Probabilities(int32_t Count) {
  std::vector<TFormulaArg> P;
  P.reserve(Count);
  for (int32_t I = 0; I < Count; ++I) P.push_back(Num((I + 0.5) / Count));
  return P;
}

template <TCellValue (*Fn)(std::span<const TFormulaArg>)>
void RunInverse(benchmark::State& State, int32_t Count, std::vector<TFormulaArg> Extra) {
  const std::vector<TFormulaArg> P = Probabilities(Count);
  std::vector<TFormulaArg> Args(1 + Extra.size());
  for (size_t I = 0; I < Extra.size(); ++I) Args[I + 1] = Extra[I];
  for (auto _ : State) {
    double Total = 0.0;
    for (const TFormulaArg& X : P) {
      Args[0] = X;
      Total += Fn(Args).Number;
    }
    benchmark::DoNotOptimize(Total);
  }
  State.counters["values"] = Count;
}

void BM_NormSInv(benchmark::State& State) { RunInverse<EvalNormSInv>(State, 1000000, {}); }
void BM_TInv(benchmark::State& State) { RunInverse<EvalTInv>(State, 100000, {Num(10)}); }
void BM_ChiSqInv(benchmark::State& State) { RunInverse<EvalChiSqInv>(State, 100000, {Num(5)}); }
void BM_BetaInv(benchmark::State& State) { RunInverse<EvalBetaInv>(State, 100000, {Num(2.5), Num(4)}); }
BENCHMARK(BM_NormSInv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TInv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChiSqInv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BetaInv)->Unit(benchmark::kMillisecond);

}  // namespace
