// Tokenizing and parsing a million typical formulas of about 40 characters:
// references, ranges, sheet-qualified and structured references, nested
// calls and text literals.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/formula/Formula.Parser.h"
#include "core/formula/Formula.Tokenizer.h"

namespace {

const std::vector<std::string>& Formulas() {
  static const std::vector<std::string> Typical = {
      "=SUM(A1:B10)+IF(C3>0,\"yes\",\"no\")&D4",
      "=VLOOKUP($A2,Sheet2!$A$1:$D$500,3,FALSE)",
      "=IFERROR(INDEX(B:B,MATCH(E2,A:A,0)),\"\")",
      "=ROUND(AVERAGE(C2:C40)*1.05,2)-MAX(D1,D2)",
      "='My Sheet'!B7*(1+Rates[Tax])/12+F$3",
      "=CONCAT(\"Total: \",TEXT(SUM(F2:F99),\"0.0\"))",
      "=AND(A1>=10,OR(B1=\"x\",C1<>5),NOT(D1))",
      "=SUMIFS(Sales[Amount],Sales[Region],\"West\")",
  };
  return Typical;
}

constexpr int FormulasPerIteration = 1000000;

void BM_FormulaParser_TokenizeAndParse(benchmark::State& State) {
  const auto& List = Formulas();
  for (auto _ : State) {
    for (int I = 0; I < FormulasPerIteration; ++I) {
      auto Tree = Tablora::TFormulaParser::Parse(List[I % List.size()]);
      benchmark::DoNotOptimize(Tree.get());
    }
  }
  State.SetItemsProcessed(State.iterations() * FormulasPerIteration);
}
BENCHMARK(BM_FormulaParser_TokenizeAndParse)->Unit(benchmark::kMillisecond);

void BM_FormulaParser_TokenizeOnly(benchmark::State& State) {
  const auto& List = Formulas();
  Tablora::TFormulaTokenizer Tokenizer;
  for (auto _ : State) {
    for (int I = 0; I < FormulasPerIteration; ++I) {
      Tokenizer.SetFormula(List[I % List.size()]);
      while (Tokenizer.NextToken().Kind != Tablora::TFormulaTokenKind::ftEnd) {
      }
    }
  }
  State.SetItemsProcessed(State.iterations() * FormulasPerIteration);
}
BENCHMARK(BM_FormulaParser_TokenizeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
