#include "core/model/Structure.h"

#include <algorithm>
#include <limits>

namespace Tablora {

namespace {

// Arithmetic runs in 64 bits so that no argument can overflow; results that
// do not fit 32 bits lie beyond every sheet anyway.
int32_t Saturate(int64_t Value) {
  constexpr int64_t Hi = std::numeric_limits<int32_t>::max();
  constexpr int64_t Lo = std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::clamp(Value, Lo, Hi));
}

// The start and end of a normalised range along the axis.
struct TSpan {
  int64_t S;
  int64_t E;
};

TSpan SpanOf(const TCellRange& N, TShiftAxis Axis) {
  if (Axis == TShiftAxis::saRows) return {N.StartRow, N.EndRow};
  return {N.StartCol, N.EndCol};
}

TCellRange WithSpan(TCellRange N, TShiftAxis Axis, TSpan Span) {
  if (Axis == TShiftAxis::saRows) {
    N.StartRow = Saturate(Span.S);
    N.EndRow = Saturate(Span.E);
  } else {
    N.StartCol = Saturate(Span.S);
    N.EndCol = Saturate(Span.E);
  }
  return N;
}

bool IsAsciiLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

}  // namespace

int32_t AxisLimit(TShiftAxis Axis) { return Axis == TShiftAxis::saRows ? MaxRows : MaxColumns; }

bool SpansWholeAxis(const TCellRange& Range, TShiftAxis Axis) {
  TSpan Span = SpanOf(Range.Normalize(), Axis);
  return Span.S <= 1 && Span.E >= AxisLimit(Axis);
}

int64_t ShiftIndex64(int64_t Index, int64_t At, int64_t Delta, bool& Deleted) {
  Deleted = false;
  if (Delta == 0 || Index < At) return Index;
  if (Delta > 0) return Index + Delta;
  const int64_t Removed = -Delta;
  if (Index <= At + Removed - 1) {
    Deleted = true;
    return 0;
  }
  return Index - Removed;
}

int32_t ShiftIndex(int32_t Index, int32_t At, int32_t Delta, bool& Deleted) {
  return Saturate(ShiftIndex64(Index, At, Delta, Deleted));
}

bool NormalizeMoveDest(int32_t First, int32_t Count, int32_t DestBefore, int32_t& NewStart) {
  NewStart = First;
  if (First < 1 || Count < 1 || DestBefore < 1) return false;
  int64_t End = int64_t{First} + Count;  // the row right after the block
  if (DestBefore > First && DestBefore <= End) return false;
  NewStart = DestBefore > End - 1 ? Saturate(int64_t{DestBefore} - Count) : DestBefore;
  return NewStart != First;
}

int64_t MoveIndex64(int64_t Index, int64_t First, int64_t Count, int64_t NewStart) {
  if (Count < 1 || NewStart == First) return Index;
  const int64_t Last = First + Count - 1;
  if (Index >= First && Index <= Last) return NewStart + (Index - First);
  if (NewStart < First) {
    if (Index >= NewStart && Index < First) return Index + Count;
  } else if (Index > Last && Index < NewStart + Count) {
    return Index - Count;
  }
  return Index;
}

int32_t MoveIndex(int32_t Index, int32_t First, int32_t Count, int32_t NewStart) {
  return Saturate(MoveIndex64(Index, First, Count, NewStart));
}

bool AdjustSpan(int64_t& Start, int64_t& End, int64_t At, int64_t Delta) {
  if (Delta == 0 || End < At) return true;
  if (Delta > 0) {
    if (Start >= At) Start += Delta;
    End += Delta;
    return true;
  }
  const int64_t Removed = -Delta;
  const int64_t Last = At + Removed - 1;
  if (Start > Last) {
    Start -= Removed;
    End -= Removed;
  } else if (Start >= At) {  // starts inside the band
    if (End <= Last) return false;
    Start = At;
    End -= Removed;
  } else if (End <= Last) {  // starts above the band, ends inside it
    End = At - 1;
  } else {  // the band lies inside the span
    End -= Removed;
  }
  return Start <= End;
}

TCellRange AdjustRange(const TCellRange& Range, TShiftAxis Axis, int32_t At, int32_t Delta, bool& Deleted) {
  Deleted = false;
  TCellRange N = Range.Normalize();
  if (Delta == 0 || SpansWholeAxis(N, Axis)) return N;
  auto [S, E] = SpanOf(N, Axis);
  if (E < At) return N;
  if (!AdjustSpan(S, E, At, Delta)) {
    Deleted = true;
    return N;
  }
  if (Delta > 0) {
    // Rows pushed off the sheet are gone, as if deleted.
    const int64_t Limit = AxisLimit(Axis);
    if (S > Limit) {
      Deleted = true;
      return N;
    }
    E = std::min(E, Limit);
  }
  return WithSpan(N, Axis, {S, E});
}

TCellRange AdjustRangeForMove(const TCellRange& Range, TShiftAxis Axis, int32_t First, int32_t Count,
                              int32_t NewStart) {
  TCellRange N = Range.Normalize();
  if (Count < 1 || NewStart == First || SpansWholeAxis(N, Axis)) return N;
  auto [S, E] = SpanOf(N, Axis);
  const int64_t Limit = AxisLimit(Axis);
  int64_t A = std::min(MoveIndex64(S, First, Count, NewStart), Limit);
  int64_t B = std::min(MoveIndex64(E, First, Count, NewStart), Limit);
  return WithSpan(N, Axis, {std::min(A, B), std::max(A, B)});
}

bool SplitSheetRefText(std::string_view Text, std::string& Sheet, std::string& First, std::string& Second) {
  Sheet.clear();
  First.clear();
  Second.clear();
  size_t Bang = std::string_view::npos;
  if (!Text.empty() && Text.front() == '\'') {
    // A quoted name may itself hold "!": look for the "!" after its closing quote.
    size_t I = 1;
    while (I < Text.size()) {
      if (Text[I] == '\'') {
        if (I + 1 < Text.size() && Text[I + 1] == '\'') {
          I += 2;
          continue;
        }
        break;
      }
      ++I;
    }
    if (I + 1 < Text.size() && Text[I + 1] == '!') Bang = I + 1;
  }
  if (Bang == std::string_view::npos) Bang = Text.find('!');
  if (Bang == std::string_view::npos) return false;

  std::string_view Name = Text.substr(0, Bang);
  if (Name.size() >= 2 && Name.front() == '\'' && Name.back() == '\'') {
    Name = Name.substr(1, Name.size() - 2);
    for (size_t I = 0; I < Name.size(); ++I) {
      Sheet.push_back(Name[I]);
      if (Name[I] == '\'' && I + 1 < Name.size() && Name[I + 1] == '\'') ++I;
    }
  } else {
    Sheet.assign(Name);
  }

  std::string_view Rest = Text.substr(Bang + 1);
  size_t Colon = Rest.find(':');
  if (Colon == std::string_view::npos) {
    First.assign(Rest);
  } else {
    First.assign(Rest.substr(0, Colon));
    Second.assign(Rest.substr(Colon + 1));
  }
  return !First.empty();
}

std::string QuoteSheetNameIfNeeded(std::string_view Name) {
  if (Name.empty()) return {};
  bool Bare = IsAsciiLetter(Name.front()) || Name.front() == '_';
  for (size_t I = 1; Bare && I < Name.size(); ++I) {
    char C = Name[I];
    Bare = IsAsciiLetter(C) || (C >= '0' && C <= '9') || C == '_';
  }
  if (Bare) return std::string(Name);
  std::string Out;
  Out.reserve(Name.size() + 2);
  Out.push_back('\'');
  for (char C : Name) {
    Out.push_back(C);
    if (C == '\'') Out.push_back('\'');
  }
  Out.push_back('\'');
  return Out;
}

}  // namespace Tablora
