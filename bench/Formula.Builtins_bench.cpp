// Lookups over one large block called from many cells: the evaluator hands
// every call the same block, so the index built on the second call serves the
// rest. Each iteration starts from an empty cache and includes the build.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/formula/Formula.Builtins.h"

namespace {

using namespace Tablora;

constexpr int32_t TableRows = 100000;
constexpr int CallsPerIteration = 10000;

TFormulaArg MakeTable(bool TextKeys) {
  std::vector<TCellValue> Cells;
  Cells.reserve(2 * TableRows);
  for (int32_t R = 0; R < TableRows; ++R) {
    Cells.push_back(TextKeys ? TCellValue::FromText("Key" + std::to_string(R))
                             : TCellValue::FromNumber(R * 2.0));
    Cells.push_back(TCellValue::FromNumber(R));
  }
  return TFormulaArg::FromRange(std::move(Cells), TableRows, 2);
}

std::vector<TFormulaArg> MakeLookups(bool TextKeys) {
  std::mt19937 Rng(7);
  std::uniform_int_distribution<int32_t> Row(0, TableRows - 1);
  std::vector<TFormulaArg> Lookups;
  for (int I = 0; I < CallsPerIteration; ++I) {
    int32_t R = Row(Rng);
    Lookups.push_back(TFormulaArg::FromScalar(TextKeys ? TCellValue::FromText("KEY" + std::to_string(R))
                                                       : TCellValue::FromNumber(R * 2.0 + (I % 2))));
  }
  return Lookups;
}

// VLOOKUP(value, table, 2, Exact) from 10,000 cells over 100,000 rows.
void RunVLookup(benchmark::State& State, bool TextKeys, bool Exact) {
  TFormulaArg Table = MakeTable(TextKeys);
  std::vector<TFormulaArg> Lookups = MakeLookups(TextKeys);
  TFormulaArg Col = TFormulaArg::FromScalar(TCellValue::FromNumber(2));
  TFormulaArg Mode = TFormulaArg::FromScalar(TCellValue::FromBoolean(!Exact));
  for (auto _ : State) {
    ResetLookupIndexCache();
    double Total = 0;
    for (const TFormulaArg& L : Lookups) {
      TFormulaArg Args[] = {L, Table, Col, Mode};
      TCellValue V = EvalVLookup(Args);
      Total += V.Number;
    }
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * CallsPerIteration);
}

void BM_VLookupExactNumbers(benchmark::State& State) {
  RunVLookup(State, false, true);
}
void BM_VLookupExactTexts(benchmark::State& State) {
  RunVLookup(State, true, true);
}
void BM_VLookupApproximateNumbers(benchmark::State& State) {
  RunVLookup(State, false, false);
}
BENCHMARK(BM_VLookupExactNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VLookupExactTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VLookupApproximateNumbers)->Unit(benchmark::kMillisecond);

// One call on a block seen for the first time: the linear scan that every
// call would cost without the index.
void BM_VLookupExactSingleScan(benchmark::State& State) {
  TFormulaArg Table = MakeTable(false);
  TFormulaArg Args[] = {TFormulaArg::FromScalar(TCellValue::FromNumber(-1)), Table,
                        TFormulaArg::FromScalar(TCellValue::FromNumber(2)),
                        TFormulaArg::FromScalar(TCellValue::FromBoolean(false))};
  for (auto _ : State) {
    ResetLookupIndexCache();
    benchmark::DoNotOptimize(EvalVLookup(Args));
  }
}
BENCHMARK(BM_VLookupExactSingleScan)->Unit(benchmark::kMicrosecond);

}  // namespace
