// Saving and reading an ODS sheet with 1,000 shapes, 100 pictures and 100
// charts of 1,000 points over its cells.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/io/ods/IO.Ods.Reader.h"
#include "core/io/ods/IO.Ods.Writer.h"
#include "core/model/Drawing.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Stream.h"

namespace {

using namespace Tablora;

std::unique_ptr<TWorkbook> DrawingBook() {
  auto Book = std::make_unique<TWorkbook>();
  TWorksheet& S = *Book->GetSheet(0);
  for (int32_t R = 1; R <= 1000; ++R) {
    TCell C;
    C.Value = TCellValue::FromNumber(R * 0.5);
    S.SetCell(TCellAddress{1, R}, C);
  }
  auto Add = [&S](TSheetDrawingKind Kind, int32_t Col, int32_t Row) {
    auto D = std::make_unique<TSheetDrawing>();
    D->FKind = Kind;
    D->FAnchor.Kind = TDrawingAnchorKind::dakOneCell;
    D->FAnchor.FromCol = Col;
    D->FAnchor.FromRow = Row;
    D->FAnchor.ExtCxEmu = 914400;
    D->FAnchor.ExtCyEmu = 457200;
    TSheetDrawing& Added = *D;
    S.Drawings().Add(std::move(D));
    return &Added;
  };
  for (int32_t I = 0; I < 1000; ++I) {
    TSheetDrawing* D = Add(TSheetDrawingKind::sdkShape, 3 + I % 20, 1 + I / 20);
    D->FPresetGeom = I % 3 == 0 ? "ellipse" : I % 3 == 1 ? "rect" : "triangle";
    D->FRotation = I % 90;
  }
  const TBytes Image(20000, 0x5A);
  for (int32_t I = 0; I < 100; ++I) Add(TSheetDrawingKind::sdkPicture, 30, 1 + I)->SetImage(Image, "image/png");
  for (int32_t I = 0; I < 100; ++I) {
    TSheetDrawing* D = Add(TSheetDrawingKind::sdkChart, 40, 1 + I * 2);
    D->FChartType = TSheetChartType::sctLine;
    TSheetChartSeries Series;
    Series.ValuesFormula = "Sheet1!$A$1:$A$1000";
    D->SetSeries({Series});
  }
  return Book;
}

void BM_OdsDrawingsSave(benchmark::State& State) {
  auto Book = DrawingBook();
  for (auto _ : State) {
    TMemoryStream Out;
    TOdsWriter::SaveToStream(*Book, Out);
    State.counters["MB"] = static_cast<double>(Out.Size()) / 1e6;
  }
}
BENCHMARK(BM_OdsDrawingsSave)->Unit(benchmark::kMillisecond);

void BM_OdsDrawingsLoad(benchmark::State& State) {
  auto Book = DrawingBook();
  TMemoryStream Out;
  TOdsWriter::SaveToStream(*Book, Out);
  const std::string Bytes = Out.DataString();
  for (auto _ : State) {
    TWorkbook Loaded;
    std::istringstream In(Bytes);
    TOdsReader::LoadFromStream(Loaded, In);
    benchmark::DoNotOptimize(Loaded.GetSheet(0)->Drawings().Count());
  }
}
BENCHMARK(BM_OdsDrawingsLoad)->Unit(benchmark::kMillisecond);

}  // namespace
