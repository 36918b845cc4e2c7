// The native format at a million cells (numbers, short texts, one formula
// in ten with its cached result, a little rich text): saving to and loading
// from a memory stream, and saving to a file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/io/IO.Native.h"
#include "core/model/Cell.h"
#include "core/model/Comments.h"
#include "core/model/ConditionalFormat.h"
#include "core/model/DataValidation.h"
#include "core/model/SheetTable.h"
#include "core/pivot/Pivot.h"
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

namespace {

// 10,000 comments, 1,000 validation and 1,000 conditional-format rules, 100
// tables and 10 pivot tables on one sheet.
std::unique_ptr<TWorkbook> ManyCollections() {
  auto Book = std::make_unique<TWorkbook>();
  TWorksheet& S = *Book->GetSheet(0);
  for (int32_t I = 1; I <= 10000; ++I) S.Comments().SetComment(1 + I % 50, I, "Author", "Comment " + std::to_string(I));
  for (int32_t I = 1; I <= 1000; ++I) {
    TDataValidationRule V;
    V.Ranges = {TCellRange::Create(2, I, 2, I)};
    V.ValidationType = TDataValidationType::dvtWhole;
    V.Formula1 = "0";
    S.Validations().AddRule(V);
    TConditionalFormatRule F;
    F.Ranges = {TCellRange::Create(3, I, 3, I)};
    F.Operator_ = TCfOperator::cfoGreaterThan;
    F.Formula1 = std::to_string(I);
    F.HasBold = F.Bold = true;
    S.ConditionalFormats().AddRule(F);
  }
  for (int32_t I = 0; I < 100; ++I)
    S.Tables().Add(std::make_unique<TSheetTable>("T" + std::to_string(I), TCellRange::Create(60, I * 10 + 1, 62, I * 10 + 9)));
  TPivotCache* Cache = Book->PivotCaches().AddNew();
  Cache->SetSourceRange(TCellRange::Create(60, 1, 62, 9));
  for (int32_t I = 0; I < 10; ++I) {
    auto P = std::make_unique<TPivotTable>("P" + std::to_string(I), Cache->Id(), TCellAddress{70 + I * 4, 1});
    P->AddField(TPivotFieldRef::Create(0, TPivotFieldRole::pfrRow, TPivotAgg::paSum));
    P->AddField(TPivotFieldRef::Create(1, TPivotFieldRole::pfrValue, TPivotAgg::paSum));
    S.PivotTables().Add(std::move(P));
  }
  return Book;
}

void BM_NativeCollectionsSaveLoad(benchmark::State& State) {
  auto Book = ManyCollections();
  for (auto _ : State) {
    TMemoryStream S;
    TTbqIO::SaveToStream(*Book, S);
    S.SetPosition(0);
    TWorkbook Back;
    TTbqIO::LoadFromStream(Back, S);
  }
}
BENCHMARK(BM_NativeCollectionsSaveLoad)->Unit(benchmark::kMillisecond);

}  // namespace
