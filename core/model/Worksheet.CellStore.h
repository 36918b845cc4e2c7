// The cell store of a worksheet: every cell that is not empty, found by its
// address. Callers see cells under their A1 keys (TCellAddress::ToKey);
// inside, cells are grouped by packed row and column.
//
// Layout: a chunk is a strip of 64 rows of one column. A small open-addressing
// hash table finds the chunk of an address; the chunk holds a bit per row and
// its present cells in row order. Most cells of a large sheet are plain
// numbers, booleans, errors or formatted blanks: such a cell is an item of
// value bits and a word of kind and style index. Any other cell (text,
// formula, format override, rich text, cached result, sparkline) keeps a full
// TCell on the heap and its item points at it. A chunk whose cells all share
// one kind-and-style word (a column of numbers in one format, of texts, ...)
// keeps that word once and 8 bytes a cell; a mixed chunk keeps 16 bytes a
// cell. A chunk with one cell keeps it in the chunk record itself. Reads hand
// out copies either way.
//
// Dense data costs about 10 bytes a plain cell, and cells written or read
// down a column or along a row stay close together in memory.
//
// Enumeration runs chunk by chunk, each chunk in row order: the same for the
// same sequence of writes, but no particular order, and any write may change
// it. SortedAddresses gives row-by-row order where output must be stable. No
// write may happen while an enumeration runs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Cell.h"
#include "core/model/Structure.h"
#include "core/model/Types.h"
#include "core/platform/Platform.Export.h"

namespace Tablora {

class TABLORA_API TCellStore {
  // std::popcount becomes a library call on baseline x86-64; this stays
  // inline.
  static int BitCount(uint64_t X) {
    X = X - ((X >> 1) & 0x5555555555555555ull);
    X = (X & 0x3333333333333333ull) + ((X >> 2) & 0x3333333333333333ull);
    X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((X * 0x0101010101010101ull) >> 56);
  }

  // Kind tag in the low 3 bits, style index above it; Payload holds the value
  // bits, or the TCell* of a full cell.
  struct TItem {
    uint64_t Payload;
    uint64_t TagStyle;
  };
  static constexpr int TagBits = 3;
  static constexpr uint64_t TagMask = 7, TagFull = 1, TagNumber = 2, TagBoolean = 3, TagError = 4,
                            TagBlank = 5;
  static constexpr int ChunkRowsShift = 6;  // 64 rows a chunk: one bit each in Mask
  // Head: chunk number + 1 in the low 32 bits, the capacity of a heap array
  // in bits 32-39, and two flags.
  static constexpr uint64_t KeyMask = 0xFFFFFFFFull;
  static constexpr int CapacityShift = 32;
  static constexpr uint64_t UniformFlag = uint64_t{1} << 62;  // the array holds payloads only
  static constexpr uint64_t HeapFlag = uint64_t{1} << 63;     // the items are in a heap array

  struct TChunk {
    uint64_t Head;  // 0: free record
    uint64_t Mask;  // bit i: the chunk's row i holds a cell
    // Without HeapFlag the one item itself. With it, Payload is the array
    // (of TItem, or of payloads with UniformFlag) and, with UniformFlag,
    // TagStyle the word all items share.
    TItem Inline;
  };

 public:
  // One stored cell during an enumeration; valid until the next write.
  class TEntry {
   public:
    TCellAddress Address() const { return ChunkAddress(*FChunk, FBit); }
    std::string Key() const { return Address().ToKey(); }
    TCell Cell() const { return MakeCell(ItemAt(*FChunk, FBit)); }

   private:
    friend class TCellStore;
    TEntry(const TChunk* AChunk, int ABit) : FChunk(AChunk), FBit(ABit) {}
    const TChunk* FChunk;
    int FBit;
  };

  class TIterator {
   public:
    TEntry operator*() const { return TEntry(FChunk, FBit); }
    TIterator& operator++();
    bool operator==(const TIterator& Other) const { return FChunk == Other.FChunk && FBit == Other.FBit; }

   private:
    friend class TCellStore;
    TIterator(const TChunk* AChunk, const TChunk* AEnd, int ABit) : FChunk(AChunk), FEnd(AEnd), FBit(ABit) {}
    void SkipFree();
    const TChunk* FChunk;
    const TChunk* FEnd;
    int FBit;
  };

  TCellStore() = default;
  ~TCellStore();
  TCellStore(const TCellStore&) = delete;
  TCellStore& operator=(const TCellStore&) = delete;

  size_t Count() const { return FCount; }
  bool IsEmpty() const { return FCount == 0; }
  // Changes whenever a formula is stored, removed, moved or rewritten (a new
  // cached result alone leaves it): while it stays, every formula cell holds
  // the text it held.
  uint64_t FormulaGeneration() const { return FFormulaGeneration; }

  // Written addresses as a log, for readers that keep results derived from
  // the cells (the formula evaluator): a reader remembers ChangePosition and
  // later reads what was written since. Writes of a formula's cached result
  // are not logged. Bulk changes (structural edits, clears, swaps, formula
  // rewrites) and a log grown past MaxLoggedChanges drop the log: a reader
  // from before then takes every cell as changed.
  static constexpr size_t MaxLoggedChanges = size_t{1} << 16;
  uint64_t ChangePosition() const { return FChangeEnd; }
  // Unique to this store among all stores of the process, so that a reader
  // that keeps positions can tell a new store at an old address.
  uint64_t Serial() const { return FSerial; }
  // The addresses written since APosition (repeats possible), valid until
  // the next write; false when they are no longer known.
  bool ChangesSince(uint64_t APosition, std::span<const TCellAddress>& AChanged) const {
    if (APosition < FChangeBase || APosition > FChangeEnd) return false;
    AChanged = std::span<const TCellAddress>(FChanges).subspan(static_cast<size_t>(APosition - FChangeBase));
    return true;
  }
  // A reader that saw everything up to APosition lets the log forget it.
  void ForgetChangesBefore(uint64_t APosition) noexcept {
    if (APosition != FChangeEnd || FChanges.empty()) return;
    FChanges.clear();
    FChangeBase = FChangeEnd;
  }

  // An address outside the sheet is never stored: it reads as absent.
  bool Contains(const TCellAddress& AAddress) const {
    int Bit = 0;
    return FindCellChunk(AAddress, Bit) != nullptr;
  }
  bool ContainsKey(std::string_view AKey) const;
  // A copy of the stored cell, or TCell::CreateEmpty.
  TCell Get(const TCellAddress& AAddress) const {
    int Bit = 0;
    const TChunk* C = FindCellChunk(AAddress, Bit);
    if (!C) return TCell();
    return MakeCell(ItemAt(*C, Bit));
  }
  // The stored value only; the empty value when absent.
  TCellValue GetValue(const TCellAddress& AAddress) const;
  // Calls ARead(const TCell*) with the stored cell, or with null when absent,
  // and returns its result: reads a heap-kept cell without copying it. The
  // pointer is valid only during the call, which must not write to the store.
  template <typename TRead>
  decltype(auto) Read(const TCellAddress& AAddress, TRead&& ARead) const {
    int Bit = 0;
    const TChunk* C = FindCellChunk(AAddress, Bit);
    if (!C) return ARead(static_cast<const TCell*>(nullptr));
    const TItem Item = ItemAt(*C, Bit);
    if ((Item.TagStyle & TagMask) == TagFull) return ARead(static_cast<const TCell*>(FullCell(Item)));
    const TCell Compact = CompactCell(Item);
    return ARead(&Compact);
  }

  // Calls AWrite(TCell&) with the stored cell when it is kept whole (every
  // formula cell is) and returns true; false when it is absent or compact.
  // For writes that keep the cell what it is apart from its cached result
  // and sparkline (a new formula result): the cell must stay non-empty and
  // keep its value and formatting. The formula generation stays.
  template <typename TWrite>
  bool WriteWhole(const TCellAddress& AAddress, TWrite&& AWrite) {
    int Bit = 0;
    const TChunk* C = FindCellChunk(AAddress, Bit);
    if (!C) return false;
    const TItem Item = ItemAt(*C, Bit);
    if ((Item.TagStyle & TagMask) != TagFull) return false;
    AWrite(*FullCell(Item));
    return true;
  }

  // Stores a copy of the cell, or removes the entry when the cell is empty,
  // and returns the cell stored before (TCell::CreateEmpty when none). An
  // address outside the sheet stores nothing and returns an empty cell.
  TCell Exchange(const TCellAddress& AAddress, const TCell& ACell);
  // The same, taking the cell's contents over instead of copying them (a
  // load builds each cell once).
  TCell Exchange(const TCellAddress& AAddress, TCell&& ACell);
  void Put(const TCellAddress& AAddress, const TCell& ACell) { Exchange(AAddress, ACell); }
  void Put(const TCellAddress& AAddress, TCell&& ACell) { Exchange(AAddress, std::move(ACell)); }
  void Remove(const TCellAddress& AAddress) { Exchange(AAddress, TCell::CreateEmpty()); }
  // Removes every cell and gives the memory back.
  void Clear();
  // Exchanges the contents of two stores; both count as rewritten for the
  // formula generation.
  void Swap(TCellStore& AOther) noexcept;

  TIterator begin() const;
  TIterator end() const { return TIterator(ChunksEnd(), ChunksEnd(), 0); }
  // Calls AVisit(const TCellAddress&, const TCell&) for every stored cell in
  // enumeration order; cheaper than the iterator for cells kept on the heap.
  template <typename TVisit>
  void ForEach(TVisit&& AVisit) const {
    for (const TChunk *C = FChunks.get(), *E = ChunksEnd(); C != E; ++C) {
      if (C->Head == 0) continue;
      int Rank = 0;
      for (uint64_t M = C->Mask; M; M &= M - 1, ++Rank) {
        const TItem Item = LoadItem(*C, Rank);
        const TCellAddress A = ChunkAddress(*C, std::countr_zero(M));
        if ((Item.TagStyle & TagMask) == TagFull)
          AVisit(A, *FullCell(Item));
        else
          AVisit(A, CompactCell(Item));
      }
    }
  }

  // ForEach restricted to the cells kept whole (texts, formulas, cells with
  // out-of-line data), in the same order; plain values are skipped without
  // building a cell, so a walk over the formulas costs only them.
  template <typename TVisit>
  void ForEachFull(TVisit&& AVisit) const {
    for (const TChunk *C = FChunks.get(), *E = ChunksEnd(); C != E; ++C) {
      if (C->Head == 0) continue;
      int Rank = 0;
      for (uint64_t M = C->Mask; M; M &= M - 1, ++Rank) {
        const TItem Item = LoadItem(*C, Rank);
        if ((Item.TagStyle & TagMask) != TagFull) continue;
        AVisit(ChunkAddress(*C, std::countr_zero(M)), *FullCell(Item));
      }
    }
  }

  // Calls ARead(Row, const TCell*) for the rows ARow1..ARow2 of column ACol,
  // in order, with the stored cell or null; each strip of rows is found once.
  // The pointer is valid only during the call, which must not write to the
  // store. The column and rows must lie inside the sheet.
  template <typename TRead>
  void ReadColumn(int32_t ACol, int32_t ARow1, int32_t ARow2, TRead&& ARead) const {
    // One record serves every compact cell of the walk.
    TCell Compact;
    for (int32_t Row = ARow1; Row <= ARow2;) {
      const int Bit0 = (Row - 1) & ((1 << ChunkRowsShift) - 1);
      const int32_t StripEnd = std::min(ARow2, Row + ((1 << ChunkRowsShift) - 1 - Bit0));
      const TChunk* C = FindChunk(ChunkHead(TCellAddress{ACol, Row}));
      int Rank = C ? RankOf(*C, Bit0) : 0;
      for (int Bit = Bit0; Row <= StripEnd; ++Row, ++Bit) {
        if (!C || !(C->Mask >> Bit & 1)) {
          ARead(Row, static_cast<const TCell*>(nullptr));
          continue;
        }
        const TItem Item = LoadItem(*C, Rank++);
        if ((Item.TagStyle & TagMask) == TagFull) {
          ARead(Row, static_cast<const TCell*>(FullCell(Item)));
        } else {
          FillCompact(Item, Compact);
          ARead(Row, static_cast<const TCell*>(&Compact));
        }
      }
    }
  }

  // Every stored address, by row and then by column.
  std::vector<TCellAddress> SortedAddresses() const;

  // Structural edits. Every cell moves along the axis to the index AMap gives
  // its row (column); 0, or an index outside the sheet, drops the cell. AMap
  // must send no two stored indexes to one index, and must leave every index
  // outside ALo .. AHi as it is: cells there keep their place at no cost.
  // With AClearCaches every cell that stays loses its cached result. Cost
  // grows with the cells inside ALo .. AHi (for columns: with the strips).
  // AMap must send the indexes inside ALo .. AHi to indexes inside it. A
  // failed allocation half-way ends the program rather than lose cells.
  void Remap(TShiftAxis AAxis, int32_t ALo, int32_t AHi, const std::function<int32_t(int32_t)>& AMap,
             bool AClearCaches) noexcept;
  // True when a stored cell's row (column) lies in AFirst .. ALast.
  bool AnyInBand(TShiftAxis AAxis, int32_t AFirst, int32_t ALast) const;
  // Calls AVisit(const TCellAddress&, const TCell&) for every stored cell
  // whose row (column) lies in AFirst .. ALast; strips outside are skipped.
  template <typename TVisit>
  void ForEachInBand(TShiftAxis AAxis, int32_t AFirst, int32_t ALast, TVisit&& AVisit) const {
    for (const TChunk *C = FChunks.get(), *E = ChunksEnd(); C != E; ++C) {
      const uint64_t Band = C->Head ? BandMask(*C, AAxis, AFirst, ALast) : 0;
      if (!Band) continue;
      int Rank = 0;
      for (uint64_t M = C->Mask; M; M &= M - 1, ++Rank) {
        const int Bit = std::countr_zero(M);
        if (!(Band >> Bit & 1)) continue;
        const TItem Item = LoadItem(*C, Rank);
        const TCellAddress A = ChunkAddress(*C, Bit);
        if ((Item.TagStyle & TagMask) == TagFull)
          AVisit(A, *FullCell(Item));
        else
          AVisit(A, CompactCell(Item));
      }
    }
  }
  // Calls ARewrite(const TCellAddress&, std::string& AFormula) for every
  // formula cell, in place; when it returns true (the text changed) the
  // cell's cached result is cleared. The text must stay a formula's.
  template <typename TRewrite>
  void RewriteFormulas(TRewrite&& ARewrite) {
    for (TChunk *C = FChunks.get(), *E = FChunks.get() + FCapacity; C != E; ++C) {
      if (C->Head == 0) continue;
      int Rank = 0;
      for (uint64_t M = C->Mask; M; M &= M - 1, ++Rank) {
        const TItem Item = LoadItem(*C, Rank);
        if ((Item.TagStyle & TagMask) != TagFull) continue;
        TCell* Cell = FullCell(Item);
        if (Cell->Value.Kind != TCellValueKind::cvkFormula) continue;
        if (ARewrite(ChunkAddress(*C, std::countr_zero(M)), Cell->Value.Formula)) {
          Cell->ClearCachedResult();
          ++FFormulaGeneration;
          DropChanges();
        }
      }
    }
  }

 private:
  static TCell* FullCell(const TItem& AItem) { return reinterpret_cast<TCell*>(AItem.Payload); }
  static TCell MakeCell(const TItem& AItem) {
    if ((AItem.TagStyle & TagMask) == TagFull) return *FullCell(AItem);
    return CompactCell(AItem);
  }
  static TCell CompactCell(const TItem& AItem) {
    TCell C;
    FillCompact(AItem, C);
    return C;
  }
  // Writes a compact item into a cell that holds only value and style
  // fields (texts empty, nothing out of line), as CompactCell builds it.
  static void FillCompact(const TItem& AItem, TCell& C) {
    C.Value.Kind = TCellValueKind::cvkEmpty;
    C.Value.Number = 0.0;
    C.Value.BooleanValue = false;
    C.Value.ErrorCode = TCellErrorCode::ceNone;
    switch (AItem.TagStyle & TagMask) {
      case TagNumber:
        C.Value.Kind = TCellValueKind::cvkNumber;
        C.Value.Number = std::bit_cast<double>(AItem.Payload);
        break;
      case TagBoolean:
        C.Value.Kind = TCellValueKind::cvkBoolean;
        C.Value.BooleanValue = AItem.Payload != 0;
        break;
      case TagError:
        C.Value.Kind = TCellValueKind::cvkError;
        C.Value.ErrorCode = static_cast<TCellErrorCode>(AItem.Payload);
        break;
      default:
        break;
    }
    C.StyleIndex = static_cast<int32_t>(AItem.TagStyle >> TagBits);
  }
  static bool TryCompact(const TCell& ACell, uint64_t& ATagStyle, uint64_t& APayload);
  template <typename TArg>
  TCell ExchangeCell(const TCellAddress& AAddress, TArg&& ACell);
  // The cell of a full item, moved out of its heap block, which is freed.
  static TCell TakeFull(const TItem& AItem);
  static TItem LoadItem(const TChunk& AChunk, int ARank) {
    if (!(AChunk.Head & HeapFlag)) return AChunk.Inline;
    if (AChunk.Head & UniformFlag)
      return TItem{reinterpret_cast<const uint64_t*>(AChunk.Inline.Payload)[ARank], AChunk.Inline.TagStyle};
    return reinterpret_cast<const TItem*>(AChunk.Inline.Payload)[ARank];
  }
  static int RankOf(const TChunk& AChunk, int ABit) {
    return BitCount(AChunk.Mask & ((uint64_t{1} << ABit) - 1));
  }
  static TItem ItemAt(const TChunk& AChunk, int ABit) { return LoadItem(AChunk, RankOf(AChunk, ABit)); }
  static TCellAddress ChunkAddress(const TChunk& AChunk, int ABit);
  // The chunk number + 1 of a valid address (never 0).
  static uint64_t ChunkHead(const TCellAddress& AAddress) {
    return ((static_cast<uint64_t>(AAddress.Col - 1) << 14) |
            (static_cast<uint64_t>(AAddress.Row - 1) >> ChunkRowsShift)) +
           1;
  }
  size_t HomeIndex(uint64_t AHead) const {
    return static_cast<size_t>((AHead * 0x9E3779B97F4A7C15ull) >> FShift);
  }
  const TChunk* ChunksEnd() const { return FChunks.get() + FCapacity; }

  const TChunk* FindChunk(uint64_t AHead) const {
    if (FCount == 0) return nullptr;
    const size_t Mask = FCapacity - 1;
    // Two records a step, decided with one well-predicted branch: most
    // chunks sit in their home record or the next.
    for (size_t I = HomeIndex(AHead);; I = (I + 2) & Mask) {
      const TChunk& C0 = FChunks[I];
      const TChunk& C1 = FChunks[(I + 1) & Mask];
      const bool M0 = (C0.Head & KeyMask) == AHead;
      const bool M1 = (C1.Head & KeyMask) == AHead && C0.Head != 0;
      if (M0 | M1) return M0 ? &C0 : &C1;
      if ((C0.Head == 0) | (C1.Head == 0)) return nullptr;
    }
  }
  // The chunk that holds the cell, and the cell's bit in it; null when absent.
  const TChunk* FindCellChunk(const TCellAddress& AAddress, int& ABit) const {
    if (!AAddress.IsValid()) return nullptr;
    const TChunk* C = FindChunk(ChunkHead(AAddress));
    ABit = (AAddress.Row - 1) & ((1 << ChunkRowsShift) - 1);
    return C && (C->Mask >> ABit & 1) ? C : nullptr;
  }

  // The bits of the chunk's rows whose row (column) lies in the band.
  static uint64_t BandMask(const TChunk& AChunk, TShiftAxis AAxis, int32_t AFirst, int32_t ALast);
  // Puts an item taken from another store under the address; the address
  // must be free.
  void AdoptItem(const TCellAddress& AAddress, const TItem& AItem);

  TChunk& InsertChunk(uint64_t AHead);
  // Item writes; each may allocate, and changes nothing when that fails.
  static void StoreItem(TChunk& AChunk, int ARank, const TItem& AItem);
  static void InsertItem(TChunk& AChunk, int ARank, const TItem& AItem);
  static void EraseItem(TChunk& AChunk, int ARank);
  // Turns a uniform array into one of whole items.
  static void Widen(TChunk& AChunk);
  void RemoveChunk(TChunk& AChunk);
  void GrowTable();
  static void FreeChunk(TChunk& AChunk);

  void NoteChange(const TCellAddress& AAddress) noexcept;
  void DropChanges() noexcept {
    FChanges.clear();
    FChangeBase = ++FChangeEnd;
  }

  std::unique_ptr<TChunk[]> FChunks;
  size_t FCapacity = 0;    // records, a power of two, or 0 before the first cell
  size_t FChunkCount = 0;  // records in use
  size_t FCount = 0;       // cells
  int FShift = 64;         // 64 - log2(capacity)
  uint64_t FFormulaGeneration = 0;
  // The log holds the writes from position FChangeBase to FChangeEnd.
  std::vector<TCellAddress> FChanges;
  uint64_t FChangeBase = 0;
  uint64_t FChangeEnd = 0;
  uint64_t FSerial = NextSerial();
  static uint64_t NextSerial() noexcept;
};

}  // namespace Tablora
