// FormatNumber over a million values under common codes; the per-value time
// is reported as the "per_value" counter.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/model/NumberFormat.h"

namespace {

std::vector<double> Amounts() {
  std::mt19937_64 Rng(42);
  std::uniform_real_distribution<double> Amount(-1E6, 1E6);
  std::vector<double> Values(1000000);
  for (double& V : Values) V = Amount(Rng);
  return Values;
}

std::vector<double> Dates() {
  std::mt19937_64 Rng(7);
  std::uniform_real_distribution<double> Serial(1, 80000);
  std::vector<double> Values(1000000);
  for (double& V : Values) V = Serial(Rng);
  return Values;
}

void Run(benchmark::State& State, const std::vector<double>& Values, const std::string& Code) {
  for (auto _ : State) {
    size_t Total = 0;
    for (double V : Values) Total += Tablora::FormatNumber(V, Code).size();
    benchmark::DoNotOptimize(Total);
  }
  State.counters["per_value"] = benchmark::Counter(static_cast<double>(Values.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_NumberFormat_Thousands(benchmark::State& State) { Run(State, Amounts(), "#,##0.00"); }
void BM_NumberFormat_Date(benchmark::State& State) { Run(State, Dates(), "m/d/yyyy"); }
void BM_NumberFormat_TwoSections(benchmark::State& State) { Run(State, Amounts(), "#,##0.00_);[Red](#,##0.00)"); }
void BM_NumberFormat_General(benchmark::State& State) { Run(State, Amounts(), "General"); }

BENCHMARK(BM_NumberFormat_Thousands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberFormat_Date)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberFormat_TwoSections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberFormat_General)->Unit(benchmark::kMillisecond);

}  // namespace
