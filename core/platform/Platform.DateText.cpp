#include "core/platform/Platform.DateText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/platform/Platform.Clock.h"
#include "core/platform/Platform.Date.h"
#include "core/platform/Platform.FormatSettings.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

// Enough for a year or the fraction of a second; keeps every value in range.
constexpr size_t MaxDigits = 9;

bool ReadDigits(std::string_view S, size_t& Pos, int32_t& Value, size_t& Digits) {
  Value = 0;
  Digits = 0;
  while (Pos < S.size() && IsDigit(S[Pos])) {
    if (++Digits > MaxDigits) return false;
    Value = Value * 10 + (S[Pos] - '0');
    ++Pos;
  }
  return Digits > 0;
}

// Two-digit years as spreadsheets read them: 00-29 are 2000-2029.
int32_t ExpandYear(int32_t Year, size_t Digits) {
  if (Digits > 2) return Year;
  return Year < 30 ? 2000 + Year : 1900 + Year;
}

enum class TDateOrder { doMDY, doDMY, doYMD };

// The order in which the short date pattern writes day, month and year.
TDateOrder OrderOf(std::string_view Pattern) {
  size_t D = std::string_view::npos, M = D, Y = D;
  for (size_t I = 0; I < Pattern.size(); ++I) {
    char C = Pattern[I];
    if ((C == 'd' || C == 'D') && D == std::string_view::npos) D = I;
    if ((C == 'm' || C == 'M') && M == std::string_view::npos) M = I;
    if ((C == 'y' || C == 'Y') && Y == std::string_view::npos) Y = I;
  }
  if (Y < M && Y < D) return TDateOrder::doYMD;
  return D < M ? TDateOrder::doDMY : TDateOrder::doMDY;
}

bool CurrentYear(int32_t& Year) {
  int32_t M = 0, D = 0;
  return TryDecodeDate(NowSerial(), Year, M, D);
}

std::string_view WithoutTrailingDot(std::string_view S) {
  if (!S.empty() && S.back() == '.') S.remove_suffix(1);
  return S;
}

// 1..12, or 0 when the word names no month.
int32_t MonthOfName(std::string_view Word, const TFormatSettings& F) {
  for (int32_t I = 0; I < 12; ++I) {
    for (std::string_view Name : {std::string_view(F.LongMonthNames[I]), std::string_view(F.ShortMonthNames[I])}) {
      std::string_view N = WithoutTrailingDot(Name);
      if (!N.empty() && SameText(Word, N)) return I + 1;
    }
  }
  return 0;
}

// --- Time of day ---------------------------------------------------------------------------------

bool SkipTimeSeparator(std::string_view S, size_t& Pos, const TFormatSettings& F) {
  if (Pos < S.size() && S[Pos] == ':') {
    ++Pos;
    return true;
  }
  const std::string& Sep = F.TimeSeparator;
  if (!Sep.empty() && Sep != F.DateSeparator && S.substr(Pos).starts_with(Sep)) {
    Pos += Sep.size();
    return true;
  }
  return false;
}

// Where the time of day begins: the digits before the first time separator.
size_t TimeStart(std::string_view S, const TFormatSettings& F) {
  for (size_t I = 0; I < S.size(); ++I) {
    size_t Pos = I;
    if (!SkipTimeSeparator(S, Pos, F)) continue;
    size_t Start = I;
    while (Start > 0 && IsDigit(S[Start - 1])) --Start;
    return Start;
  }
  return std::string_view::npos;
}

// "h:mm", "h:mm:ss" or "h:mm:ss.fff", then AM or PM optionally.
bool ParseTime(std::string_view S, const TFormatSettings& F, double& Fraction) {
  size_t Pos = 0, Digits = 0;
  int32_t Hour = 0, Minute = 0, Second = 0;
  if (!ReadDigits(S, Pos, Hour, Digits) || Digits > 2) return false;
  if (!SkipTimeSeparator(S, Pos, F) || !ReadDigits(S, Pos, Minute, Digits) || Digits > 2) return false;
  double Part = 0.0;  // of a second
  if (SkipTimeSeparator(S, Pos, F)) {
    if (!ReadDigits(S, Pos, Second, Digits) || Digits > 2) return false;
    const std::string& Decimal = F.DecimalSeparator;
    size_t After = Pos;
    if (After < S.size() && S[After] == '.')
      ++After;
    else if (!Decimal.empty() && S.substr(After).starts_with(Decimal))
      After += Decimal.size();
    if (After != Pos && After < S.size() && IsDigit(S[After])) {
      Pos = After;
      int32_t Value = 0;
      if (!ReadDigits(S, Pos, Value, Digits)) return false;
      double Scale = 1.0;
      for (size_t I = 0; I < Digits; ++I) Scale *= 10.0;
      Part = Value / Scale;
    }
  }
  std::string_view Suffix = TrimView(S.substr(Pos));
  if (!Suffix.empty()) {
    bool Pm;
    if (SameText(Suffix, F.TimeAMString) || SameTextAscii(Suffix, "AM"))
      Pm = false;
    else if (SameText(Suffix, F.TimePMString) || SameTextAscii(Suffix, "PM"))
      Pm = true;
    else
      return false;
    if (Hour > 12) return false;
    Hour = Hour % 12 + (Pm ? 12 : 0);
  }
  if (Hour > 23 || Minute > 59 || Second > 59) return false;
  Fraction = ((Hour * 60.0 + Minute) * 60.0 + Second + Part) / 86400.0;
  return true;
}

// --- Date ----------------------------------------------------------------------------------------

struct TDateItem {
  bool IsWord = false;
  int32_t Value = 0;  // a number's value, a word's month
  size_t Digits = 0;
  std::string Gap;  // separator characters before the item, blanks left out
  bool Separated = false;  // blanks or separators before the item
};

bool IsSeparatorAt(std::string_view S, size_t Pos, const TFormatSettings& F, size_t& Length) {
  char C = S[Pos];
  if (C == ',' || C == '/' || C == '-' || C == '.') {
    Length = 1;
    return true;
  }
  const std::string& Sep = F.DateSeparator;
  if (!Sep.empty() && S.substr(Pos).starts_with(Sep)) {
    Length = Sep.size();
    return true;
  }
  return false;
}

// Numbers and month names with what stands between them; at most three.
bool SplitDate(std::string_view S, const TFormatSettings& F, std::array<TDateItem, 3>& Items, size_t& Count,
               std::string& Trailing) {
  Count = 0;
  TDateItem Next;
  size_t Pos = 0;
  while (Pos < S.size()) {
    size_t Length = 0;
    if (IsBlank(S[Pos])) {
      Next.Separated = true;
      ++Pos;
      continue;
    }
    if (IsSeparatorAt(S, Pos, F, Length)) {
      Next.Gap.append(S.substr(Pos, Length));
      Next.Separated = true;
      Pos += Length;
      continue;
    }
    if (Count == Items.size()) return false;
    if (Count > 0 && !Next.Separated) return false;
    if (IsDigit(S[Pos])) {
      if (!ReadDigits(S, Pos, Next.Value, Next.Digits)) return false;
    } else {
      size_t Start = Pos;
      while (Pos < S.size() && !IsBlank(S[Pos]) && !IsDigit(S[Pos]) && !IsSeparatorAt(S, Pos, F, Length)) ++Pos;
      Next.IsWord = true;
      Next.Value = MonthOfName(S.substr(Start, Pos - Start), F);
      if (Next.Value == 0) return false;
    }
    if (Count == 0 && !Next.Gap.empty()) return false;
    Items[Count++] = std::move(Next);
    Next = TDateItem{};
  }
  Trailing = std::move(Next.Gap);
  return Count > 0;
}

bool IsNumericGap(const std::string& Gap, const TFormatSettings& F) {
  return Gap == "/" || Gap == "-" || (!F.DateSeparator.empty() && Gap == F.DateSeparator);
}

// Day, month and year written as numbers only.
bool NumericDate(const std::array<TDateItem, 3>& Items, size_t Count, const TFormatSettings& F, int32_t& Y,
                 int32_t& M, int32_t& D) {
  if (Count < 2 || !IsNumericGap(Items[1].Gap, F)) return false;
  if (Count == 3 && Items[2].Gap != Items[1].Gap) return false;
  const TDateItem& A = Items[0];
  const TDateItem& B = Items[1];
  TDateOrder Order = OrderOf(F.ShortDateFormat);
  if (Count == 2) {
    if (A.Digits > 2 || B.Digits > 2) {
      // A month and its year: the first day of that month.
      const TDateItem& Year = A.Digits > 2 ? A : B;
      const TDateItem& Month = A.Digits > 2 ? B : A;
      if (Year.Digits > 4 || Month.Digits > 2) return false;
      Y = Year.Value;
      M = Month.Value;
      D = 1;
      return true;
    }
    if (!CurrentYear(Y)) return false;
    M = Order == TDateOrder::doDMY ? B.Value : A.Value;
    D = Order == TDateOrder::doDMY ? A.Value : B.Value;
    return true;
  }
  const TDateItem& C = Items[2];
  if (A.Digits > 2) Order = TDateOrder::doYMD;
  const TDateItem* Year = &C;
  const TDateItem* Month = Order == TDateOrder::doDMY ? &B : &A;
  const TDateItem* Day = Order == TDateOrder::doDMY ? &A : &B;
  if (Order == TDateOrder::doYMD) {
    Year = &A;
    Month = &B;
    Day = &C;
  }
  if (Year->Digits > 4 || Month->Digits > 2 || Day->Digits > 2) return false;
  Y = ExpandYear(Year->Value, Year->Digits);
  M = Month->Value;
  D = Day->Value;
  return true;
}

// A month name with a day, a year or both.
bool NamedMonthDate(const std::array<TDateItem, 3>& Items, size_t Count, int32_t& Y, int32_t& M, int32_t& D) {
  const TDateItem* Numbers[2] = {};
  size_t NumberCount = 0;
  int32_t Words = 0;
  for (size_t I = 0; I < Count; ++I) {
    if (Items[I].IsWord) {
      ++Words;
      M = Items[I].Value;
    } else {
      Numbers[NumberCount++] = &Items[I];
    }
  }
  if (Words != 1 || NumberCount == 0 || (Count == 3 && Items[2].IsWord)) return false;
  if (NumberCount == 1) {
    const TDateItem& N = *Numbers[0];
    if (N.Digits > 4) return false;
    if (N.Digits > 2) {
      Y = N.Value;
      D = 1;
      return true;
    }
    D = N.Value;
    return CurrentYear(Y);
  }
  // "29 Feb 2024", "Feb 29, 2024", and a year first: "2024 Feb 29".
  const TDateItem* Day = Numbers[0];
  const TDateItem* Year = Numbers[1];
  if (!Items[0].IsWord && Day->Digits > 2) std::swap(Day, Year);
  if (Day->Digits > 2 || Year->Digits > 4) return false;
  D = Day->Value;
  Y = ExpandYear(Year->Value, Year->Digits);
  return true;
}

bool ParseDate(std::string_view S, const TFormatSettings& F, double& Serial) {
  std::array<TDateItem, 3> Items;
  size_t Count = 0;
  std::string Trailing;
  if (!SplitDate(S, F, Items, Count, Trailing)) return false;
  bool Named = false;
  for (size_t I = 0; I < Count; ++I) Named = Named || Items[I].IsWord;
  // Only an abbreviated month name may end with a dot ("29 Feb.").
  if (!Trailing.empty() && !(Trailing == "." && Items[Count - 1].IsWord)) return false;
  int32_t Y = 0, M = 0, D = 0;
  if (!(Named ? NamedMonthDate(Items, Count, Y, M, D) : NumericDate(Items, Count, F, Y, M, D))) return false;
  return TryEncodeDate(Y, M, D, Serial);
}

}  // namespace

bool TryParseDateTimeText(std::string_view Text, TDateTimeText& Result) {
  Result = TDateTimeText{};
  const TFormatSettings& F = FormatSettings();
  std::string_view S = TrimView(Text);
  if (S.empty()) return false;
  std::string_view DatePart = S, TimePart;
  size_t Start = TimeStart(S, F);
  if (Start != std::string_view::npos) {
    if (Start > 0 && !IsBlank(S[Start - 1])) return false;
    DatePart = TrimView(S.substr(0, Start));
    TimePart = S.substr(Start);
    if (!ParseTime(TimePart, F, Result.Time)) return false;
    Result.HasTime = true;
  }
  if (!DatePart.empty()) {
    // A year-first date (2024-01-10) reads only without blanks around the
    // text, as Excel reads it; other dates and times may have them.
    const bool YearFirst = DatePart.size() > 4 && std::all_of(DatePart.begin(), DatePart.begin() + 4, IsAsciiDigit) &&
                           DatePart[4] == '-';
    if (YearFirst && S.size() != Text.size()) return false;
    if (!ParseDate(DatePart, F, Result.Date)) return false;
    Result.HasDate = true;
  }
  return Result.HasDate || Result.HasTime;
}

}  // namespace Tablora
