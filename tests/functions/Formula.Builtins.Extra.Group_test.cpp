// GROUPBY and PIVOTBY through formulas in a sheet: the function argument,
// headers, totals, sorting and the filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.h"
#include "core/model/Spill.h"
#include "tests/support/FormulaCases.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;

using TCase = TFormulaCase;

class TGroupingTest : public TFormulaCasesTest {
 protected:
  TGroupingTest() { FDefaultRef = "H1"; }
  // A1:C6: a header row (Region, Item, Sales), then
  // (East, x, 10) (West, y, 20) (east, y, 5) (West, x, 7) (North, x, 1).
  void SetUp() override {
    const char* Rows[][3] = {{"Region", "Item", "Sales"}, {"East", "x", "10"}, {"West", "y", "20"},
                             {"east", "y", "5"},          {"West", "x", "7"},  {"North", "x", "1"}};
    for (int32_t R = 0; R < 6; ++R)
      for (int32_t C = 0; C < 3; ++C) Set(ColToLetters(C + 1) + std::to_string(R + 1), Rows[R][C]);
  }
};

TEST_F(TGroupingTest, GroupBy) {
  RunCases({
      {"=GROUPBY({\"a\";\"b\";\"a\"},{1;2;3},SUM,0,0)", "2x2: t:a n:4 / t:b n:2"},
      {"=GROUPBY({\"a\";\"b\";\"a\"},{1;2;3},AVERAGE,0,0)", "2x2: t:a n:2 / t:b n:2"},
      {"=GROUPBY({\"a\";\"b\";\"a\"},{1;2;3},SUM)", "3x2: t:a n:4 / t:b n:2 / t:Total n:6"},
      {"=GROUPBY({\"a\";\"b\";\"a\"},{1;2;3},MAX,0,-1)", "3x2: t:Total n:3 / t:a n:3 / t:b n:2"},
      {"=GROUPBY({\"a\";\"b\";\"a\"},{1;2;3},LAMBDA(v,SUM(v)*10),0,0)", "2x2: t:a n:40 / t:b n:20"},
      {"=LET(f,LAMBDA(v,COUNT(v)),GROUPBY({\"a\";\"b\";\"a\"},{1;2;3},f,0,0))", "2x2: t:a n:2 / t:b n:1"},
      // Keys group without regard to case, sorted; headers guessed from the
      // values (a text above a number) and not shown for one level.
      {"=GROUPBY(A1:A6,C1:C6,SUM)", "4x2: t:East n:15 / t:North n:1 / t:West n:27 / t:Total n:43"},
      {"=GROUPBY(A1:A6,C1:C6,SUM,3,0)", "4x2: t:Region t:Sales / t:East n:15 / t:North n:1 / t:West n:27"},
      {"=GROUPBY(A2:A6,C2:C6,SUM,2,0)", "4x2: t:Row Field 1 t:Value 1 / t:East n:15 / t:North n:1 / t:West n:27"},
      {"=GROUPBY(A2:A6,C2:C6,SUM,0,0,-2)", "3x2: t:West n:27 / t:East n:15 / t:North n:1"},
      {"=GROUPBY(A2:A6,C2:C6,SUM,0,0,-1)", "3x2: t:West n:27 / t:North n:1 / t:East n:15"},
      {"=GROUPBY(A2:A6,C2:C6,SUM,0,0,,C2:C6>5)", "2x2: t:East n:10 / t:West n:27"},
      // Two levels: subtotals by default, the keys of each level sorted (the
      // spill shows the empty cells of the subtotal rows as 0).
      {"=GROUPBY(A2:B6,C2:C6,SUM,0)",
       "9x3: t:East t:x n:10 / t:East t:y n:5 / t:East n:0 n:15 / t:North t:x n:1 / t:North n:0 n:1 / "
       "t:West t:x n:7 / t:West t:y n:20 / t:West n:0 n:27 / t:Total n:0 n:43"},
      {"=GROUPBY(A2:B6,C2:C6,SUM,0,-2)",
       "9x3: t:Total n:0 n:43 / t:East n:0 n:15 / t:East t:x n:10 / t:East t:y n:5 / t:North n:0 n:1 / "
       "t:North t:x n:1 / t:West n:0 n:27 / t:West t:x n:7 / t:West t:y n:20"},
      // A table of key columns: each combination is a group of its own.
      {"=GROUPBY(A2:B6,C2:C6,SUM,0,1,,,1)",
       "6x3: t:East t:x n:10 / t:east t:y n:5 / t:North t:x n:1 / t:West t:x n:7 / t:West t:y n:20 / t:Total n:0 n:43"},
      {"=GROUPBY(A2:A6,C2:C6,SUM,0,0,3)", "e:#VALUE!"},
      {"=GROUPBY(A2:A6,C2:C5,SUM)", "e:#VALUE!"},
      {"=GROUPBY(A2:A6,C2:C6,1/0)", "e:#DIV/0!"},
      {"=GROUPBY(A2:A6,C2:C6,SUM,0,0,,FALSE)", "e:#VALUE!"},
  });
}

TEST_F(TGroupingTest, PivotBy) {
  RunCases({
      {"=PIVOTBY(A2:A6,B2:B6,C2:C6,SUM)",
       "5x4: n:0 t:x t:y t:Total / t:East n:10 n:5 n:15 / t:North n:1 n:0 n:1 / t:West n:7 n:20 n:27 / "
       "t:Total n:18 n:25 n:43"},
      {"=PIVOTBY(A2:A6,B2:B6,C2:C6,COUNT,0,0,-1,0)", "4x3: n:0 t:x t:y / t:West n:1 n:1 / t:North n:1 n:0 / t:East n:1 n:1"},
  });
}

// Sums through EvaluateFunction, standing for the evaluator.
class TSumCaller : public ILambdaCaller {
 public:
  TFormulaArg CallLambdaValue(const TFormulaArg&, std::span<const TFormulaArg> Args, int32_t) override {
    return TFormulaArg::FromScalar(EvaluateFunction("SUM", Args, {}));
  }
};

TEST(GroupingRoutineTest, EmptyCellsStayEmpty) {
  TSumCaller Caller;
  TFormulaContext Context;
  Context.Lambdas = &Caller;
  const TFormulaArg Fn = Lambda();
  const std::vector<TFormulaArg> Args{Column({T("r1"), T("r1"), T("r2")}), Column({T("c1"), T("c2"), T("c1")}),
                                      Column({N(1), N(2), N(3)}), Fn, S(N(0)), S(N(0)), S(Blank()), S(N(0))};
  EXPECT_EQ(Show(EvalPivotBy(Args, Context)), "3x3: empty t:c1 t:c2 / t:r1 n:1 n:2 / t:r2 n:3 empty");
  // Without an evaluator no lambda can be called.
  EXPECT_EQ(Show(EvalGroupBy(std::vector<TFormulaArg>{Args[0], Args[2], Fn, S(N(0)), S(N(0))}, {})),
            "2x2: t:r1 e:#VALUE! / t:r2 e:#VALUE!");
}

}  // namespace
}  // namespace Tablora
