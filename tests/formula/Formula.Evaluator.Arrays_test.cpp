// Array evaluation: operators element by element with shape broadcasting,
// the lazy functions over arrays, functions lifted over value parameters,
// defined names that stand for ranges, and the size bound of array results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/Spill.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;

struct TCase {
  const char* Formula;
  const char* Expected;  // Show of one value, or "rows x cols: values" of a spill
};

class TArraysTest : public TSheetFixture {
 protected:
  // A1:A4 = 1 2 3 4, B1:B4 = 10 20 0 40, C1 = 100.
  void SetUp() override {
    const double A[] = {1, 2, 3, 4}, B[] = {10, 20, 0, 40};
    for (int32_t I = 0; I < 4; ++I) {
      Set("A" + std::to_string(I + 1), A[I]);
      Set("B" + std::to_string(I + 1), B[I]);
    }
    Set("C1", 100.0);
  }

  // What the cell shows after recalculation: its value, or the whole spilled
  // block anchored there.
  std::string Result(std::string_view Ref, std::string_view Formula) {
    Set(Ref, Formula);
    Recalc();
    const TCellAddress Anchor = At(Ref);
    TSpillRange Spill;
    std::string Out;
    if (!Sheet().Spills().TryGetSpill(Anchor.Col, Anchor.Row, Spill))
      Out = Show(Value(Ref));
    else {
      Out = std::to_string(Spill.EndRow - Spill.AnchorRow + 1) + "x" +
            std::to_string(Spill.EndCol - Spill.AnchorCol + 1) + ":";
      for (int32_t Row = Spill.AnchorRow; Row <= Spill.EndRow; ++Row) {
        if (Row > Spill.AnchorRow) Out += " /";
        for (int32_t Col = Spill.AnchorCol; Col <= Spill.EndCol; ++Col)
          Out += " " + Show(Value(ColToLetters(Col) + std::to_string(Row)));
      }
    }
    Set(Ref, "");
    Recalc();
    return Out;
  }

  void RunCases(std::string_view Ref, const std::vector<TCase>& Cases) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(C.Formula);
      EXPECT_EQ(Result(Ref, C.Formula), C.Expected);
    }
  }
};

TEST_F(TArraysTest, OperatorsElementByElement) {
  RunCases("H10", {
                      {"=A1:A3*2", "3x1: n:2 / n:4 / n:6"},
                      {"=-A1:A2", "2x1: n:-1 / n:-2"},
                      {"=A1:A2%", "2x1: n:0.01 / n:0.02"},
                      {"=A1:A2&\"x\"", "2x1: t:1x / t:2x"},
                      {"=A1:A3>1", "3x1: b:FALSE / b:TRUE / b:TRUE"},
                      {"={1,2,3}+{10;20}", "2x3: n:11 n:12 n:13 / n:21 n:22 n:23"},
                      {"={1,2}*{1;2;3}", "3x2: n:1 n:2 / n:2 n:4 / n:3 n:6"},
                      // The smaller shape leaves #N/A where it has no cells.
                      {"=A1:B2+A1:C1", "2x3: n:2 n:20 e:#N/A / n:3 n:30 e:#N/A"},
                      {"={1,2,3}+{1,2}", "1x3: n:2 n:4 e:#N/A"},
                      {"=A1:A4/B1:B4", "4x1: n:0.1 / n:0.1 / e:#DIV/0! / n:0.1"},
                      {"={1,#N/A}=1", "1x2: b:TRUE e:#N/A"},
                      // A single cell and plain values stay on the scalar path.
                      {"=A1+C1", "n:101"},
                      {"=@A1:A4*2", "e:#VALUE!"},  // row 10 is outside A1:A4
                      {"=@C1:C1*2", "n:200"},
                  });
}

TEST_F(TArraysTest, FunctionsOverArrays) {
  RunCases("H10", {
                      {"=SUMPRODUCT((A1:A3>1)*(B1:B3))", "n:20"},
                      {"=SUMPRODUCT((A1:A4>1)*B1:B4)", "n:60"},
                      {"=SUM(IF(A1:A3>1,1,0))", "n:2"},
                      {"=MAX(IF(A1:A3>1,B1:B3))", "n:20"},
                      {"=IF(A1:A3>1,B1:B3)", "3x1: b:FALSE / n:20 / n:0"},
                      {"=IFERROR(A1:A4/B1:B4,\"n/a\")", "4x1: n:0.1 / n:0.1 / t:n/a / n:0.1"},
                      {"=IFNA({1,#N/A,#DIV/0!},0)", "1x3: n:1 n:0 e:#DIV/0!"},
                      {"=CHOOSE({1,2},A1,B1)", "1x2: n:1 n:10"},
                      {"=SUM(ROW(A1:A3))", "n:6"},
                      {"=ROW(A2:A4)", "3x1: n:2 / n:3 / n:4"},
                      {"=COLUMN(B1:C1)", "1x2: n:2 n:3"},
                      {"=LET(x,{1,2,3},SUM(x*2))", "n:12"},
                      {"=SUM(--({1,2,3}>2))", "n:1"},
                      // A single condition still evaluates only its branch.
                      {"=IF(A1>0,A1:A2,1/0)", "2x1: n:1 / n:2"},
                      {"=IF(C1,\"yes\",1/0)", "t:yes"},
                  });
}

TEST_F(TArraysTest, ResultsBeyondTheBoundAreErrors) {
  // 2,000 x 1,000 cells would be made: refused before anything is built.
  RunCases("H10", {
                      {"=SUM(SEQUENCE(2000)*SEQUENCE(1,1000))", "e:#NUM!"},
                      {"=SUM(IF(SEQUENCE(2000)>SEQUENCE(1,1000),1))", "e:#NUM!"},
                      {"=SUM(SEQUENCE(1000)*SEQUENCE(1,1000))", "n:250500250000"},
                  });
}

}  // namespace
}  // namespace Tablora
