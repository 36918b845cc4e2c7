// Drives the whole engine with a short program decoded from the input: cells
// and formulas set from a dictionary, recalculation, row and column inserts,
// deletes and moves, undo and redo, on a small workbook of two sheets. After
// every step it checks what callers rely on:
// - undo gives back the document as it was (cells, formulas, cached results)
//   and redo the document after the step;
// - a full recalculation after an incremental one gives the same values;
// - the quick check of the formula rewriting agrees with the full rewrite
//   for every formula of the workbook.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "core/editing/UndoCommands.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/model/Structure.Internal.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"

namespace {

using namespace Tablora;

// Formula pieces: references of every shape, operators, calls, constants.
constexpr std::string_view Pieces[] = {
    "A1", "B2", "$A$1", "C$3", "A1:B3", "B2:A1", "6:1", "1:2", "A:B", "B:A", "Sheet1!A1", "'S 2'!B1",
    "'S 2'!A1:A3", "Sheet1!$B$1:C2", "1", "2", "0", "-1", "0.5", "\"x\"", "\"\"", "TRUE", "+", "-", "*", "/",
    "^", "&", "=", "<", ">=", "<>", "%", ",", "(", ")", "{1,2;3,4}", "SUM(", "IF(", "IFERROR(", "CHOOSE(",
    "INDEX(", "MATCH(", "VLOOKUP(", "COUNTIF(", "ROW(", "COLUMN(", "OFFSET(", "INDIRECT(", "\"'a!b'!A1\"",
    "\"A1\"", "LET(x,", "x", "LAMBDA(v,", "v", "MAP(", "REDUCE(0,", "SCAN(0,", "MAKEARRAY(2,2,",
    "LAMBDA(a,b,a+b)", "SEQUENCE(", "FILTER(", "SORT(", "TRANSPOSE(", "UNIQUE(", "REPT(\"ab\",", "LEN(",
    "TEXT(", "CONCAT(", "TEXTJOIN(\",\",TRUE,", "ISERROR(", "AND(", "MAX(", "AVERAGE(", "@", "#N/A",
    "Tbl", "F", "NA()", "ABS(", "ROUND(", "MID(", "LEFT(", "SUMPRODUCT(", "XLOOKUP(",
};
constexpr size_t PieceCount = sizeof(Pieces) / sizeof(Pieces[0]);

constexpr int32_t Cols = 6, Rows = 8;

class TInput {
 public:
  TInput(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool Empty() const { return FPos >= FSize; }
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// What a cell holds and shows.
using TCellState = std::tuple<int, std::string, double, bool, int, std::string, int, std::string, double>;
using TState = std::map<std::tuple<int32_t, int32_t, int32_t>, TCellState>;

std::tuple<int, std::string, double, bool, int> ValueKey(const TCellValue& V) {
  return {static_cast<int>(V.Kind), V.Kind == TCellValueKind::cvkFormula ? V.Formula : V.Text,
          V.Kind == TCellValueKind::cvkNumber ? V.Number : 0.0, V.BooleanValue, static_cast<int>(V.ErrorCode)};
}

TState Capture(const TWorkbook& Book) {
  TState State;
  for (int32_t S = 0; S < Book.SheetCount(); ++S) {
    const TWorksheet& Sheet = *Book.GetSheet(S);
    Sheet.Cells().ForEach([&](const TCellAddress& A, const TCell& C) {
      const auto [Kind, Text, Number, Flag, Error] = ValueKey(C.Value);
      TCellValue Cached = C.HasCachedValue ? C.CachedValue() : TCellValue();
      const auto [CKind, CText, CNumber, CFlag, CError] = ValueKey(Cached);
      (void)CFlag;
      (void)CError;
      State[{S, A.Col, A.Row}] = TCellState{Kind, Text, Number, Flag, Error, C.HasCachedValue ? "c" : "",
                                            CKind, CText + "/" + std::to_string(CError), CNumber};
    });
    // Spilled values show in cells that store nothing.
    for (int32_t Row = 1; Row <= Rows + 8; ++Row)
      for (int32_t Col = 1; Col <= Cols + 6; ++Col) {
        const TCellValue V = Sheet.GetEffectiveValue(TCellAddress{Col, Row});
        if (V.IsEmpty()) continue;
        const auto [Kind, Text, Number, Flag, Error] = ValueKey(V);
        auto& Entry = State[{S, -Col, Row}];
        Entry = TCellState{Kind, Text, Number, Flag, Error, "e", 0, "", 0.0};
      }
  }
  return State;
}

void Show(const char* Label, const TState& State) {
  std::fprintf(stderr, "%s:\n", Label);
  for (const auto& [Key, Cell] : State)
    std::fprintf(stderr, "  sheet %d col %d row %d: kind %d '%s' %g cached%s kind %d '%s' %g\n", std::get<0>(Key),
                 std::get<1>(Key), std::get<2>(Key), std::get<0>(Cell), std::get<1>(Cell).c_str(), std::get<2>(Cell),
                 std::get<5>(Cell).c_str(), std::get<6>(Cell), std::get<7>(Cell).c_str(), std::get<8>(Cell));
}

// Numbers compare exactly: the same formulas over the same values give the
// same bits. A difference is shown before the abort.
bool SameState(const TState& A, const TState& B) {
  if (A == B) return true;
  Show("expected", A);
  Show("found", B);
  return false;
}

// Cells on or behind a cycle: a full recalculation marks them #CIRC! without
// evaluating them, a cell evaluated on its own computes what it reads. A
// blocked spill (#SPILL!) is tried again by a full recalculation only.
bool HasOrderedOnlyResult(const TState& State) {
  for (const TCellErrorCode Code : {TCellErrorCode::ceCirc, TCellErrorCode::ceSpill}) {
    const std::string Suffix = "/" + std::to_string(static_cast<int>(Code));
    for (const auto& [Key, Cell] : State) {
      if (std::get<4>(Cell) == static_cast<int>(Code)) return true;
      const std::string& Cached = std::get<7>(Cell);
      if (Cached.size() >= Suffix.size() && Cached.compare(Cached.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
        return true;
    }
  }
  return false;
}

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "invariant broken: %s\n", What);
  std::abort();
}

std::string BuildFormula(TInput& In) {
  std::string Text = "=";
  const int Count = 1 + In.Byte() % 10;
  for (int I = 0; I < Count; ++I) Text += Pieces[In.Byte() % PieceCount];
  return Text;
}

TCell BuildCell(TInput& In) {
  TCell Cell;
  const uint8_t Kind = In.Byte() % 8;
  if (Kind < 5)
    Cell.Value = TCellValue::FromFormula(BuildFormula(In));
  else if (Kind == 5)
    Cell.Value = TCellValue::FromNumber(static_cast<double>(In.Byte()) - 100);
  else if (Kind == 6)
    Cell.Value = TCellValue::FromText(std::string(Pieces[In.Byte() % PieceCount]));
  return Cell;  // Kind 7: a cleared cell
}

// The quick check of the rewriting agrees with the full rewrite for every
// formula of the workbook.
void CheckRewrites(const TWorkbook& Book, TShiftAxis Axis, bool Move, int32_t A, int32_t B, int32_t C) {
  for (int32_t S = 0; S < Book.SheetCount(); ++S)
    Book.GetSheet(S)->Cells().ForEach([&](const TCellAddress&, const TCell& Cell) {
      if (Cell.Value.Kind != TCellValueKind::cvkFormula) return;
      const std::string& F = Cell.Value.Formula;
      const bool OnSheet = S == 0;
      if (Move) {
        if (AdjustFormulaForMove(F, "Sheet1", OnSheet, Axis, A, B, C) !=
            StructureInternal::AdjustFormulaForMoveByTokens(F, "Sheet1", OnSheet, Axis, A, B, C))
          Fail("move rewrite");
      } else if (AdjustFormula(F, "Sheet1", OnSheet, Axis, A, B) !=
                 StructureInternal::AdjustFormulaByTokens(F, "Sheet1", OnSheet, Axis, A, B)) {
        Fail("shift rewrite");
      }
    });
}

// One undoable step: the document after undo is the one before, and after
// redo the one after.
void RunCommand(TWorkbook& Book, TFormulaEvaluator& Evaluator, std::shared_ptr<IUndoCommand> Command) {
  const TState Before = Capture(Book);
  Book.UndoManager().ExecuteCommand(std::move(Command));
  Evaluator.RecalculateAll();
  const TState After = Capture(Book);
  Book.UndoManager().Undo();
  Evaluator.RecalculateAll();
  if (!SameState(Before, Capture(Book))) Fail("undo");
  Book.UndoManager().Redo();
  Evaluator.RecalculateAll();
  if (!SameState(After, Capture(Book))) Fail("redo");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TInput In(Data, Size);
  TWorkbook Book;
  Book.GetSheet(0)->SetName("Sheet1");
  Book.AddSheet("S 2");
  TFormulaEvaluator Evaluator(&Book);
  Evaluator.RecalculateAll();

  for (int Step = 0; Step < 24 && !In.Empty(); ++Step) {
    const uint8_t Op = In.Byte();
    const int32_t SheetIndex = Op & 0x80 ? 1 : 0;
    TWorksheet& Sheet = *Book.GetSheet(SheetIndex);
    switch (Op % 8) {
      case 0:
      case 1:
      case 2: {
        const TCellAddress At{1 + In.Byte() % Cols, 1 + In.Byte() % Rows};
        const TCell New = BuildCell(In);
        const TCell Old = Sheet.GetCell(At);
        if (Op % 8 == 2) {
          // Straight through the undo history.
          RunCommand(Book, Evaluator, std::make_shared<TCellEditCommand>(&Book, SheetIndex, At, Old, New));
          break;
        }
        Sheet.SetCell(At, New);
        Evaluator.NotifyCellChanged(SheetIndex, At.Col, At.Row);
        const TState Incremental = Capture(Book);
        Evaluator.RecalculateAll();
        const TState Full = Capture(Book);
        if (!HasOrderedOnlyResult(Full) && !HasOrderedOnlyResult(Incremental) && !SameState(Incremental, Full)) Fail("incremental recalculation");
        break;
      }
      case 3:
      case 4: {
        const bool IsRows = In.Byte() & 1;
        const int32_t Start = 1 + In.Byte() % 8, Count = 1 + In.Byte() % 3;
        const bool IsDelete = Op % 8 == 4;
        CheckRewrites(Book, IsRows ? TShiftAxis::saRows : TShiftAxis::saColumns, false, Start,
                      IsDelete ? -Count : Count, 0);
        RunCommand(Book, Evaluator,
                   std::make_shared<TRowColShiftCommand>(&Book, SheetIndex, IsRows, IsDelete, Start, Count));
        break;
      }
      case 5: {
        const bool IsRows = In.Byte() & 1;
        const int32_t Start = 1 + In.Byte() % 8, Count = 1 + In.Byte() % 3, Dest = 1 + In.Byte() % 12;
        int32_t NewStart = 0;
        if (NormalizeMoveDest(Start, Count, Dest, NewStart))
          CheckRewrites(Book, IsRows ? TShiftAxis::saRows : TShiftAxis::saColumns, true, Start, Count, NewStart);
        RunCommand(Book, Evaluator,
                   std::make_shared<TRowColMoveCommand>(&Book, SheetIndex, IsRows, Start, Count, Dest));
        break;
      }
      case 6:
        Book.UndoManager().Undo();
        Evaluator.RecalculateAll();
        break;
      default:
        Book.UndoManager().Redo();
        Evaluator.RecalculateAll();
        break;
    }
  }
  return 0;
}
