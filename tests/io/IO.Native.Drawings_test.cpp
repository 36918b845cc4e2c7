#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "core/io/IO.Native.h"
#include "core/model/Drawing.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Base64.h"
#include "core/platform/Platform.FormatSettings.h"
#include "core/platform/Platform.Object.h"
#include "core/platform/Platform.Stream.h"

namespace Tablora {
namespace {

std::string Save(const TWorkbook& Book) {
  TMemoryStream S;
  TTbqIO::SaveToStream(Book, S);
  S.SetPosition(0);
  return S.ReadToEnd();
}

void Load(TWorkbook& Book, const std::string& Text) {
  TMemoryStream S;
  S.WriteString(Text);
  S.SetPosition(0);
  TTbqIO::LoadFromStream(Book, S);
}

std::string LoadError(TWorkbook& Book, const std::string& Text) {
  try {
    Load(Book, Text);
  } catch (const Exception& E) {
    return E.what();
  }
  return "";
}

std::string SheetDoc(const std::string& Members) { return R"({"sheets":[{)" + Members + "}]}"; }
std::string DrawingDoc(const std::string& Drawing) { return SheetDoc(R"("drawings":[)" + Drawing + "]"); }

const TSheetDrawing& First(const TWorkbook& Book) { return *Book.GetSheet(0)->Drawings().GetItem(0); }

TSheetDrawing& Add(TWorkbook& Book, TSheetDrawingKind Kind) {
  auto D = std::make_unique<TSheetDrawing>();
  D->FKind = Kind;
  TSheetDrawing& Ref = *D;
  Book.GetSheet(0)->Drawings().Add(std::move(D));
  return Ref;
}

// Every stored field of a drawing, so two drawings compare field for field.
auto Stored(const TSheetDrawing& D) {
  return std::tie(D.FAnchor, D.FKind, D.FName, D.FHidden, D.FZOrder, D.FImageBytes, D.FContentType, D.FImageOpacity,
                  D.FPresetGeom, D.FFillColor, D.FHasFill, D.FLineColor, D.FHasLine, D.FLineWidthEmu, D.FRotation,
                  D.FFlipH, D.FFlipV, D.FText, D.FTextBold, D.FTextSize, D.FTextColor, D.FTextHAlign, D.FTextVAlign,
                  D.FTextWrap, D.FIsTextBox, D.FTextInsetLeftEmu, D.FTextInsetTopEmu, D.FTextInsetRightEmu,
                  D.FTextInsetBottomEmu, D.FGeomAdj1, D.FInkMlBytes, D.FInkTipWidthCm, D.FInkTipHeightCm,
                  D.FChartType, D.FStacked, D.FPercentStacked, D.FTitle, D.FChartTitleRuns, D.FChartTitleFont,
                  D.FShowLegend, D.FLegendPos, D.FChartLegendFont, D.FGapWidth, D.FOverlap, D.FChartIs3D,
                  D.FViewRotX, D.FViewRotY, D.FViewPerspective, D.FViewRightAngleAxes, D.FSeries, D.FSubplots,
                  D.FChartAreaFill, D.FChartAreaLine, D.FPlotAreaFill, D.FPlotAreaLine, D.FChartValueAxis,
                  D.FChartCatAxis, D.FChartValueAxis2, D.FHasSecondaryValueAxis, D.FDoughnutHolePct,
                  D.FFirstSliceAng, D.FChartPalette, D.FTitleLayout, D.FLegendLayout, D.FPlotLayout,
                  D.FRoundedCorners, D.FDispBlanksAs, D.FPlotVisOnly, D.FChartStyleId, D.FPlotVaryColors,
                  D.FRadarStyle, D.FScatterStyle, D.FHasDropLines, D.FHasHiLowLines, D.FHasUpDownBars,
                  D.FStyleMarker, D.FStyleMarkerSizePt, D.FPlotLabels, D.FChartSpaceXml, D.FChartStyleXml,
                  D.FChartColorsXml);
}

TSheetChartSeries Series(const std::string& Title, TSheetChartType Kind, int32_t Axis) {
  TSheetChartSeries S;
  S.Title = Title;
  S.Categories = {"Q1", "Q2", "Q\u00e43"};
  S.Values = {1.5, -2.25, 0.1 + 0.2};
  S.XValues = {1, 2, 3};
  S.PointColors = {0xFF0000u, 0xFFFFFFFFu};
  S.ShowDataLabels = true;
  S.Labels = {true, false, true, false, true, false, false, true};
  S.PlotKind = Kind;
  S.ValuesFormula = "Sheet1!$B$2:$B$4";
  S.CategoriesFormula = "Sheet1!$A$2:$A$4";
  S.Style.Fill = TSheetChartFill::Solid(0x80FF00u);
  S.Style.Line = {TSheetChartPaintMode::cpmSolid, 0x123456u, 1.25f};
  S.Style.Marker = TSheetChartMarkerSymbol::cmsTriangle;
  S.Style.MarkerSizePt = 7;
  S.Style.PointFills = {TSheetChartFill::Solid(1), TSheetChartFill{}};
  S.Style.PointStrokes = {{TSheetChartPaintMode::cpmNone, 0, 0}};
  S.Explosion = 12;
  S.AxisGroup = Axis;
  S.Idx = Axis;
  S.Order = Axis;
  S.HasTrendline = true;
  S.TrendlineType = "linear";
  return S;
}

TEST(NativeDrawings, RoundTripFieldForField) {
  TWorkbook Book;
  const TBytes Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0xFF, '/', '+'};

  TSheetDrawing& Picture = Add(Book, TSheetDrawingKind::sdkPicture);
  Picture.FName = "Picture 1";
  Picture.SetImage(Png, "image/png");
  Picture.FImageOpacity = 128;
  Picture.FAnchor = {TDrawingAnchorKind::dakOneCell, 3, 4, 9525, 19050, 5, 6, 0, 0, 952500, 476250, 0, 0};

  TSheetDrawing& Shape = Add(Book, TSheetDrawingKind::sdkShape);
  Shape.FPresetGeom = "roundRect";
  Shape.FText = "Line one\r\nzwei \u00fc \U0001F600";
  Shape.FRotation = 45;
  Shape.FFlipH = true;
  Shape.FFillColor = 0x00C0FFu;
  Shape.FLineColor = 0xFFFFFFFFu;  // above the signed 32-bit range
  Shape.FTextColor = 0x80000000u;
  Shape.FLineWidthEmu = 25400;
  Shape.FTextSize = 13.5f;
  Shape.FTextHAlign = 1;
  Shape.FTextInsetTopEmu = int64_t{1} << 40;
  Shape.FGeomAdj1 = 16667;
  Shape.FAnchor.Kind = TDrawingAnchorKind::dakAbsolute;
  Shape.FAnchor.PosXEmu = 123456789012;

  TSheetDrawing& Ink = Add(Book, TSheetDrawingKind::sdkShape);
  const std::string InkMl = "<ink xmlns=\"http://www.w3.org/2003/InkML\"><trace>0 0, 10 10</trace></ink>";
  Ink.SetInkMl(TBytes(InkMl.begin(), InkMl.end()));
  Ink.FInkTipWidthCm = 0.05;
  Ink.FInkTipHeightCm = 0.1;

  TSheetDrawing& Chart = Add(Book, TSheetDrawingKind::sdkChart);
  TSheetChartSubplot Bars;
  Bars.ChartType = TSheetChartType::sctColumn;
  Bars.GapWidth = 80;
  Bars.Overlap = -20;
  Bars.Grouping = TSheetChartGrouping::cgrpStacked;
  Bars.Series = {Series("Sales", TSheetChartType::sctColumn, 0)};
  TSheetChartSubplot Lines;
  Lines.ChartType = TSheetChartType::sctLine;
  Lines.Series = {Series("Margin", TSheetChartType::sctLine, 1)};
  Lines.HasHiLowLines = true;
  Chart.SetChartGroups({Bars, Lines});
  Chart.FTitle = "Sales and margin";
  TSheetChartFont TitleFont;
  TitleFont.Assigned = true;
  TitleFont.Name = "Calibri";
  TitleFont.SizePt = 14;
  TitleFont.Color = 0xFFEEDDu;
  TitleFont.Bold = true;
  TitleFont.Outline = {TSheetChartPaintMode::cpmSolid, 0xFF, 0.75f};
  TitleFont.ShadowColor = 0x808080u;
  TitleFont.ShadowDistPt = 2;
  TitleFont.FillPattern = TSheetChartFillPattern::scfpPct50;
  Chart.FChartTitleFont = TitleFont;
  Chart.FChartTitleRuns = {{"Sales", TitleFont}, {" and margin", TSheetChartFont{}}};
  Chart.FHasSecondaryValueAxis = true;
  Chart.FChartValueAxis2.AxPos = "r";
  Chart.FChartValueAxis2.Crosses = "max";
  Chart.FChartValueAxis2.HasMax = true;
  Chart.FChartValueAxis2.MaxVal = 0.5;
  Chart.FChartValueAxis2.NumFmt = "0%";
  Chart.FChartValueAxis.MajorGridlines = true;
  Chart.FChartValueAxis.MajorGridStroke = {TSheetChartPaintMode::cpmSolid, 0xD9D9D9u, 0.75f};
  Chart.FChartValueAxis.Title = "Euro";
  Chart.FChartValueAxis.HasTitleRotation = true;
  Chart.FChartValueAxis.TitleRotation = -90;
  Chart.FChartValueAxis.Layout = {true, true, false, false, false, 0.01, 0, 0, 0};
  Chart.FChartCatAxis.OrientationMaxMin = true;
  Chart.FChartCatAxis.TickLblPos = TSheetChartTickLblPos::ctlpLow;
  Chart.FTitleLayout = {false, true, true, false, false, 0.25, 0.05, 0, 0, TSheetChartLayoutMode::clmEdge};
  Chart.FLegendLayout = {true, true, true, true, true, 0.7, 0.1, 0.25, 0.3};
  Chart.FPlotLayout = {false, true, true, true, true, 0.1, 0.2, 0.6, 0.7, TSheetChartLayoutMode::clmFactor,
                       TSheetChartLayoutMode::clmEdge, TSheetChartLayoutMode::clmFactor,
                       TSheetChartLayoutMode::clmEdge, TSheetChartLayoutTarget::cltInner};
  Chart.FPlotLabels = {true, false, true, true, false, false, false, true};
  Chart.FChartPalette = {0x4472C4u, 0xED7D31u, 0xFFFFFFFFu};
  Chart.FChartAreaFill = {TSheetChartPaintMode::cpmSolid, 0xF2F2F2u, 200, TSheetChartFillPattern::scfpCross, 7};
  Chart.FPlotAreaLine = {TSheetChartPaintMode::cpmNone, 0, 0};
  Chart.FLegendPos = TSheetChartLegendPos::clpTopRight;
  Chart.FStyleMarker = TSheetChartMarkerSymbol::cmsStar;
  Chart.FStyleMarkerSizePt = 6.5f;
  Chart.FDispBlanksAs = "zero";
  Chart.FChartSpaceXml = {'<', 'c', '/', '>'};

  TSheetDrawingBag& Bag = Book.GetSheet(0)->Drawings().Bag();
  Bag.FSheetRelId = "rId3";
  Bag.SetDrawingPart("xl/drawings/drawing1.xml", {'<', 'w', 's', 'D', 'r', '/', '>'});
  Bag.SetDrawingRels("xl/drawings/_rels/drawing1.xml.rels", {'<', 'R', '/', '>'});
  TBytes Media(70000);
  for (size_t I = 0; I < Media.size(); ++I) Media[I] = static_cast<uint8_t>(I * 131 + (I >> 8));
  Bag.AddPart("xl/media/image1.png", Media);
  Bag.AddPart("xl/charts/chart1.xml", {'<', 'c', '>'});

  const std::string Text = Save(Book);
  TWorkbook Back;
  Load(Back, Text);
  const TSheetDrawingList& Got = Back.GetSheet(0)->Drawings();
  ASSERT_EQ(Got.Count(), 4);
  for (int32_t I = 0; I < 4; ++I) {
    SCOPED_TRACE(I);
    EXPECT_TRUE(Stored(*Got.GetItem(I)) == Stored(*Book.GetSheet(0)->Drawings().GetItem(I)));
  }
  EXPECT_EQ(Got.GetItem(3)->FSubplots.size(), 2u);
  EXPECT_EQ(Got.GetItem(0)->FImageBytes, Png);
  const TSheetDrawingBag& BagBack = Got.Bag();
  EXPECT_EQ(BagBack.FSheetRelId, "rId3");
  EXPECT_EQ(BagBack.FDrawingPartPath, Bag.FDrawingPartPath);
  EXPECT_EQ(BagBack.FDrawingXml, Bag.FDrawingXml);
  EXPECT_EQ(BagBack.FDrawingRelsPath, Bag.FDrawingRelsPath);
  EXPECT_EQ(BagBack.FDrawingRelsXml, Bag.FDrawingRelsXml);
  EXPECT_EQ(BagBack.FParts, Bag.FParts);
  EXPECT_EQ(Save(Back), Text);
}

TEST(NativeDrawings, DocumentsLargerThanTheWriteBufferComeBackWhole) {
  TWorkbook Book;
  TBytes Image(3 << 20);
  for (size_t I = 0; I < Image.size(); ++I) Image[I] = static_cast<uint8_t>((I * 2654435761u) >> 13);
  for (int I = 0; I < 3; ++I) Add(Book, TSheetDrawingKind::sdkPicture).SetImage(Image, "image/bmp");
  const std::string Text = Save(Book);
  EXPECT_EQ(Text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(Text.find("\xEF\xBB\xBF", 1), std::string::npos);
  TWorkbook Back;
  Load(Back, Text);
  ASSERT_EQ(Back.GetSheet(0)->Drawings().Count(), 3);
  EXPECT_EQ(Back.GetSheet(0)->Drawings().GetItem(2)->FImageBytes, Image);
  EXPECT_EQ(Save(Back), Text);
}

TEST(NativeDrawings, WrittenKeys) {
  TWorkbook Book;
  Add(Book, TSheetDrawingKind::sdkPicture).SetImage({1, 2, 3}, "image/jpeg");
  Add(Book, TSheetDrawingKind::sdkChart);
  const std::string Text = Save(Book);
  const size_t Second = Text.find("{\"kind\":1,");
  ASSERT_NE(Second, std::string::npos);
  const std::string Picture = Text.substr(0, Second), Chart = Text.substr(Second);
  const size_t Anchor = Picture.find("\"anchor\":{");
  ASSERT_NE(Anchor, std::string::npos);
  EXPECT_EQ(Picture.find(R"(},"imageBase64":"AQID","contentType":"image\/jpeg","imageOpacity":255,)", Anchor),
            Picture.find('}', Anchor));
  for (const char* Absent : {"imageBase64", "contentType", "inkMlBase64", "chartSpaceXmlBase64"})
    EXPECT_EQ(Chart.find(Absent), std::string::npos) << Absent;
  for (const char* Present : {"\"imageOpacity\":255", "\"inkTipWidthCm\":0", "\"inkTipHeightCm\":0"})
    EXPECT_NE(Chart.find(Present), std::string::npos) << Present;

  // A bag without a drawing part or further parts is not written.
  TWorkbook Empty;
  Empty.GetSheet(0)->Drawings().Bag().FSheetRelId = "rId1";
  Empty.GetSheet(0)->Drawings().Bag().FDrawingRelsPath = "xl/drawings/_rels/drawing1.xml.rels";
  const std::string Json = Save(Empty);
  EXPECT_EQ(Json.find("drawingBag"), std::string::npos);
  EXPECT_EQ(Json.find("\"drawings\""), std::string::npos);
}

TEST(NativeDrawings, ReadingDefaults) {
  TWorkbook Book;
  Load(Book, DrawingDoc(R"(5,
      {"kind":0,"imageBase64":"\r\n","contentType":"image/gif"},
      {"kind":0,"imageBase64":"AQID"},
      {"kind":1,"catAxis":{},"lineWidthEmu":12700.9,"textInsetLeftEmu":"-7.9",
       "subplots":[{},3],"chartAreaFill":{"mode":2},"titleFont":{"name":"Arial"},
       "series":[{"values":[1.25,"12"," 3e2 ","abc",true,null,[1]],"pointColors":[4294967295,"x",-1]}],
       "kind":2},
      {"fillColor":4294967295,"lineColor":"2147483648","textColor":"red","chartPalette":[4294967295,"7","no"]})"));
  const TSheetDrawingList& L = Book.GetSheet(0)->Drawings();
  ASSERT_EQ(L.Count(), 5);
  const TSheetDrawing Fresh;
  const TSheetDrawing& Number = *L.GetItem(0);
  EXPECT_EQ(Number.FKind, TSheetDrawingKind::sdkUnknown);
  EXPECT_TRUE(Stored(Number) == Stored(Fresh));

  EXPECT_TRUE(L.GetItem(1)->FImageBytes.empty());
  EXPECT_EQ(L.GetItem(1)->FContentType, "");
  EXPECT_EQ(L.GetItem(2)->FImageBytes, (TBytes{1, 2, 3}));
  EXPECT_EQ(L.GetItem(2)->FContentType, "image/png");

  const TSheetDrawing& Chart = *L.GetItem(3);
  EXPECT_EQ(Chart.FKind, TSheetDrawingKind::sdkChart);  // the first of duplicate keys
  EXPECT_EQ(Chart.FChartValueAxis, Fresh.FChartValueAxis);
  EXPECT_EQ(Chart.FChartValueAxis.MajorTickMark, TSheetChartTickMark::ctmOut);
  TSheetChartAxisInfo EmptyAxis;
  EmptyAxis.MajorTickMark = TSheetChartTickMark::ctmOut;
  EXPECT_EQ(Chart.FChartCatAxis, EmptyAxis);
  EXPECT_EQ(Chart.FChartCatAxis.Line, TSheetChartStroke{});
  EXPECT_EQ(Chart.FLineWidthEmu, 12700);
  EXPECT_EQ(Chart.FTextInsetLeftEmu, -7);
  ASSERT_EQ(Chart.FSubplots.size(), 2u);
  EXPECT_EQ(Chart.FSubplots[0].GapWidth, 150);
  EXPECT_EQ(Chart.FSubplots[0].RadarStyle, TSheetChartRadarStyle::crsMarker);
  EXPECT_EQ(Chart.FSubplots[0].ScatterStyle, TSheetChartScatterStyle::cssLineMarker);
  EXPECT_EQ(Chart.FSubplots[1], TSheetChartSubplot{});
  EXPECT_EQ(Chart.FSubplots[1].GapWidth, 0);
  EXPECT_EQ(Chart.FChartAreaFill.Mode, TSheetChartPaintMode::cpmSolid);
  EXPECT_EQ(Chart.FChartAreaFill.Alpha, 0);
  EXPECT_EQ(Chart.FPlotAreaFill.Alpha, 0);  // a missing fill is all zero
  EXPECT_EQ(Chart.FChartTitleFont.Outline, TSheetChartStroke{});
  ASSERT_EQ(Chart.FSeries.size(), 1u);
  EXPECT_EQ(Chart.FSeries[0].Values, (std::vector<double>{1.25, 12, 300, 0, 0, 0, 0}));
  EXPECT_EQ(Chart.FSeries[0].PointColors, (std::vector<uint32_t>{4294967295u, 0, 0}));
  EXPECT_EQ(Chart.FSeries[0].Style.Fill.Alpha, 0);

  const TSheetDrawing& Colours = *L.GetItem(4);
  EXPECT_EQ(Colours.FFillColor, 0xFFFFFFFFu);
  EXPECT_EQ(Colours.FLineColor, 0x80000000u);
  EXPECT_EQ(Colours.FTextColor, 0u);  // a word keeps the default
  EXPECT_EQ(Colours.FChartPalette, (std::vector<uint32_t>{0xFFFFFFFFu, 7, 0}));
}

TEST(NativeDrawings, NumbersIgnoreTheRegionalSettings) {
  TFormatSettings Comma;
  Comma.DecimalSeparator = ",";
  Comma.ThousandSeparator = ".";
  TScopedFormatSettings Scope(Comma);
  TWorkbook Book;
  Load(Book, DrawingDoc(R"({"kind":1,"series":[{"values":[0.5,"2.75","1,5"]}],"styleMarkerSizePt":4.5})"));
  EXPECT_EQ(First(Book).FSeries[0].Values, (std::vector<double>{0.5, 2.75, 0}));
  EXPECT_EQ(First(Book).FStyleMarkerSizePt, 4.5f);
  const std::string Text = Save(Book);
  EXPECT_NE(Text.find("\"values\":[0.5,2.75,0]"), std::string::npos);
}

TEST(NativeDrawings, OrdinalsOutsideTheirEnumerationTakeTheDefault) {
  TWorkbook Book;
  Load(Book, DrawingDoc(R"({"kind":9,"chartType":14,"legendPos":-1,"radarStyle":3,"scatterStyle":5,
      "styleMarker":11,"anchor":{"kind":3},"valueAxis":{"majorTickMark":4,"tickLblPos":4},
      "subplots":[{"grouping":4,"chartType":99}],
      "series":[{"plotKind":14,"style":{"marker":200,"fill":{"mode":3,"pattern":9}}}],
      "plotLayout":{"xMode":2,"target":2}})"));
  const TSheetDrawing& D = First(Book);
  EXPECT_EQ(D.FKind, TSheetDrawingKind::sdkUnknown);
  EXPECT_EQ(D.FChartType, TSheetChartType::sctUnknown);
  EXPECT_EQ(D.FLegendPos, TSheetChartLegendPos::clpBottom);
  EXPECT_EQ(D.FRadarStyle, TSheetChartRadarStyle::crsMarker);
  EXPECT_EQ(D.FScatterStyle, TSheetChartScatterStyle::cssLineMarker);
  EXPECT_EQ(D.FStyleMarker, TSheetChartMarkerSymbol::cmsDiamond);
  EXPECT_EQ(D.FAnchor.Kind, TDrawingAnchorKind::dakTwoCell);
  EXPECT_EQ(D.FChartValueAxis.MajorTickMark, TSheetChartTickMark::ctmOut);
  EXPECT_EQ(D.FChartValueAxis.TickLblPos, TSheetChartTickLblPos::ctlpNextTo);
  EXPECT_EQ(D.FSubplots[0].Grouping, TSheetChartGrouping::cgrpClustered);
  EXPECT_EQ(D.FSubplots[0].ChartType, TSheetChartType::sctUnknown);
  EXPECT_EQ(D.FSeries[0].PlotKind, TSheetChartType::sctUnknown);
  EXPECT_EQ(D.FSeries[0].Style.Marker, TSheetChartMarkerSymbol::cmsAuto);
  EXPECT_EQ(D.FSeries[0].Style.Fill.Mode, TSheetChartPaintMode::cpmDefault);
  EXPECT_EQ(D.FSeries[0].Style.Fill.Pattern, TSheetChartFillPattern::scfpNone);
  EXPECT_EQ(D.FPlotLayout.XMode, TSheetChartLayoutMode::clmFactor);
  EXPECT_EQ(D.FPlotLayout.Target, TSheetChartLayoutTarget::cltOuter);
}

TEST(NativeDrawings, BadValuesFailTheLoadAndKeepTheWorkbook) {
  struct Case {
    const char* Drawing;
    const char* Key;
  };
  for (const Case& C : {Case{R"({"imageBase64":"AQ!D"})", "imageBase64"},
                        {R"({"inkMlBase64":"AQID\u00e9"})", "inkMlBase64"},
                        {R"({"chartSpaceXmlBase64":"A"})", "chartSpaceXmlBase64"},
                        {R"({"lineWidthEmu":1e19})", "lineWidthEmu"},
                        {R"({"anchor":{"posXEmu":-1.5e19}})", "posXEmu"},
                        {R"({"textSize":1e39})", "textSize"},
                        {R"({"series":[{"style":{"markerSizePt":-4e38}}]})", "markerSizePt"},
                        {R"({"imageOpacity":256})", "imageOpacity"},
                        {R"({"chartAreaFill":{"alpha":-1}})", "alpha"},
                        {R"({"zOrder":1.5})", "zOrder"},
                        {R"({"hidden":"maybe"})", "hidden"}}) {
    SCOPED_TRACE(C.Drawing);
    TWorkbook Book;
    Add(Book, TSheetDrawingKind::sdkShape).FText = "kept";
    const std::string Before = Save(Book);
    const std::string Error = LoadError(Book, DrawingDoc(C.Drawing));
    EXPECT_EQ(Error.find("Invalid workbook file: "), 0u) << Error;
    EXPECT_NE(Error.find(C.Key), std::string::npos) << Error;
    EXPECT_EQ(Save(Book), Before);
  }
  // The largest lengths the writer writes load exactly.
  TWorkbook Book;
  Load(Book, DrawingDoc(R"({"anchor":{"posXEmu":9223372036854775807,"posYEmu":-9223372036854775808},
      "textSize":3.4028234663852886E38,"imageBase64":"AQ\r\nID\r\n"})"));
  EXPECT_EQ(First(Book).FAnchor.PosXEmu, INT64_MAX);
  EXPECT_EQ(First(Book).FAnchor.PosYEmu, INT64_MIN);
  EXPECT_EQ(First(Book).FImageBytes, (TBytes{1, 2, 3}));
}

TEST(NativeDrawings, DrawingBagReading) {
  TWorkbook Book;
  const std::string Xml = Base64Encode(std::string_view("<xdr:wsDr/>"));
  Load(Book, SheetDoc(R"("drawingBag":{"sheetRelId":"rId9","drawingPartPath":"","drawingXmlBase64":")" + Xml +
                      R"(","drawingRelsPath":"xl/drawings/_rels/drawing1.xml.rels","drawingRelsXmlBase64":"",
      "parts":{"xl/media/a.png":"AQID","xl/media/b.png":5,"xl/media/a.png":"BA==",
               "../evil.png":"AQID","/abs.png":"AQID","\\abs.png":"AQID","C:/x.png":"AQID",
               "xl//x.png":"AQID","xl/media/":"AQID","xl/\u0000.png":"AQID","xl\\..\\x":"AQID",
               "xl/charts/chart1.xml":"AQID"}})"));
  const TSheetDrawingBag& B = Book.GetSheet(0)->Drawings().Bag();
  EXPECT_EQ(B.FSheetRelId, "rId9");
  EXPECT_FALSE(B.HasDrawing());
  EXPECT_EQ(B.FDrawingPartPath, "");
  EXPECT_TRUE(B.FDrawingXml.empty());
  EXPECT_EQ(B.FDrawingRelsPath, "");  // no bytes: not stored
  std::map<std::string, TBytes> Expected{{"xl/media/a.png", {4}}, {"xl/charts/chart1.xml", {1, 2, 3}}};
  EXPECT_EQ(B.FParts, Expected);

  for (const char* Path : {"../drawing1.xml", "/xl/drawing1.xml", "c:drawing1.xml", "xl/./../x.xml"}) {
    SCOPED_TRACE(Path);
    Load(Book, SheetDoc(std::string(R"("drawingBag":{"drawingPartPath":")") + Path + R"(","drawingXmlBase64":")" +
                        Xml + R"(","drawingRelsPath":")" + Path + R"(","drawingRelsXmlBase64":"AQID"})"));
    EXPECT_FALSE(Book.GetSheet(0)->Drawings().Bag().HasDrawing());
    EXPECT_TRUE(Book.GetSheet(0)->Drawings().Bag().FDrawingRelsXml.empty());
  }
}

}  // namespace
}  // namespace Tablora
