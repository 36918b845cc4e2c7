// Autofilter over a million data rows: A holds 1,000 category texts, B
// numbers, C a distinct id per row, D 1,000 non-ASCII texts. Apply runs from
// a sheet without hidden rows, so every failing row is hidden anew.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/model/AutoFilter.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"

namespace {

using namespace Tablora;

constexpr int32_t DataRows = 1000000;

struct TBenchBook {
  TWorkbook Book;
  TWorksheet& Sheet() { return *Book.ActiveSheet(); }

  TBenchBook() {
    std::mt19937 Rng(42);
    std::uniform_int_distribution<int32_t> Category(1, 1000);
    std::uniform_int_distribution<int32_t> Number(0, 99999);
    auto Put = [&](int32_t Col, int32_t Row, TCellValue V) {
      TCell C;
      C.Value = std::move(V);
      Sheet().SetCell(TCellAddress{Col, Row}, C);
    };
    for (int32_t Col = 1; Col <= 4; ++Col) Put(Col, 1, TCellValue::FromText("Header"));
    for (int32_t Row = 2; Row <= DataRows + 1; ++Row) {
      const int32_t Cat = Category(Rng);
      Put(1, Row, TCellValue::FromText((Cat % 2 ? "Item " : "ITEM ") + std::to_string(Cat)));
      Put(2, Row, TCellValue::FromNumber(Number(Rng)));
      Put(3, Row, TCellValue::FromText("ID-" + std::to_string(Row)));
      Put(4, Row, TCellValue::FromText((Cat % 2 ? "Äpfel " : "äPFEL ") + std::to_string(Cat)));
    }
    Sheet().AutoFilter().Enable(TCellRange::Create(1, 1, 4, DataRows + 1));
  }
};

TBenchBook& Book() {
  static auto* B = new TBenchBook();
  return *B;
}

void RunApply(benchmark::State& State, int32_t ACol, const std::vector<std::string>& AValues,
              const std::string& AContains) {
  TBenchBook& B = Book();
  TSheetAutoFilter& Filter = B.Sheet().AutoFilter();
  Filter.Enable(TCellRange::Create(1, 1, 4, DataRows + 1));
  if (AContains.empty())
    Filter.SetColumnValues(ACol, AValues, false);
  else
    Filter.SetColumnContains(ACol, AContains, false);
  for (auto _ : State) {
    State.PauseTiming();
    B.Sheet().Sizing().Clear();
    State.ResumeTiming();
    Filter.Apply(&B.Sheet(), &B.Book.StyleSheet());
  }
  State.counters["hidden"] = static_cast<double>(B.Sheet().Sizing().HiddenRows().size());
  B.Sheet().Sizing().Clear();
}

void BM_AutoFilter_ApplyTextValues(benchmark::State& State) {
  std::vector<std::string> Values;
  for (int I = 1; I <= 50; ++I) Values.push_back("item " + std::to_string(I * 7));
  RunApply(State, 1, Values, "");
}
BENCHMARK(BM_AutoFilter_ApplyTextValues)->Unit(benchmark::kMillisecond);

void BM_AutoFilter_ApplyNumberValues(benchmark::State& State) {
  RunApply(State, 2, {"7", "42", "99999"}, "");
}
BENCHMARK(BM_AutoFilter_ApplyNumberValues)->Unit(benchmark::kMillisecond);

void BM_AutoFilter_ApplyContains(benchmark::State& State) {
  RunApply(State, 3, {}, "77");
}
BENCHMARK(BM_AutoFilter_ApplyContains)->Unit(benchmark::kMillisecond);

void BM_AutoFilter_ApplyNonAsciiValues(benchmark::State& State) {
  RunApply(State, 4, {"äpfel 3", "ÄPFEL 4", "äpfel 5"}, "");
}
BENCHMARK(BM_AutoFilter_ApplyNonAsciiValues)->Unit(benchmark::kMillisecond);

void RunUnique(benchmark::State& State, int32_t ACol) {
  TBenchBook& B = Book();
  TSheetAutoFilter& Filter = B.Sheet().AutoFilter();
  Filter.Enable(TCellRange::Create(1, 1, 4, DataRows + 1));
  std::vector<std::string> Values;
  for (auto _ : State) {
    Filter.CollectUniqueValues(&B.Sheet(), &B.Book.StyleSheet(), ACol, Values);
    benchmark::DoNotOptimize(Values.data());
  }
  State.counters["values"] = static_cast<double>(Values.size());
}

void BM_AutoFilter_UniqueCategories(benchmark::State& State) {
  RunUnique(State, 1);
}
BENCHMARK(BM_AutoFilter_UniqueCategories)->Unit(benchmark::kMillisecond);

void BM_AutoFilter_UniqueNumbers(benchmark::State& State) {
  RunUnique(State, 2);
}
BENCHMARK(BM_AutoFilter_UniqueNumbers)->Unit(benchmark::kMillisecond);

void BM_AutoFilter_UniqueAllDistinct(benchmark::State& State) {
  RunUnique(State, 3);
}
BENCHMARK(BM_AutoFilter_UniqueAllDistinct)->Unit(benchmark::kMillisecond);

void BM_AutoFilter_UniqueNonAscii(benchmark::State& State) {
  RunUnique(State, 4);
}
BENCHMARK(BM_AutoFilter_UniqueNonAscii)->Unit(benchmark::kMillisecond);

}  // namespace
