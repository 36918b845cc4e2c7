// The descriptive statistics family through formulas on a sheet, and KURT and
// SKEW against their formulas evaluated exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/formula/Formula.Builtins.h"
#include "tests/support/FormulaCases.h"

namespace Tablora {
namespace {

using namespace TestSupport;

class StatisticsFamilyTest : public TFormulaCasesTest {
 protected:
  // A1:A4 1, 2, empty, 3; B1:B4 1, 2, empty, "x"; C1:C3 1, #DIV/0!, 3;
  // D1:D4 the criteria "a", "b", "a", "a" beside E1:E4 4, 9, empty, 6.
  void SetUp() override {
    Set("A1", "1"), Set("A2", "2"), Set("A4", "3");
    Set("B1", "1"), Set("B2", "2"), Set("B4", "x");
    Set("C1", "1"), Set("C2", "=1/0"), Set("C3", "3");
    Set("D1", "a"), Set("D2", "b"), Set("D3", "a"), Set("D4", "a");
    Set("E1", "4"), Set("E2", "9"), Set("E4", "6");
  }
};

TEST_F(StatisticsFamilyTest, SpreadAndCentre) {
  RunCases({
      {"=STDEV(1,TRUE,3)", "n:1.15470053837925"},
      {"=STDEV(A1:A4)", "n:1"},
      {"=STDEV(C1:C3)", "e:#DIV/0!"},
      {"=STDEV(1,\"x\")", "e:#VALUE!"},
      {"=STDEVA(B1:B4)", "n:1"},
      {"=VARA(1,TRUE,\"2\")", "n:0.333333333333333"},
      {"=AND(STDEV(A1:A4)=SUBTOTAL(7,A1:A4),STDEVP(A1:A4)=SUBTOTAL(8,A1:A4),VAR(A1:A4)=SUBTOTAL(10,A1:A4),"
       "VARP(A1:A4)=SUBTOTAL(11,A1:A4))",
       "b:TRUE"},
      {"=VAR(5)", "e:#DIV/0!"},
      {"=VARP(5)", "n:0"},
      {"=AVERAGEA(B1:B4)", "n:1"},
      {"=AVERAGEA(A10:A12)", "e:#DIV/0!"},
      {"=MINA(B1:B4)", "n:0"},
      {"=MAXA(A10:A12)", "n:0"},
      {"=MEDIAN(3,1,2,10)", "n:2.5"},
      {"=MEDIAN(A10:A12)", "e:#NUM!"},
      {"=MODE(1,2,2,3,3)", "n:2"},
      {"=MODE(1,2,3)", "e:#N/A"},
      {"=MODE.MULT({1,3,2,2,3})", "2x1: n:3 / n:2"},
      {"=GEOMEAN(4,0)", "e:#NUM!"},
      {"=GEOMEAN(2,8)", "n:4"},
      {"=ROUND(GEOMEAN(1E200,1E200,1E200)/1E200,9)", "n:1"},
      {"=HARMEAN(-1,2)", "e:#NUM!"},
      {"=HARMEAN(1,2)", "n:1.33333333333333"},
      {"=DEVSQ(A10:A12)", "n:0"},
      {"=AVEDEV(A10:A12)", "e:#NUM!"},
      {"=AVEDEV(1,2,3,6)", "n:1.5"},
      {"=KURT(1,2,3)", "e:#DIV/0!"},
      {"=KURT(2,2,2,2)", "e:#DIV/0!"},
      {"=SKEW(5,5,5)", "e:#DIV/0!"},
      {"=SKEW.P(1,2)", "e:#DIV/0!"},
      {"=STANDARDIZE(4,2,2)", "n:1"},
      {"=STANDARDIZE(1,2,0)", "e:#NUM!"},
      {"=STANDARDIZE(1,2,-1)", "e:#NUM!"},
  });
}

TEST_F(StatisticsFamilyTest, OrderAndRank) {
  RunCases({
      {"=LARGE({5,1,3},1)", "n:5"},
      {"=LARGE({5,1,3},2.9)", "n:3"},
      {"=SMALL({5,1,3},0)", "e:#NUM!"},
      {"=SMALL(\"3.4\",1)", "n:3.4"},
      {"=SMALL(C1:C3,1)", "e:#DIV/0!"},
      {"=LARGE({5,1,3},{1,3})", "1x2: n:5 n:1"},
      {"=PERCENTILE({1,2,3,4},0.5)", "n:2.5"},
      {"=PERCENTILE.EXC({1,2,3,4},0.2)", "n:1"},
      {"=PERCENTILE.EXC({1,2,3,4},0.1)", "e:#NUM!"},
      {"=PERCENTILE.INC({1,2,3,4},1.1)", "e:#NUM!"},
      {"=QUARTILE({1,2,3,4},4.7)", "n:4"},
      {"=QUARTILE.EXC({1,2,3,4},0)", "e:#NUM!"},
      {"=PERCENTRANK({1,2,3,4},3)", "n:0.666"},
      {"=PERCENTRANK({1,2,3,4},2.5)", "n:0.5"},
      {"=PERCENTRANK({1,2,3,4},10)", "e:#N/A"},
      {"=PERCENTRANK.EXC({1,2,3,4},3)", "n:0.6"},
      {"=PERCENTRANK.INC({1,2,3,4},2.2,1)", "n:0.4"},
      {"=PERCENTRANK.INC({1,2,3,4},2,0)", "e:#NUM!"},
      {"=TRIMMEAN(SEQUENCE(10),0.2)", "n:5.5"},
      {"=TRIMMEAN({1,2},1)", "e:#NUM!"},
      {"=FREQUENCY({1;2;5},{2;4})", "3x1: n:2 / n:0 / n:1"},
      {"=FREQUENCY({1;7;3;12},{10;5})", "3x1: n:1 / n:2 / n:1"},
      {"=FREQUENCY(C1:C3,{2})", "e:#DIV/0!"},
      {"=RANK.AVG(1,{1,2,2,3},1)", "n:1"},
      {"=RANK.AVG(2,{1,2,2,3})", "n:2.5"},
      {"=RANK.AVG(2.5,{1,2,3})", "e:#N/A"},
  });
}

TEST_F(StatisticsFamilyTest, ConditionalStatistics) {
  RunCases({
      {"=AVERAGEIFS(E1:E4,D1:D4,\"a\")", "n:5"},
      {"=MAXIFS(E1:E4,D1:D4,\"a\")", "n:6"},
      {"=MINIFS(E1:E4,D1:D4,\"a\",E1:E4,\">4\")", "n:6"},
      {"=MAXIFS(E1:E4,D1:D4,\"z\")", "n:0"},
      {"=AVERAGEIFS(E1:E4,D1:D4,\"z\")", "e:#DIV/0!"},
      {"=AVERAGEIFS(E1:E4,D1:D4)", "e:#VALUE!"},
      {"=AVERAGEIFS(E1:E4,D1:D3,\"a\")", "e:#VALUE!"},
      {"=MAXIFS(C1:C3,A1:A3,\">1\")", "e:#DIV/0!"},
  });
}

// Integer data, so that the central moments are exact in 128-bit integers.
TEST(StatisticsShapeTest, KurtosisAndSkewnessOfManyValues) {
  std::vector<TCellValue> Cells;
  std::vector<__int128> X;
  for (int64_t I = 1; I <= 1500; ++I) {
    X.push_back((I * I * 7 + I) % 1009);
    Cells.push_back(TCellValue::FromNumber(static_cast<double>(X.back())));
  }
  const __int128 N = static_cast<__int128>(X.size());
  __int128 Sum = 0, D2 = 0, D3 = 0, D4 = 0;
  for (__int128 V : X) Sum += V;
  for (__int128 V : X) {
    const __int128 D = N * V - Sum;  // n times the deviation
    D2 += D * D, D3 += D * D * D, D4 += D * D * D * D;
  }
  const long double n = static_cast<long double>(N);
  const long double S2 = static_cast<long double>(D2);
  const long double Kurt = n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * static_cast<long double>(D4) *
                               (n - 1) * (n - 1) / (S2 * S2) -
                           3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3));
  const long double Skew =
      n / ((n - 1) * (n - 2)) * static_cast<long double>(D3) * std::pow(n - 1, 1.5L) / std::pow(S2, 1.5L);
  const std::vector<TFormulaArg> Args{TFormulaArg::FromRange(Cells, 1500, 1)};
  const TCellValue K = EvaluateFunction("KURT", Args, {}), S = EvaluateFunction("SKEW", Args, {});
  ASSERT_EQ(K.Kind, TCellValueKind::cvkNumber);
  ASSERT_EQ(S.Kind, TCellValueKind::cvkNumber);
  EXPECT_NEAR(K.Number, static_cast<double>(Kurt), 1e-12 * std::abs(static_cast<double>(Kurt)));
  EXPECT_NEAR(S.Number, static_cast<double>(Skew), 1e-12 * std::max(1.0, std::abs(static_cast<double>(Skew))));
}

}  // namespace
}  // namespace Tablora
