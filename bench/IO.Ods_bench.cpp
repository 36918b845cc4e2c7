// Reading a 100,000 x 10 sheet of numbers and texts from content.xml (the
// layout other programs write: a style on every cell, padding rows and
// columns up to the sheet limits), padding alone, and saving the same
// sheet plain and with one cell in ten formatted.
#include <benchmark/benchmark.h>

#include <string>

#include "core/io/ods/IO.Ods.Reader.h"
#include "core/io/ods/IO.Ods.Writer.h"
#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Stream.h"

namespace {

using namespace Tablora;

const char* Head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
    "<office:automatic-styles><style:style style:name=\"ce1\" style:family=\"table-cell\">"
    "<style:text-properties fo:font-weight=\"bold\"/></style:style></office:automatic-styles>"
    "<office:body><office:spreadsheet><table:table table:name=\"Data\">"
    "<table:table-column table:number-columns-repeated=\"16384\" table:default-cell-style-name=\"Default\"/>";
const char* Tail =
    "<table:table-row table:number-rows-repeated=\"948576\"><table:table-cell "
    "table:number-columns-repeated=\"16384\"/></table:table-row></table:table></office:spreadsheet>"
    "</office:body></office:document-content>";

std::string SheetContent(int32_t Rows) {
  std::string Xml = Head;
  for (int32_t R = 0; R < Rows; ++R) {
    Xml += "<table:table-row>";
    for (int32_t C = 0; C < 10; ++C) {
      if (C % 2 == 0)
        Xml += "<table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(R * 10 + C) +
               ".5\"><text:p>" + std::to_string(R * 10 + C) + ".5</text:p></table:table-cell>";
      else
        Xml += "<table:table-cell office:value-type=\"string\"><text:p>Item " + std::to_string(R) + "-" +
               std::to_string(C) + "</text:p></table:table-cell>";
    }
    Xml += "<table:table-cell table:number-columns-repeated=\"16374\"/></table:table-row>";
  }
  return Xml + Tail;
}

void BM_OdsRead100kBy10(benchmark::State& State) {
  const std::string Content = SheetContent(100000);
  for (auto _ : State) {
    TWorkbook Book;
    TOdsReader::LoadFromParts(Book, {}, Content);
    benchmark::DoNotOptimize(Book.GetSheet(0)->Cells().Count());
  }
  State.counters["MB"] = static_cast<double>(Content.size()) / 1e6;
}
BENCHMARK(BM_OdsRead100kBy10)->Unit(benchmark::kMillisecond)->Iterations(3);

// For scale: the XML parse alone of the same content.
void BM_OdsParseOnly100kBy10(benchmark::State& State) {
  const std::string Content = SheetContent(100000);
  for (auto _ : State) benchmark::DoNotOptimize(LoadXmlDocument(Content));
}
BENCHMARK(BM_OdsParseOnly100kBy10)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OdsReadPaddingOnly(benchmark::State& State) {
  const std::string Content = std::string(Head) +
                              "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
                              "table:style-name=\"ce1\" table:number-columns-repeated=\"16384\"/></table:table-row>" +
                              "</table:table></office:spreadsheet></office:body></office:document-content>";
  for (auto _ : State) {
    TWorkbook Book;
    TOdsReader::LoadFromParts(Book, {}, Content);
    benchmark::DoNotOptimize(Book.GetSheet(0)->Cells().Count());
  }
}
BENCHMARK(BM_OdsReadPaddingOnly)->Unit(benchmark::kMicrosecond);

void FillSheet(TWorkbook& Book, bool Formatted) {
  TWorksheet& S = *Book.GetSheet(0);
  TCell Cell;
  for (int32_t R = 1; R <= 100000; ++R)
    for (int32_t C = 1; C <= 10; ++C) {
      Cell = TCell();
      if (C % 2) Cell.Value = TCellValue::FromNumber(R * 10.0 + C + 0.5);
      else Cell.Value = TCellValue::FromText("Item " + std::to_string(R) + "-" + std::to_string(C));
      if (Formatted && (R * 10 + C) % 10 == 0) {
        Cell.HasFormatOverride = true;
        Cell.MutableFormatOverride().Font.Bold = true;
        Cell.MutableFormatOverride().NumberFormat = R % 2 ? "0.00" : "General";
      }
      S.SetCell({C, R}, Cell);
    }
}

void BM_OdsSave100kBy10(benchmark::State& State) {
  TWorkbook Book;
  FillSheet(Book, State.range(0) != 0);
  for (auto _ : State) {
    TMemoryStream Out;
    TOdsWriter::SaveToStream(Book, Out);
    benchmark::DoNotOptimize(Out.Size());
    State.counters["MB"] = static_cast<double>(Out.Size()) / 1e6;
  }
}
BENCHMARK(BM_OdsSave100kBy10)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
