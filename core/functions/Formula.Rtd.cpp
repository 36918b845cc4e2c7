#include "core/functions/Formula.Rtd.h"

namespace Tablora {

TRtdTopicKey TRtdTopicKey::Make(std::string_view AProgId, std::string_view AServer,
                                std::span<const std::string> ATopics) {
  TRtdTopicKey Key{std::string(AProgId), std::string(AServer), {}};
  for (size_t I = 0; I < ATopics.size(); ++I) {
    if (I > 0) Key.TopicsKey.push_back('\x01');
    Key.TopicsKey += ATopics[I];
  }
  return Key;
}

std::string TRtdTopicKey::ToString() const {
  return ProgId + '\x02' + Server + '\x02' + TopicsKey;
}

void TTabloraRtdHub::ClearSubscriptions() {
  FSubscriptions.clear();
  FLastValues.clear();
  FConnected.clear();
}

void TTabloraRtdHub::NotifyUpdate(std::string_view AProgId, std::string_view AServer,
                                  std::span<const std::string> ATopics) {
  if (!FOnDirty) return;
  auto It = FSubscriptions.find(TRtdTopicKey::Make(AProgId, AServer, ATopics).ToString());
  if (It == FSubscriptions.end()) return;
  // A copy: the callback re-evaluates cells, which may subscribe more.
  std::vector<TRtdCellRef> Cells = It->second;
  for (const TRtdCellRef& Cell : Cells) FOnDirty(Cell.SheetIndex, Cell.Col, Cell.Row);
}

void TTabloraRtdHub::NotifyUpdateAll() {
  if (!FOnDirty) return;
  std::vector<TRtdCellRef> Cells;
  for (const auto& [Key, List] : FSubscriptions) Cells.insert(Cells.end(), List.begin(), List.end());
  for (const TRtdCellRef& Cell : Cells) FOnDirty(Cell.SheetIndex, Cell.Col, Cell.Row);
}

}  // namespace Tablora
