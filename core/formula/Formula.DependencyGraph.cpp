// The store behind TFormulaDependencyGraph.
//
// Every cell that reads or is read gets a node (a dense index). A node keeps
// - its own precedents as one span of an arena: point nodes, then range
//   groups (rewritten wholesale on every SetDependencies);
// - the formula cells that read it directly, as links {node, generation}.
// A range group is one distinct rectangle on one sheet, shared by every
// formula that reads it, with the links of those formulas. Groups sit in a
// per-sheet spatial index: rectangles of about the same size (width and
// height rounded up to powers of two) form a class, laid out in tiles of
// that size, so each rectangle lies in at most four tiles and a cell finds
// the rectangles over it with one tile look-up per class.
//
// Removal is lazy: clearing a cell bumps its node's generation, which turns
// all its links dead at once; each list counts its dead links and squeezes
// them out once they are half of it. Every SetDependencies stamps the node
// with a rising sequence number; direct links are appended in that order, so
// merging them with the range hits by sequence gives the dependents in the
// order their precedents were last set, each once. Filled columns are kept
// as runs instead (see TRun).
#include "core/formula/Formula.DependencyGraph.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Tablora {
namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr uint64_t kNoKey = ~uint64_t{0};
constexpr uint64_t kForeignBit = uint64_t{1} << 63;

uint64_t Mix(uint64_t X) {
  X ^= X >> 33;
  X *= 0xff51afd7ed558ccdULL;
  X ^= X >> 33;
  X *= 0xc4ceb9fe1a85ec53ULL;
  X ^= X >> 33;
  return X;
}

// Open addressing with linear probing from a 64-bit key (never kNoKey) to a
// 32-bit value; deletion shifts the following entries back. Keys that differ
// only in their lowest four bits (cells a few rows apart) share a run of
// neighbouring slots, so walking down a column stays within a few cache lines.
class TIdMap {
 public:
  uint32_t Find(uint64_t Key) const {
    if (FCount == 0) return kNone;
    const size_t Mask = FSlots.size() - 1;
    for (size_t I = Home(Key, Mask);; I = (I + 1) & Mask) {
      const TSlot& S = FSlots[I];
      if (S.Key == Key) return S.Value;
      if (S.Key == kNoKey) return kNone;
    }
  }

  // The value of Key, added as kNone when Key is new.
  uint32_t& FindOrAdd(uint64_t Key) {
    if ((FCount + 1) * 8 > FSlots.size() * 5) Grow();
    const size_t Mask = FSlots.size() - 1;
    size_t I = Home(Key, Mask);
    for (; FSlots[I].Key != kNoKey; I = (I + 1) & Mask)
      if (FSlots[I].Key == Key) return FSlots[I].Value;
    FSlots[I] = TSlot{Key, kNone};
    ++FCount;
    return FSlots[I].Value;
  }

  // Key must not be present.
  void Insert(uint64_t Key, uint32_t Value) {
    if ((FCount + 1) * 8 > FSlots.size() * 5) Grow();
    const size_t Mask = FSlots.size() - 1;
    size_t I = Home(Key, Mask);
    while (FSlots[I].Key != kNoKey) I = (I + 1) & Mask;
    FSlots[I] = TSlot{Key, Value};
    ++FCount;
  }

  void Erase(uint64_t Key) {
    if (FCount == 0) return;
    const size_t Mask = FSlots.size() - 1;
    size_t I = Home(Key, Mask);
    while (FSlots[I].Key != Key) {
      if (FSlots[I].Key == kNoKey) return;
      I = (I + 1) & Mask;
    }
    for (size_t J = I;;) {
      J = (J + 1) & Mask;
      if (FSlots[J].Key == kNoKey) break;
      // The entry at J may fill the hole at I unless its home lies after the hole.
      const size_t Wanted = Home(FSlots[J].Key, Mask);
      const bool StaysPut = I <= J ? (Wanted > I && Wanted <= J) : (Wanted > I || Wanted <= J);
      if (!StaysPut) {
        FSlots[I] = FSlots[J];
        I = J;
      }
    }
    FSlots[I].Key = kNoKey;
    --FCount;
  }

  void Clear() {
    FSlots.clear();
    FCount = 0;
  }

 private:
  struct TSlot {
    uint64_t Key = kNoKey;
    uint32_t Value = 0;
  };
  std::vector<TSlot> FSlots;
  size_t FCount = 0;

  static size_t Home(uint64_t Key, size_t Mask) { return ((Mix(Key >> 4) << 4) | (Key & 15)) & Mask; }

  void Grow() {
    std::vector<TSlot> Old(std::max<size_t>(16, FSlots.size() * 2));
    Old.swap(FSlots);
    FCount = 0;
    const size_t Mask = FSlots.size() - 1;
    for (const TSlot& S : Old) {
      if (S.Key == kNoKey) continue;
      size_t I = Home(S.Key, Mask);
      while (FSlots[I].Key != kNoKey) I = (I + 1) & Mask;
      FSlots[I] = S;
      ++FCount;
    }
  }
};

// The node of each cell id, kept for strips of 16 neighbouring ids (16 rows
// of one column) together: a filled column costs about 6 bytes a cell rather
// than a hash slot each, and walking down it finds most strips in the last
// one looked at.
class TNodeIndex {
 public:
  uint32_t Find(uint64_t Key) const {
    const uint32_t S = StripOf(Key >> kStripShift);
    return S == kNone ? kNone : FPool[S * kStripSize + (Key & kStripMask)];
  }

  // The node of Key; kNone when Key is new, and the caller then stores one.
  uint32_t& FindOrAdd(uint64_t Key) {
    uint32_t S = StripOf(Key >> kStripShift);
    if (S == kNone) S = NewStrip(Key >> kStripShift);
    uint32_t& Value = FPool[S * kStripSize + (Key & kStripMask)];
    if (Value == kNone) ++FLive[S];
    return Value;
  }

  void Erase(uint64_t Key) {
    const uint32_t S = StripOf(Key >> kStripShift);
    if (S == kNone) return;
    uint32_t& Value = FPool[S * kStripSize + (Key & kStripMask)];
    if (Value == kNone) return;
    Value = kNone;
    if (--FLive[S] != 0) return;
    FStrips.Erase(Key >> kStripShift);
    FFree.push_back(S);
    FLastKey = kNoKey;
  }

 private:
  static constexpr int kStripShift = 4;
  static constexpr uint32_t kStripSize = 1u << kStripShift;
  static constexpr uint64_t kStripMask = kStripSize - 1;

  uint32_t StripOf(uint64_t StripKey) const {
    if (StripKey == FLastKey) return FLastStrip;
    const uint32_t S = FStrips.Find(StripKey);
    if (S != kNone) {
      FLastKey = StripKey;
      FLastStrip = S;
    }
    return S;
  }

  uint32_t NewStrip(uint64_t StripKey) {
    uint32_t S;
    if (!FFree.empty()) {
      S = FFree.back();
      FFree.pop_back();
    } else {
      S = static_cast<uint32_t>(FLive.size());
      FLive.push_back(0);
      FPool.resize(FPool.size() + kStripSize);
    }
    std::fill_n(FPool.begin() + S * kStripSize, kStripSize, kNone);
    FLive[S] = 0;
    FStrips.Insert(StripKey, S);
    FLastKey = StripKey;
    FLastStrip = S;
    return S;
  }

  TIdMap FStrips;               // strip key -> strip
  std::vector<uint32_t> FPool;  // kStripSize nodes a strip, kNone where none
  std::vector<uint32_t> FLive;  // nodes held by each strip
  std::vector<uint32_t> FFree;
  mutable uint64_t FLastKey = kNoKey;
  mutable uint32_t FLastStrip = kNone;
};

// A link to a node or a group; live while Gen equals the target's generation.
struct TLink {
  uint32_t Index;
  uint32_t Gen;
};

// Links in the order they were added; two are kept inline because most cells
// are read by one or two formulas. 24 bytes: the capacity of a heap array
// sits beside its pointer, in the room of the inline links.
class TLinkList {
 public:
  TLinkList() = default;
  TLinkList(const TLinkList&) = delete;
  TLinkList& operator=(const TLinkList&) = delete;
  TLinkList(TLinkList&& Other) noexcept { Take(Other); }
  TLinkList& operator=(TLinkList&& Other) noexcept {
    if (this != &Other) {
      Release();
      Take(Other);
    }
    return *this;
  }
  ~TLinkList() { Release(); }

  uint32_t Size() const { return FSize; }
  uint32_t Live() const { return FSize - Dead(); }
  const TLink* begin() const { return Data(); }
  const TLink* end() const { return Data() + FSize; }

  void Push(TLink Link) {
    if (FSize == Capacity()) Reallocate(OnHeap() ? Capacity() * 2 : 8);
    Data()[FSize++] = Link;
  }

  // One link of the list died; squeezes dead links out once they are half.
  template <class TIsLive>
  void MarkDead(TIsLive IsLive) {
    ++FDeadHeap;
    if (Dead() * 2 >= FSize) Compact(IsLive);
  }

  // Keeps the live links in order; every dead link must fail IsLive.
  template <class TIsLive>
  void Compact(TIsLive IsLive) {
    TLink* D = Data();
    uint32_t Kept = 0;
    for (uint32_t I = 0; I < FSize; ++I)
      if (IsLive(D[I])) D[Kept++] = D[I];
    FSize = Kept;
    FDeadHeap &= kHeapBit;
    if (OnHeap() && FSize * 4 <= Capacity()) Reallocate(FSize * 2);
  }

  void Release() {
    if (OnHeap()) delete[] FU.Heap.Links;
    FSize = 0;
    FDeadHeap = 0;
  }

 private:
  static constexpr uint32_t kInline = 2;
  static constexpr uint32_t kHeapBit = 0x80000000u;
  struct THeap {
    TLink* Links;
    uint32_t Capacity;
  };
  uint32_t FSize = 0;
  uint32_t FDeadHeap = 0;  // dead links; kHeapBit: the links are on the heap
  union TUnion {
    TLink Inline[kInline];
    THeap Heap;
  } FU = {};

  bool OnHeap() const { return (FDeadHeap & kHeapBit) != 0; }
  uint32_t Dead() const { return FDeadHeap & ~kHeapBit; }
  uint32_t Capacity() const { return OnHeap() ? FU.Heap.Capacity : kInline; }
  TLink* Data() { return OnHeap() ? FU.Heap.Links : FU.Inline; }
  const TLink* Data() const { return OnHeap() ? FU.Heap.Links : FU.Inline; }

  void Reallocate(uint32_t NewCapacity) {
    if (NewCapacity <= kInline) {
      if (!OnHeap()) return;
      TLink* Old = FU.Heap.Links;
      std::memcpy(FU.Inline, Old, FSize * sizeof(TLink));
      delete[] Old;
      FDeadHeap &= ~kHeapBit;
      return;
    }
    TLink* Fresh = new TLink[NewCapacity];
    std::memcpy(Fresh, Data(), FSize * sizeof(TLink));
    if (OnHeap()) delete[] FU.Heap.Links;
    FU.Heap = THeap{Fresh, NewCapacity};
    FDeadHeap |= kHeapBit;
  }

  void Take(TLinkList& Other) {
    FSize = Other.FSize;
    FDeadHeap = Other.FDeadHeap;
    std::memcpy(&FU, &Other.FU, sizeof(FU));
    Other.FSize = 0;
    Other.FDeadHeap = 0;
  }
};

bool RangeHolds(const TCellRange& R, int32_t Col, int32_t Row) {
  return Col >= R.StartCol && Col <= R.EndCol && Row >= R.StartRow && Row <= R.EndRow;
}

uint8_t SizeLevel(int32_t Extent) { return static_cast<uint8_t>(std::bit_width(static_cast<uint32_t>(Extent - 1))); }

uint64_t TileKey(uint32_t TileCol, uint32_t TileRow) { return (uint64_t{TileCol} << 32) | TileRow; }

struct TSheetRange {
  int32_t Sheet;
  TCellRange Range;

  bool operator==(const TSheetRange&) const = default;
  bool operator<(const TSheetRange& O) const {
    if (Sheet != O.Sheet) return Sheet < O.Sheet;
    if (Range.StartCol != O.Range.StartCol) return Range.StartCol < O.Range.StartCol;
    if (Range.StartRow != O.Range.StartRow) return Range.StartRow < O.Range.StartRow;
    if (Range.EndCol != O.Range.EndCol) return Range.EndCol < O.Range.EndCol;
    return Range.EndRow < O.Range.EndRow;
  }
};

// Rectangles that differ only in the lowest four bits of their last row (a
// running total's ranges, one a row) get neighbouring hashes, so registering
// them down a column probes slots that are still in the cache.
struct TSheetRangeHash {
  size_t operator()(const TSheetRange& R) const {
    uint64_t H = Mix((uint64_t(uint32_t(R.Sheet)) << 32) | uint32_t(R.Range.StartCol));
    H = Mix(H ^ ((uint64_t(uint32_t(R.Range.StartRow)) << 32) | uint32_t(R.Range.EndCol)));
    H = Mix(H ^ (uint32_t(R.Range.EndRow) >> 4));
    return static_cast<size_t>((H << 4) | (uint32_t(R.Range.EndRow) & 15));
  }
};

// The group of each distinct rectangle: open addressing over group indexes,
// each slot with the rectangle's hash, so that a probe reads the group itself
// only when the hashes agree; deletion shifts the following entries back. No
// allocation per group. At most half full: a load registers one rectangle a
// formula (running totals give as many distinct ones as formulas).
class TGroupIndex {
 public:
  // The group of Where; when there is none, a slot taken for it whose group
  // (kNone) the caller stores before any other use of the index. One probe
  // for both the look-up and the insertion.
  template <class TWhereOf>
  uint32_t& FindOrAdd(const TSheetRange& Where, TWhereOf WhereOf) {
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    const size_t Mask = FSlots.size() - 1;
    const uint64_t Hash = TSheetRangeHash{}(Where);
    size_t I = Hash & Mask;
    for (;; I = (I + 1) & Mask) {
      TSlot& S = FSlots[I];
      if (S.Group == kNone) break;
      if (S.Hash == Hash && WhereOf(S.Group) == Where) return S.Group;
    }
    FSlots[I].Hash = Hash;
    ++FCount;
    return FSlots[I].Group;
  }

  template <class TWhereOf>
  void Erase(const TSheetRange& Where, TWhereOf WhereOf) {
    if (FCount == 0) return;
    const size_t Mask = FSlots.size() - 1;
    const uint64_t Hash = TSheetRangeHash{}(Where);
    size_t I = Hash & Mask;
    while (!(FSlots[I].Hash == Hash && FSlots[I].Group != kNone && WhereOf(FSlots[I].Group) == Where)) {
      if (FSlots[I].Group == kNone) return;
      I = (I + 1) & Mask;
    }
    for (size_t J = I;;) {
      J = (J + 1) & Mask;
      if (FSlots[J].Group == kNone) break;
      const size_t Wanted = FSlots[J].Hash & Mask;
      const bool StaysPut = I <= J ? (Wanted > I && Wanted <= J) : (Wanted > I || Wanted <= J);
      if (!StaysPut) {
        FSlots[I] = FSlots[J];
        I = J;
      }
    }
    FSlots[I] = TSlot{};
    --FCount;
  }

 private:
  struct TSlot {
    uint64_t Hash = 0;
    uint32_t Group = kNone;
  };

  void Grow() {
    std::vector<TSlot> Old(std::max<size_t>(16, FSlots.size() * 2));
    Old.swap(FSlots);
    const size_t Mask = FSlots.size() - 1;
    for (const TSlot& S : Old) {
      if (S.Group == kNone) continue;
      size_t I = S.Hash & Mask;
      while (FSlots[I].Group != kNone) I = (I + 1) & Mask;
      FSlots[I] = S;
    }
  }

  std::vector<TSlot> FSlots;
  size_t FCount = 0;
};

// Fixed pages, so that growing never moves the items and never holds twice
// the memory.
template <class T>
class TPagedVector {
 public:
  T& operator[](size_t I) { return FPages[I >> kShift][I & kMask]; }
  const T& operator[](size_t I) const { return FPages[I >> kShift][I & kMask]; }
  size_t size() const { return FCount; }
  void emplace_back() {
    if ((FCount & kMask) == 0) FPages.push_back(std::make_unique<T[]>(kMask + 1));
    ++FCount;
  }

 private:
  static constexpr size_t kShift = 12, kMask = (size_t{1} << kShift) - 1;
  std::vector<std::unique_ptr<T[]>> FPages;
  size_t FCount = 0;
};

// A slot of Items: one given back to Free, or a new one at the end.
template <class TItems>
uint32_t TakeSlot(std::vector<uint32_t>& Free, TItems& Items) {
  if (!Free.empty()) {
    const uint32_t I = Free.back();
    Free.pop_back();
    return I;
  }
  Items.emplace_back();
  return static_cast<uint32_t>(Items.size() - 1);
}

struct TStringHash {
  using is_transparent = void;
  size_t operator()(std::string_view S) const { return std::hash<std::string_view>{}(S); }
};

// Node numbers with this bit name cells of runs; the rest index the nodes.
constexpr uint32_t kRunBit = 0x80000000u;
// Runs are kept for formulas that read a few cells and rectangles; beyond
// that, with too many distinct offsets reading one column, or with a
// rectangle wider than a few hundred columns, cells stay plain nodes.
constexpr size_t kMaxPattern = 8;
constexpr size_t kMaxLanes = 32;
constexpr int32_t kMaxRuleCols = 256;

// Where a run cell's precedent lies: a cell or a rectangle at offsets from
// the cell, on its sheet; or one cell or rectangle that every cell of the
// run reads (an absolute reference filled down); or a running total, a
// rectangle whose columns lie at offsets and whose top (Down) or bottom (Up)
// row is fixed while the other row lies at an offset.
struct TOffset {
  enum TKind : uint8_t { Cell, FixedCell, Rect, FixedRect, Down, Up };
  TKind Kind = Cell;
  int32_t Dc = 0;
  int32_t Dr = 0;   // Down: the fixed top row
  int32_t Dc2 = 0;  // Rect: the offsets of the far corner
  int32_t Dr2 = 0;  // Up: the fixed bottom row
  uint64_t Fixed = kNoKey;  // FixedCell: the cell; FixedRect: its group
  bool operator==(const TOffset&) const = default;
};

// Whether the rule reads a rectangle that moves with the cell.
inline bool IsMovingRect(uint8_t Kind) { return Kind == TOffset::Rect || Kind == TOffset::Down || Kind == TOffset::Up; }

// The rows of the run cells whose rule-O rectangle meets rows First..Last;
// false when none does.
inline bool RectReaderRows(const TOffset& O, int32_t First, int32_t Last, int64_t& From, int64_t& To) {
  int64_t Lo = int64_t{First} - O.Dr2, Hi = int64_t{Last} - O.Dr;
  if (O.Kind == TOffset::Down) {
    if (Last < O.Dr) return false;
    Lo = int64_t{std::max(First, O.Dr)} - O.Dr2;
    Hi = MaxRows;
  } else if (O.Kind == TOffset::Up) {
    if (First > O.Dr2) return false;
    Lo = 1;
    Hi = int64_t{std::min(Last, O.Dr2)} - O.Dr;
  }
  From = std::max<int64_t>(1, Lo);
  To = std::min<int64_t>(MaxRows, Hi);
  return From <= To;
}

// Whether Pattern holds Rule; inline, as every look-up of a lane asks.
inline bool PatternHolds(const std::vector<TOffset>& Pattern, const TOffset& Rule) {
  for (const TOffset& O : Pattern)
    if (O.Dc == Rule.Dc && O.Dr == Rule.Dr && O.Kind == Rule.Kind && O.Dc2 == Rule.Dc2 && O.Dr2 == Rule.Dr2 &&
        O.Fixed == Rule.Fixed)
      return true;
  return false;
}

// Readers of a column: the offsets of one kind of run cell, the column of
// those run cells, and the number of runs that read so.
struct TLane {
  TOffset Offset;
  int32_t RunCol;
  uint32_t Runs;
};

uint64_t ColumnKey(int32_t Sheet, int32_t Col) { return (uint64_t(uint32_t(Sheet)) << 32) | uint32_t(Col); }

// A value for every node, plain nodes and run cells each in an array of
// their own.
struct TPerNode {
  std::vector<uint32_t> Plain, Run;

  uint32_t& operator[](uint32_t N) { return (N & kRunBit) != 0 ? Run[N & ~kRunBit] : Plain[N]; }
  uint32_t operator[](uint32_t N) const { return (N & kRunBit) != 0 ? Run[N & ~kRunBit] : Plain[N]; }
  uint32_t Get(uint32_t N, uint32_t Default) const {
    const std::vector<uint32_t>& V = (N & kRunBit) != 0 ? Run : Plain;
    const uint32_t I = N & ~kRunBit;
    return I < V.size() ? V[I] : Default;
  }
  void Fit(size_t PlainCount, size_t RunCount, uint32_t Fill) {
    if (Plain.size() < PlainCount) Plain.resize(PlainCount, Fill);
    if (Run.size() < RunCount) Run.resize(RunCount, Fill);
  }
  void FillAll(uint32_t Fill) {
    std::fill(Plain.begin(), Plain.end(), Fill);
    std::fill(Run.begin(), Run.end(), Fill);
  }
};

// P's rectangle normalised and cut to the sheet's limits; false when its
// sheet index is out of range or nothing of it lies on the sheet.
bool CutToSheet(const TFormulaRangePrecedent& P, TCellRange& R) {
  if (P.SheetIndex < 0 || P.SheetIndex > TFormulaDependencyGraph::MaxSheetIndex) return false;
  R = P.Range.Normalize();
  R.StartCol = std::max(R.StartCol, 1);
  R.StartRow = std::max(R.StartRow, 1);
  R.EndCol = std::min(R.EndCol, MaxColumns);
  R.EndRow = std::min(R.EndRow, MaxRows);
  return R.StartCol <= R.EndCol && R.StartRow <= R.EndRow;
}

}  // namespace

struct TFormulaDependencyGraph::TStore {
  struct TNode {
    TFormulaCellId Id = kNoKey;  // kNoKey while the slot is free
    uint64_t Seq = 0;            // of the last SetDependencies; 0 while the cell has no entry
    uint32_t Gen = 0;
    uint32_t PrecOffset = 0;
    uint32_t PointCount = 0;
    uint32_t GroupCount = 0;
    TLinkList Dependents;  // formula cells that read this very cell
  };

  struct TGroup {
    TSheetRange Where{};
    uint32_t Gen = 0;
    TLinkList Owners;  // formula cells that read the rectangle
    std::vector<uint32_t> Runs;  // runs whose every cell reads it
    bool Unused() const { return Owners.Live() == 0 && Runs.empty(); }
  };

  struct TRangeClass {
    uint8_t ColLevel = 0;
    uint8_t RowLevel = 0;
    TCellRange Bounds;  // covers every rectangle ever added; a quick miss
    TIdMap Tiles;       // tile -> bucket
    std::vector<TLinkList> Buckets;  // links to groups
    std::vector<uint32_t> FreeBuckets;
    uint32_t LiveBuckets = 0;
  };

  struct THit {
    uint64_t Seq;
    uint32_t Node;
  };

  TPagedVector<TNode> Nodes;
  std::vector<uint32_t> FreeNodes;
  TNodeIndex NodeOf;
  std::vector<uint32_t> Arena;
  size_t ArenaGarbage = 0;

  std::vector<TGroup> Groups;
  std::vector<uint32_t> FreeGroups;
  TGroupIndex GroupOf;
  // The classes of a sheet, with a rectangle over all of them: cells outside
  // it (the formulas beside the ranges they read) miss at once.
  struct TSheetClasses {
    TCellRange Bounds;
    std::vector<TRangeClass> Classes;
  };
  std::unordered_map<int32_t, TSheetClasses> Sheets;

  uint64_t Seq = 0;
  // Bumped by every change of precedents; the kept order holds while it stays.
  uint64_t Changes = 0;
  uint64_t KeptAt = ~uint64_t{0};
  TPerNode RankOf;                  // kNone outside the kept order
  std::vector<uint32_t> KeptNodes;  // by rank

  std::vector<std::string> ForeignKeys;
  std::unordered_map<std::string, uint64_t, TStringHash, std::equal_to<>> ForeignOf;

  // Runs: cells next to each other down a column whose formulas read cells
  // and rectangles at the same offsets (or the same fixed cells and
  // rectangles), set one after the other. Their precedents and their place
  // among the dependents of what they read follow from the run, so they hold
  // no links and need no node: a column read at an offset lists the offset
  // as a lane, a fixed cell lists the runs that read it, and a fixed
  // rectangle's group does. Run cell V (node kRunBit | V) is
  // row FirstRow + V - VBase; its sequence number is BaseSeq + V - VBase. A
  // cell leaving a run splits it. Cells that are read and formula cells that
  // are not in a run keep plain nodes; a run cell that others read directly
  // also has one, holding those links.
  struct TRun {
    int32_t Sheet = 0, Col = 0, FirstRow = 0, LastRow = -1;
    uint32_t VBase = 0;
    uint64_t BaseSeq = 0;
    std::vector<TOffset> Pattern;  // empty while the record is free
    uint32_t Length() const { return static_cast<uint32_t>(LastRow - FirstRow + 1); }
  };
  std::vector<TRun> Runs;
  std::vector<uint32_t> FreeRuns;
  size_t RunCells = 0;
  uint32_t RunSpace = 0;  // run cell numbers handed out
  std::unordered_map<uint64_t, std::map<int32_t, uint32_t>> RunsOfColumn;  // by first row
  std::map<uint32_t, uint32_t> RunOfBase;                                  // by VBase
  std::unordered_map<uint64_t, std::vector<TLane>> LanesOfColumn;         // by the column read
  std::unordered_map<TFormulaCellId, std::vector<uint32_t>> RunsReading;  // runs by fixed cell read
  size_t RectLanes = 0;  // lanes of rectangles at offsets, over all columns
  uint32_t OpenRun = kNone;     // the run the last SetDependencies made or grew
  uint32_t LastPlain = kNone;   // the node the last SetDependencies gave precedents
  bool RunCellsRead = false;    // whether a run cell may have a node of its own
  mutable uint32_t LastRun = kNone, PrevRun = kNone;
  // The last two columns looked up (a formula column and the column it
  // reads alternate), the latest first: its runs (nullptr for none) and the
  // rows of the last miss's gap between runs, where no look-up is needed.
  struct TColumnCache {
    uint64_t Key = kNoKey;
    const std::map<int32_t, uint32_t>* Runs = nullptr;
    int32_t GapFirst = 1, GapLast = 0;
  };
  mutable TColumnCache LastColumn, PrevColumn;
  mutable uint64_t LastLaneKey = kNoKey;
  mutable const std::vector<TLane>* LastLanes = nullptr;
  std::vector<TOffset> PatternScratch;

  // Scratch of the const walks.
  mutable std::vector<THit> Hits;
  mutable TPerNode Mark;
  mutable uint32_t Epoch = 0;
  mutable std::vector<uint32_t> GroupMark;
  mutable TPerNode KeyOfNode;  // kNone outside the keys being ordered
  mutable std::vector<uint32_t> GroupKeys;  // keys left inside each group while ordering
  mutable std::vector<uint32_t> GroupScratch;

  std::vector<TFormulaCellId> PointScratch;
  std::vector<TSheetRange> RangeScratch;

  auto NodeLinkIsLive() const {
    return [this](const TLink& L) { return Nodes[L.Index].Gen == L.Gen; };
  }
  auto GroupLinkIsLive() const {
    return [this](const TLink& L) { return Groups[L.Index].Gen == L.Gen; };
  }

  static TFormulaCellId PackId(int32_t Sheet, int32_t Col, int32_t Row) {
    return (uint64_t(uint32_t(Sheet)) << 34) | (uint64_t(uint32_t(Col - 1)) << 20) | uint64_t(uint32_t(Row - 1));
  }

  // --- runs --------------------------------------------------------------
  bool RunHolds(uint32_t Run, int32_t Sheet, int32_t Col, int32_t Row) const {
    const TRun& R = Runs[Run];
    return !R.Pattern.empty() && R.Sheet == Sheet && R.Col == Col && Row >= R.FirstRow && Row <= R.LastRow;
  }

  // The last two runs found are tried first: walks alternate between a
  // formula column and the columns its formulas read.
  uint32_t FindRun(int32_t Sheet, int32_t Col, int32_t Row) const {
    if (RunCells == 0) return kNone;
    if (LastRun != kNone && RunHolds(LastRun, Sheet, Col, Row)) return LastRun;
    if (PrevRun != kNone && RunHolds(PrevRun, Sheet, Col, Row)) {
      std::swap(LastRun, PrevRun);
      return LastRun;
    }
    return FindRunSlow(Sheet, Col, Row);
  }

  // The runs of a column by first row (nullptr for none), through the cache
  // of the last two columns looked up.
  const std::map<int32_t, uint32_t>* ColumnRuns(uint64_t Key) const {
    if (Key != LastColumn.Key) {
      std::swap(LastColumn, PrevColumn);
      if (Key != LastColumn.Key) {
        auto ColIt = RunsOfColumn.find(Key);
        LastColumn = TColumnCache{Key, ColIt == RunsOfColumn.end() ? nullptr : &ColIt->second, 1, 0};
      }
    }
    return LastColumn.Runs;
  }

  uint32_t FindRunSlow(int32_t Sheet, int32_t Col, int32_t Row) const {
    ColumnRuns(ColumnKey(Sheet, Col));
    TColumnCache& Cache = LastColumn;
    if (Cache.Runs == nullptr || (Row >= Cache.GapFirst && Row <= Cache.GapLast)) return kNone;
    auto It = Cache.Runs->upper_bound(Row);
    const int32_t GapLast = It == Cache.Runs->end() ? std::numeric_limits<int32_t>::max() : It->first - 1;
    if (It == Cache.Runs->begin()) {
      Cache.GapFirst = 1;
      Cache.GapLast = GapLast;
      return kNone;
    }
    --It;
    if (Runs[It->second].LastRow < Row) {
      Cache.GapFirst = Runs[It->second].LastRow + 1;
      Cache.GapLast = GapLast;
      return kNone;
    }
    PrevRun = LastRun;
    LastRun = It->second;
    return It->second;
  }

  uint32_t RunCellOf(TFormulaCellId Id) const {
    if (RunCells == 0 || (Id & kForeignBit) != 0) return kNone;
    const int32_t Row = CellIdRow(Id);
    const uint32_t R = FindRun(CellIdSheet(Id), CellIdCol(Id), Row);
    return R == kNone ? kNone : kRunBit | (Runs[R].VBase + uint32_t(Row - Runs[R].FirstRow));
  }

  // The node of Cell as a formula cell (its own node or its run cell), else
  // the node that only holds its readers, else kNone.
  uint32_t FindNode(TFormulaCellId Cell) const {
    const uint32_t R = RunCellOf(Cell);
    return R != kNone ? R : NodeOf.Find(Cell);
  }

  const TRun& RunOfCell(uint32_t N) const {
    const uint32_t V = N & ~kRunBit;
    if (LastRun != kNone) {
      const TRun& R = Runs[LastRun];
      if (V - R.VBase < R.Length() && !R.Pattern.empty()) return R;
    }
    return RunOfCellSlow(V);
  }

  [[gnu::noinline]] const TRun& RunOfCellSlow(uint32_t V) const {
    LastRun = std::prev(RunOfBase.upper_bound(V))->second;
    return Runs[LastRun];
  }

  int32_t RunCellRow(const TRun& R, uint32_t N) const { return R.FirstRow + int32_t((N & ~kRunBit) - R.VBase); }

  TFormulaCellId IdOf(uint32_t N) const {
    if ((N & kRunBit) == 0) return Nodes[N].Id;
    const TRun& R = RunOfCell(N);
    return PackId(R.Sheet, R.Col, RunCellRow(R, N));
  }

  uint64_t SeqOf(uint32_t N) const {
    if ((N & kRunBit) == 0) return Nodes[N].Seq;
    const TRun& R = RunOfCell(N);
    return R.BaseSeq + ((N & ~kRunBit) - R.VBase);
  }

  // The links of the formula cells that read N's cell directly; null when none.
  const TLinkList* DirectOf(uint32_t N) const {
    if (N == kNone) return nullptr;
    if ((N & kRunBit) == 0) return &Nodes[N].Dependents;
    if (!RunCellsRead) return nullptr;
    const uint32_t P = NodeOf.Find(IdOf(N));
    return P == kNone ? nullptr : &Nodes[P].Dependents;
  }

  const std::vector<TLane>* LanesOf(int32_t Sheet, int32_t Col) const {
    const uint64_t Key = ColumnKey(Sheet, Col);
    if (Key == LastLaneKey) return LastLanes;
    auto It = LanesOfColumn.find(Key);
    LastLaneKey = Key;
    LastLanes = It == LanesOfColumn.end() ? nullptr : &It->second;
    return LastLanes;
  }

  // Whether any run reads a cell other than through a fixed rectangle.
  bool RunsReadCells() const { return RunCells != 0 && (!LanesOfColumn.empty() || !RunsReading.empty()); }

  // Visit(seq, node) for the cells of the runs down column Col of the sheet
  // whose rows lie in First..Last and whose pattern holds Rule.
  template <class TVisit>
  void ForEachRunCellIn(int32_t Sheet, int32_t Col, int32_t First, int32_t Last, const TOffset& Rule,
                        TVisit Visit) const {
    auto VisitRun = [&](uint32_t R) {
      const TRun& Run = Runs[R];
      if (!PatternHolds(Run.Pattern, Rule)) return;
      const int32_t From = std::max(First, Run.FirstRow), To = std::min(Last, Run.LastRow);
      for (int32_t Row = From; Row <= To; ++Row) {
        const uint32_t Pos = uint32_t(Row - Run.FirstRow);
        Visit(Run.BaseSeq + Pos, kRunBit | (Run.VBase + Pos));
      }
    };
    if (LastRun != kNone) {
      const TRun& R = Runs[LastRun];
      if (!R.Pattern.empty() && R.Sheet == Sheet && R.Col == Col && R.FirstRow <= First && Last <= R.LastRow) {
        VisitRun(LastRun);
        return;
      }
    }
    const std::map<int32_t, uint32_t>* Column = ColumnRuns(ColumnKey(Sheet, Col));
    if (Column == nullptr) return;
    auto It = Column->upper_bound(First);
    if (It != Column->begin() && Runs[std::prev(It)->second].LastRow >= First) --It;
    for (; It != Column->end() && It->first <= Last; ++It) VisitRun(It->second);
  }

  // Visit(seq, node) for every run cell that reads Cell as a single cell or
  // inside a rectangle at offsets from it (Which: both, or only one of the
  // two). Run cells that read Cell inside a fixed rectangle are found
  // through its group.
  enum TWhich { kCellsAndRects, kRectsOnly, kCellsOnly };
  template <TWhich Which = kCellsAndRects, class TVisit>
  void ForEachRunReader(TFormulaCellId Cell, TVisit Visit) const {
    if (!RunsReadCells() || (Cell & kForeignBit) != 0) return;
    if (Which != kRectsOnly && !RunsReading.empty())
      if (auto It = RunsReading.find(Cell); It != RunsReading.end())
        for (uint32_t R : It->second) {
          const TRun& Run = Runs[R];
          for (uint32_t Pos = 0; Pos < Run.Length(); ++Pos) Visit(Run.BaseSeq + Pos, kRunBit | (Run.VBase + Pos));
        }
    const int32_t Sheet = CellIdSheet(Cell), Col = CellIdCol(Cell), Row = CellIdRow(Cell);
    const std::vector<TLane>* Lanes = LanesOf(Sheet, Col);
    if (Lanes == nullptr) return;
    for (const TLane& L : *Lanes) {
      if (IsMovingRect(L.Offset.Kind)) {
        if (Which == kCellsOnly) continue;
        int64_t First = 0, Last = 0;
        if (RectReaderRows(L.Offset, Row, Row, First, Last))
          ForEachRunCellIn(Sheet, L.RunCol, int32_t(First), int32_t(Last), L.Offset, Visit);
        continue;
      }
      if (Which == kRectsOnly) continue;
      const int64_t ReaderCol = int64_t{Col} - L.Offset.Dc, ReaderRow = int64_t{Row} - L.Offset.Dr;
      if (ReaderCol < 1 || ReaderCol > MaxColumns || ReaderRow < 1 || ReaderRow > MaxRows) continue;
      const uint32_t R = FindRun(Sheet, int32_t(ReaderCol), int32_t(ReaderRow));
      if (R == kNone) continue;
      const TRun& Run = Runs[R];
      if (!PatternHolds(Run.Pattern, L.Offset)) continue;
      const uint32_t Pos = uint32_t(ReaderRow - Run.FirstRow);
      Visit(Run.BaseSeq + Pos, kRunBit | (Run.VBase + Pos));
    }
  }

  // Visit(seq, node) for every formula cell that reads group G's rectangle.
  template <class TVisit>
  void ForEachGroupReader(uint32_t G, TVisit Visit) const {
    for (const TLink& OL : Groups[G].Owners) {
      const TNode& Owner = Nodes[OL.Index];
      if (Owner.Gen == OL.Gen) Visit(Owner.Seq, OL.Index);
    }
    for (uint32_t R : Groups[G].Runs) {
      const TRun& Run = Runs[R];
      for (uint32_t Pos = 0; Pos < Run.Length(); ++Pos) Visit(Run.BaseSeq + Pos, kRunBit | (Run.VBase + Pos));
    }
  }

  // Visit(column key) for each column that rule O of a run in column Col reads cell by cell.
  template <class TVisit>
  static void ForEachLaneColumn(const TOffset& O, int32_t Sheet, int32_t Col, TVisit Visit) {
    if (O.Kind == TOffset::Cell) Visit(ColumnKey(Sheet, Col + O.Dc));
    else if (IsMovingRect(O.Kind))
      for (int32_t C = Col + O.Dc; C <= Col + O.Dc2; ++C) Visit(ColumnKey(Sheet, C));
  }

  void AddLanes(uint32_t Run) {
    const TRun& R = Runs[Run];
    LastLaneKey = kNoKey;
    for (const TOffset& O : R.Pattern) {
      if (O.Kind == TOffset::FixedCell) RunsReading[O.Fixed].push_back(Run);
      else if (O.Kind == TOffset::FixedRect) Groups[O.Fixed].Runs.push_back(Run);
      ForEachLaneColumn(O, R.Sheet, R.Col, [&](uint64_t Key) {
        std::vector<TLane>& Lanes = LanesOfColumn[Key];
        auto It = std::find_if(Lanes.begin(), Lanes.end(),
                               [&](const TLane& L) { return L.Offset == O && L.RunCol == R.Col; });
        if (It != Lanes.end()) {
          ++It->Runs;
          return;
        }
        Lanes.push_back(TLane{O, R.Col, 1});
        if (IsMovingRect(O.Kind)) ++RectLanes;
      });
    }
  }

  void DropLanes(uint32_t Run) {
    const TRun& R = Runs[Run];
    LastLaneKey = kNoKey;
    for (const TOffset& O : R.Pattern) {
      if (O.Kind == TOffset::FixedCell) {
        auto It = RunsReading.find(O.Fixed);
        std::erase(It->second, Run);
        if (It->second.empty()) RunsReading.erase(It);
      } else if (O.Kind == TOffset::FixedRect) {
        const auto G = static_cast<uint32_t>(O.Fixed);
        std::erase(Groups[G].Runs, Run);
        if (Groups[G].Unused()) FreeGroup(G);
      }
      ForEachLaneColumn(O, R.Sheet, R.Col, [&](uint64_t Key) {
        auto ColIt = LanesOfColumn.find(Key);
        std::vector<TLane>& Lanes = ColIt->second;
        auto It = std::find_if(Lanes.begin(), Lanes.end(),
                               [&](const TLane& L) { return L.Offset == O && L.RunCol == R.Col; });
        if (--It->Runs != 0) return;
        Lanes.erase(It);
        if (IsMovingRect(O.Kind)) --RectLanes;
        if (Lanes.empty()) LanesOfColumn.erase(ColIt);
      });
    }
  }

  // False when a column the pattern reads already has too many lanes.
  bool LanesAllow(int32_t Sheet, int32_t Col, const std::vector<TOffset>& Pattern) const {
    bool Allow = true;
    for (const TOffset& O : Pattern)
      ForEachLaneColumn(O, Sheet, Col, [&](uint64_t Key) {
        auto It = LanesOfColumn.find(Key);
        if (It == LanesOfColumn.end() || It->second.size() < kMaxLanes) return;
        if (std::none_of(It->second.begin(), It->second.end(),
                         [&](const TLane& L) { return L.Offset == O && L.RunCol == Col; }))
          Allow = false;
      });
    return Allow;
  }

  uint32_t NewRun(TRun Fresh) {
    const uint32_t R = TakeSlot(FreeRuns, Runs);
    Runs[R] = std::move(Fresh);
    const TRun& Run = Runs[R];
    RunsOfColumn[ColumnKey(Run.Sheet, Run.Col)].emplace(Run.FirstRow, R);
    LastColumn = PrevColumn = TColumnCache{};
    RunOfBase.emplace(Run.VBase, R);
    AddLanes(R);
    RunCells += Run.Length();
    return R;
  }

  void DeleteRun(uint32_t R) {
    TRun& Run = Runs[R];
    DropLanes(R);
    auto ColIt = RunsOfColumn.find(ColumnKey(Run.Sheet, Run.Col));
    ColIt->second.erase(Run.FirstRow);
    if (ColIt->second.empty()) RunsOfColumn.erase(ColIt);
    LastColumn = PrevColumn = TColumnCache{};
    RunOfBase.erase(Run.VBase);
    RunCells -= Run.Length();
    std::vector<TOffset>().swap(Run.Pattern);
    FreeRuns.push_back(R);
    if (LastRun == R) LastRun = kNone;
    if (PrevRun == R) PrevRun = kNone;
    if (OpenRun == R) OpenRun = kNone;
  }

  // Takes Cell out of its run, splitting the run; false when it is in none.
  bool LeaveRun(TFormulaCellId Cell) {
    if (RunCells == 0 || (Cell & kForeignBit) != 0) return false;
    const int32_t Row = CellIdRow(Cell);
    const uint32_t R = FindRun(CellIdSheet(Cell), CellIdCol(Cell), Row);
    if (R == kNone) return false;
    OpenRun = kNone;
    TRun& Run = Runs[R];
    if (Run.Length() == 1) {
      DeleteRun(R);
      return true;
    }
    if (Row == Run.FirstRow) {
      std::map<int32_t, uint32_t>& Column = RunsOfColumn[ColumnKey(Run.Sheet, Run.Col)];
      Column.erase(Row);
      Column.emplace(Row + 1, R);
      RunOfBase.erase(Run.VBase);
      RunOfBase.emplace(Run.VBase + 1, R);
      ++Run.VBase;
      ++Run.FirstRow;
      ++Run.BaseSeq;
      --RunCells;
    } else if (Row == Run.LastRow) {
      --Run.LastRow;
      --RunCells;
    } else {
      const uint32_t Pos = uint32_t(Row - Run.FirstRow) + 1;
      TRun Upper{Run.Sheet, Run.Col, Row + 1, Run.LastRow, Run.VBase + Pos, Run.BaseSeq + Pos, Run.Pattern};
      RunCells -= Run.Length() - Pos + 1;
      Run.LastRow = Row - 1;
      NewRun(std::move(Upper));
    }
    return true;
  }

  void ResetKept() {
    for (uint32_t N : KeptNodes)
      if (RankOf.Get(N, kNone) != kNone) RankOf[N] = kNone;
    KeptNodes.clear();
    KeptAt = ~uint64_t{0};
  }

  // Numbers the run cells afresh once most numbers handed out are gone.
  void PackRunSpace() {
    ResetKept();
    std::map<uint32_t, uint32_t> Fresh;
    uint32_t Next = 0;
    for (const auto& [Base, R] : RunOfBase) {
      Runs[R].VBase = Next;
      Fresh.emplace_hint(Fresh.end(), Next, R);
      Next += Runs[R].Length();
    }
    RunOfBase.swap(Fresh);
    RunSpace = Next;
    for (TPerNode* Values : {&RankOf, &Mark, &KeyOfNode}) std::vector<uint32_t>().swap(Values->Run);
  }

  // Whether the cell at Sheet, Col, Row reading P fits Rule.
  static bool Fits(const TOffset& Rule, TFormulaCellId P, int32_t Sheet, int32_t Col, int32_t Row) {
    if (Rule.Kind == TOffset::FixedCell) return P == Rule.Fixed;
    return Rule.Kind == TOffset::Cell && (P & kForeignBit) == 0 && CellIdSheet(P) == Sheet &&
           CellIdCol(P) - Col == Rule.Dc && CellIdRow(P) - Row == Rule.Dr;
  }

  bool FitsRect(const TOffset& Rule, const TSheetRange& P, int32_t Sheet, int32_t Col, int32_t Row) const {
    if (Rule.Kind == TOffset::FixedRect) return Groups[Rule.Fixed].Where == P;
    if (!IsMovingRect(Rule.Kind) || P.Sheet != Sheet || P.Range.StartCol - Col != Rule.Dc ||
        P.Range.EndCol - Col != Rule.Dc2)
      return false;
    const int32_t Top = Rule.Kind == TOffset::Down ? Rule.Dr : Row + Rule.Dr;
    const int32_t Bottom = Rule.Kind == TOffset::Up ? Rule.Dr2 : Row + Rule.Dr2;
    return P.Range.StartRow == Top && P.Range.EndRow == Bottom;
  }

  // Puts Cell, which reads the single cells Points and the rectangles
  // Ranges, into a run: the open one grows, or the formula set just before,
  // one row up and reading at the same offsets or the same cells and
  // rectangles, starts one with it. False when neither fits.
  bool TryRun(TFormulaCellId Cell, std::span<const TFormulaCellId> Points, std::span<const TSheetRange> Ranges) {
    const size_t Count = Points.size() + Ranges.size();
    if ((Cell & kForeignBit) != 0 || Count == 0 || Count > kMaxPattern || RunSpace >= kRunBit - 2) return false;
    const int32_t Sheet = CellIdSheet(Cell), Col = CellIdCol(Cell), Row = CellIdRow(Cell);
    if (OpenRun != kNone) {
      TRun& R = Runs[OpenRun];
      bool Grows = R.Sheet == Sheet && R.Col == Col && R.LastRow + 1 == Row && R.VBase + R.Length() == RunSpace &&
                   R.BaseSeq + R.Length() == Seq + 1 && R.Pattern.size() == Count;
      for (size_t K = 0; Grows && K < Points.size(); ++K) Grows = Fits(R.Pattern[K], Points[K], Sheet, Col, Row);
      for (size_t K = 0; Grows && K < Ranges.size(); ++K)
        Grows = FitsRect(R.Pattern[Points.size() + K], Ranges[K], Sheet, Col, Row);
      if (Grows) {
        ++R.LastRow;
        // The row joins the run: a gap that began at it begins one row further down.
        for (TColumnCache& Cache : {std::ref(LastColumn), std::ref(PrevColumn)})
          if (Cache.Key == ColumnKey(Sheet, Col) && Cache.GapFirst == R.LastRow) ++Cache.GapFirst;
        ++RunSpace;
        ++RunCells;
        ++Seq;
        return true;
      }
    }
    if (LastPlain == kNone || Row == 1) return false;
    const TNode& Prev = Nodes[LastPlain];
    if (Prev.Seq == 0 || Prev.Seq != Seq || Prev.Id != Cell - 1 || Prev.GroupCount != Ranges.size() ||
        Prev.PointCount != Points.size())
      return false;
    // A cell or rectangle both read is a fixed one; others must lie at the same offsets.
    PatternScratch.clear();
    for (uint32_t K = 0; K < Prev.PointCount; ++K) {
      const TFormulaCellId P = Nodes[Arena[Prev.PrecOffset + K]].Id, Q = Points[K];
      if (((P | Q) & kForeignBit) != 0) return false;
      TOffset Rule;
      if (P == Q) Rule = TOffset{TOffset::FixedCell, 0, 0, 0, 0, P};
      else if (CellIdSheet(Q) != Sheet) return false;
      else Rule = TOffset{TOffset::Cell, CellIdCol(Q) - Col, CellIdRow(Q) - Row};
      if (!Fits(Rule, P, Sheet, Col, Row - 1)) return false;
      PatternScratch.push_back(Rule);
    }
    for (uint32_t K = 0; K < Prev.GroupCount; ++K) {
      const uint32_t G = Arena[Prev.PrecOffset + Prev.PointCount + K];
      const TSheetRange& P = Groups[G].Where;
      const TCellRange& Q = Ranges[K].Range;
      TOffset Rule;
      if (P == Ranges[K]) Rule = TOffset{TOffset::FixedRect, 0, 0, 0, 0, G};
      else if (Ranges[K].Sheet != Sheet || Q.EndCol - Q.StartCol >= kMaxRuleCols) return false;
      else {
        // At offsets, or a running total: the top or the bottom row stays.
        Rule = TOffset{TOffset::Rect, Q.StartCol - Col, Q.StartRow - Row, Q.EndCol - Col, Q.EndRow - Row};
        if (P.Range.StartRow == Q.StartRow) Rule.Kind = TOffset::Down, Rule.Dr = Q.StartRow;
        else if (P.Range.EndRow == Q.EndRow) Rule.Kind = TOffset::Up, Rule.Dr2 = Q.EndRow;
      }
      if (!FitsRect(Rule, P, Sheet, Col, Row - 1)) return false;
      PatternScratch.push_back(Rule);
    }
    if (!LanesAllow(Sheet, Col, PatternScratch)) return false;
    if (RunSpace - RunCells > RunCells + 65536) PackRunSpace();
    const uint32_t PrevNode = LastPlain;
    const uint64_t PrevSeq = Prev.Seq;
    LastPlain = kNone;
    // The run reads the fixed rectangles before the cell above lets go of them.
    OpenRun = NewRun(TRun{Sheet, Col, Row - 1, Row, RunSpace, PrevSeq, PatternScratch});
    RunSpace += 2;
    ClearEntry(PrevNode);
    MaybeFreeNode(PrevNode);
    if (Nodes[PrevNode].Id != kNoKey) RunCellsRead = true;
    ++Seq;
    return true;
  }

  // --- nodes -------------------------------------------------------------
  uint32_t AllocateNode(TFormulaCellId Id) {
    const uint32_t N = TakeSlot(FreeNodes, Nodes);
    Nodes[N].Id = Id;
    return N;
  }

  uint32_t FindOrNewNode(TFormulaCellId Id) {
    uint32_t& N = NodeOf.FindOrAdd(Id);
    if (N != kNone) return N;
    if (RunCellOf(Id) != kNone) RunCellsRead = true;
    N = AllocateNode(Id);
    return N;
  }

  void MaybeFreeNode(uint32_t N) {
    TNode& Node = Nodes[N];
    if (Node.Id == kNoKey || Node.Seq != 0 || Node.Dependents.Live() != 0) return;
    NodeOf.Erase(Node.Id);
    Node.Id = kNoKey;
    Node.Dependents.Release();
    FreeNodes.push_back(N);
  }

  // Forgets the precedents of node N; N itself stays.
  void ClearEntry(uint32_t N) {
    TNode& Node = Nodes[N];
    if (Node.Seq == 0) return;
    Node.Seq = 0;
    ++Node.Gen;  // every link from N dies here
    const uint32_t* Prec = Arena.data() + Node.PrecOffset;
    const uint32_t PointCount = Node.PointCount, GroupCount = Node.GroupCount;
    ArenaGarbage += PointCount + GroupCount;
    Node.PointCount = Node.GroupCount = 0;
    for (uint32_t K = 0; K < PointCount; ++K) {
      const uint32_t P = Prec[K];
      Nodes[P].Dependents.MarkDead(NodeLinkIsLive());
      if (P != N) MaybeFreeNode(P);
    }
    for (uint32_t K = 0; K < GroupCount; ++K) {
      const uint32_t G = Prec[PointCount + K];
      Groups[G].Owners.MarkDead(NodeLinkIsLive());
      if (Groups[G].Unused()) FreeGroup(G);
    }
    if (Nodes[N].Gen == 0) ForgetAllLinksTo(N);
  }

  // After a generation wrapped: links made in an earlier round of the counter
  // must not come back to life, so every link to the node goes (all are dead).
  void ForgetAllLinksTo(uint32_t N) {
    auto Keep = [this, N](const TLink& L) { return L.Index != N && Nodes[L.Index].Gen == L.Gen; };
    for (size_t I = 0; I < Nodes.size(); ++I) Nodes[I].Dependents.Compact(Keep);
    for (TGroup& Group : Groups) Group.Owners.Compact(Keep);
  }

  void MaybeCompactArena() {
    if (ArenaGarbage < 4096 || ArenaGarbage * 2 < Arena.size()) return;
    std::vector<uint32_t> Fresh;
    Fresh.reserve(Arena.size() - ArenaGarbage);
    for (size_t I = 0; I < Nodes.size(); ++I) {
      TNode& Node = Nodes[I];
      if (Node.Seq == 0) continue;
      const uint32_t Count = Node.PointCount + Node.GroupCount;
      const uint32_t Offset = static_cast<uint32_t>(Fresh.size());
      Fresh.insert(Fresh.end(), Arena.begin() + Node.PrecOffset, Arena.begin() + Node.PrecOffset + Count);
      Node.PrecOffset = Offset;
    }
    Arena.swap(Fresh);
    ArenaGarbage = 0;
  }

  // --- range groups and the spatial index --------------------------------
  TRangeClass* FindClass(std::vector<TRangeClass>& Classes, uint8_t ColLevel, uint8_t RowLevel) {
    for (TRangeClass& C : Classes)
      if (C.ColLevel == ColLevel && C.RowLevel == RowLevel) return &C;
    return nullptr;
  }

  template <class TVisit>
  static void ForEachTile(const TCellRange& R, uint8_t ColLevel, uint8_t RowLevel, TVisit Visit) {
    for (uint32_t TC = uint32_t(R.StartCol - 1) >> ColLevel; TC <= uint32_t(R.EndCol - 1) >> ColLevel; ++TC)
      for (uint32_t TR = uint32_t(R.StartRow - 1) >> RowLevel; TR <= uint32_t(R.EndRow - 1) >> RowLevel; ++TR)
        Visit(TileKey(TC, TR));
  }

  uint32_t FindOrNewGroup(const TSheetRange& Where) {
    auto WhereOf = [this](uint32_t Group) -> const TSheetRange& { return Groups[Group].Where; };
    uint32_t& Slot = GroupOf.FindOrAdd(Where, WhereOf);
    if (Slot != kNone) return Slot;
    const uint32_t G = TakeSlot(FreeGroups, Groups);
    TGroup& Group = Groups[G];
    Group.Where = Where;
    Slot = G;

    const TCellRange& R = Where.Range;
    const uint8_t ColLevel = SizeLevel(R.EndCol - R.StartCol + 1);
    const uint8_t RowLevel = SizeLevel(R.EndRow - R.StartRow + 1);
    TSheetClasses& OnSheet = Sheets[Where.Sheet];
    std::vector<TRangeClass>& Classes = OnSheet.Classes;
    OnSheet.Bounds = Classes.empty() ? R
                                     : TCellRange{std::min(OnSheet.Bounds.StartCol, R.StartCol),
                                                  std::min(OnSheet.Bounds.StartRow, R.StartRow),
                                                  std::max(OnSheet.Bounds.EndCol, R.EndCol),
                                                  std::max(OnSheet.Bounds.EndRow, R.EndRow)};
    TRangeClass* Class = FindClass(Classes, ColLevel, RowLevel);
    if (Class == nullptr) {
      Class = &Classes.emplace_back();
      Class->ColLevel = ColLevel;
      Class->RowLevel = RowLevel;
      Class->Bounds = R;
    }
    Class->Bounds = TCellRange{std::min(Class->Bounds.StartCol, R.StartCol), std::min(Class->Bounds.StartRow, R.StartRow),
                               std::max(Class->Bounds.EndCol, R.EndCol), std::max(Class->Bounds.EndRow, R.EndRow)};
    const TLink Link{G, Group.Gen};
    ForEachTile(R, ColLevel, RowLevel, [&](uint64_t Tile) {
      uint32_t B = Class->Tiles.Find(Tile);
      if (B == kNone) {
        if (!Class->FreeBuckets.empty()) {
          B = Class->FreeBuckets.back();
          Class->FreeBuckets.pop_back();
        } else {
          B = static_cast<uint32_t>(Class->Buckets.size());
          Class->Buckets.emplace_back();
        }
        Class->Tiles.Insert(Tile, B);
        ++Class->LiveBuckets;
      }
      Class->Buckets[B].Push(Link);
    });
    return G;
  }

  void FreeGroup(uint32_t G) {
    TGroup& Group = Groups[G];
    const TSheetRange Where = Group.Where;
    GroupOf.Erase(Where, [this](uint32_t Group) -> const TSheetRange& { return Groups[Group].Where; });
    Group.Owners.Release();
    ++Group.Gen;  // its bucket links die
    FreeGroups.push_back(G);

    auto SheetIt = Sheets.find(Where.Sheet);
    std::vector<TRangeClass>& Classes = SheetIt->second.Classes;
    const TCellRange& R = Where.Range;
    const uint8_t ColLevel = SizeLevel(R.EndCol - R.StartCol + 1);
    const uint8_t RowLevel = SizeLevel(R.EndRow - R.StartRow + 1);
    TRangeClass* Class = FindClass(Classes, ColLevel, RowLevel);
    ForEachTile(R, ColLevel, RowLevel, [&](uint64_t Tile) {
      const uint32_t B = Class->Tiles.Find(Tile);
      TLinkList& Bucket = Class->Buckets[B];
      Bucket.MarkDead(GroupLinkIsLive());
      if (Bucket.Size() == 0) {
        Bucket.Release();
        Class->Tiles.Erase(Tile);
        Class->FreeBuckets.push_back(B);
        --Class->LiveBuckets;
      }
    });
    if (Groups[G].Gen == 0) {
      // The generation wrapped: drop every link to this slot (all are dead).
      auto Keep = [this, G](const TLink& L) { return L.Index != G && Groups[L.Index].Gen == L.Gen; };
      for (auto& [Sheet, OnSheet] : Sheets)
        for (TRangeClass& C : OnSheet.Classes)
          for (TLinkList& Bucket : C.Buckets) Bucket.Compact(Keep);
    }
    if (Class->LiveBuckets == 0) {
      if (Class != &Classes.back()) *Class = std::move(Classes.back());
      Classes.pop_back();
      if (Classes.empty()) Sheets.erase(SheetIt);
    }
  }

  // Appends the live groups whose rectangle holds Cell.
  void FindGroups(TFormulaCellId Cell, std::vector<uint32_t>& Out) const {
    if ((Cell & kForeignBit) != 0 || Sheets.empty()) return;
    auto SheetIt = Sheets.find(CellIdSheet(Cell));
    if (SheetIt == Sheets.end()) return;
    const int32_t Col = CellIdCol(Cell), Row = CellIdRow(Cell);
    if (!RangeHolds(SheetIt->second.Bounds, Col, Row)) return;
    for (const TRangeClass& Class : SheetIt->second.Classes) {
      if (!RangeHolds(Class.Bounds, Col, Row)) continue;
      const uint64_t Tile = TileKey(uint32_t(Col - 1) >> Class.ColLevel, uint32_t(Row - 1) >> Class.RowLevel);
      const uint32_t B = Class.Tiles.Find(Tile);
      if (B == kNone) continue;
      for (const TLink& GL : Class.Buckets[B]) {
        const TGroup& Group = Groups[GL.Index];
        if (Group.Gen == GL.Gen && RangeHolds(Group.Where.Range, Col, Row)) Out.push_back(GL.Index);
      }
    }
  }

  // Hits := the live owners of the groups and the run cells that read Cell
  // (kNoKey: none), by sequence; an owner of several of the groups comes
  // once per group, next to itself.
  void CollectOwners(std::span<const uint32_t> GroupList, TFormulaCellId Cell) const {
    Hits.clear();
    // The owners of a group come by sequence, and so do the cells of a run.
    size_t Sources = 0;
    auto Hit = [&](uint64_t Seq, uint32_t N) { Hits.push_back(THit{Seq, N}); };
    for (uint32_t G : GroupList) {
      Sources += (Groups[G].Owners.Size() != 0 ? 1 : 0) + Groups[G].Runs.size();
      ForEachGroupReader(G, Hit);
    }
    const bool Sorted = Sources <= 1;
    const size_t FromGroups = Hits.size();
    if (Cell != kNoKey && RunsReadCells()) ForEachRunReader(Cell, Hit);
    auto BySeq = [](const THit& A, const THit& B) { return A.Seq < B.Seq; };
    if ((!Sorted || Hits.size() > FromGroups) && !std::is_sorted(Hits.begin(), Hits.end(), BySeq))
      std::sort(Hits.begin(), Hits.end(), BySeq);
  }

  // Merges the live direct dependents of node N (kNone: none) with Hits by
  // sequence and calls Emit(node, times) once per formula cell, where times
  // counts its direct link and the groups it was found through.
  template <class TEmit>
  void MergeWithHits(uint32_t N, TEmit Emit) const {
    const TLink* D = nullptr;
    const TLink* DEnd = nullptr;
    if (const TLinkList* Direct = DirectOf(N)) {
      D = Direct->begin();
      DEnd = Direct->end();
    }
    auto SkipDead = [&] {
      while (D != DEnd && Nodes[D->Index].Gen != D->Gen) ++D;
    };
    SkipDead();
    size_t H = 0;
    uint32_t Pending = kNone, Times = 0;
    uint64_t PendingSeq = 0;
    while (D != DEnd || H < Hits.size()) {
      uint32_t Node;
      uint64_t Seq;
      if (H == Hits.size() || (D != DEnd && Nodes[D->Index].Seq <= Hits[H].Seq)) {
        Node = D->Index;
        Seq = Nodes[Node].Seq;
        ++D;
        SkipDead();
      } else {
        Node = Hits[H].Node;
        Seq = Hits[H].Seq;
        ++H;
      }
      if (Pending != kNone && Seq == PendingSeq) {
        ++Times;
        continue;
      }
      if (Pending != kNone) Emit(Pending, Times);
      Pending = Node;
      PendingSeq = Seq;
      Times = 1;
    }
    if (Pending != kNone) Emit(Pending, Times);
  }

  // Appends the nodes of the formula cells that read Cell (node N, or kNone),
  // in the order their precedents were last set, each once.
  void AppendDependents(TFormulaCellId Cell, uint32_t N, std::vector<uint32_t>& Out) const {
    GroupScratch.clear();
    FindGroups(Cell, GroupScratch);
    CollectOwners(GroupScratch, Cell);
    MergeWithHits(N, [&](uint32_t Node, uint32_t) { Out.push_back(Node); });
  }

  void NextEpoch() const {
    Mark.Fit(Nodes.size(), RunSpace, 0);
    if (GroupMark.size() < Groups.size()) GroupMark.resize(Groups.size(), 0);
    if (++Epoch == 0) {
      Mark.FillAll(0);
      std::fill(GroupMark.begin(), GroupMark.end(), 0);
      Epoch = 1;
    }
  }

  // Breadth first from Cell; appends the nodes reached, Cell's own excluded.
  // A group's owners are all reached the first time the walk meets the group,
  // so later meetings skip it.
  void CollectTransitive(TFormulaCellId Cell, std::vector<uint32_t>& Out) const {
    const uint32_t Start = FindNode(Cell);
    NextEpoch();
    if (Start != kNone) Mark[Start] = Epoch;
    size_t Head = Out.size();
    auto Visit = [&](TFormulaCellId Id, uint32_t N) {
      GroupScratch.clear();
      FindGroups(Id, GroupScratch);
      std::erase_if(GroupScratch, [&](uint32_t G) { return std::exchange(GroupMark[G], Epoch) == Epoch; });
      CollectOwners(GroupScratch, Id);
      MergeWithHits(N, [&](uint32_t D, uint32_t) {
        if (Mark[D] == Epoch) return;
        Mark[D] = Epoch;
        Out.push_back(D);
      });
    };
    Visit(Cell, Start);
    while (Head < Out.size()) {
      const uint32_t N = Out[Head++];
      Visit(IdOf(N), N);
    }
  }

  // The live groups on the sheet whose rectangle meets R, each once (marked
  // with the current epoch).
  void FindGroupsMeeting(int32_t Sheet, const TCellRange& R, std::vector<uint32_t>& Out) const {
    auto SheetIt = Sheets.find(Sheet);
    if (SheetIt == Sheets.end()) return;
    auto Meets = [](const TCellRange& A, const TCellRange& B) {
      return A.StartCol <= B.EndCol && B.StartCol <= A.EndCol && A.StartRow <= B.EndRow && B.StartRow <= A.EndRow;
    };
    if (!Meets(SheetIt->second.Bounds, R)) return;
    for (const TRangeClass& Class : SheetIt->second.Classes) {
      if (!Meets(Class.Bounds, R)) continue;
      const TCellRange Cut{std::max(R.StartCol, Class.Bounds.StartCol), std::max(R.StartRow, Class.Bounds.StartRow),
                           std::min(R.EndCol, Class.Bounds.EndCol), std::min(R.EndRow, Class.Bounds.EndRow)};
      ForEachTile(Cut, Class.ColLevel, Class.RowLevel, [&](uint64_t Tile) {
        const uint32_t B = Class.Tiles.Find(Tile);
        if (B == kNone) return;
        for (const TLink& GL : Class.Buckets[B]) {
          const TGroup& Group = Groups[GL.Index];
          if (Group.Gen != GL.Gen || GroupMark[GL.Index] == Epoch || !Meets(Group.Where.Range, R)) continue;
          GroupMark[GL.Index] = Epoch;
          Out.push_back(GL.Index);
        }
      });
    }
  }

  // Reach(node) for every formula cell that reads a cell of P's rectangle:
  // through a range (one query of the index), as a run cell, or directly.
  // Repeats possible; the caller marks what it has reached.
  template <class TReach>
  void ForEachRectangleReader(const TFormulaRangePrecedent& P, TReach Reach) const {
    TCellRange R;
    if (!CutToSheet(P, R)) return;
    GroupScratch.clear();
    FindGroupsMeeting(P.SheetIndex, R, GroupScratch);
    CollectOwners(GroupScratch, kNoKey);
    for (const THit& H : Hits) Reach(H.Node);
    // Rectangles at offsets: the rows of the readers of a column's stretch, at once.
    if (RectLanes != 0)
      for (int32_t Col = R.StartCol; Col <= R.EndCol; ++Col)
        if (const std::vector<TLane>* Lanes = LanesOf(P.SheetIndex, Col))
          for (const TLane& L : *Lanes) {
            if (!IsMovingRect(L.Offset.Kind)) continue;
            int64_t First = 0, Last = 0;
            if (RectReaderRows(L.Offset, R.StartRow, R.EndRow, First, Last))
              ForEachRunCellIn(P.SheetIndex, L.RunCol, int32_t(First), int32_t(Last), L.Offset,
                               [&](uint64_t, uint32_t D) { Reach(D); });
          }
    for (int32_t Col = R.StartCol; Col <= R.EndCol; ++Col)
      for (int32_t Row = R.StartRow; Row <= R.EndRow; ++Row) {
        const TFormulaCellId Inside = MakeCellId(P.SheetIndex, Col, Row);
        ForEachRunReader<kCellsOnly>(Inside, [&](uint64_t, uint32_t D) { Reach(D); });
        const uint32_t N = NodeOf.Find(Inside);
        if (N == kNone) continue;
        for (const TLink& L : Nodes[N].Dependents)
          if (Nodes[L.Index].Gen == L.Gen) Reach(L.Index);
      }
  }

  // Kahn's algorithm over positions of Keys; Order doubles as the queue.
  // A group stands between the keys inside its rectangle and its owners: a
  // formula waits for each precedent key it reads directly and for each of
  // its groups that holds a key, and a group is done once all its keys are.
  // A formula therefore becomes ready while its last precedent key is taken,
  // at that key's list of dependents, as if every range were written out.
  // Scratch besides Order: each key's node and count of what it waits for,
  // and the groups over each key while there are any.
  void OrderPositions(std::span<const TFormulaCellId> Keys, std::vector<uint32_t>& Order,
                      std::vector<uint32_t>* Cycle) const {
    constexpr uint32_t kRepeated = kNone - 1;  // a key met before; never a node
    const size_t Count = Keys.size();
    const bool AnyGroup = !Sheets.empty();
    KeyOfNode.Fit(Nodes.size(), RunSpace, kNone);
    if (GroupKeys.size() < Groups.size()) GroupKeys.resize(Groups.size(), 0);
    std::vector<uint32_t> NodeOfKey(Count, kNone);
    std::vector<uint32_t> KeyGroupStart(AnyGroup ? Count + 1 : 0, 0);
    std::vector<uint32_t> KeyGroups;  // the groups over each key
    std::vector<uint32_t> Readers;    // the nodes holding the direct readers of run cells among the keys
    std::unordered_set<TFormulaCellId> Loose;  // keys without a node
    struct TReset {
      const TStore& Store;
      const std::vector<uint32_t>& NodeOfKey;
      const std::vector<uint32_t>& Readers;
      const std::vector<uint32_t>& KeyGroups;
      ~TReset() {
        for (uint32_t N : NodeOfKey)
          if (N < kRepeated) Store.KeyOfNode[N] = kNone;
        for (uint32_t N : Readers) Store.KeyOfNode[N] = kNone;
        for (uint32_t G : KeyGroups) Store.GroupKeys[G] = 0;
      }
    } Reset{*this, NodeOfKey, Readers, KeyGroups};

    for (size_t I = 0; I < Count; ++I) {
      const uint32_t N = FindNode(Keys[I]);
      if (N != kNone ? KeyOfNode[N] != kNone : !Loose.insert(Keys[I]).second) {
        NodeOfKey[I] = kRepeated;
        continue;
      }
      if (N == kNone) continue;
      NodeOfKey[I] = N;
      KeyOfNode[N] = static_cast<uint32_t>(I);
      // Plain formulas that read a run cell name its other node.
      if ((N & kRunBit) != 0 && RunCellsRead)
        if (const uint32_t P = NodeOf.Find(Keys[I]); P != kNone) {
          KeyOfNode[P] = static_cast<uint32_t>(I);
          Readers.push_back(P);
        }
    }
    auto IsKey = [&](TFormulaCellId Cell) {
      const uint32_t N = FindNode(Cell);
      if (N != kNone) return KeyOfNode[N] != kNone;
      return !Loose.empty() && Loose.count(Cell) != 0;
    };
    if (AnyGroup) {
      for (size_t I = 0; I < Count; ++I) {
        KeyGroupStart[I] = static_cast<uint32_t>(KeyGroups.size());
        if (NodeOfKey[I] == kRepeated) continue;
        const size_t First = KeyGroups.size();
        FindGroups(Keys[I], KeyGroups);
        for (size_t K = First; K < KeyGroups.size(); ++K) ++GroupKeys[KeyGroups[K]];
      }
      KeyGroupStart[Count] = static_cast<uint32_t>(KeyGroups.size());
    }

    std::vector<uint32_t> Waiting(Count, 0);
    // What every cell of a run waits for alike (fixed cells and rectangles),
    // worked out once for the cells of one run that come one after another.
    const TRun* Run = nullptr;
    uint32_t RunWaits = 0;
    bool RunReadsOffsets = false;
    for (size_t I = 0; I < Count; ++I) {
      const uint32_t N = NodeOfKey[I];
      if (N >= kRepeated) continue;
      if ((N & kRunBit) != 0) {
        // A rectangle at offsets is waited for key by key, counted below.
        const TRun& R = RunOfCell(N);
        if (&R != Run) {
          Run = &R;
          RunWaits = 0;
          RunReadsOffsets = false;
          for (const TOffset& O : R.Pattern)
            if (O.Kind == TOffset::Cell) RunReadsOffsets = true;
            else if (O.Kind == TOffset::FixedCell) RunWaits += IsKey(O.Fixed) ? 1 : 0;
            else if (O.Kind == TOffset::FixedRect) RunWaits += GroupKeys[O.Fixed] != 0 ? 1 : 0;
        }
        Waiting[I] += RunWaits;
        if (!RunReadsOffsets) continue;
        const int32_t Row = RunCellRow(R, N);
        for (const TOffset& O : R.Pattern)
          if (O.Kind == TOffset::Cell) Waiting[I] += IsKey(PackId(R.Sheet, R.Col + O.Dc, Row + O.Dr)) ? 1 : 0;
        continue;
      }
      const TNode& Node = Nodes[N];
      const uint32_t* Prec = Arena.data() + Node.PrecOffset;
      for (uint32_t K = 0; K < Node.PointCount; ++K) Waiting[I] += KeyOfNode[Prec[K]] != kNone ? 1 : 0;
      for (uint32_t K = 0; K < Node.GroupCount; ++K) Waiting[I] += GroupKeys[Prec[Node.PointCount + K]] != 0 ? 1 : 0;
    }
    if (RectLanes != 0)
      for (size_t I = 0; I < Count; ++I)
        if (NodeOfKey[I] != kRepeated)
          ForEachRunReader<kRectsOnly>(Keys[I], [&](uint64_t, uint32_t D) {
            if (const uint32_t J = KeyOfNode[D]; J != kNone) ++Waiting[J];
          });

    Order.clear();
    Order.reserve(Count);
    for (size_t I = 0; I < Count; ++I)
      if (NodeOfKey[I] != kRepeated && Waiting[I] == 0) Order.push_back(static_cast<uint32_t>(I));
    for (size_t Head = 0; Head < Order.size(); ++Head) {
      const uint32_t K = Order[Head];
      GroupScratch.clear();
      if (AnyGroup)
        for (uint32_t E = KeyGroupStart[K]; E < KeyGroupStart[K + 1]; ++E)
          if (--GroupKeys[KeyGroups[E]] == 0) GroupScratch.push_back(KeyGroups[E]);
      CollectOwners(GroupScratch, Keys[K]);
      MergeWithHits(NodeOfKey[K], [&](uint32_t D, uint32_t Times) {
        const uint32_t J = KeyOfNode[D];
        if (J != kNone && (Waiting[J] -= Times) == 0) Order.push_back(J);
      });
    }
    if (Cycle != nullptr) {
      Cycle->clear();
      for (size_t I = 0; I < Count; ++I)
        if (NodeOfKey[I] != kRepeated && Waiting[I] != 0) Cycle->push_back(static_cast<uint32_t>(I));
    }
  }
};

TFormulaDependencyGraph::TFormulaDependencyGraph() : FStore(std::make_unique<TStore>()) {}

TFormulaDependencyGraph::~TFormulaDependencyGraph() = default;

// --- text keys -------------------------------------------------------------

std::string TFormulaDependencyGraph::CellKey(int32_t SheetIndex, int32_t Col, int32_t Row) {
  // Three numbers of at most 11 characters and two separators fit; every
  // write is still checked, so no count can run past the buffer.
  char Buffer[40];
  char* P = Buffer;
  char* const End = Buffer + sizeof(Buffer);
  const auto Put = [&](int32_t Number, char Separator) {
    const auto Result = std::to_chars(P, End, Number);
    if (Result.ec != std::errc() || Result.ptr == End) return false;
    P = Result.ptr;
    if (Separator) *P++ = Separator;
    return true;
  };
  if (!Put(SheetIndex, '!') || !Put(Col, ',') || !Put(Row, '\0')) return {};
  return std::string(Buffer, P);
}

namespace {

int32_t KeyNumber(std::string_view Text, int32_t Default) {
  int32_t Value = 0;
  const char* First = Text.data();
  const char* Last = Text.data() + Text.size();
  if (First != Last && *First == '+') ++First;
  auto [Ptr, Ec] = std::from_chars(First, Last, Value);
  if (Ec != std::errc() || Ptr != Last || First == Last) return Default;
  return Value;
}

}  // namespace

bool TFormulaDependencyGraph::ParseKey(std::string_view Key, int32_t& SheetIndex, int32_t& Col, int32_t& Row) {
  SheetIndex = -1;
  Col = 0;
  Row = 0;
  const size_t Bang = Key.find('!');
  if (Bang == std::string_view::npos) return false;
  SheetIndex = KeyNumber(Key.substr(0, Bang), -1);
  const size_t Comma = Key.find(',');
  if (Comma == std::string_view::npos || Comma < Bang) return false;
  Col = KeyNumber(Key.substr(Bang + 1, Comma - Bang - 1), 0);
  Row = KeyNumber(Key.substr(Comma + 1), 0);
  return SheetIndex >= 0 && Col > 0 && Row > 0;
}

TFormulaCellId TFormulaDependencyGraph::KeyToId(std::string_view Key, bool Create) {
  TFormulaCellId Id;
  if (FindKeyId(Key, Id) || !Create) return Id;
  Id = kForeignBit | FStore->ForeignKeys.size();
  FStore->ForeignKeys.emplace_back(Key);
  FStore->ForeignOf.emplace(std::string(Key), Id);
  return Id;
}

bool TFormulaDependencyGraph::FindKeyId(std::string_view Key, TFormulaCellId& Id) const {
  int32_t Sheet, Col, Row;
  if (ParseKey(Key, Sheet, Col, Row) && TryMakeCellId(Sheet, Col, Row, Id) && CellKey(Sheet, Col, Row) == Key)
    return true;
  auto It = FStore->ForeignOf.find(Key);
  Id = It != FStore->ForeignOf.end() ? It->second : kNoKey;
  return It != FStore->ForeignOf.end();
}

std::string TFormulaDependencyGraph::IdToKey(TFormulaCellId Id) const {
  if ((Id & kForeignBit) != 0) return FStore->ForeignKeys[Id & ~kForeignBit];
  return CellKey(CellIdSheet(Id), CellIdCol(Id), CellIdRow(Id));
}

void TFormulaDependencyGraph::Clear() { FStore = std::make_unique<TStore>(); }

void TFormulaDependencyGraph::ClearCell(std::string_view Key) {
  TFormulaCellId Id;
  if (FindKeyId(Key, Id)) ClearCell(Id);
}

void TFormulaDependencyGraph::SetDependencies(std::string_view Key, const std::vector<std::string>& Deps) {
  const TFormulaCellId Cell = KeyToId(Key, true);
  std::vector<TFormulaCellId> Points;
  Points.reserve(Deps.size());
  for (const std::string& Dep : Deps) Points.push_back(KeyToId(Dep, true));
  SetDependencies(Cell, Points, {});
}

void TFormulaDependencyGraph::GetDependents(std::string_view Key, std::vector<std::string>& List) const {
  TFormulaCellId Id;
  if (!FindKeyId(Key, Id)) return;
  std::vector<uint32_t> Nodes;
  FStore->AppendDependents(Id, FStore->NodeOf.Find(Id), Nodes);
  for (uint32_t N : Nodes) List.push_back(IdToKey(FStore->IdOf(N)));
}

void TFormulaDependencyGraph::CollectTransitiveDependents(std::string_view Key, std::vector<std::string>& List) const {
  TFormulaCellId Id;
  if (!FindKeyId(Key, Id)) return;
  std::vector<uint32_t> Nodes;
  FStore->CollectTransitive(Id, Nodes);
  for (uint32_t N : Nodes) List.push_back(IdToKey(FStore->IdOf(N)));
}

std::vector<std::string> TFormulaDependencyGraph::TopologicalOrder(const std::vector<std::string>& Keys,
                                                                   std::vector<std::string>* Cycle) const {
  // Keys the graph has never seen still take part, each with an id of its own.
  std::vector<TFormulaCellId> Ids(Keys.size());
  std::unordered_map<std::string_view, TFormulaCellId> Unknown;
  for (size_t I = 0; I < Keys.size(); ++I) {
    if (FindKeyId(Keys[I], Ids[I])) continue;
    const TFormulaCellId Fresh = kForeignBit | (FStore->ForeignKeys.size() + Unknown.size());
    Ids[I] = Unknown.emplace(Keys[I], Fresh).first->second;
  }
  std::vector<uint32_t> Order, CyclePositions;
  FStore->OrderPositions(Ids, Order, Cycle != nullptr ? &CyclePositions : nullptr);
  std::vector<std::string> Result;
  Result.reserve(Order.size());
  for (uint32_t P : Order) Result.push_back(Keys[P]);
  if (Cycle != nullptr) {
    Cycle->clear();
    for (uint32_t P : CyclePositions) Cycle->push_back(Keys[P]);
  }
  return Result;
}

// --- cell ids --------------------------------------------------------------

bool TFormulaDependencyGraph::TryMakeCellId(int32_t SheetIndex, int32_t Col, int32_t Row, TFormulaCellId& Id) {
  if (SheetIndex < 0 || SheetIndex > MaxSheetIndex || Col < 1 || Col > MaxColumns || Row < 1 || Row > MaxRows)
    return false;
  Id = (uint64_t(SheetIndex) << 34) | (uint64_t(Col - 1) << 20) | uint64_t(Row - 1);
  return true;
}

TFormulaCellId TFormulaDependencyGraph::MakeCellId(int32_t SheetIndex, int32_t Col, int32_t Row) {
  TFormulaCellId Id;
  if (!TryMakeCellId(SheetIndex, Col, Row, Id)) throw Exception("Cell outside the dependency graph: " + CellKey(SheetIndex, Col, Row));
  return Id;
}

void TFormulaDependencyGraph::ClearCell(TFormulaCellId Cell) {
  TStore& S = *FStore;
  if (S.LeaveRun(Cell)) ++S.Changes;
  const uint32_t N = S.NodeOf.Find(Cell);
  if (N == kNone) return;
  ++S.Changes;
  S.ClearEntry(N);
  S.MaybeFreeNode(N);
  S.MaybeCompactArena();
}

void TFormulaDependencyGraph::SetDependencies(TFormulaCellId Cell, std::span<const TFormulaCellId> Points,
                                              std::span<const TFormulaRangePrecedent> Ranges) {
  if (Cell == kNoKey) return;
  TStore& S = *FStore;
  ++S.Changes;
  S.LeaveRun(Cell);
  uint32_t N = S.NodeOf.Find(Cell);
  if (N != kNone) S.ClearEntry(N);

  // Distinct single cells in order of first appearance; one-cell ranges join them.
  std::vector<TFormulaCellId>& PointIds = S.PointScratch;
  PointIds.clear();
  std::unordered_set<TFormulaCellId> Seen;
  const bool Small = Points.size() + Ranges.size() <= 16;
  auto AddPoint = [&](TFormulaCellId Id) {
    if (Id == kNoKey) return;
    if (Small ? std::find(PointIds.begin(), PointIds.end(), Id) != PointIds.end() : !Seen.insert(Id).second) return;
    PointIds.push_back(Id);
  };
  for (TFormulaCellId Id : Points) AddPoint(Id);
  std::vector<TSheetRange>& RangeList = S.RangeScratch;
  RangeList.clear();
  for (const TFormulaRangePrecedent& P : Ranges) {
    TCellRange R;
    if (!CutToSheet(P, R)) continue;
    if (R.StartCol == R.EndCol && R.StartRow == R.EndRow)
      AddPoint(MakeCellId(P.SheetIndex, R.StartCol, R.StartRow));
    else
      RangeList.push_back(TSheetRange{P.SheetIndex, R});
  }
  std::sort(RangeList.begin(), RangeList.end());
  RangeList.erase(std::unique(RangeList.begin(), RangeList.end()), RangeList.end());

  S.MaybeCompactArena();
  if (S.TryRun(Cell, PointIds, RangeList)) {
    if (N != kNone) S.MaybeFreeNode(N);
    if (N != kNone && S.Nodes[N].Id == Cell) S.RunCellsRead = true;
    return;
  }
  if (N == kNone) N = S.FindOrNewNode(Cell);
  S.OpenRun = kNone;
  S.LastPlain = N;
  S.Nodes[N].Seq = ++S.Seq;
  const TLink Link{N, S.Nodes[N].Gen};
  const uint32_t Offset = static_cast<uint32_t>(S.Arena.size());
  for (TFormulaCellId Id : PointIds) {
    const uint32_t P = S.FindOrNewNode(Id);
    S.Nodes[P].Dependents.Push(Link);
    S.Arena.push_back(P);
  }
  for (const TSheetRange& Where : RangeList) {
    const uint32_t G = S.FindOrNewGroup(Where);
    S.Groups[G].Owners.Push(Link);
    S.Arena.push_back(G);
  }
  TStore::TNode& Node = S.Nodes[N];
  Node.PrecOffset = Offset;
  Node.PointCount = static_cast<uint32_t>(PointIds.size());
  Node.GroupCount = static_cast<uint32_t>(RangeList.size());
}

void TFormulaDependencyGraph::GetDependents(TFormulaCellId Cell, std::vector<TFormulaCellId>& List) const {
  const TStore& S = *FStore;
  S.GroupScratch.clear();
  S.FindGroups(Cell, S.GroupScratch);
  S.CollectOwners(S.GroupScratch, Cell);
  S.MergeWithHits(S.NodeOf.Find(Cell), [&](uint32_t Node, uint32_t) { List.push_back(S.IdOf(Node)); });
}

void TFormulaDependencyGraph::CollectTransitiveDependents(TFormulaCellId Cell, std::vector<TFormulaCellId>& List) const {
  std::vector<uint32_t> Nodes;
  FStore->CollectTransitive(Cell, Nodes);
  List.reserve(List.size() + Nodes.size());
  for (uint32_t N : Nodes) List.push_back(FStore->IdOf(N));
}

void TFormulaDependencyGraph::CollectAffected(std::span<const TFormulaCellId> Cells,
                                              std::span<const TFormulaRangePrecedent> Rectangles,
                                              std::vector<TFormulaCellId>& List) const {
  const TStore& S = *FStore;
  S.NextEpoch();
  std::vector<uint32_t> Reached;
  std::unordered_set<TFormulaCellId> Loose;  // cells without a node
  auto Reach = [&](uint32_t D) {
    if (S.Mark[D] == S.Epoch) return;
    S.Mark[D] = S.Epoch;
    Reached.push_back(D);
  };
  // The formula cells that read Id (node N or kNone) directly or through a
  // group not met before.
  auto Visit = [&](TFormulaCellId Id, uint32_t N) {
    S.GroupScratch.clear();
    S.FindGroups(Id, S.GroupScratch);
    std::erase_if(S.GroupScratch, [&](uint32_t G) { return std::exchange(S.GroupMark[G], S.Epoch) == S.Epoch; });
    S.CollectOwners(S.GroupScratch, Id);
    S.MergeWithHits(N, [&](uint32_t D, uint32_t) { Reach(D); });
  };
  std::vector<std::pair<TFormulaCellId, uint32_t>> Starts;
  for (TFormulaCellId Id : Cells) {
    const uint32_t N = S.FindNode(Id);
    if (N != kNone ? S.Mark[N] == S.Epoch : !Loose.insert(Id).second) continue;
    if (N != kNone) S.Mark[N] = S.Epoch;
    List.push_back(Id);
    Starts.emplace_back(Id, N);
  }
  for (const auto& [Id, N] : Starts) Visit(Id, N);
  for (const TFormulaRangePrecedent& P : Rectangles) S.ForEachRectangleReader(P, Reach);
  for (size_t Head = 0; Head < Reached.size(); ++Head) {
    const uint32_t N = Reached[Head];
    Visit(S.IdOf(N), N);
  }
  List.reserve(List.size() + Reached.size());
  for (uint32_t N : Reached) List.push_back(S.IdOf(N));
}

void TFormulaDependencyGraph::KeepOrder(std::span<const TFormulaCellId> Order) {
  TStore& S = *FStore;
  S.ResetKept();
  if (Order.size() >= kNone) return;
  // The ordering scratch is all kNone and as large: it serves, and the old
  // ranks serve as scratch, so no fresh pages are touched.
  std::swap(S.RankOf, S.KeyOfNode);
  S.RankOf.Fit(S.Nodes.size(), S.RunSpace, kNone);
  S.KeptNodes.reserve(Order.size());
  for (TFormulaCellId Id : Order) {
    const uint32_t N = S.FindNode(Id);
    if (N == kNone || S.RankOf[N] != kNone) continue;
    S.RankOf[N] = static_cast<uint32_t>(S.KeptNodes.size());
    S.KeptNodes.push_back(N);
  }
  S.KeptAt = S.Changes;
}

bool TFormulaDependencyGraph::OrderFromKept(std::span<const TFormulaCellId> Keys, std::vector<TFormulaCellId>& Order,
                                            std::vector<TFormulaCellId>& Cycle) const {
  const TStore& S = *FStore;
  if (S.KeptAt != S.Changes) return false;
  Order.clear();
  Cycle.clear();
  // One bit a rank: the keys come out in rank order without sorting.
  std::vector<uint64_t> Ranks((S.KeptNodes.size() + 63) / 64, 0);
  S.NextEpoch();
  for (TFormulaCellId Id : Keys) {
    const uint32_t N = S.FindNode(Id);
    if (N == kNone || S.Mark[N] == S.Epoch) continue;
    S.Mark[N] = S.Epoch;
    const uint32_t R = S.RankOf.Get(N, kNone);
    if (R != kNone) Ranks[R >> 6] |= uint64_t{1} << (R & 63);
    else if (S.SeqOf(N) != 0) Cycle.push_back(Id);
  }
  for (size_t W = 0; W < Ranks.size(); ++W)
    for (uint64_t Bits = Ranks[W]; Bits; Bits &= Bits - 1)
      Order.push_back(S.IdOf(S.KeptNodes[W * 64 + static_cast<size_t>(std::countr_zero(Bits))]));
  return true;
}

bool TFormulaDependencyGraph::CollectAffectedInOrder(std::span<const TFormulaCellId> Cells,
                                                     std::span<const TFormulaRangePrecedent> Rectangles,
                                                     std::vector<TFormulaCellId>& Order,
                                                     std::vector<TFormulaCellId>& Cycle) const {
  const TStore& S = *FStore;
  Order.clear();
  Cycle.clear();
  if (S.KeptAt != S.Changes) return false;
  S.NextEpoch();
  // One bit a rank: what is reached comes out in rank order. The dependents
  // of a ranked cell rank after it, so one sweep reaches and orders them; a
  // cell outside the order (on or behind a cycle) has only such dependents,
  // which are walked breadth first.
  std::vector<uint64_t> Ranks((S.KeptNodes.size() + 63) / 64, 0);
  std::vector<uint32_t> Unranked;
  size_t Sweep = 0;  // ranks below it are done
  bool Consistent = true;
  auto Reach = [&](uint32_t D) {
    if (S.Mark[D] == S.Epoch) return;
    S.Mark[D] = S.Epoch;
    const uint32_t R = S.RankOf.Get(D, kNone);
    if (R == kNone) {
      Unranked.push_back(D);
      if (S.SeqOf(D) != 0) Cycle.push_back(S.IdOf(D));
      return;
    }
    if (R < Sweep) Consistent = false;
    Ranks[R >> 6] |= uint64_t{1} << (R & 63);
  };
  auto Visit = [&](TFormulaCellId Id, uint32_t N) {
    S.GroupScratch.clear();
    S.FindGroups(Id, S.GroupScratch);
    // Reach marks and ranks what it meets, so the owners need no sorting.
    for (uint32_t G : S.GroupScratch) {
      if (std::exchange(S.GroupMark[G], S.Epoch) == S.Epoch) continue;
      S.ForEachGroupReader(G, [&](uint64_t, uint32_t D) { Reach(D); });
    }
    S.ForEachRunReader(Id, [&](uint64_t, uint32_t D) { Reach(D); });
    if (const TLinkList* Direct = S.DirectOf(N))
      for (const TLink& L : *Direct)
        if (S.Nodes[L.Index].Gen == L.Gen) Reach(L.Index);
  };
  auto Drain = [&] {
    while (!Unranked.empty()) {
      const uint32_t N = Unranked.back();
      Unranked.pop_back();
      Visit(S.IdOf(N), N);
    }
  };
  std::unordered_set<TFormulaCellId> Loose;  // cells without a node
  for (TFormulaCellId Id : Cells) {
    const uint32_t N = S.FindNode(Id);
    if (N == kNone) {
      if (Loose.insert(Id).second) Visit(Id, kNone);
    } else {
      Reach(N);
    }
  }
  for (const TFormulaRangePrecedent& P : Rectangles) S.ForEachRectangleReader(P, Reach);
  Drain();
  for (size_t W = 0; W < Ranks.size() && Consistent; ++W) {
    // Bits set while the word is walked lie above the current one.
    while (Ranks[W] != 0 && Consistent) {
      const int Bit = std::countr_zero(Ranks[W]);
      Ranks[W] &= Ranks[W] - 1;
      Sweep = W * 64 + static_cast<size_t>(Bit) + 1;
      const uint32_t N = S.KeptNodes[Sweep - 1];
      const TFormulaCellId Id = S.IdOf(N);
      Order.push_back(Id);
      Visit(Id, N);
      Drain();
    }
  }
  if (Consistent) return true;
  Order.clear();
  Cycle.clear();
  return false;
}

std::vector<TFormulaCellId> TFormulaDependencyGraph::TopologicalOrder(std::span<const TFormulaCellId> Keys,
                                                                      std::vector<TFormulaCellId>* Cycle) const {
  std::vector<uint32_t> Order, CyclePositions;
  FStore->OrderPositions(Keys, Order, Cycle != nullptr ? &CyclePositions : nullptr);
  std::vector<TFormulaCellId> Result;
  Result.reserve(Order.size());
  for (uint32_t P : Order) Result.push_back(Keys[P]);
  if (Cycle != nullptr) {
    Cycle->clear();
    for (uint32_t P : CyclePositions) Cycle->push_back(Keys[P]);
  }
  return Result;
}

}  // namespace Tablora
