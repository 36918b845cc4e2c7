#include "core/model/Worksheet.CellStore.h"

#include <algorithm>
#include <bit>

namespace Tablora {

namespace {

// Slot meta bits: column - 1 (14), row - 1 (20), kind tag (3), style index (27).
constexpr int RowShift = 14;
constexpr int TagShift = 34;
constexpr int StyleShift = 37;
constexpr uint64_t KeyMask = (uint64_t{1} << TagShift) - 1;
constexpr uint64_t TagMask = 7;
constexpr int64_t MaxCompactStyle = (int64_t{1} << (64 - StyleShift)) - 1;

enum : uint64_t { TagFull = 1, TagNumber = 2, TagBoolean = 3, TagError = 4, TagBlank = 5 };

uint64_t PackKey(const TCellAddress& A) {
  return (static_cast<uint64_t>(A.Row - 1) << RowShift) | static_cast<uint64_t>(A.Col - 1);
}

uint64_t Tag(uint64_t Meta) { return (Meta >> TagShift) & TagMask; }

// A cell that its slot can hold alone: no heap fields, no texts, and only the
// value field that its kind uses set, so that reading it back gives the same
// record.
bool TryCompact(const TCell& C, uint64_t& ATagAndStyle, uint64_t& APayload) {
  const TCellValue& V = C.Value;
  if (C.HasOutOfLineData() || C.HasFormatOverride || C.HasCachedValue) return false;
  if (C.StyleIndex < 0 || C.StyleIndex > MaxCompactStyle) return false;
  if (!V.Text.empty() || !V.Formula.empty()) return false;
  const uint64_t NumberBits = std::bit_cast<uint64_t>(V.Number);
  uint64_t Tag = 0;
  switch (V.Kind) {
    case TCellValueKind::cvkNumber:
      if (V.BooleanValue || V.ErrorCode != TCellErrorCode::ceNone) return false;
      Tag = TagNumber;
      APayload = NumberBits;
      break;
    case TCellValueKind::cvkBoolean:
      if (NumberBits != 0 || V.ErrorCode != TCellErrorCode::ceNone) return false;
      Tag = TagBoolean;
      APayload = V.BooleanValue ? 1 : 0;
      break;
    case TCellValueKind::cvkError:
      if (NumberBits != 0 || V.BooleanValue) return false;
      Tag = TagError;
      APayload = static_cast<uint64_t>(V.ErrorCode);
      break;
    case TCellValueKind::cvkEmpty:
      if (NumberBits != 0 || V.BooleanValue || V.ErrorCode != TCellErrorCode::ceNone) return false;
      Tag = TagBlank;
      APayload = 0;
      break;
    default:
      return false;
  }
  ATagAndStyle = (Tag << TagShift) | (static_cast<uint64_t>(C.StyleIndex) << StyleShift);
  return true;
}

TCellValue CompactValue(uint64_t Meta, uint64_t Payload) {
  TCellValue V;
  switch (Tag(Meta)) {
    case TagNumber:
      V.Kind = TCellValueKind::cvkNumber;
      V.Number = std::bit_cast<double>(Payload);
      break;
    case TagBoolean:
      V.Kind = TCellValueKind::cvkBoolean;
      V.BooleanValue = Payload != 0;
      break;
    case TagError:
      V.Kind = TCellValueKind::cvkError;
      V.ErrorCode = static_cast<TCellErrorCode>(Payload);
      break;
    default:
      break;
  }
  return V;
}

}  // namespace

TCellAddress TCellStore::TEntry::Address() const { return SlotAddress(*FSlot); }

TCell TCellStore::TEntry::Cell() const { return IsFullSlot(*FSlot) ? *FullCell(*FSlot) : CompactCell(*FSlot); }

TCellStore::TIterator& TCellStore::TIterator::operator++() {
  do ++FSlot;
  while (FSlot != FEnd && FSlot->Meta == 0);
  return *this;
}

TCellStore::~TCellStore() { Clear(); }

bool TCellStore::IsFullSlot(const TSlot& ASlot) { return Tag(ASlot.Meta) == TagFull; }

TCellAddress TCellStore::SlotAddress(const TSlot& ASlot) {
  const uint64_t Key = ASlot.Meta & KeyMask;
  return TCellAddress{static_cast<int32_t>(Key & (MaxColumns - 1)) + 1, static_cast<int32_t>(Key >> RowShift) + 1};
}

TCell TCellStore::CompactCell(const TSlot& ASlot) {
  TCell C;
  C.Value = CompactValue(ASlot.Meta, ASlot.Payload);
  C.StyleIndex = static_cast<int32_t>(ASlot.Meta >> StyleShift);
  return C;
}

size_t TCellStore::HomeSlot(uint64_t APackedKey) const {
  // Fibonacci hashing: neighbouring cells land far apart.
  return static_cast<size_t>((APackedKey * 0x9E3779B97F4A7C15ull) >> FShift);
}

const TCellStore::TSlot* TCellStore::Find(const TCellAddress& AAddress) const {
  if (FCount == 0 || !AAddress.IsValid()) return nullptr;
  const uint64_t Key = PackKey(AAddress);
  const size_t Mask = FCapacity - 1;
  for (size_t I = HomeSlot(Key);; I = (I + 1) & Mask) {
    const TSlot& S = FSlots[I];
    if (S.Meta == 0) return nullptr;
    if ((S.Meta & KeyMask) == Key) return &S;
  }
}

bool TCellStore::ContainsKey(std::string_view AKey) const {
  TCellAddress A = TCellAddress::FromKey(AKey);
  return A.IsValid() && A.ToKey() == AKey && Contains(A);
}

TCell TCellStore::Get(const TCellAddress& AAddress) const {
  const TSlot* S = Find(AAddress);
  if (!S) return TCell::CreateEmpty();
  return IsFullSlot(*S) ? *FullCell(*S) : CompactCell(*S);
}

TCellValue TCellStore::GetValue(const TCellAddress& AAddress) const {
  const TSlot* S = Find(AAddress);
  if (!S) return TCellValue::Empty();
  return IsFullSlot(*S) ? FullCell(*S)->Value : CompactValue(S->Meta, S->Payload);
}

TCell TCellStore::Exchange(const TCellAddress& AAddress, const TCell& ACell) {
  if (!AAddress.IsValid()) return TCell::CreateEmpty();
  const bool Removing = ACell.IsEmpty();
  if (FCapacity == 0) {
    if (Removing) return TCell::CreateEmpty();
    Grow();
  }
  const uint64_t Key = PackKey(AAddress);
  uint64_t TagAndStyle = 0, Payload = 0;
  const bool Compact = !Removing && TryCompact(ACell, TagAndStyle, Payload);
  size_t Mask = FCapacity - 1;
  for (size_t I = HomeSlot(Key);; I = (I + 1) & Mask) {
    TSlot& S = FSlots[I];
    if (S.Meta == 0) {
      if (Removing) return TCell::CreateEmpty();
      if ((FCount + 1) * 4 > FCapacity * 3) {
        Grow();
        Mask = FCapacity - 1;
        I = HomeSlot(Key) - 1;  // restart the probe in the new table
        continue;
      }
      if (Compact) {
        S.Payload = Payload;
        S.Meta = Key | TagAndStyle;
      } else {
        S.Payload = reinterpret_cast<uint64_t>(new TCell(ACell));
        S.Meta = Key | (TagFull << TagShift);
      }
      ++FCount;
      return TCell::CreateEmpty();
    }
    if ((S.Meta & KeyMask) != Key) continue;

    if (!IsFullSlot(S)) {
      TCell Old = CompactCell(S);
      if (Removing) {
        RemoveSlot(I);
      } else if (Compact) {
        S.Payload = Payload;
        S.Meta = Key | TagAndStyle;
      } else {
        S.Payload = reinterpret_cast<uint64_t>(new TCell(ACell));
        S.Meta = Key | (TagFull << TagShift);
      }
      return Old;
    }
    TCell* Full = FullCell(S);
    if (!Removing && !Compact) {
      TCell Copy(ACell);  // copied first, so a failed copy leaves the entry as it was
      TCell Old = std::move(*Full);
      *Full = std::move(Copy);
      return Old;
    }
    TCell Old = std::move(*Full);
    delete Full;
    if (Removing) {
      RemoveSlot(I);
    } else {
      S.Payload = Payload;
      S.Meta = Key | TagAndStyle;
    }
    return Old;
  }
}

void TCellStore::RemoveSlot(size_t AIndex) {
  // Backward-shift deletion keeps every probe chain unbroken without markers.
  const size_t Mask = FCapacity - 1;
  size_t Hole = AIndex;
  FSlots[Hole] = TSlot{};
  for (size_t J = (Hole + 1) & Mask; FSlots[J].Meta != 0; J = (J + 1) & Mask) {
    const size_t Home = HomeSlot(FSlots[J].Meta & KeyMask);
    if (((J - Home) & Mask) >= ((J - Hole) & Mask)) {
      FSlots[Hole] = FSlots[J];
      FSlots[J] = TSlot{};
      Hole = J;
    }
  }
  --FCount;
}

void TCellStore::Grow() {
  const size_t NewCapacity = FCapacity == 0 ? 16 : FCapacity * 2;
  std::unique_ptr<TSlot[]> Old = std::move(FSlots);
  const size_t OldCapacity = FCapacity;
  FSlots = std::make_unique<TSlot[]>(NewCapacity);
  FCapacity = NewCapacity;
  FShift = 64 - std::countr_zero(NewCapacity);
  const size_t Mask = NewCapacity - 1;
  for (size_t I = 0; I < OldCapacity; ++I) {
    if (Old[I].Meta == 0) continue;
    size_t J = HomeSlot(Old[I].Meta & KeyMask);
    while (FSlots[J].Meta != 0) J = (J + 1) & Mask;
    FSlots[J] = Old[I];
  }
}

void TCellStore::ReleaseSlot(TSlot& ASlot) {
  if (ASlot.Meta != 0 && IsFullSlot(ASlot)) delete FullCell(ASlot);
  ASlot = TSlot{};
}

void TCellStore::Clear() {
  for (size_t I = 0; I < FCapacity; ++I) ReleaseSlot(FSlots[I]);
  FSlots.reset();
  FCapacity = 0;
  FCount = 0;
  FShift = 64;
}

TCellStore::TIterator TCellStore::begin() const {
  const TSlot* S = FSlots.get();
  const TSlot* E = SlotsEnd();
  while (S != E && S->Meta == 0) ++S;
  return TIterator(S, E);
}

std::vector<TCellAddress> TCellStore::SortedAddresses() const {
  std::vector<uint64_t> Keys;
  Keys.reserve(FCount);
  for (size_t I = 0; I < FCapacity; ++I)
    if (FSlots[I].Meta != 0) Keys.push_back(FSlots[I].Meta & KeyMask);
  std::sort(Keys.begin(), Keys.end());  // row-major: the row sits above the column bits
  std::vector<TCellAddress> Out;
  Out.reserve(Keys.size());
  for (uint64_t K : Keys) Out.push_back(SlotAddress(TSlot{K, 0}));
  return Out;
}

}  // namespace Tablora
