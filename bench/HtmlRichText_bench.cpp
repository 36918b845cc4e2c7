// Pasting a large styled HTML table, reading a large formatted HTML text into
// runs, and finding a table deep in a large page.
#include <benchmark/benchmark.h>

#include <string>

#include "core/richtext/HtmlImport.h"
#include "core/richtext/HtmlRichText.h"

namespace {

// 1,000 rows of 10 cells, each cell with a class and about 100 bytes.
std::string StyledTable() {
  std::string Html = "<html><head><style>\r\n";
  for (int C = 0; C < 10; ++C)
    Html += "td.c" + std::to_string(C) + " { font-weight: bold; color: #1A2B3C; background: #FFEEDD; font-size: 10pt }\r\n";
  Html += "</style></head><body><table>\r\n";
  for (int R = 0; R < 1000; ++R) {
    Html += "<tr>";
    for (int C = 0; C < 10; ++C)
      Html += "<td class=\"c" + std::to_string(C) + "\" style=\"font-style:italic\">Cell <b>" + std::to_string(R) +
              "</b> &amp; column " + std::to_string(C) + " with some text padding</td>";
    Html += "</tr>\r\n";
  }
  Html += "</table></body></html>";
  return Html;
}

std::string FormattedText(size_t Size) {
  std::string Html;
  for (int I = 0; Html.size() < Size; ++I)
    Html += "<p>Some <b>bold</b> and <i>italic <span style=\"color:red;font-size:12pt\">red</span></i> text &amp; "
            "more words " +
            std::to_string(I) + "</p>\r\n";
  return Html;
}

std::string LargePage() {
  std::string Table = "<table class=data>";
  for (int R = 0; R < 500; ++R) Table += "<tr><td>value</td><td><a href='#'>link</a></td><td>100</td></tr>";
  Table += "</table>";
  std::string Page = "<html><body>";
  while (Page.size() < 5u * 1024 * 1024) Page += "<div><p>text</p>" + Table + "</div>";
  return Page + "</body></html>";
}

void BM_HtmlRichText_PasteStyledTable(benchmark::State& State) {
  const std::string Html = StyledTable();
  for (auto _ : State) {
    Tablora::THtmlPastedGrid Rows;
    benchmark::DoNotOptimize(Tablora::TryParseHtmlClipboard(Html, Rows));
    if (Rows.size() != 1000) State.SkipWithError("wrong row count");
  }
  State.counters["bytes"] = static_cast<double>(Html.size());
}
BENCHMARK(BM_HtmlRichText_PasteStyledTable)->Unit(benchmark::kMillisecond);

void BM_HtmlRichText_HtmlToRichText1MB(benchmark::State& State) {
  const std::string Html = FormattedText(1024 * 1024);
  for (auto _ : State) benchmark::DoNotOptimize(Tablora::HtmlRichText::HtmlToRichText(Html));
}
BENCHMARK(BM_HtmlRichText_HtmlToRichText1MB)->Unit(benchmark::kMillisecond);

void BM_HtmlImport_Table50Of5MB(benchmark::State& State) {
  const std::string Page = LargePage();
  for (auto _ : State) {
    std::string Table;
    benchmark::DoNotOptimize(Tablora::TryExtractNthHtmlTable(Page, 50, Table));
    if (Table.empty()) State.SkipWithError("table not found");
  }
}
BENCHMARK(BM_HtmlImport_Table50Of5MB)->Unit(benchmark::kMillisecond);

}  // namespace
