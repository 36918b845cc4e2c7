// Reading the shared strings of a large workbook (101,020 strings, about
// 2.6 MB of XML) and a styles part of 10,000 cell formats, parsing included.
#include <benchmark/benchmark.h>

#include <string>

#include "core/io/xlsx/IO.Xlsx.Reader.h"
#include "core/io/xlsx/IO.Xlsx.Styles.h"

namespace {

std::string SharedStringsPart() {
  std::string Xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"101020\" "
      "uniqueCount=\"101020\">";
  for (int I = 0; I < 101020; ++I) {
    std::string N = std::to_string(I);
    if (I % 50 == 0)
      Xml += "<si><r><rPr><b/><sz val=\"11\"/><color rgb=\"FFFF0000\"/><rFont val=\"Calibri\"/></rPr><t>Id " + N +
             "</t></r><r><t xml:space=\"preserve\"> note</t></r></si>";
    else
      Xml += "<si><t>Item " + N + "</t></si>";
  }
  return Xml + "</sst>";
}

std::string StylesPart() {
  std::string Xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00 &quot;EUR&quot;\"/></numFmts><fonts>";
  for (int I = 0; I < 50; ++I)
    Xml += "<font><b/><sz val=\"" + std::to_string(8 + I % 10) +
           "\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>";
  Xml += "</fonts><fills>";
  for (int I = 0; I < 50; ++I)
    Xml += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF" + std::to_string(100000 + I) +
           "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
  Xml += "</fills><borders>";
  for (int I = 0; I < 50; ++I)
    Xml += "<border><left style=\"thin\"><color indexed=\"64\"/></left><right style=\"thin\"><color indexed=\"64\"/>"
           "</right><top/><bottom style=\"medium\"><color theme=\"4\" tint=\"-0.25\"/></bottom><diagonal/></border>";
  Xml += "</borders><cellXfs count=\"10000\">";
  for (int I = 0; I < 10000; ++I)
    Xml += "<xf numFmtId=\"" + std::string(I % 3 ? "164" : "14") + "\" fontId=\"" + std::to_string(I % 50) +
           "\" fillId=\"" + std::to_string(I % 47) + "\" borderId=\"" + std::to_string(I % 45) +
           "\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\"><alignment horizontal=\"center\" "
           "vertical=\"center\" wrapText=\"1\"/></xf>";
  return Xml + "</cellXfs></styleSheet>";
}

void BM_XlsxSharedStrings(benchmark::State& State) {
  const std::string Xml = SharedStringsPart();
  for (auto _ : State) {
    Tablora::TSharedStringTable Table;
    Tablora::TXlsxReader::ReadSharedStringsPart(Xml, Table);
    benchmark::DoNotOptimize(Table.Count());
  }
  State.counters["bytes"] = static_cast<double>(Xml.size());
}
BENCHMARK(BM_XlsxSharedStrings)->Unit(benchmark::kMillisecond);

void BM_XlsxStyles(benchmark::State& State) {
  const std::string Xml = StylesPart();
  for (auto _ : State) {
    Tablora::TTabloraStyleSheet Sheet;
    Tablora::TTabloraTheme Theme;
    Tablora::TXlsxStylesReader(Sheet, Theme).LoadFromBytes(Xml);
    benchmark::DoNotOptimize(Sheet.CellXfs().size());
  }
  State.counters["bytes"] = static_cast<double>(Xml.size());
}
BENCHMARK(BM_XlsxStyles)->Unit(benchmark::kMillisecond);

}  // namespace
