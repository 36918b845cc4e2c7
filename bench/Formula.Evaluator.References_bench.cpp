// Whole columns as references: =SUM(A:A) over a million stored numbers
// evaluated after a change of its data, 10,000 cells of =COUNTIF(A:A,A1)
// over 100,000 rows recalculated, the heap allocations of one evaluation of
// =ROWS(A:A), =SUMPRODUCT(A:E) over 900,000 rows and =MEDIAN(A:A) over a
// million numbers with the peak memory of their evaluation, the same for
// the last-value idiom =LOOKUP(2,1/(A:A<>""),A:A) and =ROWS(SORT(A:A)), and a
// lookup and a SUMPRODUCT over 100,000 rows read once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "bench/FullRecalc.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"

namespace {

std::atomic<int64_t> Allocations{0};

}  // namespace

// Every heap allocation of the process is counted. Kept out of line, so that
// the compiler does not pair malloc and free across inlined calls.
[[gnu::noinline]] void* operator new(size_t Size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* P = std::malloc(Size ? Size : 1)) return P;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* P) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete(void* P, size_t) noexcept { std::free(P); }

namespace {

using namespace Tablora;

void PutNumber(TWorksheet& Sheet, int32_t Col, int32_t Row, double Value) {
  TCell C;
  C.Value = TCellValue::FromNumber(Value);
  Sheet.SetCell(TCellAddress{Col, Row}, C);
}

void PutFormula(TWorksheet& Sheet, int32_t Col, int32_t Row, const std::string& Formula) {
  TCell C;
  C.Value = TCellValue::FromFormula(Formula);
  Sheet.SetCell(TCellAddress{Col, Row}, C);
}

void BM_SumWholeColumn_1M(benchmark::State& State) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= 1000000; ++Row) PutNumber(Sheet, 1, Row, 1);
  PutFormula(Sheet, 3, 1, "=SUM(A:A)");
  Evaluator.RecalculateAll();
  double Value = 1;
  for (auto _ : State) {
    // A changed input cell: the sum reads the column again.
    Value = Value == 1 ? 2 : 1;
    PutNumber(Sheet, 1, 1, Value);
    Evaluator.NotifyCellChanged(0, 1, 1);
  }
  if (Sheet.GetEffectiveValue(TCellAddress{3, 1}).Number != 999999 + Value) State.SkipWithError("wrong result");
}
BENCHMARK(BM_SumWholeColumn_1M)->Unit(benchmark::kMillisecond);

void BM_CountIfWholeColumn_10kCells_100kRows(benchmark::State& State) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= 100000; ++Row) PutNumber(Sheet, 1, Row, Row % 1000);
  for (int32_t Row = 1; Row <= 10000; ++Row) PutFormula(Sheet, 2, Row, "=COUNTIF(A:A,A" + std::to_string(Row) + ")");
  Evaluator.RecalculateAll();
  for (auto _ : State) RecalculateFull(Evaluator);
  if (Sheet.GetEffectiveValue(TCellAddress{2, 7}).Number != 100) State.SkipWithError("wrong result");
}
BENCHMARK(BM_CountIfWholeColumn_10kCells_100kRows)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RowsOfWholeColumn_Allocations(benchmark::State& State) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= 100000; ++Row) PutNumber(Sheet, 1, Row, Row);
  PutFormula(Sheet, 3, 1, "=ROWS(A:A)");
  Evaluator.RecalculateAll();
  int64_t Counted = 0, Runs = 0;
  double Value = 1;
  for (auto _ : State) {
    Value = Value == 1 ? 2 : 1;
    PutNumber(Sheet, 1, 1, Value);
    const int64_t Before = Allocations.load(std::memory_order_relaxed);
    Evaluator.EvaluateCell(0, 3, 1);
    Counted += Allocations.load(std::memory_order_relaxed) - Before;
    ++Runs;
  }
  if (Sheet.GetEffectiveValue(TCellAddress{3, 1}).Number != 1048576) State.SkipWithError("wrong result");
  State.counters["allocations_per_eval"] = Runs ? static_cast<double>(Counted) / static_cast<double>(Runs) : 0;
}
BENCHMARK(BM_RowsOfWholeColumn_Allocations)->Unit(benchmark::kMicrosecond);

// The resident memory a stretch of work adds at its peak: the kernel's peak
// mark is set back to what is resident when the stretch starts.
struct TPeakScope {
  static double ResidentPeakMb() {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
      if (Line.rfind("VmHWM:", 0) == 0) return std::stod(Line.substr(6)) / 1024.0;
    return 0.0;
  }
  TPeakScope() {
    std::ofstream("/proc/self/clear_refs") << "5";
    Start = ResidentPeakMb();
  }
  double AddedMb() const { return ResidentPeakMb() - Start; }
  double Start = 0.0;
};

// One formula over whole columns evaluated after a change of its data, with
// the memory its evaluation adds at its peak.
void RunAfterChange(benchmark::State& State, TFormulaEvaluator& Evaluator, TWorksheet& Sheet, int32_t Col) {
  double Value = 1, Peak = 0;
  for (auto _ : State) {
    Value = Value == 1 ? 2 : 1;
    PutNumber(Sheet, 1, 1, Value);
    State.PauseTiming();
    const TPeakScope Scope;
    State.ResumeTiming();
    Evaluator.NotifyCellChanged(0, 1, 1);
    State.PauseTiming();
    Peak = std::max(Peak, Scope.AddedMb());
    State.ResumeTiming();
  }
  State.counters["peak_mb"] = Peak;
  if (Sheet.GetEffectiveValue(TCellAddress{Col, 1}).Kind != TCellValueKind::cvkNumber) State.SkipWithError("no number");
}

void BM_SumProductFiveColumns_900k(benchmark::State& State) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Col = 1; Col <= 5; ++Col)
    for (int32_t Row = 1; Row <= 900000; ++Row) PutNumber(Sheet, Col, Row, Row % 7);
  PutFormula(Sheet, 7, 1, "=SUMPRODUCT(A:E)");
  Evaluator.RecalculateAll();
  RunAfterChange(State, Evaluator, Sheet, 7);
}
BENCHMARK(BM_SumProductFiveColumns_900k)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MedianWholeColumn_1M(benchmark::State& State) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= 1000000; ++Row) PutNumber(Sheet, 1, Row, static_cast<double>((int64_t{Row} * 7919) % 100003));
  PutFormula(Sheet, 3, 1, "=MEDIAN(A:A)");
  Evaluator.RecalculateAll();
  RunAfterChange(State, Evaluator, Sheet, 3);
}
BENCHMARK(BM_MedianWholeColumn_1M)->Iterations(5)->Unit(benchmark::kMillisecond);

// A million stored numbers and one formula over the whole column.
void RunOverMillion(benchmark::State& State, const char* Formula) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= 1000000; ++Row) PutNumber(Sheet, 1, Row, static_cast<double>((int64_t{Row} * 7919) % 100003));
  PutFormula(Sheet, 3, 1, Formula);
  Evaluator.RecalculateAll();
  RunAfterChange(State, Evaluator, Sheet, 3);
}

void BM_LookupLastValue_1M(benchmark::State& State) {
  RunOverMillion(State, "=LOOKUP(2,1/(A:A<>\"\"),A:A)");
}
BENCHMARK(BM_LookupLastValue_1M)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RowsOfSortWholeColumn_1M(benchmark::State& State) {
  RunOverMillion(State, "=ROWS(SORT(A:A))");
}
BENCHMARK(BM_RowsOfSortWholeColumn_1M)->Iterations(5)->Unit(benchmark::kMillisecond);

// Ranges read once after a change of their data: a lookup that finds its
// number near the end, and the products of two columns.
void BM_MatchOnce_100kRows(benchmark::State& State) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= 100000; ++Row) PutNumber(Sheet, 1, Row, Row);
  PutFormula(Sheet, 3, 1, "=MATCH(99999,A1:A100000,0)");
  Evaluator.RecalculateAll();
  RunAfterChange(State, Evaluator, Sheet, 3);
  if (Sheet.GetEffectiveValue(TCellAddress{3, 1}).Number != 99999) State.SkipWithError("wrong result");
}
BENCHMARK(BM_MatchOnce_100kRows)->Unit(benchmark::kMillisecond);

void BM_SumProductTwoColumns_100k(benchmark::State& State) {
  auto Book = std::make_unique<TWorkbook>();
  TFormulaEvaluator Evaluator(Book.get());
  TWorksheet& Sheet = *Book->ActiveSheet();
  for (int32_t Row = 1; Row <= 100000; ++Row) {
    PutNumber(Sheet, 1, Row, Row % 7);
    PutNumber(Sheet, 2, Row, Row % 5);
  }
  PutFormula(Sheet, 3, 1, "=SUMPRODUCT(A1:A100000,B1:B100000)");
  Evaluator.RecalculateAll();
  RunAfterChange(State, Evaluator, Sheet, 3);
}
BENCHMARK(BM_SumProductTwoColumns_100k)->Unit(benchmark::kMillisecond);

}  // namespace
