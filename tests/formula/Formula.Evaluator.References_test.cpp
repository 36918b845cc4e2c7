// References as values: INDIRECT, OFFSET, INDEX, CHOOSE and LET giving
// references, the reference operators (":", intersection, union), spill
// references, whole columns and rows that keep their size, and the
// recalculation of cells whose computed references move.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/editing/UndoCommands.h"
#include "core/model/SheetTable.h"
#include "core/model/Spill.h"
#include "tests/support/FormulaCases.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;

using TCase = TFormulaCase;

class TReferencesTest : public TFormulaCasesTest {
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

  // Sales over E10:G14: header row 10 (Region, Units, Net Sum), data rows
  // 11..13, totals row 14. Plain over E16:G18: header K, V, Calc, no totals.
  void AddTables() {
    const char* Regions[] = {"n", "s", "e"};
    Set("E10", "Region");
    Set("F10", "Units");
    Set("G10", "Net Sum");
    for (int32_t I = 0; I < 3; ++I) {
      const std::string Row = std::to_string(11 + I);
      Set("E" + Row, Regions[I]);
      Set("F" + Row, 1.0 + I);
      Set("G" + Row, 10.0 * (I + 1));
    }
    Set("F14", 6.0);
    Set("G14", 60.0);
    auto Sales = std::make_unique<TSheetTable>("Sales", TCellRange{5, 10, 7, 14});
    Sales->FHasTotalsRow = true;
    Sheet().Tables().Add(std::move(Sales));
    Set("E16", "K");
    Set("F16", "V");
    Set("G16", "Calc");
    Set("F17", 4.0);
    Set("F18", 5.0);
    Sheet().Tables().Add(std::make_unique<TSheetTable>("Plain", TCellRange{5, 16, 7, 18}));
    Sheet().RefreshTableColumnNames();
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
                      {"=ROW(XLOOKUP(3,A1:A5,B1:B5))", "n:3"},
                      {"=SUM(XLOOKUP(4,A1:A5,B1:B5):B9)", "n:390"},
                      {"=ROW(IFS(FALSE,A1,TRUE,B4))", "n:4"},
                      {"=ROW(SWITCH(2,1,A1,2,B6))", "n:6"},
                      {"=ROWS(SWITCH(9,1,A1,B2:B5))", "n:4"},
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
                      {"=COUNTA((A1:A3,C1:C3,B9))", "n:7"},
                      {"=LARGE((A1:A3,C1:C3),2)", "n:200"},
                      {"=SMALL((A1:A3,C1:C3),4)", "n:100"},
                      {"=MIN((C1:C3,A2:A3))", "n:2"},
                      {"=AVERAGE((A1,C1))", "n:50.5"},
                      {"=INDEX((A1:A3,C1:C3),1,1,3)", "e:#REF!"},
                      {"=ISREF(A1:OFFSET(A1,1,1))", "b:TRUE"},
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

// Aggregates over single columns read the stored cells directly; what they
// cannot take there (errors, spills, formulas) gives the ordinary results.
TEST_F(TReferencesTest, AggregatesOverColumns) {
  Set("E1", "=SEQUENCE(3)");
  Set("F1", 2.0);
  Set("F2", "x");
  Set("F3", "=1/0");
  Set("F5", "=F1*3");
  Recalc();
  RunCases("H20", {
                      {"=SUM(A:A)", "n:15"},
                      {"=SUM(A:A,B1:B3,C2:C2)", "n:275"},
                      {"=COUNT(A:A)", "n:5"},
                      {"=AVERAGE(B:B)", "n:50"},
                      {"=MIN(C:C)", "n:100"},
                      {"=MAX(A:A)", "n:5"},
                      {"=SUM(E:E)", "n:6"},
                      {"=SUM(F:F)", "e:#DIV/0!"},
                      {"=SUM(F4:F5)", "n:6"},
                      {"=MAX(G:G)", "n:0"},
                      {"=AVERAGE(G:G)", "e:#DIV/0!"},
                      {"=SUM(Sheet2!A:A)", "n:45"},
                      {"=SUM(A1:C9)", "n:4965"},
                  });
  // Used cells down to row 900,000 in five columns: more cells than any
  // range may copy, still summed.
  Set("E900000", 1.0);
  Set("F1", "");
  Set("F2", "");
  Set("F3", "");
  Set("F5", "");
  EXPECT_EQ(Result("H20", "=SUM(A:E)"), "n:4972");
  EXPECT_EQ(Result("H20", "=COUNT(A:F)"), "n:27");
}

TEST_F(TReferencesTest, WholeColumnsOfNumbersReachEveryFunction) {
  // One number in the last row: every function reads two whole columns.
  Set("K1048576", 2.0);
  RunCases("H20", {
                      {"=PRODUCT(J:K)", "n:2"},
                      {"=MEDIAN(J:K)", "n:2"},
                      {"=SUMPRODUCT(J:J,K:K)", "n:0"},
                      {"=COUNTIF(J:K,2)", "n:1"},
                      {"=ROWS(J:K)", "n:1048576"},
                  });
}

// Ranges larger than any copy bound are read up to the used bounds: five
// columns down to row 900,000 reach every function that reads them.
TEST_F(TReferencesTest, RangesPastTheUsedBoundsAreReadWhole) {
  Set("E900000", 1.0);
  RunCases("H20", {
                      {"=SUMPRODUCT(A:E)", "n:4966"},
                      {"=SUMPRODUCT(A:A,B:B)", "n:550"},
                      {"=SUMPRODUCT((A:A>2)*B:B)", "n:120"},
                      {"=MEDIAN(A:E)", "n:65"},
                      {"=LARGE(A:E,1)", "n:900"},
                      {"=SMALL(A:E,2)", "n:1"},
                      {"=COUNTIF(A:E,\"\")", "n:5242856"},
                      {"=SUMIF(A:E,\">100\")", "n:4400"},
                      {"=COUNT(A1:E1048576)", "n:24"},
                  });
}

// Functions over whole columns read the stored cells and count the others
// as the empty cells they are.
TEST_F(TReferencesTest, WholeColumnsReachTheListFunctions) {
  RunCases("H20", {
                      {"=COUNTIF(A:A,\"\")", "n:1048571"},
                      {"=COUNTIFS(A:A,\"\",B:B,\"\")", "n:1048567"},
                      {"=MEDIAN(A:A)", "n:3"},
                      {"=MEDIAN(A:A*1)", "n:0"},
                      {"=LARGE(A:A,1)", "n:5"},
                      {"=SMALL(A:A-5,1)", "n:-5"},
                      {"=LARGE(IF(A:A>2,A:A),2)", "n:4"},
                      {"=STDEV(A:A)", "n:1.58113883008419"},
                      {"=VAR.P(B:B)", "n:666.666666666667"},
                      {"=MAXA(A:A-9)", "n:-4"},
                      {"=AVERAGEA(A:A=\"\")", "n:0.999995231628418"},
                      {"=SUMSQ(A:A)", "n:55"},
                      {"=SUM(LEN(A:A))", "n:5"},
                      {"=SUM(--(A:A=\"\"))", "n:1048571"},
                      {"=MAXIFS(C:C,A:A,\"\")", "n:900"},
                      {"=AVERAGEIFS(B:B,A:A,\">2\")", "n:40"},
                      {"=VLOOKUP(4,A:C,3,FALSE)", "n:400"},
                      {"=HLOOKUP(10,1:2,2,FALSE)", "n:20"},
                      {"=LOOKUP(3,A:A,C:C)", "n:300"},
                      {"=TEXTJOIN(\",\",TRUE,A:A)", "t:1,2,3,4,5"},
                      {"=CONCAT(A:A)", "t:12345"},
                      {"=ROWS(UNIQUE(A:A))", "n:6"},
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

TEST_F(TReferencesTest, StructuredReferences) {
  AddTables();
  // In row 12, a this-row reference reads row 12.
  RunCases("H12", {
                      {"=Sales[@Units]", "n:2"},
                      {"=Sales[@[Net Sum]]", "n:20"},
                      {"=Sales[[#This Row],[Units]]", "n:2"},
                      {"=SUM(Sales[@[Units]:[Net Sum]])", "n:22"},
                      {"=SUM(Sales[@])", "n:22"},
                      {"=ROW(Sales[#This Row])", "n:12"},
                  });
  RunCases("H20", {
                      {"=Sales[@Units]", "e:#VALUE!"},
                      {"=SUM(Sales)", "n:66"},
                      {"=ROWS(Sales)", "n:3"},
                      {"=Plain", "2x3: n:0 n:4 n:0 / n:0 n:5 n:0"},
                      {"=ROWS(Sales[#All])", "n:5"},
                      {"=ROWS(Sales[#Headers])", "n:1"},
                      {"=Sales[[#Headers],[Units]]", "t:Units"},
                      {"=SUM(Sales[[#Totals],[Net Sum]])", "n:60"},
                      {"=SUM(Sales[#Totals])", "n:66"},
                      {"=ROWS(Sales[[#Headers],[#Data]])", "n:4"},
                      {"=ROWS(Sales[[#Data],[#Totals],[Units]])", "n:4"},
                      {"=SUM(Sales[[Units]:[Net Sum]])", "n:66"},
                      {"=COLUMNS(Sales[[Net Sum]:[Units]])", "n:2"},
                      {"=SUM(Sales[[#All],[Units]])", "n:12"},
                      {"=COUNTA(Sales[[#Headers],[#Data],[Region]])", "n:4"},
                      {"=SUM(Sales[Net Sum])", "n:60"},
                      {"=SUM(Sales[[Net Sum]])", "n:60"},
                      {"=ROW(Sales[#Totals])", "n:14"},
                      {"=Sales[[#Headers],[Nope]]", "e:#REF!"},
                      {"=SUM(Sales[#Bogus])", "e:#REF!"},
                      {"=SUM(Sales[[#Headers],[#Totals]])", "e:#REF!"},
                      {"=SUM(Plain[#Totals])", "e:#REF!"},
                      {"=SUM(Sales[[Units]:[Nope]])", "e:#REF!"},
                  });
  // A this-row column inside the table itself.
  Set("G17", "=[@V]*2");
  Set("G18", "=Plain[@V]+[@[V]]");
  Recalc();
  EXPECT_EQ(Show(Value("G17")), "n:8");
  EXPECT_EQ(Show(Value("G18")), "n:10");
  // And follows its row when the row's value changes.
  Set("F17", 7.0);
  Evaluator.NotifyCellChanged(0, 6, 17);
  EXPECT_EQ(Show(Value("G17")), "n:14");
}

// Insert and delete rows and columns, then undo: spill references, unions
// and structured references are rewritten and restored like ranges.
TEST_F(TReferencesTest, StructuralEditsRewriteReferenceForms) {
  AddTables();
  Set("E1", "=SEQUENCE(3)");
  Set("H1", "=SUM(E1#)");
  Set("H2", "=SUM((A1:A3,C1:C3))");
  Set("H3", "=SUM(Sales[[#Totals],[Units]:[Net Sum]])&Sales[[#Headers],[Units]]");
  Set("H4", "=ROWS(E1#)");
  Recalc();
  auto Formulas = [&] {
    std::string Out;
    for (const char* Ref : {"H1", "H2", "H3", "H4"})
      Sheet().Cells().Read(At(Ref), [&](const TCell* C) { Out += (C ? C->Value.Formula : "-") + " | "; });
    return Out;
  };
  const std::string Before = Formulas();
  struct TEdit {
    bool Rows, Delete;
    int32_t At, Count;
    const char* After;
  };
  const TEdit Edits[] = {
      {true, false, 1, 2,
       "=SUM(E3#) | =SUM((A3:A5,C3:C5)) | =SUM(Sales[[#Totals],[Units]:[Net Sum]])&Sales[[#Headers],[Units]] | "
       "=ROWS(E3#) | "},
      {false, false, 2, 1,
       "=SUM(F1#) | =SUM((A1:A3,D1:D3)) | =SUM(Sales[[#Totals],[Units]:[Net Sum]])&Sales[[#Headers],[Units]] | "
       "=ROWS(F1#) | "},
      {false, true, 2, 1,
       "=SUM(D1#) | =SUM((A1:A3,B1:B3)) | =SUM(Sales[[#Totals],[Units]:[Net Sum]])&Sales[[#Headers],[Units]] | "
       "=ROWS(D1#) | "},
  };
  for (const TEdit& E : Edits) {
    SCOPED_TRACE(E.After);
    const int32_t FormulaCol = E.Rows ? 8 : (E.Delete ? 7 : 9);
    const int32_t FormulaRow = E.Rows ? 1 + E.Count : 1;
    Book.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&Book, 0, E.Rows, E.Delete, E.At, E.Count));
    std::string After;
    for (int32_t I = 0; I < 4; ++I)
      Sheet().Cells().Read(TCellAddress{FormulaCol, FormulaRow + I},
                           [&](const TCell* C) { After += (C ? C->Value.Formula : "-") + " | "; });
    EXPECT_EQ(After, E.After);
    Recalc();
    EXPECT_EQ(Show(Evaluator.EvaluateCell(0, FormulaCol, FormulaRow)), "n:6");
    EXPECT_EQ(Show(Evaluator.EvaluateCell(0, FormulaCol, FormulaRow + 3)), "n:3");
    Book.UndoManager().Undo();
    EXPECT_EQ(Formulas(), Before);
  }
  Recalc();
  EXPECT_EQ(Show(Value("H1")), "n:6");
  EXPECT_EQ(Show(Value("H3")), "t:66Units");
}

// Long columns are summed from numbers kept between recalculations and
// patched for what changed: after every kind of edit each aggregate equals,
// bit for bit, what an evaluator that never saw the sheet reads.
TEST_F(TReferencesTest, LongColumnAggregatesFollowEveryEdit) {
  for (int32_t Row = 1; Row <= 5000; ++Row) {
    const std::string R = std::to_string(Row);
    // Fractions whose sum depends on the order of addition.
    Set("A" + R, (Row % 7 == 0 ? -1.0 : 1.0) * (0.1 * Row + 1.0 / (Row + 2)));
    if (Row % 9 == 0) Set("B" + R, "x");
    else if (Row % 11 == 0) Set("B" + R, TCellValue::FromBoolean(true));
    else if (Row % 100 == 0) Set("B" + R, "=A" + R + "*3");
    else Set("B" + R, 1.0 / Row);
  }
  auto FillSecond = [&](double Step) {
    TWorksheet* Second = Book.GetSheet(1);
    for (int32_t Row = 1; Row <= 4500; ++Row) {
      TCell C;
      C.Value = TCellValue::FromNumber(Step * Row);
      Second->SetCell(TCellAddress{1, Row}, C);
    }
  };
  FillSecond(0.5);
  const std::vector<std::string> Formulas = {
      "=SUM(A:A)",     "=COUNT(A:A)",   "=AVERAGE(A:A)", "=MIN(A:A)",          "=MAX(A:A)",
      "=SUM(A:B)",     "=MAX(B:B)",     "=COUNT(B:B)",   "=SUM(A20:A4990)",    "=SUM(Sheet2!A:A)",
      "=SUM(B:B,A:A)", "=MIN(A5:B5000)"};
  for (size_t I = 0; I < Formulas.size(); ++I) Set("H" + std::to_string(I + 1), Formulas[I]);
  auto Bits = [](const TCellValue& V) {
    return Show(V) + (V.Kind == TCellValueKind::cvkNumber ? "/" + std::to_string(std::bit_cast<uint64_t>(V.Number)) : "");
  };
  auto Check = [&](const std::string& Step) {
    SCOPED_TRACE(Step);
    TFormulaEvaluator Fresh(&Book);
    // Rows inserted above move the formulas and rewrite their ranges.
    for (int32_t Row = 1; Row <= 20; ++Row) {
      const std::string Ref = "H" + std::to_string(Row);
      const std::string Formula = Sheet().GetCell(At(Ref)).Value.Formula;
      if (Formula.empty()) continue;
      EXPECT_EQ(Bits(Value(Ref)), Bits(Fresh.Evaluate(Formula, 0))) << Formula;
    }
  };
  Recalc();
  Check("first");
  struct TEdit {
    const char* Cell;
    const char* Input;
  };
  const TEdit Edits[] = {
      {"A17", "5.5"},          {"A4999", "text"},      {"A100", "=1/0"},   {"A100", ""},
      {"A6000", "3"},          {"A5001", "=SEQUENCE(5)"}, {"A5003", "9"},  {"A5003", ""},
      {"A3", "=A1+A2"},        {"A1", "100"},          {"B300", "-7"},     {"B1", "=SUM(A1:A2)"},
      {"A2", "-1E300"},        {"A2", "2"},
  };
  int Step = 0;
  for (const TEdit& E : Edits) {
    Set(E.Cell, E.Input);
    // Both ways in: one cell notified, and a recalculation of what changed.
    const TCellAddress A = At(E.Cell);
    if (++Step % 2) Evaluator.NotifyCellChanged(0, A.Col, A.Row);
    else Recalc();
    Check(std::string(E.Cell) + " := " + E.Input);
  }
  // Structural edits, and a sheet that replaces another.
  Book.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&Book, 0, true, false, 10, 3));
  Recalc();
  Check("rows inserted");
  Book.UndoManager().Undo();
  Recalc();
  Check("undone");
  Book.RemoveSheet(1);
  Book.AddSheet("Sheet2");
  FillSecond(1.0);
  Recalc();
  Recalc();
  Check("sheet replaced");
}

}  // namespace
}  // namespace Tablora
