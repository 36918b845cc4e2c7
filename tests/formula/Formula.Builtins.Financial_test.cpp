// Financial functions, through the dispatch by name. Reference figures are
// the closed forms evaluated independently (and root searches by bisection).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "core/formula/Formula.Builtins.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;
using enum TCellErrorCode;

struct TCase {
  const char* Name;
  std::vector<TFormulaArg> Args;
  std::variant<double, TCellErrorCode> Expected;
};

void RunCases(const std::vector<TCase>& Cases) {
  for (const TCase& C : Cases) {
    SCOPED_TRACE(CallText(C.Name, C.Args));
    TCellValue V = EvaluateFunction(C.Name, C.Args, {});
    if (const double* Number = std::get_if<double>(&C.Expected)) {
      ASSERT_EQ(V.Kind, TCellValueKind::cvkNumber) << Show(V);
      EXPECT_NEAR(V.Number, *Number, 1e-9 * std::max(1.0, std::fabs(*Number)));
    } else {
      EXPECT_EQ(Show(V), Show(E(std::get<TCellErrorCode>(C.Expected))));
    }
  }
}

TEST(FinancialTest, Annuities) {
  RunCases({
      {"PMT", {S(N(0)), S(N(10)), S(N(1000))}, -100.0},
      {"PMT", {S(N(0.08 / 12)), S(N(10)), S(N(10000))}, -1037.0320893591636},
      {"PMT", {S(N(0.08 / 12)), S(N(10)), S(N(10000)), S(N(0)), S(N(1))}, -1030.1643271779772},
      // Any type but 0 means payments at the beginning of the period.
      {"PMT", {S(N(0.08 / 12)), S(N(10)), S(N(10000)), S(N(0)), S(N(2))}, -1030.1643271779772},
      {"PMT", {S(N(0)), S(N(0)), S(N(1000))}, ceNum},
      {"PMT", {S(N(0.1)), S(T("x")), S(N(1000))}, ceValue},
      {"PMT", {S(N(0.1)), S(N(10)), S(N(1000)), S(E(ceNA))}, ceNA},
      {"PMT", {S(N(0.1)), S(N(10))}, ceValue},
      {"FV", {S(N(0)), S(N(10)), S(N(-100))}, 1000.0},
      {"FV", {S(N(0.06 / 12)), S(N(10)), S(N(-200)), S(N(-500)), S(N(1))}, 2581.4033740601362},
      {"FV", {S(N(0.005)), S(N(10)), S(N(-200)), S(T("abc"))}, ceValue},
      {"FV", {S(N(1e-13)), S(N(10)), S(N(-100)), Ref(Blank(), 1, 1)}, 1000.0},
      {"PV", {S(N(0)), S(N(10)), S(N(-100))}, 1000.0},
      {"PV", {S(N(0.08 / 12)), S(N(240)), S(N(500)), S(N(0)), S(N(0))}, -59777.14585118777},
      {"PV", {S(E(ceDiv0)), S(N(10)), S(N(-100))}, ceDiv0},
      {"NPER", {S(N(0)), S(N(0)), S(N(1000))}, ceDiv0},
      {"NPER", {S(N(0)), S(N(-100)), S(N(1000))}, 10.0},
      {"NPER", {S(N(0.01)), S(N(-100)), S(N(-1000)), S(N(10000)), S(N(1))}, 59.67386567429457},
      {"NPER", {S(N(0.1)), S(N(100)), S(N(1000))}, -7.272540897341713},
      {"NPER", {S(N(0.1)), S(N(-10)), S(N(1000))}, ceNum},
      {"FV", {S(N(10)), S(N(1000)), S(N(-1))}, ceNum},
  });
}

TEST(FinancialTest, NetPresentValue) {
  RunCases({
      {"NPV", {S(N(0.1)), S(N(-10000)), S(N(3000)), S(N(4200)), S(N(6800))}, 1188.4434123352216},
      {"NPV", {S(N(0.1)), Column({N(-10000), N(3000)}), RowOf({N(4200), N(6800)})}, 1188.4434123352216},
      // Blocks give their numbers only: an empty cell takes no period.
      {"NPV", {S(N(0.1)), Column({N(100), Blank(), N(100)})}, 173.55371900826447},
      {"NPV", {S(N(0.1)), Column({N(100), T("x"), B(true), N(1)})}, 91.73553719008264},
      {"NPV", {S(N(0.1)), S(N(100)), S(B(true))}, 91.73553719008264},
      {"NPV", {S(N(0.1)), Column({N(100), E(ceDiv0)})}, ceDiv0},
      {"NPV", {S(N(0.1)), S(T("abc"))}, ceValue},
      {"NPV", {S(N(0.1))}, ceValue},
      {"NPV", {S(N(-1)), S(N(5))}, ceDiv0},
  });
}

// Flows that cancel give 0 exactly, as Excel shows them, not a rounding
// residue; a small value that is no residue stays.
TEST(FinancialTest, FlowsThatCancel) {
  struct TExact {
    const char* Name;
    std::vector<TFormulaArg> Args;
    double Expected;
  };
  for (const TExact& C : std::vector<TExact>{
           {"NPV", {S(N(0.1)), S(N(1.1)), S(N(-1.21))}, 0.0},
           {"NPV", {S(N(0.05)), Column({N(100), N(-105)})}, 0.0},
           {"NPV", {S(N(0.07)), Column({N(1e6), N(-1.07e6)})}, 0.0},
           {"NPV", {S(N(0)), S(N(1)), S(N(-0.999999999999))}, 1.0 - 0.999999999999},
           {"IRR", {Column({N(-100), N(50), N(50)})}, 0.0},
           {"IRR", {Column({N(-1000), N(300), N(300), N(400)})}, 0.0},
       }) {
    SCOPED_TRACE(CallText(C.Name, C.Args));
    const TCellValue V = EvaluateFunction(C.Name, C.Args, {});
    ASSERT_EQ(V.Kind, TCellValueKind::cvkNumber) << Show(V);
    EXPECT_EQ(V.Number, C.Expected);
  }
}

TEST(FinancialTest, RatesByNewtonsMethod) {
  const std::vector<TCellValue> Loan{N(-70000), N(12000), N(15000), N(18000), N(21000)};
  std::vector<TCellValue> Longer = Loan;
  Longer.push_back(N(26000));
  RunCases({
      {"IRR", {Column({N(-100), N(110)})}, 0.1},
      {"IRR", {Column(Loan)}, -0.021244848273410943},
      {"IRR", {Column(Longer)}, 0.0866309480365316},
      {"IRR", {Column(Longer), S(N(0.5))}, 0.0866309480365316},
      // Texts and empty cells are skipped and take no period.
      {"IRR", {Column({N(-100), T("x"), Blank(), N(110)})}, 0.1},
      {"IRR", {Column({N(-10), N(1), N(1), N(1)})}, -0.42441744383163},  // a first step past -100%
      {"IRR", {Column({Blank(), Blank()})}, ceNum},
      {"IRR", {Column({N(100), N(10)})}, ceNum},
      {"IRR", {Column({N(-100), N(50), N(-100)})}, ceNum},  // no rate makes them worth nothing
      {"IRR", {Column({N(-100), E(ceNA), N(110)})}, ceNA},
      {"IRR", {Column({N(-100), N(110)}), S(T("x"))}, ceValue},
      {"IRR", {}, ceValue},
      {"RATE", {S(N(48)), S(N(-200)), S(N(8000))}, 0.007701472488201888},
      {"RATE", {S(N(10)), S(N(-100)), S(N(1000)), S(N(0)), S(N(0)), S(N(0))}, 0.0},
      {"RATE", {S(N(10)), S(N(-100)), S(N(1000))}, 0.0},
      // A guess of 0 starts the search there; it is no answer by itself.
      {"RATE", {S(N(10)), S(N(-110)), S(N(1000)), S(N(0)), S(N(0)), S(N(0))}, 0.0177154269065155},
      {"RATE", {S(N(10)), S(N(100)), S(N(1000))}, ceNum},
      {"RATE", {S(N(10)), S(N(-100))}, ceValue},
      {"RATE", {S(N(10)), S(N(-100)), S(N(1000)), S(E(ceRef))}, ceRef},
  });
}

}  // namespace
}  // namespace Tablora
