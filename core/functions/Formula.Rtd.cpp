#include "core/functions/Formula.Rtd.h"

#include <cmath>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/functions/Formula.Rtd.Internal.h"
#include "core/model/ExternalData.h"
#include "core/model/Workbook.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

TCellValue NotAvailable() { return TCellValue::FromError(TCellErrorCode::ceNA); }

// What a source's value becomes in a cell, as for any function result: a
// formula is only its text, a number that is not finite is #NUM!, a text
// longer than a cell holds #VALUE!.
TCellValue CellValueOfSource(TCellValue Value) {
  if (Value.Kind == TCellValueKind::cvkNumber && !std::isfinite(Value.Number))
    return TCellValue::FromError(TCellErrorCode::ceNum);
  if (Value.Kind == TCellValueKind::cvkFormula) Value = TCellValue::FromText(Value.Formula);
  if (Value.Kind == TCellValueKind::cvkText && Value.Text.size() > TFormulaEvaluator::MaxTextUnits &&
      Utf16Length(Value.Text) > TFormulaEvaluator::MaxTextUnits)
    return TCellValue::FromError(TCellErrorCode::ceValue);
  return Value;
}

}  // namespace

ITabloraRtdServer::~ITabloraRtdServer() = default;

// --- Topic keys ----------------------------------------------------------------------------------------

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

// --- The registry of servers -----------------------------------------------------------------------------

std::string TRtdServerRegistry::ProgIdKey(std::string_view AProgId) { return UpperCase(TrimView(AProgId)); }

void TRtdServerRegistry::Register(std::string_view AProgId, TRtdServerFactory AFactory) {
  std::string Key = ProgIdKey(AProgId);
  if (Key.empty() || !AFactory) return;
  FFactories[std::move(Key)] = std::move(AFactory);
}

void TRtdServerRegistry::Unregister(std::string_view AProgId) { FFactories.erase(ProgIdKey(AProgId)); }

bool TRtdServerRegistry::IsRegistered(std::string_view AProgId) const {
  return FFactories.count(ProgIdKey(AProgId)) != 0;
}

std::shared_ptr<ITabloraRtdServer> TRtdServerRegistry::Create(std::string_view AProgId) const {
  const auto It = FFactories.find(ProgIdKey(AProgId));
  if (It == FFactories.end()) return nullptr;
  try {
    return It->second();
  } catch (...) {
    return nullptr;
  }
}

// --- Started servers -------------------------------------------------------------------------------------

class TComRtdServerEntry {
 public:
  explicit TComRtdServerEntry(std::shared_ptr<ITabloraRtdServer> AServer) : Server(std::move(AServer)) {}
  ~TComRtdServerEntry() {
    if (!Server) return;
    try {
      Server->ServerTerminate();
    } catch (...) {
      // A server that fails to stop is gone for the hub all the same.
    }
  }
  TComRtdServerEntry(const TComRtdServerEntry&) = delete;
  TComRtdServerEntry& operator=(const TComRtdServerEntry&) = delete;

  std::shared_ptr<ITabloraRtdServer> Server;
  int32_t NextTopicId = 1;
  std::unordered_map<std::string, int32_t> TopicIds;
};

// --- The hub ---------------------------------------------------------------------------------------------

TTabloraRtdHub::TTabloraRtdHub() = default;

TTabloraRtdHub::~TTabloraRtdHub() = default;

size_t TTabloraRtdHub::TSubscriptionHash::operator()(const TSubscription& S) const {
  uint64_t H = (uint64_t{S.Topic} << 32) ^ static_cast<uint32_t>(S.Cell.SheetIndex);
  H = H * 0x9E3779B97F4A7C15ull ^ ((uint64_t{static_cast<uint32_t>(S.Cell.Col)} << 32) |
                                    static_cast<uint32_t>(S.Cell.Row));
  H ^= H >> 29;
  H *= 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(H ^ (H >> 32));
}

std::string TTabloraRtdHub::TopicKeyStr(std::string_view AProgId, std::string_view AServer,
                                        std::span<const std::string> ATopics) {
  return TRtdTopicKey::Make(AProgId, AServer, ATopics).ToString();
}

TCellValue TTabloraRtdHub::Evaluate(const std::string& AProgId, const std::string& AServer,
                                    const std::vector<std::string>& ATopics, ITabloraRtdProvider* AProvider,
                                    int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  if (TrimView(AProgId).empty() || ATopics.empty()) return NotAvailable();
  const std::string Key = TopicKeyStr(AProgId, AServer, ATopics);
  const auto [Topic, NewTopic] = FSubscriptions.try_emplace(Key, static_cast<uint32_t>(FTopicCells.size()));
  if (NewTopic) FTopicCells.emplace_back();
  if (ACol >= 1 && ARow >= 1) {
    const TRtdCellRef Cell{ASheetIndex, ACol, ARow};
    if (FSubscribed.insert(TSubscription{Topic->second, Cell}).second) FTopicCells[Topic->second].push_back(Cell);
  }

  if (AProvider) {
    bool Current = false;
    TCellValue Value;
    try {
      EnsureConnected(AProvider, AProgId, AServer, ATopics);
      Current = AProvider->GetValue(AProgId, AServer, ATopics, Value);
    } catch (...) {
      Current = false;
    }
    if (Current) {
      Value = CellValueOfSource(std::move(Value));
      FLastValues[Key] = Value;
      return Value;
    }
  }
  TCellValue Value;
  if (TryComGetValue(AProgId, AServer, ATopics, Value)) return Value;
  const auto Last = FLastValues.find(Key);
  return Last != FLastValues.end() ? Last->second : NotAvailable();
}

void TTabloraRtdHub::EnsureConnected(ITabloraRtdProvider* AProvider, const std::string& AProgId,
                                     const std::string& AServer, const std::vector<std::string>& ATopics) {
  if (!AProvider) return;
  std::string Key = TopicKeyStr(AProgId, AServer, ATopics);
  if (FConnected.count(Key) != 0) return;
  AProvider->Connect(AProgId, AServer, ATopics);
  FConnected.insert(std::move(Key));
}

bool TTabloraRtdHub::TryComGetValue(const std::string& AProgId, const std::string& AServer,
                                    const std::vector<std::string>& ATopics, TCellValue& AValue) {
  AValue = NotAvailable();
  const std::string_view ProgId = TrimView(AProgId);
  if (ProgId.empty()) return false;
  std::string ProgIdKey = TRtdServerRegistry::ProgIdKey(ProgId);
  if (FFailedComProgIds.count(ProgIdKey) != 0) return false;

  auto Found = FComServers.find(ProgIdKey);
  if (Found == FComServers.end()) {
    std::shared_ptr<ITabloraRtdServer> Server = FServers.Create(ProgId);
    if (!Server) {
      FFailedComProgIds.insert(std::move(ProgIdKey));
      return false;
    }
    auto Entry = std::make_unique<TComRtdServerEntry>(std::move(Server));
    bool Started = false;
    try {
      Started = Entry->Server->ServerStart();
    } catch (...) {
      Started = false;
    }
    if (!Started) {
      Entry.reset();
      FFailedComProgIds.insert(std::move(ProgIdKey));
      return false;
    }
    Found = FComServers.emplace(std::move(ProgIdKey), std::move(Entry)).first;
  }
  TComRtdServerEntry& Entry = *Found->second;

  const std::string Key = TopicKeyStr(AProgId, AServer, ATopics);
  int32_t TopicId = 0;
  if (const auto Known = Entry.TopicIds.find(Key); Known != Entry.TopicIds.end()) {
    if (const auto Last = FLastValues.find(Key); Last != FLastValues.end()) {
      AValue = Last->second;
      return true;
    }
    TopicId = Known->second;
  } else {
    TopicId = Entry.NextTopicId++;
    Entry.TopicIds.emplace(Key, TopicId);
  }

  bool GetNewValues = true;
  TCellValue Value;
  try {
    Value = Entry.Server->ConnectData(TopicId, ATopics, GetNewValues);
  } catch (...) {
    return false;
  }
  // A server without a value for the topic answers nothing.
  AValue = Value.IsEmpty() ? NotAvailable() : CellValueOfSource(std::move(Value));
  FLastValues[Key] = AValue;
  return true;
}

void TTabloraRtdHub::ClearSubscriptions() {
  FSubscriptions.clear();
  FTopicCells.clear();
  FSubscribed.clear();
  FLastValues.clear();
  FConnected.clear();
  FFailedComProgIds.clear();
}

void TTabloraRtdHub::NotifyUpdate(std::string_view AProgId, std::string_view AServer,
                                  std::span<const std::string> ATopics) {
  if (!FOnDirty) return;
  const auto It = FSubscriptions.find(TopicKeyStr(AProgId, AServer, ATopics));
  if (It == FSubscriptions.end()) return;
  // A copy: the callback re-evaluates cells, which may subscribe more.
  const std::vector<TRtdCellRef> Cells = FTopicCells[It->second];
  for (const TRtdCellRef& Cell : Cells) FOnDirty(Cell.SheetIndex, Cell.Col, Cell.Row);
}

void TTabloraRtdHub::NotifyUpdateAll() {
  if (!FOnDirty) return;
  std::vector<TRtdCellRef> Cells;
  Cells.reserve(FSubscribed.size());
  for (const std::vector<TRtdCellRef>& List : FTopicCells) Cells.insert(Cells.end(), List.begin(), List.end());
  for (const TRtdCellRef& Cell : Cells) FOnDirty(Cell.SheetIndex, Cell.Col, Cell.Row);
}

// --- RTD -----------------------------------------------------------------------------------------------

TCellValue EvalRtd(std::span<const TFormulaArg> AArgs, const TFormulaContext& ACtx, TTabloraRtdHub* AHub) {
  if (AArgs.size() < 3 || !AHub) return NotAvailable();
  std::string ProgId, Server;
  std::vector<std::string> Topics;
  Topics.reserve(AArgs.size() - 2);
  for (size_t I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I].IsLambda) return ErrorValue(TCellErrorCode::ceValue);
    const TCellValue& Value = AArgs[I].First();
    if (Value.Kind == TCellValueKind::cvkError) return Value;
    std::string Text = Value.ToDisplayString();
    if (I == 0)
      ProgId = Trim(Text);
    else if (I == 1)
      Server = Trim(Text);
    else
      Topics.push_back(std::move(Text));
  }
  ITabloraRtdProvider* Provider = ACtx.Workbook ? ACtx.Workbook->RtdProvider().get() : nullptr;
  return AHub->Evaluate(ProgId, Server, Topics, Provider, ACtx.SheetIndex, ACtx.EvalCol, ACtx.EvalRow);
}

TCellValue EvalRtdRow(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  return EvalRtd(Args, Context, Context.RtdHub);
}

}  // namespace Tablora
