// Resolving the format of one painted screen (60 rows by 50 columns, 3,000
// cells of numbers and texts) on a sheet with 50 conditional formats: rules
// over columns and blocks of the sheet of which a few hold each cell, and a
// worst case where every rule holds every cell of the screen.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

constexpr int32_t ScreenRows = 60;
constexpr int32_t ScreenCols = 50;
constexpr int32_t RuleCount = 50;

const TCfOperator Operators[] = {TCfOperator::cfoGreaterThan, TCfOperator::cfoBetween,    TCfOperator::cfoEqual,
                                 TCfOperator::cfoContainsText, TCfOperator::cfoLessEqual, TCfOperator::cfoBeginsWith};

TConditionalFormatRule MakeRule(int32_t AIndex, const TCellRange& ARange) {
  TConditionalFormatRule R;
  R.Ranges = {ARange};
  R.Operator_ = Operators[AIndex % 6];
  R.Formula1 = R.Operator_ == TCfOperator::cfoContainsText || R.Operator_ == TCfOperator::cfoBeginsWith
                   ? "item"
                   : std::to_string(AIndex * 7 % 100);
  R.Formula2 = std::to_string(AIndex * 13 % 100);
  R.HasFill = true;
  R.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFF000000u | static_cast<uint32_t>(AIndex * 0x050301)));
  R.HasBold = AIndex % 3 == 0;
  R.Bold = true;
  R.StopIfTrue = AIndex % 10 == 9;
  return R;
}

struct TScreen {
  TWorkbook Book;
  TWorksheet& Sheet;

  explicit TScreen(bool AEveryRuleEverywhere) : Sheet(*Book.ActiveSheet()) {
    TCell C;
    for (int32_t Row = 1; Row <= ScreenRows; ++Row)
      for (int32_t Col = 1; Col <= ScreenCols; ++Col) {
        C.Value = (Row + Col) % 4 == 0 ? TCellValue::FromText("item " + std::to_string(Row))
                                       : TCellValue::FromNumber((Row * 31 + Col * 17) % 100);
        Sheet.SetCell(TCellAddress{Col, Row}, C);
      }
    for (int32_t I = 0; I < RuleCount; ++I) {
      TCellRange Range = AEveryRuleEverywhere ? TCellRange{1, 1, MaxColumns, MaxRows}
                         : I % 2 == 0        ? TCellRange{I + 1, 2, I + 1, 5000}            // one column each
                                             : TCellRange{(I % 7) * 8 + 1, (I % 5) * 20 + 1,  // blocks
                                                          (I % 7) * 8 + 10, (I % 5) * 20 + 30};
      Sheet.ConditionalFormats().AddRule(MakeRule(I, Range));
    }
  }
};

void Resolve(benchmark::State& State, bool AEveryRuleEverywhere) {
  TScreen Screen(AEveryRuleEverywhere);
  const TTabloraStyleSheet* Styles = &Screen.Book.StyleSheet();
  for (auto _ : State) {
    for (int32_t Row = 1; Row <= ScreenRows; ++Row)
      for (int32_t Col = 1; Col <= ScreenCols; ++Col)
        benchmark::DoNotOptimize(Screen.Sheet.ResolveFormat(TCellAddress{Col, Row}, Styles));
  }
  State.counters["cells"] = ScreenRows * ScreenCols;
}

void BM_ConditionalFormat_ResolveScreen(benchmark::State& State) { Resolve(State, false); }
BENCHMARK(BM_ConditionalFormat_ResolveScreen)->Unit(benchmark::kMicrosecond);

void BM_ConditionalFormat_ResolveScreenAllRulesEverywhere(benchmark::State& State) { Resolve(State, true); }
BENCHMARK(BM_ConditionalFormat_ResolveScreenAllRulesEverywhere)->Unit(benchmark::kMicrosecond);

// The same screen without conditional formats, for comparison.
void BM_ConditionalFormat_ResolveScreenNoRules(benchmark::State& State) {
  TScreen Screen(false);
  Screen.Sheet.ConditionalFormats().Clear();
  const TTabloraStyleSheet* Styles = &Screen.Book.StyleSheet();
  for (auto _ : State) {
    for (int32_t Row = 1; Row <= ScreenRows; ++Row)
      for (int32_t Col = 1; Col <= ScreenCols; ++Col)
        benchmark::DoNotOptimize(Screen.Sheet.ResolveFormat(TCellAddress{Col, Row}, Styles));
  }
}
BENCHMARK(BM_ConditionalFormat_ResolveScreenNoRules)->Unit(benchmark::kMicrosecond);

}  // namespace
