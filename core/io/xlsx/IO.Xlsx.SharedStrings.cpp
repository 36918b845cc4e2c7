#include "core/io/xlsx/IO.Xlsx.SharedStrings.h"

namespace Tablora {

void TSharedStringTable::Clear() {
  FItems.clear();
  FIndexByText.clear();
  FIndexed = false;
}

void TSharedStringTable::EnsureIndex() {
  if (FIndexed) return;
  for (size_t I = 0; I < FItems.size(); ++I)
    if (!FItems[I].IsRich) FIndexByText.try_emplace(FItems[I].Text, static_cast<int32_t>(I));
  FIndexed = true;
}

int32_t TSharedStringTable::Add(std::string Text) {
  auto Index = static_cast<int32_t>(FItems.size());
  if (FIndexed) FIndexByText.try_emplace(Text, Index);
  FItems.push_back(TSharedStringItem{std::move(Text), {}, false});
  return Index;
}

int32_t TSharedStringTable::FindOrAdd(const std::string& Text) {
  EnsureIndex();
  auto It = FIndexByText.find(Text);
  return It != FIndexByText.end() ? It->second : Add(Text);
}

int32_t TSharedStringTable::AddRich(std::vector<TRichStringRun> Runs, std::string Text) {
  auto Index = static_cast<int32_t>(FItems.size());
  FItems.push_back(TSharedStringItem{std::move(Text), std::move(Runs), true});
  return Index;
}

const TSharedStringItem& TSharedStringTable::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw Exception(FormatMessage("Shared string index out of range: %d", std::to_string(Index)));
  return FItems[static_cast<size_t>(Index)];
}

}  // namespace Tablora
