#include "core/model/Slicer.h"

#include <algorithm>

#include "core/platform/Platform.Text.h"

namespace Tablora {

TSheetSlicer::TSheetSlicer(std::string AName, TSlicerKind AKind, int32_t ACacheId, int32_t AFieldIndex,
                           const TCellAddress& AAnchor)
    : FName(std::move(AName)), FKind(AKind), FCacheId(ACacheId), FFieldIndex(AFieldIndex), FAnchor(AAnchor) {}

bool TSheetSlicer::IsItemSelected(std::string_view ACaption) const {
  if (FSelected.empty()) return true;
  return std::any_of(FSelected.begin(), FSelected.end(),
                     [&](const std::string& Item) { return SameText(Item, ACaption); });
}

void TSheetSlicer::ToggleItem(std::string_view ACaption) {
  if (ACaption.empty()) return;
  if (FSelected.empty()) {
    FSelected.emplace_back(ACaption);
    return;
  }
  // Every spelling of the caption goes, so that it reads as not selected after.
  auto Removed = std::remove_if(FSelected.begin(), FSelected.end(),
                                [&](const std::string& Item) { return SameText(Item, ACaption); });
  if (Removed != FSelected.end())
    FSelected.erase(Removed, FSelected.end());
  else
    FSelected.emplace_back(ACaption);
}

int32_t TSheetSlicerList::Add(std::unique_ptr<TSheetSlicer> ASlicer) {
  if (!ASlicer) return -1;
  FItems.push_back(std::move(ASlicer));
  return Count() - 1;
}

TSheetSlicer* TSheetSlicerList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw Exception(FormatMessage("List index out of bounds (%d)", std::to_string(AIndex)));
  return FItems[static_cast<size_t>(AIndex)].get();
}

TSheetSlicer* TSheetSlicerList::FindByName(std::string_view AName) const {
  for (const auto& Slicer : FItems)
    if (SameText(Slicer->FName, AName)) return Slicer.get();
  return nullptr;
}

void TSheetSlicerList::Shift(TShiftAxis AAxis, int32_t AAt, int32_t ACount) {
  if (ACount == 0) return;
  for (auto& Slicer : FItems) {
    int32_t& Index = AAxis == TShiftAxis::saRows ? Slicer->FAnchor.Row : Slicer->FAnchor.Col;
    if (Index < AAt) continue;
    bool Deleted = false;
    int32_t Shifted = ShiftIndex(Index, AAt, ACount, Deleted);
    if (Deleted) Shifted = AAt;
    Index = std::clamp(Shifted, 1, AxisLimit(AAxis));
  }
}

void TSheetSlicerList::ShiftRows(int32_t AAt, int32_t ACount) {
  Shift(TShiftAxis::saRows, AAt, ACount);
}
void TSheetSlicerList::ShiftColumns(int32_t AAt, int32_t ACount) {
  Shift(TShiftAxis::saColumns, AAt, ACount);
}

}  // namespace Tablora
