// The native format with drawings: one sheet with 100 pictures of 1 MB and
// 100 charts of 1,000 points, saved to and loaded from a memory stream, with
// the peak memory of the process during the call; and Base64 on its own.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/io/IO.Native.h"
#include "core/model/Drawing.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Base64.h"
#include "core/platform/Platform.Stream.h"

namespace {

using namespace Tablora;

// Resident and peak resident memory of the process, in MB; the peak is
// reset first so that it covers only what follows.
double StatusMB(const char* AField) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind(AField, 0) == 0) return std::stod(Line.substr(Line.find(':') + 1)) / 1024.0;
  return 0.0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

TBytes Noise(size_t ASize, uint32_t ASeed) {
  std::mt19937 Random(ASeed);
  TBytes Bytes(ASize);
  for (auto& B : Bytes) B = static_cast<uint8_t>(Random());
  return Bytes;
}

std::unique_ptr<TWorkbook> Drawings() {
  auto Book = std::make_unique<TWorkbook>();
  TSheetDrawingList& List = Book->GetSheet(0)->Drawings();
  for (int32_t I = 0; I < 100; ++I) {
    auto P = std::make_unique<TSheetDrawing>();
    P->FKind = TSheetDrawingKind::sdkPicture;
    P->SetImage(Noise(1 << 20, static_cast<uint32_t>(I)), "image/png");
    List.Add(std::move(P));
    auto C = std::make_unique<TSheetDrawing>();
    C->FKind = TSheetDrawingKind::sdkChart;
    C->FChartType = TSheetChartType::sctLine;
    TSheetChartSeries S;
    S.ValuesFormula = "Sheet1!$B$1:$B$1000";
    for (int32_t K = 0; K < 1000; ++K) {
      S.Values.push_back(K * 0.37 + I);
      S.Categories.push_back("P" + std::to_string(K));
    }
    C->SetSeries({S});
    List.Add(std::move(C));
  }
  return Book;
}

void BM_NativeDrawingsSave(benchmark::State& State) {
  auto Book = Drawings();
  for (auto _ : State) {
    ResetPeak();
    const double Before = StatusMB("VmRSS");
    TMemoryStream S;
    TTbqIO::SaveToStream(*Book, S);
    State.counters["MB"] = static_cast<double>(S.Size()) / 1e6;
    State.counters["PeakGrowthMB"] = StatusMB("VmHWM") - Before;
  }
}
BENCHMARK(BM_NativeDrawingsSave)->Unit(benchmark::kMillisecond);

void BM_NativeDrawingsLoad(benchmark::State& State) {
  TMemoryStream Saved;
  TTbqIO::SaveToStream(*Drawings(), Saved);
  for (auto _ : State) {
    State.PauseTiming();
    auto Book = std::make_unique<TWorkbook>();
    Saved.SetPosition(0);
    ResetPeak();
    const double Before = StatusMB("VmRSS");
    State.ResumeTiming();
    TTbqIO::LoadFromStream(*Book, Saved);
    State.PauseTiming();
    State.counters["PeakGrowthMB"] = StatusMB("VmHWM") - Before;
    Book.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_NativeDrawingsLoad)->Unit(benchmark::kMillisecond);

void BM_Base64Encode(benchmark::State& State) {
  const TBytes Bytes = Noise(100 << 20, 1);
  for (auto _ : State) benchmark::DoNotOptimize(Base64Encode(Bytes));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes.size()));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& State) {
  const std::string Text = Base64Encode(Noise(100 << 20, 1));
  TBytes Out;
  for (auto _ : State) benchmark::DoNotOptimize(TryBase64Decode(Text, Out));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

}  // namespace
