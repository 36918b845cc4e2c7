// The drawing part writer: before an XLSX save, the bag of every sheet with
// drawings is rebuilt from its drawing list (a drawing part, its
// relationships, images, chart parts and the parts charts name), so that the
// package writer writes each bag as it stands.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

#include "core/io/xlsx/IO.Xlsx.Charts.Internal.h"
#include "core/io/xlsx/IO.Xlsx.Common.Internal.h"
#include "core/io/xlsx/IO.Xlsx.Drawings.Internal.h"
#include "core/io/xlsx/IO.Xlsx.Writer.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

constexpr std::string_view XmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view RelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view OfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view ChartStyleRel = "http://schemas.microsoft.com/office/2011/relationships/chartStyle";
constexpr std::string_view ChartColorsRel = "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";

std::string_view View(const TBytes& B) { return {reinterpret_cast<const char*>(B.data()), B.size()}; }
TBytes ToBytes(const std::string& S) { return TBytes(S.begin(), S.end()); }

void AppendRelationship(std::string& X, std::string_view Id, std::string_view Type, std::string_view Target,
                        bool External = false) {
  X += "<Relationship Id=\"" + XmlEscape(Id) + "\" Type=\"" + XmlEscape(Type) + "\" Target=\"" + XmlEscape(Target) +
       "\"";
  if (External) X += " TargetMode=\"External\"";
  X += "/>";
}

void DrawingWriteMarker(std::string& X, int64_t Col, int64_t Row, int64_t ColOff, int64_t RowOff) {
  X += "<xdr:col>" + std::to_string(std::max<int64_t>(Col, 1) - 1) + "</xdr:col><xdr:colOff>" +
       std::to_string(std::max<int64_t>(ColOff, 0)) + "</xdr:colOff><xdr:row>" +
       std::to_string(std::max<int64_t>(Row, 1) - 1) + "</xdr:row><xdr:rowOff>" +
       std::to_string(std::max<int64_t>(RowOff, 0)) + "</xdr:rowOff>";
}

void DrawingWriteAnchorStart(std::string& X, const TDrawingAnchor& A) {
  const int64_t Cx = A.ExtCxEmu < 1 ? 1828800 : A.ExtCxEmu, Cy = A.ExtCyEmu < 1 ? 1371600 : A.ExtCyEmu;
  const std::string Ext = "<xdr:ext cx=\"" + std::to_string(Cx) + "\" cy=\"" + std::to_string(Cy) + "\"/>";
  switch (A.Kind) {
    case TDrawingAnchorKind::dakOneCell:
      X += "<xdr:oneCellAnchor><xdr:from>";
      DrawingWriteMarker(X, A.FromCol, A.FromRow, A.FromColOffEmu, A.FromRowOffEmu);
      X += "</xdr:from>" + Ext;
      break;
    case TDrawingAnchorKind::dakAbsolute:
      X += "<xdr:absoluteAnchor><xdr:pos x=\"" + std::to_string(A.PosXEmu) + "\" y=\"" + std::to_string(A.PosYEmu) +
           "\"/>" + Ext;
      break;
    default: {
      int64_t ToCol = A.ToCol, ToRow = A.ToRow;
      if (A.ToCol < A.FromCol || A.ToRow < A.FromRow) {
        ToCol = static_cast<int64_t>(A.FromCol) + 4;
        ToRow = static_cast<int64_t>(A.FromRow) + 10;
      }
      X += "<xdr:twoCellAnchor><xdr:from>";
      DrawingWriteMarker(X, A.FromCol, A.FromRow, A.FromColOffEmu, A.FromRowOffEmu);
      X += "</xdr:from><xdr:to>";
      DrawingWriteMarker(X, ToCol, ToRow, A.ToColOffEmu, A.ToRowOffEmu);
      X += "</xdr:to>";
    }
  }
}

void DrawingWriteAnchorEnd(std::string& X, const TDrawingAnchor& A) {
  X += "<xdr:clientData/>";
  X += A.Kind == TDrawingAnchorKind::dakOneCell    ? "</xdr:oneCellAnchor>"
       : A.Kind == TDrawingAnchorKind::dakAbsolute ? "</xdr:absoluteAnchor>"
                                                   : "</xdr:twoCellAnchor>";
}

void WriteNonVisual(std::string& X, const TSheetDrawing& D, int32_t Id) {
  X += "<xdr:cNvPr id=\"" + std::to_string(Id) + "\" name=\"" + XmlEscape(D.FName) + "\"";
  if (D.FHidden) X += " hidden=\"1\"";
  X += "/>";
}

// Rotation, flips and the object's size; the anchor places it.
void WriteXfrm(std::string& X, std::string_view Tag, const TSheetDrawing& D) {
  X += "<" + std::string(Tag);
  if (D.FRotation % 360 != 0) X += " rot=\"" + std::to_string(static_cast<int64_t>(D.FRotation % 360) * 60000) + "\"";
  if (D.FFlipH) X += " flipH=\"1\"";
  if (D.FFlipV) X += " flipV=\"1\"";
  X += "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + std::to_string(std::max<int64_t>(D.FAnchor.ExtCxEmu, 0)) +
       "\" cy=\"" + std::to_string(std::max<int64_t>(D.FAnchor.ExtCyEmu, 0)) + "\"/></" + std::string(Tag) + ">";
}

void DrawingWritePicture(std::string& X, const TSheetDrawing& D, int32_t Id, const std::string& RelId) {
  DrawingWriteAnchorStart(X, D.FAnchor);
  X += "<xdr:pic><xdr:nvPicPr>";
  WriteNonVisual(X, D, Id);
  X += "<xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" + XmlEscape(RelId) +
       "\"/><a:stretch/></xdr:blipFill><xdr:spPr>";
  WriteXfrm(X, "a:xfrm", D);
  X += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>";
  DrawingWriteAnchorEnd(X, D.FAnchor);
}

void DrawingWriteChartFrame(std::string& X, const TSheetDrawing& D, int32_t Id, const std::string& RelId) {
  DrawingWriteAnchorStart(X, D.FAnchor);
  X += "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr>";
  WriteNonVisual(X, D, Id);
  X += "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>";
  WriteXfrm(X, "xdr:xfrm", D);
  X += "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"" +
       XmlEscape(RelId) + "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
  DrawingWriteAnchorEnd(X, D.FAnchor);
}

std::string_view AlignText(int32_t H) { return H == 1 ? "ctr" : H == 2 ? "r" : "l"; }

void WriteTextBody(std::string& X, const TSheetDrawing& D) {
  X += "<xdr:txBody><a:bodyPr wrap=\"";
  X += D.FTextWrap ? "square" : "none";
  X += "\" lIns=\"" + std::to_string(D.FTextInsetLeftEmu) + "\" tIns=\"" + std::to_string(D.FTextInsetTopEmu) +
       "\" rIns=\"" + std::to_string(D.FTextInsetRightEmu) + "\" bIns=\"" + std::to_string(D.FTextInsetBottomEmu) +
       "\" anchor=\"";
  X += D.FTextVAlign == 1 ? "ctr" : D.FTextVAlign == 2 ? "b" : "t";
  X += "\"/><a:lstStyle/>";
  // One paragraph a line: the reader joins paragraphs with CR LF, and a line
  // break inside one text would not read back as CR LF.
  std::string_view Text = D.FText;
  const long Size = std::lround(static_cast<double>(D.FTextSize) * 100.0);
  while (true) {
    size_t Break = Text.find('\n');
    std::string_view Line = Text.substr(0, Break);
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    X += "<a:p><a:pPr algn=\"";
    X += AlignText(D.FTextHAlign);
    X += "\"/><a:r><a:rPr lang=\"en-US\"";
    if (D.FTextBold) X += " b=\"1\"";
    X += " sz=\"" + std::to_string(Size) + "\"><a:solidFill><a:srgbClr val=\"" + DrawingColorToHex(D.FTextColor) +
         "\"/></a:solidFill></a:rPr><a:t>" + XmlEscape(Line) + "</a:t></a:r></a:p>";
    if (Break == std::string_view::npos) break;
    Text.remove_prefix(Break + 1);
  }
  X += "</xdr:txBody>";
}

void DrawingWriteShape(std::string& X, const TSheetDrawing& D, int32_t Id) {
  std::string Geometry = Trim(D.FPresetGeom);
  if (Geometry.empty()) Geometry = "rect";
  const bool Connector = DrawingIsConnectorGeom(Geometry);
  DrawingWriteAnchorStart(X, D.FAnchor);
  if (Connector) {
    X += "<xdr:cxnSp macro=\"\"><xdr:nvCxnSpPr>";
    WriteNonVisual(X, D, Id);
    X += "<xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>";
  } else {
    X += "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr>";
    WriteNonVisual(X, D, Id);
    X += D.FIsTextBox ? "<xdr:cNvSpPr txBox=\"1\"/>" : "<xdr:cNvSpPr/>";
    X += "</xdr:nvSpPr>";
  }
  X += "<xdr:spPr>";
  WriteXfrm(X, "a:xfrm", D);
  X += "<a:prstGeom prst=\"" + XmlEscape(Geometry) + "\"><a:avLst>";
  if (D.FGeomAdj1 != 0) X += "<a:gd name=\"adj\" fmla=\"val " + std::to_string(D.FGeomAdj1) + "\"/>";
  X += "</a:avLst></a:prstGeom>";
  if (!Connector)
    X += D.FHasFill ? "<a:solidFill><a:srgbClr val=\"" + DrawingColorToHex(D.FFillColor) + "\"/></a:solidFill>"
                    : "<a:noFill/>";
  if (D.FHasLine)
    X += "<a:ln w=\"" + std::to_string(std::max<int64_t>(D.FLineWidthEmu, 0)) +
         "\"><a:solidFill><a:srgbClr val=\"" + DrawingColorToHex(D.FLineColor) + "\"/></a:solidFill></a:ln>";
  else
    X += "<a:ln><a:noFill/></a:ln>";
  X += "</xdr:spPr>";
  if (!Connector && !D.FText.empty()) WriteTextBody(X, D);
  X += Connector ? "</xdr:cxnSp>" : "</xdr:sp>";
  DrawingWriteAnchorEnd(X, D.FAnchor);
}

// The chart model a kept part gives, compared with the drawing's: an edit
// in the program means the part is generated again.
bool KeptChartUnchanged(const TSheetDrawing& D, const TTabloraTheme* Theme) {
  TSheetDrawing Fresh;
  try {
    ParseChartSpace(D.FChartSpaceXml, &Fresh, Theme);
    if (!D.FChartStyleXml.empty() || !D.FChartColorsXml.empty())
      ParseChartStyleParts(D.FChartStyleXml, D.FChartColorsXml, &Fresh, Theme);
  } catch (const EXmlError&) {
    return false;
  }
  return ChartModelsEqual(D, Fresh);
}

// The relationships of a kept chart as the loaded file had them, found
// through the old bag: ids stay, since the chart XML refers to them.
struct TKeptChartRel {
  std::string Id, Type, Target;
  bool External = false;
};

std::vector<TKeptChartRel> KeptChartRels(const std::map<std::string, TBytes>& OldParts, const TBytes& ChartXml,
                                         std::string& OldPath) {
  OldPath.clear();
  for (const auto& [Path, Bytes] : OldParts)
    if (Bytes == ChartXml && AsciiLower(Path).find("charts/") != std::string::npos) {
      OldPath = Path;
      break;
    }
  std::vector<TKeptChartRel> Rels;
  if (OldPath.empty()) return Rels;
  auto It = OldParts.find(XlsxRelsPathOf(OldPath));
  if (It == OldParts.end()) return Rels;
  try {
    std::unique_ptr<pugi::xml_document> Doc = LoadXmlDocument(View(It->second));
    for (pugi::xml_node R = Doc->document_element().first_child(); R; R = R.next_sibling()) {
      if (R.type() != pugi::node_element) continue;
      TKeptChartRel Rel{XlsxAttr(R, "Id"), XlsxAttr(R, "Type"), XlsxAttr(R, "Target"),
                        SameTextAscii(TrimView(XlsxAttrView(R, "TargetMode")), "External")};
      if (!Rel.Id.empty() && !Rel.Target.empty()) Rels.push_back(std::move(Rel));
    }
  } catch (const EXmlError&) {
    Rels.clear();
  }
  return Rels;
}

std::string FileNameOf(std::string_view Path) {
  const size_t Slash = Path.rfind('/');
  return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

// The target of a part from a chart part in xl/charts/.
std::string TargetFromCharts(const std::string& Path) {
  if (StartsWithText(Path, "xl/charts/")) return Path.substr(10);
  if (StartsWithText(Path, "xl/")) return "../" + Path.substr(3);
  return "/" + Path;
}

void WriteChartRels(TSheetDrawingBag& Bag, const TSheetDrawing& D, int32_t N, bool Kept,
                    const std::map<std::string, TBytes>& OldParts) {
  const std::string Num = std::to_string(N);
  const std::string StylePath = "xl/charts/style" + Num + ".xml", ColorsPath = "xl/charts/colors" + Num + ".xml";
  std::string OldPath;
  std::vector<TKeptChartRel> Old = Kept ? KeptChartRels(OldParts, D.FChartSpaceXml, OldPath) : std::vector<TKeptChartRel>{};
  std::string X(XmlDecl);
  X += "<Relationships xmlns=\"" + std::string(RelsNs) + "\">";
  bool Any = false, StyleWritten = false, ColorsWritten = false;
  int32_t Extra = 0;
  for (const TKeptChartRel& R : Old) {
    const std::string Lower = AsciiLower(R.Type);
    if (Lower.ends_with("/chartstyle") || Lower.ends_with("/chartcolorstyle")) {
      const bool Colors = Lower.ends_with("/chartcolorstyle");
      const TBytes& Part = Colors ? D.FChartColorsXml : D.FChartStyleXml;
      if (Part.empty() || (Colors ? ColorsWritten : StyleWritten)) continue;
      Bag.AddPart(Colors ? ColorsPath : StylePath, Part);
      AppendRelationship(X, R.Id, R.Type, Colors ? "colors" + Num + ".xml" : "style" + Num + ".xml");
      (Colors ? ColorsWritten : StyleWritten) = true;
      Any = true;
      continue;
    }
    if (R.External) {
      AppendRelationship(X, R.Id, R.Type, R.Target, true);
      Any = true;
      continue;
    }
    // User shapes, embedded data and the like: the part goes along under a
    // name of this chart, so nothing the chart refers to dangles.
    const std::string From = XlsxResolvePartTarget(OldPath, R.Target);
    auto It = OldParts.find(From);
    if (It == OldParts.end()) continue;
    const size_t Slash = From.rfind('/');
    const std::string Dir = Slash == std::string::npos ? std::string() : From.substr(0, Slash + 1);
    const std::string NewPath = Dir + "chart" + Num + "_" + std::to_string(++Extra) + "_" + FileNameOf(From);
    Bag.AddPart(NewPath, It->second);
    AppendRelationship(X, R.Id, R.Type, TargetFromCharts(NewPath));
    Any = true;
  }
  if (!StyleWritten && !D.FChartStyleXml.empty()) {
    Bag.AddPart(StylePath, D.FChartStyleXml);
    AppendRelationship(X, Old.empty() ? "rId1" : "rIdStyle", ChartStyleRel, "style" + Num + ".xml");
    Any = true;
  }
  if (!ColorsWritten && !D.FChartColorsXml.empty()) {
    Bag.AddPart(ColorsPath, D.FChartColorsXml);
    AppendRelationship(X, Old.empty() ? "rId2" : "rIdColors", ChartColorsRel, "colors" + Num + ".xml");
    Any = true;
  }
  if (!Any) return;
  X += "</Relationships>";
  Bag.AddPart("xl/charts/_rels/chart" + Num + ".xml.rels", ToBytes(X));
}

// Names the package writes itself: a bag part may not take one.
bool IsReservedEntry(const std::string& Lower) {
  for (std::string_view Name : {"[content_types].xml", "xl/workbook.xml", "xl/styles.xml", "xl/sharedstrings.xml",
                                "xl/metadata.xml"})
    if (Lower == Name) return true;
  for (std::string_view Dir : {"_rels/", "docprops/", "xl/_rels/", "xl/theme/", "xl/worksheets/", "xl/tables/",
                               "xl/tablora/", "xl/pivotcache/", "xl/pivottables/"})
    if (Lower.starts_with(Dir)) return true;
  return false;
}

// Bag paths become zip entry names: each must be safe and used once.
void SanitizeBags(TWorkbook& Workbook) {
  std::set<std::string> Taken;
  auto Claim = [&Taken](const std::string& Path) {
    const std::string Lower = AsciiLower(Path);
    if (!DrawingBagPathIsSafe(Path) || IsReservedEntry(Lower) || Taken.count(Lower)) return false;
    Taken.insert(Lower);
    return true;
  };
  for (int32_t I = 0; I < Workbook.SheetCount(); ++I) {
    TSheetDrawingBag& Bag = Workbook.GetSheet(I)->Drawings().Bag();
    if (!Bag.HasDrawing()) continue;
    if (!Claim(Bag.FDrawingPartPath) || (!Bag.FDrawingRelsPath.empty() && !Claim(Bag.FDrawingRelsPath))) {
      Bag.Clear();
      continue;
    }
    for (auto It = Bag.FParts.begin(); It != Bag.FParts.end();)
      It = Claim(It->first) ? std::next(It) : Bag.FParts.erase(It);
  }
}

}  // namespace

std::string DrawingImageExtOf(std::string_view ContentType) {
  const std::string T = AsciiLower(TrimView(ContentType));
  if (T == "image/jpeg" || T == "image/jpg") return ".jpg";
  if (T == "image/gif") return ".gif";
  if (T == "image/bmp") return ".bmp";
  if (T == "image/x-emf" || T == "image/emf") return ".emf";
  if (T == "image/x-wmf" || T == "image/wmf") return ".wmf";
  if (T == "image/tiff") return ".tiff";
  return ".png";
}

bool DrawingIsConnectorGeom(std::string_view Geometry) {
  const std::string G = AsciiLower(Geometry);
  return G == "line" || G.find("connector") != std::string::npos;
}

std::string DrawingColorToHex(uint32_t Color) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Out;
  for (int Shift : {0, 8, 16}) {
    const uint32_t Byte = (Color >> Shift) & 0xFF;
    Out += Digits[Byte >> 4];
    Out += Digits[Byte & 15];
  }
  return Out;
}

bool DrawingBagPathIsSafe(std::string_view Path) {
  if (Path.empty() || Path.front() == '/' || Path.find('\\') != std::string_view::npos) return false;
  size_t Start = 0;
  while (true) {
    const size_t End = Path.find('/', Start);
    const std::string_view Segment = Path.substr(Start, End == std::string_view::npos ? End : End - Start);
    if (Segment.empty() || Segment == "." || Segment == "..") return false;
    if (End == std::string_view::npos) return true;
    Start = End + 1;
  }
}

bool ChartModelsEqual(const TSheetDrawing& A, const TSheetDrawing& B) {
  auto Fields = [](const TSheetDrawing& D) {
    return std::tie(D.FChartType, D.FStacked, D.FPercentStacked, D.FTitle, D.FChartTitleRuns, D.FChartTitleFont,
                    D.FShowLegend, D.FLegendPos, D.FChartLegendFont, D.FShowDataTable, D.FDataTableShowKeys,
                    D.FGapWidth, D.FOverlap, D.FChartIs3D, D.FViewRotX, D.FViewRotY, D.FViewPerspective,
                    D.FViewRightAngleAxes, D.FSeries, D.FSubplots, D.FChartAreaFill, D.FChartAreaLine,
                    D.FPlotAreaFill, D.FPlotAreaLine, D.FChartValueAxis, D.FChartCatAxis, D.FChartValueAxis2,
                    D.FHasSecondaryValueAxis, D.FDoughnutHolePct, D.FFirstSliceAng, D.FChartPalette, D.FTitleLayout,
                    D.FLegendLayout, D.FPlotLayout, D.FRoundedCorners, D.FDispBlanksAs, D.FPlotVisOnly,
                    D.FChartStyleId, D.FPlotVaryColors, D.FRadarStyle, D.FScatterStyle, D.FHasDropLines,
                    D.FHasHiLowLines, D.FHasUpDownBars, D.FStyleMarker, D.FStyleMarkerSizePt, D.FPlotLabels);
  };
  return Fields(A) == Fields(B);
}

void BuildSheetDrawingBag(TWorksheet* Sheet, int32_t SheetIndex, int32_t& ChartNumber, int32_t& ImageNumber,
                          const TTabloraTheme* Theme) {
  if (!Sheet || Sheet->Drawings().Count() == 0) return;
  TSheetDrawingList& List = Sheet->Drawings();
  TSheetDrawingBag& Bag = List.Bag();
  const std::map<std::string, TBytes> OldParts = std::move(Bag.FParts);
  Bag.Clear();
  std::string X(XmlDecl);
  X += "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"";
  X += std::string(OfficeRel.substr(0, OfficeRel.size() - 1));
  X += "\" xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">";
  std::string Rels(XmlDecl);
  Rels += "<Relationships xmlns=\"" + std::string(RelsNs) + "\">";
  int32_t ObjectId = 0, RelCounter = 0;
  bool Written = false;
  for (int32_t I = 0; I < List.Count(); ++I) {
    const TSheetDrawing* D = List.GetItem(I);
    if (!D) continue;
    switch (D->FKind) {
      case TSheetDrawingKind::sdkPicture: {
        if (D->FImageBytes.empty()) continue;
        const std::string RelId = "rId" + std::to_string(++RelCounter);
        // Named by what the bytes are, whatever the content type says.
        std::string_view Type = XlsxImageTypeOfBytes(View(D->FImageBytes));
        const std::string Ext = DrawingImageExtOf(Type.empty() ? std::string_view(D->FContentType) : Type);
        const std::string Name = "image" + std::to_string(++ImageNumber) + Ext;
        Bag.AddPart("xl/media/" + Name, D->FImageBytes);
        DrawingWritePicture(X, *D, ++ObjectId, RelId);
        AppendRelationship(Rels, RelId, std::string(OfficeRel) + "image", "../media/" + Name);
        break;
      }
      case TSheetDrawingKind::sdkChart: {
        const int32_t N = ++ChartNumber;
        const std::string RelId = "rId" + std::to_string(++RelCounter);
        const bool Kept = !D->FChartSpaceXml.empty() && KeptChartUnchanged(*D, Theme);
        Bag.AddPart("xl/charts/chart" + std::to_string(N) + ".xml", Kept ? D->FChartSpaceXml : BuildChartSpaceXml(D));
        DrawingWriteChartFrame(X, *D, ++ObjectId, RelId);
        AppendRelationship(Rels, RelId, std::string(OfficeRel) + "chart", "../charts/chart" + std::to_string(N) + ".xml");
        WriteChartRels(Bag, *D, N, Kept, OldParts);
        break;
      }
      case TSheetDrawingKind::sdkShape:
        DrawingWriteShape(X, *D, ++ObjectId);
        break;
      default:
        continue;
    }
    Written = true;
  }
  if (!Written) {
    Bag.Clear();
    return;
  }
  X += "</xdr:wsDr>";
  Rels += "</Relationships>";
  const std::string N = std::to_string(SheetIndex + 1);
  Bag.FSheetRelId = "rId1";
  Bag.SetDrawingPart("xl/drawings/drawing" + N + ".xml", ToBytes(X));
  Bag.SetDrawingRels("xl/drawings/_rels/drawing" + N + ".xml.rels", ToBytes(Rels));
}

void EnsureWorkbookDrawingBagsFromOverlays(TWorkbook* Workbook) {
  if (!Workbook) return;
  int32_t ChartNumber = 0, ImageNumber = 0;
  for (int32_t I = 0; I < Workbook->SheetCount(); ++I)
    BuildSheetDrawingBag(Workbook->GetSheet(I), I, ChartNumber, ImageNumber, &Workbook->Theme());
  SanitizeBags(*Workbook);
}

}  // namespace Tablora
