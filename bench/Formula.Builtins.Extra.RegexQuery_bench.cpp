// REGEXMATCH with one pattern over many cells, and a grouping QUERY over a
// large block, through the function table.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/formula/Formula.Builtins.h"
#include "core/functions/Formula.Builtins.Extra.h"

namespace {

using namespace Tablora;

TFormulaArg Text(std::string S) { return TFormulaArg::FromScalar(TCellValue::FromText(std::move(S))); }

// REGEXMATCH of one pattern over 100,000 cells.
void BM_RegexMatch100k(benchmark::State& State) {
  constexpr int Calls = 100000;
  std::mt19937 Rng(9);
  std::uniform_int_distribution<int> Number(0, 999999);
  std::vector<TFormulaArg> Texts;
  for (int I = 0; I < Calls; ++I) Texts.push_back(Text("order-" + std::to_string(Number(Rng)) + "@example.com"));
  const TFormulaArg Pattern = Text("^order-[0-9]{3,5}@");
  for (auto _ : State) {
    int Matches = 0;
    for (const TFormulaArg& T : Texts) {
      const TFormulaArg Args[] = {T, Pattern};
      Matches += EvaluateFunction("REGEXMATCH", Args, {}).BooleanValue ? 1 : 0;
    }
    benchmark::DoNotOptimize(Matches);
  }
  State.SetItemsProcessed(State.iterations() * Calls);
}
BENCHMARK(BM_RegexMatch100k)->Unit(benchmark::kMillisecond);

// QUERY "select A, sum(B) group by A order by A" over 100,000 rows.
void BM_QueryGroup100k(benchmark::State& State) {
  constexpr int32_t Rows = 100000;
  std::mt19937 Rng(4);
  std::uniform_int_distribution<int> Region(0, 499);
  std::vector<TCellValue> Cells{TCellValue::FromText("Region"), TCellValue::FromText("Amount")};
  for (int32_t R = 1; R < Rows; ++R) {
    Cells.push_back(TCellValue::FromText("R" + std::to_string(Region(Rng))));
    Cells.push_back(TCellValue::FromNumber(R % 97));
  }
  const TFormulaArg Args[] = {TFormulaArg::FromRange(std::move(Cells), Rows, 2),
                              Text("select A, sum(B) group by A order by A")};
  for (auto _ : State) {
    TFormulaArg Result = EvalQuerySpill(Args);
    benchmark::DoNotOptimize(Result.RowCount);
  }
}
BENCHMARK(BM_QueryGroup100k)->Unit(benchmark::kMillisecond);

// A runaway pattern: thirty "a" and one "b" against (a+)+$, stopped at the
// match bound.
void BM_RunawayPattern(benchmark::State& State) {
  const TFormulaArg Args[] = {Text(std::string(30, 'a') + "b"), Text("(a+)+$")};
  for (auto _ : State) benchmark::DoNotOptimize(EvaluateFunction("REGEXMATCH", Args, {}).Kind);
}
BENCHMARK(BM_RunawayPattern)->Unit(benchmark::kMillisecond);

// Hostile QUERY: a 32,767-character chain of AND conditions over 1,000,000
// cells that all pass them.
void BM_QueryHostile1M(benchmark::State& State) {
  constexpr int32_t Rows = 500000;
  std::vector<TCellValue> Cells;
  for (int32_t R = 0; R < Rows; ++R) {
    Cells.push_back(TCellValue::FromNumber(R % 7 + 1));
    Cells.push_back(TCellValue::FromNumber(R));
  }
  std::string Query = "select A where A > 0";
  for (int I = 1; Query.size() < 32750; ++I) Query += " and A > -" + std::to_string(I);
  const TFormulaArg Args[] = {TFormulaArg::FromRange(std::move(Cells), Rows, 2), Text(Query),
                              TFormulaArg::FromScalar(TCellValue::FromNumber(0))};
  for (auto _ : State) benchmark::DoNotOptimize(EvalQuerySpill(Args).RowCount);
}
BENCHMARK(BM_QueryHostile1M)->Unit(benchmark::kMillisecond);

}  // namespace
