#include "core/platform/Platform.Collation.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// Built as CollateText builds its collators: root locale, secondary strength
// when case is ignored, tertiary otherwise. Collators are not thread-safe.
icu::Collator* KeyCollator(bool IgnoreCase) {
  thread_local std::unique_ptr<icu::Collator> Collators[2];
  thread_local bool Failed[2] = {false, false};
  const int Slot = IgnoreCase ? 1 : 0;
  if (!Collators[Slot] && !Failed[Slot]) {
    UErrorCode Status = U_ZERO_ERROR;
    Collators[Slot].reset(icu::Collator::createInstance(icu::Locale::getRoot(), Status));
    if (U_FAILURE(Status) || !Collators[Slot]) {
      Collators[Slot].reset();
      Failed[Slot] = true;
    } else {
      Collators[Slot]->setStrength(IgnoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    }
  }
  return Collators[Slot].get();
}

// Appends the sort key of the text: keys compare as bytes the way
// CollateText compares the texts.
void AppendKey(std::string& Out, std::string_view S, bool IgnoreCase) {
  icu::Collator* Coll = KeyCollator(IgnoreCase);
  // Without a collator CollateText compares folded code points, or bytes;
  // UTF-8 byte order is code point order.
  if (!Coll) {
    Out += IgnoreCase ? CaseFold(S) : std::string(S);
    return;
  }
  const icu::UnicodeString U =
      icu::UnicodeString::fromUTF8(icu::StringPiece(S.data(), static_cast<int32_t>(S.size())));
  const size_t Start = Out.size();
  size_t Room = S.size() * 2 + 16;
  for (;;) {
    Out.resize(Start + Room);
    const int32_t Length =
        Coll->getSortKey(U, reinterpret_cast<uint8_t*>(Out.data() + Start), static_cast<int32_t>(Room));
    if (Length <= static_cast<int32_t>(Room)) {
      // The key ends in a zero byte, which orders nothing.
      Out.resize(Start + (Length > 0 ? static_cast<size_t>(Length - 1) : 0));
      return;
    }
    Room = static_cast<size_t>(Length);
  }
}

bool IsPrintableAscii(std::string_view S) {
  for (char C : S)
    if (C < 0x20 || C > 0x7E) return false;
  return true;
}

// Ignoring case, printable ASCII texts collate letter by letter, each letter
// by its own weight: the key of such a text is one rank byte per letter. The
// ranks come from the collator, and the table is used only when it orders
// every text of up to two letters as the collator does; otherwise (or
// without a collator) it stays empty.
struct TAsciiRanks {
  bool Usable = false;
  std::array<uint8_t, 128> Rank{};
};

void AppendRankKey(std::string& Out, std::string_view S, const TAsciiRanks& ARanks) {
  for (char C : S) Out.push_back(static_cast<char>(ARanks.Rank[static_cast<unsigned char>(C)]));
}

TAsciiRanks BuildAsciiRanks() {
  TAsciiRanks Ranks;
  if (!KeyCollator(true)) return Ranks;
  std::vector<std::string> Letters;
  for (char C = 0x20; C <= 0x7E; ++C) Letters.emplace_back(1, C);
  std::stable_sort(Letters.begin(), Letters.end(),
                   [](const std::string& A, const std::string& B) { return CollateText(A, B, true) < 0; });
  uint8_t Next = 1;
  for (size_t I = 0; I < Letters.size(); ++I) {
    if (I > 0 && CollateText(Letters[I - 1], Letters[I], true) != 0) ++Next;
    Ranks.Rank[static_cast<unsigned char>(Letters[I][0])] = Next;
  }
  // Every text of up to two letters, in rank order, must be in collator order
  // too, with equal keys exactly where the collator sees equal texts.
  std::vector<std::string> Texts = {std::string()};
  for (const std::string& A : Letters) {
    Texts.push_back(A);
    for (const std::string& B : Letters) Texts.push_back(A + B);
  }
  std::vector<std::string> Keys;
  Keys.reserve(Texts.size());
  for (const std::string& T : Texts) {
    Keys.emplace_back();
    AppendRankKey(Keys.back(), T, Ranks);
  }
  std::vector<size_t> Order(Texts.size());
  for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
  std::sort(Order.begin(), Order.end(), [&](size_t A, size_t B) { return Keys[A] < Keys[B]; });
  for (size_t I = 1; I < Order.size(); ++I) {
    const int ByKey = Keys[Order[I - 1]] == Keys[Order[I]] ? 0 : -1;
    if (CollateText(Texts[Order[I - 1]], Texts[Order[I]], true) != ByKey) return Ranks;
  }
  Ranks.Usable = true;
  return Ranks;
}

const TAsciiRanks& AsciiRanks() {
  thread_local const TAsciiRanks Ranks = BuildAsciiRanks();
  return Ranks;
}

}  // namespace

void SortByCollation(std::vector<std::string>& Texts, bool IgnoreCase) {
  const TAsciiRanks* Ranks = nullptr;
  if (IgnoreCase &&
      std::all_of(Texts.begin(), Texts.end(), [](const std::string& T) { return IsPrintableAscii(T); }) &&
      AsciiRanks().Usable)
    Ranks = &AsciiRanks();

  // All keys in one buffer; the first eight key bytes ride along as an
  // integer, which settles most comparisons without touching the buffer.
  struct TItem {
    uint64_t Prefix;
    size_t Index;
  };
  std::string Keys;
  std::vector<size_t> Ends(Texts.size());
  std::vector<TItem> Items(Texts.size());
  for (size_t I = 0; I < Texts.size(); ++I) {
    const size_t Begin = Keys.size();
    if (Ranks)
      AppendRankKey(Keys, Texts[I], *Ranks);
    else
      AppendKey(Keys, Texts[I], IgnoreCase);
    Ends[I] = Keys.size();
    uint64_t Prefix = 0;
    for (size_t B = 0; B < 8; ++B)
      Prefix = Prefix << 8 | (Begin + B < Keys.size() ? static_cast<unsigned char>(Keys[Begin + B]) : 0u);
    Items[I] = TItem{Prefix, I};
  }
  auto KeyOf = [&](size_t I) {
    const size_t Begin = I == 0 ? 0 : Ends[I - 1];
    return std::string_view(Keys).substr(Begin, Ends[I] - Begin);
  };
  std::sort(Items.begin(), Items.end(), [&](const TItem& A, const TItem& B) {
    if (A.Prefix != B.Prefix) return A.Prefix < B.Prefix;
    const int C = KeyOf(A.Index).compare(KeyOf(B.Index));
    return C != 0 ? C < 0 : Texts[A.Index] < Texts[B.Index];
  });
  std::vector<std::string> Sorted;
  Sorted.reserve(Texts.size());
  for (const TItem& Item : Items) Sorted.push_back(std::move(Texts[Item.Index]));
  Texts = std::move(Sorted);
}

}  // namespace Tablora
