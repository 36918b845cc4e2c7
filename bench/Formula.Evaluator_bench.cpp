// The evaluator at workbook scale: a million cells of =A1*2+B1, a hundred
// thousand sliding sums over 100 cells, full recalculations of mixed
// workbooks (chains, sums over ten cells, IF, VLOOKUP) of 100,000 and
// 1,000,000 formula cells and the first evaluation of the smaller one, one
// changed cell with 1,000 dependents, and ten thousand sums over one range of
// 10,000 cells.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <memory>
#include <string>

#include "bench/FullRecalc.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

double HeapMegabytes() {
  struct mallinfo2 Info = mallinfo2();
  return static_cast<double>(Info.uordblks + Info.hblkhd) / (1024.0 * 1024.0);
}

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

std::string R(int32_t Row) {
  return std::to_string(Row);
}

struct TBook {
  std::unique_ptr<TWorkbook> Book = std::make_unique<TWorkbook>();
  std::unique_ptr<TFormulaEvaluator> Evaluator = std::make_unique<TFormulaEvaluator>(Book.get());
  TWorksheet& Sheet() { return *Book->ActiveSheet(); }
  double Number(int32_t Col, int32_t Row) { return Sheet().GetEffectiveValue(TCellAddress{Col, Row}).Number; }
};

// Seconds per cell, shown with an SI prefix (n for nanoseconds).
benchmark::Counter PerCell(int64_t Cells) {
  return benchmark::Counter(static_cast<double>(Cells),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// C1:C1000000 = A*2+B of their row.
void FillTimes2PlusB(TBook& B, int32_t Rows) {
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    PutNumber(B.Sheet(), 1, Row, Row);
    PutNumber(B.Sheet(), 2, Row, 0.5);
    PutFormula(B.Sheet(), 3, Row, "=A" + R(Row) + "*2+B" + R(Row));
  }
}

void BM_Times2PlusB_1M_FirstRecalc(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    TBook B;
    FillTimes2PlusB(B, 1000000);
    State.ResumeTiming();
    B.Evaluator->RecalculateAll();
    State.PauseTiming();
    if (B.Number(3, 1000000) != 2000000.5) State.SkipWithError("wrong result");
    B = TBook();
    State.ResumeTiming();
  }
  State.counters["per_cell"] = PerCell(1000000);
}
BENCHMARK(BM_Times2PlusB_1M_FirstRecalc)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Times2PlusB_1M_Recalc(benchmark::State& State) {
  TBook B;
  FillTimes2PlusB(B, 1000000);
  B.Evaluator->RecalculateAll();
  for (auto _ : State) RecalculateFull(*B.Evaluator);
  if (B.Number(3, 1000000) != 2000000.5) State.SkipWithError("wrong result");
  State.counters["per_cell"] = PerCell(1000000);
}
BENCHMARK(BM_Times2PlusB_1M_Recalc)->Iterations(3)->Unit(benchmark::kMillisecond);

// B1:B100000 = SUM over the 100 cells of column A from their row down.
void BM_SlidingSum100_100k_Recalc(benchmark::State& State) {
  TBook B;
  for (int32_t Row = 1; Row <= 100099; ++Row) PutNumber(B.Sheet(), 1, Row, 1);
  for (int32_t Row = 1; Row <= 100000; ++Row) PutFormula(B.Sheet(), 2, Row, "=SUM(A" + R(Row) + ":A" + R(Row + 99) + ")");
  B.Evaluator->RecalculateAll();
  for (auto _ : State) RecalculateFull(*B.Evaluator);
  if (B.Number(2, 100000) != 100) State.SkipWithError("wrong result");
  State.counters["per_cell"] = PerCell(100000);
}
BENCHMARK(BM_SlidingSum100_100k_Recalc)->Iterations(3)->Unit(benchmark::kMillisecond);

// Rows of four formula cells: a chain down column B (=B1+1), a sum over ten
// cells of column A, an IF and an exact VLOOKUP into a 1,000-row table.
void FillMixed(TBook& B, int32_t FormulaCells) {
  TWorksheet& S = B.Sheet();
  const int32_t Rows = FormulaCells / 4;
  for (int32_t Row = 1; Row <= 1000; ++Row) {
    PutNumber(S, 7, Row, Row);
    PutNumber(S, 8, Row, Row * 3);
  }
  for (int32_t Row = 1; Row <= Rows + 9; ++Row) PutNumber(S, 1, Row, Row % 1000 + 1);
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    PutFormula(S, 2, Row, Row == 1 ? "=A1+1" : "=B" + R(Row - 1) + "+1");
    PutFormula(S, 3, Row, "=SUM(A" + R(Row) + ":A" + R(Row + 9) + ")");
    PutFormula(S, 4, Row, "=IF(A" + R(Row) + ">500,A" + R(Row) + "*2,B" + R(Row) + ")");
    PutFormula(S, 5, Row, "=VLOOKUP(A" + R(Row) + ",$G$1:$H$1000,2,FALSE)");
  }
}

void BM_MixedRecalc(benchmark::State& State) {
  const auto Cells = static_cast<int32_t>(State.range(0));
  TBook B;
  FillMixed(B, Cells);
  B.Evaluator->RecalculateAll();
  for (auto _ : State) RecalculateFull(*B.Evaluator);
  const int32_t Last = Cells / 4;
  if (B.Number(5, Last) != (Last % 1000 + 1) * 3.0) State.SkipWithError("wrong result");
  State.counters["per_cell"] = PerCell(Cells);
}
BENCHMARK(BM_MixedRecalc)->Arg(100000)->Arg(1000000)->Iterations(10)->Unit(benchmark::kMillisecond);

// Seconds of processor time of the process: the machines are shared.
double ProcessSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

// The first evaluation of the mixed workbook, against a later full
// recalculation of it (first_per_recalc, in processor time).
void BM_MixedFirstEvaluation(benchmark::State& State) {
  const auto Cells = static_cast<int32_t>(State.range(0));
  double Recalc = 0, First = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto B = std::make_unique<TBook>();
    FillMixed(*B, Cells);
    State.ResumeTiming();
    const double T0 = ProcessSeconds();
    B->Evaluator->RecalculateAll();
    const double T1 = ProcessSeconds();
    State.PauseTiming();
    RecalculateFull(*B->Evaluator);
    const double T2 = ProcessSeconds();
    First += T1 - T0;
    Recalc += T2 - T1;
    const int32_t Last = Cells / 4;
    if (B->Number(5, Last) != (Last % 1000 + 1) * 3.0) State.SkipWithError("wrong result");
    B.reset();
    State.ResumeTiming();
  }
  State.counters["first_per_recalc"] = Recalc > 0 ? First / Recalc : 0;
  State.counters["per_cell"] = PerCell(Cells);
}
BENCHMARK(BM_MixedFirstEvaluation)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

// A1 with 1,000 transitive dependents (B1 = A1+1, B2 = B1+1, ...) in a sheet
// that also holds 100,000 other formula cells.
void BM_NotifyCellChanged_1000Dependents(benchmark::State& State) {
  TBook B;
  FillMixed(B, 100000);
  TWorksheet& S = B.Sheet();
  PutNumber(S, 10, 1, 1);
  PutFormula(S, 11, 1, "=J1+1");
  for (int32_t Row = 2; Row <= 1000; ++Row) PutFormula(S, 11, Row, "=K" + R(Row - 1) + "+1");
  B.Evaluator->RecalculateAll();
  double Value = 1;
  for (auto _ : State) {
    PutNumber(S, 10, 1, ++Value);
    B.Evaluator->NotifyCellChanged(0, 10, 1);
  }
  if (B.Number(11, 1000) != Value + 1000) State.SkipWithError("wrong result");
}
BENCHMARK(BM_NotifyCellChanged_1000Dependents)->Unit(benchmark::kMicrosecond);

// B1:B10000 each =SUM(A1:A10000).
void BM_Sum10kOverOneRange_10k(benchmark::State& State) {
  TBook B;
  for (int32_t Row = 1; Row <= 10000; ++Row) PutNumber(B.Sheet(), 1, Row, 1);
  for (int32_t Row = 1; Row <= 10000; ++Row) PutFormula(B.Sheet(), 2, Row, "=SUM(A1:A10000)");
  B.Evaluator->RecalculateAll();
  // What the evaluator keeps (graph, known cells, trees), freed by Reset.
  malloc_trim(0);
  const double Before = HeapMegabytes();
  B.Evaluator->Reset();
  const double KeptMegabytes = Before - HeapMegabytes();
  for (auto _ : State) RecalculateFull(*B.Evaluator);
  if (B.Number(2, 10000) != 10000) State.SkipWithError("wrong result");
  State.counters["graph_and_cells_MB"] = KeptMegabytes;
}
BENCHMARK(BM_Sum10kOverOneRange_10k)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
