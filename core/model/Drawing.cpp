#include "core/model/Drawing.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "core/model/Structure.h"
#include "core/model/Types.h"
#include "core/platform/Platform.Math.h"

namespace Tablora {

namespace {

constexpr int32_t DefaultDpi = 96;

// An anchor pushed past the last row or column stays on the last one.
int32_t ClampToSheet(int64_t Index, int32_t Last) {
  return static_cast<int32_t>(std::clamp<int64_t>(Index, std::numeric_limits<int32_t>::min(), Last));
}

void RewriteSeries(TSheetChartSeries& Series, const TSeriesFormulaRewriter& Rewrite) {
  for (std::string* Formula :
       {&Series.ValuesFormula, &Series.CategoriesFormula, &Series.XValuesFormula, &Series.SizesFormula}) {
    if (!Formula->empty()) *Formula = Rewrite(*Formula);
  }
}

}  // namespace

float EmuToPixels(int64_t Emu, int32_t DPI) {
  if (DPI < 1) DPI = DefaultDpi;
  // In double: the 64-bit product could overflow for absurd offsets.
  return static_cast<float>(static_cast<double>(Emu) * DPI / static_cast<double>(EmuPerInch));
}

int64_t PixelsToEmu(float Pixels, int32_t DPI) {
  if (DPI < 1) DPI = DefaultDpi;
  return TruncToInt64Clamped(RoundTiesEven(static_cast<double>(Pixels) * static_cast<double>(EmuPerInch) / DPI));
}

TSheetChartFill TSheetChartFill::Solid(uint32_t AColor) {
  TSheetChartFill Fill;
  Fill.Mode = TSheetChartPaintMode::cpmSolid;
  Fill.Color = AColor;
  Fill.Alpha = 255;
  Fill.Pattern = TSheetChartFillPattern::scfpNone;
  Fill.BackColor = 0;
  return Fill;
}

// ---------------------------------------------------------------------------
// TSheetDrawing

namespace {
std::atomic<uint64_t> NextDrawingId{1};
}  // namespace

TSheetDrawing::TSheetDrawing() : FId(NextDrawingId.fetch_add(1, std::memory_order_relaxed)) {
  for (TSheetChartAxisInfo* Axis : {&FChartValueAxis, &FChartCatAxis, &FChartValueAxis2})
    Axis->MajorTickMark = TSheetChartTickMark::ctmOut;
}

void TSheetDrawing::SetImage(const TBytes& Bytes, const std::string& ContentType) {
  FImageBytes = Bytes;
  FContentType = ContentType;
}

void TSheetDrawing::SetInkMl(const TBytes& Bytes) { FInkMlBytes = Bytes; }

void TSheetDrawing::SetSeries(const std::vector<TSheetChartSeries>& Series) { FSeries = Series; }

void TSheetDrawing::SetSubplots(const std::vector<TSheetChartSubplot>& Subplots) { FSubplots = Subplots; }

void TSheetDrawing::SetChartGroups(const std::vector<TSheetChartSubplot>& Subplots) {
  SetChartGroups(std::vector<TSheetChartSubplot>(Subplots));
}

void TSheetDrawing::SetChartGroups(std::vector<TSheetChartSubplot>&& Subplots) {
  std::vector<TSheetChartSubplot> Groups = std::move(Subplots);
  std::vector<TSheetChartSeries> All;
  size_t Count = 0;
  for (const TSheetChartSubplot& Group : Groups) Count += Group.Series.size();
  All.reserve(Count);
  for (TSheetChartSubplot& Group : Groups) {
    for (TSheetChartSeries& Series : Group.Series) {
      Series.PlotKind = Group.ChartType;
      All.push_back(Series);
    }
  }
  FSubplots = std::move(Groups);
  FSeries = std::move(All);

  if (FSubplots.size() == 1) {
    FChartType = FSubplots.front().ChartType;
    FStacked = FSubplots.front().Stacked;
    FPercentStacked = FSubplots.front().PercentStacked;
  } else {
    FChartType = FSubplots.empty() ? TSheetChartType::sctUnknown : TSheetChartType::sctCombo;
    FStacked = false;
    FPercentStacked = false;
  }
  if (!FSubplots.empty()) {
    const TSheetChartSubplot& First = FSubplots.front();
    if (First.ChartType == TSheetChartType::sctBar || First.ChartType == TSheetChartType::sctColumn) {
      FGapWidth = First.GapWidth;
      FOverlap = First.Overlap;
    }
  }
}

// ---------------------------------------------------------------------------
// TSheetDrawingBag

void TSheetDrawingBag::Clear() {
  FSheetRelId.clear();
  FDrawingPartPath.clear();
  FDrawingXml.clear();
  FDrawingRelsPath.clear();
  FDrawingRelsXml.clear();
  FParts.clear();
}

void TSheetDrawingBag::SetDrawingPart(const std::string& Path, const TBytes& Bytes) {
  FDrawingPartPath = Path;
  FDrawingXml = Bytes;
}

void TSheetDrawingBag::SetDrawingRels(const std::string& Path, const TBytes& Bytes) {
  FDrawingRelsPath = Path;
  FDrawingRelsXml = Bytes;
}

void TSheetDrawingBag::AddPart(const std::string& Path, const TBytes& Bytes) {
  if (Path.empty()) return;
  FParts[Path] = Bytes;
}

// ---------------------------------------------------------------------------
// TSheetDrawingList

TSheetDrawingList::TSheetDrawingList() : FBag(std::make_unique<TSheetDrawingBag>()) {}

void TSheetDrawingList::Clear() {
  FItems.clear();
  FBag->Clear();
}

int32_t TSheetDrawingList::Add(std::unique_ptr<TSheetDrawing> Drawing) {
  if (!Drawing) return -1;
  FItems.push_back(std::move(Drawing));
  return Count() - 1;
}

void TSheetDrawingList::Insert(int32_t Index, std::unique_ptr<TSheetDrawing> Drawing) {
  if (!Drawing) return;
  if (Index < 0) Index = 0;
  if (Index >= Count()) {
    FItems.push_back(std::move(Drawing));
    return;
  }
  FItems.insert(FItems.begin() + Index, std::move(Drawing));
}

std::unique_ptr<TSheetDrawing> TSheetDrawingList::Extract(int32_t Index) {
  if (Index < 0 || Index >= Count()) return nullptr;
  std::unique_ptr<TSheetDrawing> Drawing = std::move(FItems[static_cast<size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  return Drawing;
}

void TSheetDrawingList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  FItems.erase(FItems.begin() + Index);
  if (FItems.empty()) FBag->Clear();
}

TSheetDrawing* TSheetDrawingList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(Index)].get();
}

int32_t TSheetDrawingList::IndexOfId(uint64_t AId, int32_t AHint) const {
  if (AHint >= 0 && AHint < Count() && FItems[static_cast<size_t>(AHint)]->FId == AId) return AHint;
  for (int32_t I = 0; I < Count(); ++I)
    if (FItems[static_cast<size_t>(I)]->FId == AId) return I;
  return -1;
}

void TSheetDrawingList::ShiftRows(int32_t At, int32_t Count) { ShiftAxis(true, At, Count); }

void TSheetDrawingList::ShiftColumns(int32_t At, int32_t Count) { ShiftAxis(false, At, Count); }

void TSheetDrawingList::MoveRows(int32_t Src, int32_t Count, int32_t Dest) { MoveAxis(true, Src, Count, Dest); }

void TSheetDrawingList::MoveColumns(int32_t Src, int32_t Count, int32_t Dest) { MoveAxis(false, Src, Count, Dest); }

void TSheetDrawingList::ShiftAxis(bool IsRow, int32_t At, int32_t Count) {
  if (Count == 0) return;
  const int32_t Last = IsRow ? MaxRows : MaxColumns;
  for (size_t I = FItems.size(); I-- > 0;) {
    TDrawingAnchor& Anchor = FItems[I]->FAnchor;
    if (Anchor.Kind == TDrawingAnchorKind::dakAbsolute) continue;
    int32_t& From = IsRow ? Anchor.FromRow : Anchor.FromCol;
    int32_t& To = IsRow ? Anchor.ToRow : Anchor.ToCol;

    bool FromDeleted = false;
    int64_t NewFrom = ShiftIndex64(From, At, Count, FromDeleted);
    if (Anchor.Kind == TDrawingAnchorKind::dakOneCell) {
      if (FromDeleted) {
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(I));
        continue;
      }
      From = ClampToSheet(NewFrom, Last);
      continue;
    }

    bool ToDeleted = false;
    int64_t NewTo = ShiftIndex64(To, At, Count, ToDeleted);
    bool Remove;
    if (FromDeleted && ToDeleted) {
      Remove = true;
    } else if (FromDeleted) {
      NewFrom = At;  // the first row after the band
      Remove = NewTo < At;
    } else if (ToDeleted) {
      NewTo = static_cast<int64_t>(At) - 1;  // the last row before the band
      Remove = NewTo < NewFrom;
    } else {
      // An insertion never removes a drawing, even one stored upside down.
      Remove = Count < 0 && NewTo < NewFrom;
    }
    if (Remove) {
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(I));
      continue;
    }
    From = ClampToSheet(NewFrom, Last);
    To = ClampToSheet(NewTo, Last);
  }
}

void TSheetDrawingList::MoveAxis(bool IsRow, int32_t Src, int32_t Count, int32_t Dest) {
  if (Count < 1 || Dest == Src) return;
  const int32_t Last = IsRow ? MaxRows : MaxColumns;
  for (const std::unique_ptr<TSheetDrawing>& Drawing : FItems) {
    TDrawingAnchor& Anchor = Drawing->FAnchor;
    if (Anchor.Kind == TDrawingAnchorKind::dakAbsolute) continue;
    int32_t& From = IsRow ? Anchor.FromRow : Anchor.FromCol;
    int32_t& To = IsRow ? Anchor.ToRow : Anchor.ToCol;
    From = ClampToSheet(MoveIndex64(From, Src, Count, Dest), Last);
    if (Anchor.Kind != TDrawingAnchorKind::dakTwoCell) continue;
    To = ClampToSheet(MoveIndex64(To, Src, Count, Dest), Last);
    if (To < From) std::swap(From, To);
  }
}

void TSheetDrawingList::RewriteSeriesFormulas(const TSeriesFormulaRewriter& Rewrite) {
  if (!Rewrite) return;
  for (const std::unique_ptr<TSheetDrawing>& Drawing : FItems) {
    for (TSheetChartSeries& Series : Drawing->FSeries) RewriteSeries(Series, Rewrite);
    for (TSheetChartSubplot& Subplot : Drawing->FSubplots)
      for (TSheetChartSeries& Series : Subplot.Series) RewriteSeries(Series, Rewrite);
  }
}

void TSheetDrawingList::AdjustFormulas(const std::string& SheetName, bool OnEditedSheet, bool IsRow, int32_t At,
                                       int32_t Count) {
  if (Count == 0) return;
  const TShiftAxis Axis = IsRow ? TShiftAxis::saRows : TShiftAxis::saColumns;
  RewriteSeriesFormulas([&](const std::string& Formula) {
    return AdjustFormula(Formula, SheetName, OnEditedSheet, Axis, At, Count);
  });
}

void TSheetDrawingList::AdjustFormulasForMove(const std::string& SheetName, bool OnEditedSheet, bool IsRow,
                                              int32_t Src, int32_t Count, int32_t Dest) {
  if (Count < 1 || Dest == Src) return;
  const TShiftAxis Axis = IsRow ? TShiftAxis::saRows : TShiftAxis::saColumns;
  RewriteSeriesFormulas([&](const std::string& Formula) {
    return AdjustFormulaForMove(Formula, SheetName, OnEditedSheet, Axis, Src, Count, Dest);
  });
}

}  // namespace Tablora
