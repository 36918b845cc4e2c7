// The criteria test and the criteria functions through the dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/formula/Formula.Builtins.h"
#include "core/platform/Platform.FormatSettings.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;
using enum TCellErrorCode;

struct TCountCase {
  const char* Label;
  TCellValue Criteria;
  std::vector<TCellValue> Cells;
  double Expected;
};

void RunCountIf(const std::vector<TCountCase>& Cases) {
  for (const TCountCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    std::vector<TFormulaArg> Args{Column(C.Cells), S(C.Criteria)};
    EXPECT_EQ(Show(EvaluateFunction("COUNTIF", Args, {})), Show(N(C.Expected)));
  }
}

TEST(CriteriaTest, OperatorsAndEmptyCells) {
  const std::vector<TCellValue> Kinds{N(1), T("a"), Blank(), T(""), E(ceNA)};
  RunCountIf({
      {"<> matches every cell that is not empty", T("<>"), Kinds, 4},
      {"= alone matches empty cells only", T("="), Kinds, 1},
      {"empty text matches empty cells and empty texts", T(""), Kinds, 2},
      {"an empty criteria cell is the number 0", Blank(), {N(1), Blank(), T(""), N(0)}, 1},
      {"0 does not match empty cells", N(0), {Blank(), N(0), T("")}, 1},
      {"<5 does not match empty cells", T("<5"), {Blank(), N(3), T(""), N(5)}, 1},
      {"<>5 matches all but the number 5", T("<>5"), {Blank(), N(5), T("x"), T("5")}, 3},
      {">=5 sees numbers only", T(">=5"), {N(4), N(5), N(6), T("7"), T("abc"), Blank()}, 2},
      {"an ordering without operand matches nothing", T("<"), {T("a"), T(""), Blank(), N(-1)}, 0},
      {">= without operand", T(">="), {T("a"), T(""), Blank()}, 0},
      {">1 skips errors and texts", T(">1"), {N(2), E(ceNA), T("x")}, 1},
      {"=abc ignores case", T("=abc"), {T("ABC"), T("abc"), T("abcd"), N(5)}, 2},
      {"<m compares texts ignoring case",
       T("<m"),
       {T("apple"), T("Mango"), T("Zebra"), T("M"), T("l"), N(5), Blank(), B(false)},
       2},
      {">=M", T(">=M"), {T("apple"), T("mango"), T("M"), N(5)}, 2},
  });
}

TEST(CriteriaTest, Wildcards) {
  RunCountIf({
      {"a*", T("a*"), {T("apple"), T("A"), T("banana"), T("a*"), N(12), Blank()}, 3},
      {"?b", T("?b"), {T("ab"), T("b"), T("abb"), T("Xb"), N(1)}, 2},
      {"~* is a literal star", T("~*"), {T("*"), T("a*"), T("x")}, 1},
      {"* matches any text, the empty one too", T("*"), {T("x"), T(""), Blank(), N(1), B(true)}, 2},
      {"several stars", T("*a*b*"), {T("xaxbx"), T("ba"), T("AB")}, 2},
      {"~? and ~~", T("a~?~~"), {T("a?~"), T("ab~")}, 1},
      {"<>a* is its opposite", T("<>a*"), {T("apple"), Blank(), N(5), T("bee")}, 3},
      {"? is one character", T("?"), {T("é"), T("ab")}, 1},
      {"non-ASCII without regard to case", T("é*"), {T("Étude"), T("etude"), T("élan")}, 2},
      {"orderings know no wildcards", T(">a*"), {T("a*"), T("ab"), T("a")}, 1},
  });
}

TEST(CriteriaTest, NumbersTextsBooleansErrors) {
  RunCountIf({
      {"numeric text criterion", T("5"), {N(5), T("5"), T("5.0"), N(6)}, 3},
      {"number criterion and numeric texts", N(5), {T("5"), N(5), T(" 5 "), T("5x")}, 3},
      {"a fraction is exact", N(1.0 / 3.0), {N(1.0 / 3.0), N(0.333333333333333)}, 1},
      {"TRUE matches booleans only", B(true), {B(true), N(1), T("true")}, 1},
      {"the text TRUE as well", T("tRUe"), {B(true), N(1), T("TRUE")}, 1},
      {"<>FALSE", T("<>FALSE"), {B(false), B(true), T("FALSE"), Blank()}, 3},
      {"1 matches numbers, not TRUE", N(1), {B(true), N(1), T("true")}, 1},
      {"an error criterion matches that error", E(ceNA), {E(ceNA), E(ceDiv0), T("x")}, 1},
      {"an error's text", T("#div/0!"), {E(ceNA), E(ceDiv0), T("#DIV/0!")}, 1},
      {"<>#N/A", T("<>#N/A"), {E(ceNA), E(ceDiv0), N(1)}, 2},
  });
  EXPECT_TRUE(MatchesCriteria(T("B"), T("<C")));
  EXPECT_FALSE(MatchesCriteria(Blank(), T("<C")));
}

TEST(CriteriaTest, RegionalDecimalSeparator) {
  TFormatSettings Settings = FormatSettings();
  Settings.DecimalSeparator = ",";
  TScopedFormatSettings Scope(Settings);
  RunCountIf({
      {">1,5", T(">1,5"), {N(2), N(1), N(1.75), T("1,75")}, 2},
      {"number criterion", N(2.5), {T("2,5"), N(2.5)}, 2},
  });
}

TEST(CriteriaTest, SumIfAverageIfCountIf) {
  const TFormulaArg Keys = Column({N(1), N(2), N(3), N(4)});
  const TFormulaArg Amounts = Column({N(10), N(20), N(30), N(40)});
  RunCalls({
      {"SUMIF", {Keys, S(T(">2"))}, "n:7"},
      {"SUMIF", {Keys, S(T(">2")), Amounts}, "n:70"},
      {"SUMIF", {Keys, S(T(">=1")), Column({N(10), N(20), N(30)})}, "n:60"},
      {"SUMIF", {Keys, S(T(">0")), Column({N(1), T("x"), B(true), Blank()})}, "n:1"},
      {"SUMIF", {Keys, S(T(">2")), Column({N(1), E(ceNA), N(3), N(4)})}, "n:7"},
      {"SUMIF", {Keys, S(T(">2")), Column({N(1), N(2), E(ceDiv0), N(4)})}, "e:#DIV/0!"},
      {"SUMIF", {Column({E(ceNA), N(2)}), S(T(">0")), Column({N(5), N(7)})}, "n:7"},
      // The sum range pairs by row and column from its top-left cell.
      {"SUMIF", {Block(2, 2, {N(1), N(2), N(3), N(4)}), S(T(">0")), Column({N(10), N(30)})}, "n:40"},
      {"SUMIF", {S(N(5)), S(N(5))}, "n:5"},
      {"SUMIF", {S(E(ceRef)), S(N(5))}, "e:#REF!"},
      {"SUMIF", {Keys}, "e:#VALUE!"},
      {"AVERAGEIF", {Keys, S(T(">2"))}, "n:3.5"},
      {"AVERAGEIF", {Keys, S(T(">2")), Amounts}, "n:35"},
      {"AVERAGEIF", {Keys, S(T(">9"))}, "e:#DIV/0!"},
      {"AVERAGEIF", {Keys, S(T(">0")), Column({T("x"), Blank()})}, "e:#DIV/0!"},
      {"AVERAGEIF", {Keys, S(T(">0")), Column({E(ceNum)})}, "e:#NUM!"},
      {"AVERAGEIF", {Keys}, "e:#VALUE!"},
      {"COUNTIF", {Keys}, "e:#VALUE!"},
      {"COUNTIF", {Lambda(), S(N(1))}, "e:#VALUE!"},
      {"COUNTIF", {Keys, Column({T(">1"), T("x")})}, "n:3"},  // the criteria's first value
  });
}

TEST(CriteriaTest, SumIfsCountIfs) {
  // Two columns side by side as one shape: keys 1..4 and regions.
  const TFormulaArg Keys = Block(2, 2, {N(1), N(2), N(3), N(4)});
  const TFormulaArg Regions = Block(2, 2, {T("x"), T("y"), T("X"), T("x")});
  const TFormulaArg Amounts = Block(2, 2, {N(10), N(20), N(30), N(40)});
  RunCalls({
      {"COUNTIFS", {Keys, S(T(">1")), Regions, S(T("x"))}, "n:2"},
      {"COUNTIFS", {Keys, S(T(">1"))}, "n:3"},
      {"COUNTIFS", {Keys, S(T(">1")), Regions, S(T("x")), Amounts, S(T("<40"))}, "n:1"},
      {"COUNTIFS", {Keys, S(T(">1")), Column({T("x"), T("y"), T("x"), T("x")}), S(T("x"))}, "e:#VALUE!"},
      {"COUNTIFS", {Keys, S(T(">1")), Regions}, "e:#VALUE!"},
      {"COUNTIFS", {Keys}, "e:#VALUE!"},
      {"COUNTIFS", {Block(0, 0, {}), S(T("x"))}, "n:0"},
      {"SUMIFS", {Amounts, Keys, S(T(">1")), Regions, S(T("x"))}, "n:70"},
      {"SUMIFS", {Amounts, Regions, S(T("z"))}, "n:0"},
      {"SUMIFS", {Amounts, Column({N(1), N(2), N(3), N(4)}), S(T(">1"))}, "e:#VALUE!"},
      {"SUMIFS", {Amounts, Keys, S(T(">1")), Regions}, "e:#VALUE!"},
      {"SUMIFS", {Amounts, Keys}, "e:#VALUE!"},
      {"SUMIFS", {Block(2, 2, {N(1), E(ceNA), N(3), T("4")}), Keys, S(T("<>2"))}, "n:4"},
      {"SUMIFS", {Block(2, 2, {N(1), E(ceNA), N(3), T("4")}), Keys, S(T(">1"))}, "e:#N/A"},
      {"SUMIFS", {Amounts, Keys, S(E(ceNA))}, "n:0"},
  });
}

// A large block seen again is read through its compact form; every criterion
// must count as the test of each cell does.
TEST(CriteriaTest, CompactBlocksGiveTheSameAnswers) {
  const std::vector<TCellValue> Kinds{N(1),    N(5),    N(-2.5),    T("5"),   T("abc"), T("ABC"),
                                      T(""),   T("a*"), T("Étude"), T("m"),   B(true),  B(false),
                                      Blank(), E(ceNA), E(ceDiv0),  T(" 7 "), N(0),     T("zebra")};
  std::vector<TCellValue> Cells;
  for (size_t I = 0; Cells.size() < 2000; ++I) Cells.push_back(Kinds[(I * 7) % Kinds.size()]);
  const TFormulaArg Range = Column(Cells);
  const TCellValue Criteria[] = {N(5),    T("5"),      T("<>"),  T("="),   T(""),    Blank(),   T(">=5"),
                                 T("<m"), T("=abc"),   T("a*"),  T("?b?"), T("~*"),  T("<>a*"), B(true),
                                 E(ceNA), T("<>#N/A"), T(">-3"), T("é*"),  T("<>5"), N(0),
                                 T("<5"), T("<=-2.5"), T(">5"),  N(-2.5)};
  for (const TCellValue& C : Criteria) {
    SCOPED_TRACE("criteria " + Show(C));
    double Expected = 0;
    for (const TCellValue& V : Cells) Expected += MatchesCriteria(V, C) ? 1 : 0;
    std::vector<TFormulaArg> Args{Range, S(C)};
    size_t Builds = CriteriaCompactBuildCount();
    for (int Call = 0; Call < 3; ++Call)
      EXPECT_EQ(Show(EvaluateFunction("COUNTIF", Args, {})), Show(N(Expected)));
    EXPECT_LE(CriteriaCompactBuildCount(), Builds + 1);
  }
  EXPECT_GE(CriteriaCompactBuildCount(), 1u);
  // Sums read through the compact form too, errors included.
  std::vector<TFormulaArg> SumArgs{Range, Range, S(T("<>x"))};
  for (int Call = 0; Call < 2; ++Call) EXPECT_EQ(Show(EvaluateFunction("SUMIFS", SumArgs, {})), "e:#DIV/0!");
  std::vector<TFormulaArg> Plain{Range, Range, S(T("<>#N/A")), Range, S(T("<>#DIV/0!"))};
  for (int Call = 0; Call < 2; ++Call) {
    double Expected = 0;
    for (const TCellValue& V : Cells)
      if (V.Kind == TCellValueKind::cvkNumber) Expected += V.Number;
    EXPECT_EQ(Show(EvaluateFunction("SUMIFS", Plain, {})), Show(N(Expected)));
  }
}

}  // namespace
}  // namespace Tablora
