// Real-time data: the hub's walk over 10,000 cells on 100 topics, alone and
// with the evaluator re-evaluating every cell (and a dependent of each).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/formula/Formula.Evaluator.h"
#include "core/functions/Formula.Rtd.h"
#include "core/model/Cell.h"
#include "core/model/ExternalData.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

constexpr int32_t Cells = 10000;
constexpr int32_t Topics = 100;

// Every topic's value is the tick the benchmark sets.
class TTickProvider : public ITabloraRtdProvider {
 public:
  double Tick = 0;
  bool GetValue(const std::string&, const std::string&, const std::vector<std::string>&, TCellValue& AValue) override {
    AValue = TCellValue::FromNumber(Tick);
    return true;
  }
  void Connect(const std::string&, const std::string&, const std::vector<std::string>&) override {}
};

void BM_RtdHubNotifyUpdateAll(benchmark::State& State) {
  TTabloraRtdHub Hub;
  for (int32_t I = 0; I < Cells; ++I)
    Hub.Evaluate("p", "", {"T" + std::to_string(I % Topics)}, nullptr, 0, 1 + I % 10, 1 + I / 10);
  int64_t Reported = 0;
  Hub.SetOnDirty([&](int32_t, int32_t, int32_t) { ++Reported; });
  for (auto _ : State) Hub.NotifyUpdateAll();
  benchmark::DoNotOptimize(Reported);
}
BENCHMARK(BM_RtdHubNotifyUpdateAll)->Unit(benchmark::kMillisecond);

// Re-evaluating subscribed cells: the same cells again and again.
void BM_RtdHubEvaluateSubscribed(benchmark::State& State) {
  TTabloraRtdHub Hub;
  auto Provider = std::make_shared<TTickProvider>();
  std::vector<std::vector<std::string>> TopicLists;
  for (int32_t T = 0; T < Topics; ++T) TopicLists.push_back({"T" + std::to_string(T)});
  const std::string ProgId = "p", Server;
  for (auto _ : State)
    for (int32_t I = 0; I < Cells; ++I)
      benchmark::DoNotOptimize(
          Hub.Evaluate(ProgId, Server, TopicLists[I % Topics], Provider.get(), 0, 1 + I % 10, 1 + I / 10));
}
BENCHMARK(BM_RtdHubEvaluateSubscribed)->Unit(benchmark::kMillisecond);

void BM_RtdEvaluatorNotifyUpdateAll(benchmark::State& State) {
  TWorkbook Book;
  auto Provider = std::make_shared<TTickProvider>();
  Book.SetRtdProvider(Provider);
  TWorksheet& Sheet = *Book.ActiveSheet();
  for (int32_t I = 0; I < Cells; ++I) {
    TCell C;
    C.Value = TCellValue::FromFormula("=RTD(\"p\",\"\",\"T" + std::to_string(I % Topics) + "\")");
    Sheet.SetCell({1, I + 1}, C);
    C.Value = TCellValue::FromFormula("=A" + std::to_string(I + 1) + "*2");
    Sheet.SetCell({2, I + 1}, C);
  }
  TFormulaEvaluator Evaluator(&Book);
  Evaluator.RecalculateAll();
  for (auto _ : State) {
    Provider->Tick += 1;
    Evaluator.NotifyRtdUpdateAll();
  }
  if (Sheet.GetCell({2, Cells}).CachedValue().Number != Provider->Tick * 2) State.SkipWithError("not recalculated");
}
BENCHMARK(BM_RtdEvaluatorNotifyUpdateAll)->Unit(benchmark::kMillisecond);

}  // namespace
