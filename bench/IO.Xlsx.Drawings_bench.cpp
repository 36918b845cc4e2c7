// The drawings of one sheet with 1,000 pictures and 100 loaded charts:
// loading them from the package, and rebuilding the drawing bag with the
// whole save.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "core/io/xlsx/IO.Xlsx.Drawings.Internal.h"
#include "core/io/xlsx/IO.Xlsx.Package.Internal.h"
#include "core/io/xlsx/IO.Xlsx.Reader.h"
#include "core/io/xlsx/IO.Xlsx.Writer.h"
#include "core/platform/Platform.Stream.h"

using namespace Tablora;

namespace {

std::string Zip(const std::vector<std::pair<std::string, std::string>>& Entries) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Source = zip_source_buffer_create(nullptr, 0, 0, &Error);
  zip_source_keep(Source);
  zip_t* Z = zip_open_from_source(Source, ZIP_TRUNCATE, &Error);
  for (const auto& [Name, Bytes] : Entries)
    zip_file_add(Z, Name.c_str(), zip_source_buffer(Z, Bytes.data(), Bytes.size(), 0), ZIP_FL_OVERWRITE);
  zip_close(Z);
  std::string Out;
  zip_source_open(Source);
  char Buffer[65536];
  for (zip_int64_t N; (N = zip_source_read(Source, Buffer, sizeof Buffer)) > 0;) Out.append(Buffer, static_cast<size_t>(N));
  zip_source_close(Source);
  zip_source_free(Source);
  zip_error_fini(&Error);
  return Out;
}

std::string ChartPart(int N) {
  std::string X =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:title><c:tx><c:rich><a:p><a:r>"
      "<a:t>Chart " + std::to_string(N) + "</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:barChart>"
      "<c:barDir val=\"col\"/>";
  for (int S = 0; S < 3; ++S) {
    X += "<c:ser><c:idx val=\"" + std::to_string(S) + "\"/><c:cat><c:strRef><c:f>S!$A$1:$A$12</c:f><c:strCache>";
    for (int P = 0; P < 12; ++P) X += "<c:pt idx=\"" + std::to_string(P) + "\"><c:v>M" + std::to_string(P) + "</c:v></c:pt>";
    X += "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>S!$B$1:$B$12</c:f><c:numCache>";
    for (int P = 0; P < 12; ++P) X += "<c:pt idx=\"" + std::to_string(P) + "\"><c:v>" + std::to_string(P * S) + "</c:v></c:pt>";
    X += "</c:numCache></c:numRef></c:val></c:ser>";
  }
  return X + "</c:barChart><c:catAx><c:axPos val=\"b\"/></c:catAx><c:valAx><c:axPos val=\"l\"/></c:valAx></c:plotArea>"
             "<c:legend><c:legendPos val=\"r\"/></c:legend></c:chart></c:chartSpace>";
}

std::string SheetPackage() {
  const std::string Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string Drawing =
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">";
  std::string Rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<std::pair<std::string, std::string>> Entries;
  const std::string Png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, 'p');
  for (int I = 0; I < 1100; ++I) {
    const std::string Id = "rId" + std::to_string(I + 1), Row = std::to_string(I * 3);
    Drawing += "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + Row +
               "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff>"
               "<xdr:row>" + std::to_string(I * 3 + 2) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>";
    if (I < 1000) {
      Drawing += "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(I + 2) + "\" name=\"Picture " +
                 std::to_string(I) + "\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" + Id +
                 "\"/></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\"/></xdr:spPr></xdr:pic>";
      Rels += "<Relationship Id=\"" + Id + "\" Type=\"" + Rel + "image\" Target=\"../media/image" +
              std::to_string(I + 1) + ".png\"/>";
      Entries.push_back({"xl/media/image" + std::to_string(I + 1) + ".png", Png + std::to_string(I)});
    } else {
      const std::string N = std::to_string(I - 999);
      Drawing += "<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id=\"" + std::to_string(I + 2) +
                 "\" name=\"Chart " + N + "\"/></xdr:nvGraphicFramePr><a:graphic><a:graphicData><c:chart r:id=\"" +
                 Id + "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
      Rels += "<Relationship Id=\"" + Id + "\" Type=\"" + Rel + "chart\" Target=\"../charts/chart" + N + ".xml\"/>";
      Entries.push_back({"xl/charts/chart" + N + ".xml", ChartPart(I)});
    }
    Drawing += "<xdr:clientData/></xdr:twoCellAnchor>";
  }
  Entries.push_back({"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"});
  Entries.push_back({"xl/_rels/workbook.xml.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" + Rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                     "</Relationships>"});
  Entries.push_back({"xl/worksheets/sheet1.xml", "<worksheet><sheetData/></worksheet>"});
  Entries.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" + Rel + "drawing\" Target=\"../drawings/drawing1.xml\"/>"
                     "</Relationships>"});
  Entries.push_back({"xl/drawings/drawing1.xml", Drawing + "</xdr:wsDr>"});
  Entries.push_back({"xl/drawings/_rels/drawing1.xml.rels", Rels + "</Relationships>"});
  return Zip(Entries);
}

void BM_LoadSheetDrawings(benchmark::State& State) {
  const std::string Package = SheetPackage();
  for (auto _ : State) {
    TXlsxPackage Zip(Package, TXlsxReadLimits{});
    TWorkbook Book;
    uint64_t Budget = 100000;
    LoadSheetDrawings(Zip, "xl/worksheets/sheet1.xml", *Book.GetSheet(0), &Book.Theme(), Budget);
    if (Book.GetSheet(0)->Drawings().Count() != 1100) State.SkipWithError("drawings missing");
  }
}
BENCHMARK(BM_LoadSheetDrawings)->Unit(benchmark::kMillisecond);

void BM_RebuildAndWriteDrawings(benchmark::State& State) {
  TWorkbook Book;
  TXlsxPackage Zip(SheetPackage(), TXlsxReadLimits{});
  uint64_t Budget = 100000;
  LoadSheetDrawings(Zip, "xl/worksheets/sheet1.xml", *Book.GetSheet(0), &Book.Theme(), Budget);
  for (auto _ : State) {
    TMemoryStream Out;
    TXlsxWriter::SaveToStream(Book, Out);
    benchmark::DoNotOptimize(Out.Size());
  }
}
BENCHMARK(BM_RebuildAndWriteDrawings)->Unit(benchmark::kMillisecond);

}  // namespace
