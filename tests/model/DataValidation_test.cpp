#include "core/model/DataValidation.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/platform/Platform.FormatSettings.h"

namespace Tablora {
namespace {

using TItems = std::vector<std::string>;

TDataValidationRule Rule(TDataValidationType AType, TDataValidationOperator AOperator, std::string AFormula1,
                         std::string AFormula2, const char* ARange = "A1:A10") {
  TDataValidationRule R;
  R.Ranges = {TCellRange::FromA1(ARange)};
  R.ValidationType = AType;
  R.Operator_ = AOperator;
  R.Formula1 = std::move(AFormula1);
  R.Formula2 = std::move(AFormula2);
  return R;
}

bool Accepts(const TDataValidationRule& ARule, const std::string& AText, const TItems& AItems = {}) {
  TDataValidationList L;
  L.AddRule(ARule);
  std::string Title, Text;
  TDataValidationErrorStyle Style;
  return L.ValidateValue(1, 1, AText, AItems, Title, Text, Style);
}

TEST(DataValidation, ValidateValueByTypeAndOperator) {
  using T = TDataValidationType;
  using O = TDataValidationOperator;
  const auto Whole = Rule(T::dvtWhole, O::dvoBetween, "1", "10");
  const auto List = Rule(T::dvtList, O::dvoBetween, "Yes, No;Maybe", "");
  struct Case {
    const char* Name;
    TDataValidationRule Rule;
    const char* Text;
    bool Valid;
  };
  for (const Case& C : std::vector<Case>{
           {"whole 5", Whole, "5", true},
           {"whole 5.5", Whole, "5.5", false},
           {"whole abc", Whole, "abc", false},
           {"whole trimmed", Whole, " 7 ", true},
           {"whole below", Whole, "0", false},
           {"whole at the upper bound", Whole, "10", true},
           {"bounds in either order", Rule(T::dvtWhole, O::dvoBetween, "10", "1"), "5", true},
           {"not between", Rule(T::dvtDecimal, O::dvoNotBetween, "1", "10"), "5", false},
           {"not between outside", Rule(T::dvtDecimal, O::dvoNotBetween, "1", "10"), "10.5", true},
           {"decimal equal within tolerance", Rule(T::dvtDecimal, O::dvoEqual, "0.3", ""), "0.30000000000001", true},
           {"decimal not equal", Rule(T::dvtDecimal, O::dvoNotEqual, "0.3", ""), "0.3", false},
           {"greater than", Rule(T::dvtDecimal, O::dvoGreaterThan, "2", ""), "2", false},
           {"greater or equal", Rule(T::dvtDecimal, O::dvoGreaterEqual, "2", ""), "2", true},
           {"less than", Rule(T::dvtDecimal, O::dvoLessThan, "2", ""), "1.9", true},
           {"less or equal", Rule(T::dvtDecimal, O::dvoLessEqual, "2", ""), "2.1", false},
           {"unparsable bound counts as 0", Rule(T::dvtDecimal, O::dvoGreaterThan, "abc", ""), "0.1", true},
           {"text length 2 < 3", Rule(T::dvtTextLength, O::dvoLessThan, "3", ""), "ab", true},
           {"text length 3 < 3", Rule(T::dvtTextLength, O::dvoLessThan, "3", ""), "abc", false},
           {"text length counts UTF-16 units", Rule(T::dvtTextLength, O::dvoLessThan, "3", ""), "a\xF0\x9F\x98\x80", false},
           {"date as a number", Rule(T::dvtDate, O::dvoGreaterThan, "45000", ""), "45001", true},
           {"date text by its whole day", Rule(T::dvtDate, O::dvoEqual, "45292", ""), "1/1/2024 18:00", true},
           {"date text too early", Rule(T::dvtDate, O::dvoGreaterThan, "45292", ""), "1/1/2024", false},
           {"not a date", Rule(T::dvtDate, O::dvoGreaterThan, "0", ""), "soon", false},
           {"list item", List, "maybe", true},
           {"list item trimmed", List, "  No ", true},
           {"not in the list", List, "Perhaps", false},
           {"list without items", Rule(T::dvtList, O::dvoBetween, "", ""), "x", false},
           {"list empty text", List, "", false},
           {"custom is not evaluated", Rule(T::dvtCustom, O::dvoBetween, "=A1>5", ""), "1", true},
           {"none", Rule(T::dvtNone, O::dvoBetween, "", ""), "anything", true},
       }) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Accepts(C.Rule, C.Text), C.Valid);
  }
}

TEST(DataValidation, BlanksAndListItemsFromTheCaller) {
  auto Whole = Rule(TDataValidationType::dvtWhole, TDataValidationOperator::dvoBetween, "1", "10");
  EXPECT_FALSE(Accepts(Whole, "  "));
  Whole.AllowBlank = true;
  EXPECT_TRUE(Accepts(Whole, "  "));

  const auto Ranged = Rule(TDataValidationType::dvtList, TDataValidationOperator::dvoBetween, "=$C$1:$C$3", "");
  EXPECT_FALSE(Accepts(Ranged, "b")) << "a range source gives no items of its own";
  EXPECT_TRUE(Accepts(Ranged, "b", {"a", "B"}));
}

TEST(DataValidation, UnderARegionalDecimalComma) {
  TFormatSettings Settings;
  Settings.DecimalSeparator = ",";
  Settings.ThousandSeparator = ".";
  TScopedFormatSettings Scope(Settings);
  const auto Decimal = Rule(TDataValidationType::dvtDecimal, TDataValidationOperator::dvoBetween, "1,5", "2,5");
  EXPECT_TRUE(Accepts(Decimal, "2,0"));
  EXPECT_FALSE(Accepts(Decimal, "2.0"));
}

TEST(DataValidation, ErrorTexts) {
  auto R = Rule(TDataValidationType::dvtWhole, TDataValidationOperator::dvoBetween, "1", "10");
  R.ErrorStyle = TDataValidationErrorStyle::dvesWarning;
  R.ErrorTitle = "Bad";
  R.Error = "Whole numbers 1 to 10";
  struct Case {
    const char* Name;
    bool Show;
    std::string Title, Text;
    const char* ExpectedTitle;
    const char* ExpectedText;
  };
  for (const Case& C : std::vector<Case>{
           {"own texts hidden", false, "Bad", "Whole numbers 1 to 10", "Data Validation",
            "This value doesn't match the data validation restrictions for this cell."},
           {"own texts shown", true, "Bad", "Whole numbers 1 to 10", "Bad", "Whole numbers 1 to 10"},
           {"own texts empty", true, "", "", "Data Validation",
            "This value doesn't match the data validation restrictions for this cell."},
       }) {
    SCOPED_TRACE(C.Name);
    R.ShowErrorMessage = C.Show;
    R.ErrorTitle = C.Title;
    R.Error = C.Text;
    TDataValidationList L;
    L.AddRule(R);
    std::string Title = "old", Text = "old";
    TDataValidationErrorStyle Style = TDataValidationErrorStyle::dvesInformation;
    EXPECT_FALSE(L.ValidateValue(1, 1, "11", {}, Title, Text, Style));
    EXPECT_EQ(Title, C.ExpectedTitle);
    EXPECT_EQ(Text, C.ExpectedText);
    EXPECT_EQ(Style, TDataValidationErrorStyle::dvesWarning);

    EXPECT_TRUE(L.ValidateValue(1, 1, "3", {}, Title, Text, Style));
    EXPECT_EQ(Title, "");
    EXPECT_EQ(Text, "");
    EXPECT_EQ(Style, TDataValidationErrorStyle::dvesStop);
    EXPECT_TRUE(L.ValidateValue(2, 1, "11", {}, Title, Text, Style)) << "no rule governs B1";
  }
}

TEST(DataValidation, ListSources) {
  struct Case {
    const char* Source;
    bool IsRange;
    TItems Items;
  };
  for (const Case& C : std::vector<Case>{
           {"Yes, No;Maybe", false, {"Yes", "No", "Maybe"}},
           {"\"Yes, No;Maybe\"", false, {"Yes", "No", "Maybe"}},
           {" a,,b ; ;c, ", false, {"a", "b", "c"}},
           {"=$A$1:$A$3", true, {}},
           {"Sheet2!A1:A3", true, {}},
           {"='My Sheet'!$B$2", true, {}},
           {"=$A:$A", true, {}},
           {"2:5", true, {}},
           {"B7", true, {}},
           {"\"A1:A3\"", false, {}},  // unquoted, the rest names a range
           {"X, Y, 1", false, {"X", "Y", "1"}},
           {"No 1", false, {"No 1"}},
           {"A1:ZZZZ9", false, {"A1:ZZZZ9"}},
           {"Sheet2!", false, {"Sheet2!"}},
           {"", false, {}},
           {"\"\"", false, {}},
       }) {
    SCOPED_TRACE(C.Source);
    EXPECT_EQ(TDataValidationList::IsListRangeFormula(C.Source), C.IsRange);
    EXPECT_EQ(TDataValidationList::ParseListItems(C.Source), C.Items);
  }
  std::string Sheet;
  TCellRange Range;
  ASSERT_TRUE(TDataValidationList::TryGetListRange("='It''s'!$C$9:A1", Sheet, Range));
  EXPECT_EQ(Sheet, "It's");
  EXPECT_EQ(Range, TCellRange::FromA1("A1:C9"));
  ASSERT_TRUE(TDataValidationList::TryGetListRange("=B:B", Sheet, Range));
  EXPECT_EQ(Sheet, "");
  EXPECT_EQ(Range, (TCellRange{2, 1, 2, MaxRows}));
}

TEST(DataValidation, FirstRuleGovernsAndPrompts) {
  TDataValidationList L;
  auto First = Rule(TDataValidationType::dvtWhole, TDataValidationOperator::dvoBetween, "1", "2", "B2:C3");
  First.ShowInputMessage = true;
  First.PromptTitle = "Tip";
  First.Prompt = "One or two";
  auto Second = Rule(TDataValidationType::dvtDecimal, TDataValidationOperator::dvoBetween, "5", "9", "A1:B2");
  Second.Ranges.push_back(TCellRange::FromA1("E5"));
  L.AddRule(First);
  L.AddRule(Second);

  TDataValidationRule Found;
  ASSERT_TRUE(L.FindRuleAt(2, 2, Found));
  EXPECT_EQ(Found, First);
  ASSERT_TRUE(L.FindRuleAt(5, 5, Found));
  EXPECT_EQ(Found, Second);
  EXPECT_FALSE(L.FindRuleAt(4, 4, Found));
  EXPECT_EQ(Found, TDataValidationRule{});

  std::string Title, Prompt;
  EXPECT_TRUE(L.FindPromptAt(3, 3, Title, Prompt));
  EXPECT_EQ(Title, "Tip");
  EXPECT_EQ(Prompt, "One or two");
  EXPECT_FALSE(L.FindPromptAt(1, 1, Title, Prompt)) << "the rule shows no prompt";
  EXPECT_EQ(Title + Prompt, "");

  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L.GetRule(1), Second);
  EXPECT_THROW(L.GetRule(2), Exception);
  EXPECT_THROW(L.GetRule(-1), Exception);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_FALSE(L.FindRuleAt(2, 2, Found));
}

TEST(DataValidation, NamedRules) {
  TDataValidationList L;
  L.AddNamedPrompt("Ages", "Type an age", "Age", true);
  ASSERT_EQ(L.Count(), 1);
  TDataValidationRule R = L.GetRule(0);
  EXPECT_EQ(R.Name, "Ages");
  EXPECT_EQ(R.ValidationType, TDataValidationType::dvtNone);
  EXPECT_TRUE(R.AllowBlank);
  EXPECT_FALSE(R.ShowErrorMessage);
  EXPECT_TRUE(R.Ranges.empty());

  L.AddNamedPrompt("AGES", "Again", "T", false);  // any case finds the rule
  L.BindNameToRange("ages", TCellRange::FromA1("B2:B4"));
  L.BindNameToRange("Other", TCellRange::FromA1("D1"));
  ASSERT_EQ(L.Count(), 2);
  R = L.GetRule(0);
  EXPECT_EQ(R.Prompt, "Again");
  EXPECT_EQ(R.PromptTitle, "T");
  EXPECT_FALSE(R.ShowInputMessage);
  EXPECT_EQ(R.Ranges, std::vector<TCellRange>{TCellRange::FromA1("B2:B4")});
  EXPECT_EQ(L.GetRule(1).Name, "Other");
  EXPECT_TRUE(L.GetRule(1).ShowInputMessage);

  TDataValidationRule Found;
  EXPECT_TRUE(L.FindRuleAt(2, 3, Found));
  EXPECT_EQ(Found.Name, "Ages");
  std::string Title, Text;
  TDataValidationErrorStyle Style;
  EXPECT_TRUE(L.ValidateValue(2, 3, "whatever", {}, Title, Text, Style)) << "a prompt-only rule accepts everything";

  // A later rule of the same name takes the name.
  TDataValidationRule Later;
  Later.Name = "ages";
  L.AddRule(Later);
  L.BindNameToRange("Ages", TCellRange::FromA1("Z9"));
  EXPECT_EQ(L.GetRule(2).Ranges, std::vector<TCellRange>{TCellRange::FromA1("Z9")});
}

TEST(DataValidation, StructuralEdits) {
  using TEdit = std::function<void(TDataValidationList&)>;
  struct Case {
    const char* Name;
    TEdit Edit;
    std::vector<std::vector<const char*>> Ranges;  // of each rule left, in order
  };
  // Rule 0: A5:A6; rule 1 (named "N"): B3; rule 2: A1:A4 and C8:D9.
  for (const Case& C : std::vector<Case>{
           {"insert 2 rows at 3", [](auto& L) { L.ShiftRows(3, 2); }, {{"A7:A8"}, {"B5"}, {"A1:A6", "C10:D11"}}},
           {"delete rows 5-6 drops rule 0", [](auto& L) { L.ShiftRows(5, -2); }, {{"B3"}, {"A1:A4", "C6:D7"}}},
           {"delete row 3 keeps the named rule", [](auto& L) { L.ShiftRows(3, -1); },
            {{"A4:A5"}, {}, {"A1:A3", "C7:D8"}}},
           {"delete column A", [](auto& L) { L.ShiftColumns(1, -1); }, {{"A3"}, {"B8:C9"}}},
           {"insert column B", [](auto& L) { L.ShiftColumns(2, 1); }, {{"A5:A6"}, {"C3"}, {"A1:A4", "D8:E9"}}},
           {"zero count", [](auto& L) { L.ShiftRows(3, 0); }, {{"A5:A6"}, {"B3"}, {"A1:A4", "C8:D9"}}},
           {"move rows 5-6 to 1", [](auto& L) { L.MoveRows(5, 2, 1); }, {{"A1:A2"}, {"B5"}, {"A3:A6", "C8:D9"}}},
           {"move columns A-B after D", [](auto& L) { L.MoveColumns(1, 2, 3); },
            {{"C5:C6"}, {"D3"}, {"C1:C4", "A8:B9"}}},
           {"move nothing", [](auto& L) { L.MoveRows(5, 2, 5); }, {{"A5:A6"}, {"B3"}, {"A1:A4", "C8:D9"}}},
       }) {
    SCOPED_TRACE(C.Name);
    TDataValidationList L;
    L.AddRule(Rule(TDataValidationType::dvtWhole, TDataValidationOperator::dvoBetween, "1", "2", "A5:A6"));
    auto Named = Rule(TDataValidationType::dvtWhole, TDataValidationOperator::dvoBetween, "1", "2", "B3");
    Named.Name = "N";
    L.AddRule(Named);
    auto Two = Rule(TDataValidationType::dvtWhole, TDataValidationOperator::dvoBetween, "1", "2", "A1:A4");
    Two.Ranges.push_back(TCellRange::FromA1("C8:D9"));
    L.AddRule(Two);
    C.Edit(L);
    ASSERT_EQ(L.Count(), static_cast<int32_t>(C.Ranges.size()));
    for (size_t I = 0; I < C.Ranges.size(); ++I) {
      std::vector<TCellRange> Expected;
      for (const char* R : C.Ranges[I]) Expected.push_back(TCellRange::FromA1(R));
      EXPECT_EQ(L.GetRule(static_cast<int32_t>(I)).Ranges, Expected) << "rule " << I;
    }
    // Lookups see the edited ranges and the rebuilt name index.
    TDataValidationRule Found;
    const TDataValidationRule First = L.GetRule(0);
    if (!First.Ranges.empty()) {
      EXPECT_TRUE(L.FindRuleAt(First.Ranges[0].StartCol, First.Ranges[0].StartRow, Found));
    }
    L.BindNameToRange("n", TCellRange::FromA1("Z1"));
    EXPECT_EQ(L.Count(), static_cast<int32_t>(C.Ranges.size())) << "the named rule is still found";
  }
}

TEST(DataValidation, FormulasFollowStructuralEdits) {
  using T = TDataValidationType;
  using O = TDataValidationOperator;
  struct Case {
    const char* Name;
    std::function<void(TDataValidationList&)> Edit;
    std::vector<std::pair<std::string, std::string>> Formulas;  // Formula1, Formula2 of each rule
  };
  // The rules' formulas before each edit.
  const std::vector<std::pair<std::string, std::string>> Before = {
      {"=$A$1:$A$5", ""}, {"Yes, No;Maybe", ""}, {"Data!B2:B9", ""}, {"=C5", " 10 "}, {"=A5>0", ""}};
  for (const Case& C : std::vector<Case>{
           {"insert 2 rows at 3", [](auto& L) { L.AdjustFormulas("Sheet1", true, true, 3, 2); },
            {{"=$A$1:$A$7", ""}, {"Yes, No;Maybe", ""}, {"Data!B2:B9", ""}, {"=C7", "10"}, {"=A7>0", ""}}},
           {"delete row 5 of another sheet", [](auto& L) { L.AdjustFormulas("Data", false, true, 5, -1); },
            {{"=$A$1:$A$5", ""}, {"Yes, No;Maybe", ""}, {"Data!B2:B8", ""}, {"=C5", "10"}, {"=A5>0", ""}}},
           {"delete row 5", [](auto& L) { L.AdjustFormulas("Sheet1", true, true, 5, -1); },
            {{"=$A$1:$A$4", ""}, {"Yes, No;Maybe", ""}, {"Data!B2:B9", ""}, {"=#REF!", "10"}, {"=#REF!>0", ""}}},
           {"insert a column at A", [](auto& L) { L.AdjustFormulas("Sheet1", true, false, 1, 1); },
            {{"=$B$1:$B$5", ""}, {"Yes, No;Maybe", ""}, {"Data!B2:B9", ""}, {"=D5", "10"}, {"=B5>0", ""}}},
           {"move row 7 to row 1", [](auto& L) { L.AdjustFormulasForMove("Sheet1", true, true, 7, 1, 1); },
            {{"=$A$2:$A$6", ""}, {"Yes, No;Maybe", ""}, {"Data!B2:B9", ""}, {"=C6", "10"}, {"=A6>0", ""}}},
           {"nothing", [](auto& L) { L.AdjustFormulas("Sheet1", true, true, 3, 0); }, Before},
           {"no move", [](auto& L) { L.AdjustFormulasForMove("Sheet1", true, true, 5, 1, 5); }, Before},
       }) {
    SCOPED_TRACE(C.Name);
    TDataValidationList L;
    L.AddRule(Rule(T::dvtList, O::dvoBetween, Before[0].first, Before[0].second));
    L.AddRule(Rule(T::dvtList, O::dvoBetween, Before[1].first, Before[1].second));
    L.AddRule(Rule(T::dvtList, O::dvoBetween, Before[2].first, Before[2].second));
    L.AddRule(Rule(T::dvtWhole, O::dvoBetween, Before[3].first, Before[3].second));
    L.AddRule(Rule(T::dvtCustom, O::dvoBetween, Before[4].first, Before[4].second));
    C.Edit(L);
    for (size_t I = 0; I < C.Formulas.size(); ++I) {
      const TDataValidationRule R = L.GetRule(static_cast<int32_t>(I));
      EXPECT_EQ(R.Formula1, C.Formulas[I].first) << "rule " << I;
      EXPECT_EQ(R.Formula2, C.Formulas[I].second) << "rule " << I;
    }
  }
}

}  // namespace
}  // namespace Tablora
