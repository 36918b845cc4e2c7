#include "core/io/xlsx/IO.Xlsx.Charts.Internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/io/xlsx/IO.Xlsx.Common.Internal.h"
#include "core/io/xlsx/IO.Xlsx.Writer.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/platform/Platform.Math.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

constexpr uint32_t NoFontColor = 0xFFFFFFFF;
// Entries that the value arrays of one chart part may hold together, so that
// many series of a whole column each cannot add up without bound.
constexpr int64_t ChartPartPointBudget = 16777216;

std::string LowerName(pugi::xml_node Node) { return AsciiLower(XlsxLocalNameOf(Node)); }

pugi::xml_node Child(pugi::xml_node Node, std::string_view Name) { return XlsxFindChild(Node, Name); }

std::string_view ValOf(pugi::xml_node Node, std::string_view ChildName) {
  return XlsxAttrView(Child(Node, ChildName), "val");
}

bool ParseInt64(std::string_view S, int64_t& Out) {
  S = TrimView(S);
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  if (S.empty()) return false;
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), Out);
  return Ec == std::errc() && End == S.data() + S.size();
}

// An invariant number; 0 when the text is none.
double NumberOrZero(std::string_view S) {
  S = TrimView(S);
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  double V = 0;
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), V, std::chars_format::general);
  if (S.empty() || Ec != std::errc() || End != S.data() + S.size() || !std::isfinite(V)) return 0.0;
  return V;
}

struct TChartReadCtx {
  TChartStyleCtx Style;
  int64_t PointBudget = ChartPartPointBudget;
};

// --- caches

// The points of the first cache (or literal) below the data element, by
// index. Points at or beyond ptCount, the point cap or the part's budget
// are dropped; a repeated index replaces the earlier point.
// Points are mostly <pt><v>text</v></pt>, read in place. The text of
// <v>text</v> when that is all the point holds, else empty.
std::string_view PlainPointValue(pugi::xml_node Pt) {
  pugi::xml_node V = Pt.first_child();
  if (!XlsxIsElement(V, "v") || V.next_sibling()) return {};
  pugi::xml_node Text = V.first_child();
  if (Text.type() != pugi::node_pcdata || Text.next_sibling()) return {};
  const std::string_view T = Text.value();
  return T.find('_') == std::string_view::npos ? T : std::string_view();
}

std::string PointText(pugi::xml_node Pt) {
  if (std::string_view Plain = PlainPointValue(Pt); !Plain.empty()) return std::string(Plain);
  pugi::xml_node Only;
  int32_t Elements = 0;
  for (pugi::xml_node C = Pt.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element && ++Elements == 1) Only = C;
  std::string Text = Elements == 1 && XlsxIsElement(Only, "v") ? XlsxNodeText(Only) : ChartCollectText(Pt, "v");
  if (Text.empty()) Text = XlsxNodeText(Pt);
  return Text;
}

template <class T, class Convert>
std::vector<T> ReadCache(pugi::xml_node Data, std::string_view CacheName, std::string_view LitName,
                         TChartReadCtx& Ctx, Convert&& ToValue) {
  std::vector<T> Out;
  if (!Data) return Out;
  pugi::xml_node Cache = ChartFindDescendant(Data, CacheName);
  if (!Cache) Cache = ChartFindDescendant(Data, LitName);
  if (!Cache) return Out;
  int64_t Limit = ChartMaxPoints;
  if (pugi::xml_node Count = Child(Cache, "ptCount")) {
    int64_t N = 0;
    if (ParseInt64(XlsxAttrView(Count, "val"), N)) Limit = std::clamp<int64_t>(N, 0, Limit);
  }
  Limit = std::min(Limit, std::max<int64_t>(Ctx.PointBudget, 0));
  std::vector<bool> Seen;
  int32_t Distinct = 0;
  for (pugi::xml_node Pt = Cache.first_child(); Pt; Pt = Pt.next_sibling()) {
    if (!XlsxIsElement(Pt, "pt")) continue;
    int64_t Idx = Distinct;
    std::string_view IdxText = XlsxAttrView(Pt, "idx");
    if (!IdxText.empty() && !ParseInt64(IdxText, Idx)) Idx = Distinct;
    if (Idx < 0 || Idx >= Limit) continue;
    const auto I = static_cast<size_t>(Idx);
    if (I >= Out.size()) Out.resize(I + 1);
    if (I >= Seen.size()) Seen.resize(std::max(I + 1, Seen.size() * 2), false);
    if (!Seen[I]) {
      Seen[I] = true;
      ++Distinct;
    }
    Out[I] = ToValue(Pt);
  }
  Ctx.PointBudget -= static_cast<int64_t>(Out.size());
  return Out;
}

double PointNumber(pugi::xml_node Pt) {
  if (std::string_view Plain = PlainPointValue(Pt); !Plain.empty()) return NumberOrZero(Plain);
  return NumberOrZero(PointText(Pt));
}

std::vector<double> ReadNumCache(pugi::xml_node Data, TChartReadCtx& Ctx) {
  return ReadCache<double>(Data, "numCache", "numLit", Ctx, PointNumber);
}

std::vector<std::string> ReadStrCache(pugi::xml_node Data, TChartReadCtx& Ctx) {
  return ReadCache<std::string>(Data, "strCache", "strLit", Ctx, PointText);
}

std::string ReadSeriesFormula(pugi::xml_node Data) {
  pugi::xml_node F = ChartFindDescendant(Data, "f");
  if (!F) return {};
  std::string Text = Trim(XlsxNodeText(F));
  if (Text.empty()) Text = Trim(ChartCollectText(Data, "f"));
  return Text;
}

TSheetChartDataLabels ParseDataLabels(pugi::xml_node Element) {
  TSheetChartDataLabels Labels;
  pugi::xml_node D = Child(Element, "dLbls");
  if (!D) return Labels;
  Labels.Assigned = true;
  Labels.ShowLegendKey = ReadBoolVal(Child(D, "showLegendKey"), false);
  Labels.ShowVal = ReadBoolVal(Child(D, "showVal"), false);
  Labels.ShowCatName = ReadBoolVal(Child(D, "showCatName"), false);
  Labels.ShowSerName = ReadBoolVal(Child(D, "showSerName"), false);
  Labels.ShowPercent = ReadBoolVal(Child(D, "showPercent"), false);
  Labels.ShowBubbleSize = ReadBoolVal(Child(D, "showBubbleSize"), false);
  Labels.ShowLeaderLines = ReadBoolVal(Child(D, "showLeaderLines"), false);
  return Labels;
}

// --- series

void ParseSeriesMarker(pugi::xml_node Ser, TSheetChartSeriesStyle& Style, const TChartStyleCtx& Ctx) {
  Style.Marker = TSheetChartMarkerSymbol::cmsAuto;
  Style.MarkerSizePt = 0;
  pugi::xml_node Marker = Child(Ser, "marker");
  if (!Marker) return;
  if (pugi::xml_node Symbol = Child(Marker, "symbol")) Style.Marker = MarkerSymbolFromName(XlsxAttrView(Symbol, "val"));
  if (pugi::xml_node Size = Child(Marker, "size"))
    Style.MarkerSizePt = static_cast<float>(XlsxAttrFloat(Size, "val", 0.0));
  pugi::xml_node SpPr = Child(Marker, "spPr");
  Style.MarkerFill = ParseChartFill(SpPr, Ctx);
  Style.MarkerLine = ParseChartStroke(SpPr, Ctx);
}

void ParseDataPoints(pugi::xml_node Ser, TSheetChartSeriesStyle& Style, TChartReadCtx& Ctx) {
  Style.PointFills.clear();
  Style.PointStrokes.clear();
  std::vector<std::pair<int32_t, pugi::xml_node>> Stored;
  int32_t Largest = -1;
  const int64_t Limit = std::min<int64_t>(ChartMaxPoints, std::max<int64_t>(Ctx.PointBudget, 0));
  for (pugi::xml_node Pt = Ser.first_child(); Pt; Pt = Pt.next_sibling()) {
    if (!XlsxIsElement(Pt, "dPt")) continue;
    int64_t Idx = -1;
    if (!ParseInt64(ValOf(Pt, "idx"), Idx)) Idx = -1;
    pugi::xml_node SpPr = Child(Pt, "spPr");
    if (Idx < 0 || Idx >= Limit || !SpPr) continue;
    Stored.emplace_back(static_cast<int32_t>(Idx), SpPr);
    Largest = std::max(Largest, static_cast<int32_t>(Idx));
  }
  if (Largest < 0) return;
  Style.PointFills.assign(static_cast<size_t>(Largest) + 1, TSheetChartFill{});
  Style.PointStrokes.assign(static_cast<size_t>(Largest) + 1, TSheetChartStroke{});
  Ctx.PointBudget -= Largest + 1;
  for (auto [I, SpPr] : Stored) {
    Style.PointFills[static_cast<size_t>(I)] = ParseChartFill(SpPr, Ctx.Style);
    Style.PointStrokes[static_cast<size_t>(I)] = ParseChartStroke(SpPr, Ctx.Style);
  }
}

TSheetChartSeriesStyle ParseSeriesStyle(pugi::xml_node Ser, TChartReadCtx& Ctx) {
  TSheetChartSeriesStyle Style;
  pugi::xml_node SpPr = Child(Ser, "spPr");
  Style.Fill = ParseChartFill(SpPr, Ctx.Style);
  Style.Line = ParseChartStroke(SpPr, Ctx.Style);
  ParseSeriesMarker(Ser, Style, Ctx.Style);
  ParseDataPoints(Ser, Style, Ctx);
  if (pugi::xml_node Smooth = Child(Ser, "smooth")) Style.Smooth = ChartXsdBool(XlsxAttrView(Smooth, "val"), true);
  return Style;
}

int32_t IntValOf(pugi::xml_node Node, std::string_view ChildName, int32_t Default) {
  return XlsxAttrInt(Child(Node, ChildName), "val", Default);
}

std::vector<TSheetChartSeries> ParseSeriesList(pugi::xml_node Plot, TSheetChartType Kind, TChartReadCtx& Ctx) {
  std::vector<TSheetChartSeries> List;
  for (pugi::xml_node Ser = Plot.first_child(); Ser; Ser = Ser.next_sibling()) {
    if (!XlsxIsElement(Ser, "ser")) continue;
    TSheetChartSeries S;
    S.PlotKind = Kind;
    S.Style = ParseSeriesStyle(Ser, Ctx);
    S.Labels = ParseDataLabels(Ser);
    S.ShowDataLabels = S.Labels.Assigned && (S.Labels.ShowVal || S.Labels.ShowCatName || S.Labels.ShowPercent ||
                                             S.Labels.ShowSerName || S.Labels.ShowBubbleSize);
    S.Idx = IntValOf(Ser, "idx", 0);
    S.Order = IntValOf(Ser, "order", S.Idx);
    S.Explosion = IntValOf(Ser, "explosion", 0);
    S.InvertIfNegative = ReadBoolVal(Child(Ser, "invertIfNegative"), false);
    if (pugi::xml_node Trend = Child(Ser, "trendline")) {
      S.HasTrendline = true;
      std::string_view Type = ValOf(Trend, "trendlineType");
      S.TrendlineType = Type.empty() ? "linear" : AsciiLower(Type);
    }
    S.HasErrorBars = static_cast<bool>(Child(Ser, "errBars"));
    pugi::xml_node Tx = Child(Ser, "tx");
    std::string Title = ChartCollectText(Tx, "v");
    if (Title.empty()) Title = ChartCollectText(Tx, "t");
    S.Title = TrimView(Title).empty() ? "Series" + std::to_string(List.size() + 1) : Title;

    pugi::xml_node Cat = Child(Ser, "cat");
    S.Categories = ReadStrCache(Cat, Ctx);
    if (S.Categories.empty()) {
      for (double V : ReadNumCache(Cat, Ctx)) S.Categories.push_back(XlsxFloatText(V));
    }
    pugi::xml_node XVal = Child(Ser, "xVal");
    S.XValues = ReadNumCache(XVal, Ctx);
    if (S.XValues.empty()) {
      for (const std::string& T : ReadStrCache(XVal, Ctx)) S.XValues.push_back(NumberOrZero(T));
    }
    pugi::xml_node Val = Child(Ser, "val");
    if (!Val) Val = Child(Ser, "yVal");
    S.Values = ReadNumCache(Val, Ctx);
    pugi::xml_node Size = Child(Ser, "bubbleSize");
    S.Sizes = ReadNumCache(Size, Ctx);
    S.CategoriesFormula = ReadSeriesFormula(Cat);
    S.ValuesFormula = ReadSeriesFormula(Val);
    S.XValuesFormula = ReadSeriesFormula(XVal);
    S.SizesFormula = ReadSeriesFormula(Size);
    List.push_back(std::move(S));
  }
  return List;
}

// --- plots

bool IsChartTypeElement(std::string_view Lower) {
  static constexpr std::string_view Names[] = {
      "barchart",     "bar3dchart",    "linechart",  "line3dchart", "piechart",   "pie3dchart",
      "doughnutchart", "areachart",    "area3dchart", "scatterchart", "radarchart", "bubblechart",
      "stockchart",   "ofpiechart",    "surfacechart", "surface3dchart"};
  return std::find(std::begin(Names), std::end(Names), Lower) != std::end(Names);
}

bool IsChart3DElement(std::string_view Lower) {
  return Lower.find("3d") != std::string_view::npos || Lower == "surfacechart";
}

TSheetChartType ChartTypeFromElement(std::string_view Lower, std::string_view BarDir) {
  using enum TSheetChartType;
  if (Lower == "barchart" || Lower == "bar3dchart") return BarDir == "bar" ? sctBar : sctColumn;
  if (Lower == "linechart" || Lower == "line3dchart") return sctLine;
  if (Lower == "piechart" || Lower == "pie3dchart") return sctPie;
  if (Lower == "doughnutchart") return sctDoughnut;
  if (Lower == "areachart" || Lower == "area3dchart") return sctArea;
  if (Lower == "scatterchart") return sctScatter;
  if (Lower == "radarchart") return sctRadar;
  if (Lower == "bubblechart") return sctBubble;
  if (Lower == "stockchart") return sctStock;
  if (Lower == "ofpiechart") return sctOfPie;
  if (Lower == "surfacechart" || Lower == "surface3dchart") return sctSurface;
  return sctUnknown;
}

std::string Grouping(pugi::xml_node Plot) { return AsciiLower(TrimView(ValOf(Plot, "grouping"))); }

void ParsePlotOptions(pugi::xml_node Plot, TSheetChartSubplot& Sub, TSheetDrawing& D) {
  using enum TSheetChartScatterStyle;
  Sub.VaryColors = ReadBoolVal(Child(Plot, "varyColors"), false);
  Sub.PercentStacked = Grouping(Plot) == "percentstacked";
  if (Sub.PercentStacked)
    Sub.Grouping = TSheetChartGrouping::cgrpPercentStacked;
  else if (Sub.Stacked)
    Sub.Grouping = TSheetChartGrouping::cgrpStacked;
  Sub.HasDropLines = static_cast<bool>(Child(Plot, "dropLines"));
  Sub.HasHiLowLines = static_cast<bool>(Child(Plot, "hiLowLines"));
  Sub.HasUpDownBars = static_cast<bool>(Child(Plot, "upDownBars"));
  const std::string Radar = AsciiLower(Child(Plot, "radarStyle") ? ValOf(Plot, "radarStyle") : "marker");
  Sub.RadarStyle = Radar == "filled"     ? TSheetChartRadarStyle::crsFilled
                   : Radar == "standard" ? TSheetChartRadarStyle::crsStandard
                                         : TSheetChartRadarStyle::crsMarker;
  const std::string Scatter = AsciiLower(Child(Plot, "scatterStyle") ? ValOf(Plot, "scatterStyle") : "linemarker");
  Sub.ScatterStyle = Scatter.empty()                                ? cssSmooth
                     : Scatter == "marker"                          ? cssMarker
                     : Scatter == "line"                            ? cssLine
                     : Scatter == "smooth" || Scatter == "smoothmarker" ? cssSmoothMarker
                                                                    : cssLineMarker;
  D.FPlotVaryColors = Sub.VaryColors;
  D.FPercentStacked = Sub.PercentStacked;
  D.FRadarStyle = Sub.RadarStyle;
  D.FScatterStyle = Sub.ScatterStyle;
  D.FHasDropLines = Sub.HasDropLines;
  D.FHasHiLowLines = Sub.HasHiLowLines;
  D.FHasUpDownBars = Sub.HasUpDownBars;
  D.FPlotLabels = ParseDataLabels(Plot);
}

// --- axes

TSheetChartTickMark ReadTickMark(pugi::xml_node Axis, std::string_view Name, TSheetChartTickMark Default) {
  const std::string V = AsciiLower(ValOf(Axis, Name));
  if (V == "none") return TSheetChartTickMark::ctmNone;
  if (V == "in") return TSheetChartTickMark::ctmIn;
  if (V == "out") return TSheetChartTickMark::ctmOut;
  if (V == "cross") return TSheetChartTickMark::ctmCross;
  return Default;
}

TSheetChartTickLblPos ReadTickLblPos(pugi::xml_node Axis) {
  const std::string V = AsciiLower(ValOf(Axis, "tickLblPos"));
  if (V == "low") return TSheetChartTickLblPos::ctlpLow;
  if (V == "high") return TSheetChartTickLblPos::ctlpHigh;
  if (V == "none") return TSheetChartTickLblPos::ctlpNone;
  return TSheetChartTickLblPos::ctlpNextTo;
}

void ReadGridlines(pugi::xml_node Axis, std::string_view Name, bool& Present, TSheetChartStroke& Stroke,
                   const TChartStyleCtx& Ctx) {
  pugi::xml_node G = Child(Axis, Name);
  Present = static_cast<bool>(G);
  Stroke = ParseChartStroke(Child(G, "spPr"), Ctx);
}

void ReadOptionalValue(pugi::xml_node Node, bool& Has, double& Value) {
  Has = static_cast<bool>(Node);
  if (Node) Value = XlsxAttrFloat(Node, "val", 0.0);
}

TSheetChartAxisInfo ParseAxis(pugi::xml_node Axis, const TChartStyleCtx& Ctx) {
  TSheetChartAxisInfo A;
  A.MajorTickMark = TSheetChartTickMark::ctmOut;
  A.MinorTickMark = TSheetChartTickMark::ctmNone;
  if (pugi::xml_node Del = Child(Axis, "delete")) A.Deleted = ChartXsdBool(XlsxAttrView(Del, "val"), true);
  A.Line = ParseChartStroke(Child(Axis, "spPr"), Ctx);
  ReadGridlines(Axis, "majorGridlines", A.MajorGridlines, A.MajorGridStroke, Ctx);
  ReadGridlines(Axis, "minorGridlines", A.MinorGridlines, A.MinorGridStroke, Ctx);
  A.MajorTickMark = ReadTickMark(Axis, "majorTickMark", TSheetChartTickMark::ctmOut);
  A.MinorTickMark = ReadTickMark(Axis, "minorTickMark", TSheetChartTickMark::ctmNone);
  pugi::xml_node TxPr = Child(Axis, "txPr");
  A.Font = ParseTextPropsFont(TxPr, Ctx);
  A.HasTickLabelRotation = ReadBodyRotation(TxPr, A.TickLabelRotation);
  pugi::xml_node Scaling = Child(Axis, "scaling");
  ReadOptionalValue(Child(Scaling, "min"), A.HasMin, A.MinVal);
  ReadOptionalValue(Child(Scaling, "max"), A.HasMax, A.MaxVal);
  ReadOptionalValue(Child(Axis, "majorUnit"), A.HasMajorUnit, A.MajorUnitVal);
  ReadOptionalValue(Child(Axis, "minorUnit"), A.HasMinorUnit, A.MinorUnitVal);
  std::string Fmt = XlsxAttr(Child(Axis, "numFmt"), "formatCode");
  if (!SameTextAscii(Fmt, "General")) A.NumFmt = std::move(Fmt);
  if (pugi::xml_node Cross = Child(Axis, "crossBetween")) {
    A.HasCrossBetween = true;
    A.CrossBetweenMidCat = SameTextAscii(XlsxAttrView(Cross, "val", "between"), "midCat");
  }
  A.TickLblPos = ReadTickLblPos(Axis);
  A.AxPos = AsciiLower(ValOf(Axis, "axPos"));
  A.Crosses = AsciiLower(Child(Axis, "crosses") ? XlsxAttrView(Child(Axis, "crosses"), "val", "autoZero") : "autoZero");
  A.Layout = ParseManualLayout(Axis);
  A.OrientationMaxMin = SameTextAscii(ValOf(Scaling, "orientation"), "maxMin");
  if (pugi::xml_node Title = Child(Axis, "title")) {
    std::string Text = ChartCollectText(Title, "v");
    if (Text.empty()) Text = ChartCollectText(Title, "t");
    A.Title = TrimView(Text).empty() ? "Axis Title" : Text;
    pugi::xml_node Rich = ChartFindDescendant(Title, "rich");
    A.TitleFont = ParseTextPropsFont(Rich, Ctx);
    if (!A.TitleFont.Assigned) A.TitleFont = ParseTextPropsFont(Child(Title, "txPr"), Ctx);
    A.HasTitleRotation = ReadBodyRotation(Rich ? Rich : Child(Title, "txPr"), A.TitleRotation);
  }
  return A;
}

// Horizontal bars have their category axis at the side and the value axis
// at the bottom, so a value axis at "b" or "t" is the x axis only when the
// plot has no category axis at all (scatter and bubble).
void ParseAxes(pugi::xml_node PlotArea, const TChartStyleCtx& Ctx, TSheetDrawing& D) {
  bool HasCategoryAxis = false;
  for (pugi::xml_node A = PlotArea.first_child(); A; A = A.next_sibling()) {
    const std::string Name = LowerName(A);
    if (A.type() == pugi::node_element && (Name == "catax" || Name == "dateax" || Name == "serax")) HasCategoryAxis = true;
  }
  bool XAxisSeen = false;
  bool PrimarySeen = false;
  bool CategorySeen = false;
  for (pugi::xml_node A = PlotArea.first_child(); A; A = A.next_sibling()) {
    if (A.type() != pugi::node_element) continue;
    const std::string Name = LowerName(A);
    if (Name == "catax" || Name == "dateax" || Name == "serax") {
      // The first is the primary one; a combination chart's secondary
      // category axis (mostly deleted) must not hide it.
      if (!CategorySeen) D.FChartCatAxis = ParseAxis(A, Ctx);
      CategorySeen = true;
      continue;
    }
    if (Name != "valax") continue;
    const std::string Pos = AsciiLower(ValOf(A, "axPos"));
    const bool Horizontal = Pos == "b" || Pos == "t";
    if (Horizontal && !HasCategoryAxis) {
      if (!XAxisSeen) D.FChartCatAxis = ParseAxis(A, Ctx);
      XAxisSeen = true;
    } else if (Pos == "r" || (Horizontal && PrimarySeen)) {
      D.FChartValueAxis2 = ParseAxis(A, Ctx);
      D.FHasSecondaryValueAxis = true;
    } else {
      D.FChartValueAxis = ParseAxis(A, Ctx);
      PrimarySeen = true;
    }
  }
}

void ReadView3D(pugi::xml_node Chart, TSheetDrawing& D) {
  pugi::xml_node View = Child(Chart, "view3D");
  if (!View) return;
  D.FViewRotX = IntValOf(View, "rotX", D.FViewRotX);
  D.FViewRotY = IntValOf(View, "rotY", D.FViewRotY);
  D.FViewPerspective = IntValOf(View, "perspective", D.FViewPerspective);
  if (pugi::xml_node R = Child(View, "rAngAx")) D.FViewRightAngleAxes = ChartXsdBool(XlsxAttrView(R, "val"), true);
}

void ReadTitle(pugi::xml_node Chart, TSheetDrawing& D, const TChartStyleCtx& Ctx) {
  D.FChartTitleRuns.clear();
  std::string Text;
  if (pugi::xml_node Title = Child(Chart, "title")) {
    Text = ChartCollectText(Title, "v");
    if (Text.empty()) Text = ChartCollectText(Title, "t");
    pugi::xml_node Rich = ChartFindDescendant(Title, "rich");
    D.FChartTitleRuns = ParseRichTextRuns(Rich, Ctx);
    if (D.FChartTitleRuns.empty()) {
      D.FChartTitleFont = ParseTextPropsFont(Rich, Ctx);
      if (!D.FChartTitleFont.Assigned) D.FChartTitleFont = ParseTextPropsFont(Child(Title, "txPr"), Ctx);
    } else {
      Text.clear();
      for (const TSheetChartTextRun& Run : D.FChartTitleRuns) Text += Run.Text;
      D.FChartTitleFont = D.FChartTitleRuns.front().Font;
      for (const TSheetChartTextRun& Run : D.FChartTitleRuns)
        if (Run.Font.Color != NoFontColor) {
          D.FChartTitleFont = Run.Font;
          break;
        }
    }
    D.FTitleLayout = ParseManualLayout(Title);
  }
  D.FTitle = std::move(Text);
}

void ReadLegend(pugi::xml_node Chart, TSheetDrawing& D, const TChartStyleCtx& Ctx) {
  pugi::xml_node Legend = Child(Chart, "legend");
  D.FShowLegend = static_cast<bool>(Legend);
  D.FLegendPos = TSheetChartLegendPos::clpBottom;
  if (!Legend) return;
  const std::string Pos = AsciiLower(Child(Legend, "legendPos") ? XlsxAttrView(Child(Legend, "legendPos"), "val", "b") : "b");
  D.FLegendPos = Pos == "t"    ? TSheetChartLegendPos::clpTop
                 : Pos == "l"  ? TSheetChartLegendPos::clpLeft
                 : Pos == "r"  ? TSheetChartLegendPos::clpRight
                 : Pos == "tr" ? TSheetChartLegendPos::clpTopRight
                               : TSheetChartLegendPos::clpBottom;
  D.FChartLegendFont = ParseTextPropsFont(Child(Legend, "txPr"), Ctx);
  D.FLegendLayout = ParseManualLayout(Legend);
}

void ReadPlotArea(pugi::xml_node PlotArea, TSheetDrawing& D, TChartReadCtx& Ctx) {
  pugi::xml_node SpPr = Child(PlotArea, "spPr");
  D.FPlotAreaFill = ParseChartFill(SpPr, Ctx.Style);
  D.FPlotAreaLine = ParseChartStroke(SpPr, Ctx.Style);
  D.FPlotLayout = ParseManualLayout(PlotArea);
  ParseAxes(PlotArea, Ctx.Style, D);
  pugi::xml_node Table = Child(PlotArea, "dTable");
  D.FShowDataTable = static_cast<bool>(Table);
  D.FDataTableShowKeys = ReadBoolVal(Child(Table, "showKeys"), true);

  std::vector<TSheetChartSubplot> Plots;
  for (pugi::xml_node E = PlotArea.first_child(); E; E = E.next_sibling()) {
    if (E.type() != pugi::node_element) continue;
    const std::string Name = LowerName(E);
    if (!IsChartTypeElement(Name)) continue;
    if (IsChart3DElement(Name)) D.FChartIs3D = true;
    const std::string BarDir = AsciiLower(Child(E, "barDir") ? ValOf(E, "barDir") : "col");
    TSheetChartSubplot Sub;
    Sub.ChartType = ChartTypeFromElement(Name, BarDir);
    const std::string Group = Grouping(E);
    Sub.Stacked = Group == "stacked" || Group == "percentstacked";
    Sub.Series = ParseSeriesList(E, Sub.ChartType, Ctx);
    Sub.GapWidth = IntValOf(E, "gapWidth", 150);
    Sub.Overlap = IntValOf(E, "overlap", 0);
    ParsePlotOptions(E, Sub, D);
    if (Sub.ChartType == TSheetChartType::sctPie || Sub.ChartType == TSheetChartType::sctDoughnut) {
      if (Child(E, "firstSliceAng")) D.FFirstSliceAng = IntValOf(E, "firstSliceAng", 0);
      if (Child(E, "holeSize")) D.FDoughnutHolePct = IntValOf(E, "holeSize", 75);
    }
    Plots.push_back(std::move(Sub));
  }
  if (Plots.empty()) {
    // The series stay as they were: a chart of a kind this reader does not
    // know keeps what the program had.
    D.FChartType = TSheetChartType::sctUnknown;
    return;
  }
  const bool PercentStacked = D.FPercentStacked;
  const size_t PlotCount = Plots.size();
  D.SetChartGroups(std::move(Plots));
  if (PlotCount > 1) D.FPercentStacked = PercentStacked;
  D.FChartPalette.assign(6, 0);
  const TTabloraTheme* Theme = Ctx.Style.Theme;
  for (size_t I = 0; I < 6; ++I)
    if (Theme && Theme->Colors().size() > 4 + I) D.FChartPalette[I] = XlsxArgbToBgr(Theme->Colors()[4 + I]);
}

// The first style element below the root in document order. Data caches
// hold only points, so the walk does not go into them.
pugi::xml_node FindStyleElement(pugi::xml_node Node) {
  for (pugi::xml_node C = Node.first_child(); C; C = C.next_sibling()) {
    if (C.type() != pugi::node_element) continue;
    if (XlsxIsElement(C, "style")) return C;
    if (XlsxIsElement(C, "numCache") || XlsxIsElement(C, "strCache") || XlsxIsElement(C, "numLit") ||
        XlsxIsElement(C, "strLit"))
      continue;
    if (pugi::xml_node Found = FindStyleElement(C)) return Found;
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// Property readers

TChartStyleCtx TChartStyleCtx::FromTheme(const TTabloraTheme* Theme) {
  TChartStyleCtx Ctx;
  Ctx.Theme = Theme;
  if (Theme) {
    Ctx.MinorFont = Theme->MinorFont();
    Ctx.MajorFont = Theme->MajorFont();
  }
  return Ctx;
}

pugi::xml_node ChartFindDescendant(pugi::xml_node Node, std::string_view LocalName) {
  return XlsxFindDescendant(Node, LocalName);
}

namespace {
void CollectText(pugi::xml_node Node, std::string_view Name, std::string& Out) {
  if (XlsxIsElement(Node, Name)) {
    std::string Text = XlsxNodeText(Node);
    if (Text.empty() && SameTextAscii(Name, "t")) Text = " ";
    Out += Text;
    return;
  }
  for (pugi::xml_node C = Node.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element) CollectText(C, Name, Out);
}
}  // namespace

std::string ChartCollectText(pugi::xml_node Node, std::string_view LocalName) {
  std::string Out;
  if (Node) CollectText(Node, LocalName, Out);
  return Out;
}

float EmuToPt(int64_t Emu) { return static_cast<float>(static_cast<double>(Emu) / 12700.0); }

TSheetChartFillPattern PatternFromPreset(std::string_view Name) {
  using enum TSheetChartFillPattern;
  const std::string N = AsciiLower(TrimView(Name));
  if (N.empty()) return scfpNone;
  auto In = [&N](std::initializer_list<std::string_view> L) { return std::find(L.begin(), L.end(), N) != L.end(); };
  if (In({"ltdndiag", "dndiag", "dkdndiag", "wddndiag", "dashdndiag"})) return scfpLtDnDiag;
  if (In({"ltupdiag", "updiag", "dkupdiag", "wdupdiag", "dashupdiag"})) return scfpLtUpDiag;
  if (In({"lthorz", "horz", "dkhorz", "narhorz", "dashhorz"})) return scfpHorz;
  if (In({"ltvert", "vert", "dkvert", "narvert", "dashvert"})) return scfpVert;
  if (In({"ltcross", "cross", "dkcross"})) return scfpCross;
  if (In({"ltdiagcross", "diagcross", "dkdiagcross"})) return scfpDiagCross;
  if (In({"pct5", "pct10", "pct20", "pct25", "pct30", "pct40", "pct50", "pct60", "pct70", "pct75", "pct80", "pct90"}))
    return scfpPct50;
  return scfpOther;
}

TSheetChartFill ParseChartFill(pugi::xml_node Node, const TChartStyleCtx& Ctx) {
  TSheetChartFill Fill;
  if (!Node) return Fill;
  if (Child(Node, "noFill")) {
    Fill.Mode = TSheetChartPaintMode::cpmNone;
    return Fill;
  }
  pugi::xml_node Solid = Child(Node, "solidFill");
  if (!Solid) Solid = Child(Node, "gradFill");
  if (Solid) {
    bool Found = false;
    Fill.Color = XlsxParseDrawingMlColorEx(Solid, Ctx.Theme, 0, Found);
    if (Found) Fill.Mode = TSheetChartPaintMode::cpmSolid;
    if (pugi::xml_node Alpha = ChartFindDescendant(Solid, "alpha")) {
      const int32_t V = std::clamp(XlsxAttrInt(Alpha, "val", 100000), 0, 100000);
      Fill.Alpha = static_cast<uint8_t>(RoundTiesEven(V * 255.0 / 100000.0));
    }
    return Fill;
  }
  if (pugi::xml_node Patt = Child(Node, "pattFill")) {
    Fill.Pattern = PatternFromPreset(XlsxAttrView(Patt, "prst"));
    pugi::xml_node Fg = Child(Patt, "fgClr");
    bool FgFound = false, BgFound = false;
    uint32_t FgColor = XlsxParseDrawingMlColorEx(Fg ? Fg : Patt, Ctx.Theme, 0, FgFound);
    uint32_t BgColor = 0;
    if (pugi::xml_node Bg = Child(Patt, "bgClr")) BgColor = XlsxParseDrawingMlColorEx(Bg, Ctx.Theme, 0, BgFound);
    if (FgFound || BgFound) {
      Fill.Mode = TSheetChartPaintMode::cpmSolid;
      Fill.Color = FgFound ? FgColor : BgColor;
      Fill.BackColor = BgFound ? BgColor : FgColor;
      if (Fill.Pattern == TSheetChartFillPattern::scfpNone) Fill.Pattern = TSheetChartFillPattern::scfpOther;
    }
  }
  return Fill;
}

TSheetChartStroke ParseChartStroke(pugi::xml_node Node, const TChartStyleCtx& Ctx) {
  TSheetChartStroke Stroke;
  pugi::xml_node Ln = Child(Node, "ln");
  if (!Ln) return Stroke;
  const int32_t W = XlsxAttrInt(Ln, "w", 0);
  if (W > 0) Stroke.WidthPt = EmuToPt(W);
  if (Child(Ln, "noFill")) {
    Stroke.Mode = TSheetChartPaintMode::cpmNone;
  } else if (pugi::xml_node Solid = Child(Ln, "solidFill")) {
    bool Found = false;
    Stroke.Color = XlsxParseDrawingMlColorEx(Solid, Ctx.Theme, 0, Found);
    if (Found) Stroke.Mode = TSheetChartPaintMode::cpmSolid;
  }
  return Stroke;
}

std::string ResolveThemeFontName(std::string_view Name, const TChartStyleCtx& Ctx) {
  std::string_view N = TrimView(Name);
  if (N.empty() || N.front() != '+') return std::string(N);
  return StartsWithText(N, "+mj") ? Ctx.MajorFont : Ctx.MinorFont;
}

int32_t DrawingMlRotToTextRotation(int64_t Rot) {
  if (Rot == 60000000 || Rot == -60000000) return 0;
  auto D = static_cast<int64_t>(RoundTiesEven(static_cast<double>(Rot) / 60000.0));
  if (D > 180 || D < -180) {
    D %= 360;
    if (D > 180) D -= 360;
    if (D < -180) D += 360;
  }
  if (D == 0) return 0;
  if (D > 0) return static_cast<int32_t>(std::min<int64_t>(D + 90, 180));
  return static_cast<int32_t>(std::min<int64_t>(-D, 90));
}

bool ReadBodyRotation(pugi::xml_node Node, int32_t& Rotation) {
  Rotation = 0;
  pugi::xml_node Body = ChartFindDescendant(Node, "bodyPr");
  if (!Body) return false;
  std::string_view Rot = TrimView(XlsxAttrView(Body, "rot"));
  if (Rot.empty()) return false;
  int64_t V = 0;
  if (!ParseInt64(Rot, V)) V = 0;
  Rotation = DrawingMlRotToTextRotation(V);
  return true;
}

TSheetChartFont ParseRunFont(pugi::xml_node Node, const TChartStyleCtx& Ctx) {
  TSheetChartFont Font;
  if (!Node) return Font;
  Font.Assigned = true;
  const int32_t Size = XlsxAttrInt(Node, "sz", 0);
  if (Size > 0) Font.SizePt = static_cast<float>(Size / 100.0);
  Font.Bold = ChartXsdBool(XlsxAttrView(Node, "b"), false);
  Font.Italic = ChartXsdBool(XlsxAttrView(Node, "i"), false);
  bool Found = false;
  if (pugi::xml_node Solid = Child(Node, "solidFill")) Font.Color = XlsxParseDrawingMlColorEx(Solid, Ctx.Theme, 0, Found);
  if (!Found) {
    const TSheetChartFill Fill = ParseChartFill(Node, Ctx);
    if (Fill.Mode == TSheetChartPaintMode::cpmSolid && Fill.Pattern != TSheetChartFillPattern::scfpNone) {
      Font.Color = Fill.Color;
      Font.FillPattern = Fill.Pattern;
      Font.FillBackColor = Fill.BackColor;
    } else {
      Font.Color = NoFontColor;
    }
  }
  if (pugi::xml_node Latin = Child(Node, "latin")) Font.Name = ResolveThemeFontName(XlsxAttrView(Latin, "typeface"), Ctx);
  if (pugi::xml_node Ln = Child(Node, "ln")) {
    const int32_t W = XlsxAttrInt(Ln, "w", 0);
    if (W > 0) Font.Outline.WidthPt = EmuToPt(W);
    if (Child(Ln, "noFill")) {
      Font.Outline.Mode = TSheetChartPaintMode::cpmNone;
    } else if (pugi::xml_node Solid = Child(Ln, "solidFill")) {
      bool LineFound = false;
      Font.Outline.Color = XlsxParseDrawingMlColorEx(Solid, Ctx.Theme, 0, LineFound);
      if (LineFound) Font.Outline.Mode = TSheetChartPaintMode::cpmSolid;
    }
  }
  if (pugi::xml_node Shadow = Child(Child(Node, "effectLst"), "outerShdw")) {
    bool ShadowFound = false;
    Font.ShadowColor = XlsxParseDrawingMlColorEx(Shadow, Ctx.Theme, 0, ShadowFound);
    const int32_t Dist = XlsxAttrInt(Shadow, "dist", 0);
    if (Dist > 0) Font.ShadowDistPt = EmuToPt(Dist);
  }
  return Font;
}

TSheetChartFont ParseTextPropsFont(pugi::xml_node Node, const TChartStyleCtx& Ctx) {
  if (!Node) return {};
  pugi::xml_node Props = ChartFindDescendant(Node, "rPr");
  if (!Props) Props = ChartFindDescendant(Node, "defRPr");
  return ParseRunFont(Props, Ctx);
}

std::vector<TSheetChartTextRun> ParseRichTextRuns(pugi::xml_node Node, const TChartStyleCtx& Ctx) {
  std::vector<TSheetChartTextRun> Runs;
  for (pugi::xml_node P = Node.first_child(); P; P = P.next_sibling()) {
    if (!XlsxIsElement(P, "p")) continue;
    pugi::xml_node PPr = Child(P, "pPr");
    for (pugi::xml_node R = P.first_child(); R; R = R.next_sibling()) {
      if (!XlsxIsElement(R, "r")) continue;
      pugi::xml_node T = Child(R, "t");
      if (!T) continue;
      std::string Text = XlsxNodeText(T);
      if (Text.empty()) Text = " ";
      TSheetChartTextRun Run;
      Run.Text = std::move(Text);
      Run.Font = ParseRunFont(Child(R, "rPr"), Ctx);
      if (!Run.Font.Assigned) Run.Font = ParseRunFont(ChartFindDescendant(PPr, "defRPr"), Ctx);
      Runs.push_back(std::move(Run));
    }
  }
  return Runs;
}

bool ReadBoolVal(pugi::xml_node Node, bool Default) {
  if (!Node) return Default;
  const std::string V = AsciiLower(XlsxAttrView(Node, "val"));
  return V.empty() || V == "1" || V == "true";
}

bool ChartXsdBool(std::string_view Text, bool Default) {
  std::string_view T = TrimView(Text);
  if (T == "1" || SameTextAscii(T, "true")) return true;
  if (T == "0" || SameTextAscii(T, "false")) return false;
  return Default;
}

TSheetChartLayoutMode ReadLayoutMode(pugi::xml_node Node) {
  return SameTextAscii(XlsxAttrView(Node, "val"), "edge") ? TSheetChartLayoutMode::clmEdge
                                                          : TSheetChartLayoutMode::clmFactor;
}

TSheetChartManualLayout ParseManualLayout(pugi::xml_node Node) {
  TSheetChartManualLayout L;
  L.Overlay = ReadBoolVal(Child(Node, "overlay"), false);
  pugi::xml_node Manual = Child(Child(Node, "layout"), "manualLayout");
  if (!Manual) return L;
  if (SameTextAscii(ValOf(Manual, "layoutTarget"), "inner")) L.Target = TSheetChartLayoutTarget::cltInner;
  if (pugi::xml_node M = Child(Manual, "xMode")) L.XMode = ReadLayoutMode(M);
  if (pugi::xml_node M = Child(Manual, "yMode")) L.YMode = ReadLayoutMode(M);
  if (pugi::xml_node M = Child(Manual, "wMode")) L.WMode = ReadLayoutMode(M);
  if (pugi::xml_node M = Child(Manual, "hMode")) L.HMode = ReadLayoutMode(M);
  ReadOptionalValue(Child(Manual, "x"), L.HasX, L.X);
  ReadOptionalValue(Child(Manual, "y"), L.HasY, L.Y);
  ReadOptionalValue(Child(Manual, "w"), L.HasW, L.W);
  ReadOptionalValue(Child(Manual, "h"), L.HasH, L.H);
  return L;
}

TSheetChartMarkerSymbol MarkerSymbolFromName(std::string_view Name) {
  using enum TSheetChartMarkerSymbol;
  const std::string N = AsciiLower(TrimView(Name));
  if (N == "none") return cmsNone;
  if (N == "circle") return cmsCircle;
  if (N == "square") return cmsSquare;
  if (N == "diamond") return cmsDiamond;
  if (N == "triangle") return cmsTriangle;
  if (N == "x") return cmsX;
  if (N == "star") return cmsStar;
  if (N == "plus") return cmsPlus;
  if (N == "dot") return cmsDot;
  if (N == "dash") return cmsDash;
  return cmsAuto;
}

// ---------------------------------------------------------------------------
// Chart part reader

void ParseChartSpace(std::string_view Bytes, TSheetDrawing* Drawing, const TTabloraTheme* Theme) {
  if (!Drawing || Bytes.empty()) return;
  std::unique_ptr<pugi::xml_document> Doc = LoadXmlDocument(Bytes);
  pugi::xml_node Root = Doc->document_element();
  if (!Root) return;
  pugi::xml_node Chart = Child(Root, "chart");
  if (!Chart) Chart = ChartFindDescendant(Root, "chart");
  if (!Chart) return;
  TSheetDrawing& D = *Drawing;
  TChartReadCtx Ctx;
  Ctx.Style = TChartStyleCtx::FromTheme(Theme);

  pugi::xml_node SpPr = Child(Root, "spPr");
  D.FChartAreaFill = ParseChartFill(SpPr, Ctx.Style);
  D.FChartAreaLine = ParseChartStroke(SpPr, Ctx.Style);
  D.FRoundedCorners = ReadBoolVal(Child(Root, "roundedCorners"), false);
  // An extension's style element may come before the plain one and wins.
  if (pugi::xml_node Style = FindStyleElement(Root)) D.FChartStyleId = XlsxAttrInt(Style, "val", 2);
  D.FPlotVisOnly = ReadBoolVal(Child(Chart, "plotVisOnly"), true);
  if (pugi::xml_node Blanks = Child(Chart, "dispBlanksAs")) D.FDispBlanksAs = AsciiLower(XlsxAttrView(Blanks, "val", "gap"));
  ReadTitle(Chart, D, Ctx.Style);
  ReadLegend(Chart, D, Ctx.Style);
  D.FKind = TSheetDrawingKind::sdkChart;
  ReadView3D(Chart, D);
  if (pugi::xml_node PlotArea = Child(Chart, "plotArea")) ReadPlotArea(PlotArea, D, Ctx);
}

// ---------------------------------------------------------------------------
// Chart style and colour parts

uint32_t ParseStyleColor(pugi::xml_node Element, const TTabloraTheme* Theme, bool& Found) {
  Found = false;
  if (!Element) return 0;
  const std::string Name = LowerName(Element);
  uint32_t Argb = 0;
  if (Name == "srgbclr") {
    std::string_view V = TrimView(XlsxAttrView(Element, "val"));
    if (V.size() != 6) return 0;
    Argb = 0xFF000000;
    for (size_t I = 0; I < 3; ++I) {
      uint32_t Byte = 0;
      auto [End, Ec] = std::from_chars(V.data() + 2 * I, V.data() + 2 * I + 2, Byte, 16);
      if (Ec != std::errc() || End != V.data() + 2 * I + 2) Byte = 0;
      Argb |= Byte << (16 - 8 * I);
    }
  } else if (Name == "schemeclr") {
    const int32_t Index = XlsxSchemeNameToThemeIndex(XlsxAttrView(Element, "val"));
    if (Index < 0) return 0;
    if (Theme && static_cast<size_t>(Index) < Theme->Colors().size())
      Argb = Theme->Colors()[static_cast<size_t>(Index)];
    else
      Argb = Index == 1 ? 0xFFFFFFFF : 0xFF000000;
  } else {
    return 0;
  }
  Found = true;
  return XlsxArgbToBgr(XlsxApplyDrawingMlTransforms(Argb, Element));
}

void MergeStyleFont(TSheetChartFont& Target, const TSheetChartFont& Source) {
  if (!Source.Assigned) return;
  const bool SizeMissing = !Target.Assigned || Target.SizePt <= 0;
  if (Target.Name.empty()) Target.Name = Source.Name;
  if (Target.SizePt <= 0) Target.SizePt = Source.SizePt;
  auto Unset = [](uint32_t C) { return C == 0 || C == NoFontColor; };
  if (Unset(Target.Color) && !Unset(Source.Color)) Target.Color = Source.Color;
  if (SizeMissing) {
    Target.Bold = Source.Bold;
    Target.Italic = Source.Italic;
  }
  if (Target.Outline.Mode == TSheetChartPaintMode::cpmDefault) Target.Outline = Source.Outline;
  if (Target.ShadowColor == 0) {
    Target.ShadowColor = Source.ShadowColor;
    Target.ShadowDistPt = Source.ShadowDistPt;
  }
  Target.Assigned = true;
}

void ParseChartStyleParts(std::string_view StyleBytes, std::string_view ColorBytes, TSheetDrawing* Drawing,
                          const TTabloraTheme* Theme) {
  if (!Drawing) return;
  TSheetDrawing& D = *Drawing;
  if (!ColorBytes.empty()) {
    std::unique_ptr<pugi::xml_document> Doc = LoadXmlDocument(ColorBytes);
    std::vector<uint32_t> Palette;
    for (pugi::xml_node E = Doc->document_element().first_child(); E && Palette.size() < 6; E = E.next_sibling()) {
      if (E.type() != pugi::node_element) continue;
      bool Found = false;
      const uint32_t Color = ParseStyleColor(E, Theme, Found);
      if (Found) Palette.push_back(Color);
    }
    if (!Palette.empty()) D.FChartPalette = std::move(Palette);
  }
  if (StyleBytes.empty()) return;
  std::unique_ptr<pugi::xml_document> Doc = LoadXmlDocument(StyleBytes);
  pugi::xml_node Root = Doc->document_element();
  if (!Root) return;
  if (pugi::xml_node Marker = ChartFindDescendant(Root, "dataPointMarkerLayout")) {
    D.FStyleMarker = MarkerSymbolFromName(XlsxAttrView(Marker, "symbol", "circle"));
    D.FStyleMarkerSizePt = static_cast<float>(XlsxAttrFloat(Marker, "size", 5.0));
  }
  const TChartStyleCtx Ctx = TChartStyleCtx::FromTheme(Theme);
  auto FontOf = [&](std::string_view Name) { return ParseTextPropsFont(ChartFindDescendant(Root, Name), Ctx); };
  if (TSheetChartFont F = FontOf("title"); F.Assigned) MergeStyleFont(D.FChartTitleFont, F);
  if (TSheetChartFont F = FontOf("legend"); F.Assigned) MergeStyleFont(D.FChartLegendFont, F);
  pugi::xml_node Axis = ChartFindDescendant(Root, "valueAxis");
  if (!Axis) Axis = ChartFindDescendant(Root, "categoryAxis");
  if (TSheetChartFont F = ParseTextPropsFont(Axis, Ctx); F.Assigned) {
    MergeStyleFont(D.FChartValueAxis.Font, F);
    MergeStyleFont(D.FChartCatAxis.Font, F);
  }
}

}  // namespace Tablora
