// The real-time-data hub: which cells asked for which topic, and the last
// value of each topic. It has no thread and no timer: the owner's timer calls
// NotifyUpdateAll, and the hub reports each subscribed cell through OnDirty.
//
// Cells subscribe through the library's RTD function, which does not exist
// yet; until then the hub has no subscriptions.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/Types.h"
#include "core/platform/Platform.Export.h"
#include "core/platform/Platform.Object.h"

namespace Tablora {

// One topic: ProgID, server and the topic strings. The key text is
// case-sensitive and untrimmed; callers decide on trimming.
struct TABLORA_API TRtdTopicKey {
  std::string ProgId;
  std::string Server;
  std::string TopicsKey;  // the topics joined with U+0001

  static TRtdTopicKey Make(std::string_view AProgId, std::string_view AServer,
                           std::span<const std::string> ATopics);
  // ProgId, U+0002, Server, U+0002, TopicsKey.
  std::string ToString() const;
};

// One subscribed cell.
struct TABLORA_API TRtdCellRef {
  int32_t SheetIndex = 0;
  int32_t Col = 0;
  int32_t Row = 0;

  bool operator==(const TRtdCellRef&) const = default;
};

// Called for a subscribed cell whose topic has a new value.
using TRtdDirtyEvent = std::function<void(int32_t SheetIndex, int32_t Col, int32_t Row)>;

class TABLORA_API TTabloraRtdHub : public TObject {
 public:
  TTabloraRtdHub() = default;

  const TRtdDirtyEvent& OnDirty() const { return FOnDirty; }
  void SetOnDirty(TRtdDirtyEvent Value) { FOnDirty = std::move(Value); }

  // Forgets every subscribed cell, every last value and the connected topics.
  void ClearSubscriptions();
  // Reports the topic's subscribed cells in subscription order; an unknown
  // topic, or no OnDirty, does nothing.
  void NotifyUpdate(std::string_view AProgId, std::string_view AServer, std::span<const std::string> ATopics);
  // Reports every subscribed cell of every topic present when the walk starts.
  void NotifyUpdateAll();

 private:
  std::unordered_map<std::string, std::vector<TRtdCellRef>> FSubscriptions;
  std::unordered_map<std::string, TCellValue> FLastValues;
  std::unordered_set<std::string> FConnected;
  TRtdDirtyEvent FOnDirty;
};

}  // namespace Tablora
