// QUERY(data, query_text, [headers]): a small SQL-like language that
// filters, groups, sorts and reshapes an array. The text comes from users
// and files, so it is read by a bounded parser of our own: one token of
// look-ahead, the where tree held in one vector (freed without recursion,
// evaluated without recursion).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/functions/Formula.Builtins.Extra.h"

namespace Tablora {

enum class TTokKind : uint8_t {
  tkEof, tkIdent, tkNumber, tkString, tkStar, tkComma, tkLParen, tkRParen,
  tkEQ, tkNE, tkLT, tkGT, tkLE, tkGE
};

struct TToken {
  TTokKind Kind = TTokKind::tkEof;
  std::string Text;
  double Number = 0.0;
};

// Tokens of a query text; an unknown character ends the text (tkEof).
// Numbers read "." as the decimal separator on every machine.
struct TTokenizer {
  std::string S;
  size_t Pos = 0;  // of the next character, from 0
  TToken Cur;

  void Init(std::string_view AQuery);
  void Next();
};

enum class TAggKind : uint8_t { akNone, akSum, akAvg, akCount, akMin, akMax };

struct TSelectItem {
  int32_t ColIndex = -1;  // -1: every column
  TAggKind Agg = TAggKind::akNone;
  std::string OutName;
};

struct TOrderItem {
  int32_t ColIndex = 0;
  bool Desc = false;
};

struct TLabelItem {
  int32_t ColIndex = 0;
  std::string LabelText;
};

enum class TWhereKind : uint8_t { wkTrue, wkCmp, wkAnd, wkOr };

// A node of the where tree; Left and Right index TQueryAst::Where.
struct TWhereNode {
  TWhereKind Kind = TWhereKind::wkTrue;
  int32_t ColIndex = 0;
  TTokKind Op = TTokKind::tkEQ;
  TCellValue Literal;
  int32_t Left = -1, Right = -1;
};

struct TQueryAst {
  bool SelectAll = false;
  std::vector<TSelectItem> SelectItems;
  std::vector<TWhereNode> Where;  // the nodes; WhereRoot indexes it
  int32_t WhereRoot = -1;
  std::vector<int32_t> GroupCols;
  std::vector<TOrderItem> OrderItems;
  bool HasLimit = false, HasOffset = false;
  int64_t LimitN = 0, OffsetN = 0;
  std::vector<TLabelItem> Labels;
};

// Whether the upper-cased word is one of the reserved words.
bool IsQueryKeyword(std::string_view Upper);
// A column by letters (A to ZZZ), ColN or header name (case ignored); the
// letters and ColN win over a header of the same text.
bool ResolveQueryColumn(std::string_view Name, std::span<const std::string> Headers, int32_t ColCount,
                        int32_t& Index);
// False when the text is not a valid query.
bool ParseQueryText(std::string_view Text, std::span<const std::string> Headers, int32_t ColCount, TQueryAst& Ast);

// -1, 0 or 1: numbers by value when both read as numbers, else the shown
// texts code unit by code unit.
int CompareQueryValues(const TCellValue& A, const TCellValue& B);

TFormulaArg EvalQuery(std::span<const TFormulaArg> Args);

}  // namespace Tablora
