// Array evaluation: operators element by element with shape broadcasting,
// the lazy functions over arrays, functions lifted over value parameters,
// defined names that stand for ranges, and the size bound of array results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/Spill.h"
#include "core/platform/Platform.Clock.h"
#include "tests/support/FormulaCases.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;

using TCase = TFormulaCase;

class TArraysTest : public TFormulaCasesTest {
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
                      // Logicals are no factors until made numbers.
                      {"=SUMPRODUCT(A1:A3>1,B1:B3)", "n:0"},
                      {"=SUMPRODUCT(--(A1:A3>1),B1:B3)", "n:20"},
                      {"=SUMPRODUCT(A1:A3>1)", "n:0"},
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

TEST_F(TArraysTest, ValueParametersAreLifted) {
  Set("D1", 1.234);
  Set("D2", 2.345);
  Set("D3", "abc");
  RunCases("H10", {
                      {"=ROUND(D1:D2,1)", "2x1: n:1.2 / n:2.3"},
                      {"=ROUND(D1,{0,1,2})", "1x3: n:1 n:1.2 n:1.23"},
                      {"=DATE({2024,2025},1,1)", "1x2: n:45292 n:45658"},
                      {"=LEN(D1:D3)", "3x1: n:5 / n:5 / n:3"},
                      {"=SUM(LEN(D1:D3))", "n:13"},
                      {"=ISNUMBER(D1:D3)", "3x1: b:TRUE / b:TRUE / b:FALSE"},
                      // An element that is an error is that element's result.
                      {"=ROUND({1.25,#N/A},1)", "1x2: n:1.3 e:#N/A"},
                      {"=ROUND(A1:A2,{0;1;2})", "3x1: n:1 / n:2 / e:#N/A"},
                      // Range and array parameters still take the whole block.
                      {"=COUNTIF(A1:A4,\">1\")", "n:3"},
                      {"=COUNTIF(A1:A4,{1,4})", "1x2: n:1 n:1"},
                      {"=INDEX(A1:B3,0,1)", "3x1: n:1 / n:2 / n:3"},
                      {"=INDEX(A1:B3,2,0)", "1x2: n:2 n:20"},
                      {"=SUM(INDEX(A1:B4,0,2))", "n:70"},
                      {"=INDEX(A1:B3,2,2)", "n:20"},
                  });
}

TEST_F(TArraysTest, NamesThatStandForRangesPassWhole) {
  Book.SetNamedFormula("RNG", "=$A$1:$A$3");
  Book.SetNamedFormula("ONE", "=$C$1");
  RunCases("H10", {
                      {"=SUM(RNG)", "n:6"},
                      {"=ROWS(RNG)", "n:3"},
                      {"=RNG*2", "3x1: n:2 / n:4 / n:6"},
                      {"=SUMPRODUCT(RNG,B1:B3)", "n:50"},
                      {"=ONE+1", "n:101"},
                  });
}

// Ranges of plain values are read as compact blocks of numbers; the element
// operators over them follow the rules of the scalar operators for every kind
// such a block holds (numbers, logicals, errors, empty cells).
TEST_F(TArraysTest, CompactBlocksKeepTheScalarRules) {
  Set("D1", "=TRUE");
  Set("D2", "=NA()");
  Set("D3", "");  // empty
  Set("D4", "=1/0");
  RunCases("H10", {
                      {"=D1:D4+1", "4x1: n:2 / e:#N/A / n:1 / e:#DIV/0!"},
                      {"=D1:D4*A1:A4", "4x1: n:1 / e:#N/A / n:0 / e:#DIV/0!"},
                      {"=D1:D4>0", "4x1: b:TRUE / e:#N/A / b:FALSE / e:#DIV/0!"},
                      {"=D1:D4=FALSE", "4x1: b:FALSE / e:#N/A / b:TRUE / e:#DIV/0!"},
                      {"=D3:D3=\"\"", "b:TRUE"},
                      {"=A1:A4/B1:B4", "4x1: n:0.1 / n:0.1 / e:#DIV/0! / n:0.1"},
                      {"=A1:A4^2", "4x1: n:1 / n:4 / n:9 / n:16"},
                      {"=-(A1:A2>1)", "2x1: n:0 / n:-1"},
                      {"=A1:A2-{1;2;3}", "3x1: n:0 / n:0 / e:#N/A"},
                      {"=SUMPRODUCT(--(D1:D4=TRUE),A1:A4)", "e:#N/A"},
                      {"=SUMPRODUCT((A1:A4>1)*B1:B4)", "n:60"},
                      {"=SUM(A1:A4*(B1:B4>0))", "n:7"},
                      {"=COUNT(D1:D4)+COUNTA(D1:D4)*10+COUNTBLANK(D1:D4)*100", "n:130"},
                      {"=MAX(A1:B4*2)", "n:80"},
                      {"=ROUND(A1:A2/3,2)", "2x1: n:0.33 / n:0.67"},
                      {"=ROUND({1.005;2.675;-0.125},2)", "3x1: n:1.01 / n:2.68 / n:-0.13"},
                      {"=INDEX(A1:B4*1,2,2)", "n:20"},
                      {"=MATCH(3,A1:A4*1,0)", "n:3"},
                  });
}

// A legacy array formula is evaluated as one array over its own range: a
// single value fills it, a row or column repeats, cells past the result are
// #N/A and a larger result is cut; a one-cell range shows the first value.
TEST_F(TArraysTest, LegacyArrayFormulasFillTheirRange) {
  struct TLegacy {
    const char* Formula;
    int32_t Rows, Cols;
    const char* Expected;  // the range's values, rows separated by " /"
  };
  const TLegacy Cases[] = {
      {"=MAX(IF(A1:A3>1,B1:B3))", 1, 1, "n:20"},
      {"=A1:A3*2", 1, 1, "n:2"},
      {"=A1:A3*2", 3, 1, "n:2 / n:4 / n:6"},
      {"=A1:A3*2", 4, 1, "n:2 / n:4 / n:6 / e:#N/A"},
      {"=A1:A3*2", 2, 2, "n:2 n:2 / n:4 n:4"},
      {"=123", 2, 1, "n:123 / n:123"},
      {"={1,2,3}", 2, 2, "n:1 n:2 / n:1 n:2"},
      {"=SUM(A1:A3*B1:B3)", 2, 1, "n:50 / n:50"},
  };
  for (const TLegacy& C : Cases) {
    SCOPED_TRACE(C.Formula);
    TCell Cell;
    Cell.Value = TCellValue::FromFormula(C.Formula);
    Cell.SetArrayRange(C.Rows, C.Cols);
    Sheet().SetCell(At("H10"), Cell);
    Recalc();
    std::string Out;
    for (int32_t R = 0; R < C.Rows; ++R)
      for (int32_t Col = 0; Col < C.Cols; ++Col)
        Out += std::string(R == 0 && Col == 0 ? "" : (Col == 0 ? " / " : " ")) +
               Show(Value(ColToLetters(8 + Col) + std::to_string(10 + R)));
    EXPECT_EQ(Out, C.Expected);
    Set("H10", "");
    Recalc();
  }
}

// The range of a legacy array formula belongs to its cell: it moves with a
// structural edit, and follows the cell back through a copy (as undo keeps it).
TEST_F(TArraysTest, LegacyArrayRangeMovesWithItsCell) {
  TCell Cell;
  Cell.Value = TCellValue::FromFormula("=A1:A3*2");
  Cell.SetArrayRange(3, 1);
  Sheet().SetCell(At("H10"), Cell);
  Recalc();
  ASSERT_EQ(Show(Value("H12")), "n:6");
  ASSERT_TRUE(Book.InsertRows(0, 1, 2));
  Recalc();
  EXPECT_EQ(Show(Value("H12")), "n:2");
  EXPECT_EQ(Show(Value("H14")), "n:6");
  EXPECT_EQ(Show(Value("H11")), "empty");
  const TCell Moved = Sheet().GetCell(At("H12"));
  EXPECT_EQ(Moved.ArrayRows(), 3);
  EXPECT_EQ(Moved.ArrayCols(), 1);
  const TCell Copy = Moved;
  EXPECT_EQ(Copy.ArrayRows(), 3);
  // A value typed into the range blocks it, as it blocks a spill.
  Set("H13", 5.0);
  Recalc();
  EXPECT_EQ(Show(Value("H12")), "e:#SPILL!");
}

// A spill recalculated to the same values over the same cells tells nobody;
// new values reach the cells that read the spill.
TEST_F(TArraysTest, RespilledValuesReachTheirReaders) {
  Set("H1", "=A1:A3*2");
  Set("J1", "=SUM(H1:H3)");
  Recalc();
  EXPECT_EQ(Show(Value("J1")), "n:12");
  Recalc();
  EXPECT_EQ(Show(Value("J1")), "n:12");
  Set("A2", 5.0);
  Evaluator.NotifyCellChanged(0, 1, 2);
  EXPECT_EQ(Show(Value("H2")), "n:10");
  EXPECT_EQ(Show(Value("J1")), "n:18");
}

TEST_F(TArraysTest, ResultsBeyondTheBoundAreErrors) {
  // 2,000 x 1,000 cells would be made: refused before anything is built.
  RunCases("H10", {
                      {"=SUM(SEQUENCE(2000)*SEQUENCE(1,1000))", "e:#NUM!"},
                      {"=SUM(IF(SEQUENCE(2000)>SEQUENCE(1,1000),1))", "e:#NUM!"},
                      {"=SUM(SEQUENCE(1000)*SEQUENCE(1,1000))", "n:250500250000"},
                  });
}

// Arrays computed from whole columns and rows keep their size: the cells
// past the stored ones count as what the operation makes of an empty cell.
TEST_F(TArraysTest, WholeColumnArraysKeepTheirSize) {
  RunCases("H10", {
                      {"=ROWS(A:A*1)", "n:1048576"},
                      {"=COLUMNS(1:1&\"\")", "n:16384"},
                      {"=ROWS(LEN(A:A))", "n:1048576"},
                      {"=SUM(--(A:A=\"\"))", "n:1048572"},
                      {"=SUM(A:A+1)", "n:1048586"},
                      {"=SUM(1:1+2)", "n:32879"},
                      {"=COUNTIF(1:1,\"<>x\")", "n:16384"},
                      {"=INDEX(A:A+1,1048576)", "n:1"},
                      {"=INDEX(A:A+1,3)", "n:4"},
                      {"=ROWS(INDEX(A:B+1,0,2))", "n:1048576"},
                      {"=SUM(IF(A:A>0,1,0))", "n:4"},
                      {"=SUM(IF(A:A>0,0,1))", "n:1048572"},
                      {"=SUMPRODUCT((A:A>1)*(B:B))", "n:60"},
                      {"=SUMPRODUCT(--(A:A=\"\"),--(B:B=\"\"))", "n:1048572"},
                      {"=COUNT(A:A+1)", "n:1048576"},
                      {"=COUNT(-A:A)", "n:1048576"},
                      {"=COUNTA(IF(A:A>2,\"x\",\"\"))", "n:1048576"},
                      {"=MIN(A:A-5)", "n:-5"},
                      {"=MAX(A:A-5)", "n:-1"},
                      {"=PRODUCT(A:A+1)", "n:120"},
                      {"=AND(A:A+1)", "b:TRUE"},
                      {"=OR(A:A>5)", "b:FALSE"},
                      {"=XOR(A:A=\"\")", "b:FALSE"},
                      {"=SUM(LEN(A:A&\"ab\"))", "n:2097156"},
                      {"=SUM(IFERROR(12/A:A,1))", "n:1048597"},
                      {"=SUM(1/A:A)", "e:#DIV/0!"},
                      // A smaller shape leaves #N/A past its own size.
                      {"=SUM(A1:A6+A:A)", "e:#N/A"},
                      {"=MATCH(TRUE,A:A>2,0)", "n:3"},
                      {"=MATCH(TRUE,A:A=\"\",0)", "n:5"},
                      {"=MATCH(7,A:A+7,0)", "n:5"},
                      {"=MATCH(0.5,--(A:A=\"\"),1)", "n:4"},
                      {"=MATCH(1,--(A:A=\"\"),1)", "n:1048576"},
                      {"=XLOOKUP(TRUE,A:A>3,B:B)", "n:40"},
                      {"=XLOOKUP(TRUE,A:A=\"\",A:A+7,,0,-1)", "n:7"},
                      {"=XLOOKUP(TRUE,A:A>9,B:B,\"none\")", "t:none"},
                      // Routines that walk every cell see the padding too.
                      {"=LEN(TEXTJOIN(\",\",TRUE,IF(1:1>5,1:1,\"\")))", "n:6"},
                      {"=ROWS(TRANSPOSE(1:1+0))", "n:16384"},
                      {"=SUM(MAP(1:1,LAMBDA(x,x+1)))", "n:16495"},
                      {"=REDUCE(0,A:A,LAMBDA(a,b,a+b))", "e:#NUM!"},
                      {"=ROWS(UNIQUE(A:A))", "n:5"},
                      {"=TAKE(A:A+1,-1)", "n:1"},
                      {"=ROWS(FILTER(A:A,A:A>2))", "n:2"},
                      {"=ROWS(FILTER(A:A,A:A<2))", "n:1048573"},
                      // Past the sheet's edge a spill cannot be shown.
                      {"=A:A+1", "e:#SPILL!"},
                      {"=1:1*2", "e:#SPILL!"},
                      {"=A1:A6*2", "6x1: n:2 / n:4 / n:6 / n:8 / n:0 / n:0"},
                  });
}

// A row extended down whole columns (a column across whole rows) repeats one
// row past the stored cells: it is computed once, whatever the size.
TEST_F(TArraysTest, RowsExtendedDownWholeColumnsRepeatOneRow) {
  RunCases("H10", {
                      {"=ROWS({1,2}+A:A)*COLUMNS({1,2}+A:A)", "n:2097152"},
                      {"=SUM({1,2}+A:A)", "n:3145748"},
                      {"=SUM(({1,2}+A:A)*1)", "n:3145748"},
                      {"=SUM(-({1,2}+A:A))", "n:-3145748"},
                      {"=COUNT({1,2}+A:A)", "n:2097152"},
                      {"=MIN(A:A-{1,2})", "n:-2"},
                      {"=MAX(A:A*{1,2})", "n:8"},
                      {"=AND(A:A+{1,2})", "b:TRUE"},
                      {"=SUM(IF({1,2}+A:A>2,1,0))", "n:7"},
                      {"=SUM(LEN({\"a\",\"bb\"}&A:A))", "n:3145736"},
                      {"=SUM(ABS({1,-2}-A:A))", "n:3145740"},
                      {"=SUM(IFERROR(1/({0,1}*A:A),5))", "n:10485742.0833333"},
                      {"=SUMPRODUCT(({1,2}+A:A)*1)", "n:3145748"},
                      {"=SUMPRODUCT({1,2}+A:A,{1,2}+B:B)", "n:5243540"},
                      {"=SUM(1:1+{1;2})", "n:49374"},
                      {"=SUM({1;2}*1:1)", "n:333"},
                      {"=INDEX({1,2}+A:A,1048576,2)", "n:2"},
                      {"=INDEX({1,2}+A:A,2,1)", "n:3"},
                      {"=SUM(A:A+{1,2}+B:B)", "n:3145888"},
                      {"={1,2}+A:A", "e:#SPILL!"},
                  });
}

// The same formulas give the same values whatever else the sheet stores, and
// an incremental recalculation agrees with a full one.
TEST_F(TArraysTest, WholeColumnArraysIgnoreOtherColumns) {
  const char* Formulas[] = {"=SUM(--(A:A=\"\"))", "=ROWS(A:A+0)",        "=SUM(A:A+1)",
                            "=COUNTIF(1:1,\"<>x\")", "=SUM(IF(A:A>0,1,0))", "=SUMPRODUCT((A:A>1)*(B:B))",
                            "=MATCH(TRUE,A:A=\"\",0)", "=COUNTA(IF(A:A>2,\"x\",\"\"))", "=SUM(1:1+2)",
                            "=SUM((A:A+1)/3)", "=SUMPRODUCT((A:A+1)/3)", "=SUMPRODUCT((B:B+1)/3,A:A+1)"};
  auto Shown = [&] {
    std::vector<std::string> Out;
    for (size_t I = 0; I < std::size(Formulas); ++I) Out.push_back(Show(Value("H" + std::to_string(I + 1))));
    return Out;
  };
  for (size_t I = 0; I < std::size(Formulas); ++I) Set("H" + std::to_string(I + 1), Formulas[I]);
  Recalc();
  const std::vector<std::string> Before = Shown();
  EXPECT_EQ(Before[0], "n:1048572");
  // Cells far away in other columns and rows grow the stored area.
  for (const char* Far : {"Z5000", "AA2"}) {
    Set(Far, 1.0);
    const TCellAddress A = At(Far);
    Evaluator.NotifyCellChanged(0, A.Col, A.Row);
    EXPECT_EQ(Shown(), Before) << Far;
  }
  Recalc();
  EXPECT_EQ(Shown(), Before);
  Set("Z5000", "");
  Evaluator.NotifyCellChanged(0, 26, 5000);
  EXPECT_EQ(Shown(), Before);
}

// The volatile functions of the function table are evaluated again by every
// recalculation, also by one that starts from an unrelated cell.
TEST_F(TArraysTest, VolatileCellsRecalculateOnEveryChange) {
  double Draw = 0.25;
  SetRandomSource([&Draw] { return Draw; });
  Set("E1", "=RAND()");
  Set("E2", "=E1*2");
  Set("E3", "=A1+1");
  Recalc();
  EXPECT_EQ(Show(Value("E2")), "n:0.5");
  Draw = 0.5;
  Set("A1", 7.0);
  Evaluator.NotifyCellChanged(0, 1, 1);
  EXPECT_EQ(Show(Value("E3")), "n:8");
  EXPECT_EQ(Show(Value("E1")), "n:0.5");
  EXPECT_EQ(Show(Value("E2")), "n:1");
  SetRandomSource({});
}

}  // namespace
}  // namespace Tablora
