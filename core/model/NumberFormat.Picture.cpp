// General number text and number pictures. Digits come from the value rounded
// to 15 significant digits, so rounding to the shown decimals sees 2.675 as
// 2.675 rather than as the binary 2.67499999...; ties then go away from zero.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/model/NumberFormat.Internal.h"
#include "core/model/NumberFormat.h"

namespace Tablora {
namespace NumberFormatInternal {

namespace {

// A positive value as significant digits: Digits[0] has the weight 10^Exp.
// N == 0 is zero. Trailing zeros are dropped.
struct TDecimal {
  char Digits[24];
  int32_t N = 0;
  int32_t Exp = 0;
};

void ToDecimal15(double Magnitude, TDecimal& D) {
  D.N = 0;
  D.Exp = 0;
  if (!(Magnitude > 0)) return;
  char Buf[40];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, Magnitude, std::chars_format::scientific, 14);
  const char* P = Buf;
  const char* End = R.ptr;
  D.Digits[D.N++] = *P++;
  if (P < End && *P == '.') ++P;
  while (P < End && *P != 'e') D.Digits[D.N++] = *P++;
  if (P < End) ++P;  // "e"
  bool NegExp = P < End && *P == '-';
  if (P < End && (*P == '-' || *P == '+')) ++P;
  int32_t E = 0;
  std::from_chars(P, End, E);
  D.Exp = NegExp ? -E : E;
  while (D.N > 0 && D.Digits[D.N - 1] == '0') --D.N;
}

// Keeps the first Keep digits, rounding half away from zero on the next one.
void RoundKeep(TDecimal& D, int64_t Keep) {
  if (Keep >= D.N) return;
  if (Keep < 0) {
    D.N = 0;
    return;
  }
  bool Up = D.Digits[Keep] >= '5';
  D.N = static_cast<int32_t>(Keep);
  if (Up) {
    int32_t I = D.N - 1;
    while (I >= 0 && D.Digits[I] == '9') --I;
    if (I < 0) {
      D.Digits[0] = '1';
      D.N = 1;
      ++D.Exp;
      return;
    }
    ++D.Digits[I];
    D.N = I + 1;
  }
  while (D.N > 0 && D.Digits[D.N - 1] == '0') --D.N;
}

int32_t FloorDiv(int32_t A, int32_t B) {
  int32_t Q = A / B;
  return (A % B != 0 && (A < 0) != (B < 0)) ? Q - 1 : Q;
}

// Places the digits of D (already rounded) into the picture's placeholders.
void Layout(std::string& Out, const TNumberPicture& P, const TDecimal& D, int32_t Exponent10, double Magnitude,
            const TFormatSettings& S) {
  const int32_t IntLen = (D.N > 0 && D.Exp >= 0) ? D.Exp + 1 : 0;
  const auto IntDigit = [&](int32_t Pos) {
    int32_t I = D.Exp - Pos;
    return I < D.N ? D.Digits[I] : '0';
  };
  const auto FracDigit = [&](int32_t K) {
    int32_t I = D.Exp + K;
    return (I >= 0 && I < D.N) ? D.Digits[I] : '0';
  };
  const bool Group = P.Grouping && !P.Scientific;
  const auto AppendSeparatorAfter = [&](int32_t Pos) {
    if (Group && Pos > 0 && Pos % 3 == 0) Out += S.ThousandSeparator;
  };
  const auto AppendLeading = [&](int32_t FromPos) {
    for (int32_t Pos = IntLen - 1; Pos >= FromPos; --Pos) {
      Out.push_back(IntDigit(Pos));
      AppendSeparatorAfter(Pos);
    }
  };
  const int32_t LastNonZeroFrac = D.N > 0 ? std::max(0, D.N - 1 - D.Exp) : 0;
  const int32_t LastFrac = std::max(P.MinFrac, std::min(LastNonZeroFrac, P.FracCount));

  int32_t IntIndex = 0;
  int32_t FracIndex = 0;
  for (const TNumToken& T : P.Tokens) {
    switch (T.Kind) {
      case TNumTokenKind::ntLiteral:
        Out.append(P.Literals, T.Start, T.Length);
        break;
      case TNumTokenKind::ntIntDigit: {
        int32_t Pos = P.IntCount - 1 - IntIndex;
        if (IntIndex == 0) AppendLeading(P.IntCount);
        ++IntIndex;
        if (Pos < IntLen) {
          Out.push_back(IntDigit(Pos));
        } else if (Pos < P.MinInt) {
          Out.push_back('0');
        } else {
          if (T.Ch == '?') Out.push_back(' ');
          break;
        }
        AppendSeparatorAfter(Pos);
        break;
      }
      case TNumTokenKind::ntDecimalPoint:
        if (P.IntCount == 0) AppendLeading(0);
        Out += S.DecimalSeparator;
        break;
      case TNumTokenKind::ntFracDigit:
        ++FracIndex;
        if (FracIndex <= LastFrac)
          Out.push_back(FracDigit(FracIndex));
        else if (T.Ch == '?')
          Out.push_back(' ');
        break;
      case TNumTokenKind::ntExponent:
        Out.push_back(T.Ch);
        if (Exponent10 < 0)
          Out.push_back('-');
        else if (P.ExponentPlus)
          Out.push_back('+');
        AppendDigits(Out, static_cast<uint64_t>(Exponent10 < 0 ? -static_cast<int64_t>(Exponent10) : Exponent10),
                     P.ExponentDigits);
        break;
      case TNumTokenKind::ntGeneral:
        AppendGeneral(Out, Magnitude, 2, true, S.DecimalSeparator);
        break;
      case TNumTokenKind::ntPlainNumber:
        AppendGeneral(Out, Magnitude, 0, false, S.DecimalSeparator);
        break;
    }
  }
}

}  // namespace

void AppendDigits(std::string& Out, uint64_t V, int32_t MinDigits) {
  char Buf[24];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, V);
  auto Len = static_cast<int32_t>(R.ptr - Buf);
  if (MinDigits > Len) Out.append(static_cast<size_t>(MinDigits - Len), '0');
  Out.append(Buf, R.ptr);
}

bool ReadQuoted(std::string_view Picture, size_t& At, std::string& Text) {
  const char Quote = Picture[At];
  if (Quote != '\'' && Quote != '"') return false;
  size_t J = At + 1;
  while (J < Picture.size()) {
    if (Picture[J] == Quote) {
      if (J + 1 < Picture.size() && Picture[J + 1] == Quote) {
        Text.push_back(Quote);
        J += 2;
        continue;
      }
      break;
    }
    Text.push_back(Picture[J++]);
  }
  At = J + 1;
  return true;
}

void AppendGeneral(std::string& Out, double Value, int32_t MinExponentDigits, bool ExponentPlusSign,
                   std::string_view DecimalSeparator) {
  if (!std::isfinite(Value)) {
    Out += "#NUM!";
    return;
  }
  if (Value == 0) {
    Out.push_back('0');
    return;
  }
  TDecimal D;
  ToDecimal15(std::fabs(Value), D);
  if (Value < 0) Out.push_back('-');
  if (D.Exp >= -4 && D.Exp < 15) {
    if (D.Exp >= 0) {
      for (int32_t I = 0; I <= D.Exp; ++I) Out.push_back(I < D.N ? D.Digits[I] : '0');
      if (D.N > D.Exp + 1) {
        Out += DecimalSeparator;
        Out.append(D.Digits + D.Exp + 1, static_cast<size_t>(D.N - D.Exp - 1));
      }
    } else {
      Out.push_back('0');
      Out += DecimalSeparator;
      Out.append(static_cast<size_t>(-D.Exp - 1), '0');
      Out.append(D.Digits, static_cast<size_t>(D.N));
    }
    return;
  }
  Out.push_back(D.Digits[0]);
  if (D.N > 1) {
    Out += DecimalSeparator;
    Out.append(D.Digits + 1, static_cast<size_t>(D.N - 1));
  }
  Out.push_back('E');
  if (D.Exp < 0)
    Out.push_back('-');
  else if (ExponentPlusSign)
    Out.push_back('+');
  AppendDigits(Out, static_cast<uint64_t>(std::abs(D.Exp)), std::clamp(MinExponentDigits, 0, 16));
}

void TNumberPictureBuilder::Literal(std::string_view Text) {
  AppendLiteral(FPicture.Tokens, FPicture.Literals, TNumTokenKind::ntLiteral, Text);
}

void TNumberPictureBuilder::Placeholder(char Ph) {
  if (FPicture.Scientific) {
    // Placeholders after the exponent have no digits left to show.
    LiteralChar(Ph);
    return;
  }
  TNumToken T;
  T.Ch = Ph;
  FPicture.ShowsNumber = true;
  if (FPendingCommas > 0 && !FSeenPoint) FPicture.Grouping = true;
  if (!FSeenPoint) FPendingCommas = 0;
  if (FSeenPoint) {
    T.Kind = TNumTokenKind::ntFracDigit;
    if (Ph == '0') FLastFracZero = FPicture.FracCount;
    ++FPicture.FracCount;
  } else {
    T.Kind = TNumTokenKind::ntIntDigit;
    if (Ph == '0') {
      if (FFirstIntZero < 0) FFirstIntZero = FPicture.IntCount;
    } else {
      FPicture.OptionalInt = true;
    }
    ++FPicture.IntCount;
  }
  FPicture.Tokens.push_back(T);
}

void TNumberPictureBuilder::Grouping() {
  if (FPicture.IntCount + FPicture.FracCount == 0)
    FPicture.Grouping = true;
  else
    ++FPendingCommas;
}

void TNumberPictureBuilder::DecimalPoint() {
  if (FSeenPoint || FPicture.Scientific) return;
  FSeenPoint = true;
  FPicture.ScaleThousands += FPendingCommas;
  FPendingCommas = 0;
  TNumToken T;
  T.Kind = TNumTokenKind::ntDecimalPoint;
  FPicture.Tokens.push_back(T);
}

void TNumberPictureBuilder::Exponent(char Letter, bool Plus, int32_t ZeroCount) {
  if (FPicture.Scientific) {
    LiteralChar(Letter);
    LiteralChar(Plus ? '+' : '-');
    return;
  }
  FPicture.Scientific = true;
  FPicture.ExponentPlus = Plus;
  FPicture.ExponentDigits = std::min(ZeroCount, 4);
  FPicture.ShowsNumber = true;
  TNumToken T;
  T.Kind = TNumTokenKind::ntExponent;
  T.Ch = Letter;
  FPicture.Tokens.push_back(T);
}

void TNumberPictureBuilder::General() {
  TNumToken T;
  T.Kind = TNumTokenKind::ntGeneral;
  FPicture.ShowsNumber = true;
  FPicture.Tokens.push_back(T);
}

void TNumberPictureBuilder::PlainNumber() {
  TNumToken T;
  T.Kind = TNumTokenKind::ntPlainNumber;
  FPicture.ShowsNumber = true;
  FPicture.Tokens.push_back(T);
}

TNumberPicture TNumberPictureBuilder::Finish() {
  FPicture.ScaleThousands = std::min(FPicture.ScaleThousands + FPendingCommas, 100);
  FPendingCommas = 0;
  FPicture.MinInt = FFirstIntZero < 0 ? 0 : FPicture.IntCount - FFirstIntZero;
  FPicture.MinFrac = FLastFracZero + 1;
  return std::move(FPicture);
}

TNumberPicture CompileNumberPicture(std::string_view Picture) {
  TNumberPictureBuilder B;
  const size_t N = Picture.size();
  size_t I = 0;
  while (I < N) {
    char C = Picture[I];
    if (std::string Text; ReadQuoted(Picture, I, Text)) {
      B.Literal(Text);
      continue;
    }
    if ((C == 'E' || C == 'e') && I + 1 < N && (Picture[I + 1] == '+' || Picture[I + 1] == '-')) {
      size_t J = I + 2;
      int32_t Zeros = 0;
      while (J < N && Picture[J] == '0') {
        ++Zeros;
        ++J;
      }
      B.Exponent(C, Picture[I + 1] == '+', Zeros);
      I = J;
      continue;
    }
    switch (C) {
      case '0':
      case '#':
      case '?': B.Placeholder(C); break;
      case '.': B.DecimalPoint(); break;
      case ',': B.Grouping(); break;
      default: B.LiteralChar(C); break;
    }
    ++I;
  }
  return B.Finish();
}

void AppendNumberPicture(std::string& Out, const TNumberPicture& P, double Value, const TFormatSettings& S) {
  if (!std::isfinite(Value)) {
    AppendGeneral(Out, Value, 0, false, S.DecimalSeparator);
    return;
  }
  if (P.ScaleThousands > 0) Value /= std::pow(1000.0, P.ScaleThousands);
  const double Magnitude = std::fabs(Value);
  TDecimal D;
  int32_t Exponent10 = 0;
  const bool HasDigits = P.IntCount + P.FracCount > 0 || P.Scientific;
  if (HasDigits) {
    ToDecimal15(Magnitude, D);
    if (P.Scientific) {
      if (D.N > 0) {
        const int32_t Width = std::max(1, P.IntCount);
        const auto Place = [&](int32_t Exp) {
          return (P.OptionalInt && Width > 1) ? FloorDiv(Exp, Width) * Width : Exp - (Width - 1);
        };
        Exponent10 = Place(D.Exp);
        int32_t OldExp = D.Exp;
        RoundKeep(D, static_cast<int64_t>(D.Exp - Exponent10 + 1) + P.FracCount);
        if (D.Exp != OldExp) Exponent10 = Place(D.Exp);
        D.Exp -= Exponent10;
      }
    } else {
      // Large numbers keep all their digits (15 significant, then zeros).
      RoundKeep(D, static_cast<int64_t>(D.Exp) + P.FracCount + 1);
    }
  }
  // A negative that rounds to zero shows no sign.
  if (Value < 0 && P.ShowsNumber && (!HasDigits || D.N > 0)) Out.push_back('-');
  Layout(Out, P, D, Exponent10, Magnitude, S);
}

}  // namespace NumberFormatInternal

using namespace NumberFormatInternal;

std::string GeneralNumberText(double Value, int32_t MinExponentDigits, bool ExponentPlusSign) {
  return GeneralNumberText(Value, MinExponentDigits, ExponentPlusSign, FormatSettings());
}

std::string GeneralNumberText(double Value, int32_t MinExponentDigits, bool ExponentPlusSign,
                              const TFormatSettings& Settings) {
  std::string Out;
  AppendGeneral(Out, Value, MinExponentDigits, ExponentPlusSign, Settings.DecimalSeparator);
  return Out;
}

std::string FormatNumberPicture(std::string_view Picture, double Value) {
  return FormatNumberPicture(Picture, Value, FormatSettings());
}

std::string FormatNumberPicture(std::string_view Picture, double Value, const TFormatSettings& Settings) {
  std::string Out;
  AppendNumberPicture(Out, CompileNumberPicture(Picture), Value, Settings);
  return Out;
}

}  // namespace Tablora
