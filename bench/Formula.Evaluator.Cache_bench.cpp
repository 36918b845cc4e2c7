// Finding the shared tree of a filled formula: the one-pass shape key against
// the key built from the tokenizer's tokens, over typical texts of a filled
// column (each with its own row numbers, as a file holds them).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/formula/Formula.Evaluator.Internal.h"

namespace {

using namespace Tablora;

constexpr int32_t Rows = 100000;

// Row R of each pattern; "#" stands for R, "+" for R + 1.
const std::vector<std::string> Patterns = {
    "=B#+A+",
    "=SUM($A$1:A#)",
    "=IF(A#>500,A#*2,B#)",
    "=VLOOKUP(A#,$G$1:$H$1000,2,FALSE)",
    "=SUMIF(A:A,A#,Data!B:B)/COUNT(Data!$C$1:C#)",
};

std::vector<std::string> Texts(const std::string& Pattern) {
  std::vector<std::string> Out;
  Out.reserve(Rows);
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    std::string Text;
    for (char C : Pattern) {
      if (C == '#') Text += std::to_string(Row);
      else if (C == '+') Text += std::to_string(Row + 1);
      else Text += C;
    }
    Out.push_back(std::move(Text));
  }
  return Out;
}

void BM_ShapeKey(benchmark::State& State) {
  const std::vector<std::string> List = Texts(Patterns[static_cast<size_t>(State.range(0))]);
  std::string Key;
  for (auto _ : State)
    for (int32_t Row = 1; Row <= Rows; ++Row) {
      benchmark::DoNotOptimize(FormulaShapeKey(List[static_cast<size_t>(Row - 1)], 5, Row, Key));
      benchmark::DoNotOptimize(Key.data());
    }
  State.SetItemsProcessed(State.iterations() * Rows);
  State.SetLabel(Patterns[static_cast<size_t>(State.range(0))]);
}
BENCHMARK(BM_ShapeKey)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_TokenKey(benchmark::State& State) {
  const std::vector<std::string> List = Texts(Patterns[static_cast<size_t>(State.range(0))]);
  for (auto _ : State)
    for (int32_t Row = 1; Row <= Rows; ++Row) {
      std::string Key = FormulaTokenKey(List[static_cast<size_t>(Row - 1)], 5, Row);
      benchmark::DoNotOptimize(Key.data());
    }
  State.SetItemsProcessed(State.iterations() * Rows);
  State.SetLabel(Patterns[static_cast<size_t>(State.range(0))]);
}
BENCHMARK(BM_TokenKey)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
