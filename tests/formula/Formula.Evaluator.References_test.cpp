// References as values: INDIRECT, OFFSET, INDEX, CHOOSE and LET giving
// references, the reference operators (":", intersection, union), spill
// references, whole columns and rows that keep their size, and the
// recalculation of cells whose computed references move.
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

class TReferencesTest : public TSheetFixture {
 protected:
  // A1:A5 = 1..5, B1:B9 = 10, 20 ... 90, C1:C9 = 100, 200 ... 900;
  // Sheet2!A1:A5 = 7, 8, 9, 10, 11.
  void SetUp() override {
    for (int32_t I = 1; I <= 9; ++I) {
      if (I <= 5) Set("A" + std::to_string(I), static_cast<double>(I));
      Set("B" + std::to_string(I), 10.0 * I);
      Set("C" + std::to_string(I), 100.0 * I);
    }
    TWorksheet* Second = Book.AddSheet("Sheet2");
    for (int32_t I = 1; I <= 5; ++I) {
      TCell C;
      C.Value = TCellValue::FromNumber(6.0 + I);
      Second->SetCell(TCellAddress{1, I}, C);
    }
  }

  std::string Result(std::string_view Ref, std::string_view Formula) {
    Set(Ref, Formula);
    Recalc();
    const TCellAddress Anchor = At(Ref);
    TSpillRange Spill;
    std::string Out;
    if (!Sheet().Spills().TryGetSpill(Anchor.Col, Anchor.Row, Spill)) {
      Out = Show(Value(Ref));
    } else {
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

TEST_F(TReferencesTest, FunctionsReturnReferences) {
  RunCases("H20", {
                      {"=ROW(INDIRECT(\"B5\"))", "n:5"},
                      {"=COLUMN(INDIRECT(\"C2\"))", "n:3"},
                      {"=SUM(A1:OFFSET(A1,4,0))", "n:15"},
                      {"=SUM(INDEX(A1:C9,0,2))", "n:450"},
                      {"=SUM(INDEX(A1:C9,2,0))", "n:222"},
                      {"=COLUMNS(OFFSET(A1,0,0,1,3))", "n:3"},
                      {"=ROWS(OFFSET(A1,0,0,4,1))", "n:4"},
                      {"=SUM(OFFSET(A1,1,1,2,2))", "n:550"},
                      {"=ISREF(INDIRECT(\"A1\"))", "b:TRUE"},
                      {"=ISREF(A1:B2)", "b:TRUE"},
                      {"=ISREF(1)", "b:FALSE"},
                      {"=ISREF(INDIRECT(\"\"))", "b:FALSE"},
                      {"=INDIRECT(\"Sheet2!A1:A5\")", "5x1: n:7 / n:8 / n:9 / n:10 / n:11"},
                      {"=SUM(INDIRECT(\"A1:A3\"))", "n:6"},
                      {"=INDIRECT(\"$B$2\")", "n:20"},
                      {"=SUM(INDIRECT(\"B:B\"))", "n:450"},
                      {"=ROWS(INDIRECT(\"B:B\"))", "n:1048576"},
                      {"=OFFSET(A1,-1,0)", "e:#REF!"},
                      {"=INDIRECT(\"\")", "e:#REF!"},
                      {"=INDIRECT(\"A0\")", "e:#REF!"},
                      {"=INDIRECT(\"NoSuchSheet!A1\")", "e:#REF!"},
                      {"=ROW(INDEX(A1:C9,4,2))", "n:4"},
                      {"=SUM(IF(TRUE,A1:A3,B1:B3))", "n:6"},
                      {"=ROWS(CHOOSE(2,A1:A2,B1:B7))", "n:7"},
                      {"=LET(r,B2:B4,ROWS(r)+SUM(r))", "n:93"},
                      {"=ROW(1)", "e:#VALUE!"},
                  });
}

TEST_F(TReferencesTest, ReferenceOperators) {
  RunCases("H20", {
                      {"=SUM(INDIRECT(\"A1\"):INDIRECT(\"A5\"))", "n:15"},
                      {"=SUM(A1:INDEX(A:A,5))", "n:15"},
                      {"=SUM(CHOOSE(1,A1,A2):CHOOSE(2,A4,A5))", "n:15"},
                      {"=ROWS(A2:OFFSET(A2,3,1))", "n:4"},
                      {"=SUM(A1:A3 B2:C2)", "e:#NULL!"},
                      {"=SUM(B1:B3 A2:C2)", "n:20"},
                      {"=SUM(A1:A3 C1:C3)", "e:#NULL!"},
                      {"=AREAS((A1,B2))", "n:2"},
                      {"=AREAS(A1:C3)", "n:1"},
                      {"=AREAS((A1:A3,C1:C3,B2))", "n:3"},
                      {"=SUM((A1:A3,C1:C3))", "n:606"},
                      {"=COUNT((A1:A3,C1:C3))", "n:6"},
                      {"=MAX((A1:A3,C1:C3))", "n:300"},
                      {"=INDEX((A1:A3,C1:C3),2,1,2)", "n:200"},
                      {"=SUM(INDEX((A1:A3,C1:C3),0,1,1))", "n:6"},
                      {"=ROWS((A1:A3,C1:C3))", "e:#REF!"},
                  });
}

TEST_F(TReferencesTest, IntersectionOfWrittenRanges) {
  // A1:A3 B2:C2 do not meet; B1:C3 B2:C2 is B2:C2.
  EXPECT_EQ(Result("H20", "=SUM(B1:C3 B2:C2)"), "n:220");
  EXPECT_EQ(Result("H20", "=B1:B9 A2:C2"), "n:20");
}

TEST_F(TReferencesTest, SpillReferences) {
  Set("E1", "=SEQUENCE(3)");
  Recalc();
  RunCases("H20", {
                      {"=E1#", "3x1: n:1 / n:2 / n:3"},
                      {"=ROWS(E1#)", "n:3"},
                      {"=SUM(E1#)", "n:6"},
                      {"=SUM(_xlfn.ANCHORARRAY(E1))", "n:6"},
                      {"=A1#", "e:#REF!"},
                      {"=SUM(F1#)", "e:#REF!"},
                  });
  // The spill range follows the anchor's result.
  Set("G1", "=ROWS(E1#)");
  Set("E1", "=SEQUENCE(5)");
  Recalc();
  EXPECT_EQ(Show(Value("G1")), "n:5");
}

TEST_F(TReferencesTest, WholeColumnsAndRowsKeepTheirSize) {
  RunCases("H20", {
                      {"=ROWS(C:C)", "n:1048576"},
                      {"=COLUMNS(1:1)", "n:16384"},
                      {"=ROWS(A:B)*COLUMNS(A:B)", "n:2097152"},
                      {"=INDEX(A:A,1048576)", "n:0"},
                      {"=INDEX(A:A,1048577)", "e:#REF!"},
                      {"=INDEX(A:A,3)", "n:3"},
                      {"=COUNTBLANK(A:A)", "n:1048571"},
                      {"=COUNTIF(1:1,\"<>x\")", "n:16384"},
                      {"=COUNTIF(A:A,\"\")", "n:1048571"},
                      {"=ROWS(INDEX(A:C,0,2))", "n:1048576"},
                  });
}

TEST_F(TReferencesTest, LambdaCalledWhereWritten) {
  RunCases("H20", {
                      {"=LAMBDA(x,x+1)(5)", "n:6"},
                      {"=LET(f,LAMBDA(x,x*2),f(4))", "n:8"},
                      {"=LAMBDA(x,y,IF(ISOMITTED(y),x,x+y))(5,)", "n:5"},
                  });
}

TEST_F(TReferencesTest, DependenciesFollowComputedReferences) {
  Set("E1", "B2");
  Set("F1", "=INDIRECT(E1)*2");
  Set("F2", "=SUM(OFFSET(A1,0,0,E2,1))");
  Set("E2", 2.0);
  Recalc();
  EXPECT_EQ(Show(Value("F1")), "n:40");
  EXPECT_EQ(Show(Value("F2")), "n:3");
  // The target moves, then the new target changes.
  Set("E1", "C3");
  Evaluator.NotifyCellChanged(0, 5, 1);
  EXPECT_EQ(Show(Value("F1")), "n:600");
  Set("C3", 1.0);
  Evaluator.NotifyCellChanged(0, 3, 3);
  EXPECT_EQ(Show(Value("F1")), "n:2");
  Set("E2", 3.0);
  Evaluator.NotifyCellChanged(0, 5, 2);
  Set("A3", 30.0);
  Evaluator.NotifyCellChanged(0, 1, 3);
  EXPECT_EQ(Show(Value("F2")), "n:33");
  // A range between computed ends covers cells neither end names.
  Set("F3", "=SUM(CHOOSE(1,A1,A2):CHOOSE(2,A4,A5))");
  Recalc();
  Set("A3", 3.0);
  Evaluator.NotifyCellChanged(0, 1, 3);
  EXPECT_EQ(Show(Value("F3")), "n:15");
}

}  // namespace
}  // namespace Tablora
