// The native format at a million cells (numbers, short texts, one formula
// in ten with its cached result, a little rich text): saving to and loading
// from a memory stream, and saving to a file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/io/IO.Native.h"
#include "core/model/Cell.h"
#include "core/model/Workbook.h"
#include "core/platform/Platform.Stream.h"

namespace {

using namespace Tablora;

std::unique_ptr<TWorkbook> MillionCells() {
  auto Book = std::make_unique<TWorkbook>();
  TWorksheet& S = *Book->GetSheet(0);
  TCell C;
  for (int32_t Row = 1; Row <= 100000; ++Row)
    for (int32_t Col = 1; Col <= 10; ++Col) {
      C = TCell();
      const int32_t K = (Row * 10 + Col) % 10;
      if (K == 0) {
        C.Value = TCellValue::FromFormula("=A" + std::to_string(Row) + "*2");
        C.SetCachedResult(TCellValue::FromNumber(Row * 2.0));
      } else if (K < 4) {
        C.Value = TCellValue::FromText("t" + std::to_string(Row % 1000));
        if (Row % 1000 == 0) C.SetRichText({{"t", TCellFontInfo::Default()}, {"x", TCellFontInfo::Default()}});
      } else {
        C.Value = TCellValue::FromNumber(Row * 0.25 + Col);
      }
      S.SetCell({Col, Row}, C);
    }
  return Book;
}

void BM_NativeSaveToStream1M(benchmark::State& State) {
  auto Book = MillionCells();
  for (auto _ : State) {
    TMemoryStream S;
    TTbqIO::SaveToStream(*Book, S);
    State.counters["MB"] = static_cast<double>(S.Size()) / 1e6;
  }
}
BENCHMARK(BM_NativeSaveToStream1M)->Unit(benchmark::kMillisecond);

void BM_NativeLoadFromStream1M(benchmark::State& State) {
  TMemoryStream Saved;
  TTbqIO::SaveToStream(*MillionCells(), Saved);
  for (auto _ : State) {
    State.PauseTiming();
    auto Book = std::make_unique<TWorkbook>();
    Saved.SetPosition(0);
    State.ResumeTiming();
    TTbqIO::LoadFromStream(*Book, Saved);
    State.PauseTiming();
    Book.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_NativeLoadFromStream1M)->Unit(benchmark::kMillisecond);

void BM_NativeSaveToFile1M(benchmark::State& State) {
  auto Book = MillionCells();
  const std::string Target = (std::filesystem::temp_directory_path() / "tablora_bench.tbq").string();
  for (auto _ : State) TTbqIO::SaveToFile(*Book, Target);
  std::filesystem::remove(Target);
}
BENCHMARK(BM_NativeSaveToFile1M)->Unit(benchmark::kMillisecond);

}  // namespace
