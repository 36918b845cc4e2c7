#include "core/model/AutoFilter.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

#include "core/model/RowColSizing.h"
#include "core/model/SheetTable.h"
#include "core/model/Structure.h"
#include "core/model/StyleSheet.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Collation.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// One column's criteria, prepared once for testing many rows: the values as
// a hash set, both sides lower-cased when case does not matter.
class TCriterionTest {
 public:
  explicit TCriterionTest(const TAutoFilterColumn& AColumn)
      : FCol(AColumn.Col), FMatchCase(AColumn.MatchCase), FUseContains(!AColumn.Contains.empty()) {
    if (FUseContains) {
      FContains = FMatchCase ? AColumn.Contains : LowerCase(AColumn.Contains);
    } else {
      for (const std::string& V : AColumn.Values) FValues.insert(FMatchCase ? V : LowerCase(V));
    }
  }

  int32_t Col() const { return FCol; }

  bool Passes(const std::string& AText) const {
    if (FUseContains) {
      if (AText.empty()) return false;  // nothing contains a non-empty text
      return (FMatchCase ? AText : LowerCase(AText)).find(FContains) != std::string::npos;
    }
    if (FValues.empty()) return false;
    return FValues.count(FMatchCase ? AText : LowerCase(AText)) != 0;
  }

 private:
  int32_t FCol;
  bool FMatchCase;
  bool FUseContains;
  std::string FContains;
  std::unordered_set<std::string> FValues;
};

// The data rows of a range: below the header row, and no further than the
// sheet goes, so that a range reaching past it costs nothing extra. Empty
// when First > Last.
struct TRowBand {
  int32_t First = 0;
  int32_t Last = -1;
  int64_t Count() const { return First <= Last ? int64_t{Last} - First + 1 : 0; }
};

TRowBand DataRows(const TCellRange& ARange) {
  TRowBand Band;
  Band.First = ARange.StartRow < MaxRows ? std::max(ARange.StartRow, 0) + 1 : MaxRows + 1;
  Band.Last = std::min(ARange.EndRow, MaxRows);
  return Band;
}

bool SpansCol(const TCellRange& ARange, int32_t ACol) {
  return ACol >= ARange.StartCol && ACol <= ARange.EndCol;
}

// For each of the columns, the rows of the band where it may show a text
// other than the empty one: its stored cells and the values spilled into
// it, ascending. Every other row of the band shows the empty text. Probes
// each address when that is cheaper than a walk over every stored cell.
std::vector<std::vector<int32_t>> ShownRows(const TWorksheet& ASheet, const std::vector<int32_t>& ACols,
                                            const TRowBand& ABand) {
  std::vector<std::vector<int32_t>> Rows(ACols.size());
  if (ABand.Count() == 0 || ACols.empty()) return Rows;
  const TCellStore& Store = ASheet.Cells();
  if (ABand.Count() * static_cast<int64_t>(ACols.size()) <= static_cast<int64_t>(Store.Count())) {
    for (size_t I = 0; I < ACols.size(); ++I)
      for (int32_t Row = ABand.First; Row <= ABand.Last; ++Row)
        if (Store.Contains(TCellAddress{ACols[I], Row})) Rows[I].push_back(Row);
  } else {
    std::vector<int32_t> Sorted = ACols;
    std::sort(Sorted.begin(), Sorted.end());
    for (const TCellStore::TEntry Entry : Store) {
      const TCellAddress A = Entry.Address();
      if (A.Row < ABand.First || A.Row > ABand.Last || A.Col < Sorted.front() || A.Col > Sorted.back())
        continue;
      for (size_t I = 0; I < ACols.size(); ++I)
        if (ACols[I] == A.Col) Rows[I].push_back(A.Row);
    }
    for (std::vector<int32_t>& R : Rows) std::sort(R.begin(), R.end());
  }
  std::vector<int32_t> Spilled;
  for (size_t I = 0; I < ACols.size(); ++I) {
    Spilled.clear();
    ASheet.Spills().CollectNavRowsInColumn(ACols[I], Spilled);
    size_t Before = Rows[I].size();
    for (int32_t Row : Spilled)
      if (Row >= ABand.First && Row <= ABand.Last) Rows[I].push_back(Row);
    if (Rows[I].size() == Before) continue;
    std::sort(Rows[I].begin(), Rows[I].end());
    Rows[I].erase(std::unique(Rows[I].begin(), Rows[I].end()), Rows[I].end());
  }
  return Rows;
}

// The rows of the band that are hidden now, ascending.
std::vector<int32_t> HiddenRowsIn(const TRowColSizing& ASizing, const TRowBand& ABand) {
  std::vector<int32_t> Rows;
  const auto& Hidden = ASizing.HiddenRows();
  for (auto It = Hidden.lower_bound(ABand.First); It != Hidden.end() && It->first <= ABand.Last; ++It)
    Rows.push_back(It->first);
  return Rows;
}

// A set of texts for finding duplicates among a million rows: an open
// table whose slots hold a position in one list of texts and the upper half
// of the text's hash, so a probe reads one slot array instead of chasing
// nodes, and compares texts only when the hashes agree.
class TTextSet {
 public:
  // True when the text was not yet in the set; it is added.
  bool Insert(std::string AText) {
    if ((FTexts.size() + 1) * 2 > FSlots.size()) Grow();
    const uint64_t Hash = std::hash<std::string>()(AText);
    const uint64_t Tag = Hash & ~uint64_t{0xFFFFFFFF};
    for (size_t Slot = Hash & FMask;; Slot = (Slot + 1) & FMask) {
      const uint64_t Entry = FSlots[Slot];
      if (Entry == 0) {
        FTexts.push_back(std::move(AText));
        FSlots[Slot] = Tag | FTexts.size();
        return true;
      }
      if ((Entry & ~uint64_t{0xFFFFFFFF}) == Tag && FTexts[(Entry & 0xFFFFFFFF) - 1] == AText) return false;
    }
  }

 private:
  void Grow() {
    std::vector<uint64_t> Slots(FSlots.empty() ? 64 : FSlots.size() * 2, 0);
    const size_t Mask = Slots.size() - 1;
    for (size_t I = 0; I < FTexts.size(); ++I) {
      size_t Slot = std::hash<std::string>()(FTexts[I]) & Mask;
      while (Slots[Slot] != 0) Slot = (Slot + 1) & Mask;
      Slots[Slot] = (std::hash<std::string>()(FTexts[I]) & ~uint64_t{0xFFFFFFFF}) | (I + 1);
    }
    FSlots = std::move(Slots);
    FMask = Mask;
  }

  std::vector<std::string> FTexts;
  std::vector<uint64_t> FSlots;  // 0 free, else hash tag | position in FTexts + 1
  size_t FMask = 0;
};

const TTabloraStyleSheet* AsStyleSheet(const TObject* AStyles) {
  return dynamic_cast<const TTabloraStyleSheet*>(AStyles);
}

}  // namespace

void TSheetAutoFilter::Clear() {
  FColumns.clear();
  FActive = false;
}

void TSheetAutoFilter::Enable(const TCellRange& ARange) {
  FRange = ARange.Normalize();
  FColumns.clear();
  FActive = FRange.StartCol >= 1 && FRange.StartRow >= 1;
}

void TSheetAutoFilter::Disable(TObject* ASheet) {
  if (auto* Sheet = dynamic_cast<TWorksheet*>(ASheet); Sheet && FActive) {
    TRowColSizing& Sizing = Sheet->Sizing();
    for (int32_t Row : HiddenRowsIn(Sizing, DataRows(FRange))) Sizing.SetRowHidden(Row, false);
  }
  Clear();
}

bool TSheetAutoFilter::IsFilterHeaderCell(int32_t ACol, int32_t ARow) const {
  return FActive && ARow == FRange.StartRow && SpansCol(FRange, ACol);
}

TAutoFilterColumn TSheetAutoFilter::GetColumn(int32_t ACol) const {
  auto It = FColumns.find(ACol);
  if (It != FColumns.end()) return It->second;
  TAutoFilterColumn Default;
  Default.Col = ACol;
  return Default;
}

TCellRange TSheetAutoFilter::DataSortRange(const TObject* ATables) const {
  TCellRange Range = FRange.Normalize();
  const auto* Tables = dynamic_cast<const TSheetTableList*>(ATables);
  if (!Tables) return Range;
  for (int32_t I = 0; I < Tables->Count(); ++I) {
    const TSheetTable& Table = *Tables->GetItem(I);
    const TCellRange Ref = Table.FRef.Normalize();
    if (Table.HeaderRow() != Range.StartRow || Ref.EndCol < Range.StartCol || Ref.StartCol > Range.EndCol)
      continue;
    // Only a table of more than one row has a totals row apart from its
    // header; the sort range keeps at least the header row.
    if (Table.FHasTotalsRow && Ref.EndRow > Ref.StartRow && Range.EndRow >= Ref.EndRow)
      Range.EndRow = Ref.EndRow - 1;
    break;
  }
  return Range;
}

void TSheetAutoFilter::SetColumnValues(int32_t ACol, const std::vector<std::string>& AValues,
                                       bool AMatchCase) {
  FColumns[ACol] = TAutoFilterColumn{ACol, true, AValues, std::string(), AMatchCase, false};
}

void TSheetAutoFilter::SetColumnContains(int32_t ACol, const std::string& AText, bool AMatchCase) {
  FColumns[ACol] = TAutoFilterColumn{ACol, true, {}, AText, AMatchCase, false};
}

bool TSheetAutoFilter::RowPasses(const TObject* ASheet, const TObject* AStyles, int32_t ARow) const {
  const auto* Sheet = dynamic_cast<const TWorksheet*>(ASheet);
  if (!FActive || !Sheet || ARow <= FRange.StartRow || ARow > FRange.EndRow) return true;
  const TTabloraStyleSheet* Styles = AsStyleSheet(AStyles);
  for (const auto& [Col, Column] : FColumns) {
    if (!Column.Active || !SpansCol(FRange, Col)) continue;
    if (!TCriterionTest(Column).Passes(Sheet->GetDisplayText(TCellAddress{Col, ARow}, Styles))) return false;
  }
  return true;
}

void TSheetAutoFilter::Apply(TObject* ASheet, const TObject* AStyles) const {
  auto* Sheet = dynamic_cast<TWorksheet*>(ASheet);
  if (!FActive || !Sheet) return;
  const TRowBand Band = DataRows(FRange);
  if (Band.Count() == 0) return;
  const TTabloraStyleSheet* Styles = AsStyleSheet(AStyles);

  std::vector<TCriterionTest> Tests;
  std::vector<int32_t> Cols;
  for (const auto& [Col, Column] : FColumns) {
    if (!Column.Active || !SpansCol(FRange, Col)) continue;
    Tests.emplace_back(Column);
    Cols.push_back(Col);
  }

  // A row fails when any criterion rejects its text; rows without a cell in
  // a criterion's column show the empty text, tested once per criterion.
  std::vector<uint8_t> Fails(static_cast<size_t>(Band.Count()), 0);
  const std::vector<std::vector<int32_t>> Shown = ShownRows(*Sheet, Cols, Band);
  for (size_t I = 0; I < Tests.size(); ++I) {
    const bool EmptyPasses = Tests[I].Passes(std::string());
    int32_t Next = Band.First;  // the first row not yet visited
    auto FailUpTo = [&](int32_t AEnd) {
      if (!EmptyPasses)
        std::fill(Fails.begin() + (Next - Band.First), Fails.begin() + (AEnd - Band.First), 1);
    };
    for (int32_t Row : Shown[I]) {
      FailUpTo(Row);
      uint8_t& Fail = Fails[static_cast<size_t>(Row - Band.First)];
      if (!Fail && !Tests[I].Passes(Sheet->GetDisplayText(TCellAddress{Tests[I].Col(), Row}, Styles)))
        Fail = 1;
      Next = Row + 1;
    }
    FailUpTo(Band.Last + 1);
  }

  // Touch only the rows whose flag changes.
  TRowColSizing& Sizing = Sheet->Sizing();
  const std::vector<int32_t> Hidden = HiddenRowsIn(Sizing, Band);
  size_t H = 0;
  for (int32_t Row = Band.First; Row <= Band.Last; ++Row) {
    const bool WasHidden = H < Hidden.size() && Hidden[H] == Row;
    if (WasHidden) ++H;
    const bool Hide = Fails[static_cast<size_t>(Row - Band.First)] != 0;
    if (Hide != WasHidden) Sizing.SetRowHidden(Row, Hide);
  }
}

void TSheetAutoFilter::CollectUniqueValues(const TObject* ASheet, const TObject* AStyles, int32_t ACol,
                                           std::vector<std::string>& AValues) const {
  AValues.clear();
  const auto* Sheet = dynamic_cast<const TWorksheet*>(ASheet);
  if (!FActive || !Sheet) return;
  const TRowBand Band = DataRows(FRange);
  if (Band.Count() == 0) return;
  const TTabloraStyleSheet* Styles = AsStyleSheet(AStyles);

  const std::vector<int32_t> Rows = ShownRows(*Sheet, {ACol}, Band)[0];
  TTextSet Seen;  // lower-cased forms
  if (static_cast<int64_t>(Rows.size()) < Band.Count()) {
    Seen.Insert(std::string());
    AValues.emplace_back();
  }
  for (int32_t Row : Rows) {
    std::string Text = Sheet->GetDisplayText(TCellAddress{ACol, Row}, Styles);
    if (Seen.Insert(LowerCase(Text))) AValues.push_back(std::move(Text));
  }
  SortByCollation(AValues, true);
}

void TSheetAutoFilter::ShiftRows(int32_t AAt, int32_t ACount) {
  if (!FActive || ACount == 0) return;
  bool Deleted = false;
  const TCellRange Adjusted = AdjustRange(FRange, TShiftAxis::saRows, AAt, ACount, Deleted);
  if (Deleted || Adjusted.EndRow < Adjusted.StartRow) {
    Clear();
    return;
  }
  FRange = Adjusted;
}

void TSheetAutoFilter::ShiftColumns(int32_t AAt, int32_t ACount) {
  if (!FActive || ACount == 0) return;
  bool Deleted = false;
  const TCellRange Adjusted = AdjustRange(FRange, TShiftAxis::saColumns, AAt, ACount, Deleted);
  if (Deleted || Adjusted.EndCol < Adjusted.StartCol) {
    Clear();
    return;
  }
  FRange = Adjusted;
  std::map<int32_t, TAutoFilterColumn> Moved;
  for (auto& [Col, Column] : FColumns) {
    bool ColDeleted = false;
    const int32_t NewCol = ShiftIndex(Col, AAt, ACount, ColDeleted);
    if (ColDeleted || !SpansCol(FRange, NewCol)) continue;
    Column.Col = NewCol;
    Moved[NewCol] = std::move(Column);
  }
  FColumns = std::move(Moved);
}

void TSheetAutoFilter::MoveRows(int32_t AStart, int32_t ACount, int32_t ADest) {
  if (!FActive || ACount < 1 || ADest == AStart) return;
  const TCellRange Adjusted = AdjustRangeForMove(FRange, TShiftAxis::saRows, AStart, ACount, ADest);
  if (Adjusted.EndRow < Adjusted.StartRow) {
    Clear();
    return;
  }
  FRange = Adjusted;
}

void TSheetAutoFilter::MoveColumns(int32_t AStart, int32_t ACount, int32_t ADest) {
  if (!FActive || ACount < 1 || ADest == AStart) return;
  const TCellRange Adjusted = AdjustRangeForMove(FRange, TShiftAxis::saColumns, AStart, ACount, ADest);
  if (Adjusted.EndCol < Adjusted.StartCol) {
    Clear();
    return;
  }
  FRange = Adjusted;
  std::map<int32_t, TAutoFilterColumn> Moved;
  for (auto& [Col, Column] : FColumns) {
    const int32_t NewCol = MoveIndex(Col, AStart, ACount, ADest);
    if (!SpansCol(FRange, NewCol)) continue;
    Column.Col = NewCol;
    Moved[NewCol] = std::move(Column);
  }
  FColumns = std::move(Moved);
}

void TSheetAutoFilter::SyncToTables(const TObject* ATables) {
  const auto* Tables = dynamic_cast<const TSheetTableList*>(ATables);
  if (!FActive || !Tables) return;
  for (int32_t I = 0; I < Tables->Count(); ++I) {
    const TSheetTable& Table = *Tables->GetItem(I);
    const TCellRange Ref = Table.FRef.Normalize();
    if (!Table.FShowAutoFilter || Table.HeaderRow() != FRange.StartRow || Ref.EndCol < FRange.StartCol ||
        Ref.StartCol > FRange.EndCol)
      continue;
    TCellRange Next = Ref;
    if (Table.FHasTotalsRow && Ref.EndRow > Ref.StartRow) --Next.EndRow;
    FRange = Next.Normalize();
    return;
  }
}

void TSheetAutoFilter::CopyState(bool& AActive, TCellRange& ARange,
                                 std::vector<TAutoFilterColumn>& AColumns) const {
  AActive = FActive;
  ARange = FRange;
  AColumns.clear();
  AColumns.reserve(FColumns.size());
  for (const auto& [Col, Column] : FColumns) AColumns.push_back(Column);
}

void TSheetAutoFilter::RestoreState(bool AActive, const TCellRange& ARange,
                                    const std::vector<TAutoFilterColumn>& AColumns) {
  Clear();
  if (!AActive) return;
  FRange = ARange.Normalize();
  FActive = FRange.StartCol >= 1 && FRange.StartRow >= 1;
  if (!FActive) return;
  for (const TAutoFilterColumn& Column : AColumns)
    if (Column.Active || !Column.Values.empty() || !Column.Contains.empty()) FColumns[Column.Col] = Column;
}

}  // namespace Tablora
