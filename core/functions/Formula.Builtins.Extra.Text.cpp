// Text functions of the library: TEXTBEFORE, TEXTAFTER, TEXTSPLIT, NUMBERVALUE,
// DOLLAR, FIXED, UNICHAR, UNICODE, T, VALUETOTEXT and ARRAYTOTEXT.
//
// Searches work on UTF-16 units, so positions and instance counts agree with
// LEN and MID; a case-insensitive search folds each character in place,
// keeping the positions of the text it cuts.
#include "core/functions/Formula.Builtins.Extra.Text.Internal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.Internal.h"
#include "core/platform/Platform.FormatSettings.h"
#include "core/platform/Platform.Math.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

constexpr size_t MaxTextUnits = 32767;
constexpr int64_t MaxResultCells = 1000000;
constexpr int64_t MaxDecimals = 127;

TCellValue Err(TCellErrorCode Code) { return ErrorValue(Code); }
TCellValue Text(std::string S) {
  return Utf16Length(S) > MaxTextUnits ? Err(TCellErrorCode::ceValue) : TCellValue::FromText(std::move(S));
}

bool Given(std::span<const TFormulaArg> Args, size_t I) { return Args.size() > I && !IsOmittedArg(Args[I]); }

// Each character lower-cased where that keeps its UTF-16 length, so that the
// folded text cuts at the same positions as the original.
std::u16string FoldUnits(const std::u16string& S) {
  std::u16string Out = S;
  for (size_t I = 0; I < Out.size(); ++I) {
    const char16_t U = Out[I];
    if (U < 0x80) {
      if (U >= 'A' && U <= 'Z') Out[I] = static_cast<char16_t>(U + 32);
      continue;
    }
    const bool Pair = U >= 0xD800 && U <= 0xDBFF && I + 1 < Out.size();
    const std::u16string_view One(Out.data() + I, Pair ? 2 : 1);
    const std::u16string Lower = Utf8ToUtf16(LowerCase(Utf16ToUtf8(One)));
    if (Lower.size() == One.size()) Out.replace(I, One.size(), Lower);
    if (Pair) ++I;
  }
  return Out;
}

// The delimiters of an argument: every value of an array, by its text.
bool ReadDelimiters(const TFormulaArg& Arg, bool Fold, std::vector<std::u16string>& Out, TCellErrorCode& Error) {
  if (Arg.IsLambda) {
    Error = TCellErrorCode::ceValue;
    return false;
  }
  const TFormulaArg Block = AsRangeArg(Arg);
  for (const TCellValue& V : Block.Cells) {
    if (V.Kind == TCellValueKind::cvkError) {
      Error = V.ErrorCode;
      return false;
    }
    std::u16string D = Utf8ToUtf16(ValueText(V));
    Out.push_back(Fold ? FoldUnits(D) : std::move(D));
  }
  return true;
}

// The longest delimiter starting at Pos (Forward) or ending at Pos; -1 when
// none does. Empty delimiters never match here.
int64_t MatchAt(const std::u16string& S, size_t Pos, const std::vector<std::u16string>& Delims, bool Forward) {
  int64_t Best = -1;
  for (const std::u16string& D : Delims) {
    if (D.empty() || static_cast<int64_t>(D.size()) <= Best) continue;
    if (Forward) {
      if (Pos + D.size() <= S.size() && S.compare(Pos, D.size(), D) == 0) Best = static_cast<int64_t>(D.size());
    } else if (D.size() <= Pos && S.compare(Pos - D.size(), D.size(), D) == 0) {
      Best = static_cast<int64_t>(D.size());
    }
  }
  return Best;
}

// Integer and truth arguments; an integer given empty (F(x,,y)) reads as
// IfEmpty, which these functions take for their default.
bool ReadIntegerArg(const TFormulaArg& Arg, int64_t IfEmpty, int64_t& Value, TCellErrorCode& Error) {
  const TIntegerRead R = ReadIntegerOr(Arg, IfEmpty);
  if (!R.Ok()) {
    Error = R.Error;
    return false;
  }
  Value = R.Value;
  return true;
}

bool ReadBooleanArg(const TFormulaArg& Arg, bool& Value, TCellErrorCode& Error) {
  const TBooleanRead R = ReadBoolean(Arg);
  if (!R.Ok()) {
    Error = R.Error;
    return false;
  }
  Value = R.Value;
  return true;
}

// TEXTBEFORE (Before) and TEXTAFTER: the occurrence Instance of any
// delimiter, counted from the end when negative; with MatchEnd the end of
// the text (the start, counting from the end) stands for one more delimiter.
TCellValue TextAround(std::span<const TFormulaArg> Args, bool Before) {
  if (!HasArgCount(Args, 2)) return Err(TCellErrorCode::ceValue);
  TCellErrorCode Error = TCellErrorCode::ceNone;
  int64_t Instance = 1, Mode = 0;
  bool MatchEnd = false;
  if (!ReadIntegerArg(Args[2], 1, Instance, Error) || !ReadIntegerArg(Args[3], 0, Mode, Error) ||
      !ReadBooleanArg(Args[4], MatchEnd, Error))
    return Err(Error);
  if (Mode != 0 && Mode != 1) return Err(TCellErrorCode::ceValue);
  const std::u16string Original = Utf8ToUtf16(ValueText(Args[0].First()));
  std::vector<std::u16string> Delims;
  if (!ReadDelimiters(Args[1], Mode == 1, Delims, Error)) return Err(Error);
  if (Delims.empty()) return Err(TCellErrorCode::ceValue);
  const int64_t Length = static_cast<int64_t>(Original.size());
  if (Instance == 0 || Instance > std::max<int64_t>(Length, 1) || -Instance > std::max<int64_t>(Length, 1))
    return Err(TCellErrorCode::ceValue);
  const std::u16string S = Mode == 1 ? FoldUnits(Original) : Original;

  bool HasEmpty = false;
  for (const std::u16string& D : Delims) HasEmpty = HasEmpty || D.empty();
  int64_t Start = -1, Len = 0;  // the occurrence found
  if (HasEmpty) {
    // An empty delimiter occurs at the start (counting from the end: at the end).
    Start = Instance > 0 ? 0 : Length;
  } else if (Instance > 0) {
    int64_t Count = 0;
    for (size_t P = 0; P < S.size();) {
      const int64_t L = MatchAt(S, P, Delims, true);
      if (L < 0) {
        ++P;
        continue;
      }
      if (++Count == Instance) {
        Start = static_cast<int64_t>(P);
        Len = L;
        break;
      }
      P += static_cast<size_t>(L);
    }
    if (Start < 0 && MatchEnd && Count == Instance - 1) Start = Length;
  } else {
    int64_t Count = 0;
    for (size_t P = S.size(); P > 0;) {
      const int64_t L = MatchAt(S, P, Delims, false);
      if (L < 0) {
        --P;
        continue;
      }
      if (++Count == -Instance) {
        Start = static_cast<int64_t>(P) - L;
        Len = L;
        break;
      }
      P -= static_cast<size_t>(L);
    }
    if (Start < 0 && MatchEnd && Count == -Instance - 1) Start = 0;
  }
  if (Start < 0) return Given(Args, 5) ? Args[5].First() : Err(TCellErrorCode::ceNA);
  const auto From = static_cast<size_t>(Start);
  return Before ? Text(Utf16ToUtf8(std::u16string_view(Original).substr(0, From)))
                : Text(Utf16ToUtf8(std::u16string_view(Original).substr(From + static_cast<size_t>(Len))));
}

// X (already rounded to Decimals places) in fixed notation with the regional
// separators: at most 15 significant digits, as a cell shows numbers.
std::string FixedText(double X, int64_t Decimals, bool Group) {
  const TFormatSettings& Settings = FormatSettings();
  const size_t Places = Decimals > 0 ? static_cast<size_t>(Decimals) : 0;
  std::string IntPart = "0", Fraction(Places, '0');
  if (X != 0.0) {
    char Buf[40];
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, std::fabs(X), std::chars_format::scientific, 14);
    const std::string_view Sci(Buf, static_cast<size_t>(R.ptr - Buf));
    const size_t EPos = Sci.find('e');
    std::string Digits;
    for (char C : Sci.substr(0, EPos))
      if (C != '.') Digits.push_back(C);
    int Exp = 0;
    std::string_view ExpText = Sci.substr(EPos + 1);
    if (!ExpText.empty() && ExpText.front() == '+') ExpText.remove_prefix(1);
    std::from_chars(ExpText.data(), ExpText.data() + ExpText.size(), Exp);
    // Digits[0] stands for 10^Exp.
    if (Exp >= 0) {
      const auto IntDigits = static_cast<size_t>(Exp) + 1;
      IntPart = Digits.substr(0, std::min(IntDigits, Digits.size()));
      if (IntDigits > Digits.size()) IntPart.append(IntDigits - Digits.size(), '0');
      for (size_t I = 0; I < Places && IntDigits + I < Digits.size(); ++I) Fraction[I] = Digits[IntDigits + I];
    } else {
      const auto Zeros = static_cast<size_t>(-Exp - 1);
      for (size_t I = 0; I < Places; ++I)
        if (I >= Zeros && I - Zeros < Digits.size()) Fraction[I] = Digits[I - Zeros];
    }
  }
  std::string Out;
  if (Group && IntPart.size() > 3) {
    const size_t Lead = IntPart.size() % 3 == 0 ? 3 : IntPart.size() % 3;
    Out = IntPart.substr(0, Lead);
    for (size_t I = Lead; I < IntPart.size(); I += 3) Out += Settings.ThousandSeparator + IntPart.substr(I, 3);
  } else {
    Out = IntPart;
  }
  if (Places > 0) Out += Settings.DecimalSeparator + Fraction;
  return Out;
}

// DOLLAR (Currency) and FIXED: the number rounded half away from zero to
// Decimals places (tens, hundreds for negative ones) as text.
TCellValue FormatFixed(std::span<const TFormulaArg> Args, bool Currency) {
  if (!HasArgCount(Args, 1)) return Err(TCellErrorCode::ceValue);
  const TNumberRead N = ReadFiniteNumber(Args[0]);
  if (!N.Ok()) return Err(N.Error);
  TCellErrorCode Error = TCellErrorCode::ceNone;
  int64_t Decimals = 2;
  bool NoCommas = false;
  if (!ReadIntegerArg(Args[1], 2, Decimals, Error) || (!Currency && !ReadBooleanArg(Args[2], NoCommas, Error)))
    return Err(Error);
  if (Decimals > MaxDecimals) return Err(TCellErrorCode::ceValue);
  const double X = RoundHalfAway(N.Value, static_cast<int32_t>(std::max<int64_t>(Decimals, -400)));
  if (!std::isfinite(X)) return Err(TCellErrorCode::ceNum);
  const std::string Body = FixedText(X, Decimals, Currency || !NoCommas);
  const bool Negative = X < 0.0;
  if (Currency) {
    const std::string& Symbol = FormatSettings().CurrencyString;
    return Text(Negative ? "(" + Symbol + Body + ")" : Symbol + Body);
  }
  return Text(Negative ? "-" + Body : Body);
}

bool IsBlankUnit(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r'; }

// The text of a value for VALUETOTEXT and ARRAYTOTEXT; strictly, a text is
// quoted with its quotes doubled.
std::string ShownText(const TCellValue& V, bool Strict) {
  if (!Strict || V.Kind != TCellValueKind::cvkText) return ValueText(V);
  std::string Out = "\"";
  for (char C : V.Text) {
    if (C == '"') Out.push_back('"');
    Out.push_back(C);
  }
  return Out + "\"";
}

bool ReadFormat(const TFormulaArg& Arg, bool& Strict, TCellErrorCode& Error) {
  int64_t Format = 0;
  if (!ReadIntegerArg(Arg, 0, Format, Error)) return false;
  if (Format != 0 && Format != 1) {
    Error = TCellErrorCode::ceValue;
    return false;
  }
  Strict = Format == 1;
  return true;
}

}  // namespace

TCellValue EvalTextBefore(std::span<const TFormulaArg> Args) { return TextAround(Args, true); }
TCellValue EvalTextAfter(std::span<const TFormulaArg> Args) { return TextAround(Args, false); }

// NUMBERVALUE(text, [decimal_separator], [group_separator]): blanks are
// ignored, group separators dropped before the decimal separator, and each
// trailing "%" divides by 100. Only the first character of a separator counts.
TCellValue EvalNumberValue(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 1)) return Err(TCellErrorCode::ceValue);
  const TCellValue& V = Args[0].First();
  if (V.Kind == TCellValueKind::cvkNumber) return NumberResult(V.Number);
  if (V.Kind == TCellValueKind::cvkEmpty) return TCellValue::FromNumber(0.0);
  if (V.Kind != TCellValueKind::cvkText) return Err(TCellErrorCode::ceValue);
  // An empty separator, given or left out, is the default one.
  auto Separator = [&](size_t I, const char* Default) {
    const std::string S = ValueText(Args[I].First());
    if (S.empty()) return std::string(Default);
    size_t Pos = 0;
    NextCodePoint(S, Pos);
    return S.substr(0, Pos);
  };
  const std::string Decimal = Separator(1, "."), Group = Separator(2, ",");
  if (Decimal == Group) return Err(TCellErrorCode::ceValue);
  std::string S;
  for (char C : V.Text)
    if (!IsBlankUnit(C)) S.push_back(C);
  if (S.empty()) return TCellValue::FromNumber(0.0);
  int Percents = 0;
  while (!S.empty() && S.back() == '%') {
    S.pop_back();
    ++Percents;
  }
  std::string Plain;
  bool SeenDecimal = false;
  for (size_t I = 0; I < S.size();) {
    if (S.compare(I, Decimal.size(), Decimal) == 0) {
      if (SeenDecimal) return Err(TCellErrorCode::ceValue);
      SeenDecimal = true;
      Plain.push_back('.');
      I += Decimal.size();
    } else if (S.compare(I, Group.size(), Group) == 0) {
      if (SeenDecimal) return Err(TCellErrorCode::ceValue);
      I += Group.size();
    } else {
      Plain.push_back(S[I++]);
    }
  }
  bool Negative = false;
  std::string_view Body = Plain;
  if (!Body.empty() && (Body.front() == '+' || Body.front() == '-')) {
    Negative = Body.front() == '-';
    Body.remove_prefix(1);
  }
  if (Body.empty() || !(IsAsciiDigit(Body.front()) || Body.front() == '.')) return Err(TCellErrorCode::ceValue);
  if (Body == ".") return Err(TCellErrorCode::ceValue);
  double X = 0.0;
  const auto R = std::from_chars(Body.data(), Body.data() + Body.size(), X, std::chars_format::general);
  if (R.ec != std::errc() || R.ptr != Body.data() + Body.size()) return Err(TCellErrorCode::ceValue);
  for (int I = 0; I < Percents; ++I) X /= 100.0;
  return NumberResult(Negative ? -X : X);
}

TCellValue EvalDollar(std::span<const TFormulaArg> Args) { return FormatFixed(Args, true); }
TCellValue EvalFixed(std::span<const TFormulaArg> Args) { return FormatFixed(Args, false); }

// UNICHAR(number): the character of a code point; a surrogate is no
// character (#N/A), so no text ever holds half a pair.
TCellValue EvalUniChar(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 1)) return Err(TCellErrorCode::ceValue);
  const TNumberRead N = ReadFiniteNumber(Args[0]);
  if (!N.Ok()) return Err(N.Error);
  const double Code = std::trunc(N.Value);
  if (Code < 1.0 || Code > 1114111.0) return Err(TCellErrorCode::ceValue);
  if (Code >= 55296.0 && Code <= 57343.0) return Err(TCellErrorCode::ceNA);
  return TCellValue::FromText(CodePointToUtf8(static_cast<char32_t>(Code)));
}

TCellValue EvalUnicode(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 1)) return Err(TCellErrorCode::ceValue);
  const std::string S = ValueText(Args[0].First());
  if (S.empty()) return Err(TCellErrorCode::ceValue);
  size_t Pos = 0;
  return TCellValue::FromNumber(static_cast<double>(NextCodePoint(S, Pos)));
}

// T(value): a text as it is, any other value the empty text (errors are the
// result, as the runner passes them on).
TCellValue EvalT(std::span<const TFormulaArg> Args) {
  if (Args.empty()) return TCellValue::FromText("");
  const TCellValue& V = Args[0].First();
  return V.Kind == TCellValueKind::cvkText ? V : TCellValue::FromText("");
}

// VALUETOTEXT(value, [format]): 0 concise, 1 strict (texts quoted).
TCellValue EvalValueToText(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 1)) return Err(TCellErrorCode::ceValue);
  bool Strict = false;
  TCellErrorCode Error = TCellErrorCode::ceNone;
  if (!ReadFormat(Args[1], Strict, Error)) return Err(Error);
  if (Args[0].IsLambda) return Err(TCellErrorCode::ceValue);
  return Text(ShownText(Args[0].First(), Strict));
}

// ARRAYTOTEXT(array, [format]): concise, every value joined with ", ";
// strict, "{a,b;c,d}" with texts quoted.
TCellValue EvalArrayToText(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 1)) return Err(TCellErrorCode::ceValue);
  bool Strict = false;
  TCellErrorCode Error = TCellErrorCode::ceNone;
  if (!ReadFormat(Args[1], Strict, Error)) return Err(Error);
  if (Args[0].IsLambda) return Err(TCellErrorCode::ceValue);
  const TFormulaArg Block = AsRangeArg(Args[0]);
  std::string Out = Strict ? "{" : "";
  for (int32_t R = 0; R < Block.RowCount; ++R)
    for (int32_t C = 0; C < Block.ColCount; ++C) {
      if (R > 0 || C > 0) Out += Strict ? (C == 0 ? ";" : ",") : ", ";
      Out += ShownText(Block.CellAt(R, C), Strict);
      if (Out.size() > 4 * MaxTextUnits) return Err(TCellErrorCode::ceValue);
    }
  if (Strict) Out += "}";
  return Text(std::move(Out));
}

// TEXTSPLIT(text, col_delimiter, [row_delimiter], [ignore_empty],
// [match_mode], [pad_with]).
TFormulaArg EvalTextSplit(std::span<const TFormulaArg> Args) {
  auto Fail = [](TCellErrorCode Code) { return TFormulaArg::FromScalar(Err(Code)); };
  if (!HasArgCount(Args, 2)) return Fail(TCellErrorCode::ceValue);
  if (Args[0].IsLambda) return Fail(TCellErrorCode::ceValue);
  if (TCellErrorCode E = ScalarError(Args[0]); E != TCellErrorCode::ceNone) return Fail(E);
  TCellErrorCode Error = TCellErrorCode::ceNone;
  int64_t Mode = 0;
  bool IgnoreEmpty = false;
  if (!ReadBooleanArg(Args[3], IgnoreEmpty, Error) || !ReadIntegerArg(Args[4], 0, Mode, Error))
    return Fail(Error);
  if (Mode != 0 && Mode != 1) return Fail(TCellErrorCode::ceValue);
  std::vector<std::u16string> ColDelims, RowDelims;
  // An empty delimiter, given or left out, splits nothing.
  if (!ReadDelimiters(Args[1], Mode == 1, ColDelims, Error) || !ReadDelimiters(Args[2], Mode == 1, RowDelims, Error))
    return Fail(Error);
  bool Any = false;
  for (const auto* List : {&ColDelims, &RowDelims})
    for (const std::u16string& D : *List) Any = Any || !D.empty();
  if (!Any) return Fail(TCellErrorCode::ceValue);

  const std::u16string Original = Utf8ToUtf16(ValueText(Args[0].First()));
  const std::u16string S = Mode == 1 ? FoldUnits(Original) : Original;
  std::vector<std::vector<std::u16string>> Rows(1);
  size_t PieceStart = 0;
  auto EndPiece = [&](size_t End) {
    if (!(IgnoreEmpty && End == PieceStart)) Rows.back().push_back(Original.substr(PieceStart, End - PieceStart));
  };
  for (size_t P = 0; P < S.size();) {
    const int64_t RowLen = MatchAt(S, P, RowDelims, true), ColLen = MatchAt(S, P, ColDelims, true);
    if (RowLen < 0 && ColLen < 0) {
      ++P;
      continue;
    }
    EndPiece(P);
    if (RowLen >= ColLen) {
      if (IgnoreEmpty && Rows.back().empty()) {
        // an empty row is dropped
      } else {
        Rows.emplace_back();
      }
      P += static_cast<size_t>(RowLen);
    } else {
      P += static_cast<size_t>(ColLen);
    }
    PieceStart = P;
  }
  EndPiece(S.size());
  if (Rows.size() > 1 && Rows.back().empty() && IgnoreEmpty) Rows.pop_back();

  size_t Cols = 0;
  for (const auto& Row : Rows) Cols = std::max(Cols, Row.size());
  if (Cols == 0) return Fail(TCellErrorCode::ceValue);  // nothing but delimiters, all ignored
  if (static_cast<int64_t>(Rows.size()) * static_cast<int64_t>(Cols) > MaxResultCells)
    return Fail(TCellErrorCode::ceNum);
  if (Rows.size() == 1 && Cols == 1) return TFormulaArg::FromScalar(Text(Utf16ToUtf8(Rows[0][0])));
  const TCellValue Pad = Given(Args, 5) ? Args[5].First() : Err(TCellErrorCode::ceNA);
  std::vector<TCellValue> Cells;
  Cells.reserve(Rows.size() * Cols);
  for (const auto& Row : Rows)
    for (size_t C = 0; C < Cols; ++C) Cells.push_back(C < Row.size() ? TCellValue::FromText(Utf16ToUtf8(Row[C])) : Pad);
  return TFormulaArg::FromRange(std::move(Cells), static_cast<int32_t>(Rows.size()), static_cast<int32_t>(Cols));
}

}  // namespace Tablora
