// SUMIFS over 100,000 rows with two criteria (a text and a comparison), called
// from 1,000 cells: every call gets the same blocks and its own criteria.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/formula/Formula.Builtins.h"

namespace {

using namespace Tablora;

constexpr int32_t Rows = 100000;
constexpr int Calls = 1000;
constexpr int Regions = 8;

TFormulaArg MakeColumn(std::vector<TCellValue> Cells) {
  return TFormulaArg::FromRange(std::move(Cells), Rows, 1);
}

void BM_SumIfsTwoCriteria(benchmark::State& State) {
  std::mt19937 Rng(11);
  std::uniform_int_distribution<int> Region(0, Regions - 1), Quantity(0, 999);
  std::vector<TCellValue> Amounts, Names, Quantities;
  for (int32_t R = 0; R < Rows; ++R) {
    Amounts.push_back(TCellValue::FromNumber(R % 97));
    Names.push_back(TCellValue::FromText("Region " + std::to_string(Region(Rng))));
    Quantities.push_back(TCellValue::FromNumber(Quantity(Rng)));
  }
  TFormulaArg SumRange = MakeColumn(std::move(Amounts));
  TFormulaArg NameRange = MakeColumn(std::move(Names));
  TFormulaArg QuantityRange = MakeColumn(std::move(Quantities));
  std::vector<TFormulaArg> NameCriteria, QuantityCriteria;
  for (int I = 0; I < Calls; ++I) {
    NameCriteria.push_back(
        TFormulaArg::FromScalar(TCellValue::FromText("region " + std::to_string(I % Regions))));
    QuantityCriteria.push_back(TFormulaArg::FromScalar(TCellValue::FromText(">=" + std::to_string(I))));
  }
  for (auto _ : State) {
    double Total = 0;
    for (int I = 0; I < Calls; ++I) {
      TFormulaArg Args[] = {SumRange, NameRange, NameCriteria[I], QuantityRange, QuantityCriteria[I]};
      Total += EvalSumIfs(Args).Number;
    }
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * Calls);
}
BENCHMARK(BM_SumIfsTwoCriteria)->Unit(benchmark::kMillisecond);

}  // namespace
