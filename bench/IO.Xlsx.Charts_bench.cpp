// Chart parts: reading a part of 10 series with 10,000 cached points each,
// and writing that chart's model as a new part.
#include <benchmark/benchmark.h>

#include <string>

#include "core/io/xlsx/IO.Xlsx.Charts.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"

using namespace Tablora;

namespace {

std::string LargeChartPart() {
  std::string X =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:lineChart>"
      "<c:grouping val=\"standard\"/>";
  for (int S = 0; S < 10; ++S) {
    X += "<c:ser><c:idx val=\"" + std::to_string(S) + "\"/><c:order val=\"" + std::to_string(S) +
         "\"/><c:tx><c:v>Series " + std::to_string(S) + "</c:v></c:tx><c:cat><c:strRef><c:f>Data!$A$2:$A$10001</c:f>"
         "<c:strCache><c:ptCount val=\"10000\"/>";
    for (int P = 0; P < 10000; ++P)
      X += "<c:pt idx=\"" + std::to_string(P) + "\"><c:v>Item " + std::to_string(P) + "</c:v></c:pt>";
    X += "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Data!$B$2:$B$10001</c:f><c:numCache>"
         "<c:formatCode>General</c:formatCode><c:ptCount val=\"10000\"/>";
    for (int P = 0; P < 10000; ++P)
      X += "<c:pt idx=\"" + std::to_string(P) + "\"><c:v>" + std::to_string(P * 0.25 + S) + "</c:v></c:pt>";
    X += "</c:numCache></c:numRef></c:val></c:ser>";
  }
  return X + "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:lineChart></c:plotArea><c:legend><c:legendPos val=\"r\"/>"
             "</c:legend></c:chart></c:chartSpace>";
}

void BM_ParseChartSpace(benchmark::State& State) {
  const std::string Part = LargeChartPart();
  TTabloraTheme Theme;
  for (auto _ : State) {
    TSheetDrawing D;
    ParseChartSpace(std::string_view(Part), &D, &Theme);
    benchmark::DoNotOptimize(D.FSeries.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Part.size()));
}
BENCHMARK(BM_ParseChartSpace)->Unit(benchmark::kMillisecond);

// For scale: the XML loading alone.
void BM_LoadChartPartXml(benchmark::State& State) {
  const std::string Part = LargeChartPart();
  for (auto _ : State) benchmark::DoNotOptimize(LoadXmlDocument(Part));
}
BENCHMARK(BM_LoadChartPartXml)->Unit(benchmark::kMillisecond);

void BM_BuildChartSpaceXml(benchmark::State& State) {
  const std::string Part = LargeChartPart();
  TSheetDrawing D;
  ParseChartSpace(std::string_view(Part), &D, nullptr);
  for (auto _ : State) {
    TBytes Bytes = BuildChartSpaceXml(&D);
    benchmark::DoNotOptimize(Bytes.data());
  }
}
BENCHMARK(BM_BuildChartSpaceXml)->Unit(benchmark::kMillisecond);

}  // namespace
