#include "core/model/Types.h"

#include <gtest/gtest.h>

#include "core/platform/Platform.FormatSettings.h"

namespace Tablora {
namespace {

TEST(Types, ColumnLetters) {
  struct Case { int32_t Col; const char* Letters; };
  for (const Case& C : {Case{1, "A"}, {26, "Z"}, {27, "AA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}}) {
    SCOPED_TRACE(C.Letters);
    EXPECT_EQ(ColToLetters(C.Col), C.Letters);
    EXPECT_EQ(LettersToCol(C.Letters), C.Col);
  }
  EXPECT_EQ(ColToLetters(0), "");
  EXPECT_EQ(ColToLetters(-5), "");
  EXPECT_EQ(ColToLetters(16385), "XFE");  // no upper bound on the way out
  EXPECT_EQ(LettersToCol("a"), 1);
  for (const char* Bad : {"XFE", "ABCD", "", "A1", "É", "ZZZ"}) {
    SCOPED_TRACE(Bad);
    EXPECT_EQ(LettersToCol(Bad), 0);
  }
}

TEST(Types, AddressParsing) {
  struct Case { const char* Text; int32_t Col, Row; };
  for (const Case& C : {Case{"B7", 2, 7}, {"b7", 2, 7}, {"$B$7", 2, 7}, {" b 7 ", 2, 7}, {"$AA$10", 27, 10},
                        {"XFD1048576", 16384, 1048576}, {"A007", 1, 7}, {"A0", 0, 0}, {"A1048577", 0, 0},
                        {"1A", 0, 0}, {"A", 0, 0}, {"7", 0, 0}, {"Sheet1!A1", 0, 0}, {"XFE1", 0, 0},
                        {"ABCD1", 0, 0}, {"A99999999999999", 0, 0}, {"", 0, 0}}) {
    SCOPED_TRACE(C.Text);
    TCellAddress A = TCellAddress::FromA1(C.Text);
    EXPECT_EQ(A.Col, C.Col);
    EXPECT_EQ(A.Row, C.Row);
    EXPECT_EQ(TCellAddress::FromKey(C.Text), A);
  }
  TCellAddress B7 = TCellAddress::Create(2, 7);
  EXPECT_EQ(B7.ToKey(), "B7");
  EXPECT_EQ(B7.ToA1(), "B7");
  EXPECT_EQ(TCellAddress::FromKey(B7.ToKey()), B7);
  EXPECT_TRUE(B7.IsValid());
  EXPECT_FALSE(TCellAddress::Create(16385, 1).IsValid());
  EXPECT_FALSE(TCellAddress::Create(1, 0).IsValid());
  EXPECT_EQ(TCellAddress::Create(0, 5).ToA1(), "5");
}

TEST(Types, Ranges) {
  EXPECT_EQ(TCellRange::FromA1("C5:A1"), TCellRange::Create(1, 1, 3, 5));
  EXPECT_EQ(TCellRange::FromA1(" B2 "), TCellRange::Create(2, 2, 2, 2));
  EXPECT_EQ(TCellRange::FromA1("A1:ZZZZ9"), TCellRange::Create(0, 0, 1, 1));
  EXPECT_EQ(TCellRange::Create(3, 5, 1, 1).ToA1(), "A1:C5");
  EXPECT_EQ(TCellRange::Create(2, 2, 2, 2).ToA1(), "B2");

  TCellRange Reversed = TCellRange::Create(3, 5, 1, 1);
  EXPECT_EQ(Reversed.StartCol, 3);  // stored as created
  EXPECT_TRUE(Reversed.Contains(2, 3));
  EXPECT_TRUE(Reversed.ContainsAddress({1, 1}));
  EXPECT_FALSE(Reversed.Contains(4, 1));
  EXPECT_EQ(Reversed.Width(), 3);
  EXPECT_EQ(Reversed.Height(), 5);

  EXPECT_TRUE(TCellRange::FromA1("A1:B2").Intersects(TCellRange::FromA1("B2:C3")));
  EXPECT_FALSE(TCellRange::FromA1("A1:B2").Intersects(TCellRange::FromA1("C1:D2")));
  EXPECT_FALSE(TCellRange::FromA1("A1:B2").Intersects(TCellRange::FromA1("A3:B4")));
}

TEST(Types, ValueConstructorsResetOtherFields) {
  TCellValue N = TCellValue::FromNumber(5);
  EXPECT_EQ(N.Kind, TCellValueKind::cvkNumber);
  EXPECT_TRUE(N.Text.empty());
  EXPECT_TRUE(N.Formula.empty());
  EXPECT_EQ(N.ErrorCode, TCellErrorCode::ceNone);
  EXPECT_TRUE(TCellValue::Empty().IsEmpty());
  EXPECT_EQ(TCellValue::FromFormula("SUM(A1)").Formula, "=SUM(A1)");
  EXPECT_EQ(TCellValue::FromFormula("=A1").Formula, "=A1");
  EXPECT_EQ(TCellValue::FromFormula("").Formula, "");
  EXPECT_EQ(TCellValue::FromFormula("").Kind, TCellValueKind::cvkFormula);
}

TEST(Types, DisplayStrings) {
  struct Case { TCellValue Value; const char* Text; };
  const Case Cases[] = {
      {TCellValue::FromNumber(0.1 + 0.2), "0.3"},
      {TCellValue::FromNumber(1.5E20), "1.5E20"},
      {TCellValue::FromNumber(100), "100"},
      {TCellValue::FromNumber(-0.000001), "-1E-6"},
      {TCellValue::FromNumber(0.00001), "0.00001"},
      {TCellValue::FromNumber(1E-7), "1E-7"},
      {TCellValue::FromNumber(123456789012345.0), "123456789012345"},
      {TCellValue::FromNumber(1E15), "1E15"},
      {TCellValue::FromNumber(999999999999999.9), "1E15"},
      {TCellValue::FromNumber(-0.0), "0"},
      {TCellValue::FromNumber(1.0 / 3.0), "0.333333333333333"},
      {TCellValue::FromNumber(2.5), "2.5"},
      {TCellValue::FromNumber(1.23456789012345678E-10), "1.23456789012346E-10"},
      {TCellValue::FromBoolean(true), "TRUE"},
      {TCellValue::FromBoolean(false), "FALSE"},
      {TCellValue::FromError(TCellErrorCode::ceNA), "#N/A"},
      {TCellValue::FromFormula("SUM(A1)"), "=SUM(A1)"},
      {TCellValue::FromText("abc"), "abc"},
      {TCellValue::Empty(), ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(C.Value.ToDisplayString(), C.Text);
  }
}

TEST(Types, DisplayStringUsesDecimalSeparator) {
  TFormatSettings Settings;
  Settings.DecimalSeparator = ",";
  Settings.ThousandSeparator = ".";
  TScopedFormatSettings Scope(Settings);
  EXPECT_EQ(TCellValue::FromNumber(0.5).ToDisplayString(), "0,5");
  EXPECT_EQ(TCellValue::FromNumber(1.5E20).ToDisplayString(), "1,5E20");
}

TEST(Types, ErrorTexts) {
  EXPECT_EQ(ErrorCodeToString(TCellErrorCode::ceNone), "#ERROR!");
  EXPECT_EQ(ErrorCodeToString(TCellErrorCode::ceDiv0), "#DIV/0!");
  EXPECT_EQ(ErrorCodeToString(TCellErrorCode::ceSpill), "#SPILL!");
  EXPECT_EQ(ErrorCodeToString(static_cast<TCellErrorCode>(42)), "#ERROR!");
}

TEST(Types, FileFormats) {
  struct Case { const char* Name; TTabloraFileFormat Format; };
  for (const Case& C : {Case{"Book.XLSM", TTabloraFileFormat::ffXlsx}, {"book.xlsx", TTabloraFileFormat::ffXlsx},
                        {"book.tbq", TTabloraFileFormat::ffTbq}, {"a/b.ods", TTabloraFileFormat::ffOds},
                        {"x.CSV", TTabloraFileFormat::ffCsv}, {"book", TTabloraFileFormat::ffAuto},
                        {"book.txt", TTabloraFileFormat::ffAuto}, {"dir.xlsx/book", TTabloraFileFormat::ffAuto},
                        {"dir.xlsx\\book", TTabloraFileFormat::ffAuto}}) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FileFormatFromExtension(C.Name), C.Format);
  }
}

}  // namespace
}  // namespace Tablora
