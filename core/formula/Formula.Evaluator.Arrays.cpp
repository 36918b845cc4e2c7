// Array evaluation: operators applied element by element over arrays and
// ranges, and the lazy functions (IF, IFERROR, IFNA, CHOOSE) and ROW and
// COLUMN when their arguments are arrays.
//
// Shapes combine as spreadsheets combine them: an operand of one row (or one
// column) extends along the other's rows (columns), a single value extends
// to the whole shape, and the cells that lie outside one of two mismatched
// shapes are #N/A. A result that would hold more than MaxArrayCells cells is
// #NUM!, decided before anything is allocated.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/formula/Formula.Evaluator.Internal.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

using K = TAstNodeKind;

// A table column without a table name ([Amount]) inside a table means the
// value of its own row there: tables hold no spills.
bool ThisRowColumn(const TAstNode* Node) {
  return Node && Node->Kind == K::ankTableRef && TrimView(Node->Text).empty();
}

constexpr int32_t Extent(int32_t N) {
  return std::max(1, N);
}

}  // namespace

// --- Shapes -------------------------------------------------------------------------------------------

TArrayShape ShapeOf(const TFormulaArg& Arg) {
  if (!Arg.IsRange) return {1, 1};
  return {Extent(Arg.RowCount), Extent(Arg.ColCount)};
}

TArrayShape CombineShapes(TArrayShape A, TArrayShape B) {
  auto One = [](int32_t X, int32_t Y) { return X == 1 ? Y : (Y == 1 ? X : std::max(X, Y)); };
  return {One(A.Rows, B.Rows), One(A.Cols, B.Cols)};
}

const TCellValue* BroadcastAt(const TFormulaArg& Arg, int32_t Row, int32_t Col) {
  if (!Arg.IsRange) return &Arg.Scalar;
  const int32_t R = Extent(Arg.RowCount) == 1 ? 0 : Row;
  const int32_t C = Extent(Arg.ColCount) == 1 ? 0 : Col;
  if (R >= Extent(Arg.RowCount) || C >= Extent(Arg.ColCount)) return nullptr;
  return &Arg.CellAt(R, C);
}

bool ArrayTooLarge(TArrayShape Shape) {
  return static_cast<int64_t>(Shape.Rows) * Shape.Cols > TFormulaEvaluator::MaxArrayCells;
}

namespace {

// Builds a Shape-sized array element by element; texts repeated over a large
// array count against the memory budget, past which the result is #NUM!.
template <typename TElement>
TFormulaArg BuildArray(TArrayShape Shape, TElement&& Element) {
  std::vector<TCellValue> Cells;
  Cells.reserve(static_cast<size_t>(Shape.Rows) * static_cast<size_t>(Shape.Cols));
  int64_t TextBytes = 0;
  for (int32_t R = 0; R < Shape.Rows; ++R)
    for (int32_t C = 0; C < Shape.Cols; ++C) {
      Cells.push_back(Element(R, C));
      if ((TextBytes += HeapBytes(Cells.back())) > TFormulaEvaluator::MaxEvalBytes) return ErrorArgValue(TCellErrorCode::ceNum);
    }
  return TFormulaArg::FromRange(std::move(Cells), Shape.Rows, Shape.Cols);
}


// The operator of a binary node as one character: "&", "+", "-", "*", "/",
// "^", "=", "#" (<>), "<", ">", "l" (<=), "g" (>=); 0 for any other.
char OperatorCode(std::string_view Op) {
  if (Op.size() == 1) {
    switch (Op[0]) {
      case '&': case '+': case '-': case '*': case '/': case '^': case '=': case '<': case '>':
        return Op[0];
      default:
        return 0;
    }
  }
  if (Op == "<>") return '#';
  if (Op == "<=") return 'l';
  if (Op == ">=") return 'g';
  return 0;
}

std::string_view OperatorText(char Code) {
  switch (Code) {
    case '#': return "<>";
    case 'l': return "<=";
    case 'g': return ">=";
    case '&': return "&";
    case '+': return "+";
    case '-': return "-";
    case '*': return "*";
    case '/': return "/";
    case '^': return "^";
    case '=': return "=";
    case '<': return "<";
    default: return ">";
  }
}

// One element: numbers take a short way, everything else the scalar rules.
inline TCellValue ApplyElement(char Code, const TCellValue& A, const TCellValue& B) {
  if (A.Kind == TCellValueKind::cvkNumber && B.Kind == TCellValueKind::cvkNumber) {
    const double X = A.Number, Y = B.Number;
    switch (Code) {
      case '+': return OperatorNumber(X + Y);
      case '-': return OperatorNumber(X - Y);
      case '*': return OperatorNumber(X * Y);
      case '/': return Y == 0 ? ErrorCellValue(TCellErrorCode::ceDiv0) : OperatorNumber(X / Y);
      case '=': return TCellValue::FromBoolean(X == Y);
      case '#': return TCellValue::FromBoolean(X != Y);
      case '<': return TCellValue::FromBoolean(X < Y);
      case '>': return TCellValue::FromBoolean(X > Y);
      case 'l': return TCellValue::FromBoolean(X <= Y);
      case 'g': return TCellValue::FromBoolean(X >= Y);
      default: break;
    }
  }
  return ApplyScalarOperator(OperatorText(Code), A, B);
}

}  // namespace

TFormulaArg ElementWise(const TFormulaArg& A, const TFormulaArg& B, std::string_view Op) {
  const char Code = OperatorCode(Op);
  if (Code == 0 || A.IsLambda || B.IsLambda) return ErrorArgValue(TCellErrorCode::ceValue);
  if (!A.IsRange && !B.IsRange) return TFormulaArg::FromScalar(ApplyElement(Code, A.Scalar, B.Scalar));
  const TArrayShape Shape = CombineShapes(ShapeOf(A), ShapeOf(B));
  if (ArrayTooLarge(Shape)) return ErrorArgValue(TCellErrorCode::ceNum);
  const TCellValue NotAvailable = ErrorCellValue(TCellErrorCode::ceNA);
  return BuildArray(Shape, [&](int32_t R, int32_t C) {
    const TCellValue* X = BroadcastAt(A, R, C);
    const TCellValue* Y = BroadcastAt(B, R, C);
    return X && Y ? ApplyElement(Code, *X, *Y) : NotAvailable;
  });
}

// --- Marks on cached trees --------------------------------------------------------------------------

bool MarkScalarOperators(TAstNode& Root) {
  bool Volatile = false;
  const std::span<const TBuiltinEntry> Table = BuiltinTable();
  // Post-order without recursion: a node is decided once its children are.
  struct TItem {
    TAstNode* Node;
    bool ChildrenDone;
  };
  std::vector<TItem> Stack{{&Root, false}};
  auto MayBeArray = [](const TAstNode* Node) {
    if (!Node) return false;
    switch (Node->Kind) {
      case K::ankTableRef:
        return !ThisRowColumn(Node);
      case K::ankRange:
      case K::ankArrayLit:
      case K::ankFunc:
        return true;
      case K::ankBinary:
      case K::ankUnary:
        return static_cast<int32_t>(Node->Number) != opScalarOnly;
      default:
        return false;
    }
  };
  while (!Stack.empty()) {
    TItem Item = Stack.back();
    Stack.pop_back();
    TAstNode* Node = Item.Node;
    if (!Item.ChildrenDone) {
      Stack.push_back({Node, true});
      if (Node->Left) Stack.push_back({Node->Left.get(), false});
      if (Node->Right) Stack.push_back({Node->Right.get(), false});
      for (auto& Arg : Node->Args)
        if (Arg) Stack.push_back({Arg.get(), false});
      continue;
    }
    if (Node->Kind == K::ankFunc && Node->Col > 0 && static_cast<size_t>(Node->Col) <= Table.size() &&
        (Table[static_cast<size_t>(Node->Col) - 1].Flags & bfVolatile) != 0)
      Volatile = true;
    if (Node->Kind == K::ankBinary && IsReferenceOperator(Node->Op)) {
      // The range between two computed references covers cells that neither
      // names: such a formula is recalculated every time.
      if (Node->Op == ":") Volatile = true;
      Node->Number = opMayBeArray;
    } else if (Node->Kind == K::ankUnary && Node->Op == "#") {
      Node->Number = opMayBeArray;
    } else if (Node->Kind == K::ankBinary) {
      Node->Number = MayBeArray(Node->Left.get()) || MayBeArray(Node->Right.get()) ? opMayBeArray : opScalarOnly;
    } else if (Node->Kind == K::ankUnary) {
      const bool Intersects = Node->Op == "@";
      Node->Number = !Intersects && MayBeArray(Node->Left.get()) ? opMayBeArray : opScalarOnly;
    }
  }
  return Volatile;
}

// --- Operators on the argument and array paths -------------------------------------------------------

[[gnu::noinline]] TFormulaArg TFormulaEvaluator::EvalBinaryArg(const TAstNode& Node, int32_t SheetIndex) {
  if (IsReferenceOperator(Node.Op)) return EvalRefOperatorArg(Node, SheetIndex);
  if (static_cast<int32_t>(Node.Number) == opScalarOnly) return ScalarArg(&Node, SheetIndex);
  // Left spines are folded in a loop, as on the scalar path.
  std::vector<const TAstNode*> Spine;
  const TAstNode* Leaf = &Node;
  for (; Leaf && Leaf->Kind == K::ankBinary && !IsReferenceOperator(Leaf->Op); Leaf = Leaf->Left.get())
    Spine.push_back(Leaf);
  auto Operand = [&](const TAstNode* N) {
    return ThisRowColumn(N) ? ScalarArg(N, SheetIndex) : EvalArg(N, SheetIndex);
  };
  TFormulaArg Acc = Operand(Leaf);
  for (size_t I = Spine.size(); I-- > 0;) {
    const TFormulaArg Right = Operand(Spine[I]->Right.get());
    Acc = ElementWise(Acc, Right, Spine[I]->Op);
  }
  return Acc;
}

// --- Lazy functions over arrays -----------------------------------------------------------------------

namespace {

bool IsErrorValue(const TCellValue& V) {
  return V.Kind == TCellValueKind::cvkError;
}

bool CaughtError(const TCellValue& V, bool OnlyNA) {
  return IsErrorValue(V) && (!OnlyNA || V.ErrorCode == TCellErrorCode::ceNA);
}

}  // namespace

// IF: a single condition evaluates only the branch it takes; an array
// condition chooses element by element between both branches.
[[gnu::noinline]] TFormulaArg TFormulaEvaluator::EvalIfArg(const TAstNode& Node, int32_t SheetIndex) {
  TFormulaArg Condition = EvalArg(Node.Args[0].get(), SheetIndex);
  const bool HasElse = Node.Args.size() >= 3;
  if (Condition.IsLambda) return ErrorArgValue(TCellErrorCode::ceValue);
  if (!Condition.IsRange) {
    // The truth rule of every logical function: a text other than TRUE or
    // FALSE is #VALUE!.
    const TBooleanRead Test = ReadBoolean(Condition.Scalar);
    if (!Test.Ok()) return ErrorArgValue(Test.Error);
    if (Test.Value) return EvalArg(Node.Args[1].get(), SheetIndex);
    return HasElse ? EvalArg(Node.Args[2].get(), SheetIndex) : TFormulaArg::FromScalar(TCellValue::FromBoolean(false));
  }
  const TFormulaArg Then = EvalArg(Node.Args[1].get(), SheetIndex);
  const TFormulaArg Else =
      HasElse ? EvalArg(Node.Args[2].get(), SheetIndex) : TFormulaArg::FromScalar(TCellValue::FromBoolean(false));
  if (Then.IsLambda || Else.IsLambda) return ErrorArgValue(TCellErrorCode::ceValue);
  const TArrayShape Shape = CombineShapes(CombineShapes(ShapeOf(Condition), ShapeOf(Then)), ShapeOf(Else));
  if (ArrayTooLarge(Shape)) return ErrorArgValue(TCellErrorCode::ceNum);
  return BuildArray(Shape, [&](int32_t R, int32_t C) {
    const TCellValue* Test = BroadcastAt(Condition, R, C);
    if (!Test) return ErrorCellValue(TCellErrorCode::ceNA);
    const TBooleanRead Truth = ReadBoolean(*Test);
    if (!Truth.Ok()) return ErrorCellValue(Truth.Error);
    const TCellValue* Taken = BroadcastAt(Truth.Value ? Then : Else, R, C);
    return Taken ? *Taken : ErrorCellValue(TCellErrorCode::ceNA);
  });
}

// IFERROR and IFNA: the fallback is evaluated only when an error is caught,
// and then replaces just the elements that are such errors.
[[gnu::noinline]] TFormulaArg TFormulaEvaluator::EvalIfErrorArg(const TAstNode& Node, int32_t SheetIndex,
                                                               bool OnlyNA) {
  TFormulaArg Value = EvalArg(Node.Args[0].get(), SheetIndex);
  if (Value.IsLambda) return Value;
  if (!Value.IsRange)
    return CaughtError(Value.Scalar, OnlyNA) ? EvalArg(Node.Args[1].get(), SheetIndex) : std::move(Value);
  if (std::none_of(Value.Cells.begin(), Value.Cells.end(), [&](const TCellValue& V) { return CaughtError(V, OnlyNA); }))
    return Value;
  const TFormulaArg Fallback = EvalArg(Node.Args[1].get(), SheetIndex);
  if (Fallback.IsLambda) return ErrorArgValue(TCellErrorCode::ceValue);
  const TArrayShape Shape = CombineShapes(ShapeOf(Value), ShapeOf(Fallback));
  if (ArrayTooLarge(Shape)) return ErrorArgValue(TCellErrorCode::ceNum);
  return BuildArray(Shape, [&](int32_t R, int32_t C) {
    const TCellValue* V = BroadcastAt(Value, R, C);
    if (V && CaughtError(*V, OnlyNA)) V = BroadcastAt(Fallback, R, C);
    return V ? *V : ErrorCellValue(TCellErrorCode::ceNA);
  });
}

// CHOOSE: a single index evaluates only the argument it picks; an array of
// indexes picks element by element.
[[gnu::noinline]] TFormulaArg TFormulaEvaluator::EvalChooseArg(const TAstNode& Node, int32_t SheetIndex) {
  const size_t Choices = Node.Args.size() - 1;
  auto Pick = [&](const TCellValue& Index, size_t& Chosen) -> TCellValue {
    if (IsErrorValue(Index)) return Index;
    double X = 0;
    if (!AsNumber(Index, X) || !(X >= 1) || !(X < static_cast<double>(Choices + 1)))
      return ErrorCellValue(TCellErrorCode::ceValue);
    Chosen = static_cast<size_t>(X);
    return {};
  };
  TFormulaArg Index = EvalArg(Node.Args[0].get(), SheetIndex);
  if (Index.IsLambda) return ErrorArgValue(TCellErrorCode::ceValue);
  if (!Index.IsRange) {
    size_t Chosen = 0;
    TCellValue Error = Pick(Index.Scalar, Chosen);
    if (Chosen == 0) return TFormulaArg::FromScalar(std::move(Error));
    return EvalArg(Node.Args[Chosen].get(), SheetIndex);
  }
  std::vector<TFormulaArg> Values;
  Values.reserve(Choices);
  TArrayShape Shape = ShapeOf(Index);
  for (size_t I = 1; I <= Choices; ++I) {
    Values.push_back(EvalArg(Node.Args[I].get(), SheetIndex));
    Shape = CombineShapes(Shape, ShapeOf(Values.back()));
  }
  if (ArrayTooLarge(Shape)) return ErrorArgValue(TCellErrorCode::ceNum);
  return BuildArray(Shape, [&](int32_t R, int32_t C) {
    const TCellValue* I = BroadcastAt(Index, R, C);
    if (!I) return ErrorCellValue(TCellErrorCode::ceNA);
    size_t Chosen = 0;
    TCellValue Error = Pick(*I, Chosen);
    if (Chosen == 0) return Error;
    const TCellValue* V = Values[Chosen - 1].IsLambda ? nullptr : BroadcastAt(Values[Chosen - 1], R, C);
    return V ? *V : ErrorCellValue(TCellErrorCode::ceNA);
  });
}

// ROW and COLUMN of a range of several rows (columns): one number per row
// (column), as a column (row).
[[gnu::noinline]] TFormulaArg TFormulaEvaluator::EvalRowOrColumnArg(const TAstNode& Node, int32_t SheetIndex, bool Rows) {
  const TAstNode* Ref = Node.Args.empty() ? nullptr : Node.Args[0].get();
  TCellRange R{0, 0, -1, -1};
  bool Known = false;
  if (Ref && Ref->Kind == K::ankRange) {
    R = RefCorners(*Ref).Normalize();
    Known = true;
  } else if (Ref && (Ref->Kind == K::ankFunc || Ref->Kind == K::ankBinary || Ref->Kind == K::ankUnary)) {
    // A computed reference: its rows (columns), or what the scalar path says.
    const TFormulaArg Arg = EvalArg(Ref, SheetIndex);
    if (Arg.HasOrigin && !Arg.Areas) {
      R = TCellRange{Arg.OriginCol, Arg.OriginRow, Arg.OriginCol + Arg.RefWidth() - 1, Arg.OriginRow + Arg.RefHeight() - 1};
      Known = true;
      if ((Rows ? R.EndRow == R.StartRow : R.EndCol == R.StartCol))
        return TFormulaArg::FromScalar(TCellValue::FromNumber(Rows ? R.StartRow : R.StartCol));
    } else if (!Arg.HasOrigin) {
      const TCellErrorCode E = ScalarError(Arg);
      return ErrorArgValue(E != TCellErrorCode::ceNone ? E : TCellErrorCode::ceValue);
    }
  }
  if (Known) {
    const int32_t First = Rows ? R.StartRow : R.StartCol, Last = Rows ? R.EndRow : R.EndCol;
    if (Last > First && static_cast<int64_t>(Last) - First < MaxArrayCells) {
      std::vector<TCellValue> Cells;
      Cells.reserve(static_cast<size_t>(Last - First + 1));
      for (int32_t I = First; I <= Last; ++I) Cells.push_back(TCellValue::FromNumber(I));
      const auto Count = static_cast<int32_t>(Cells.size());
      return Rows ? TFormulaArg::FromRange(std::move(Cells), Count, 1) : TFormulaArg::FromRange(std::move(Cells), 1, Count);
    }
    return TFormulaArg::FromScalar(TCellValue::FromNumber(First));
  }
  TCellValue Value;
  EvalRowOrColumn(Node, SheetIndex, Rows, Value);
  return TFormulaArg::FromScalar(std::move(Value));
}

}  // namespace Tablora
