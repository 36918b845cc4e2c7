#include "core/model/Drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/model/Types.h"

namespace Tablora {
namespace {

using K = TDrawingAnchorKind;

std::unique_ptr<TSheetDrawing> MakeDrawing(K Kind, int32_t FromRow, int32_t ToRow, std::string Name = {}) {
  auto D = std::make_unique<TSheetDrawing>();
  D->FAnchor.Kind = Kind;
  D->FAnchor.FromRow = FromRow;
  D->FAnchor.ToRow = ToRow;
  D->FAnchor.FromCol = FromRow;
  D->FAnchor.ToCol = ToRow;
  D->FName = std::move(Name);
  return D;
}

TEST(Drawing, Units) {
  EXPECT_FLOAT_EQ(EmuToPixels(914400, 96), 96.0f);
  EXPECT_FLOAT_EQ(EmuToPixels(12700, 0), 4.0f / 3.0f);  // DPI below 1 counts as 96
  EXPECT_FLOAT_EQ(EmuToPixels(914400, 144), 144.0f);
  EXPECT_TRUE(std::isfinite(EmuToPixels(std::numeric_limits<int64_t>::max(), 96)));

  struct Case { float Pixels; int32_t Dpi; int64_t Emu; };
  for (const Case& C : {Case{1, 96, 9525}, {1, 0, 9525}, {1, -3, 9525}, {2, 192, 9525}, {0.5f, 96, 4762},
                        {1.5f, 96, 14288}, {-1, 96, -9525}, {0, 96, 0}}) {
    SCOPED_TRACE(C.Pixels);
    EXPECT_EQ(PixelsToEmu(C.Pixels, C.Dpi), C.Emu);
  }
  EXPECT_EQ(PixelsToEmu(std::numeric_limits<float>::quiet_NaN(), 96), 0);
  EXPECT_EQ(PixelsToEmu(std::numeric_limits<float>::max(), 1), std::numeric_limits<int64_t>::max());
}

TEST(Drawing, AnchorsCompareFieldByField) {
  TDrawingAnchor Empty = TDrawingAnchor::Empty();
  EXPECT_EQ(Empty.Kind, K::dakTwoCell);
  EXPECT_EQ(Empty.FromCol, 1);
  EXPECT_EQ(Empty.FromRow, 1);
  EXPECT_EQ(Empty.ToCol, 2);
  EXPECT_EQ(Empty.ToRow, 2);
  EXPECT_EQ(Empty.ExtCxEmu, 0);
  EXPECT_EQ(TDrawingAnchor{}, Empty);

  // The same fields over different padding bytes are the same anchor.
  alignas(TDrawingAnchor) unsigned char Dirty[sizeof(TDrawingAnchor)];
  std::memset(Dirty, 0xAB, sizeof Dirty);
  auto* Other = new (Dirty) TDrawingAnchor;
  EXPECT_EQ(*Other, Empty);
  Other->~TDrawingAnchor();

  std::vector<void (*)(TDrawingAnchor&)> Changes = {
      [](TDrawingAnchor& A) { A.Kind = K::dakOneCell; },  [](TDrawingAnchor& A) { A.FromCol = 3; },
      [](TDrawingAnchor& A) { A.FromRow = 3; },           [](TDrawingAnchor& A) { A.FromColOffEmu = 1; },
      [](TDrawingAnchor& A) { A.FromRowOffEmu = 1; },     [](TDrawingAnchor& A) { A.ToCol = 3; },
      [](TDrawingAnchor& A) { A.ToRow = 3; },             [](TDrawingAnchor& A) { A.ToColOffEmu = 1; },
      [](TDrawingAnchor& A) { A.ToRowOffEmu = 1; },       [](TDrawingAnchor& A) { A.ExtCxEmu = 1; },
      [](TDrawingAnchor& A) { A.ExtCyEmu = 1; },          [](TDrawingAnchor& A) { A.PosXEmu = 1; },
      [](TDrawingAnchor& A) { A.PosYEmu = 1; }};
  for (size_t I = 0; I < Changes.size(); ++I) {
    SCOPED_TRACE(I);
    TDrawingAnchor A = Empty;
    Changes[I](A);
    EXPECT_NE(A, Empty);
  }
}

TEST(Drawing, NewDrawingDefaults) {
  TSheetDrawing D;
  EXPECT_EQ(D.FAnchor, TDrawingAnchor::Empty());
  EXPECT_EQ(D.FKind, TSheetDrawingKind::sdkUnknown);
  EXPECT_EQ(D.FImageOpacity, 255);
  EXPECT_EQ(D.FPresetGeom, "rect");
  EXPECT_EQ(D.FFillColor, 0xFFFFFFu);
  EXPECT_TRUE(D.FHasFill);
  EXPECT_TRUE(D.FHasLine);
  EXPECT_EQ(D.FLineColor, 0u);
  EXPECT_EQ(D.FLineWidthEmu, 12700);
  EXPECT_FLOAT_EQ(D.FTextSize, 11.0f);
  EXPECT_TRUE(D.FTextWrap);
  EXPECT_EQ(D.FTextInsetLeftEmu, 91440);
  EXPECT_EQ(D.FTextInsetTopEmu, 45720);
  EXPECT_EQ(D.FTextInsetRightEmu, 91440);
  EXPECT_EQ(D.FTextInsetBottomEmu, 45720);

  EXPECT_EQ(D.FChartType, TSheetChartType::sctUnknown);
  EXPECT_TRUE(D.FShowLegend);
  EXPECT_EQ(D.FLegendPos, TSheetChartLegendPos::clpBottom);
  EXPECT_TRUE(D.FDataTableShowKeys);
  EXPECT_EQ(D.FGapWidth, 150);
  EXPECT_EQ(D.FOverlap, 0);
  EXPECT_EQ(D.FViewRotX, 15);
  EXPECT_EQ(D.FViewRotY, 20);
  EXPECT_EQ(D.FViewPerspective, 30);
  EXPECT_TRUE(D.FViewRightAngleAxes);
  EXPECT_EQ(D.FDoughnutHolePct, 75);
  EXPECT_EQ(D.FDispBlanksAs, "gap");
  EXPECT_TRUE(D.FPlotVisOnly);
  EXPECT_EQ(D.FChartStyleId, 2);
  EXPECT_EQ(D.FRadarStyle, TSheetChartRadarStyle::crsMarker);
  EXPECT_EQ(D.FScatterStyle, TSheetChartScatterStyle::cssLineMarker);
  EXPECT_EQ(D.FStyleMarker, TSheetChartMarkerSymbol::cmsDiamond);
  EXPECT_FLOAT_EQ(D.FStyleMarkerSizePt, 5.0f);
  EXPECT_FALSE(D.FChartTitleFont.Assigned);
  EXPECT_FALSE(D.FPlotLabels.Assigned);
  EXPECT_FALSE(D.FTitleLayout.HasManual());
  EXPECT_EQ(D.FChartAreaFill.Mode, TSheetChartPaintMode::cpmDefault);
  EXPECT_EQ(D.FPlotAreaLine.Mode, TSheetChartPaintMode::cpmDefault);
  for (const TSheetChartAxisInfo* Axis : {&D.FChartValueAxis, &D.FChartCatAxis, &D.FChartValueAxis2}) {
    EXPECT_EQ(Axis->MajorTickMark, TSheetChartTickMark::ctmOut);
    EXPECT_EQ(Axis->MinorTickMark, TSheetChartTickMark::ctmNone);
  }
}

TEST(Drawing, ChartRecords) {
  TSheetChartFill Red = TSheetChartFill::Solid(0x0000FF);
  EXPECT_EQ(Red.Mode, TSheetChartPaintMode::cpmSolid);
  EXPECT_EQ(Red.Color & 0xFF, 0xFFu);  // red in the low byte
  EXPECT_EQ(Red.Alpha, 255);
  EXPECT_EQ(Red.Pattern, TSheetChartFillPattern::scfpNone);
  EXPECT_EQ(Red.BackColor, 0u);

  struct Case { bool X, Y, W, H, Manual; };
  for (const Case& C : {Case{false, false, false, false, false}, {true, false, false, false, true},
                        {false, true, false, false, true}, {false, false, true, false, true},
                        {false, false, false, true, true}}) {
    TSheetChartManualLayout L;
    L.Overlay = true;  // overlay alone is no manual position
    L.HasX = C.X, L.HasY = C.Y, L.HasW = C.W, L.HasH = C.H;
    EXPECT_EQ(L.HasManual(), C.Manual);
  }

  TSheetDrawing D;
  std::vector<TSheetChartSeries> Series(2);
  Series[0].Values = {1, 2};
  D.SetSeries(Series);
  Series[0] = TSheetChartSeries{};
  Series.push_back({});
  ASSERT_EQ(D.FSeries.size(), 2u);
  EXPECT_EQ(D.FSeries[0].Values, (std::vector<double>{1, 2}));

  std::vector<TSheetChartSubplot> Subplots(1);
  Subplots[0].Series = Series;
  D.SetSubplots(Subplots);
  Subplots[0].Series.clear();
  EXPECT_EQ(D.FSubplots[0].Series.size(), 3u);

  // A copy of a drawing is independent of it.
  TSheetDrawing Copy = D;
  Copy.FSeries[0].Values.clear();
  EXPECT_EQ(D.FSeries[0].Values.size(), 2u);
}

TEST(Drawing, ChartGroups) {
  TSheetChartSubplot Bars;
  Bars.ChartType = TSheetChartType::sctColumn;
  Bars.Stacked = true;
  Bars.GapWidth = 80;
  Bars.Overlap = 100;
  Bars.Series.resize(2);
  Bars.Series[0].Title = "A";
  Bars.Series[1].Title = "B";
  TSheetChartSubplot Lines;
  Lines.ChartType = TSheetChartType::sctLine;
  Lines.Series.resize(1);
  Lines.Series[0].Title = "C";

  TSheetDrawing One;
  One.SetChartGroups({Bars});
  EXPECT_EQ(One.FChartType, TSheetChartType::sctColumn);
  EXPECT_TRUE(One.FStacked);
  ASSERT_EQ(One.FSeries.size(), 2u);
  ASSERT_EQ(One.FSubplots.size(), 1u);
  EXPECT_EQ(One.FSeries[1].PlotKind, TSheetChartType::sctColumn);
  EXPECT_EQ(One.FGapWidth, 80);
  EXPECT_EQ(One.FOverlap, 100);

  TSheetDrawing Combo;
  Combo.SetChartGroups({Bars, Lines});
  EXPECT_EQ(Combo.FChartType, TSheetChartType::sctCombo);
  EXPECT_FALSE(Combo.FStacked);
  ASSERT_EQ(Combo.FSeries.size(), 3u);
  EXPECT_EQ(Combo.FSeries[0].Title, "A");
  EXPECT_EQ(Combo.FSeries[2].Title, "C");
  EXPECT_EQ(Combo.FSeries[2].PlotKind, TSheetChartType::sctLine);
  EXPECT_EQ(Combo.FSubplots[1].Series[0].PlotKind, TSheetChartType::sctLine);
  EXPECT_EQ(Combo.FGapWidth, 80);

  // The gap width only comes from a leading bar or column group.
  TSheetDrawing LineFirst;
  LineFirst.SetChartGroups({Lines, Bars});
  EXPECT_EQ(LineFirst.FGapWidth, 150);

  Combo.SetChartGroups({});
  EXPECT_EQ(Combo.FChartType, TSheetChartType::sctUnknown);
  EXPECT_TRUE(Combo.FSeries.empty());
  EXPECT_TRUE(Combo.FSubplots.empty());
}

TEST(Drawing, BagKeepsCopies) {
  TSheetDrawingBag Bag;
  EXPECT_FALSE(Bag.HasDrawing());
  Bag.SetDrawingPart("xl/drawings/drawing1.xml", {});
  EXPECT_FALSE(Bag.HasDrawing());  // a path without XML is no drawing
  TBytes Xml = {'<', 'x', '/', '>'};
  Bag.SetDrawingPart("xl/drawings/drawing1.xml", Xml);
  Bag.SetDrawingRels("xl/drawings/_rels/drawing1.xml.rels", Xml);
  EXPECT_TRUE(Bag.HasDrawing());
  Bag.AddPart("", Xml);
  Bag.AddPart("xl/media/image1.png", {1, 2});
  Bag.AddPart("xl/media/image1.png", {3});
  ASSERT_EQ(Bag.FParts.size(), 1u);
  EXPECT_EQ(Bag.FParts.at("xl/media/image1.png"), TBytes{3});
  Bag.FSheetRelId = "rId1";
  Bag.Clear();
  EXPECT_FALSE(Bag.HasDrawing());
  EXPECT_TRUE(Bag.FParts.empty());
  EXPECT_TRUE(Bag.FSheetRelId.empty());
  EXPECT_TRUE(Bag.FDrawingRelsPath.empty());
  EXPECT_TRUE(Bag.FDrawingRelsXml.empty());
}

std::vector<std::string> Names(const TSheetDrawingList& List) {
  std::vector<std::string> Out;
  for (int32_t I = 0; I < List.Count(); ++I) Out.push_back(List.GetItem(I)->FName);
  return Out;
}

TEST(Drawing, ListInsertExtractDelete) {
  TSheetDrawingList List;
  EXPECT_EQ(List.Add(nullptr), -1);
  EXPECT_EQ(List.Add(MakeDrawing(K::dakTwoCell, 1, 2, "A")), 0);
  EXPECT_EQ(List.Add(MakeDrawing(K::dakTwoCell, 1, 2, "B")), 1);
  List.Insert(-5, MakeDrawing(K::dakTwoCell, 1, 2, "First"));
  List.Insert(99, MakeDrawing(K::dakTwoCell, 1, 2, "Last"));
  List.Insert(1, MakeDrawing(K::dakTwoCell, 1, 2, "Second"));
  List.Insert(0, nullptr);
  EXPECT_EQ(Names(List), (std::vector<std::string>{"First", "Second", "A", "B", "Last"}));
  EXPECT_EQ(List.GetItem(-1), nullptr);
  EXPECT_EQ(List.GetItem(5), nullptr);
  EXPECT_EQ(List.Extract(5), nullptr);
  List.Delete(-1);
  List.Delete(5);
  EXPECT_EQ(List.Count(), 5);

  // A picture leaves and returns to its index with its bytes.
  TSheetDrawing* Picture = List.GetItem(2);
  Picture->FKind = TSheetDrawingKind::sdkPicture;
  TBytes Png = {0x89, 'P', 'N', 'G', 0, 0xFF};
  Picture->SetImage(Png, "image/png");
  Picture->SetInkMl({'<', 'i', '>'});
  std::unique_ptr<TSheetDrawing> Taken = List.Extract(2);
  ASSERT_EQ(Taken.get(), Picture);
  EXPECT_EQ(Names(List), (std::vector<std::string>{"First", "Second", "B", "Last"}));
  List.Insert(2, std::move(Taken));
  EXPECT_EQ(List.GetItem(2), Picture);
  EXPECT_EQ(List.GetItem(2)->FImageBytes, Png);
  EXPECT_EQ(List.GetItem(2)->FContentType, "image/png");
  EXPECT_EQ(List.GetItem(2)->FInkMlBytes, (TBytes{'<', 'i', '>'}));

  List.Bag().SetDrawingPart("xl/drawings/drawing1.xml", {'x'});
  List.Delete(0);
  EXPECT_TRUE(List.Bag().HasDrawing());  // drawings remain
  while (List.Count() > 1) List.Delete(0);
  EXPECT_TRUE(List.Bag().HasDrawing());
  List.Delete(0);
  EXPECT_FALSE(List.Bag().HasDrawing());  // the last one takes the kept part along

  List.Add(MakeDrawing(K::dakTwoCell, 1, 2));
  List.Bag().AddPart("xl/media/image1.png", {1});
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  EXPECT_TRUE(List.Bag().FParts.empty());
}

struct TAnchorCase {
  const char* Name;
  K Kind;
  int32_t From, To;
  bool Kept;
  int32_t NewFrom, NewTo;
};

void RunShift(bool Rows, int32_t At, int32_t Count, const std::vector<TAnchorCase>& Cases) {
  TSheetDrawingList List;
  for (const TAnchorCase& C : Cases) List.Add(MakeDrawing(C.Kind, C.From, C.To, C.Name));
  for (int32_t I = 0; I < List.Count(); ++I) {
    List.GetItem(I)->FAnchor.FromRowOffEmu = 111;
    List.GetItem(I)->FAnchor.ToColOffEmu = 222;
  }
  if (Rows)
    List.ShiftRows(At, Count);
  else
    List.ShiftColumns(At, Count);
  int32_t Next = 0;
  for (const TAnchorCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSheetDrawing* D = List.GetItem(Next);
    bool Present = D != nullptr && D->FName == C.Name;
    ASSERT_EQ(Present, C.Kept);
    if (!Present) continue;
    ++Next;
    const TDrawingAnchor& A = D->FAnchor;
    EXPECT_EQ(Rows ? A.FromRow : A.FromCol, C.NewFrom);
    EXPECT_EQ(Rows ? A.ToRow : A.ToCol, C.NewTo);
    EXPECT_EQ(Rows ? A.FromCol : A.FromRow, C.From);  // the other axis stays
    EXPECT_EQ(Rows ? A.ToCol : A.ToRow, C.To);
    EXPECT_EQ(A.FromRowOffEmu, 111);  // offsets never change
    EXPECT_EQ(A.ToColOffEmu, 222);
  }
  EXPECT_EQ(Next, List.Count());
}

TEST(Drawing, DeletingRowsAndColumns) {
  // Rows 3 to 5 go.
  std::vector<TAnchorCase> Cases = {
      {"ends inside", K::dakTwoCell, 2, 4, true, 2, 2},
      {"starts inside", K::dakTwoCell, 4, 8, true, 3, 5},
      {"wholly inside", K::dakTwoCell, 3, 5, false, 0, 0},
      {"spans the band", K::dakTwoCell, 1, 9, true, 1, 6},
      {"above", K::dakTwoCell, 1, 2, true, 1, 2},
      {"below", K::dakTwoCell, 6, 7, true, 3, 4},
      {"one-cell inside", K::dakOneCell, 4, 4, false, 0, 0},
      {"one-cell below", K::dakOneCell, 7, 9, true, 4, 9},  // its To is not an anchor cell
      {"absolute", K::dakAbsolute, 4, 4, true, 4, 4},
      {"upside down", K::dakTwoCell, 9, 7, false, 0, 0},
  };
  RunShift(true, 3, -3, Cases);
  RunShift(false, 3, -3, Cases);
}

TEST(Drawing, InsertingRowsAndColumns) {
  // Two before column (row) 1 move everything anchored; a third case at the
  // end of the sheet stays on its last column (row) instead of falling off.
  RunShift(false, 1, 2,
           {{"two-cell", K::dakTwoCell, 1, 3, true, 3, 5},
            {"one-cell", K::dakOneCell, 4, 4, true, 6, 4},
            {"absolute", K::dakAbsolute, 4, 6, true, 4, 6},
            {"upside down", K::dakTwoCell, 5, 2, true, 7, 4}});
  RunShift(true, 5, 3,
           {{"above", K::dakTwoCell, 1, 4, true, 1, 4},
            {"reaching in", K::dakTwoCell, 4, 5, true, 4, 8},
            {"at the end", K::dakTwoCell, MaxRows - 1, MaxRows, true, MaxRows, MaxRows},
            {"one-cell at the end", K::dakOneCell, MaxRows, 1, true, MaxRows, 1}});
  RunShift(false, 100, 20000,
           {{"pushed past the last column", K::dakTwoCell, 200, 300, true, MaxColumns, MaxColumns}});
  RunShift(true, 1, 0, {{"zero count", K::dakTwoCell, 3, 4, true, 3, 4}});
}

TEST(Drawing, MovingRowsAndColumns) {
  // OneFrom: where a one-cell anchor at From goes.
  struct Case { int32_t Src, Count, Dest; int32_t From, To, NewFrom, NewTo, OneFrom; };
  for (const Case& C : {Case{2, 2, 4, 2, 3, 4, 5, 4},  // the block moves down with its drawing
                        {2, 2, 4, 4, 6, 2, 6, 2},      // rows it passes close up
                        {2, 2, 4, 3, 4, 2, 5, 5},      // the ends come out reversed and are exchanged
                        {5, 2, 2, 5, 6, 2, 3, 2},      // up
                        {5, 2, 2, 2, 7, 4, 7, 4},
                        {2, 0, 4, 2, 3, 2, 3, 2},      // no count
                        {2, 2, 2, 2, 3, 2, 3, 2}}) {   // no move
    SCOPED_TRACE(testing::Message() << C.Src << "," << C.Count << "," << C.Dest << " " << C.From << ".." << C.To);
    for (bool Rows : {true, false}) {
      TSheetDrawingList List;
      List.Add(MakeDrawing(K::dakTwoCell, C.From, C.To));
      List.Add(MakeDrawing(K::dakAbsolute, C.From, C.To));
      List.Add(MakeDrawing(K::dakOneCell, C.From, C.To));
      List.GetItem(0)->FAnchor.FromRowOffEmu = 5;
      if (Rows)
        List.MoveRows(C.Src, C.Count, C.Dest);
      else
        List.MoveColumns(C.Src, C.Count, C.Dest);
      const TDrawingAnchor& A = List.GetItem(0)->FAnchor;
      EXPECT_EQ(Rows ? A.FromRow : A.FromCol, C.NewFrom);
      EXPECT_EQ(Rows ? A.ToRow : A.ToCol, C.NewTo);
      EXPECT_EQ(Rows ? A.FromCol : A.FromRow, C.From);
      EXPECT_EQ(A.FromRowOffEmu, 5);
      EXPECT_EQ(List.GetItem(1)->FAnchor.FromRow, C.From);  // absolute stays
      const TDrawingAnchor& One = List.GetItem(2)->FAnchor;
      EXPECT_EQ(Rows ? One.FromRow : One.FromCol, C.OneFrom);
      EXPECT_EQ(Rows ? One.ToRow : One.ToCol, C.To);  // only the top-left corner of a one-cell anchor
    }
  }
}

TEST(Drawing, SeriesFormulasAreRewritten) {
  TSheetChartSeries S;
  S.ValuesFormula = "Sheet1!$B$2:$B$9";
  S.CategoriesFormula = "Sheet1!$A$2:$A$9";
  S.XValuesFormula = "=C1";
  S.SizesFormula = "";  // literal data stays literal
  S.Values = {1, 2, 3};
  auto Chart = std::make_unique<TSheetDrawing>();
  Chart->FKind = TSheetDrawingKind::sdkChart;
  Chart->SetSeries({S});
  TSheetChartSubplot Group;
  Group.Series = {S, S};
  Chart->SetSubplots({Group});

  TSheetDrawingList List;
  List.Add(std::make_unique<TSheetDrawing>());  // a drawing without series
  List.Add(std::move(Chart));
  int Calls = 0;
  List.RewriteSeriesFormulas([&Calls](const std::string& F) {
    ++Calls;
    return "[" + F + "]";
  });
  EXPECT_EQ(Calls, 9);
  const TSheetDrawing& D = *List.GetItem(1);
  for (const TSheetChartSeries* One : {&D.FSeries[0], &D.FSubplots[0].Series[0], &D.FSubplots[0].Series[1]}) {
    EXPECT_EQ(One->ValuesFormula, "[Sheet1!$B$2:$B$9]");
    EXPECT_EQ(One->CategoriesFormula, "[Sheet1!$A$2:$A$9]");
    EXPECT_EQ(One->XValuesFormula, "[=C1]");
    EXPECT_EQ(One->SizesFormula, "");
    EXPECT_EQ(One->Values, (std::vector<double>{1, 2, 3}));  // cached values are read again later
  }
  List.RewriteSeriesFormulas(nullptr);
  EXPECT_EQ(D.FSeries[0].XValuesFormula, "[=C1]");
}

TEST(Drawing, SeriesFormulasFollowEdits) {
  struct Case {
    const char* Formula;
    const char* Sheet;
    bool OnSheet;
    bool IsRow;
    bool Move;
    int32_t A, B, C;  // At and Count, or Src, Count and Dest
    const char* Expected;
  };
  for (const Case& C : {
           Case{"Sheet1!$B$2:$B$9", "Sheet1", true, true, false, 5, 2, 0, "Sheet1!$B$2:$B$11"},
           {"=B2:B9", "Sheet1", true, true, false, 1, 1, 0, "=B3:B10"},
           {"B2:B9", "Sheet1", false, true, false, 1, 1, 0, "B2:B9"},  // the chart is on another sheet
           {"Other!B2:B9", "Sheet1", true, true, false, 1, 1, 0, "Other!B2:B9"},
           {"'My Sheet'!B2:B9", "My Sheet", false, false, false, 1, 2, 0, "'My Sheet'!D2:D9"},
           {"Sheet1!B2:B9", "Sheet1", true, true, false, 3, -3, 0, "Sheet1!B2:B6"},
           {"Sheet1!B2:B9", "Sheet1", true, true, false, 2, -8, 0, "#REF!"},
           {"Sheet1!B2:B9", "Sheet1", true, true, false, 2, 0, 0, "Sheet1!B2:B9"},
           {"Sheet1!$A$2:$A$3", "Sheet1", true, true, true, 2, 2, 4, "Sheet1!$A$4:$A$5"},
           {"C1", "Sheet1", true, false, true, 3, 1, 1, "A1"},
           {"C1", "Sheet1", true, false, true, 3, 0, 1, "C1"},
       }) {
    SCOPED_TRACE(C.Formula);
    TSheetChartSeries S;
    S.ValuesFormula = C.Formula;
    S.CategoriesFormula = C.Formula;
    S.Values = {1};
    auto Chart = std::make_unique<TSheetDrawing>();
    Chart->FKind = TSheetDrawingKind::sdkChart;
    Chart->SetSeries({S});
    TSheetChartSubplot Group;
    Group.Series = {S};
    Chart->SetSubplots({Group});
    TSheetDrawingList List;
    List.Add(std::move(Chart));
    if (C.Move)
      List.AdjustFormulasForMove(C.Sheet, C.OnSheet, C.IsRow, C.A, C.B, C.C);
    else
      List.AdjustFormulas(C.Sheet, C.OnSheet, C.IsRow, C.A, C.B);
    const TSheetDrawing& D = *List.GetItem(0);
    for (const TSheetChartSeries* One : {&D.FSeries[0], &D.FSubplots[0].Series[0]}) {
      EXPECT_EQ(One->ValuesFormula, C.Expected);
      EXPECT_EQ(One->CategoriesFormula, C.Expected);
      EXPECT_EQ(One->Values, std::vector<double>{1});
    }
  }
}

}  // namespace
}  // namespace Tablora
