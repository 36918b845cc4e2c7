// Working days over long spans and exact XMATCH over a large block, each
// called from many cells through the function table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/formula/Formula.Builtins.h"

namespace {

using namespace Tablora;

TFormulaArg Num(double V) { return TFormulaArg::FromScalar(TCellValue::FromNumber(V)); }

// NETWORKDAYS.INTL over 30 years with 100 holidays, from 10,000 cells.
void BM_NetworkDaysIntl30Years(benchmark::State& State) {
  constexpr int Calls = 10000;
  std::vector<TCellValue> Holidays;
  for (int I = 0; I < 100; ++I) Holidays.push_back(TCellValue::FromNumber(36526.0 + I * 97.0));
  const TFormulaArg HolidayBlock = TFormulaArg::FromRange(std::move(Holidays), 100, 1);
  std::mt19937 Rng(11);
  std::uniform_int_distribution<int32_t> Offset(0, 3650);
  std::vector<TFormulaArg> Starts;
  for (int I = 0; I < Calls; ++I) Starts.push_back(Num(36526.0 + Offset(Rng)));
  const TFormulaArg Weekend = Num(1);
  for (auto _ : State) {
    double Total = 0;
    for (const TFormulaArg& Start : Starts) {
      const TFormulaArg Args[] = {Start, Num(Start.Scalar.Number + 30 * 365.25), Weekend, HolidayBlock};
      Total += EvaluateFunction("NETWORKDAYS.INTL", Args, {}).Number;
    }
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * Calls);
}
BENCHMARK(BM_NetworkDaysIntl30Years)->Unit(benchmark::kMillisecond);

// XMATCH exact over 100,000 rows from 1,000 cells; each iteration starts
// from an empty lookup index and includes its build.
void RunXMatch(benchmark::State& State, bool TextKeys) {
  constexpr int32_t Rows = 100000;
  constexpr int Calls = 1000;
  auto Key = [&](int32_t R, bool Upper) {
    return TextKeys ? TCellValue::FromText((Upper ? "KEY" : "Key") + std::to_string(R))
                    : TCellValue::FromNumber(R * 3.0);
  };
  std::vector<TCellValue> Cells;
  for (int32_t R = 0; R < Rows; ++R) Cells.push_back(Key(R, false));
  const TFormulaArg Block = TFormulaArg::FromRange(std::move(Cells), Rows, 1);
  std::mt19937 Rng(5);
  std::uniform_int_distribution<int32_t> Row(0, Rows - 1);
  std::vector<TFormulaArg> Lookups;
  for (int I = 0; I < Calls; ++I) Lookups.push_back(TFormulaArg::FromScalar(Key(Row(Rng), true)));
  for (auto _ : State) {
    ResetLookupIndexCache();
    double Total = 0;
    for (const TFormulaArg& L : Lookups) {
      const TFormulaArg Args[] = {L, Block};
      Total += EvaluateFunction("XMATCH", Args, {}).Number;
    }
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * Calls);
}
void BM_XMatchExact100kNumbers(benchmark::State& State) { RunXMatch(State, false); }
void BM_XMatchExact100kTexts(benchmark::State& State) { RunXMatch(State, true); }
BENCHMARK(BM_XMatchExact100kNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMatchExact100kTexts)->Unit(benchmark::kMillisecond);

}  // namespace
