// The cell store at a million numeric cells (100,000 rows by 10 columns):
// memory per cell, SetCell of every cell, random GetCell and enumeration.
// Cells are written through a workbook's sheet, so every write also raises
// the sheet's change event and marks the workbook modified.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

constexpr int32_t Rows = 100000;
constexpr int32_t Cols = 10;
constexpr int64_t CellCount = int64_t{Rows} * Cols;

int64_t ResidentBytes() {
  long Size = 0, Resident = 0;
  if (FILE* F = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(F, "%ld %ld", &Size, &Resident) != 2) Resident = 0;
    std::fclose(F);
  }
  return int64_t{Resident} * sysconf(_SC_PAGESIZE);
}

void Fill(TWorksheet& Sheet) {
  TCell C;
  for (int32_t Row = 1; Row <= Rows; ++Row)
    for (int32_t Col = 1; Col <= Cols; ++Col) {
      C.Value = TCellValue::FromNumber(Row * 0.5 + Col);
      Sheet.SetCell(TCellAddress{Col, Row}, C);
    }
}

benchmark::Counter PerCell(double AValue = CellCount) {
  return benchmark::Counter(AValue,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// First, so that no freed memory of another benchmark hides the growth.
void BM_Worksheet_MemoryPerCell(benchmark::State& State) {
  for (auto _ : State) {
    malloc_trim(0);
    const int64_t Before = ResidentBytes();
    auto Book = std::make_unique<TWorkbook>();
    Fill(*Book->ActiveSheet());
    const int64_t After = ResidentBytes();
    State.counters["bytes_per_cell"] = static_cast<double>(After - Before) / CellCount;
    State.counters["cells"] = static_cast<double>(Book->ActiveSheet()->Cells().Count());
  }
}
BENCHMARK(BM_Worksheet_MemoryPerCell)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Worksheet_SetCell(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto Book = std::make_unique<TWorkbook>();
    State.ResumeTiming();
    Fill(*Book->ActiveSheet());
    State.PauseTiming();
    Book.reset();
    State.ResumeTiming();
  }
  State.counters["time_per_cell"] = PerCell();
}
BENCHMARK(BM_Worksheet_SetCell)->Unit(benchmark::kMillisecond);

struct TFilledBook {
  TWorkbook Book;
  std::vector<TCellAddress> Shuffled;

  TFilledBook() {
    Fill(*Book.ActiveSheet());
    Shuffled.reserve(CellCount);
    for (int32_t Row = 1; Row <= Rows; ++Row)
      for (int32_t Col = 1; Col <= Cols; ++Col) Shuffled.push_back(TCellAddress{Col, Row});
    std::shuffle(Shuffled.begin(), Shuffled.end(), std::mt19937_64(42));
  }
};

TFilledBook& Filled() {
  static TFilledBook Instance;
  return Instance;
}

void BM_Worksheet_GetCellRandom(benchmark::State& State) {
  const TWorksheet& Sheet = *Filled().Book.ActiveSheet();
  const std::vector<TCellAddress>& Order = Filled().Shuffled;
  for (auto _ : State) {
    double Sum = 0;
    for (const TCellAddress& A : Order) Sum += Sheet.GetCell(A).Value.Number;
    benchmark::DoNotOptimize(Sum);
  }
  State.counters["time_per_cell"] = PerCell();
}
BENCHMARK(BM_Worksheet_GetCellRandom)->Unit(benchmark::kMillisecond);

void BM_Worksheet_Enumerate(benchmark::State& State) {
  const TWorksheet& Sheet = *Filled().Book.ActiveSheet();
  for (auto _ : State) {
    double Sum = 0;
    Sheet.Cells().ForEach([&](const TCellAddress& A, const TCell& C) { Sum += C.Value.Number + A.Row; });
    benchmark::DoNotOptimize(Sum);
  }
  State.counters["time_per_cell"] = PerCell();
}
BENCHMARK(BM_Worksheet_Enumerate)->Unit(benchmark::kMillisecond);

void BM_Worksheet_EnumerateSorted(benchmark::State& State) {
  const TWorksheet& Sheet = *Filled().Book.ActiveSheet();
  for (auto _ : State) {
    double Sum = 0;
    for (const TCellAddress& A : Sheet.Cells().SortedAddresses()) Sum += A.Row;
    benchmark::DoNotOptimize(Sum);
  }
  State.counters["time_per_cell"] = PerCell();
}
BENCHMARK(BM_Worksheet_EnumerateSorted)->Unit(benchmark::kMillisecond);

}  // namespace
