// The import functions over documents already in the workbook's web cache:
// what a recalculation costs once the download is done.
#include <benchmark/benchmark.h>

#include <string>

#include "core/formula/Formula.Builtins.h"
#include "core/functions/Formula.Builtins.Extra.h"
#include "core/model/Workbook.h"

namespace {

using namespace Tablora;

TFormulaArg Text(std::string S) { return TFormulaArg::FromScalar(TCellValue::FromText(std::move(S))); }

// IMPORTXML selecting 10,000 nodes of a cached 1 MB document (the same
// selection FILTERXML makes of text).
void BM_XmlNodes10kOf1MB(benchmark::State& State) {
  TWorkbook Book;
  std::string Xml = "<root>";
  for (int I = 0; Xml.size() < (1u << 20) - 200; ++I) {
    if (I < 10000) {
      Xml += "<v>" + std::to_string(I) + "</v>";
    } else {
      Xml += "<pad a=\"" + std::to_string(I) + "\">some filler text here</pad>";
    }
  }
  Xml += "</root>";
  const std::string Url = "http://bench/doc.xml";
  Book.PutWebCache(Url, Xml);
  TFormulaContext Ctx;
  Ctx.Workbook = &Book;
  const TFormulaArg Args[] = {Text(Url), Text("//v")};
  for (auto _ : State) {
    TFormulaArg Result = EvalImportXmlSpill(Args, Ctx);
    if (Result.RowCount != 10000) State.SkipWithError("wrong node count");
    benchmark::DoNotOptimize(Result.RowCount);
  }
}
BENCHMARK(BM_XmlNodes10kOf1MB)->Unit(benchmark::kMillisecond);

// IMPORTDATA of a cached 5 MB comma-separated text (numbers and words).
void BM_ImportData5MB(benchmark::State& State) {
  TWorkbook Book;
  std::string Csv;
  for (int I = 0; Csv.size() < 5u * 1000 * 1000; ++I)
    Csv += std::to_string(I) + ",item " + std::to_string(I % 977) + "," + std::to_string(I * 0.25) + ",\"q, " +
           std::to_string(I % 13) + "\"\r\n";
  const std::string Url = "http://bench/data.csv";
  Book.PutWebCache(Url, Csv);
  TFormulaContext Ctx;
  Ctx.Workbook = &Book;
  const TFormulaArg Args[] = {Text(Url)};
  for (auto _ : State) {
    TFormulaArg Result = EvalImportDataSpill(Args, Ctx);
    if (Result.ColCount != 4) State.SkipWithError("wrong shape");
    benchmark::DoNotOptimize(Result.RowCount);
  }
}
BENCHMARK(BM_ImportData5MB)->Unit(benchmark::kMillisecond);

}  // namespace
