#include "core/model/ConditionalFormat.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/platform/Platform.FormatSettings.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {
namespace {

constexpr uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF;

TConditionalFormatRule FillRule(TCfOperator AOperator, std::string AFormula1, std::string AFormula2 = "",
                                uint32_t AColor = Red, const char* ARange = "A1:C10") {
  TConditionalFormatRule R;
  R.Ranges = {TCellRange::FromA1(ARange)};
  R.Operator_ = AOperator;
  R.Formula1 = std::move(AFormula1);
  R.Formula2 = std::move(AFormula2);
  R.HasFill = true;
  R.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(AColor));
  return R;
}

// The number's general text goes with it, as the sheet passes it.
bool MatchesNumber(const TConditionalFormatRule& ARule, double ANumber) {
  TConditionalFormatList L;
  L.AddRule(ARule);
  TCellFormat F;
  return L.Evaluate(1, 1, GeneralNumberDisplayText(ANumber), true, ANumber, F);
}

bool MatchesText(const TConditionalFormatRule& ARule, const std::string& AText) {
  TConditionalFormatList L;
  L.AddRule(ARule);
  TCellFormat F;
  return L.Evaluate(1, 1, AText, false, 0.0, F);
}

TEST(ConditionalFormat, Operators) {
  using O = TCfOperator;
  TConditionalFormatList L;
  struct Case {
    const char* Name;
    TConditionalFormatRule Rule;
    bool IsNumber;
    double Number;
    const char* Text;
    bool Matches;
  };
  for (const Case& C : std::vector<Case>{
           {"cell value is equal", FillRule(O::cfoCellValue, "3"), true, 3, "", true},
           {"equal within tolerance", FillRule(O::cfoEqual, " 0.3 "), true, 0.30000000000001, "", true},
           {"not equal", FillRule(O::cfoNotEqual, "3"), true, 3, "", false},
           {"greater", FillRule(O::cfoGreaterThan, "10"), true, 11, "", true},
           {"greater, equal number", FillRule(O::cfoGreaterThan, "10"), true, 10, "", false},
           {"less", FillRule(O::cfoLessThan, "10"), true, 9, "", true},
           {"greater or equal", FillRule(O::cfoGreaterEqual, "10"), true, 10, "", true},
           {"less or equal", FillRule(O::cfoLessEqual, "10"), true, 10.5, "", false},
           {"between ordered", FillRule(O::cfoBetween, "10", "1"), true, 5, "", true},
           {"not between", FillRule(O::cfoNotBetween, "1", "10"), true, 5, "", false},
           {"not between outside", FillRule(O::cfoNotBetween, "1", "10"), true, 11, "", true},
           // Texts compare as texts: "9" sorts after "10".
           {"text 9 greater than 10", FillRule(O::cfoGreaterThan, "10"), false, 0, "9", true},
           {"text less", FillRule(O::cfoLessThan, "b"), false, 0, "A", true},
           {"text equal ignores case and blanks", FillRule(O::cfoEqual, " yes"), false, 0, "YES ", true},
           {"text not equal", FillRule(O::cfoNotEqual, "yes"), false, 0, "Yes", false},
           {"text greater or equal", FillRule(O::cfoGreaterEqual, "abc"), false, 0, "ABC", true},
           {"text less or equal", FillRule(O::cfoLessEqual, "abc"), false, 0, "abd", false},
           {"text between", FillRule(O::cfoBetween, "b", "d"), false, 0, "C", true},
           {"text between is not reordered", FillRule(O::cfoBetween, "d", "b"), false, 0, "c", false},
           {"text not between", FillRule(O::cfoNotBetween, "b", "d"), false, 0, "e", true},
           {"number against a text operand", FillRule(O::cfoEqual, "abc"), true, 5, "5", false},
           {"between with a text bound goes to texts", FillRule(O::cfoBetween, "1", "x"), true, 5, "5", true},
           {"empty operand is the empty text", FillRule(O::cfoEqual, ""), false, 0, "", true},
           {"contains ignores case", FillRule(O::cfoContainsText, "ab"), false, 0, "ABC", true},
           {"contains on a number's text", FillRule(O::cfoContainsText, "2"), true, 123, "123", true},
           {"contains non-ASCII", FillRule(O::cfoContainsText, "\xC3\xA4"), false, 0, "GR\xC3\x84SER", true},
           {"not contains", FillRule(O::cfoNotContainsText, "x"), false, 0, "abc", true},
           {"begins with", FillRule(O::cfoBeginsWith, "AB"), false, 0, "abc", true},
           {"begins with, no", FillRule(O::cfoBeginsWith, "bc"), false, 0, "abc", false},
           {"ends with", FillRule(O::cfoEndsWith, "BC"), false, 0, "abc", true},
       }) {
    SCOPED_TRACE(C.Name);
    TConditionalFormatList One;
    One.AddRule(C.Rule);
    TCellFormat F;
    const bool Applied = One.Evaluate(2, 3, C.Text, C.IsNumber, C.Number, F);
    EXPECT_EQ(Applied, C.Matches);
    EXPECT_EQ(F.Fill == C.Rule.Fill, C.Matches);
  }
}

TEST(ConditionalFormat, NumberOperandsFollowTheDecimalSeparator) {
  const auto Rule = FillRule(TCfOperator::cfoGreaterThan, "1,5");
  EXPECT_TRUE(MatchesText(Rule, "2")) << "under \".\" the operand is a text";
  EXPECT_FALSE(MatchesNumber(Rule, 1)) << "compared as texts, \"1\" sorts before \"1,5\"";
  TFormatSettings Settings;
  Settings.DecimalSeparator = ",";
  TScopedFormatSettings Scope(Settings);
  EXPECT_TRUE(MatchesNumber(Rule, 2));
  EXPECT_FALSE(MatchesNumber(Rule, 1.2));
}

TEST(ConditionalFormat, OverlayOrderAndStopIfTrue) {
  TConditionalFormatList L;
  auto RedRule = FillRule(TCfOperator::cfoGreaterThan, "0", "", Red, "A1");
  RedRule.HasBold = true;
  RedRule.Bold = true;
  auto BlueRule = FillRule(TCfOperator::cfoGreaterThan, "0", "", Blue, "A1:B2");
  BlueRule.HasFontColor = true;
  BlueRule.FontColor = TColorRef::FromARGB(0xFF00FF00);
  BlueRule.HasItalic = true;
  BlueRule.Italic = true;
  L.AddRule(RedRule);
  L.AddRule(BlueRule);

  TCellFormat Base;
  Base.NumberFormat = "0.00";
  Base.Font.Bold = false;
  TCellFormat F = Base;
  ASSERT_TRUE(L.Evaluate(1, 1, "5", true, 5, F));
  EXPECT_EQ(F.Fill, BlueRule.Fill) << "the later rule wins";
  EXPECT_TRUE(F.Font.Bold);
  EXPECT_TRUE(F.Font.Italic);
  EXPECT_EQ(F.Font.Color, BlueRule.FontColor);
  EXPECT_EQ(F.NumberFormat, "0.00") << "nothing else changes";

  RedRule.StopIfTrue = true;
  L.Clear();
  L.AddRule(RedRule);
  L.AddRule(BlueRule);
  F = Base;
  ASSERT_TRUE(L.Evaluate(1, 1, "5", true, 5, F));
  EXPECT_EQ(F.Fill, RedRule.Fill);
  EXPECT_FALSE(F.Font.Italic);

  F = Base;
  ASSERT_TRUE(L.Evaluate(2, 2, "5", true, 5, F)) << "the stopping rule does not hold B2";
  EXPECT_EQ(F.Fill, BlueRule.Fill);
  F = Base;
  EXPECT_FALSE(L.Evaluate(1, 1, "-1", true, -1, F)) << "a rule that does not match does not stop";
  EXPECT_EQ(F, Base);
  EXPECT_FALSE(L.Evaluate(3, 3, "5", true, 5, F));
  EXPECT_TRUE(L.Evaluate(2, 1, TCellValue::FromNumber(5), F)) << "B1 lies in the second rule only";
}

TEST(ConditionalFormat, ListOperations) {
  TConditionalFormatList L;
  auto Wide = FillRule(TCfOperator::cfoEqual, "1", "", Red, "A1:C3");
  auto Far = FillRule(TCfOperator::cfoEqual, "2", "", Red, "E5");
  Wide.Ranges.push_back(TCellRange::FromA1("G1:G2"));
  L.AddRule(Wide);
  L.AddRule(Far);
  L.AddRule(Far);  // no de-duplication
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.GetRule(2), Far);
  EXPECT_THROW(L.GetRule(3), Exception);
  L.DeleteRule(7);
  L.DeleteRule(-1);
  L.DeleteRule(2);
  EXPECT_EQ(L.Count(), 2);

  L.ClearOverlapping(TCellRange::FromA1("B2"));  // the whole of A1:C3 goes
  EXPECT_EQ(L.GetRule(0).Ranges, std::vector<TCellRange>{TCellRange::FromA1("G1:G2")});
  TCellFormat F;
  EXPECT_FALSE(L.Evaluate(1, 1, "1", true, 1, F));
  L.ClearOverlapping(TCellRange::FromA1("G5:E1"));  // normalised; both rules lose their last range
  EXPECT_EQ(L.Count(), 0);
}

TEST(ConditionalFormat, StructuralEdits) {
  using TEdit = std::function<void(TConditionalFormatList&)>;
  struct Case {
    const char* Name;
    TEdit Edit;
    std::vector<std::vector<const char*>> Ranges;
  };
  // Rule 0: A5:A6; rule 1: A1:A4 and C2.
  for (const Case& C : std::vector<Case>{
           {"insert 2 rows at 3", [](auto& L) { L.ShiftRows(3, 2); }, {{"A7:A8"}, {"A1:A6", "C2"}}},
           {"delete rows 5-6", [](auto& L) { L.ShiftRows(5, -2); }, {{"A1:A4", "C2"}}},
           {"delete row 2", [](auto& L) { L.ShiftRows(2, -1); }, {{"A4:A5"}, {"A1:A3"}}},
           {"delete column A", [](auto& L) { L.ShiftColumns(1, -1); }, {{"B2"}}},
           {"move row 2 to row 6", [](auto& L) { L.MoveRows(2, 1, 6); }, {{"A4:A5"}, {"A1:A3", "C6"}}},
           {"move columns C to A", [](auto& L) { L.MoveColumns(3, 1, 1); }, {{"B5:B6"}, {"B1:B4", "A2"}}},
           {"no move", [](auto& L) { L.MoveRows(2, 0, 6); }, {{"A5:A6"}, {"A1:A4", "C2"}}},
       }) {
    SCOPED_TRACE(C.Name);
    TConditionalFormatList L;
    L.AddRule(FillRule(TCfOperator::cfoEqual, "1", "", Red, "A5:A6"));
    auto Two = FillRule(TCfOperator::cfoEqual, "1", "", Red, "A1:A4");
    Two.Ranges.push_back(TCellRange::FromA1("C2"));
    L.AddRule(Two);
    TCellFormat F;
    ASSERT_TRUE(L.Evaluate(1, 5, "1", true, 1, F));  // lookups before the edit must not stick
    C.Edit(L);
    ASSERT_EQ(L.Count(), static_cast<int32_t>(C.Ranges.size()));
    for (size_t I = 0; I < C.Ranges.size(); ++I) {
      std::vector<TCellRange> Expected;
      for (const char* R : C.Ranges[I]) Expected.push_back(TCellRange::FromA1(R));
      const TConditionalFormatRule Rule = L.GetRule(static_cast<int32_t>(I));
      EXPECT_EQ(Rule.Ranges, Expected) << "rule " << I;
      EXPECT_EQ(Rule.Formula1, "1") << "operands are constants";
      for (const TCellRange& R : Expected) EXPECT_TRUE(L.Evaluate(R.EndCol, R.EndRow, TCellValue::FromNumber(1), F));
    }
  }
}

TEST(ConditionalFormat, OperatorWords) {
  struct Case {
    const char* Word;
    TCfOperator Operator;
  };
  for (const Case& C : std::vector<Case>{
           {" GTE ", TCfOperator::cfoGreaterEqual}, {"=", TCfOperator::cfoEqual},
           {"eq", TCfOperator::cfoEqual},          {"<>", TCfOperator::cfoNotEqual},
           {"NotEqual", TCfOperator::cfoNotEqual},  {">", TCfOperator::cfoGreaterThan},
           {"lt", TCfOperator::cfoLessThan},        {"<=", TCfOperator::cfoLessEqual},
           {"lte", TCfOperator::cfoLessEqual},      {"between", TCfOperator::cfoBetween},
           {"NOTBETWEEN", TCfOperator::cfoNotBetween}, {"contains", TCfOperator::cfoContainsText},
           {"notContainsText", TCfOperator::cfoNotContainsText}, {"startswith", TCfOperator::cfoBeginsWith},
           {"endsWith", TCfOperator::cfoEndsWith},  {"above", TCfOperator::cfoCellValue},
           {"", TCfOperator::cfoCellValue},
       }) {
    SCOPED_TRACE(C.Word);
    EXPECT_EQ(ParseCfOperator(C.Word), C.Operator);
  }
  const std::vector<std::string> Names = {"cellValue", "equal",     "notEqual",     "greaterThan",    "lessThan",
                                          "greaterEqual", "lessEqual", "between",    "notBetween",     "containsText",
                                          "notContainsText", "beginsWith", "endsWith"};
  for (size_t I = 0; I < Names.size(); ++I) {
    const auto Operator = static_cast<TCfOperator>(I);
    EXPECT_EQ(CfOperatorName(Operator), Names[I]);
    if (I > 0) {
      EXPECT_EQ(ParseCfOperator(Names[I]), Operator) << "a file's name reads back";
    }
  }
}

}  // namespace
}  // namespace Tablora
