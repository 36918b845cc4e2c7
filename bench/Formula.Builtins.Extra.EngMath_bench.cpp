// The engineering and mathematics families at sheet scale: full
// recalculations of 100,000 cells of ROMAN, ARABIC and CONVERT(A1,"mi","km"),
// and BESSELJ over 100,000 values for the orders 0 to 20.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/FullRecalc.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/functions/Formula.Builtins.Extra.Engineering.Internal.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

constexpr int32_t Rows = 100000;

void Put(TWorksheet& Sheet, int32_t Col, int32_t Row, TCellValue Value) {
  TCell C;
  C.Value = std::move(Value);
  Sheet.SetCell(TCellAddress{Col, Row}, C);
}

struct TBook {
  std::unique_ptr<TWorkbook> Book = std::make_unique<TWorkbook>();
  std::unique_ptr<TFormulaEvaluator> Evaluator = std::make_unique<TFormulaEvaluator>(Book.get());
  TWorksheet& Sheet() { return *Book->ActiveSheet(); }
};

// Column B holds the formula of each row over column A.
void RunRecalc(benchmark::State& State, TCellValue (*Input)(int32_t), const std::string& Before,
               const std::string& After) {
  TBook B;
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    Put(B.Sheet(), 1, Row, Input(Row));
    Put(B.Sheet(), 2, Row, TCellValue::FromFormula(Before + "A" + std::to_string(Row) + After));
  }
  B.Evaluator->RecalculateAll();
  for (auto _ : State) RecalculateFull(*B.Evaluator);
  State.counters["cells"] = Rows;
}

TCellValue Year(int32_t Row) { return TCellValue::FromNumber(1 + Row % 3999); }
TCellValue Numeral(int32_t Row) {
  static const char* Numerals[] = {"MCMXCIX", "MMXXIV", "CDXLIV", "LXXVII", "MMMCMXCIX", "IX", "DCCCLXXXVIII"};
  return TCellValue::FromText(Numerals[Row % 7]);
}
TCellValue Miles(int32_t Row) { return TCellValue::FromNumber(Row * 0.25); }

void BM_RecalcRoman(benchmark::State& State) { RunRecalc(State, Year, "=ROMAN(", ")"); }
void BM_RecalcArabic(benchmark::State& State) { RunRecalc(State, Numeral, "=ARABIC(", ")"); }
void BM_RecalcConvertMilesToKm(benchmark::State& State) { RunRecalc(State, Miles, "=CONVERT(", ",\"mi\",\"km\")"); }
BENCHMARK(BM_RecalcRoman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalcArabic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalcConvertMilesToKm)->Unit(benchmark::kMillisecond);

// 100,000 values of x in 0 .. 50, each order 0 to 20 in turn.
void BM_BesselJOrders0To20(benchmark::State& State) {
  std::vector<TFormulaArg> X, N;
  for (int32_t I = 0; I < Rows; ++I) {
    X.push_back(TFormulaArg::FromScalar(TCellValue::FromNumber(I * 0.0005)));
    N.push_back(TFormulaArg::FromScalar(TCellValue::FromNumber(I % 21)));
  }
  for (auto _ : State) {
    double Total = 0.0;
    for (int32_t I = 0; I < Rows; ++I) {
      const TFormulaArg Args[] = {X[I], N[I]};
      Total += EvalBesselJ(Args).Number;
    }
    benchmark::DoNotOptimize(Total);
  }
  State.counters["values"] = Rows;
}
BENCHMARK(BM_BesselJOrders0To20)->Unit(benchmark::kMillisecond);

}  // namespace
