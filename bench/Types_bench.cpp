// ToDisplayString of a million doubles of mixed magnitude.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/model/Types.h"

namespace {

void BM_ToDisplayString(benchmark::State& State) {
  std::mt19937_64 Rng(42);
  std::uniform_real_distribution<double> Mantissa(-1000.0, 1000.0);
  std::uniform_int_distribution<int> Exponent(-8, 20);
  std::vector<Tablora::TCellValue> Values;
  Values.reserve(1000000);
  for (int I = 0; I < 1000000; ++I)
    Values.push_back(Tablora::TCellValue::FromNumber(Mantissa(Rng) * std::pow(10.0, Exponent(Rng))));
  for (auto _ : State) {
    size_t Total = 0;
    for (const auto& V : Values) Total += V.ToDisplayString().size();
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Values.size()));
}
BENCHMARK(BM_ToDisplayString)->Unit(benchmark::kMillisecond);

}  // namespace
