// Refreshing a pivot table over 100,000 source rows: two nested row fields,
// and a grid of 1,000 row keys by 20 column keys.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/model/Cell.h"
#include "core/model/Workbook.h"
#include "core/pivot/Pivot.h"

namespace {

using namespace Tablora;

constexpr int32_t SourceRows = 100000;

void Put(TWorksheet& S, int32_t Col, int32_t Row, const TCellValue& V) {
  TCell C;
  C.Value = V;
  S.SetCell({Col, Row}, C);
}

// Columns A and B hold the keys (A cycling through AKeys, B through BKeys),
// C the value; the pivot sits on the first sheet.
struct TFixture {
  TWorkbook Book;
  TPivotTable* Pivot = nullptr;
  TWorksheet* Out = nullptr;

  TFixture(int32_t AKeys, int32_t BKeys, TPivotFieldRole BRole) {
    Book.NewWorkbook();
    Out = Book.GetSheet(0);
    TWorksheet& Data = *Book.AddSheet("Data");
    Put(Data, 1, 1, TCellValue::FromText("Region"));
    Put(Data, 2, 1, TCellValue::FromText("Product"));
    Put(Data, 3, 1, TCellValue::FromText("Sales"));
    for (int32_t I = 0; I < SourceRows; ++I) {
      Put(Data, 1, I + 2, TCellValue::FromText("R" + std::to_string(I % AKeys)));
      Put(Data, 2, I + 2, TCellValue::FromText("P" + std::to_string((I / AKeys) % BKeys)));
      Put(Data, 3, I + 2, TCellValue::FromNumber(I % 97));
    }
    TPivotCache* Cache = Book.PivotCaches().AddNew();
    Cache->SetSourceSheet("Data");
    Cache->SetSourceRange(TCellRange{1, 1, 3, SourceRows + 1});
    auto Table = std::make_unique<TPivotTable>("P", Cache->Id(), TCellAddress{1, 3});
    Pivot = Table.get();
    Pivot->AddField(TPivotFieldRef::Create(0, TPivotFieldRole::pfrRow, TPivotAgg::paSum));
    Pivot->AddField(TPivotFieldRef::Create(1, BRole, TPivotAgg::paSum));
    Pivot->AddField(TPivotFieldRef::Create(2, TPivotFieldRole::pfrValue, TPivotAgg::paSum));
    Out->PivotTables().Add(std::move(Table));
  }
};

void BM_PivotRefreshTwoRowFields(benchmark::State& State) {
  TFixture F(50, 20, TPivotFieldRole::pfrRow);
  for (auto _ : State) TPivotEngine::Refresh(&F.Book, F.Out, F.Pivot);
}
BENCHMARK(BM_PivotRefreshTwoRowFields)->Unit(benchmark::kMillisecond);

void BM_PivotRefresh1000By20(benchmark::State& State) {
  TFixture F(1000, 20, TPivotFieldRole::pfrColumn);
  for (auto _ : State) TPivotEngine::Refresh(&F.Book, F.Out, F.Pivot);
}
BENCHMARK(BM_PivotRefresh1000By20)->Unit(benchmark::kMillisecond);

}  // namespace

// GETPIVOTDATA and the filter menu re-read the cache at every call.
void BM_PivotGetPivotDataTwoPairs(benchmark::State& State) {
  TFixture F(50, 20, TPivotFieldRole::pfrRow);
  TPivotEngine::Refresh(&F.Book, F.Out, F.Pivot);
  const std::vector<std::string> Pairs{"Region", "R7", "Product", "P3"};
  for (auto _ : State)
    benchmark::DoNotOptimize(TPivotEngine::GetPivotData(&F.Book, F.Out, "Sum of Sales", TCellAddress{1, 3}, Pairs));
}
BENCHMARK(BM_PivotGetPivotDataTwoPairs)->Unit(benchmark::kMillisecond);

void BM_PivotCollectFieldItems(benchmark::State& State) {
  TFixture F(1000, 20, TPivotFieldRole::pfrColumn);
  std::vector<std::string> Items;
  for (auto _ : State) TPivotEngine::CollectFieldItems(&F.Book, F.Pivot, 0, Items);
}
BENCHMARK(BM_PivotCollectFieldItems)->Unit(benchmark::kMillisecond);
