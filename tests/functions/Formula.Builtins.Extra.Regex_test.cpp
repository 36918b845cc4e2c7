// Regular expressions, the text checks, JOIN, ARRAY_CONSTRAIN and QUERY,
// through formulas on a sheet.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/functions/Formula.Builtins.Extra.Query.Internal.h"
#include "tests/support/FormulaCases.h"

namespace Tablora {
namespace {

using namespace TestSupport;

class TRegexFamilyTest : public TFormulaCasesTest {};

TEST_F(TRegexFamilyTest, Patterns) {
  RunCases({
      {"=REGEXEXTRACT(\"abc123\",\"[0-9]+\")", "t:123"},
      // the mode left out is 0: the whole first match, groups or not
      {"=REGEXEXTRACT(\"abc123\",\"([a-z])([0-9])\")", "t:c1"},
      {"=REGEXEXTRACT(\"abc123\",\"([a-z])([0-9])\",,)", "t:c1"},
      {"=REGEXEXTRACT(\"abc123\",\"([a-z])([0-9])\",0)", "t:c1"},
      {"=REGEXEXTRACT(\"abc123\",\"([a-z])([0-9])\",2)", "1x2: t:c t:1"},
      {"=REGEXEXTRACT(\"LonelyPlanet\",\"[A-Z][a-z]+\",1)", "1x2: t:Lonely t:Planet"},
      {"=REGEXEXTRACT(\"abc\",\"(\")", "e:#VALUE!"},
      {"=REGEXEXTRACT(\"abc\",\"[0-9]\")", "e:#N/A"},
      {"=REGEXEXTRACT(\"ABC\",\"b\",0,1)", "t:B"},
      {"=REGEXREPLACE(\"a-b-c\",\"-\",\"\")", "t:abc"},
      {"=REGEXREPLACE(\"ab-cd\",\"(\\w)-(\\w)\",\"$2$1\")", "t:acbd"},
      {"=REGEXREPLACE(\"JamesBond\",\"([A-Z][a-z]+)([A-Z][a-z]+)\",\"$2, $1 $2\")", "t:Bond, James Bond"},
      {"=REGEXREPLACE(\"a\",\"a\",\"$$\\$\\\\\")", "t:$$\\"},
      {"=REGEXREPLACE(\"ab\",\"(?<x>a)\",\"[\\g<x>$0]\")", "t:[aa]b"},
      {"=REGEXREPLACE(\"a-b-c\",\"-\",\"+\",2)", "t:a-b+c"},
      {"=REGEXREPLACE(\"a-b-c\",\"-\",\"+\",-2)", "t:a+b-c"},
      {"=REGEXREPLACE(\"abc\",\"x*\",\"-\")", "t:-a-b-c-"},
      {"=REGEXMATCH(\"ABC\",\"abc\")", "b:FALSE"},
      {"=REGEXMATCH(\"ABC\",\"(?i)abc\")", "b:TRUE"},
      {"=REGEXTEST(\"ABC\",\"abc\",1)", "b:TRUE"},
      {"=REGEXMATCH(1.5,\"\\.\")", "b:TRUE"},
      {"=REGEXMATCH(\"\xC3\xA9\",\"^.$\")", "b:TRUE"},
      {"=REGEXMATCH(\"a\" & CHAR(10) & \"b\",\"^b$\")", "b:FALSE"},
      {"=REGEXMATCH(NA(),\"a\")", "e:#N/A"},
      {"=REGEXMATCH(\"a\",REPT(\"a\",9000))", "e:#VALUE!"},
  });
}

TEST_F(TRegexFamilyTest, RunawayPatternStopsAtOnce) {
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(Result("H20", "=REGEXMATCH(REPT(\"a\",30)&\"b\",\"(a+)+$\")"), "e:#VALUE!");
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(1000));
}

TEST_F(TRegexFamilyTest, ChecksJoinAndConstrain) {
  Set("A1", 1.0);
  Set("A3", 2.0);
  for (int R = 1; R <= 5; ++R)
    for (char C = 'C'; C <= 'G'; ++C) Set(std::string(1, C) + std::to_string(R), R * 10.0 + (C - 'C'));
  RunCases({
      {"=ISEMAIL(\"a@b\")", "b:FALSE"},
      {"=ISEMAIL(\"a@b.c\")", "b:TRUE"},
      {"=ISEMAIL(\"a b@c.d\")", "b:FALSE"},
      {"=ISEMAIL(\"a@@b.c\")", "b:FALSE"},
      {"=ISURL(\"https://x\")", "b:TRUE"},
      {"=ISURL(\"x.y z\")", "b:FALSE"},
      {"=ISURL(\"word\")", "b:FALSE"},
      {"=JOIN(\",\",A1:A3)", "t:1,2"},
      {"=JOIN(\"-\",\"a\",{\"b\",\"c\"},\"\")", "t:a-b-c"},
      {"=JOIN(\",\",A1,NA())", "e:#N/A"},
      {"=ROWS(ARRAY_CONSTRAIN(C1:G5,2,10))&\"x\"&COLUMNS(ARRAY_CONSTRAIN(C1:G5,2,10))", "t:2x5"},
      {"=ARRAY_CONSTRAIN(C1:G5,2,2)", "2x2: n:10 n:11 / n:20 n:21"},
      {"=ARRAY_CONSTRAIN(C1:G5,0,2)", "e:#VALUE!"},
      {"=ARRAY_CONSTRAIN(7,3,3)", "n:7"},
  });
}

class TQueryTest : public TFormulaCasesTest {
 protected:
  void SetUp() override {
    TFormulaCasesTest::SetUp();
    Set("A1", "Name");
    Set("B1", "Val");
    Set("A2", "x");
    Set("B2", 4.0);
    Set("A3", "y");
    Set("A4", "z");
    Set("B4", 2.0);
  }
};

TEST_F(TQueryTest, Queries) {
  RunCases({
      {"=QUERY(A1:B4,\"select avg(B)\")", "2x1: t:avg Val / n:2"},
      {"=QUERY(A1:B4,\"select count(B)\")", "2x1: t:count Val / n:3"},
      {"=QUERY(A1:B4,\"SELECT *, B\")", "e:#VALUE!"},
      {"=QUERY(A1:B4,\"SELECT B, *\")", "4x2: t:Name t:Val / t:x n:4 / t:y n:0 / t:z n:2"},
      {"=QUERY(A1:B4,\"select A where A = 'X'\")", "e:#N/A"},
      {"=QUERY(A1:B4,\"select A limit 0\")", "e:#N/A"},
      {"=QUERY(A1:B4,\"select A, sum(B) group by A order by A desc limit 2 label A 'Region'\")",
       "3x2: t:Region t:sum Val / t:z n:2 / t:y n:0"},
      {"=QUERY(A1:B4,\"SELECT COUNT(*)\")", "e:#VALUE!"},
      {"=QUERY(A1:B4,\"select A LIMIT -1\")", "e:#VALUE!"},
      {"=QUERY(A1:B4,\"select A LIMIT 1e3\")", "e:#VALUE!"},
      {"=QUERY(A1:B4,\"select A LIMIT 2.9\")", "3x1: t:Name / t:x / t:y"},
      {"=QUERY(A1:B4,\"select A where B > 1.5 and B < 3 or A = 'x'\")", "3x1: t:Name / t:x / t:z"},
      {"=QUERY(A1:B4,\"select A where B != 4\")", "3x1: t:Name / t:y / t:z"},
      {"=QUERY(A1:B4,\"select A where B ! 4\")", "e:#VALUE!"},
      {"=QUERY(A1:B4,\"select A where B > - 5\")", "e:#VALUE!"},
      {"=QUERY(A1:B4,\"select A where B > -5 order by B desc\")", "4x1: t:Name / t:x / t:z / t:y"},
      {"=QUERY(A1:B4,\"select A limit 2 offset 1\")", "3x1: t:Name / t:y / t:z"},
      {"=QUERY(A1:B4,\"select A offset 5\")", "e:#N/A"},
      {"=QUERY(A1:B4,\"select A; drop\")", "4x1: t:Name / t:x / t:y / t:z"},
      {"=QUERY(A1:B4,\"select Col1 where Val = 2\",1)", "2x1: t:Name / t:z"},
      {"=QUERY(A2:B4,\"select Col2 where Col1 = 'z'\",0)", "n:2"},
      {"=QUERY(A1:B4,\"\")", "e:#VALUE!"},
      {"=QUERY(A1:B4,\"select A\",\"x\")", "e:#VALUE!"},
  });
  Set("D1", "N");
  Set("E1", "Order");
  Set("D2", "b");
  Set("E2", 1.0);
  Set("D3", "b2");
  Set("E3", 1.0);
  Set("D4", "a");
  Set("E4", 0.0);
  RunCases({
      {"=QUERY(D1:E4,\"select A where Order = 1\")", "e:#VALUE!"},
      {"=QUERY(D1:E4,\"select A where B = 1\")", "3x1: t:N / t:b / t:b2"},
      // a stable order: equal keys keep their rows' order
      {"=QUERY(D1:E4,\"select A order by B\")", "4x1: t:N / t:a / t:b / t:b2"},
  });
}

TEST(QueryParserTest, LongChainsStayBounded) {
  std::string Text = "select A where A = 1";
  while (Text.size() < 32700) Text += " and A = 1";
  const std::vector<std::string> Headers{"A"};
  TQueryAst Ast;
  EXPECT_TRUE(ParseQueryText(Text, Headers, 1, Ast));
  EXPECT_GT(Ast.Where.size(), 3000u);
}

}  // namespace
}  // namespace Tablora
