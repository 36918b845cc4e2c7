// Column snapshots: built from the cell store on the second request for a
// column, patched from the store's change log, dropped oldest first past a
// memory budget.
#include "core/formula/Formula.ColumnCache.Internal.h"

#include <span>

#include "core/model/Worksheet.h"
#include "core/model/Worksheet.CellStore.h"

namespace Tablora {

namespace {

constexpr size_t MaxSnapshots = 32;
constexpr size_t MaxSnapshotBytes = size_t{64} << 20;
constexpr size_t SeenSlots = 4096;
// Formula rows are read one by one where they lie; past this share of the
// stored rows the walk through the store is as quick.
constexpr int64_t MaxFormulaShare = 4;

enum class TRowKind : uint8_t { Other, Number, Formula, Error };

TRowKind Classify(const TCell* Cell, double& Number) {
  if (!Cell) return TRowKind::Other;
  switch (Cell->Value.Kind) {
    case TCellValueKind::cvkNumber: Number = Cell->Value.Number; return TRowKind::Number;
    case TCellValueKind::cvkFormula: return TRowKind::Formula;
    case TCellValueKind::cvkError: return TRowKind::Error;
    default: return TRowKind::Other;
  }
}

void SetRow(TColumnSnapshot& Snap, int32_t Row, TRowKind Kind, double Number) {
  const size_t I = static_cast<size_t>(Row - 1);
  if (I >= Snap.Values.size()) {
    if (Kind == TRowKind::Other) return;
    Snap.Values.resize(I + 1, 0.0);
    const size_t Words = (I >> 6) + 1;
    Snap.Numbers.resize(Words, 0);
    Snap.Formulas.resize(Words, 0);
    Snap.Errors.resize(Words, 0);
  }
  const uint64_t Bit = uint64_t{1} << (I & 63);
  const size_t W = I >> 6;
  if (Snap.Formulas[W] & Bit) --Snap.FormulaCount;
  if (Snap.Errors[W] & Bit) --Snap.ErrorCount;
  Snap.Numbers[W] &= ~Bit;
  Snap.Formulas[W] &= ~Bit;
  Snap.Errors[W] &= ~Bit;
  Snap.Values[I] = 0.0;
  switch (Kind) {
    case TRowKind::Number:
      Snap.Values[I] = Number;
      Snap.Numbers[W] |= Bit;
      break;
    case TRowKind::Formula:
      Snap.Formulas[W] |= Bit;
      ++Snap.FormulaCount;
      break;
    case TRowKind::Error:
      Snap.Errors[W] |= Bit;
      ++Snap.ErrorCount;
      break;
    case TRowKind::Other: break;
  }
}

uint64_t SeenKey(uint64_t Serial, int32_t Col) { return Serial << 14 | static_cast<uint64_t>(Col - 1); }

}  // namespace

int32_t TColumnSnapshot::NextMarked(const std::vector<uint64_t>& ABits, int32_t ARow, int32_t ALast) {
  if (ARow > ALast) return ALast + 1;
  size_t W = static_cast<size_t>(ARow - 1) >> 6;
  uint64_t M = ABits[W] & (~uint64_t{0} << ((ARow - 1) & 63));
  const size_t WLast = static_cast<size_t>(ALast - 1) >> 6;
  while (!M) {
    if (++W > WLast) return ALast + 1;
    M = ABits[W];
  }
  const int32_t Row = static_cast<int32_t>(W * 64 + static_cast<size_t>(std::countr_zero(M))) + 1;
  return Row <= ALast ? Row : ALast + 1;
}

TColumnCache::TColumnCache() = default;
TColumnCache::~TColumnCache() = default;

void TColumnCache::Clear() {
  FSnapshots.clear();
  std::vector<uint64_t>().swap(FSeen);
}

void TColumnCache::Build(const TWorksheet& ASheet, TColumnSnapshot& ASnap) {
  const TCellStore& Store = ASheet.Cells();
  ASnap.Serial = Store.Serial();
  ASnap.Position = Store.ChangePosition();
  ASnap.Values.clear();
  ASnap.Numbers.clear();
  ASnap.Formulas.clear();
  ASnap.Errors.clear();
  ASnap.FormulaCount = ASnap.ErrorCount = 0;
  ASnap.Dense = true;
  int64_t Stored = 0;
  Store.ReadColumn(ASnap.Col, 1, std::max(1, ASheet.UsedMaxRow()), [&](int32_t Row, const TCell* Cell) {
    double Number = 0.0;
    const TRowKind Kind = Classify(Cell, Number);
    if (Kind == TRowKind::Other) return;
    ++Stored;
    SetRow(ASnap, Row, Kind, Number);
  });
  if (ASnap.FormulaCount * MaxFormulaShare > Stored) {
    ASnap.Dense = false;
    std::vector<double>().swap(ASnap.Values);
    std::vector<uint64_t>().swap(ASnap.Numbers);
    std::vector<uint64_t>().swap(ASnap.Formulas);
    std::vector<uint64_t>().swap(ASnap.Errors);
  } else {
    ASnap.Values.shrink_to_fit();
  }
}

bool TColumnCache::Patch(const TCellStore& AStore, TColumnSnapshot& ASnap) {
  if (ASnap.Serial != AStore.Serial()) return false;
  if (ASnap.Position == AStore.ChangePosition()) return true;
  std::span<const TCellAddress> Changed;
  if (!AStore.ChangesSince(ASnap.Position, Changed)) return false;
  for (const TCellAddress& A : Changed) {
    if (A.Col != ASnap.Col) continue;
    // A column not kept densely is looked at again once it changes.
    if (!ASnap.Dense) return false;
    double Number = 0.0;
    const TRowKind Kind = AStore.Read(A, [&](const TCell* Cell) { return Classify(Cell, Number); });
    SetRow(ASnap, A.Row, Kind, Number);
  }
  ASnap.Position = AStore.ChangePosition();
  return true;
}

void TColumnCache::Evict(size_t ANeeded) {
  auto Held = [&] {
    size_t Sum = 0;
    for (const auto& S : FSnapshots) Sum += S->Bytes();
    return Sum;
  };
  while (!FSnapshots.empty() && (FSnapshots.size() >= MaxSnapshots || Held() + ANeeded > MaxSnapshotBytes)) {
    auto Oldest = std::min_element(FSnapshots.begin(), FSnapshots.end(),
                                   [](const auto& A, const auto& B) { return A->LastUse < B->LastUse; });
    FSnapshots.erase(Oldest);
  }
}

const TColumnSnapshot* TColumnCache::Find(const TWorksheet& ASheet, int32_t ACol) {
  const TCellStore& Store = ASheet.Cells();
  for (auto& Snap : FSnapshots) {
    if (Snap->Serial != Store.Serial() || Snap->Col != ACol) continue;
    if (!Patch(Store, *Snap)) Build(ASheet, *Snap);
    Snap->LastUse = ++FClock;
    return Snap->Dense ? Snap.get() : nullptr;
  }
  // Most columns are read once: a snapshot from the second request on.
  if (FSeen.empty()) FSeen.assign(SeenSlots, ~uint64_t{0});
  const uint64_t Key = SeenKey(Store.Serial(), ACol);
  uint64_t& Slot = FSeen[static_cast<size_t>((Key * 0x9E3779B97F4A7C15ull) >> 52)];
  if (Slot != Key) {
    Slot = Key;
    return nullptr;
  }
  auto Snap = std::make_unique<TColumnSnapshot>();
  Snap->Col = ACol;
  Build(ASheet, *Snap);
  if (Snap->Bytes() > MaxSnapshotBytes) return nullptr;
  Evict(Snap->Bytes());
  Snap->LastUse = ++FClock;
  FSnapshots.push_back(std::move(Snap));
  return FSnapshots.back()->Dense ? FSnapshots.back().get() : nullptr;
}

void TColumnCache::Sync(const TCellStore& AStore) {
  std::erase_if(FSnapshots, [&](const auto& Snap) { return Snap->Serial == AStore.Serial() && !Patch(AStore, *Snap); });
}

}  // namespace Tablora
