// The authoring handles at bulk sizes: 1,000 x 100 values written through
// SetValues, and bold set over a 100,000-cell range of numbers. Every cell
// is one read, one write and one change event. And the sort of 100,000 rows
// by 5 columns on two keys (a text key with repeats, then a number), with
// its undo step recorded, and that step taken back.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/editing/SheetAPI.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

void BM_SheetApiSetValues1000x100(benchmark::State& State) {
  TSheetVariantRows Values(1000, std::vector<TSheetVariant>(100));
  for (size_t R = 0; R < Values.size(); ++R)
    for (size_t C = 0; C < Values[R].size(); ++C)
      Values[R][C] = (C % 2) ? TSheetVariant(static_cast<double>(R * C)) : TSheetVariant("t" + std::to_string(R));
  for (auto _ : State) {
    State.PauseTiming();
    auto Book = std::make_unique<TWorkbook>();
    State.ResumeTiming();
    TSheetRangeRef::Create(Book->ActiveSheet(), "A1:CV1000").SetValues(Values);
    benchmark::DoNotOptimize(Book->ActiveSheet()->Cells().Count());
    State.PauseTiming();
    Book.reset();  // freeing the cells is not part of the write
    State.ResumeTiming();
  }
}
BENCHMARK(BM_SheetApiSetValues1000x100)->Unit(benchmark::kMillisecond);

void BM_SheetApiSetFontBold100k(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto Book = std::make_unique<TWorkbook>();
    TWorksheet* Sheet = Book->ActiveSheet();
    TCell Cell;
    for (int32_t Row = 1; Row <= 10000; ++Row)
      for (int32_t Col = 1; Col <= 10; ++Col) {
        Cell.Value = TCellValue::FromNumber(Row + Col);
        Sheet->SetCell({Col, Row}, Cell);
      }
    State.ResumeTiming();
    TSheetRangeRef::Create(Sheet, "A1:J10000").SetFontBold(true);
    benchmark::DoNotOptimize(Sheet->Cells().Count());
    State.PauseTiming();
    Book.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_SheetApiSetFontBold100k)->Unit(benchmark::kMillisecond);

// Column A: one of 100 texts; B: a number; C..E: numbers and texts that
// travel with their row.
std::unique_ptr<TWorkbook> SortBook() {
  auto Book = std::make_unique<TWorkbook>();
  TWorksheet* Sheet = Book->ActiveSheet();
  TCell Cell;
  uint32_t Seed = 12345;
  auto Next = [&Seed] { return Seed = Seed * 1103515245u + 12345u; };
  for (int32_t Row = 1; Row <= 100000; ++Row) {
    Cell.Value = TCellValue::FromText("key" + std::to_string(Next() % 100));
    Sheet->SetCell({1, Row}, Cell);
    Cell.Value = TCellValue::FromNumber(static_cast<double>(Next() % 100000) / 7.0);
    Sheet->SetCell({2, Row}, Cell);
    Cell.Value = TCellValue::FromNumber(Row);
    Sheet->SetCell({3, Row}, Cell);
    Cell.Value = TCellValue::FromText("row " + std::to_string(Row));
    Sheet->SetCell({4, Row}, Cell);
    Cell.Value = TCellValue::FromNumber(Row * 0.5);
    Sheet->SetCell({5, Row}, Cell);
  }
  return Book;
}

void BM_SheetApiSort100kBy2Keys(benchmark::State& State) {
  const bool WithUndo = State.range(0) != 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto Book = SortBook();
    State.ResumeTiming();
    TabloraSortRange(Book.get(), Book->ActiveSheet(), "A1:E100000", {{1, true}, {2, false}}, false);
    if (WithUndo) Book->UndoManager().Undo();
    benchmark::DoNotOptimize(Book->ActiveSheet()->Cells().Count());
    State.PauseTiming();
    Book.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_SheetApiSort100kBy2Keys)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
