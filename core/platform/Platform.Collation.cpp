#include "core/platform/Platform.Collation.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>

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

}  // namespace

std::string CollationKey(std::string_view S, bool IgnoreCase) {
  icu::Collator* Coll = KeyCollator(IgnoreCase);
  // Without a collator CollateText compares folded code points, or bytes;
  // UTF-8 byte order is code point order.
  if (!Coll) return IgnoreCase ? CaseFold(S) : std::string(S);
  const icu::UnicodeString U =
      icu::UnicodeString::fromUTF8(icu::StringPiece(S.data(), static_cast<int32_t>(S.size())));
  std::string Key(S.size() * 2 + 16, '\0');
  auto* Bytes = reinterpret_cast<uint8_t*>(Key.data());
  int32_t Length = Coll->getSortKey(U, Bytes, static_cast<int32_t>(Key.size()));
  if (Length > static_cast<int32_t>(Key.size())) {
    Key.assign(static_cast<size_t>(Length), '\0');
    Length = Coll->getSortKey(U, reinterpret_cast<uint8_t*>(Key.data()), Length);
  }
  // The key ends in a zero byte, which orders nothing.
  Key.resize(Length > 0 ? static_cast<size_t>(Length - 1) : 0);
  return Key;
}

}  // namespace Tablora
