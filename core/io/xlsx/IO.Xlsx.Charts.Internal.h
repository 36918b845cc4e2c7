// Chart parts of XLSX packages: a DrawingML chartSpace read into the chart
// model of a drawing, the chart style and colour parts that refine its
// palette and fonts, and a fresh chart part written from the model for a
// chart made in the program. Readers take the theme to resolve scheme
// colours and "+mn"/"+mj" typefaces; none of them raises except through the
// XML loader (EXmlError) on a part that is not well-formed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/model/Drawing.h"
#include "core/model/Theme.h"

namespace Tablora {

// A cache or literal point at or beyond this index is dropped, so that an
// index in the file never sizes an allocation beyond a whole column.
inline constexpr int32_t ChartMaxPoints = 1048576;

// What the property readers resolve against.
struct TChartStyleCtx {
  const TTabloraTheme* Theme = nullptr;
  std::string MinorFont;
  std::string MajorFont;

  static TChartStyleCtx FromTheme(const TTabloraTheme* Theme);
};

// --- Property readers: each takes a null node and then gives its empty value.

pugi::xml_node ChartFindDescendant(pugi::xml_node Node, std::string_view LocalName);
// The node's text when it is itself the named element (" " for an empty
// "t"), else the texts of its children's matches joined in document order.
std::string ChartCollectText(pugi::xml_node Node, std::string_view LocalName);
float EmuToPt(int64_t Emu);
TSheetChartFillPattern PatternFromPreset(std::string_view Name);
TSheetChartFill ParseChartFill(pugi::xml_node Node, const TChartStyleCtx& Ctx);
TSheetChartStroke ParseChartStroke(pugi::xml_node Node, const TChartStyleCtx& Ctx);
std::string ResolveThemeFontName(std::string_view Name, const TChartStyleCtx& Ctx);
// DrawingML rotation (60000ths of a degree, clockwise) as the model's text
// rotation: 1..90 counter-clockwise, 91..180 clockwise by value - 90.
int32_t DrawingMlRotToTextRotation(int64_t Rot);
bool ReadBodyRotation(pugi::xml_node Node, int32_t& Rotation);
TSheetChartFont ParseRunFont(pugi::xml_node Node, const TChartStyleCtx& Ctx);
TSheetChartFont ParseTextPropsFont(pugi::xml_node Node, const TChartStyleCtx& Ctx);
std::vector<TSheetChartTextRun> ParseRichTextRuns(pugi::xml_node Node, const TChartStyleCtx& Ctx);
// The val attribute as the chart reader takes it: empty, "1" or "true" true.
bool ReadBoolVal(pugi::xml_node Node, bool Default);
// xsd:boolean text: "1"/"true" true, "0"/"false" false, anything else the default.
bool ChartXsdBool(std::string_view Text, bool Default);
TSheetChartLayoutMode ReadLayoutMode(pugi::xml_node Node);
TSheetChartManualLayout ParseManualLayout(pugi::xml_node Node);
TSheetChartMarkerSymbol MarkerSymbolFromName(std::string_view Name);

// --- Chart part reader

// Fills the chart model of the drawing from the part; nothing for a null
// drawing or empty bytes. The raw bytes are the caller's to keep.
void ParseChartSpace(std::string_view Bytes, TSheetDrawing* Drawing, const TTabloraTheme* Theme);
inline void ParseChartSpace(const TBytes& Bytes, TSheetDrawing* Drawing, const TTabloraTheme* Theme) {
  ParseChartSpace(std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()), Drawing, Theme);
}

// --- Chart style and colour parts

// The colour part (up to six colours) replaces the palette; the style part
// gives the default marker and completes title, legend and axis fonts.
void ParseChartStyleParts(std::string_view StyleBytes, std::string_view ColorBytes, TSheetDrawing* Drawing,
                          const TTabloraTheme* Theme);
inline void ParseChartStyleParts(const TBytes& StyleBytes, const TBytes& ColorBytes, TSheetDrawing* Drawing,
                                 const TTabloraTheme* Theme) {
  auto View = [](const TBytes& B) { return std::string_view(reinterpret_cast<const char*>(B.data()), B.size()); };
  ParseChartStyleParts(View(StyleBytes), View(ColorBytes), Drawing, Theme);
}
// The colour of the element itself (srgbClr or schemeClr) as BGR.
uint32_t ParseStyleColor(pugi::xml_node Element, const TTabloraTheme* Theme, bool& Found);
void MergeStyleFont(TSheetChartFont& Target, const TSheetChartFont& Source);

// --- Chart part writer

// A chartSpace part of the drawing's type, series, title and legend, in the
// element order of the chart schema; a null drawing gives an empty column
// chart.
TBytes BuildChartSpaceXml(const TSheetDrawing* Drawing);
// The number as the writer puts it into a cache: at most 14 decimals.
std::string ChartNumberText(double Value);

}  // namespace Tablora
