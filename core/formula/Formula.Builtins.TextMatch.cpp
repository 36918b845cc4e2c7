// Text matching shared by the criteria, lookup and text functions: texts
// compared with an already folded text, and wildcard patterns. ASCII texts
// are folded on the fly, so the common case allocates nothing.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

using TKind = TWildcardPattern::TKind;

bool IsAscii(std::string_view S) {
  for (char C : S)
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  return true;
}

char AsciiFold(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// Greedy matching with one backtrack point at the last "*": linear in the
// common cases, at most pattern x text steps. Fold maps one code point.
template <class FFold>
bool MatchIn(const std::vector<TWildcardPattern::TItem>& P, std::string_view Text, FFold Fold) {
  size_t Pi = 0, Ti = 0, Star = SIZE_MAX, Mark = 0;
  while (Ti < Text.size()) {
    size_t Next = Ti;
    char32_t C = Fold(NextCodePoint(Text, Next));
    if (Pi < P.size() && (P[Pi].Kind == TKind::wkOne || (P[Pi].Kind == TKind::wkChar && P[Pi].Cp == C))) {
      ++Pi;
      Ti = Next;
    } else if (Pi < P.size() && P[Pi].Kind == TKind::wkAny) {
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
  while (Pi < P.size() && P[Pi].Kind == TKind::wkAny) ++Pi;
  return Pi == P.size();
}

}  // namespace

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

bool ParseWildcardPattern(std::string_view Folded, TWildcardPattern& Pattern) {
  bool HasWildcard = false;
  for (size_t Pos = 0; Pos < Folded.size();) {
    char32_t Cp = NextCodePoint(Folded, Pos);
    if (Cp == U'~' && Pos < Folded.size() &&
        (Folded[Pos] == '*' || Folded[Pos] == '?' || Folded[Pos] == '~')) {
      Pattern.Items.push_back({static_cast<char32_t>(Folded[Pos++]), TKind::wkChar});
    } else if (Cp == U'*' || Cp == U'?') {
      HasWildcard = true;
      Pattern.Items.push_back({Cp, Cp == U'*' ? TKind::wkAny : TKind::wkOne});
    } else {
      Pattern.Items.push_back({Cp, TKind::wkChar});
    }
  }
  return HasWildcard;
}

std::string WildcardLiteral(const TWildcardPattern& Pattern) {
  std::string Out;
  for (const TWildcardPattern::TItem& Item : Pattern.Items) AppendCodePoint(Out, Item.Cp);
  return Out;
}

bool MatchesWildcard(const TWildcardPattern& Pattern, std::string_view Text) {
  if (IsAscii(Text))
    return MatchIn(Pattern.Items, Text,
                   [](char32_t C) { return C >= U'A' && C <= U'Z' ? C - U'A' + U'a' : C; });
  return MatchesWildcardFolded(Pattern, CaseFold(Text));
}

bool MatchesWildcardFolded(const TWildcardPattern& Pattern, std::string_view Folded) {
  return MatchIn(Pattern.Items, Folded, [](char32_t C) { return C; });
}

}  // namespace Tablora
