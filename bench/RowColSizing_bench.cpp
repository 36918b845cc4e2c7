// Pixel queries of row and column sizing as paint and mouse moves use them:
// 100,000 custom row heights and 1,000 hidden rows spread over the sheet.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/model/RowColSizing.h"
#include "core/model/Types.h"

namespace {

using Tablora::MaxColumns;
using Tablora::MaxRows;
using Tablora::TRowColSizing;

constexpr int32_t Dpi = 96;

TRowColSizing MakeSheet() {
  TRowColSizing S;
  std::mt19937 Rng(42);
  std::uniform_int_distribution<int32_t> Row(1, MaxRows);
  std::uniform_int_distribution<int32_t> Quarter(40, 200);
  while (S.RowHeights().size() < 100000) S.SetRowHeightPt(Row(Rng), Quarter(Rng) / 4.0);
  while (S.HiddenRows().size() < 1000) S.SetRowHidden(Row(Rng), true);
  for (int32_t Col = 1; Col <= MaxColumns; Col += 2) S.SetColWidthChars(Col, Quarter(Rng) / 10.0);
  for (int32_t Col = 3; Col <= MaxColumns; Col += 97) S.SetColHidden(Col, true);
  return S;
}

std::vector<int32_t> RandomIndexes(int32_t Limit) {
  std::mt19937 Rng(7);
  std::uniform_int_distribution<int32_t> Pick(1, Limit);
  std::vector<int32_t> Out(4096);
  for (int32_t& I : Out) I = Pick(Rng);
  return Out;
}

void BM_RowColSizing_CumulativeRowHeight(benchmark::State& State) {
  TRowColSizing S = MakeSheet();
  std::vector<int32_t> Rows = RandomIndexes(MaxRows);
  benchmark::DoNotOptimize(S.GetCumulativeRowHeightBefore(MaxRows, Dpi));
  size_t I = 0;
  for (auto _ : State) benchmark::DoNotOptimize(S.GetCumulativeRowHeightBefore(Rows[I++ & 4095], Dpi));
}
BENCHMARK(BM_RowColSizing_CumulativeRowHeight);

void BM_RowColSizing_FindRowAtOffset(benchmark::State& State) {
  TRowColSizing S = MakeSheet();
  const int64_t Total = S.GetCumulativeRowHeightBefore(MaxRows, Dpi);
  std::mt19937_64 Rng(9);
  std::uniform_int_distribution<int64_t> Pick(0, Total);
  std::vector<int64_t> Offsets(4096);
  for (int64_t& O : Offsets) O = Pick(Rng);
  size_t I = 0;
  for (auto _ : State) benchmark::DoNotOptimize(S.FindRowAtOffset(Offsets[I++ & 4095], Dpi));
}
BENCHMARK(BM_RowColSizing_FindRowAtOffset);

void BM_RowColSizing_FindColAtOffset(benchmark::State& State) {
  TRowColSizing S = MakeSheet();
  const int64_t Total = S.GetCumulativeColWidthBefore(MaxColumns, Dpi);
  std::mt19937_64 Rng(11);
  std::uniform_int_distribution<int64_t> Pick(0, Total);
  std::vector<int64_t> Offsets(4096);
  for (int64_t& O : Offsets) O = Pick(Rng);
  size_t I = 0;
  for (auto _ : State) benchmark::DoNotOptimize(S.FindColAtOffset(Offsets[I++ & 4095], Dpi));
}
BENCHMARK(BM_RowColSizing_FindColAtOffset);

// A resize followed by the next paint's query, anywhere in the sheet: the
// running sums after the changed row are patched.
void BM_RowColSizing_ResizeThenQuery(benchmark::State& State) {
  TRowColSizing S = MakeSheet();
  std::vector<int32_t> Rows = RandomIndexes(MaxRows);
  size_t I = 0;
  for (auto _ : State) {
    int32_t Row = Rows[I++ & 4095];
    S.SetRowHeightPt(Row, ((I >> 12) & 1) ? 20.0 : 30.0);  // a new height on every pass
    benchmark::DoNotOptimize(S.FindRowAtOffset(1000000, Dpi));
  }
}
BENCHMARK(BM_RowColSizing_ResizeThenQuery)->Unit(benchmark::kMicrosecond);

// Many changes before one query (autofit of a block, a file load): each change
// only trims the sums, which the query then rebuilds once.
void BM_RowColSizing_BatchThenQuery(benchmark::State& State) {
  TRowColSizing S = MakeSheet();
  std::vector<int32_t> Rows = RandomIndexes(MaxRows);
  size_t Pass = 0;
  for (auto _ : State) {
    double Points = (++Pass & 1) ? 20.0 : 30.0;
    for (int32_t Row : Rows) S.SetAutoRowHeightPt(Row, Points);
    benchmark::DoNotOptimize(S.FindRowAtOffset(1000000, Dpi));
  }
}
BENCHMARK(BM_RowColSizing_BatchThenQuery)->Unit(benchmark::kMillisecond);

}  // namespace
