// The formula cache: which formula texts share one compiled tree (the
// position-free key of their tokens, and the one-pass shape key that finds
// the same sharing without tokens), and that sharing never changes what a
// cell computes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/formula/Formula.Evaluator.Internal.h"
#include "core/model/Workbook.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

struct TShareCase {
  const char* First;
  const char* FirstHost;
  const char* Second;
  const char* SecondHost;
  bool Share;  // the two mean the same formula, made relative to their cells
  bool Fast;   // both are read by the shape key, without the tokenizer
};

const TShareCase ShareCases[] = {
    // Filled down and right; absolute parts stay.
    {"=B1+A2", "B2", "=B2+A3", "B3", true, true},
    {"=B1+A2", "C2", "=C1+B2", "D2", true, true},
    {"=a1*2", "B1", "=A2*2", "B2", true, true},
    {"=$A$1+A2", "B2", "=$A$1+A3", "B3", true, true},
    {"=$A$1", "B2", "=$A$2", "B3", false, true},
    {"=A$1+$A1", "B2", "=A$1+$A2", "B3", true, true},
    {"=$A1", "B2", "=$A2", "C2", false, true},
    {"=B1+A2", "B2", "=B1+A2", "B3", false, true},
    {"=SUM(A1 : A3)", "B1", "=SUM(A2:A4)", "B2", true, true},
    {"=SUM($A$1:A1)", "B1", "=SUM($A$1:A2)", "B2", true, true},
    {"=SUM($A$1:A1)", "B1", "=SUM($A$2:A2)", "B2", false, true},
    // Sheet-qualified.
    {"=Data!A1*2", "B1", "=Data!A2*2", "B2", true, true},
    {"=Data!A1", "B1", "=Other!A2", "B2", false, true},
    {"=SUM(Data!A1:B3)", "C1", "=SUM(Data!A2:B4)", "C2", true, true},
    {"='My Data'!A1", "B1", "='My Data'!A2", "B2", true, false},
    {"='My Data'!A1", "B1", "='My Data'!A1", "B2", false, false},
    // Whole columns and rows: relative columns move with the cell's column,
    // never with its row.
    {"=SUM(C:C)", "E1", "=SUM(C:C)", "E2", true, true},
    {"=SUM(C:C)", "E1", "=SUM(D:D)", "E2", false, true},
    {"=SUM(C:C)", "E1", "=SUM(D:D)", "F1", true, true},
    {"=SUM(C:C)", "E1", "=SUM(C:C)", "F1", false, true},
    {"=SUM($C:$C)", "E1", "=SUM($C:$C)", "F1", true, true},
    {"=SUM($C:$C)", "E1", "=SUM($D:$D)", "F1", false, true},
    {"=SUMIF(A:A,A1,B:B)", "C1", "=SUMIF(A:A,A2,B:B)", "C2", true, true},
    {"=SUM(Data!A:A)", "B1", "=SUM(Data!A:A)", "B2", true, true},
    {"=SUM($2:$2)", "A5", "=SUM($2:$2)", "A6", true, true},
    {"=SUM(2:2)", "A5", "=SUM(3:3)", "A6", true, false},
    {"=SUM(2:2)", "A5", "=SUM(2:2)", "A6", false, false},
    {"=SUM(A1:B)", "C1", "=SUM(A2:B)", "C2", true, false},
    // Structured references.
    {"=SUM(Sales[Amount])", "B1", "=SUM(Sales[Amount])", "B2", true, false},
    {"=SUM(Sales[Amount])", "B1", "=SUM(Sales[Price])", "B2", false, false},
    {"=[@Qty]*2", "C2", "=[@Qty]*2", "C3", true, false},
    // Strings that hold what looks like a reference are text.
    {"=\"A1\"&B1", "C1", "=\"A2\"&B2", "C2", false, true},
    {"=\"A1\"&B1", "C1", "=\"A1\"&B2", "C2", true, true},
    {"=\"x\"\"A1\"", "B1", "=\"x\"\"A1\"", "B2", true, true},
    // Names that look like R1C1 references, defined names, calls.
    {"=R1C1+1", "B1", "=R1C1+1", "B2", true, true},
    {"=R1C1+1", "B1", "=R2C1+1", "B2", false, true},
    {"=R1+1", "B1", "=R2+1", "B2", true, true},
    {"=Rate*A1", "B1", "=Rate*A2", "B2", true, true},
    {"=Rate*A1", "B1", "=Tax*A2", "B2", false, true},
    {"=LOG10(A1)", "B1", "=LOG10(A2)", "B2", true, true},
    {"=_xlfn.CONCAT(A1,B1)", "C1", "=_xlfn.CONCAT(A2,B2)", "C2", true, true},
    {"=IF(TRUE,A1,1.5E3)", "B1", "=IF(TRUE,A2,1.5E3)", "B2", true, true},
    {"=IF(TRUE,A1,1.5E3)", "B1", "=IF(FALSE,A2,1.5E3)", "B2", false, true},
    // Errors, spill ranges, references across sheets.
    {"=#REF!+A1", "B1", "=#REF!+A2", "B2", true, false},
    {"=IFERROR(A1,#N/A)", "B1", "=IFERROR(A2,#N/A)", "B2", true, false},
    {"=SUM(A1#)", "B1", "=SUM(A2#)", "B2", true, false},
    {"=SUM(A1#)", "B1", "=SUM(A1#)", "B2", false, false},
    {"=SUM(Sheet1:Sheet3!A1)", "B1", "=SUM(Sheet1:Sheet3!A2)", "B2", true, true},
    {"=SUM(Sheet1:Sheet3!A1)", "B1", "=SUM(Sheet1:Sheet3!A1)", "B2", false, true},
    // "$" where the tokenizer still reads a cell: relative all the same.
    {"=A1$", "B1", "=A1$", "B2", false, false},
    {"=A1$", "B1", "=A2$", "B2", true, false},
    // A number run into a word is two tokens.
    {"=2A1", "B1", "=2A1", "B2", false, false},
};

TEST(FormulaCacheKeys, ShareWhereTheMeaningIsTheSame) {
  for (const TShareCase& Case : ShareCases) {
    SCOPED_TRACE(std::string(Case.First) + " in " + Case.FirstHost + " / " + Case.Second + " in " + Case.SecondHost);
    const TCellAddress A = TCellAddress::FromA1(Case.FirstHost), B = TCellAddress::FromA1(Case.SecondHost);
    const std::string TokensA = FormulaTokenKey(Case.First, A.Col, A.Row);
    const std::string TokensB = FormulaTokenKey(Case.Second, B.Col, B.Row);
    EXPECT_EQ(TokensA == TokensB, Case.Share);
    std::string ShapeA, ShapeB;
    const bool HasA = FormulaShapeKey(Case.First, A.Col, A.Row, ShapeA);
    const bool HasB = FormulaShapeKey(Case.Second, B.Col, B.Row, ShapeB);
    EXPECT_EQ(HasA && HasB, Case.Fast);
    // Equal shapes never stand for different formulas.
    if (HasA && HasB) {
      EXPECT_EQ(ShapeA == ShapeB, Case.Share);
    }
  }
}

// Every cell of a sheet full of shared formulas computes what it computes
// when it is the only formula (and so shares nothing).
TEST(FormulaCacheKeys, SharingKeepsEachCellsResult) {
  const std::vector<std::string> Texts = {
      "=A1$*10", "=A2$*10", "=B1+A2", "=$A$1+A2", "=SUM($A$1:A3)", "=SUM(A:A)", "=SUM($6:$6)", "=A1 (1)",
      "=SUM(A1:B)", "=\"A1\"&A1", "=A1:A2 A2:B2", "=SUM(A1 : B2)", "=2*A2",
  };
  auto Fill = [](TWorksheet& Sheet) {
    for (int32_t Row = 1; Row <= 6; ++Row)
      for (int32_t Col = 1; Col <= 2; ++Col) {
        TCell C;
        C.Value = TCellValue::FromNumber(Row * 10 + Col);
        Sheet.SetCell(TCellAddress{Col, Row}, C);
      }
  };
  auto Put = [](TWorksheet& Sheet, int32_t Col, int32_t Row, const std::string& Text) {
    TCell C;
    C.Value = TCellValue::FromFormula(Text);
    Sheet.SetCell(TCellAddress{Col, Row}, C);
  };
  TWorkbook Book;
  TFormulaEvaluator Evaluator(&Book);
  Fill(*Book.ActiveSheet());
  // Each text in two columns and three rows.
  for (size_t I = 0; I < Texts.size(); ++I)
    for (int32_t Row = 1; Row <= 3; ++Row)
      for (int32_t Col = 3; Col <= 4; ++Col) Put(*Book.ActiveSheet(), Col + 2 * static_cast<int32_t>(I), Row, Texts[I]);
  Evaluator.RecalculateAll();
  for (size_t I = 0; I < Texts.size(); ++I)
    for (int32_t Row = 1; Row <= 3; ++Row)
      for (int32_t Col = 3; Col <= 4; ++Col) {
        const int32_t At = Col + 2 * static_cast<int32_t>(I);
        SCOPED_TRACE(Texts[I] + " at " + (TCellAddress{At, Row}).ToA1());
        TWorkbook Alone;
        TFormulaEvaluator AloneEvaluator(&Alone);
        Fill(*Alone.ActiveSheet());
        Put(*Alone.ActiveSheet(), At, Row, Texts[I]);
        AloneEvaluator.RecalculateAll();
        EXPECT_EQ(TestSupport::Show(Book.ActiveSheet()->GetEffectiveValue(TCellAddress{At, Row})),
                  TestSupport::Show(Alone.ActiveSheet()->GetEffectiveValue(TCellAddress{At, Row})));
      }
}

// More distinct formulas than the cache keeps before it drops unused trees:
// the trees that cells use stay, replaced ones go, results stay right.
TEST(FormulaCacheKeys, TrimmingKeepsTheTreesInUse) {
  constexpr int32_t Rows = 6000;
  TWorkbook Book;
  TFormulaEvaluator Evaluator(&Book);
  TWorksheet& Sheet = *Book.ActiveSheet();
  auto Put = [&](int32_t Row, const std::string& Text) {
    TCell C;
    C.Value = TCellValue::FromFormula(Text);
    Sheet.SetCell(TCellAddress{2, Row}, C);
  };
  TCell One;
  One.Value = TCellValue::FromNumber(1);
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    Sheet.SetCell(TCellAddress{1, Row}, One);
    Put(Row, "=A" + std::to_string(Row) + "+" + std::to_string(Row));
  }
  Evaluator.RecalculateAll();
  for (int32_t Row = 1; Row <= Rows; Row += 2) Put(Row, "=A" + std::to_string(Row) + "*" + std::to_string(Row));
  Evaluator.RecalculateAll();
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    const double Expected = Row % 2 == 1 ? Row : Row + 1;
    ASSERT_EQ(Sheet.GetEffectiveValue(TCellAddress{2, Row}).Number, Expected) << "row " << Row;
  }
}

// Running totals read row after row agree with sums read on their own,
// whatever the rows hold: numbers, logicals, texts, blanks, formulas, errors.
TEST(FormulaCacheKeys, RunningTotalsReadEveryKindOfCell) {
  constexpr int32_t Rows = 120;
  TWorkbook Book;
  TFormulaEvaluator Evaluator(&Book);
  TWorksheet& Sheet = *Book.ActiveSheet();
  auto Set = [&](int32_t Col, int32_t Row, TCellValue V) {
    TCell C;
    C.Value = std::move(V);
    Sheet.SetCell(TCellAddress{Col, Row}, C);
  };
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    if (Row == 40) Set(1, Row, TCellValue::FromBoolean(true));
    else if (Row == 50) Set(1, Row, TCellValue::FromText("7"));
    else if (Row == 60) Set(1, Row, TCellValue::FromFormula("=2*3"));
    else if (Row == 100) Set(1, Row, TCellValue::FromFormula("=1/0"));
    else if (Row % 7 != 0) Set(1, Row, TCellValue::FromNumber(Row));
    Set(2, Row, TCellValue::FromFormula("=SUM($A$1:A" + std::to_string(Row) + ")"));
  }
  Evaluator.RecalculateAll();
  double Sum = 0;
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    SCOPED_TRACE(Row);
    if (Row == 60) Sum += 6;
    else if (Row != 40 && Row != 50 && Row % 7 != 0 && Row != 100) Sum += Row;
    const TCellValue Got = Sheet.GetEffectiveValue(TCellAddress{2, Row});
    if (Row >= 100) {
      EXPECT_EQ(Got.Kind, TCellValueKind::cvkError);
    } else {
      EXPECT_EQ(Got.Number, Sum);
    }
  }
}

}  // namespace
}  // namespace Tablora
