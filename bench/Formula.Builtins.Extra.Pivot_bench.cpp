// GETPIVOTDATA from 1,000 cells over a pivot table of a 100,000-row cache.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/FullRecalc.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/model/Cell.h"
#include "core/model/Workbook.h"
#include "core/pivot/Pivot.h"

namespace {

using namespace Tablora;

constexpr int32_t SourceRows = 100000;
constexpr int32_t Regions = 1000;
constexpr int32_t Formulas = 1000;

void Put(TWorksheet& S, int32_t Col, int32_t Row, const TCellValue& V) {
  TCell C;
  C.Value = V;
  S.SetCell({Col, Row}, C);
}

void BM_GetPivotData1000Cells(benchmark::State& State) {
  TWorkbook Book;
  TWorksheet& Sheet = *Book.ActiveSheet();
  TWorksheet& Data = *Book.AddSheet("Data");
  Put(Data, 1, 1, TCellValue::FromText("Region"));
  Put(Data, 2, 1, TCellValue::FromText("Sales"));
  for (int32_t I = 0; I < SourceRows; ++I) {
    Put(Data, 1, I + 2, TCellValue::FromText("R" + std::to_string(I % Regions)));
    Put(Data, 2, I + 2, TCellValue::FromNumber(I % 97));
  }
  TPivotCache* Cache = Book.PivotCaches().AddNew();
  Cache->SetSourceSheet("Data");
  Cache->SetSourceRange(TCellRange{1, 1, 2, SourceRows + 1});
  TWorksheet& Report = *Book.AddSheet("Report");
  auto Table = std::make_unique<TPivotTable>("P", Cache->Id(), TCellAddress{1, 3});
  TPivotTable* Pivot = Table.get();
  Pivot->AddField(TPivotFieldRef::Create(0, TPivotFieldRole::pfrRow, TPivotAgg::paSum));
  Pivot->AddField(TPivotFieldRef::Create(1, TPivotFieldRole::pfrValue, TPivotAgg::paSum));
  Report.PivotTables().Add(std::move(Table));
  TPivotEngine::Refresh(&Book, &Report, Pivot);
  for (int32_t I = 0; I < Formulas; ++I)
    Put(Sheet, 1, I + 1,
        TCellValue::FromFormula("=GETPIVOTDATA(\"Sales\",Report!A3,\"Region\",\"R" + std::to_string(I) + "\")"));
  TFormulaEvaluator Evaluator(&Book);
  for (auto _ : State) RecalculateFull(Evaluator);
}
BENCHMARK(BM_GetPivotData1000Cells)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
