// Shared by the units of the formula evaluator: the cached formula records,
// the depth guard and small helpers over values and trees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/formula/Formula.Evaluator.h"

namespace Tablora {

// A parsed formula, shared by every cell whose formula has the same
// position-free key.
struct TFormulaEvaluator::TCompiledFormula {
  std::unique_ptr<TAstNode> Tree;
};

// A formula cell the evaluator knows: the text it was compiled from, its tree
// and whether its references are in the graph.
struct TFormulaEvaluator::TFormulaCellEntry {
  std::string Text;
  std::shared_ptr<const TCompiledFormula> Formula;
  uint32_t Stamp = 0;
  bool Registered = false;
};

// A large range read once during a recalculation.
struct TFormulaEvaluator::TRangeBlock {
  int32_t SheetIndex = 0;
  TCellRange Range;
  TFormulaCells Cells;
  uint64_t LastUse = 0;
};

// One public operation in progress; range blocks are dropped when the
// outermost ends.
struct TFormulaEvaluator::TSessionScope {
  explicit TSessionScope(TFormulaEvaluator& AEvaluator) : Evaluator(AEvaluator) { ++Evaluator.FSessionDepth; }
  ~TSessionScope() {
    if (--Evaluator.FSessionDepth == 0) Evaluator.ClearRangeBlocks();
  }
  TSessionScope(const TSessionScope&) = delete;
  TSessionScope& operator=(const TSessionScope&) = delete;
  TFormulaEvaluator& Evaluator;
};

// A formula cell in evaluation: in the visiting set, the evaluation position
// and the reference base at the cell; all restored when it ends, also by an
// exception.
struct TFormulaEvaluator::TCellScope {
  TCellScope(TFormulaEvaluator& AEvaluator, TFormulaCellId AId, int32_t Col, int32_t Row)
      : Evaluator(AEvaluator),
        Id(AId),
        OldCol(AEvaluator.FEvalCol),
        OldRow(AEvaluator.FEvalRow),
        OldBaseCol(AEvaluator.FBaseCol),
        OldBaseRow(AEvaluator.FBaseRow) {
    Evaluator.FVisiting.insert(Id);
    ++Evaluator.FCellDepth;
    Evaluator.FEvalCol = Evaluator.FBaseCol = Col;
    Evaluator.FEvalRow = Evaluator.FBaseRow = Row;
    // A cell sees no local names of the formula that asked for its value.
    if (!Evaluator.FLocalNames.empty()) {
      HiddenLocals = std::make_unique<THiddenLocals>();
      HiddenLocals->Names.swap(Evaluator.FLocalNames);
      HiddenLocals->Missing.swap(Evaluator.FMissingParams);
    }
  }
  ~TCellScope() {
    if (HiddenLocals) {
      Evaluator.FLocalNames.swap(HiddenLocals->Names);
      Evaluator.FMissingParams.swap(HiddenLocals->Missing);
    }
    Evaluator.FVisiting.erase(Id);
    --Evaluator.FCellDepth;
    Evaluator.FEvalCol = OldCol;
    Evaluator.FEvalRow = OldRow;
    Evaluator.FBaseCol = OldBaseCol;
    Evaluator.FBaseRow = OldBaseRow;
  }
  TCellScope(const TCellScope&) = delete;
  TCellScope& operator=(const TCellScope&) = delete;
  TFormulaEvaluator& Evaluator;
  TFormulaCellId Id;
  int32_t OldCol, OldRow, OldBaseCol, OldBaseRow;
  struct THiddenLocals {
    std::unordered_map<std::string, TFormulaArg> Names;
    std::unordered_set<std::string> Missing;
  };
  std::unique_ptr<THiddenLocals> HiddenLocals;
};

// Bits of a reference node's Number in a cached tree: which corners are
// relative to the cell that owns the formula.
inline constexpr int32_t rfCol = 1, rfRow = 2, rfCol2 = 4, rfRow2 = 8;

inline TCellRange TFormulaEvaluator::RefCorners(const TAstNode& Node) const {
  const auto Flags = static_cast<int32_t>(Node.Number);
  TCellRange R{Node.Col, Node.Row, Node.Col2, Node.Row2};
  if (Flags != 0) {
    if (Flags & rfCol) R.StartCol += FBaseCol;
    if (Flags & rfRow) R.StartRow += FBaseRow;
    if (Flags & rfCol2) R.EndCol += FBaseCol;
    if (Flags & rfRow2) R.EndRow += FBaseRow;
  }
  if (Node.Kind != TAstNodeKind::ankRange) {
    R.EndCol = R.StartCol;
    R.EndRow = R.StartRow;
  }
  return R;
}

// Which corners of a reference as written ("$A1:B$2", "Sheet!A:A", "$3:5")
// are relative; whole columns keep their rows and whole rows their columns.
int32_t RelativeRefFlags(std::string_view Text, bool IsRange);

// Counts one nested evaluation step for as long as it lives.
class TEvalDepthScope {
 public:
  explicit TEvalDepthScope(int32_t& Depth) : FDepth(Depth) { ++FDepth; }
  ~TEvalDepthScope() { --FDepth; }
  TEvalDepthScope(const TEvalDepthScope&) = delete;
  TEvalDepthScope& operator=(const TEvalDepthScope&) = delete;
  bool Exceeded() const { return FDepth > TFormulaEvaluator::MaxEvalDepth; }

 private:
  int32_t& FDepth;
};

inline TCellValue ErrorCellValue(TCellErrorCode Code) {
  return TCellValue::FromError(Code);
}

inline TFormulaArg ErrorArgValue(TCellErrorCode Code) {
  return TFormulaArg::FromScalar(TCellValue::FromError(Code));
}

inline bool IsComparisonOp(const std::string& Op) {
  if (Op.size() == 1) return Op[0] == '=' || Op[0] == '<' || Op[0] == '>';
  return Op.size() == 2 && (Op[0] == '<' || Op[0] == '>') && (Op[1] == '=' || (Op[0] == '<' && Op[1] == '>'));
}

// The name as the dispatch compares it; a view of Text when it needs no
// change, else of Buffer.
std::string_view CanonicalNameView(const std::string& Text, std::string& Buffer);

// Trimmed (blanks and control characters), without "$", upper-cased.
std::string NormalizeLocalName(std::string_view Name);

}  // namespace Tablora
