#include "core/formula/Formula.Parser.h"

#include <utility>

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

using K = TFormulaTokenKind;
using N = TAstNodeKind;

bool HasChildren(const TAstNode& Node) { return Node.Left || Node.Right || !Node.Args.empty(); }

// Moves the children of Node onto Pending, leaving Node childless.
void DetachChildren(TAstNode& Node, std::vector<std::unique_ptr<TAstNode>>& Pending) {
  if (Node.Left) Pending.push_back(std::move(Node.Left));
  if (Node.Right) Pending.push_back(std::move(Node.Right));
  for (auto& Arg : Node.Args)
    if (Arg) Pending.push_back(std::move(Arg));
  Node.Args.clear();
}

std::unique_ptr<TAstNode> CopyFields(const TAstNode& Source) {
  auto Copy = std::make_unique<TAstNode>(Source.Kind);
  Copy->Number = Source.Number;
  Copy->Text = Source.Text;
  Copy->BooleanValue = Source.BooleanValue;
  Copy->ErrorCode = Source.ErrorCode;
  Copy->Col = Source.Col;
  Copy->Row = Source.Row;
  Copy->Col2 = Source.Col2;
  Copy->Row2 = Source.Row2;
  Copy->SheetName = Source.SheetName;
  Copy->ColumnName = Source.ColumnName;
  Copy->Op = Source.Op;
  return Copy;
}

}  // namespace

TAstNode::~TAstNode() {
  // Nodes whose children are leaves are the common case and go the ordinary
  // way. Anything deeper is taken apart with an explicit stack: every node is
  // emptied before it is freed, so no destructor recurses more than once.
  bool Deep = (Left && HasChildren(*Left)) || (Right && HasChildren(*Right));
  for (size_t I = 0; !Deep && I < Args.size(); ++I) Deep = Args[I] && HasChildren(*Args[I]);
  if (!Deep) return;
  std::vector<std::unique_ptr<TAstNode>> Pending;
  DetachChildren(*this, Pending);
  while (!Pending.empty()) {
    std::unique_ptr<TAstNode> Node = std::move(Pending.back());
    Pending.pop_back();
    DetachChildren(*Node, Pending);
  }
}

std::unique_ptr<TAstNode> TAstNode::Clone() const {
  std::unique_ptr<TAstNode> Root = CopyFields(*this);
  std::vector<std::pair<const TAstNode*, TAstNode*>> Pending{{this, Root.get()}};
  while (!Pending.empty()) {
    auto [Source, Copy] = Pending.back();
    Pending.pop_back();
    if (Source->Left) {
      Copy->Left = CopyFields(*Source->Left);
      Pending.emplace_back(Source->Left.get(), Copy->Left.get());
    }
    if (Source->Right) {
      Copy->Right = CopyFields(*Source->Right);
      Pending.emplace_back(Source->Right.get(), Copy->Right.get());
    }
    Copy->Args.reserve(Source->Args.size());
    for (const auto& Arg : Source->Args) {
      if (!Arg) {
        Copy->Args.emplace_back();
        continue;
      }
      Copy->Args.push_back(CopyFields(*Arg));
      Pending.emplace_back(Arg.get(), Copy->Args.back().get());
    }
  }
  return Root;
}

std::unique_ptr<TAstNode> TFormulaParser::Parse(std::string_view Formula) {
  TFormulaParser Parser;
  Parser.FTok.SetFormula(Formula);
  Parser.Next();
  if (Parser.FCurrent.Kind == K::ftEnd) return MakeError(TCellErrorCode::ceValue);
  std::unique_ptr<TAstNode> Tree = Parser.ParseExpression();
  if (Parser.FTooDeep || Parser.FCurrent.Kind != K::ftEnd) return MakeError(TCellErrorCode::ceValue);
  return Tree;
}

std::unique_ptr<TAstNode> TFormulaParser::MakeError(TCellErrorCode Code) {
  auto Node = std::make_unique<TAstNode>(N::ankError);
  Node->ErrorCode = Code;
  return Node;
}

std::unique_ptr<TAstNode> TFormulaParser::MakeBinary(std::string Op, std::unique_ptr<TAstNode> Left,
                                                     std::unique_ptr<TAstNode> Right) {
  auto Node = std::make_unique<TAstNode>(N::ankBinary);
  Node->Op = std::move(Op);
  Node->Left = std::move(Left);
  Node->Right = std::move(Right);
  return Node;
}

void TFormulaParser::Next() { FCurrent = FTok.NextToken(); }

bool TFormulaParser::EnterLevel() {
  // Once too deep, the rest is only read to its end; the result is #VALUE!.
  if (FTooDeep || FDepth >= MaxDepth) {
    FTooDeep = true;
    return false;
  }
  ++FDepth;
  return true;
}

bool TFormulaParser::AtOperator(std::string_view Op) const {
  return FCurrent.Kind == K::ftOperator && FCurrent.Text == Op;
}

// The rule methods recurse once per nesting level, so they keep only node
// pointers in their frames; building nodes from tokens happens in the helpers
// below, which are kept out of line for that reason.

void TFormulaParser::TakeOperator(TAstNodeKind Kind, std::unique_ptr<TAstNode>& Operand) {
  auto Node = std::make_unique<TAstNode>(Kind);
  Node->Op = std::move(FCurrent.Text);
  Node->Left = std::move(Operand);
  Operand = std::move(Node);
  Next();
}

std::unique_ptr<TAstNode> TFormulaParser::TakeLeaf() {
  std::unique_ptr<TAstNode> Node;
  switch (FCurrent.Kind) {
    case K::ftNumber:
      Node = std::make_unique<TAstNode>(N::ankNumber);
      Node->Number = FCurrent.Number;
      Node->Text = std::move(FCurrent.Text);
      break;
    case K::ftString:
      Node = std::make_unique<TAstNode>(N::ankString);
      Node->Text = std::move(FCurrent.Text);
      break;
    case K::ftBoolean:
      Node = std::make_unique<TAstNode>(N::ankBool);
      Node->BooleanValue = SameTextAscii(FCurrent.Text, "TRUE");
      Node->Text = std::move(FCurrent.Text);
      break;
    case K::ftCellRef:
      Node = std::make_unique<TAstNode>(N::ankCellRef);
      Node->Col = FCurrent.Col;
      Node->Row = FCurrent.Row;
      Node->Text = std::move(FCurrent.Text);
      break;
    case K::ftRangeRef:
      Node = std::make_unique<TAstNode>(N::ankRange);
      Node->Col = FCurrent.Col;
      Node->Row = FCurrent.Row;
      Node->Col2 = FCurrent.Col2;
      Node->Row2 = FCurrent.Row2;
      Node->SheetName = std::move(FCurrent.SheetName);
      Node->Text = std::move(FCurrent.Text);
      break;
    case K::ftSheetRef:
      Node = std::make_unique<TAstNode>(N::ankSheetRef);
      Node->SheetName = std::move(FCurrent.SheetName);
      Node->Col = FCurrent.Col;
      Node->Row = FCurrent.Row;
      Node->Text = std::move(FCurrent.Text);
      break;
    case K::ftTableRef:
      Node = std::make_unique<TAstNode>(N::ankTableRef);
      Node->Text = std::move(FCurrent.Text);
      Node->ColumnName = std::move(FCurrent.ColumnName);
      break;
    case K::ftEnd:
      return MakeError(TCellErrorCode::ceValue);
    default:
      // An error literal is a value; any other token cannot start an operand
      // and is consumed as an error.
      Node = MakeError(FCurrent.Kind == K::ftError && FCurrent.ErrorCode != TCellErrorCode::ceNone
                           ? FCurrent.ErrorCode
                           : TCellErrorCode::ceValue);
      break;
  }
  Next();
  return Node;
}

bool TFormulaParser::AtComparison() const {
  if (FCurrent.Kind != K::ftOperator) return false;
  const std::string& Op = FCurrent.Text;
  return Op == "=" || Op == "<>" || Op == "<" || Op == ">" || Op == "<=" || Op == ">=";
}

std::unique_ptr<TAstNode> TFormulaParser::ParseExpression() {
  if (!EnterLevel()) return MakeError(TCellErrorCode::ceValue);
  std::unique_ptr<TAstNode> Node = ParseComparison();
  LeaveLevel();
  return Node;
}

std::unique_ptr<TAstNode> TFormulaParser::ParseComparison() {
  std::unique_ptr<TAstNode> Left = ParseConcat();
  while (AtComparison()) {
    TakeOperator(N::ankBinary, Left);
    Left->Right = ParseConcat();
  }
  return Left;
}

std::unique_ptr<TAstNode> TFormulaParser::ParseConcat() {
  std::unique_ptr<TAstNode> Left = ParseAddSub();
  while (AtOperator("&")) {
    TakeOperator(N::ankBinary, Left);
    Left->Right = ParseAddSub();
  }
  return Left;
}

std::unique_ptr<TAstNode> TFormulaParser::ParseAddSub() {
  std::unique_ptr<TAstNode> Left = ParseMulDiv();
  while (AtOperator("+") || AtOperator("-")) {
    TakeOperator(N::ankBinary, Left);
    Left->Right = ParseMulDiv();
  }
  return Left;
}

std::unique_ptr<TAstNode> TFormulaParser::ParseMulDiv() {
  std::unique_ptr<TAstNode> Left = ParsePower();
  while (AtOperator("*") || AtOperator("/")) {
    TakeOperator(N::ankBinary, Left);
    Left->Right = ParsePower();
  }
  return Left;
}

std::unique_ptr<TAstNode> TFormulaParser::ParsePower() {
  std::unique_ptr<TAstNode> Left = ParsePercent();
  while (AtOperator("^")) {
    TakeOperator(N::ankBinary, Left);
    Left->Right = ParsePercent();
  }
  return Left;
}

std::unique_ptr<TAstNode> TFormulaParser::ParsePercent() {
  std::unique_ptr<TAstNode> Operand = ParseUnary();
  int32_t Levels = 0;
  while (AtOperator("%") && EnterLevel()) {
    ++Levels;
    TakeOperator(N::ankUnary, Operand);
  }
  FDepth -= Levels;
  return Operand;
}

std::unique_ptr<TAstNode> TFormulaParser::ParseUnary() {
  if (!(AtOperator("@") || AtOperator("+") || AtOperator("-"))) return ParsePrimary();
  if (!EnterLevel()) return MakeError(TCellErrorCode::ceValue);
  std::unique_ptr<TAstNode> Node;
  TakeOperator(N::ankUnary, Node);
  Node->Left = ParseUnary();
  LeaveLevel();
  return Node;
}

std::unique_ptr<TAstNode> TFormulaParser::ParsePrimary() {
  switch (FCurrent.Kind) {
    case K::ftFunction:
      return ParseFunction();
    case K::ftLBrace:
      return ParseArrayLiteral();
    case K::ftLParen: {
      Next();
      std::unique_ptr<TAstNode> Inner = ParseExpression();
      if (FCurrent.Kind != K::ftRParen) return MakeError(TCellErrorCode::ceValue);
      Next();
      return Inner;
    }
    default:
      return TakeLeaf();
  }
}

std::unique_ptr<TAstNode> TFormulaParser::ParseFunction() {
  std::unique_ptr<TAstNode> Node = TakeName();
  // Without "(" it is a bare name (a defined name, a LET name, a parameter).
  if (FCurrent.Kind != K::ftLParen) return Node;
  Next();
  if (FCurrent.Kind != K::ftRParen) {
    for (;;) {
      Node->Args.push_back(ParseExpression());
      if (FCurrent.Kind != K::ftComma) break;
      Next();
    }
  }
  if (FCurrent.Kind != K::ftRParen) return MakeError(TCellErrorCode::ceValue);
  Next();
  return Node;
}

std::unique_ptr<TAstNode> TFormulaParser::TakeName() {
  auto Node = std::make_unique<TAstNode>(N::ankFunc);
  Node->Text = std::move(FCurrent.Text);
  Next();
  return Node;
}

std::unique_ptr<TAstNode> TFormulaParser::ParseArrayLiteral() {
  if (FCurrent.Kind != K::ftLBrace) return MakeError(TCellErrorCode::ceValue);
  auto Node = std::make_unique<TAstNode>(N::ankArrayLit);
  Next();
  if (FCurrent.Kind == K::ftRBrace) {
    Next();
    return Node;
  }
  size_t Columns = 0;
  for (int32_t RowIndex = 0;; ++RowIndex) {
    size_t RowLength = 0;
    for (;;) {
      Node->Args.push_back(ParseExpression());
      ++RowLength;
      if (FCurrent.Kind != K::ftComma) break;
      Next();
    }
    if (RowIndex == 0) Columns = RowLength;
    if (RowLength != Columns) return MakeError(TCellErrorCode::ceValue);
    if (FCurrent.Kind == K::ftSemicolon) {
      Next();
      continue;
    }
    if (FCurrent.Kind != K::ftRBrace) return MakeError(TCellErrorCode::ceValue);
    Next();
    Node->Col2 = static_cast<int32_t>(Columns);
    Node->Row2 = static_cast<int32_t>(Node->Args.size() / Columns);
    return Node;
  }
}

}  // namespace Tablora
