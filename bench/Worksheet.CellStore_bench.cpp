// The cell store's own memory for formula cells: a million formulas of the
// chain B{i} = B{i-1} + A{i}, each with a number result, stored straight into
// a store (no workbook, no evaluator). Reported: heap bytes per formula cell
// as malloc counts them.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/Worksheet.CellStore.h"

namespace {

using namespace Tablora;

int64_t HeapInUse() {
  const struct mallinfo2 M = mallinfo2();
  return static_cast<int64_t>(M.uordblks + M.hblkhd);
}

void BM_CellStore_FormulaBytes(benchmark::State& State) {
  const auto Rows = static_cast<int32_t>(State.range(0));
  std::vector<std::string> Texts(static_cast<size_t>(Rows));
  Texts[0] = "=A1";
  for (int32_t Row = 2; Row <= Rows; ++Row)
    Texts[static_cast<size_t>(Row - 1)] = "=B" + std::to_string(Row - 1) + "+A" + std::to_string(Row);
  for (auto _ : State) {
    malloc_trim(0);
    const int64_t Heap = HeapInUse();
    auto Store = std::make_unique<TCellStore>();
    TCell Formula;
    for (int32_t Row = 1; Row <= Rows; ++Row) {
      Formula.Value = TCellValue::FromFormula(Texts[static_cast<size_t>(Row - 1)]);
      Formula.SetCachedResult(TCellValue::FromNumber(Row));
      Store->Put(TCellAddress{2, Row}, Formula);
    }
    State.counters["heap_bytes_per_cell"] = static_cast<double>(HeapInUse() - Heap) / Rows;
    Store.reset();
  }
}
BENCHMARK(BM_CellStore_FormulaBytes)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
