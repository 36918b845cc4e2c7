#include "core/platform/Platform.Text.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

namespace Tablora {

char32_t NextCodePoint(std::string_view S, size_t& Pos) {
  const auto Byte = [&](size_t I) { return static_cast<unsigned char>(S[I]); };
  unsigned char B0 = Byte(Pos);
  if (B0 < 0x80) {
    ++Pos;
    return B0;
  }
  int Len = 0;
  char32_t Cp = 0;
  if ((B0 & 0xE0) == 0xC0) {
    Len = 2;
    Cp = B0 & 0x1F;
  } else if ((B0 & 0xF0) == 0xE0) {
    Len = 3;
    Cp = B0 & 0x0F;
  } else if ((B0 & 0xF8) == 0xF0) {
    Len = 4;
    Cp = B0 & 0x07;
  } else {
    ++Pos;
    return 0xFFFD;
  }
  if (Pos + Len > S.size()) {
    ++Pos;
    return 0xFFFD;
  }
  for (int I = 1; I < Len; ++I) {
    unsigned char B = Byte(Pos + I);
    if ((B & 0xC0) != 0x80) {
      ++Pos;
      return 0xFFFD;
    }
    Cp = (Cp << 6) | (B & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are malformed.
  static constexpr char32_t MinForLen[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (Cp < MinForLen[Len] || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) {
    ++Pos;
    return 0xFFFD;
  }
  Pos += Len;
  return Cp;
}

void AppendCodePoint(std::string& Out, char32_t Cp) {
  if (Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) Cp = 0xFFFD;
  if (Cp < 0x80) {
    Out.push_back(static_cast<char>(Cp));
  } else if (Cp < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (Cp >> 6)));
    Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
  } else if (Cp < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (Cp >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (Cp >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((Cp >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
  }
}

std::string CodePointToUtf8(char32_t Cp) {
  std::string S;
  AppendCodePoint(S, Cp);
  return S;
}

size_t Utf16Length(std::string_view S) {
  size_t Units = 0;
  for (size_t Pos = 0; Pos < S.size();) {
    // Fast path for ASCII runs.
    if (static_cast<unsigned char>(S[Pos]) < 0x80) {
      ++Pos;
      ++Units;
      continue;
    }
    char32_t Cp = NextCodePoint(S, Pos);
    Units += Cp >= 0x10000 ? 2 : 1;
  }
  return Units;
}

size_t Utf16IndexToByteOffset(std::string_view S, size_t Index) {
  size_t Units = 0;
  size_t Pos = 0;
  while (Pos < S.size()) {
    size_t Start = Pos;
    char32_t Cp = NextCodePoint(S, Pos);
    size_t Width = Cp >= 0x10000 ? 2 : 1;
    if (Units + Width > Index) return Start;
    Units += Width;
  }
  return S.size();
}

size_t ByteOffsetToUtf16Index(std::string_view S, size_t Offset) {
  size_t Units = 0;
  size_t Pos = 0;
  while (Pos < S.size()) {
    char32_t Cp = NextCodePoint(S, Pos);
    if (Pos > Offset) return Units;
    Units += Cp >= 0x10000 ? 2 : 1;
  }
  return Units;
}

std::string Utf16Substr(std::string_view S, size_t Start, size_t Count) {
  size_t Begin = Utf16IndexToByteOffset(S, Start);
  if (Count == std::string_view::npos) return std::string(S.substr(Begin));
  size_t Units = 0;
  size_t Pos = Begin;
  while (Pos < S.size()) {
    size_t Next = Pos;
    char32_t Cp = NextCodePoint(S, Next);
    size_t Width = Cp >= 0x10000 ? 2 : 1;
    if (Units + Width > Count) break;
    Units += Width;
    Pos = Next;
  }
  return std::string(S.substr(Begin, Pos - Begin));
}

std::u16string Utf8ToUtf16(std::string_view S) {
  std::u16string Out;
  Out.reserve(S.size());
  for (size_t Pos = 0; Pos < S.size();) {
    char32_t Cp = NextCodePoint(S, Pos);
    if (Cp >= 0x10000) {
      Cp -= 0x10000;
      Out.push_back(static_cast<char16_t>(0xD800 + (Cp >> 10)));
      Out.push_back(static_cast<char16_t>(0xDC00 + (Cp & 0x3FF)));
    } else {
      Out.push_back(static_cast<char16_t>(Cp));
    }
  }
  return Out;
}

std::string Utf16ToUtf8(std::u16string_view S) {
  std::string Out;
  Out.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    char32_t U = S[I];
    if (U >= 0xD800 && U <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
      U = 0x10000 + ((U - 0xD800) << 10) + (S[I + 1] - 0xDC00);
      ++I;
    } else if (U >= 0xD800 && U <= 0xDFFF) {
      U = 0xFFFD;
    }
    AppendCodePoint(Out, U);
  }
  return Out;
}

namespace {

bool IsAscii(std::string_view S) {
  for (char C : S)
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  return true;
}

icu::UnicodeString ToIcu(std::string_view S) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(S.data(), static_cast<int32_t>(S.size())));
}

std::string FromIcu(const icu::UnicodeString& U) {
  std::string Out;
  U.toUTF8String(Out);
  return Out;
}

}  // namespace

std::string UpperCase(std::string_view S) {
  if (IsAscii(S)) return AsciiUpper(S);
  icu::UnicodeString U = ToIcu(S);
  U.toUpper(icu::Locale::getRoot());
  return FromIcu(U);
}

std::string LowerCase(std::string_view S) {
  if (IsAscii(S)) return AsciiLower(S);
  icu::UnicodeString U = ToIcu(S);
  U.toLower(icu::Locale::getRoot());
  return FromIcu(U);
}

std::string CaseFold(std::string_view S) {
  if (IsAscii(S)) return AsciiLower(S);
  std::string Out;
  Out.reserve(S.size());
  for (size_t Pos = 0; Pos < S.size();) {
    char32_t Cp = NextCodePoint(S, Pos);
    AppendCodePoint(Out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(Cp), U_FOLD_CASE_DEFAULT)));
  }
  return Out;
}

int CompareText(std::string_view A, std::string_view B) {
  size_t Pa = 0, Pb = 0;
  while (Pa < A.size() && Pb < B.size()) {
    UChar32 Ca = u_foldCase(static_cast<UChar32>(NextCodePoint(A, Pa)), U_FOLD_CASE_DEFAULT);
    UChar32 Cb = u_foldCase(static_cast<UChar32>(NextCodePoint(B, Pb)), U_FOLD_CASE_DEFAULT);
    if (Ca != Cb) return Ca < Cb ? -1 : 1;
  }
  if (Pa < A.size()) return 1;
  if (Pb < B.size()) return -1;
  return 0;
}

bool SameText(std::string_view A, std::string_view B) {
  // Walks only the common ASCII prefix, so that matching one long text
  // against many short ones stays linear. Folding maps one code point to
  // one, so when one text ends first the other cannot match.
  const size_t Common = std::min(A.size(), B.size());
  for (size_t I = 0; I < Common; ++I) {
    char Ca = A[I], Cb = B[I];
    if (static_cast<unsigned char>(Ca) >= 0x80 || static_cast<unsigned char>(Cb) >= 0x80)
      return CompareText(A.substr(I), B.substr(I)) == 0;
    if (Ca >= 'a' && Ca <= 'z') Ca = static_cast<char>(Ca - 32);
    if (Cb >= 'a' && Cb <= 'z') Cb = static_cast<char>(Cb - 32);
    if (Ca != Cb) return false;
  }
  return A.size() == B.size();
}

int CollateText(std::string_view A, std::string_view B, bool IgnoreCase) {
  // One collator per thread and strength; ICU collators are not thread-safe.
  thread_local std::unique_ptr<icu::Collator> Collators[2];
  auto& Coll = Collators[IgnoreCase ? 1 : 0];
  if (!Coll) {
    UErrorCode Status = U_ZERO_ERROR;
    Coll.reset(icu::Collator::createInstance(icu::Locale::getRoot(), Status));
    if (U_FAILURE(Status) || !Coll) {
      Coll.reset();
      int C = IgnoreCase ? CompareText(A, B) : A.compare(B);
      return C < 0 ? -1 : (C > 0 ? 1 : 0);
    }
    Coll->setStrength(IgnoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  }
  UErrorCode Status = U_ZERO_ERROR;
  UCollationResult R = Coll->compareUTF8(icu::StringPiece(A.data(), static_cast<int32_t>(A.size())),
                                         icu::StringPiece(B.data(), static_cast<int32_t>(B.size())), Status);
  if (U_FAILURE(Status)) return A < B ? -1 : (A > B ? 1 : 0);
  return R == UCOL_LESS ? -1 : (R == UCOL_GREATER ? 1 : 0);
}

std::string AsciiUpper(std::string_view S) {
  std::string Out(S);
  for (char& C : Out)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Out;
}

std::string AsciiLower(std::string_view S) {
  std::string Out(S);
  for (char& C : Out)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Out;
}

bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char Ca = A[I], Cb = B[I];
    if (Ca >= 'a' && Ca <= 'z') Ca = static_cast<char>(Ca - 32);
    if (Cb >= 'a' && Cb <= 'z') Cb = static_cast<char>(Cb - 32);
    if (Ca != Cb) return false;
  }
  return true;
}

std::string_view TrimView(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= 0x20) ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= 0x20) --E;
  return S.substr(B, E - B);
}

std::string Trim(std::string_view S) { return std::string(TrimView(S)); }

std::string TrimLeft(std::string_view S) {
  size_t B = 0;
  while (B < S.size() && static_cast<unsigned char>(S[B]) <= 0x20) ++B;
  return std::string(S.substr(B));
}

std::string TrimRight(std::string_view S) {
  size_t E = S.size();
  while (E > 0 && static_cast<unsigned char>(S[E - 1]) <= 0x20) --E;
  return std::string(S.substr(0, E));
}

bool StartsWithText(std::string_view S, std::string_view Prefix) {
  return S.size() >= Prefix.size() && SameTextAscii(S.substr(0, Prefix.size()), Prefix);
}

}  // namespace Tablora
