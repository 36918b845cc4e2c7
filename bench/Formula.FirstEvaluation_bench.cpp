// Opening a workbook is its first evaluation: a chain of formula cells down
// column B (B1 = A1, B{i} = B{i-1} + A{i}) is stored cell by cell, evaluated
// for the first time and then recalculated in full. Reported per run: the
// build, the first evaluation, both together (the benchmark's time), a later
// full recalculation, and the resident memory the workbook and its first
// evaluation added per formula cell: at the peak and once it is done.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/FullRecalc.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

// The process's processor time (user and system, page faults included): the
// machines are shared, and waiting for a processor is not the code's cost.
struct TClock {
  using duration = std::chrono::nanoseconds;
  static std::chrono::nanoseconds now() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return std::chrono::nanoseconds(int64_t{T.tv_sec} * 1000000000 + T.tv_nsec);
  }
};

// Kilobytes of /proc/self/status's field (VmRSS, VmHWM); 0 when unreadable.
long StatusKilobytes(const char* Field) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  const size_t Length = std::strlen(Field);
  while (std::getline(Status, Line))
    if (Line.compare(0, Length, Field) == 0 && Line.size() > Length && Line[Length] == ':')
      return std::atol(Line.c_str() + Length + 1);
  return 0;
}

// Starts a new peak: the high-water mark drops to the current size.
void ResetPeak() {
  if (std::FILE* F = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", F);
    std::fclose(F);
  }
}

double Milliseconds(TClock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

void BM_Chain_FirstEvaluation(benchmark::State& State) {
  const auto Rows = static_cast<int32_t>(State.range(0));
  // The texts a file reader would hand over, made before the clock starts.
  std::vector<std::string> Texts(static_cast<size_t>(Rows));
  Texts[0] = "=A1";
  for (int32_t Row = 2; Row <= Rows; ++Row)
    Texts[static_cast<size_t>(Row - 1)] = "=B" + std::to_string(Row - 1) + "+A" + std::to_string(Row);
  // The best of the runs: the machines are shared.
  double Build = 1e300, First = 1e300, Recalc = 1e300, BytesPerCell = 1e300, KeptPerCell = 1e300;
  for (auto _ : State) {
    malloc_trim(0);
    ResetPeak();
    const long Before = StatusKilobytes("VmRSS");
    const auto T0 = TClock::now();
    auto Book = std::make_unique<TWorkbook>();
    auto Evaluator = std::make_unique<TFormulaEvaluator>(Book.get());
    TWorksheet& Sheet = *Book->ActiveSheet();
    TCell Number, Formula;
    Number.Value = TCellValue::FromNumber(1);
    for (int32_t Row = 1; Row <= Rows; ++Row) {
      Sheet.SetCell(TCellAddress{1, Row}, Number);
      Formula.Value = TCellValue::FromFormula(Texts[static_cast<size_t>(Row - 1)]);
      Sheet.SetCell(TCellAddress{2, Row}, Formula);
    }
    const auto T1 = TClock::now();
    Evaluator->RecalculateAll();
    const auto T2 = TClock::now();
    const long Peak = StatusKilobytes("VmHWM"), Kept = StatusKilobytes("VmRSS");
    RecalculateFull(*Evaluator);
    const auto T3 = TClock::now();
    if (Sheet.GetEffectiveValue(TCellAddress{2, Rows}).Number != Rows) State.SkipWithError("wrong result");
    if (Milliseconds(T2 - T0) < Build + First) {
      Build = Milliseconds(T1 - T0);
      First = Milliseconds(T2 - T1);
    }
    Recalc = std::min(Recalc, Milliseconds(T3 - T2));
    BytesPerCell = std::min(BytesPerCell, (Peak - Before) * 1024.0 / Rows);
    KeptPerCell = std::min(KeptPerCell, (Kept - Before) * 1024.0 / Rows);
    State.SetIterationTime(std::chrono::duration<double>(T2 - T0).count());
    Evaluator.reset();
    Book.reset();
  }
  State.counters["build_ms"] = Build;
  State.counters["first_eval_ms"] = First;
  State.counters["build_first_ms"] = Build + First;
  State.counters["recalc_ms"] = Recalc;
  State.counters["first_per_recalc"] = Recalc > 0 ? (Build + First) / Recalc : 0;
  State.counters["peak_bytes_per_cell"] = BytesPerCell;
  State.counters["kept_bytes_per_cell"] = KeptPerCell;
}
BENCHMARK(BM_Chain_FirstEvaluation)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chain_FirstEvaluation)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
