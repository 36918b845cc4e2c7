#include "core/formula/Formula.Assist.h"

#include <algorithm>
#include <array>
#include <vector>
#include <unordered_set>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/formula/Formula.Tokenizer.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// The names of the one function table, in the order the user reads them.
const std::vector<std::string_view>& FunctionNames() {
  static const std::vector<std::string_view> Names = [] {
    std::vector<std::string_view> All;
    for (const TBuiltinEntry& Entry : BuiltinTable()) All.push_back(Entry.Name);
    std::stable_sort(All.begin(), All.end(),
                     [](std::string_view A, std::string_view B) { return CollateText(A, B, true) < 0; });
    return All;
  }();
  return Names;
}

constexpr std::array<uint32_t, 6> RefColors{0xFF0070C0, 0xFFC00000, 0xFF00B050,
                                            0xFF7030A0, 0xFFED7D31, 0xFF00B0F0};
constexpr int32_t RefColorCount = static_cast<int32_t>(RefColors.size());

TFormulaColorKind KindOfToken(TFormulaTokenKind Kind) {
  using K = TFormulaTokenKind;
  switch (Kind) {
    case K::ftNumber:
      return TFormulaColorKind::fckNumber;
    case K::ftString:
      return TFormulaColorKind::fckString;
    case K::ftBoolean:
      return TFormulaColorKind::fckBoolean;
    case K::ftError:
      return TFormulaColorKind::fckError;
    case K::ftFunction:
      return TFormulaColorKind::fckFunction;
    case K::ftOperator:
      return TFormulaColorKind::fckOperator;
    case K::ftCellRef:
    case K::ftRangeRef:
    case K::ftSheetRef:
    case K::ftTableRef:
      return TFormulaColorKind::fckRef;
    case K::ftLParen:
    case K::ftRParen:
    case K::ftComma:
    case K::ftColon:
      return TFormulaColorKind::fckPunct;
    case K::ftLBrace:
    case K::ftRBrace:
    case K::ftSemicolon:
    case K::ftEnd:
      break;
  }
  return TFormulaColorKind::fckDefault;
}

bool StartsWithFormula(std::string_view Text) {
  return !Text.empty() && Text.front() == '=';
}

bool IsNameFragmentChar(char C) {
  return C == '!' || C == '.' || C == '_' || (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') ||
         (C >= 'a' && C <= 'z');
}

bool IsPointingChar(char C) {
  return std::string_view("&(*+,-/:<=>^").find(C) != std::string_view::npos;
}

// Byte offset of a caret limited to 0..length of Text; a caret inside a
// surrogate pair snaps to the start of its character.
size_t CaretByteOffset(std::string_view Text, int32_t Caret) {
  return Caret <= 0 ? 0 : Utf16IndexToByteOffset(Text, static_cast<size_t>(Caret));
}

}  // namespace

std::span<const std::string_view> TFormulaAssist::RegisteredFunctionNames() {
  return FunctionNames();
}

std::vector<TFormulaColorSpan> TFormulaAssist::ColorSpans(std::string_view Text) {
  std::vector<TFormulaColorSpan> Spans;
  if (!StartsWithFormula(Text)) return Spans;
  const int32_t Total = static_cast<int32_t>(Utf16Length(Text));
  Spans.push_back({0, 1, TFormulaColorKind::fckOperator, -1});
  int32_t Pos = 1;
  int32_t RefCount = 0;
  for (const TFormulaToken& Token : TokenizeFormula(Text)) {
    // Clipped so that spans never overlap or run past the text.
    const int32_t Start = std::max(Token.StartIndex, Pos);
    const int32_t End = std::min(Token.StartIndex + Token.Length, Total);
    if (Token.Length <= 0 || End <= Start) continue;
    if (Start > Pos) Spans.push_back({Pos, Start - Pos, TFormulaColorKind::fckDefault, -1});
    TFormulaColorSpan Span{Start, End - Start, KindOfToken(Token.Kind), -1};
    if (Span.Kind == TFormulaColorKind::fckRef) Span.RefColorIndex = RefCount++ % RefColorCount;
    Spans.push_back(Span);
    Pos = End;
  }
  if (Pos < Total) Spans.push_back({Pos, Total - Pos, TFormulaColorKind::fckDefault, -1});
  return Spans;
}

uint32_t TFormulaAssist::ColorForKind(TFormulaColorKind Kind, int32_t RefColorIndex) {
  switch (Kind) {
    case TFormulaColorKind::fckFunction:
      return 0xFF0000FF;
    case TFormulaColorKind::fckRef:
      return RefColors[RefColorIndex >= 0 && RefColorIndex < RefColorCount ? RefColorIndex : 0];
    case TFormulaColorKind::fckString:
      return 0xFFA31515;
    case TFormulaColorKind::fckNumber:
      return 0xFF098658;
    case TFormulaColorKind::fckBoolean:
      return 0xFF0000FF;
    case TFormulaColorKind::fckError:
      return 0xFFC00000;
    case TFormulaColorKind::fckPunct:
      return 0xFF666666;
    case TFormulaColorKind::fckOperator:
    case TFormulaColorKind::fckDefault:
      break;
  }
  return 0xFF000000;
}

std::string TFormulaAssist::AutocompletePrefix(std::string_view Text, int32_t Caret, int32_t& StartPos) {
  StartPos = Caret;
  if (!StartsWithFormula(Text)) return {};
  // The "=" is no fragment character, so the walk stops at 1 at the latest.
  const size_t End = std::max<size_t>(CaretByteOffset(Text, Caret), 1);
  size_t Begin = End;
  while (Begin > 0 && IsNameFragmentChar(Text[Begin - 1])) --Begin;
  StartPos = static_cast<int32_t>(ByteOffsetToUtf16Index(Text, Begin));
  return std::string(Text.substr(Begin, End - Begin));
}

std::vector<std::string> TFormulaAssist::AutocompleteCandidates(std::string_view Prefix,
                                                                std::span<const std::string> DefinedNames,
                                                                std::span<const std::string> SheetNames) {
  std::vector<std::string> Result;
  const std::string FoldedPrefix = CaseFold(TrimView(Prefix));
  if (FoldedPrefix.empty()) return Result;

  std::unordered_set<std::string> Seen;  // folded entries: the first of equal names stays
  auto Add = [&](std::string Entry) {
    if (Seen.insert(CaseFold(Entry)).second) Result.push_back(std::move(Entry));
  };
  auto Matches = [&](std::string_view Name) { return CaseFold(Name).starts_with(FoldedPrefix); };

  for (std::string_view Name : FunctionNames())
    if (Matches(Name)) Add(std::string(Name));
  for (const std::string& Name : DefinedNames)
    if (Matches(Name)) Add(Name);
  for (const std::string& Name : SheetNames) {
    std::string Entry = Name + "!";
    if (Matches(Entry)) Add(std::move(Entry));
  }
  std::stable_sort(Result.begin(), Result.end(),
                   [](const std::string& A, const std::string& B) { return CollateText(A, B, true) < 0; });
  return Result;
}

int32_t TFormulaAssist::NextArgumentCaret(std::string_view Text, int32_t Caret, bool Backward) {
  if (!StartsWithFormula(Text)) return Caret;
  const std::vector<TFormulaToken> Tokens = TokenizeFormula(Text);
  // The token under the caret; in a run of blanks between tokens, the last
  // token before the caret; before every token, none (-1).
  ptrdiff_t Current = -1;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const TFormulaToken& T = Tokens[I];
    if (T.StartIndex <= Caret && Caret <= T.StartIndex + T.Length) {
      Current = static_cast<ptrdiff_t>(I);
      break;
    }
    if (T.StartIndex < Caret) Current = static_cast<ptrdiff_t>(I);
  }

  using K = TFormulaTokenKind;
  if (Backward) {
    for (ptrdiff_t I = Current; I >= 0; --I) {
      const TFormulaToken& T = Tokens[static_cast<size_t>(I)];
      if (T.Kind == K::ftComma && T.StartIndex < Caret) return T.StartIndex + T.Length;
    }
    return Caret;
  }

  bool InCall = false;
  int32_t Depth = 0;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const TFormulaToken& T = Tokens[I];
    if (static_cast<ptrdiff_t>(I) > Current) {
      if (T.Kind == K::ftComma && InCall && Depth >= 1) return T.StartIndex + T.Length;
      if (T.Kind == K::ftRParen) return T.StartIndex;
    }
    if (T.Kind == K::ftFunction) {
      InCall = true;
    } else if (T.Kind == K::ftLParen) {
      ++Depth;
    } else if (T.Kind == K::ftRParen && --Depth == 0) {
      InCall = false;
    }
  }
  return Caret;
}

bool TFormulaAssist::CaretAllowsPointing(std::string_view Text, int32_t Caret) {
  if (!StartsWithFormula(Text)) return false;
  size_t End = CaretByteOffset(Text, Caret);
  while (End > 0 && Text[End - 1] == ' ') --End;
  return End > 0 && IsPointingChar(Text[End - 1]);
}

}  // namespace Tablora
