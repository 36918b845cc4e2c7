// The cell store of a worksheet: every cell that is not empty, found by its
// address. Callers see cells under their A1 keys (TCellAddress::ToKey); inside,
// a cell is kept under its packed row and column in one open-addressing hash
// table of 16-byte slots.
//
// Most cells of a large sheet are plain numbers, booleans, errors or formatted
// blanks: such a cell lives in its slot alone (value bits in the payload,
// style index in the slot's spare bits). Any other cell (text, formula, format
// override, rich text, cached result, sparkline) keeps a full TCell on the
// heap and its slot points at it. Reads hand out copies either way.
//
// Enumeration runs in slot order: the same for the same sequence of writes,
// but no particular order, and any write may change it. SortedAddresses gives
// row-by-row order where output must be stable. No write may happen while an
// enumeration runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Cell.h"
#include "core/model/Types.h"

namespace Tablora {

class TCellStore {
  struct TSlot {
    uint64_t Meta = 0;     // 0: free; else packed address, kind tag and style index
    uint64_t Payload = 0;  // value bits, or the full cell
  };

 public:
  // One stored cell during an enumeration; valid until the next write.
  class TEntry {
   public:
    TCellAddress Address() const;
    std::string Key() const { return Address().ToKey(); }
    TCell Cell() const;

   private:
    friend class TCellStore;
    explicit TEntry(const TSlot* ASlot) : FSlot(ASlot) {}
    const TSlot* FSlot;
  };

  class TIterator {
   public:
    TEntry operator*() const { return TEntry(FSlot); }
    TIterator& operator++();
    bool operator==(const TIterator& Other) const { return FSlot == Other.FSlot; }

   private:
    friend class TCellStore;
    TIterator(const TSlot* ASlot, const TSlot* AEnd) : FSlot(ASlot), FEnd(AEnd) {}
    const TSlot* FSlot;
    const TSlot* FEnd;
  };

  TCellStore() = default;
  ~TCellStore();
  TCellStore(const TCellStore&) = delete;
  TCellStore& operator=(const TCellStore&) = delete;

  size_t Count() const { return FCount; }
  bool IsEmpty() const { return FCount == 0; }

  // An address outside the sheet is never stored: it reads as absent.
  bool Contains(const TCellAddress& AAddress) const { return Find(AAddress) != nullptr; }
  bool ContainsKey(std::string_view AKey) const;
  // A copy of the stored cell, or TCell::CreateEmpty.
  TCell Get(const TCellAddress& AAddress) const;
  // The stored value only; the empty value when absent.
  TCellValue GetValue(const TCellAddress& AAddress) const;

  // Stores a copy of the cell, or removes the entry when the cell is empty,
  // and returns the cell stored before (TCell::CreateEmpty when none). An
  // address outside the sheet stores nothing and returns an empty cell.
  TCell Exchange(const TCellAddress& AAddress, const TCell& ACell);
  void Put(const TCellAddress& AAddress, const TCell& ACell) { Exchange(AAddress, ACell); }
  void Remove(const TCellAddress& AAddress) { Exchange(AAddress, TCell::CreateEmpty()); }
  // Removes every cell and gives the memory back.
  void Clear();

  TIterator begin() const;
  TIterator end() const { return TIterator(SlotsEnd(), SlotsEnd()); }
  // Calls AVisit(const TCellAddress&, const TCell&) for every stored cell in
  // slot order; cheaper than the iterator for cells kept on the heap.
  template <typename TVisit>
  void ForEach(TVisit&& AVisit) const {
    for (const TSlot* S = FSlots.get(), *E = SlotsEnd(); S != E; ++S) {
      if (S->Meta == 0) continue;
      if (IsFullSlot(*S))
        AVisit(SlotAddress(*S), *FullCell(*S));
      else
        AVisit(SlotAddress(*S), CompactCell(*S));
    }
  }

  // Every stored address, by row and then by column.
  std::vector<TCellAddress> SortedAddresses() const;

 private:
  static bool IsFullSlot(const TSlot& ASlot);
  static TCellAddress SlotAddress(const TSlot& ASlot);
  static TCell CompactCell(const TSlot& ASlot);
  static TCell* FullCell(const TSlot& ASlot) { return reinterpret_cast<TCell*>(ASlot.Payload); }

  const TSlot* SlotsEnd() const { return FSlots.get() + FCapacity; }
  size_t HomeSlot(uint64_t APackedKey) const;
  const TSlot* Find(const TCellAddress& AAddress) const;
  void RemoveSlot(size_t AIndex);
  void Grow();
  static void ReleaseSlot(TSlot& ASlot);

  std::unique_ptr<TSlot[]> FSlots;
  size_t FCapacity = 0;  // a power of two, or 0 before the first cell
  size_t FCount = 0;
  int FShift = 64;       // 64 - log2(capacity)
};

}  // namespace Tablora
