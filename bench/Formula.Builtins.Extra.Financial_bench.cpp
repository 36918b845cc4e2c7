// Bond prices and yields, XIRR over many cash flows and CUMIPMT over long
// loans, each called through the function table.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/formula/Formula.Builtins.h"

namespace {

using namespace Tablora;

TFormulaArg Num(double V) { return TFormulaArg::FromScalar(TCellValue::FromNumber(V)); }

// 10,000 cells of PRICE (or YIELD) of ten-year semi-annual bonds.
void RunBonds(benchmark::State& State, const char* Name, double Fourth) {
  constexpr int Calls = 10000;
  std::mt19937 Rng(3);
  std::uniform_int_distribution<int> Day(0, 3000);
  std::vector<double> Settles;
  for (int I = 0; I < Calls; ++I) Settles.push_back(39448.0 + Day(Rng));
  for (auto _ : State) {
    double Total = 0;
    for (double S : Settles) {
      const TFormulaArg Args[] = {Num(S), Num(S + 3652.0), Num(0.0575), Num(Fourth), Num(100.0), Num(2.0), Num(0.0)};
      Total += EvaluateFunction(Name, Args, {}).Number;
    }
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * Calls);
}
void BM_Price10k(benchmark::State& State) { RunBonds(State, "PRICE", 0.065); }
void BM_Yield10k(benchmark::State& State) { RunBonds(State, "YIELD", 95.0); }
BENCHMARK(BM_Price10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yield10k)->Unit(benchmark::kMillisecond);

// One XIRR over 10,000 dated cash flows.
void BM_Xirr10kFlows(benchmark::State& State) {
  constexpr int32_t Flows = 10000;
  std::vector<TCellValue> Values, Dates;
  std::mt19937 Rng(7);
  std::uniform_real_distribution<double> Amount(10.0, 100.0);
  for (int32_t I = 0; I < Flows; ++I) {
    Values.push_back(TCellValue::FromNumber(I == 0 ? -300000.0 : Amount(Rng)));
    Dates.push_back(TCellValue::FromNumber(39448.0 + I));
  }
  const TFormulaArg Args[] = {TFormulaArg::FromRange(std::move(Values), Flows, 1),
                              TFormulaArg::FromRange(std::move(Dates), Flows, 1)};
  for (auto _ : State) benchmark::DoNotOptimize(EvaluateFunction("XIRR", Args, {}).Number);
}
BENCHMARK(BM_Xirr10kFlows)->Unit(benchmark::kMillisecond);

// 10,000 cells of CUMIPMT over a 360-period loan.
void BM_CumIpmt10k(benchmark::State& State) {
  constexpr int Calls = 10000;
  for (auto _ : State) {
    double Total = 0;
    for (int I = 0; I < Calls; ++I) {
      const TFormulaArg Args[] = {Num(0.0075), Num(360.0), Num(125000.0 + I), Num(1.0), Num(360.0), Num(0.0)};
      Total += EvaluateFunction("CUMIPMT", Args, {}).Number;
    }
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * Calls);
}
BENCHMARK(BM_CumIpmt10k)->Unit(benchmark::kMillisecond);

}  // namespace
