// Column fit over 100,000 short texts and a row refresh of 10,000 rows of
// five texts each, measured with the installed fonts.
#include <benchmark/benchmark.h>

#include <string>

#include "core/grid/Grid.AutoRowHeight.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"

namespace {

using namespace Tablora;

std::string ShortText(int32_t I) {
  static const char* const Words[] = {"North", "South", "East", "West", "Total", "Revenue", "Q1", "Forecast"};
  return std::string(Words[I % 8]) + " " + std::to_string(I * 37 % 10007);
}

void PutText(TWorksheet& Sheet, int32_t Col, int32_t Row, const std::string& Text) {
  TCell Cell;
  Cell.Value = TCellValue::FromText(Text);
  Sheet.SetCell(TCellAddress{Col, Row}, Cell);
}

void BM_Grid_ComputeColContentWidth100k(benchmark::State& State) {
  TWorkbook Book;
  TWorksheet* Sheet = Book.AddSheet("S");
  for (int32_t Row = 1; Row <= 100000; ++Row) PutText(*Sheet, 2, Row, ShortText(Row));
  double Chars = 0;
  for (auto _ : State) {
    Chars = TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 2, 96);
    benchmark::DoNotOptimize(Chars);
  }
  State.counters["chars"] = Chars;
}
BENCHMARK(BM_Grid_ComputeColContentWidth100k)->Unit(benchmark::kMillisecond);

void BM_Grid_RefreshRange10kRowsOfFive(benchmark::State& State) {
  TWorkbook Book;
  TWorksheet* Sheet = Book.AddSheet("S");
  TCellFormat Wrapped;
  Wrapped.Alignment.WrapText = true;
  for (int32_t Row = 1; Row <= 10000; ++Row)
    for (int32_t Col = 1; Col <= 5; ++Col) {
      TCell Cell;
      Cell.Value = TCellValue::FromText(ShortText(Row * 5 + Col) + (Col == 5 ? " and a longer note that wraps" : ""));
      if (Col == 5) {
        Cell.SetFormatOverride(Wrapped);
        Cell.HasFormatOverride = true;
      }
      Sheet->SetCell(TCellAddress{Col, Row}, Cell);
    }
  for (auto _ : State) TGridAutoRowHeight::RefreshRange(Sheet, &Book, 1, 10000, 96, true);
  State.counters["row2pt"] = Sheet->Sizing().GetRowHeightPt(2);
}
BENCHMARK(BM_Grid_RefreshRange10kRowsOfFive)->Unit(benchmark::kMillisecond);

}  // namespace
