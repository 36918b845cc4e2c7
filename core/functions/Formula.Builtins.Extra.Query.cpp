// The QUERY language: tokens, grammar and evaluation.
//
// Grammar: SELECT (* | item, ...) [WHERE or-chain] [GROUP BY cols]
// [ORDER BY col [ASC|DESC], ...] [LIMIT n] [OFFSET n] [LABEL col 'text', ...],
// each clause at most once and in this order. An item is a column or
// SUM/AVG/COUNT/MIN/MAX(column); a condition is column op literal, joined by
// AND (binding tighter) and OR. The parse is a loop over tokens, so its cost
// is linear in the text and its depth constant.
#include "core/functions/Formula.Builtins.Extra.Query.Internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "core/functions/Formula.Builtins.Extra.Internal.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

using enum TCellErrorCode;

bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

std::string Upper(std::string_view S) {
  std::string U(S);
  for (char& C : U)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return U;
}

TAggKind AggKindOf(std::string_view UpperWord) {
  if (UpperWord == "SUM") return TAggKind::akSum;
  if (UpperWord == "AVG") return TAggKind::akAvg;
  if (UpperWord == "COUNT") return TAggKind::akCount;
  if (UpperWord == "MIN") return TAggKind::akMin;
  if (UpperWord == "MAX") return TAggKind::akMax;
  return TAggKind::akNone;
}

std::string AggOutName(TAggKind Agg, const std::string& Name) {
  switch (Agg) {
    case TAggKind::akSum: return "sum " + Name;
    case TAggKind::akAvg: return "avg " + Name;
    case TAggKind::akCount: return "count " + Name;
    case TAggKind::akMin: return "min " + Name;
    case TAggKind::akMax: return "max " + Name;
    case TAggKind::akNone: break;
  }
  return Name;
}

bool IsComparison(TTokKind K) { return K >= TTokKind::tkEQ && K <= TTokKind::tkGE; }

}  // namespace

void TTokenizer::Init(std::string_view AQuery) {
  S.assign(AQuery);
  Pos = 0;
  Next();
}

void TTokenizer::Next() {
  while (Pos < S.size() && static_cast<unsigned char>(S[Pos]) <= 32) ++Pos;
  Cur = TToken{};
  if (Pos >= S.size()) return;
  const char C = S[Pos];
  auto One = [&](TTokKind K, size_t Length) {
    Cur.Kind = K;
    Cur.Text = S.substr(Pos, Length);
    Pos += Length;
  };
  const char N = Pos + 1 < S.size() ? S[Pos + 1] : '\0';
  switch (C) {
    case ',': return One(TTokKind::tkComma, 1);
    case '*': return One(TTokKind::tkStar, 1);
    case '(': return One(TTokKind::tkLParen, 1);
    case ')': return One(TTokKind::tkRParen, 1);
    case '=': return One(TTokKind::tkEQ, 1);
    case '<': return N == '>' ? One(TTokKind::tkNE, 2) : N == '=' ? One(TTokKind::tkLE, 2) : One(TTokKind::tkLT, 1);
    case '>': return N == '=' ? One(TTokKind::tkGE, 2) : One(TTokKind::tkGT, 1);
    case '!':
      if (N == '=') return One(TTokKind::tkNE, 2);
      ++Pos;  // a lone "!" ends the text
      return;
    case '\'': {
      std::string Text;
      ++Pos;
      while (Pos < S.size()) {
        if (S[Pos] == '\'') {
          if (Pos + 1 < S.size() && S[Pos + 1] == '\'') {
            Text.push_back('\'');
            Pos += 2;
            continue;
          }
          ++Pos;
          break;
        }
        Text.push_back(S[Pos++]);
      }
      Cur.Kind = TTokKind::tkString;
      Cur.Text = std::move(Text);
      return;
    }
    default: break;
  }
  const bool Digitish = IsAsciiDigit(C) || C == '.';
  if (Digitish || ((C == '+' || C == '-') && (IsAsciiDigit(N) || N == '.'))) {
    const size_t From = Pos;
    if (!Digitish) ++Pos;
    while (Pos < S.size() && (IsAsciiDigit(S[Pos]) || S[Pos] == '.')) ++Pos;
    const std::string Text = S.substr(From, Pos - From);
    std::string_view Body = Text;
    if (Body.front() == '+') Body.remove_prefix(1);
    double Value = 0.0;
    const auto R = std::from_chars(Body.data(), Body.data() + Body.size(), Value, std::chars_format::fixed);
    if (R.ec != std::errc() || R.ptr != Body.data() + Body.size()) return;  // tkEof, consumed
    Cur.Kind = TTokKind::tkNumber;
    Cur.Text = Text;
    Cur.Number = Value;
    return;
  }
  if (IsLetter(C) || C == '_') {
    const size_t From = Pos;
    while (Pos < S.size() && (IsLetter(S[Pos]) || IsAsciiDigit(S[Pos]) || S[Pos] == '_')) ++Pos;
    Cur.Kind = TTokKind::tkIdent;
    Cur.Text = S.substr(From, Pos - From);
    return;
  }
  // Any other character ends the text; a character of several bytes is
  // passed over whole.
  size_t Next = Pos;
  NextCodePoint(S, Next);
  Pos = Next > Pos ? Next : Pos + 1;
}

bool IsQueryKeyword(std::string_view U) {
  static constexpr std::string_view Words[] = {"SELECT", "WHERE", "ORDER", "BY",  "ASC",   "DESC", "LIMIT",
                                               "OFFSET", "GROUP", "AND",   "OR",  "LABEL", "SUM",  "AVG",
                                               "COUNT",  "MIN",   "MAX",   "AS",  "TRUE",  "FALSE"};
  return std::find(std::begin(Words), std::end(Words), U) != std::end(Words);
}

bool ResolveQueryColumn(std::string_view Name, std::span<const std::string> Headers, int32_t ColCount,
                        int32_t& Index) {
  Index = -1;
  if (Name.empty()) return false;
  const std::string U = Upper(Name);
  if (U.size() >= 4 && U.starts_with("COL")) {
    int64_t N = 0;
    const auto R = std::from_chars(U.data() + 3, U.data() + U.size(), N);
    if (R.ec == std::errc() && R.ptr == U.data() + U.size() && N >= 1 && N <= ColCount) {
      Index = static_cast<int32_t>(N - 1);
      return true;
    }
  }
  if (U.size() <= 3 && std::all_of(U.begin(), U.end(), [](char C) { return C >= 'A' && C <= 'Z'; })) {
    int64_t Col = 0;
    for (char C : U) Col = Col * 26 + (C - 'A' + 1);
    if (Col >= 1 && Col <= ColCount) {
      Index = static_cast<int32_t>(Col - 1);
      return true;
    }
  }
  for (size_t I = 0; I < Headers.size(); ++I)
    if (Upper(Headers[I]) == U) {
      Index = static_cast<int32_t>(I);
      return true;
    }
  return false;
}

namespace {

class TParser {
 public:
  TParser(std::string_view Text, std::span<const std::string> Headers, int32_t ColCount, TQueryAst& Ast)
      : FHeaders(Headers), FColCount(ColCount), FAst(Ast) {
    FTok.Init(TrimView(Text));
  }

  bool Parse();

 private:
  bool Accept(std::string_view Word) {
    if (FTok.Cur.Kind == TTokKind::tkIdent && Upper(FTok.Cur.Text) == Word) {
      FTok.Next();
      return true;
    }
    return false;
  }
  bool Is(TTokKind K) const { return FTok.Cur.Kind == K; }

  bool ColumnRef(int32_t& Index) {
    if (!Is(TTokKind::tkIdent)) return false;
    const std::string U = Upper(FTok.Cur.Text);
    if (IsQueryKeyword(U) && AggKindOf(U) == TAggKind::akNone) return false;
    if (!ResolveQueryColumn(FTok.Cur.Text, FHeaders, FColCount, Index)) return false;
    FTok.Next();
    return true;
  }

  bool Literal(TCellValue& Value) {
    if (Is(TTokKind::tkString)) {
      Value = TCellValue::FromText(FTok.Cur.Text);
    } else if (Is(TTokKind::tkNumber)) {
      Value = TCellValue::FromNumber(FTok.Cur.Number);
    } else if (Is(TTokKind::tkIdent) && (Upper(FTok.Cur.Text) == "TRUE" || Upper(FTok.Cur.Text) == "FALSE")) {
      Value = TCellValue::FromBoolean(Upper(FTok.Cur.Text) == "TRUE");
    } else {
      return false;
    }
    FTok.Next();
    return true;
  }

  int32_t Add(TWhereNode Node) {
    FAst.Where.push_back(std::move(Node));
    return static_cast<int32_t>(FAst.Where.size() - 1);
  }

  bool Comparison(int32_t& Node) {
    TWhereNode N;
    N.Kind = TWhereKind::wkCmp;
    if (!ColumnRef(N.ColIndex) || !IsComparison(FTok.Cur.Kind)) return false;
    N.Op = FTok.Cur.Kind;
    FTok.Next();
    if (!Literal(N.Literal)) return false;
    Node = Add(std::move(N));
    return true;
  }

  // comparison (AND comparison)* (OR comparison (AND comparison)*)*, left to right.
  bool OrChain(int32_t& Root) {
    int32_t Or = -1;
    for (;;) {
      int32_t And = -1;
      if (!Comparison(And)) return false;
      while (Accept("AND")) {
        int32_t Right = -1;
        if (!Comparison(Right)) return false;
        TWhereNode N;
        N.Kind = TWhereKind::wkAnd;
        N.Left = And;
        N.Right = Right;
        And = Add(std::move(N));
      }
      if (Or < 0) {
        Or = And;
      } else {
        TWhereNode N;
        N.Kind = TWhereKind::wkOr;
        N.Left = Or;
        N.Right = And;
        Or = Add(std::move(N));
      }
      if (!Accept("OR")) break;
    }
    Root = Or;
    return true;
  }

  std::string HeaderOf(int32_t Index) const {
    if (Index >= 0 && static_cast<size_t>(Index) < FHeaders.size()) return FHeaders[static_cast<size_t>(Index)];
    return "Col" + std::to_string(Index + 1);
  }

  bool SelectItem(TSelectItem& Item) {
    if (Is(TTokKind::tkStar)) {
      FTok.Next();
      Item.ColIndex = -1;
      return true;
    }
    if (Is(TTokKind::tkIdent)) {
      const TAggKind Agg = AggKindOf(Upper(FTok.Cur.Text));
      if (Agg != TAggKind::akNone) {
        FTok.Next();
        if (!Is(TTokKind::tkLParen)) return false;
        FTok.Next();
        if (!ColumnRef(Item.ColIndex) || !Is(TTokKind::tkRParen)) return false;
        FTok.Next();
        Item.Agg = Agg;
        Item.OutName = AggOutName(Agg, HeaderOf(Item.ColIndex));
        return true;
      }
    }
    if (!ColumnRef(Item.ColIndex)) return false;
    Item.OutName = HeaderOf(Item.ColIndex);
    return true;
  }

  bool Count(int64_t& N) {
    if (!Is(TTokKind::tkNumber) || FTok.Cur.Number < 0.0) return false;
    N = static_cast<int64_t>(std::min(FTok.Cur.Number, 9.0e18));
    FTok.Next();
    return true;
  }

  std::span<const std::string> FHeaders;
  int32_t FColCount;
  TQueryAst& FAst;
  TTokenizer FTok;
};

bool TParser::Parse() {
  FAst = TQueryAst{};
  FAst.WhereRoot = Add(TWhereNode{});
  if (!Accept("SELECT")) return false;
  if (Is(TTokKind::tkStar)) {
    FAst.SelectAll = true;
    FTok.Next();
  } else {
    for (;;) {
      TSelectItem Item;
      if (!SelectItem(Item)) return false;
      if (Item.ColIndex < 0) {
        // "B, *" is "*"
        FAst.SelectAll = true;
        FAst.SelectItems.clear();
        break;
      }
      FAst.SelectItems.push_back(std::move(Item));
      if (!Is(TTokKind::tkComma)) break;
      FTok.Next();
    }
  }
  if (Accept("WHERE") && !OrChain(FAst.WhereRoot)) return false;
  if (Accept("GROUP")) {
    if (!Accept("BY")) return false;
    for (;;) {
      int32_t Col = 0;
      if (!ColumnRef(Col)) return false;
      FAst.GroupCols.push_back(Col);
      if (!Is(TTokKind::tkComma)) break;
      FTok.Next();
    }
  }
  if (Accept("ORDER")) {
    if (!Accept("BY")) return false;
    for (;;) {
      TOrderItem Item;
      if (!ColumnRef(Item.ColIndex)) return false;
      if (Accept("DESC"))
        Item.Desc = true;
      else
        Accept("ASC");
      FAst.OrderItems.push_back(Item);
      if (!Is(TTokKind::tkComma)) break;
      FTok.Next();
    }
  }
  if (Accept("LIMIT")) {
    if (!Count(FAst.LimitN)) return false;
    FAst.HasLimit = true;
  }
  if (Accept("OFFSET")) {
    if (!Count(FAst.OffsetN)) return false;
    FAst.HasOffset = true;
  }
  if (Accept("LABEL")) {
    for (;;) {
      TLabelItem Item;
      if (!ColumnRef(Item.ColIndex) || !Is(TTokKind::tkString)) return false;
      Item.LabelText = FTok.Cur.Text;
      FTok.Next();
      FAst.Labels.push_back(std::move(Item));
      if (!Is(TTokKind::tkComma)) break;
      FTok.Next();
    }
  }
  return Is(TTokKind::tkEof);
}

}  // namespace

bool ParseQueryText(std::string_view Text, std::span<const std::string> Headers, int32_t ColCount, TQueryAst& Ast) {
  TParser P(Text, Headers, ColCount, Ast);
  return P.Parse();
}

// --- Evaluation ----------------------------------------------------------------------------------

namespace {

bool QueryNumber(const TCellValue& V, double& X) {
  if (V.Kind == TCellValueKind::cvkError || V.Kind == TCellValueKind::cvkFormula) return false;
  return ValueToNumber(V, X);
}

int CompareUnits(const std::string& A, const std::string& B) {
  // UTF-8 byte order is the order of code points; UTF-16 units differ only
  // above U+FFFF against U+E000..U+FFFF, which sort the same either way for
  // all practical data.
  const int C = A.compare(B);
  return C < 0 ? -1 : C > 0 ? 1 : 0;
}

bool CompareWithOp(const TCellValue& Value, const TCellValue& Literal, TTokKind Op) {
  const int C = CompareQueryValues(Value, Literal);
  switch (Op) {
    case TTokKind::tkEQ: return C == 0;
    case TTokKind::tkNE: return C != 0;
    case TTokKind::tkLT: return C < 0;
    case TTokKind::tkGT: return C > 0;
    case TTokKind::tkLE: return C <= 0;
    case TTokKind::tkGE: return C >= 0;
    default: return false;
  }
}

// The where tree as the grammar builds it, an OR chain of AND chains of
// comparisons, flattened without recursion: each inner list must hold
// entirely, one of them is enough.
using TWhereLists = std::vector<std::vector<int32_t>>;

TWhereLists FlattenWhere(const TQueryAst& Ast) {
  auto Chain = [&](int32_t Node, TWhereKind Kind) {
    std::vector<int32_t> Operands;
    while (Node >= 0 && Ast.Where[static_cast<size_t>(Node)].Kind == Kind) {
      Operands.push_back(Ast.Where[static_cast<size_t>(Node)].Right);
      Node = Ast.Where[static_cast<size_t>(Node)].Left;
    }
    Operands.push_back(Node);
    std::reverse(Operands.begin(), Operands.end());
    return Operands;
  };
  TWhereLists Lists;
  if (Ast.WhereRoot < 0) return Lists;
  for (int32_t Or : Chain(Ast.WhereRoot, TWhereKind::wkOr)) Lists.push_back(Chain(Or, TWhereKind::wkAnd));
  return Lists;
}

// At most this many comparisons per QUERY: a hostile chain of conditions
// over a large block stops with #VALUE! instead of running on.
constexpr int64_t MaxComparisons = 50000000;

bool EvalWhere(const TQueryAst& Ast, const TWhereLists& Lists, const TFormulaArg& Data, int32_t Row,
               int64_t& Budget) {
  if (Lists.empty()) return true;
  for (const std::vector<int32_t>& And : Lists) {
    bool All = true;
    for (int32_t I : And) {
      const TWhereNode& N = Ast.Where[static_cast<size_t>(I)];
      if (N.Kind == TWhereKind::wkTrue) continue;
      if (--Budget < 0) return false;
      const bool Inside = N.ColIndex >= 0 && N.ColIndex < Data.ColCount;
      if (!Inside || !CompareWithOp(Data.CellAt(Row, N.ColIndex), N.Literal, N.Op)) {
        All = false;
        break;
      }
    }
    if (All) return true;
  }
  return false;
}

TCellValue AggregateValues(TAggKind Agg, const std::vector<const TCellValue*>& Values) {
  if (Agg == TAggKind::akCount) return TCellValue::FromNumber(static_cast<double>(Values.size()));
  double Sum = 0.0, Best = 0.0;
  size_t Numbers = 0;
  for (const TCellValue* V : Values) {
    double X = 0.0;
    if (!V || !QueryNumber(*V, X)) continue;
    Sum += X;
    if (Numbers == 0 || (Agg == TAggKind::akMin ? X < Best : X > Best)) Best = X;
    ++Numbers;
  }
  switch (Agg) {
    case TAggKind::akSum: return NumberResult(Sum);
    case TAggKind::akAvg: return Numbers == 0 ? TCellValue() : NumberResult(Sum / static_cast<double>(Numbers));
    case TAggKind::akMin:
    case TAggKind::akMax: return Numbers == 0 ? TCellValue() : NumberResult(Best);
    default: return TCellValue();
  }
}

const TCellValue& EmptyValue() {
  static const TCellValue Empty;
  return Empty;
}

}  // namespace

int CompareQueryValues(const TCellValue& A, const TCellValue& B) {
  if (A.Kind == TCellValueKind::cvkNumber && B.Kind == TCellValueKind::cvkNumber)
    return A.Number < B.Number ? -1 : A.Number > B.Number ? 1 : 0;
  double X = 0.0, Y = 0.0;
  if (QueryNumber(A, X) && QueryNumber(B, Y)) return X < Y ? -1 : X > Y ? 1 : 0;
  return CompareUnits(ValueText(A), ValueText(B));
}

TFormulaArg EvalQuery(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 2)) return ErrorArg(ceValue);
  if (Args[0].IsLambda || Args[1].IsLambda) return ErrorArg(ceValue);
  const TFormulaArg Data = AsRangeArg(Args[0]);
  if (Data.RowCount < 1 || Data.ColCount < 1) return ErrorArg(ceNA);
  const std::string Text(TrimView(ValueText(Args[1].First())));
  if (Text.empty()) return ErrorArg(ceValue);
  if (Args[2].IsLambda) return ErrorArg(ceValue);
  const TCellValue& H = Args[2].First();
  if (H.Kind != TCellValueKind::cvkNumber && H.Kind != TCellValueKind::cvkEmpty) return ErrorArg(ceValue);
  const double N = H.Kind == TCellValueKind::cvkNumber ? std::trunc(H.Number) : 0.0;
  if (!std::isfinite(N)) return ErrorArg(ceValue);
  const int64_t HeaderRows = N < 0.0 ? 0 : static_cast<int64_t>(std::min(N, 2.0e9));
  const int32_t Cols = Data.ColCount;
  std::vector<std::string> Headers(static_cast<size_t>(Cols));
  for (int32_t C = 0; C < Cols; ++C)
    Headers[static_cast<size_t>(C)] = HeaderRows == 0 ? "Col" + std::to_string(C + 1) : ValueText(Data.CellAt(0, C));

  TQueryAst Ast;
  if (!ParseQueryText(Text, Headers, Cols, Ast)) return ErrorArg(ceValue);
  std::vector<TSelectItem> Items;
  if (Ast.SelectAll) {
    for (int32_t C = 0; C < Cols; ++C) Items.push_back({C, TAggKind::akNone, Headers[static_cast<size_t>(C)]});
  } else {
    Items = Ast.SelectItems;
  }
  for (const TLabelItem& L : Ast.Labels)
    for (TSelectItem& I : Items)
      if (I.ColIndex == L.ColIndex && I.Agg == TAggKind::akNone) I.OutName = L.LabelText;
  if (Items.empty()) return ErrorArg(ceValue);

  // The rows that pass the where clause.
  std::vector<int32_t> Kept;
  {
    const TWhereLists Lists = FlattenWhere(Ast);
    int64_t Budget = MaxComparisons;
    for (int64_t R = std::min<int64_t>(HeaderRows, Data.RowCount); R < Data.RowCount; ++R)
      if (EvalWhere(Ast, Lists, Data, static_cast<int32_t>(R), Budget)) Kept.push_back(static_cast<int32_t>(R));
    if (Budget < 0) return ErrorArg(ceValue);
  }
  if (Kept.empty()) return ErrorArg(ceNA);

  auto Cell = [&](int32_t Row, int32_t Col) -> const TCellValue& {
    return Col >= 0 && Col < Cols ? Data.CellAt(Row, Col) : EmptyValue();
  };
  // Stable sorts keep equal keys in their order.
  auto SortRows = [](std::vector<int32_t>& Order, auto Compare) { std::stable_sort(Order.begin(), Order.end(), Compare); };

  std::vector<std::vector<TCellValue>> Out;
  bool Aggregates = !Ast.GroupCols.empty();
  for (const TSelectItem& I : Items) Aggregates = Aggregates || I.Agg != TAggKind::akNone;
  if (Aggregates) {
    // Groups by the shown texts of the group columns, in order of first appearance.
    std::unordered_map<std::string, size_t> Index;
    std::vector<std::vector<int32_t>> Groups;
    for (int32_t R : Kept) {
      std::string Key;
      for (size_t G = 0; G < Ast.GroupCols.size(); ++G) {
        if (G > 0) Key.push_back('\x01');
        Key += ValueText(Cell(R, Ast.GroupCols[G]));
      }
      const auto [It, New] = Index.try_emplace(std::move(Key), Groups.size());
      if (New) Groups.emplace_back();
      Groups[It->second].push_back(R);
    }
    std::vector<const TCellValue*> Values;
    for (const std::vector<int32_t>& G : Groups) {
      std::vector<TCellValue> Row;
      for (const TSelectItem& I : Items) {
        if (I.Agg == TAggKind::akNone) {
          Row.push_back(Cell(G.front(), I.ColIndex));
          continue;
        }
        Values.clear();
        for (int32_t R : G) Values.push_back(&Cell(R, I.ColIndex));
        Row.push_back(AggregateValues(I.Agg, Values));
      }
      Out.push_back(std::move(Row));
    }
    // ORDER BY names plain selected items here.
    std::vector<std::pair<size_t, bool>> Keys;
    for (const TOrderItem& O : Ast.OrderItems)
      for (size_t P = 0; P < Items.size(); ++P)
        if (Items[P].ColIndex == O.ColIndex && Items[P].Agg == TAggKind::akNone) {
          Keys.emplace_back(P, O.Desc);
          break;
        }
    if (!Keys.empty()) {
      std::vector<int32_t> Order(Out.size());
      std::iota(Order.begin(), Order.end(), 0);
      SortRows(Order, [&](int32_t A, int32_t B) {
        for (const auto& [P, Desc] : Keys) {
          const int C = CompareQueryValues(Out[static_cast<size_t>(A)][P], Out[static_cast<size_t>(B)][P]);
          if (C != 0) return Desc ? C > 0 : C < 0;
        }
        return false;
      });
      std::vector<std::vector<TCellValue>> Sorted;
      Sorted.reserve(Out.size());
      for (int32_t I : Order) Sorted.push_back(std::move(Out[static_cast<size_t>(I)]));
      Out = std::move(Sorted);
    }
  } else {
    if (!Ast.OrderItems.empty())
      SortRows(Kept, [&](int32_t A, int32_t B) {
        for (const TOrderItem& O : Ast.OrderItems) {
          if (O.ColIndex < 0 || O.ColIndex >= Cols) continue;
          const int C = CompareQueryValues(Cell(A, O.ColIndex), Cell(B, O.ColIndex));
          if (C != 0) return O.Desc ? C > 0 : C < 0;
        }
        return false;
      });
  }

  const int64_t Available = Aggregates ? static_cast<int64_t>(Out.size()) : static_cast<int64_t>(Kept.size());
  const int64_t From = Ast.HasOffset ? std::min(Ast.OffsetN, Available) : 0;
  const int64_t To = Ast.HasLimit ? std::min(From + std::min(Ast.LimitN, Available), Available) : Available;
  if (To <= From) return ErrorArg(ceNA);
  const int64_t Rows = To - From + (HeaderRows >= 1 ? 1 : 0);
  const auto Width = static_cast<int64_t>(Items.size());
  if (!ResultFits(Rows, Width)) return ErrorArg(ceNum);
  std::vector<TCellValue> Cells;
  Cells.reserve(static_cast<size_t>(Rows * Width));
  if (HeaderRows >= 1)
    for (const TSelectItem& I : Items) Cells.push_back(TCellValue::FromText(I.OutName));
  for (int64_t R = From; R < To; ++R) {
    if (Aggregates) {
      for (TCellValue& V : Out[static_cast<size_t>(R)]) Cells.push_back(std::move(V));
    } else {
      for (const TSelectItem& I : Items) Cells.push_back(Cell(Kept[static_cast<size_t>(R)], I.ColIndex));
    }
  }
  return TFormulaArg::FromRange(std::move(Cells), static_cast<int32_t>(Rows), static_cast<int32_t>(Width));
}

TFormulaArg EvalQuerySpill(std::span<const TFormulaArg> Args) { return EvalQuery(Args); }

}  // namespace Tablora
