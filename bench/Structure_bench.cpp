// Rewriting the formulas of a large workbook after one row insertion, as a
// structural edit does for every formula cell.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/model/Structure.h"

namespace {

// 100,000 formulas of the usual shapes, their references spread over
// 100,000 rows.
std::vector<std::string> MakeFormulas() {
  std::mt19937 Rng(7);
  std::uniform_int_distribution<int> Row(1, 100000), Shape(0, 5);
  std::vector<std::string> Formulas;
  Formulas.reserve(100000);
  for (int I = 0; I < 100000; ++I) {
    std::string R = std::to_string(Row(Rng)), R2 = std::to_string(Row(Rng));
    switch (Shape(Rng)) {
      case 0:
        Formulas.push_back("=A" + R + "+B" + R);
        break;
      case 1:
        Formulas.push_back("=SUM(C" + R + ":C" + R2 + ")");
        break;
      case 2:
        Formulas.push_back("=IF(D" + R + ">0,D" + R + "*$B$1,\"none\")");
        break;
      case 3:
        Formulas.push_back("=VLOOKUP(A" + R + ",Data!$A$1:$C$500,2,FALSE)");
        break;
      case 4:
        Formulas.push_back("=ROUND(E" + R + "/12,2)");
        break;
      default:
        Formulas.push_back("=SUM(F:F)-F" + R);
        break;
    }
  }
  return Formulas;
}

// One row inserted before row State.range(0): at 50000 about half of the
// formulas change, at 1 every one.
void BM_AdjustFormulaRowInsertion(benchmark::State& State) {
  const std::vector<std::string> Formulas = MakeFormulas();
  const int32_t At = static_cast<int32_t>(State.range(0));
  for (auto _ : State) {
    size_t Total = 0;
    for (const std::string& F : Formulas)
      Total += Tablora::AdjustFormula(F, "Sheet1", true, Tablora::TShiftAxis::saRows, At, 1).size();
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Formulas.size()));
}
BENCHMARK(BM_AdjustFormulaRowInsertion)->Arg(50000)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
