// Criteria functions: SUMIF, COUNTIF, SUMIFS, COUNTIFS, AVERAGEIF, and the
// criteria test they share (MatchesCriteria).
//
// A criterion is an optional operator ("=", "<>", "<", "<=", ">", ">=") and an
// operand. A numeric operand matches numbers, numeric texts and booleans (TRUE
// is 1) by value; any other operand matches texts without regard to case,
// with "*" and "?" as wildcards and "~" escaping them for "=" and "<>", and
// booleans and errors by their shown text ("TRUE", "#N/A"). An empty cell
// satisfies only an empty operand ("" and "="); "<>" alone matches every cell
// that is not empty, and every "<>" is the opposite of its "=".
//
// Criteria ranges pair with the summed range by row and column; SUMIFS and
// COUNTIFS need ranges of one shape. Error cells in criteria ranges are just
// values that do not match; an error among the values summed or averaged is
// the result. A single value stands for a 1 x 1 range.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/platform/Platform.FormatSettings.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

using enum TCellErrorCode;
using TOp = TCriterion::TOp;

constexpr uint8_t piChar = 0, piOne = 1, piAny = 2;

bool IsAscii(std::string_view S) {
  for (char C : S)
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  return true;
}

char AsciiFold(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

std::string FoldText(std::string_view S) {
  if (!IsAscii(S)) return CaseFold(S);
  std::string Out(S);
  for (char& C : Out) C = AsciiFold(C);
  return Out;
}

// Three-way comparison of a text with a folded text, by folded code points.
// ASCII texts are folded on the fly.
int CompareFolded(std::string_view Text, std::string_view Folded) {
  if (IsAscii(Text)) {
    size_t N = std::min(Text.size(), Folded.size());
    for (size_t I = 0; I < N; ++I) {
      auto A = static_cast<unsigned char>(AsciiFold(Text[I]));
      auto B = static_cast<unsigned char>(Folded[I]);
      if (A != B) return A < B ? -1 : 1;
    }
    return Text.size() == Folded.size() ? 0 : (Text.size() < Folded.size() ? -1 : 1);
  }
  int C = std::string_view(CaseFold(Text)).compare(Folded);
  return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

bool EqualsFolded(std::string_view Text, std::string_view Folded) {
  if (IsAscii(Text) && Text.size() != Folded.size()) return false;
  return CompareFolded(Text, Folded) == 0;
}

// Greedy matching with one backtrack point at the last "*": linear in the
// common cases, at most pattern x text steps. Fold maps one code point.
template <class FFold>
bool MatchPatternIn(const std::vector<TCriterion::TPatternItem>& P, std::string_view Text, FFold Fold) {
  size_t Pi = 0, Ti = 0, Star = SIZE_MAX, Mark = 0;
  while (Ti < Text.size()) {
    size_t Next = Ti;
    char32_t C = Fold(NextCodePoint(Text, Next));
    if (Pi < P.size() && (P[Pi].Kind == piOne || (P[Pi].Kind == piChar && P[Pi].Cp == C))) {
      ++Pi;
      Ti = Next;
    } else if (Pi < P.size() && P[Pi].Kind == piAny) {
      Star = Pi++;
      Mark = Ti;
    } else if (Star != SIZE_MAX) {
      Pi = Star + 1;
      NextCodePoint(Text, Mark);
      Ti = Mark;
    } else {
      return false;
    }
  }
  while (Pi < P.size() && P[Pi].Kind == piAny) ++Pi;
  return Pi == P.size();
}

bool MatchPattern(const std::vector<TCriterion::TPatternItem>& P, std::string_view Text) {
  if (IsAscii(Text))
    return MatchPatternIn(P, Text, [](char32_t C) { return C >= U'A' && C <= U'Z' ? C - U'A' + U'a' : C; });
  std::string Folded = CaseFold(Text);
  return MatchPatternIn(P, Folded, [](char32_t C) { return C; });
}

// Only a text that starts like a number is worth parsing; this keeps the test
// of ordinary texts against a numeric criterion cheap.
bool TextNumber(const TCellValue& Cell, double& Number) {
  std::string_view T = TrimView(Cell.Text);
  if (T.empty()) return false;
  char C = T[0];
  bool MayBeNumber = (C >= '0' && C <= '9') || C == '+' || C == '-' ||
                     T.starts_with(std::string_view(FormatSettings().DecimalSeparator));
  return MayBeNumber && ValueToNumber(Cell, Number);
}

// The cell as a number for a numeric criterion; empty cells, errors and
// non-numeric texts are none.
bool CellNumber(const TCellValue& Cell, double& Number) {
  switch (Cell.Kind) {
    case TCellValueKind::cvkNumber:
      Number = Cell.Number;
      return true;
    case TCellValueKind::cvkBoolean:
      Number = Cell.BooleanValue ? 1.0 : 0.0;
      return true;
    case TCellValueKind::cvkText:
      return TextNumber(Cell, Number);
    default:
      return false;
  }
}

bool Compare(TOp Op, int Order) {
  switch (Op) {
    case TOp::coLess:
      return Order < 0;
    case TOp::coLessEqual:
      return Order <= 0;
    case TOp::coGreater:
      return Order > 0;
    case TOp::coGreaterEqual:
      return Order >= 0;
    default:
      return false;
  }
}

// A range argument: lambdas do not qualify, a single error is the result.
bool ReadRange(const TFormulaArg& Arg, TFormulaArg& Range, TCellErrorCode& Error) {
  if (Arg.IsLambda) {
    Error = ceValue;
    return false;
  }
  if (TCellErrorCode E = ScalarError(Arg); E != ceNone) {
    Error = E;
    return false;
  }
  Range = AsRangeArg(Arg);
  return true;
}

struct TConditional {
  double Sum = 0.0;
  int64_t Count = 0;
  TCellErrorCode Error = ceNone;
};

// SUMIF and AVERAGEIF: the numbers of Values (Range itself when absent) at
// the row and column of every cell of Range that matches. Cells of Range
// beyond the size of Values have nothing to add.
TConditional SumWhere(std::span<const TFormulaArg> Args) {
  TConditional Result;
  TFormulaArg Range, Values;
  if (!ReadRange(Args[0], Range, Result.Error)) return Result;
  if (Args.size() > 2) {
    if (!ReadRange(Args[2], Values, Result.Error)) return Result;
  } else {
    Values = Range;
  }
  TCriterion Criterion = TCriterion::Parse(Args[1].First());
  int32_t Rows = std::min(Range.RowCount, Values.RowCount);
  int32_t Cols = std::min(Range.ColCount, Values.ColCount);
  for (int32_t R = 0; R < Rows; ++R) {
    for (int32_t C = 0; C < Cols; ++C) {
      if (!Criterion.Matches(Range.CellAt(R, C))) continue;
      const TCellValue& V = Values.CellAt(R, C);
      if (V.Kind == TCellValueKind::cvkNumber) {
        Result.Sum += V.Number;
        ++Result.Count;
      } else if (V.Kind == TCellValueKind::cvkError) {
        Result.Error = V.ErrorCode;
        return Result;
      }
    }
  }
  return Result;
}

// COUNTIFS and SUMIFS: the pairs (criteria range, criteria) from Args, all of
// the shape of First; Matches(I) tells whether position I passes them all.
class TCriteriaSet {
 public:
  bool Read(std::span<const TFormulaArg> Pairs, const TFormulaArg* Shape, TCellErrorCode& Error) {
    int32_t Rows = Shape ? Shape->RowCount : 0, Cols = Shape ? Shape->ColCount : 0;
    FCount = Shape ? Shape->Cells.size() : SIZE_MAX;
    for (size_t I = 0; I + 1 < Pairs.size(); I += 2) {
      TFormulaArg Range;
      if (!ReadRange(Pairs[I], Range, Error)) return false;
      if (FRanges.empty() && !Shape) Rows = Range.RowCount, Cols = Range.ColCount;
      if (Range.RowCount != Rows || Range.ColCount != Cols) {
        Error = ceValue;
        return false;
      }
      FCount = std::min(FCount, Range.Cells.size());  // a block may hold fewer cells than its size says
      FRanges.push_back(std::move(Range));
      FCriteria.push_back(TCriterion::Parse(Pairs[I + 1].First()));
    }
    if (Rows <= 0 || Cols <= 0 || FRanges.empty()) FCount = 0;
    FCount = std::min(FCount, static_cast<size_t>(Rows) * static_cast<size_t>(Cols));
    return true;
  }

  size_t Count() const { return FCount; }

  bool Matches(size_t Index) const {
    for (size_t K = 0; K < FRanges.size(); ++K)
      if (!FCriteria[K].Matches(FRanges[K].Cells[Index])) return false;
    return true;
  }

 private:
  std::vector<TFormulaArg> FRanges;
  std::vector<TCriterion> FCriteria;
  size_t FCount = 0;
};

}  // namespace

// --- The criteria test --------------------------------------------------------------------------------

TCriterion TCriterion::Parse(const TCellValue& Criteria) {
  TCriterion C;
  if (Criteria.Kind == TCellValueKind::cvkNumber) {
    C.Numeric = true;
    C.Number = Criteria.Number;
    return C;
  }
  std::string Shown = Criteria.ToDisplayString();
  std::string_view Operand = Shown;
  static constexpr std::pair<std::string_view, TOp> Operators[] = {
      {"<>", TOp::coNotEqual}, {"<=", TOp::coLessEqual}, {">=", TOp::coGreaterEqual},
      {"<", TOp::coLess},      {">", TOp::coGreater},    {"=", TOp::coEqual},
  };
  for (const auto& [Text, Op] : Operators) {
    if (Operand.starts_with(Text)) {
      C.Op = Op;
      C.HasOperator = true;
      Operand.remove_prefix(Text.size());
      break;
    }
  }
  if (!Operand.empty() && ValueToNumber(TCellValue::FromText(std::string(Operand)), C.Number)) {
    C.Numeric = true;
    return C;
  }
  std::string Folded = FoldText(Operand);
  if (C.Op != TOp::coEqual && C.Op != TOp::coNotEqual) {
    C.Folded = std::move(Folded);  // orderings compare the operand as written
    return C;
  }
  // "~" before "*", "?" or "~" makes that character literal; any other "~" is itself.
  for (size_t Pos = 0; Pos < Folded.size();) {
    char32_t Cp = NextCodePoint(Folded, Pos);
    if (Cp == U'~' && Pos < Folded.size() &&
        (Folded[Pos] == '*' || Folded[Pos] == '?' || Folded[Pos] == '~')) {
      C.Pattern.push_back({static_cast<char32_t>(Folded[Pos++]), piChar});
    } else if (Cp == U'*' || Cp == U'?') {
      C.Wildcard = true;
      C.Pattern.push_back({Cp, Cp == U'*' ? piAny : piOne});
    } else {
      C.Pattern.push_back({Cp, piChar});
    }
  }
  if (!C.Wildcard) {
    for (const TPatternItem& Item : C.Pattern) AppendCodePoint(C.Folded, Item.Cp);
    C.Pattern.clear();
  }
  return C;
}

bool TCriterion::Matches(const TCellValue& Cell) const {
  if (Op != TOp::coEqual && Op != TOp::coNotEqual) {
    if (Numeric) {
      double N = 0.0;
      return CellNumber(Cell, N) && Compare(Op, N < Number ? -1 : (N > Number ? 1 : 0));
    }
    return Cell.Kind == TCellValueKind::cvkText && Compare(Op, CompareFolded(Cell.Text, Folded));
  }
  bool Equal = false;
  if (Numeric) {
    double N = 0.0;
    Equal = CellNumber(Cell, N) && N == Number;
  } else if (Folded.empty() && !Wildcard) {
    Equal = Cell.Kind == TCellValueKind::cvkEmpty ||
            (!HasOperator && Cell.Kind == TCellValueKind::cvkText && Cell.Text.empty());
  } else {
    switch (Cell.Kind) {
      case TCellValueKind::cvkText:
        Equal = Wildcard ? MatchPattern(Pattern, Cell.Text) : EqualsFolded(Cell.Text, Folded);
        break;
      case TCellValueKind::cvkBoolean:
        Equal = !Wildcard && EqualsFolded(Cell.BooleanValue ? "TRUE" : "FALSE", Folded);
        break;
      case TCellValueKind::cvkError:
        Equal = !Wildcard && EqualsFolded(ErrorCodeToString(Cell.ErrorCode), Folded);
        break;
      default:
        break;
    }
  }
  return Op == TOp::coEqual ? Equal : !Equal;
}

bool MatchesCriteria(const TCellValue& Cell, const TCellValue& Criteria) {
  return TCriterion::Parse(Criteria).Matches(Cell);
}

// --- The functions -------------------------------------------------------------------------------------

TCellValue EvalSumIf(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 2)) return ErrorValue(ceValue);
  TConditional R = SumWhere(Args);
  if (R.Error != ceNone) return ErrorValue(R.Error);
  return std::isfinite(R.Sum) ? TCellValue::FromNumber(R.Sum) : ErrorValue(ceNum);
}

TCellValue EvalAverageIf(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 2)) return ErrorValue(ceValue);
  TConditional R = SumWhere(Args);
  if (R.Error != ceNone) return ErrorValue(R.Error);
  if (R.Count == 0) return ErrorValue(ceDiv0);
  double Average = R.Sum / static_cast<double>(R.Count);
  return std::isfinite(Average) ? TCellValue::FromNumber(Average) : ErrorValue(ceNum);
}

TCellValue EvalCountIf(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 2)) return ErrorValue(ceValue);
  TCellErrorCode Error = ceNone;
  TCriteriaSet Set;
  if (!Set.Read(Args.subspan(0, 2), nullptr, Error)) return ErrorValue(Error);
  int64_t Count = 0;
  for (size_t I = 0; I < Set.Count(); ++I)
    if (Set.Matches(I)) ++Count;
  return TCellValue::FromNumber(static_cast<double>(Count));
}

TCellValue EvalCountIfs(std::span<const TFormulaArg> Args) {
  if (Args.size() < 2 || Args.size() % 2 != 0) return ErrorValue(ceValue);
  TCellErrorCode Error = ceNone;
  TCriteriaSet Set;
  if (!Set.Read(Args, nullptr, Error)) return ErrorValue(Error);
  int64_t Count = 0;
  for (size_t I = 0; I < Set.Count(); ++I)
    if (Set.Matches(I)) ++Count;
  return TCellValue::FromNumber(static_cast<double>(Count));
}

TCellValue EvalSumIfs(std::span<const TFormulaArg> Args) {
  if (Args.size() < 3 || Args.size() % 2 == 0) return ErrorValue(ceValue);
  TCellErrorCode Error = ceNone;
  TFormulaArg Values;
  if (!ReadRange(Args[0], Values, Error)) return ErrorValue(Error);
  TCriteriaSet Set;
  if (!Set.Read(Args.subspan(1), &Values, Error)) return ErrorValue(Error);
  double Sum = 0.0;
  for (size_t I = 0; I < Set.Count(); ++I) {
    if (!Set.Matches(I)) continue;
    const TCellValue& V = Values.Cells[I];
    if (V.Kind == TCellValueKind::cvkNumber)
      Sum += V.Number;
    else if (V.Kind == TCellValueKind::cvkError)
      return ErrorValue(V.ErrorCode);
  }
  return std::isfinite(Sum) ? TCellValue::FromNumber(Sum) : ErrorValue(ceNum);
}

}  // namespace Tablora
