// SPARKLINE through formulas: the record it leaves in its cell, the options,
// and what stays of the cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/functions/Formula.Builtins.Extra.Sparkline.Internal.h"
#include "tests/support/FormulaCases.h"

namespace Tablora {
namespace {

using namespace TestSupport;
using K = TSparklineKind;

constexpr uint32_t Default = 6108699;

class SparklineTest : public TFormulaCasesTest {
 protected:
  void SetUp() override {
    for (int I = 1; I <= 4; ++I) Set("A" + std::to_string(I), double(I));
    Set("B1", -5.0), Set("B2", 2.0);
    Set("C1", 0.0), Set("C2", 0.0);
    Set("D1", 1.0), Set("D3", 3.0);  // D2 empty
    Set("E1", " CHARTTYPE "), Set("F1", "winloss"), Set("E2", "max"), Set("F2", "8");
  }
  TSparklineData Spark(const char* Ref) { return Sheet().GetCell(At(Ref)).Sparkline(); }
};

TEST_F(SparklineTest, RecordsAndOptions) {
  struct TCase {
    const char* Formula;
    TSparklineData Expected;
  };
  const TCase Cases[] = {
      {"=SPARKLINE(A1:A4)", {K::spkLine, 4, 4, Default, {1, 2, 3, 4}}},
      {"=SPARKLINE(A1:A4,{\"charttype\",\"bar\";\"max\",10})", {K::spkBar, 4, 10, Default, {1, 2, 3, 4}}},
      {"=SPARKLINE(A1:A4,{\"charttype\",\"column\",\"color1\",\"#F00\"})", {K::spkColumn, 4, 4, 255, {1, 2, 3, 4}}},
      {"=SPARKLINE(A1:A2,{\"color1\",\"#1a2B3c\"})", {K::spkLine, 2, 2, 0x3C2B1A, {1, 2}}},
      {"=SPARKLINE(A1:A2,{\"color1\",\"red\"})", {K::spkLine, 2, 2, Default, {1, 2}}},
      {"=SPARKLINE(A1:A2,{\"color1\",\"#12345\"})", {K::spkLine, 2, 2, Default, {1, 2}}},
      {"=SPARKLINE(A1:A2,{\"charttype\",\"pie\",\"max\",\"x\"})", {K::spkLine, 2, 2, Default, {1, 2}}},
      {"=SPARKLINE(A1:A2,{\"max\",-3})", {K::spkLine, 2, 2, Default, {1, 2}}},
      {"=SPARKLINE(A1:A2,{\"charttype\",\"bar\",\"max\"})", {K::spkBar, 2, 2, Default, {1, 2}}},  // no value
      {"=SPARKLINE(A1:A2,E1:F2)", {K::spkWinLoss, 2, 8, Default, {1, 2}}},
      {"=SPARKLINE(A1:A2,\"charttype\")", {K::spkLine, 2, 2, Default, {1, 2}}},  // options must be a block
      {"=SPARKLINE(B1:B2)", {K::spkLine, 2, 5, Default, {-5, 2}}},
      {"=SPARKLINE(C1:C2)", {K::spkLine, 0, 1, Default, {0, 0}}},
      {"=SPARKLINE(D1:D3)", {K::spkLine, 3, 3, Default, {1, 0, 3}}},
      {"=SPARKLINE({1,\"x\",TRUE,\"2\"})", {K::spkLine, 2, 2, Default, {1, 1, 2}}},
      {"=SPARKLINE(5)", {K::spkLine, 5, 5, Default, {5}}},
      {"=SPARKLINE(\"x\")", {}},
      {"=SPARKLINE(F1:F1)", {}},
      {"=SPARKLINE(A1:A1048576)", {}},  // more cells than any array: nothing drawn
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Formula);
    Set("H1", C.Formula);
    Recalc();
    const TSparklineData Got = Spark("H1");
    // Only the chart shows; a formula that drew none shows 0 as any empty result does.
    EXPECT_EQ(Show(Value("H1")), Got.Kind == K::spkNone ? "n:0" : "empty");
    EXPECT_EQ(Got.Kind, C.Expected.Kind);
    if (C.Expected.Kind == K::spkNone) continue;
    EXPECT_EQ(Got.Value, C.Expected.Value);
    EXPECT_EQ(Got.MaxVal, C.Expected.MaxVal);
    EXPECT_EQ(Got.Color, C.Expected.Color);
    EXPECT_EQ(Got.Values, C.Expected.Values);
  }
  RunCases({{"=SPARKLINE()", "e:#VALUE!"}, {"=SPARKLINE(1/0)", "e:#DIV/0!"}, {"=SPARKLINE(A1:A4,NA())", "e:#N/A"}});
}

TEST_F(SparklineTest, TheCellKeepsItsValueFormulaAndFormat) {
  Set("H1", "=SPARKLINE(A1:A4)");
  TCell Cell = Sheet().GetCell(At("H1"));
  Cell.StyleIndex = 3;
  Sheet().SetCell(At("H1"), Cell);
  Recalc();
  Cell = Sheet().GetCell(At("H1"));
  EXPECT_EQ(Cell.Value.Formula, "=SPARKLINE(A1:A4)");
  EXPECT_EQ(Cell.StyleIndex, 3);
  EXPECT_EQ(Cell.Sparkline().Values, (std::vector<double>{1, 2, 3, 4}));

  // Each evaluation draws again; data without numbers leaves no chart.
  Set("A4", 9.0);
  Recalc();
  EXPECT_EQ(Spark("H1").Value, 9);
  for (const char* Ref : {"A1", "A2", "A3", "A4"}) Set(Ref, "n/a");
  Recalc();
  EXPECT_EQ(Spark("H1").Kind, K::spkNone);
  EXPECT_EQ(Sheet().GetCell(At("H1")).StyleIndex, 3);

  // Evaluated outside a cell, or with a plain cell as the position, nothing is stored.
  EXPECT_EQ(Show(Evaluator.Evaluate("=SPARKLINE(B1:B2)", 0)), "empty");
  TFormulaContext Context;
  Context.Sheet = &Sheet();
  Context.EvalCol = 2, Context.EvalRow = 1;  // B1 holds -5
  const TFormulaArg Data = TFormulaArg::FromScalar(TCellValue::FromNumber(3));
  EXPECT_EQ(Show(EvalSparkline({&Data, 1}, Context)), "empty");
  EXPECT_EQ(Spark("B1").Kind, K::spkNone);
}

TEST(SparklineColorTest, Texts) {
  const std::pair<const char*, uint32_t> Cases[] = {
      {"#F00", 255}, {"00ff00", 0x00FF00}, {"  #0000FF ", 0xFF0000}, {"#abc", 0xCCBBAA},
      {"", Default}, {"#", Default},       {"#GG0000", Default},     {"#+F0000", Default},
  };
  for (const auto& [Text, Expected] : Cases) EXPECT_EQ(ParseSparklineColor(Text), Expected) << Text;
}

}  // namespace
}  // namespace Tablora
