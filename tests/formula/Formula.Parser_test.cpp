/*
 * Checks which tree the parser builds for a given formula text, and that trees can be copied and
 * freed safely. Most tests hand pairs of formula and expected text to Check, which parses each
 * formula, prints the tree through Dump and compares the strings. Where that text leaves out a
 * field, or the tree is too deep to print recursively, the tests read the nodes directly or count
 * them with CountNodes. The cases also separate an error held in one operand from a malformed
 * formula, which collapses into a single error node.
 */
#include "core/formula/Formula.Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tablora {
namespace {

using N = TAstNodeKind;

// The tree as a prefix expression: operators as (op operands), calls as
// NAME(args), arrays as {columns x rows: elements}. Only for small trees.
std::string Dump(const TAstNode* Node) {
  if (!Node) return "null";
  switch (Node->Kind) {
    // These kinds print their stored text, so a number is compared by its spelling: 1E+20 stays
    // 1E+20, and the Number field is not tested here.
    case N::ankNumber:
    case N::ankBool:
    case N::ankCellRef:
    case N::ankRange:
    case N::ankSheetRef: return Node->Text;
    case N::ankString: return "\"" + Node->Text + "\"";
    case N::ankError: return ErrorCodeToString(Node->ErrorCode);
    case N::ankTableRef: return Node->Text + "[" + Node->ColumnName + "]";
    case N::ankUnary: return "(" + Node->Op + " " + Dump(Node->Left.get()) + ")";
    case N::ankBinary: return "(" + Node->Op + " " + Dump(Node->Left.get()) + " " + Dump(Node->Right.get()) + ")";
    case N::ankFunc:
    case N::ankArrayLit: {
      bool Array = Node->Kind == N::ankArrayLit;
      // An array literal keeps its size in Col2 and Row2, columns first: {1,2,3} prints as 3x1 and
      // {1+1;A1} as 1x2.
      std::string S = Array ? "{" + std::to_string(Node->Col2) + "x" + std::to_string(Node->Row2) + ":" : Node->Text + "(";
      // Call arguments have a space only between them, while each array element has one in front,
      // which is why an empty array prints as "{0x0:}".
      for (size_t I = 0; I < Node->Args.size(); ++I) S += (I || Array ? " " : "") + Dump(Node->Args[I].get());
      return S + (Array ? "}" : ")");
    }
  }
  return "?";
}

// The temporary tree lives until the end of the full expression, and Dump returns its own string,
// so nothing dangles.
std::string DumpFormula(std::string_view Formula) { return Dump(TFormulaParser::Parse(Formula).get()); }

struct TCase {
  const char* Formula;
  const char* Tree;
};

void Check(std::initializer_list<TCase> Cases) {
  for (const TCase& C : Cases) {
    // The trace names the formula on failure, and EXPECT lets the remaining cases run.
    SCOPED_TRACE(C.Formula);
    EXPECT_EQ(DumpFormula(C.Formula), C.Tree);
  }
}

// Two results differ from usual mathematics. A sign binds tighter than "^", so -2^2 is (-2)^2 = 4,
// and "^" groups from the left, so 2^3^2 is 8^2 = 64, not 512.
TEST(FormulaParser, Precedence) {
  Check({
      {"=-2^2", "(^ (- 2) 2)"},
      {"=2^3^2", "(^ (^ 2 3) 2)"},
      {"=2^-1", "(^ 2 (- 1))"},
      {"=1+2*3&4", "(& (+ 1 (* 2 3)) 4)"},
      {"=1<2<3", "(< (< 1 2) 3)"},
      {"=A1&B1=C1", "(= (& A1 B1) C1)"},
      {"=1-2-3", "(- (- 1 2) 3)"},
      {"=8/4*2", "(* (/ 8 4) 2)"},
      {"=(1+2)*3", "(* (+ 1 2) 3)"},
      {"=--+1", "(- (- (+ 1)))"},
      {"=@A1:A3", "(@ A1:A3)"},
      {"A1>=1", "(>= A1 1)"},
  });
}

// Percent applies after a sign but before "^": -10%^2 negates 10, takes the percent, then squares,
// giving 0.01.
TEST(FormulaParser, PercentIsAPostfixOperator) {
  Check({
      {"=50%", "(% 50)"},
      {"=A1*10%", "(* A1 (% 10))"},
      {"=-10%^2", "(^ (% (- 10)) 2)"},
      {"=2^50%", "(^ 2 (% 50))"},
      {"=5%%", "(% (% 5))"},
      {"=(A1+1)%", "(% (+ A1 1))"},
      {"=%5", "#VALUE!"},
  });
}

// A bare name becomes a call without arguments, in upper case. A missing operand becomes a #VALUE!
// node in its own place, so the surrounding operator or IFERROR call survives. 1E400 is beyond the
// range of a double and becomes #NUM!.
TEST(FormulaParser, OperandsAndCalls) {
  Check({
      {"=SUM()", "SUM()"},
      {"=sum(A1:B2, 3)", "SUM(A1:B2 3)"},
      {"=IF(A1>0,\"yes\",FALSE)", "IF((> A1 0) \"yes\" FALSE)"},
      {"=MyName", "MYNAME()"},
      {"=MyName+1", "(+ MYNAME() 1)"},
      {"=_xlfn.CONCAT(A1,B1)", "_XLFN.CONCAT(A1 B1)"},
      {"='My Sheet'!A1+'O''Neil'!B2", "(+ My Sheet!A1 O'Neil!B2)"},
      {"=SUM(Sheet1!A1:B2,A:C,$2:$5)", "SUM(Sheet1!A1:B2 A:C $2:$5)"},
      {"=SUM(Table1[Column],[@Amount])", "SUM(Table1[Column] [@Amount])"},
      {"={1,2;3,4}", "{2x2: 1 2 3 4}"},
      {"={1,2,3}", "{3x1: 1 2 3}"},
      {"={}", "{0x0:}"},
      {"={1+1;A1}", "{1x2: (+ 1 1) A1}"},
      {"=IFERROR(1+*,2)", "IFERROR((+ 1 #VALUE!) 2)"},
      {"=1+", "(+ 1 #VALUE!)"},
      {"=1E+20*2.5E-3", "(* 1E+20 2.5E-3)"},
      {"=1E400", "#NUM!"},
  });
}

// Error literals are matched without regard to case. A sheet prefix before #REF! leaves no trace
// in the printed tree, and #GETTING_DATA is stored with the #N/A code.
TEST(FormulaParser, ErrorLiteralsAreValues) {
  Check({
      {"=IF(A1=\"\",#N/A,A1)", "IF((= A1 \"\") #N/A A1)"},
      {"=SUM(#REF!)", "SUM(#REF!)"},
      {"='Gone'!#REF!+1", "(+ #REF! 1)"},
      {"=IFERROR(#div/0!,#GETTING_DATA)", "IFERROR(#DIV/0! #N/A)"},
      {"=#", "#VALUE!"},
  });
}

// Broken structure discards the whole tree, even inside IFERROR: the ragged array in the IFERROR
// case leaves no call behind that could catch the error.
TEST(FormulaParser, MalformedFormulasGiveValueError) {
  for (const char* Formula : {"", "=", "=(1", "=1)", "=1 2", "=A1)", "={1,2;3}", "={1,2", "={1;2", "={1,2}}",
                              "=SUM(1", "=SUM(1,,2", "=*", "=A1:", "=:", "=F(1;2)", "=IFERROR({1,2;3},0)",
                              "=\t1"}) {
    SCOPED_TRACE(Formula);
    std::unique_ptr<TAstNode> Tree = TFormulaParser::Parse(Formula);
    // Parse must return a node even for empty text. ASSERT stops the test here because the next
    // lines dereference it.
    ASSERT_NE(Tree, nullptr);
    EXPECT_EQ(Tree->Kind, N::ankError);
    EXPECT_EQ(Tree->ErrorCode, TCellErrorCode::ceValue);
    EXPECT_TRUE(!Tree->Left && !Tree->Right && Tree->Args.empty());
  }
}

TEST(FormulaParser, OmittedArgumentsAreEmptyValues) {
  // An omitted argument is an error node without a code, in its place.
  const struct {
    const char* Formula;
    size_t Omitted;  // position of the omitted argument
    size_t Count;
  } Cases[] = {{"=SUM(1,,2)", 1, 3}, {"=SUM(1,)", 1, 2}, {"=SUM(,1)", 0, 2}, {"=IF(A1,,2)", 1, 3},
               {"=IFERROR(SUM(1,,2),5)", 9, 2}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Formula);
    std::unique_ptr<TAstNode> Tree = TFormulaParser::Parse(C.Formula);
    ASSERT_EQ(Tree->Kind, N::ankFunc);
    ASSERT_EQ(Tree->Args.size(), C.Count);
    // The value 9 is a marker, not a position: it selects the SUM nested in IFERROR, whose omitted
    // argument is at index 1. Count still refers to the outer call, which has two arguments.
    const TAstNode* Call = C.Omitted == 9 ? Tree->Args[0].get() : Tree.get();
    const TAstNode* Arg = Call->Args[C.Omitted == 9 ? 1 : C.Omitted].get();
    EXPECT_EQ(Arg->Kind, N::ankError);
    // The code ceNone tells an omitted argument from a failed operand, which carries ceValue.
    EXPECT_EQ(Arg->ErrorCode, TCellErrorCode::ceNone);
  }
}

TEST(FormulaParser, NodesCarryTheirTokenFields) {
  std::unique_ptr<TAstNode> Tree = TFormulaParser::Parse("='My Sheet'!B7+Data!A1:C3*Sales[Net]-1.5");
  // (- (+ sheetref (* range table)) 1.5)
  ASSERT_EQ(Tree->Kind, N::ankBinary);
  const TAstNode& Sum = *Tree->Left;
  const TAstNode& Cell = *Sum.Left;
  EXPECT_EQ(Cell.Kind, N::ankSheetRef);
  EXPECT_EQ(Cell.SheetName, "My Sheet");
  // Columns and rows count from 1, so B7 is column 2, row 7.
  EXPECT_EQ(Cell.Col, 2);
  EXPECT_EQ(Cell.Row, 7);
  const TAstNode& Range = *Sum.Right->Left;
  EXPECT_EQ(Range.Kind, N::ankRange);
  EXPECT_EQ(Range.SheetName, "Data");
  EXPECT_EQ((std::vector<int32_t>{Range.Col, Range.Row, Range.Col2, Range.Row2}), (std::vector<int32_t>{1, 1, 3, 3}));
  const TAstNode& Table = *Sum.Right->Right;
  EXPECT_EQ(Table.Kind, N::ankTableRef);
  EXPECT_EQ(Table.Text, "Sales");
  EXPECT_EQ(Table.ColumnName, "Net");
  EXPECT_EQ(Tree->Right->Kind, N::ankNumber);
  // The value is positive because the minus before it was parsed as the binary operator at the
  // root.
  EXPECT_EQ(Tree->Right->Number, 1.5);
  std::unique_ptr<TAstNode> Bool = TFormulaParser::Parse("=true");
  EXPECT_EQ(Bool->Kind, N::ankBool);
  EXPECT_TRUE(Bool->BooleanValue);
}

std::string Repeat(std::string_view Part, int Count) {
  std::string S;
  // Count must not be negative: the product is unsigned and would turn into an enormous size.
  S.reserve(Part.size() * Count);
  for (int I = 0; I < Count; ++I) S += Part;
  return S;
}

TEST(FormulaParser, NestingStopsAtTheDepthLimit) {
  constexpr int Limit = TFormulaParser::MaxDepth;
  // The formula itself is one level; each parenthesis, sign and percent adds one.
  EXPECT_EQ(DumpFormula("=" + Repeat("(", Limit - 1) + "7" + Repeat(")", Limit - 1)), "7");
  // One parenthesis more than the case above exceeds the limit, and the whole formula becomes
  // #VALUE!.
  EXPECT_EQ(DumpFormula("=" + Repeat("(", Limit) + "7" + Repeat(")", Limit)), "#VALUE!");
  struct TDeep {
    const char* Name;
    std::string Formula;
  };
  // Far past the limit, parsing must end in an error instead of exhausting the call stack,
  // whichever construct does the nesting.
  const int Huge = 100000;
  for (const TDeep& D : {TDeep{"parentheses", "=" + Repeat("(", Huge) + "1" + Repeat(")", Huge)},
                         TDeep{"unclosed parentheses", "=" + Repeat("(", Huge)},
                         TDeep{"signs", "=" + Repeat("-", Huge) + "1"},
                         TDeep{"percents", "=1" + Repeat("%", Huge)},
                         TDeep{"calls", "=" + Repeat("F(", Huge) + "1" + Repeat(")", Huge)},
                         TDeep{"arrays", "=" + Repeat("{", Huge) + "1" + Repeat("}", Huge)},
                         TDeep{"deep inside a call", "=IFERROR(" + Repeat("(", Huge) + "1" + Repeat(")", Huge) + ",2)"}}) {
    // A short name stands in for the formula, which would put at least 100000 characters into a
    // failure message.
    SCOPED_TRACE(D.Name);
    EXPECT_EQ(DumpFormula(D.Formula), "#VALUE!");
  }
}

// Nodes and the length of the Left spine, walked without recursion.
std::pair<size_t, size_t> CountNodes(const TAstNode& Root) {
  // Spine includes the root, so a single node gives {1, 1}.
  size_t Nodes = 0, Spine = 0;
  for (const TAstNode* N = &Root; N; N = N->Left.get()) ++Spine;
  std::vector<const TAstNode*> Pending{&Root};
  while (!Pending.empty()) {
    const TAstNode* N = Pending.back();
    Pending.pop_back();
    ++Nodes;
    if (N->Left) Pending.push_back(N->Left.get());
    if (N->Right) Pending.push_back(N->Right.get());
    // Arguments are pushed without a null check, unlike Left and Right, so the tree passed in must
    // have no null entries in Args.
    for (const auto& A : N->Args) Pending.push_back(A.get());
  }
  return {Nodes, Spine};
}

TEST(FormulaParser, LongChainsAreDestroyedAndClonedWithoutRecursion) {
  // =1+1+...+1 nests along Left as deep as the chain is long (as long as a
  // formula may be).
  const int Terms = 4000;
  std::unique_ptr<TAstNode> Tree = TFormulaParser::Parse("=1" + Repeat("+1", Terms - 1));
  // 4000 numbers and 3999 operators make 7999 nodes. The spine is the 3999 operators plus the
  // leftmost number, 4000 in all.
  EXPECT_EQ(CountNodes(*Tree), std::make_pair(size_t(2 * Terms - 1), size_t(Terms)));
  std::unique_ptr<TAstNode> Copy = Tree->Clone();
  Tree.reset();
  EXPECT_EQ(CountNodes(*Copy), std::make_pair(size_t(2 * Terms - 1), size_t(Terms)));

  // A tree built by hand, deeper than any the parser makes.
  auto Root = std::make_unique<TAstNode>(N::ankNumber);
  // Each pass wraps the tree so far as the first argument of a new call, so the depth runs through
  // Args instead of Left. The null second argument checks that a copy keeps empty slots in
  // position.
  for (int I = 0; I < Terms; ++I) {
    auto Call = std::make_unique<TAstNode>(N::ankFunc);
    Call->Text = "F";
    Call->Args.push_back(std::move(Root));
    Call->Args.push_back(nullptr);
    Root = std::move(Call);
  }
  std::unique_ptr<TAstNode> HandCopy = Root->Clone();
  Root.reset();
  EXPECT_EQ(HandCopy->Args.size(), 2u);
  EXPECT_EQ(HandCopy->Args[1], nullptr);
}

TEST(FormulaParser, CloneCopiesEveryFieldAndSharesNothing) {
  std::unique_ptr<TAstNode> Tree = TFormulaParser::Parse("=IF(Sheet2!A1:B2>=-1,{1,\"x\";TRUE,#N/A},T[C]%)");
  std::unique_ptr<TAstNode> Copy = Tree->Clone();
  EXPECT_EQ(Dump(Copy.get()), Dump(Tree.get()));
  // The fixed text is needed as well, since a copy that matches its source says nothing about
  // whether the source was parsed correctly.
  EXPECT_EQ(Dump(Copy.get()), "IF((>= Sheet2!A1:B2 (- 1)) {2x2: 1 \"x\" TRUE #N/A} (% T[C]))");
  // Dump prints only the text of a range, so its sheet name and corner fields are checked
  // separately.
  const TAstNode& Range = *Copy->Args[0]->Left;
  EXPECT_EQ(Range.SheetName, "Sheet2");
  EXPECT_EQ(Range.Row2, 2);
  // Changing the copy must leave the source at "1", and freeing the source afterwards must leave
  // the copy readable.
  Copy->Args[1]->Args[0]->Text = "changed";
  EXPECT_EQ(Tree->Args[1]->Args[0]->Text, "1");
  Tree.reset();
  EXPECT_EQ(Copy->Args[2]->Left->ColumnName, "C");
}

}  // namespace
}  // namespace Tablora
