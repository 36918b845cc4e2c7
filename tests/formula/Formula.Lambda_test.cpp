// Lambda closures, tree copies and bare names.
#include "core/formula/Formula.Lambda.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/formula/Formula.Builtins.h"
#include "core/formula/Formula.Parser.h"

namespace Tablora {
namespace {

// Every field of every node, in tree order.
std::string Dump(const TAstNode* Node) {
  // An absent child still prints as "-", so an operand that ended up in Right instead of Left
  // changes the text.
  if (!Node) return "-";
  std::string Out = "(" + std::to_string(static_cast<int>(Node->Kind)) + " " + std::to_string(Node->Number) +
                    " " + Node->Text + " " + (Node->BooleanValue ? "T" : "F") + " " +
                    std::to_string(static_cast<int>(Node->ErrorCode)) + " " + std::to_string(Node->Col) +
                    "," + std::to_string(Node->Row) + "," + std::to_string(Node->Col2) + "," +
                    std::to_string(Node->Row2) + " " + Node->SheetName + "|" + Node->ColumnName + "|" +
                    Node->Op + " " + Dump(Node->Left.get()) + " " + Dump(Node->Right.get());
  for (const auto& Arg : Node->Args) Out += " " + Dump(Arg.get());
  return Out + ")";
}

// The formulas between them hold ranges, arrays, sheet and table references, literals, unary and
// binary operators and a call on a LAMBDA result.
TEST(LambdaTest, CloneSharesNothing) {
  for (const char* Formula :
       {"=SUM(A1:B2, 1+2*x, {1,2;3,4}, 'My Sheet'!C3, Table1[Amount], \"t\", #N/A, TRUE)", "=-a%^2&b<>c",
        "=LAMBDA(x, y, x+y)(1, 2)"}) {
    SCOPED_TRACE(Formula);
    std::unique_ptr<TAstNode> Source = TFormulaParser::Parse(Formula);
    // The expected text is taken while the source is alive. Once the source is freed, a copy that
    // still pointed into it would read released memory or print something else.
    std::string Expected = Dump(Source.get());
    std::unique_ptr<TAstNode> Copy = CloneAstNode(Source.get());
    Source.reset();
    EXPECT_EQ(Dump(Copy.get()), Expected);
  }
  EXPECT_EQ(CloneAstNode(nullptr), nullptr);
}

TEST(LambdaTest, ClosureOwnsItsBody) {
  // Multiplication binds tighter than addition, so the root of this tree is "+", which the body
  // check below relies on.
  std::unique_ptr<TAstNode> Tree = TFormulaParser::Parse("=x*y+1");
  auto Closure =
      std::make_shared<TLambdaClosure>(std::vector<std::string>{"X", "Y"}, CloneAstNode(Tree.get()));
  Tree.reset();
  TFormulaArg Arg = TFormulaArg::FromLambda(Closure);
  // With the parsed tree and the local pointer both gone, Arg alone keeps the closure and its body
  // alive.
  Closure.reset();
  ASSERT_TRUE(Arg.IsLambda);
  const ILambdaClosure& L = *Arg.Lambda;
  EXPECT_EQ(L.GetParamCount(), 2);
  EXPECT_EQ(L.GetParamName(1), "Y");
  // Valid indexes here are 0 and 1. The ones just outside, -1 and 2, give an empty name.
  EXPECT_EQ(L.GetParamName(-1), "");
  EXPECT_EQ(L.GetParamName(2), "");
  ASSERT_NE(L.GetBody(), nullptr);
  EXPECT_EQ(L.GetBody()->Op, "+");
  // Dropping the last reference frees the body (the leak checker watches).
  Arg = TFormulaArg();
}

TEST(LambdaTest, LetIdentifiers) {
  // A bare name and a call without arguments both count as identifiers, in upper case and without
  // the "$". A call with arguments, a cell reference or a literal gives an empty name.
  const std::pair<const char*, const char*> Cases[] = {
      {"=$tot", "TOT"}, {"=Total", "TOTAL"}, {"=x()", "X"},  {"=5", ""},
      {"=SUM(1)", ""},  {"=A1", ""},         {"=\"x\"", ""},
  };
  for (const auto& [Formula, Expected] : Cases) {
    SCOPED_TRACE(Formula);
    std::unique_ptr<TAstNode> Tree = TFormulaParser::Parse(Formula);
    EXPECT_EQ(LetIdentifierName(Tree.get()), Expected);
    // An empty expected name doubles as "not an identifier", which ties the two functions
    // together.
    EXPECT_EQ(IsLetIdentifier(Tree.get()), *Expected != '\0');
  }
  EXPECT_FALSE(IsLetIdentifier(nullptr));
  EXPECT_EQ(LetIdentifierName(nullptr), "");
}

}  // namespace
}  // namespace Tablora
