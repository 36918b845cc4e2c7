// Plain aggregates, SUBTOTAL, SUMPRODUCT and RANK through the dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formula/Formula.Builtins.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;
using enum TCellErrorCode;

TEST(AggregateTest, PlainAggregates) {
  const TFormulaArg Mixed = Column({N(1), T("2"), B(true), Blank(), N(4)});
  const TFormulaArg Texts = Column({T("a"), T("b")});
  RunCalls({
      {"AVERAGE", {Mixed}, "n:2.5"},
      {"AVERAGE", {Texts}, "e:#DIV/0!"},
      {"AVERAGE", {S(N(1)), S(B(true)), S(T("4"))}, "n:2"},
      {"AVERAGE", {Mixed, Column({E(ceNA)})}, "e:#N/A"},
      {"MIN", {Mixed}, "n:1"},
      {"MAX", {Mixed}, "n:4"},
      {"MIN", {Texts}, "n:0"},
      {"MAX", {Column({N(-3), N(-7)})}, "n:-3"},
      {"MAX", {Mixed, S(T("9"))}, "n:9"},
      {"MIN", {Mixed, S(T("x"))}, "e:#VALUE!"},
      {"MAX", {Column({N(1), E(ceDiv0)})}, "e:#DIV/0!"},
      {"PRODUCT", {Mixed}, "n:4"},
      {"PRODUCT", {Texts}, "n:0"},
      {"PRODUCT", {S(N(1e200)), S(N(1e200))}, "e:#NUM!"},
      {"SUM", {S(N(1e308)), S(N(1e308))}, "e:#NUM!"},
      {"SUM", {Lambda()}, "e:#VALUE!"},
      // Counting looks at kinds: errors are counted or skipped, never the result.
      {"COUNT", {Column({N(1), T("2"), B(true), E(ceNA), Blank()})}, "n:1"},
      {"COUNT", {S(T("2")), S(B(true)), S(T("x")), S(E(ceNA)), Ref(T("3"), 1, 1)}, "n:2"},
      {"COUNTA", {Column({T(""), E(ceNA), Blank(), N(0)}), S(B(false))}, "n:4"},
      {"COUNTBLANK", {Column({Blank(), T(""), T(" "), N(0), E(ceNA)})}, "n:2"},
  });
}

TEST(AggregateTest, Subtotal) {
  const TFormulaArg Values = Column({N(1), T("x"), N(3), Blank()});
  RunCalls({
      {"SUBTOTAL", {S(N(1)), Values}, "n:2"},
      {"SUBTOTAL", {S(N(2)), Values}, "n:2"},
      {"SUBTOTAL", {S(N(3)), Values}, "n:3"},
      {"SUBTOTAL", {S(N(4)), Values}, "n:3"},
      {"SUBTOTAL", {S(N(5)), Values}, "n:1"},
      {"SUBTOTAL", {S(N(6)), Values}, "n:3"},
      {"SUBTOTAL", {S(N(7)), Values}, "n:1.4142135623731"},
      {"SUBTOTAL", {S(N(8)), Values}, "n:1"},
      {"SUBTOTAL", {S(N(9)), Values}, "n:4"},
      {"SUBTOTAL", {S(N(10)), Values}, "n:2"},
      {"SUBTOTAL", {S(N(11)), Values}, "n:1"},
      {"SUBTOTAL", {S(N(109.9)), Values, Column({N(6)})}, "n:10"},
      {"SUBTOTAL", {S(N(107)), Column({N(1)})}, "e:#DIV/0!"},
      {"SUBTOTAL", {S(N(101)), Column({T("x")})}, "e:#DIV/0!"},
      {"SUBTOTAL", {S(N(9)), Column({N(1), E(ceRef)})}, "e:#REF!"},
      {"SUBTOTAL", {S(N(0)), Values}, "e:#VALUE!"},
      {"SUBTOTAL", {S(N(12)), Values}, "e:#VALUE!"},
      {"SUBTOTAL", {S(N(100)), Values}, "e:#VALUE!"},
      {"SUBTOTAL", {S(N(112)), Values}, "e:#VALUE!"},
      {"SUBTOTAL", {S(T("nine")), Values}, "e:#VALUE!"},
      {"SUBTOTAL", {S(E(ceNA)), Values}, "e:#N/A"},
      {"SUBTOTAL", {S(N(9))}, "e:#VALUE!"},
  });
}

TEST(AggregateTest, SumProduct) {
  RunCalls({
      {"SUMPRODUCT", {RowOf({N(1), N(2), N(3)}), RowOf({N(4), N(5), N(6)})}, "n:32"},
      {"SUMPRODUCT", {Block(2, 2, {N(1), N(2), N(3), N(4)}), Block(2, 2, {N(1), N(1), N(2), N(2)})}, "n:17"},
      {"SUMPRODUCT", {RowOf({N(1), N(2), N(3)})}, "n:6"},
      // Arrays of different shapes fail rather than give a partial sum.
      {"SUMPRODUCT", {RowOf({N(1), N(2), N(3)}), RowOf({N(4), N(5)})}, "e:#VALUE!"},
      {"SUMPRODUCT", {RowOf({N(1), N(2), N(3)}), Column({N(1), N(2), N(3)})}, "e:#VALUE!"},
      {"SUMPRODUCT", {RowOf({N(1), N(2)}), S(N(2))}, "e:#VALUE!"},
      {"SUMPRODUCT", {S(N(2)), S(N(3))}, "n:6"},
      // Texts (numeric ones too), blanks and logicals are 0, as in Excel.
      {"SUMPRODUCT", {RowOf({T("2"), Blank(), B(true), N(4)}), RowOf({N(5), N(5), N(5), N(1)})}, "n:4"},
      {"SUMPRODUCT", {RowOf({B(true), B(false), N(2)})}, "n:2"},
      {"SUMPRODUCT", {RowOf({N(1), E(ceNA)}), RowOf({N(1), N(1)})}, "e:#N/A"},
      {"SUMPRODUCT", {}, "e:#VALUE!"},
  });
}

TEST(AggregateTest, Rank) {
  const TFormulaArg List = Column({N(7), N(5), N(5), N(1)});
  RunCalls({
      {"RANK", {S(N(5)), List}, "n:2"},
      {"RANK", {S(N(5)), List, S(N(1))}, "n:2"},
      {"RANK", {S(N(7)), List}, "n:1"},
      {"RANK", {S(N(7)), List, S(N(0.5))}, "n:1"},  // 0.5 truncates to 0: descending
      {"RANK.EQ", {S(N(1)), List, S(N(-1))}, "n:1"},
      {"RANK", {S(N(4)), List}, "e:#N/A"},
      {"RANK", {S(T("5")), List}, "n:2"},
      {"RANK", {S(N(5)), List, S(T("x"))}, "n:2"},
      {"RANK", {S(N(5)), Column({N(5), T("9"), B(true)})}, "n:1"},
      {"RANK", {S(T("x")), List}, "e:#VALUE!"},
      {"RANK", {S(E(ceNum)), List}, "e:#NUM!"},
      {"RANK", {S(N(5)), Column({N(5), E(ceDiv0)})}, "e:#DIV/0!"},
      {"RANK", {S(N(5)), List, S(E(ceNA))}, "e:#N/A"},
      {"RANK", {S(N(5))}, "e:#VALUE!"},
  });
}

class SubtotalSheetTest : public TSheetFixture {
 protected:
  // A2:A6 as the evaluator hands it over: 1, 2, 4, 8 and the result 15 of
  // the subtotal in A6.
  TFormulaArg Values() { return RefBlock(1, 2, 5, 1, {N(1), N(2), N(4), N(8), N(15)}); }
};

TEST_F(SubtotalSheetTest, LeavesOutHiddenRowsAndSubtotals) {
  Set("A2", 1);
  Set("A3", 2);
  Set("A4", 4);
  Set("A5", 8);
  Set("A6", "=subtotal(9,A2:A5)");
  // Rows 3 and 4 hidden, as a filter hides the rows it rejects.
  Sheet().Sizing().SetRowHidden(3, true);
  Sheet().Sizing().SetRowHidden(4, true);
  TFormulaContext Context;
  Context.Workbook = &Book;
  TFormulaContext SheetOnly;
  SheetOnly.Sheet = &Sheet();
  TFormulaArg OtherSheet = Values();
  OtherSheet.OriginSheetIndex = 3;  // no such sheet: nothing to consult
  TFormulaArg NoOrigin = Column({N(1), N(2), N(4), N(8), N(15)});
  struct TSheetCase {
    const char* Label;
    double Function;
    TFormulaArg Arg;
    const TFormulaContext* Context;
    const char* Expected;
  };
  const TSheetCase Cases[] = {
      {"9 counts hidden rows, not the subtotal", 9, Values(), &Context, "n:15"},
      {"109 leaves out hidden rows", 109, Values(), &Context, "n:9"},
      {"102 counts visible numbers", 102, Values(), &Context, "n:2"},
      {"3 counts all but the subtotal", 3, Values(), &Context, "n:4"},
      {"the context's own sheet", 109, Values(), &SheetOnly, "n:9"},
      {"a sheet out of reach", 109, OtherSheet, &Context, "n:30"},
      {"values without a reference", 109, NoOrigin, &Context, "n:30"},
  };
  for (const TSheetCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    std::vector<TFormulaArg> Args{S(N(C.Function)), C.Arg};
    EXPECT_EQ(Show(EvaluateFunction("SUBTOTAL", Args, *C.Context)), C.Expected);
  }
}

TEST_F(SubtotalSheetTest, FunctionsOneToElevenLeaveOutFilteredRows) {
  for (int32_t Row = 2; Row <= 5; ++Row) Set("A" + std::to_string(Row), static_cast<double>(1 << (Row - 2)));
  Set("A1", "Amount");
  Sheet().AutoFilter().Enable(TCellRange::FromA1("A1:A4"));
  Sheet().Sizing().SetRowHidden(3, true);  // filtered out
  Sheet().Sizing().SetRowHidden(5, true);  // hidden by hand, outside the filter
  TFormulaContext Context;
  Context.Workbook = &Book;
  TFormulaArg Arg = Column({N(1), N(2), N(4), N(8)});
  Arg.HasOrigin = true;
  Arg.OriginCol = 1;
  Arg.OriginRow = 2;
  Arg.OriginSheetIndex = 0;
  std::vector<TFormulaArg> Nine{S(N(9)), Arg}, HundredNine{S(N(109)), Arg};
  EXPECT_EQ(Show(EvaluateFunction("SUBTOTAL", Nine, Context)), "n:13");
  EXPECT_EQ(Show(EvaluateFunction("SUBTOTAL", HundredNine, Context)), "n:5");
}

}  // namespace
}  // namespace Tablora
