#include "core/formula/Formula.Assist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {
namespace {

const std::string Emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units

using K = TFormulaColorKind;

std::string Describe(const std::vector<TFormulaColorSpan>& Spans) {
  static const char* const Names[] = {"Default", "Function", "Ref",   "String", "Number",
                                      "Op",      "Boolean",  "Error", "Punct"};
  std::string S;
  for (const TFormulaColorSpan& Span : Spans) {
    if (!S.empty()) S += " ";
    S += Names[static_cast<int>(Span.Kind)];
    if (Span.Kind == K::fckRef) S += std::to_string(Span.RefColorIndex);
    S += "@" + std::to_string(Span.StartIndex) + "+" + std::to_string(Span.Length);
  }
  return S;
}

std::string Join(const std::vector<std::string>& Items) {
  std::string S;
  for (const std::string& Item : Items) S += (S.empty() ? "" : ",") + Item;
  return S;
}

TEST(FormulaAssist, ColorSpansCoverTheFormula) {
  struct TCase {
    std::string Text;
    const char* Spans;
  };
  const TCase Cases[] = {
      {"", ""},
      {"A1+1", ""},
      {"=", "Op@0+1"},
      {"=1", "Op@0+1 Number@1+1"},
      {"=SUM(A1, B2)", "Op@0+1 Function@1+3 Punct@4+1 Ref0@5+2 Punct@7+1 Default@8+1 Ref1@9+2 Punct@11+1"},
      // Every reference takes the next slot, also a repeated one; the seventh wraps to slot 0.
      {"=A1+A1+C1:D2+Sheet1!E1+T[Col]+F1+G1",
       "Op@0+1 Ref0@1+2 Op@3+1 Ref1@4+2 Op@6+1 Ref2@7+5 Op@12+1 Ref3@13+9 Op@22+1 Ref4@23+6 Op@29+1 "
       "Ref5@30+2 Op@32+1 Ref0@33+2"},
      {"={1;TRUE}&#N/A&\"x\"",
       "Op@0+1 Default@1+1 Number@2+1 Default@3+1 Boolean@4+4 Default@8+1 Op@9+1 "
       "Error@10+4 Op@14+1 String@15+3"},
      {"= A1  ", "Op@0+1 Default@1+1 Ref0@2+2 Default@4+2"},
      // Positions count UTF-16 units: the emoji takes two.
      {"=\"" + Emoji + "\"&A1", "Op@0+1 String@1+4 Op@5+1 Ref0@6+2"},
      {"=" + Emoji + "+B2", "Op@0+1 Error@1+2 Op@3+1 Ref0@4+2"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Describe(TFormulaAssist::ColorSpans(C.Text)), C.Spans);
  }
}

TEST(FormulaAssist, ColorForKind) {
  struct TCase {
    TFormulaColorKind Kind;
    int32_t Slot;
    uint32_t Color;
  };
  const TCase Cases[] = {
      {K::fckRef, 0, 0xFF0070C0},     {K::fckRef, 1, 0xFFC00000},     {K::fckRef, 2, 0xFF00B050},
      {K::fckRef, 3, 0xFF7030A0},     {K::fckRef, 4, 0xFFED7D31},     {K::fckRef, 5, 0xFF00B0F0},
      {K::fckRef, 7, 0xFF0070C0},     {K::fckRef, -1, 0xFF0070C0},    {K::fckFunction, -1, 0xFF0000FF},
      {K::fckString, -1, 0xFFA31515}, {K::fckNumber, -1, 0xFF098658}, {K::fckBoolean, -1, 0xFF0000FF},
      {K::fckError, -1, 0xFFC00000},  {K::fckPunct, -1, 0xFF666666},  {K::fckOperator, -1, 0xFF000000},
      {K::fckDefault, 3, 0xFF000000},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Kind) * 100 + C.Slot);
    EXPECT_EQ(TFormulaAssist::ColorForKind(C.Kind, C.Slot), C.Color);
  }
  // The two references of one formula get two colours.
  std::vector<TFormulaColorSpan> Spans = TFormulaAssist::ColorSpans("=SUM(A1, B2)");
  EXPECT_NE(TFormulaAssist::ColorForKind(Spans[3].Kind, Spans[3].RefColorIndex),
            TFormulaAssist::ColorForKind(Spans[6].Kind, Spans[6].RefColorIndex));
}

TEST(FormulaAssist, AutocompletePrefix) {
  struct TCase {
    std::string Text;
    int32_t Caret;
    const char* Prefix;
    int32_t StartPos;
  };
  const TCase Cases[] = {
      {"=SUM(A1,CO", 10, "CO", 8},
      {"=Sheet1!A", 9, "Sheet1!A", 1},
      {"=SU", 3, "SU", 1},
      {"=SUM", 2, "S", 1},
      {"=SUM(", 5, "", 5},
      {"=$A", 3, "A", 2},
      {"=A1:b_2.x", 9, "b_2.x", 4},
      {"=SUM", 99, "SUM", 1},
      {"=SUM", 0, "", 1},
      {"=SUM", -4, "", 1},
      {"SUM", 3, "", 3},
      {"", 0, "", 0},
      {"=\"" + Emoji + "\"&CO", 8, "CO", 6},
      {"=" + Emoji, 2, "", 1},  // a caret inside the emoji stops before it
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text + " @" + std::to_string(C.Caret));
    int32_t StartPos = -100;
    EXPECT_EQ(TFormulaAssist::AutocompletePrefix(C.Text, C.Caret, StartPos), C.Prefix);
    EXPECT_EQ(StartPos, C.StartPos);
  }
}

TEST(FormulaAssist, FunctionNamesAreSortedForTheUser) {
  std::span<const std::string_view> Names = TFormulaAssist::RegisteredFunctionNames();
  // Every function the engine knows is offered, and nothing else.
  ASSERT_EQ(Names.size(), BuiltinTable().size());
  for (size_t I = 1; I < Names.size(); ++I) {
    SCOPED_TRACE(std::string(Names[I]));
    EXPECT_LT(CollateText(Names[I - 1], Names[I], true), 0);
  }
  for (std::string_view Name : {"DATEVALUE", "SUM", "XLOOKUP", "LET", "ISOMITTED", "BESSELJ"})
    EXPECT_NE(std::find(Names.begin(), Names.end(), Name), Names.end()) << Name;
}

TEST(FormulaAssist, AutocompleteCandidates) {
  const std::vector<std::string> Defined{"COST", "DATE", "TAXRATE", "\xC3\x89T\xC3\x89_TOTAL"};
  const std::vector<std::string> Sheets{"Data", "Costs 2024", "Summary", "\xC3\x89t\xC3\xA9"};
  struct TCase {
    const char* Prefix;
    bool WithWorkbook;
    const char* Candidates;
  };
  // The function names of a prefix, as the table has them.
  auto Functions = [](std::string_view Prefix) {
    std::vector<std::string> Out;
    for (std::string_view Name : TFormulaAssist::RegisteredFunctionNames())
      if (Name.starts_with(Prefix)) Out.emplace_back(Name);
    return Out;
  };
  auto With = [](std::vector<std::string> Names, std::vector<std::string> More) {
    Names.insert(Names.end(), More.begin(), More.end());
    std::stable_sort(Names.begin(), Names.end(),
                     [](const std::string& A, const std::string& B) { return CollateText(A, B, true) < 0; });
    return Join(Names);
  };
  const std::string Co = Join(Functions("CO")), CoBook = With(Functions("CO"), {"COST", "Costs 2024!"});
  const std::string Dat = With(Functions("DAT"), {"Data!"}), Su = With(Functions("SU"), {"Summary!"});
  ASSERT_NE(Co.find("COUNTIF"), std::string::npos);
  ASSERT_NE(Dat.find("DATEVALUE"), std::string::npos);
  const TCase Cases[] = {
      {"co", false, Co.c_str()},
      {"co", true, CoBook.c_str()},
      // A defined name equal to a built-in name appears once.
      {"dat", true, Dat.c_str()},
      {"DATA!", true, "Data!"},
      {" su ", true, Su.c_str()},
      {"tax", false, ""},
      {"tax", true, "TAXRATE"},
      {"\xC3\xA9t", true, "\xC3\x89T\xC3\x89_TOTAL,\xC3\x89t\xC3\xA9!"},
      {"", true, ""},
      {" \t", true, ""},
      {"zz", true, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Prefix);
    std::vector<std::string> Result = C.WithWorkbook
                                          ? TFormulaAssist::AutocompleteCandidates(C.Prefix, Defined, Sheets)
                                          : TFormulaAssist::AutocompleteCandidates(C.Prefix);
    EXPECT_EQ(Join(Result), C.Candidates);
  }
}

TEST(FormulaAssist, NextArgumentCaret) {
  struct TCase {
    std::string Text;
    int32_t Caret;
    bool Backward;
    int32_t Expected;
  };
  const TCase Cases[] = {
      {"=IF(A1,B1,C1)", 6, false, 7},    // after A1: past the first comma
      {"=IF(A1,B1,C1)", 11, false, 12},  // inside C1: before ")"
      {"=IF(A1,B1,C1)", 11, true, 10},   // back past the second comma
      {"=IF(A1,B1,C1)", 7, true, 7},     // directly after a comma: stays
      {"=IF(A1,B1,C1)", 2, false, 7},    // on the function name
      {"=IF(A1,B1,C1)", 13, false, 13},  // nothing after the last ")"
      {"=IF(A1,SUM(B1,B2),C1)", 12, false, 14},
      {"=IF(A1,SUM(B1,B2),C1)", 15, false, 16},
      {"=IF(A1,SUM(B1,B2),C1)", 17, false, 18},  // the outer call goes on after the inner ")"
      {"=IF(A1,SUM(B1,B2),C1)", 19, true, 18},
      {"=(A1,B1)", 3, false, 7},  // a comma outside a call is no argument break
      {"=A1+B1", 2, false, 2},
      {"=A1+B1", 2, true, 2},
      {"=IF(A1,B1", 99, true, 7},
      {"IF(A1,B1)", 3, false, 3},
      {"=", 1, false, 1},
      // In a run of blanks the caret belongs to the token before it.
      {"=IF(A1,  B1,C1)", 8, false, 12},
      {"=IF(A1,  B1,C1)", 8, true, 7},
      {"=  IF(A1,B1)", 1, false, 9},
      {"=IF(\"" + Emoji + "\",B1)", 5, false, 9},
      {"=IF(\"" + Emoji + "\",B1)", 10, true, 9},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text + " @" + std::to_string(C.Caret) + (C.Backward ? " back" : " forward"));
    EXPECT_EQ(TFormulaAssist::NextArgumentCaret(C.Text, C.Caret, C.Backward), C.Expected);
  }
}

TEST(FormulaAssist, CaretAllowsPointing) {
  struct TCase {
    std::string Text;
    int32_t Caret;
    bool Allowed;
  };
  const TCase Cases[] = {
      {"=", 1, true},
      {"=A1+  ", 6, true},
      {"=SUM(", 5, true},
      {"=SUM(A1,", 8, true},
      {"=A1:", 4, true},
      {"=1<>", 4, true},
      {"=A1^", 99, true},
      {"=A1", 3, false},
      {"=SUM(A1)", 8, false},
      {"=1", 2, false},
      {"=A1+", 2, false},
      {"=A1+", 0, false},
      {"=A1+", -5, false},
      {"A1+", 3, false},
      {"", 0, false},
      {"=A1%", 4, false},
      {"=A1+\t", 5, false},  // only code 32 counts as a blank
      {"=\"" + Emoji + "\"&", 6, true},
      {"=\"" + Emoji + "\"", 5, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text + " @" + std::to_string(C.Caret));
    EXPECT_EQ(TFormulaAssist::CaretAllowsPointing(C.Text, C.Caret), C.Allowed);
  }
}

}  // namespace
}  // namespace Tablora
