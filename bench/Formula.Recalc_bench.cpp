// Recalculation after an edit, as the hosts run it (a cell written, then
// RecalculateAll): the chain of a million formulas (B1 = A1, B{i} =
// B{i-1} + A{i}) after an edit of A1 (every formula dirty), of the last A,
// and with nothing changed; ten thousand =SUM($A$1:$A$10000) recalculated in
// full and after an edit of A1; a running total =SUM($A$1:A{n}) down 100,000
// rows, first evaluated and after an edit of its first row; and
// =SEQUENCE(100000) read by 1,000 formulas when its size changes. Times are
// the process's processor time: the machines are shared.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/FullRecalc.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

double ProcessSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

struct TBook {
  std::unique_ptr<TWorkbook> Book = std::make_unique<TWorkbook>();
  std::unique_ptr<TFormulaEvaluator> Evaluator = std::make_unique<TFormulaEvaluator>(Book.get());
  TWorksheet& Sheet() { return *Book->ActiveSheet(); }
  void Number(int32_t Col, int32_t Row, double Value) {
    TCell C;
    C.Value = TCellValue::FromNumber(Value);
    Sheet().SetCell(TCellAddress{Col, Row}, C);
  }
  void Formula(int32_t Col, int32_t Row, const std::string& Text) {
    TCell C;
    C.Value = TCellValue::FromFormula(Text);
    Sheet().SetCell(TCellAddress{Col, Row}, C);
  }
  double Shown(int32_t Col, int32_t Row) { return Sheet().GetEffectiveValue(TCellAddress{Col, Row}).Number; }
};

// Runs Step once per iteration and reports its processor time.
template <typename TStep>
void TimeSteps(benchmark::State& State, TStep&& Step) {
  for (auto _ : State) {
    const double T0 = ProcessSeconds();
    Step();
    State.SetIterationTime(ProcessSeconds() - T0);
  }
}

constexpr int32_t ChainRows = 1000000;

void FillChain(TBook& B, int32_t Rows) {
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    B.Number(1, Row, 1);
    B.Formula(2, Row, Row == 1 ? "=A1" : "=B" + std::to_string(Row - 1) + "+A" + std::to_string(Row));
  }
}

void BM_Chain1M_EditFirst(benchmark::State& State) {
  TBook B;
  FillChain(B, ChainRows);
  B.Evaluator->RecalculateAll();
  double Value = 1;
  TimeSteps(State, [&] {
    B.Number(1, 1, ++Value);
    B.Evaluator->RecalculateAll();
  });
  if (B.Shown(2, ChainRows) != ChainRows - 1 + Value) State.SkipWithError("wrong result");
}
BENCHMARK(BM_Chain1M_EditFirst)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Chain1M_EditLast(benchmark::State& State) {
  TBook B;
  FillChain(B, ChainRows);
  B.Evaluator->RecalculateAll();
  double Value = 1;
  TimeSteps(State, [&] {
    B.Number(1, ChainRows, ++Value);
    B.Evaluator->RecalculateAll();
  });
  if (B.Shown(2, ChainRows) != ChainRows - 1 + Value) State.SkipWithError("wrong result");
}
BENCHMARK(BM_Chain1M_EditLast)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Chain1M_NothingChanged(benchmark::State& State) {
  TBook B;
  FillChain(B, ChainRows);
  B.Evaluator->RecalculateAll();
  TimeSteps(State, [&] { B.Evaluator->RecalculateAll(); });
  if (B.Shown(2, ChainRows) != ChainRows) State.SkipWithError("wrong result");
}
BENCHMARK(BM_Chain1M_NothingChanged)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

void FillSums(TBook& B) {
  for (int32_t Row = 1; Row <= 10000; ++Row) B.Number(1, Row, 1);
  for (int32_t Row = 1; Row <= 10000; ++Row) B.Formula(2, Row, "=SUM($A$1:$A$10000)");
}

void BM_Sum10kOverOneRange_Full(benchmark::State& State) {
  TBook B;
  FillSums(B);
  B.Evaluator->RecalculateAll();
  TimeSteps(State, [&] { RecalculateFull(*B.Evaluator); });
  if (B.Shown(2, 10000) != 10000) State.SkipWithError("wrong result");
}
BENCHMARK(BM_Sum10kOverOneRange_Full)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Sum10kOverOneRange_EditFirst(benchmark::State& State) {
  TBook B;
  FillSums(B);
  B.Evaluator->RecalculateAll();
  double Value = 1;
  TimeSteps(State, [&] {
    B.Number(1, 1, ++Value);
    B.Evaluator->RecalculateAll();
  });
  if (B.Shown(2, 10000) != 9999 + Value) State.SkipWithError("wrong result");
}
BENCHMARK(BM_Sum10kOverOneRange_EditFirst)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int32_t TotalRows = 100000;

void FillRunningTotal(TBook& B) {
  for (int32_t Row = 1; Row <= TotalRows; ++Row) {
    B.Number(1, Row, 1);
    B.Formula(2, Row, "=SUM($A$1:A" + std::to_string(Row) + ")");
  }
}

void BM_RunningTotal100k_First(benchmark::State& State) {
  for (auto _ : State) {
    TBook B;
    FillRunningTotal(B);
    const double T0 = ProcessSeconds();
    B.Evaluator->RecalculateAll();
    State.SetIterationTime(ProcessSeconds() - T0);
    if (B.Shown(2, TotalRows) != TotalRows) State.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_RunningTotal100k_First)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RunningTotal100k_EditFirst(benchmark::State& State) {
  TBook B;
  FillRunningTotal(B);
  B.Evaluator->RecalculateAll();
  double Value = 1;
  TimeSteps(State, [&] {
    B.Number(1, 1, ++Value);
    B.Evaluator->RecalculateAll();
  });
  if (B.Shown(2, TotalRows) != TotalRows - 1 + Value) State.SkipWithError("wrong result");
}
BENCHMARK(BM_RunningTotal100k_EditFirst)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A1 = SEQUENCE(B1) with B1 = 100,000; C1:C1000 read every hundredth spilled
// cell (C{i} = A{100 i} + 1); B1 alternates between 100,000 and 99,999.
void BM_Sequence100k_1000Readers_Resize(benchmark::State& State) {
  TBook B;
  B.Number(2, 1, 100000);
  B.Formula(1, 1, "=SEQUENCE(B1)");
  for (int32_t Row = 1; Row <= 1000; ++Row) B.Formula(3, Row, "=A" + std::to_string(Row * 100) + "+1");
  B.Evaluator->RecalculateAll();
  bool Shorter = false;
  TimeSteps(State, [&] {
    Shorter = !Shorter;
    B.Number(2, 1, Shorter ? 99999 : 100000);
    B.Evaluator->RecalculateAll();
  });
  if (B.Shown(3, 1000) != (Shorter ? 1 : 100001)) State.SkipWithError("wrong result");
}
BENCHMARK(BM_Sequence100k_1000Readers_Resize)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
