// Row insertion on a workbook of a million cells over three sheets, 100,000
// of them formulas that refer to their own sheet and to the edited one: the
// edit with every formula of the workbook rewritten, and its undo.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/editing/UndoCommands.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

constexpr int32_t Sheets = 3;
constexpr int32_t Cols = 10;
constexpr int32_t Rows = 33334;  // 3 x 33,334 x 10: just over a million cells

// Every tenth cell a formula (one column of ten), the rest numbers.
void Build(TWorkbook& ABook) {
  ABook.GetSheet(0)->SetName("Data");
  ABook.AddSheet("Calc");
  ABook.AddSheet("Report");
  for (int32_t S = 0; S < Sheets; ++S) {
    TWorksheet& Sheet = *ABook.GetSheet(S);
    TCell Number, Formula;
    for (int32_t Row = 1; Row <= Rows; ++Row) {
      const std::string R = std::to_string(Row);
      for (int32_t Col = 1; Col < Cols; ++Col) {
        Number.Value = TCellValue::FromNumber(Row * 0.5 + Col);
        Sheet.SetCell({Col, Row}, Number);
      }
      Formula.Value = TCellValue::FromFormula(S == 0 ? "=SUM(A" + R + ":I" + R + ")*2"
                                                     : "=Data!A" + R + "+B" + R + "*Data!$C$1");
      Sheet.SetCell({Cols, Row}, Formula);
    }
  }
  ABook.SetNamedFormula("Block", "=Data!$A$1:$J$100");
}

TWorkbook& SharedBook() {
  static std::unique_ptr<TWorkbook> Book = [] {
    auto B = std::make_unique<TWorkbook>();
    Build(*B);
    return B;
  }();
  return *Book;
}

// The workbook's own edit; the rows are deleted again outside the timing.
void BM_Structural_WorkbookInsertRows(benchmark::State& State) {
  TWorkbook& Book = SharedBook();
  for (auto _ : State) {
    benchmark::DoNotOptimize(Book.InsertRows(0, 3, 2));
    State.PauseTiming();
    Book.DeleteRows(0, 3, 2);
    State.ResumeTiming();
  }
  State.counters["cells"] = 3.0 * Rows * Cols;
}
BENCHMARK(BM_Structural_WorkbookInsertRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// The undoable command: its first Execute (snapshot and edit) and its Undo.
void BM_Structural_InsertRowsCommand(benchmark::State& State) {
  TWorkbook& Book = SharedBook();
  for (auto _ : State) {
    auto Command = std::make_shared<TRowColShiftCommand>(&Book, 0, true, false, 3, 2);
    Command->Execute();
    State.PauseTiming();
    Command->Undo();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_Structural_InsertRowsCommand)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Structural_InsertRowsUndo(benchmark::State& State) {
  TWorkbook& Book = SharedBook();
  for (auto _ : State) {
    State.PauseTiming();
    auto Command = std::make_shared<TRowColShiftCommand>(&Book, 0, true, false, 3, 2);
    Command->Execute();
    State.ResumeTiming();
    Command->Undo();
  }
}
BENCHMARK(BM_Structural_InsertRowsUndo)->Unit(benchmark::kMillisecond)->Iterations(5);

// A move of a block in the middle, with its undo outside the timing.
void BM_Structural_MoveRowsCommand(benchmark::State& State) {
  TWorkbook& Book = SharedBook();
  for (auto _ : State) {
    auto Command = std::make_shared<TRowColMoveCommand>(&Book, 0, true, 100, 50, 20000);
    Command->Execute();
    State.PauseTiming();
    Command->Undo();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_Structural_MoveRowsCommand)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
