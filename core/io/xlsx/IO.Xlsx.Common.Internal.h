// Stateless helpers with which the XLSX readers walk parsed parts: look-ups
// by local name (prefixes cut off, ASCII case ignored), attributes with
// defaults, text with the _xHHHH_ escapes decoded, and the colours of the
// SpreadsheetML (kept as TColorRef, theme colours unresolved) and DrawingML
// (resolved at once to BGR) vocabularies. Every node argument may be null
// and then gives the documented default; nothing here writes to a node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/model/CellFormat.h"
#include "core/model/Theme.h"

namespace Tablora {

// The part of the name after its last colon.
std::string_view XlsxLocalNameOf(pugi::xml_node Node);
bool XlsxIsElement(pugi::xml_node Node, std::string_view LocalName);
pugi::xml_node XlsxFindChild(pugi::xml_node Node, std::string_view LocalName);
// Depth-first, pre-order; the node itself is not tested.
pugi::xml_node XlsxFindDescendant(pugi::xml_node Node, std::string_view LocalName);

// The attribute of exactly that name, else the first whose name equals it or
// ends in ":" + it, ignoring case ("id" finds r:id); else the default. An
// attribute present with an empty value gives empty text.
std::string XlsxAttr(pugi::xml_node Node, std::string_view Name, std::string_view Default = {});
// As XlsxAttr; the view points into the document (or at the default).
std::string_view XlsxAttrView(pugi::xml_node Node, std::string_view Name, std::string_view Default = {});
// Optional sign and decimal digits; anything else (or out of range) gives the default.
int32_t XlsxAttrInt(pugi::xml_node Node, std::string_view Name, int32_t Default);
// A point as decimal mark whatever the locale; unparsable or non-finite
// values give the default.
double XlsxAttrFloat(pugi::xml_node Node, std::string_view Name, double Default);
// The val attribute: "0", "false", "off" false; other text true; none the
// default. A null node is false.
bool XlsxBoolVal(pugi::xml_node Node, bool Default);
// The toggle form: a missing child false, a bare child true.
bool XlsxChildBool(pugi::xml_node Node, std::string_view LocalName);

// Decodes each _xHHHH_ once; two escaped halves of a surrogate pair give
// their character, a half on its own U+FFFD.
std::string XlsxUnescapeText(std::string_view Text);
// Text and CDATA of the node and its descendants in document order, unescaped.
std::string XlsxNodeText(pugi::xml_node Node);
// The text of every descendant element of that local name, not searching
// below a match.
std::string XlsxCollectLocalText(pugi::xml_node Node, std::string_view LocalName);

// A colour of the indexed palette: the part's own list (indexedColors of the
// styles part) when it holds the index, else the default palette; 64 and 65
// are the system foreground (black) and background (white). Any other index
// gives opaque black.
uint32_t XlsxIndexedColor(int32_t Index, const std::vector<uint32_t>* Custom = nullptr);

// A SpreadsheetML colour element (color, fgColor, bgColor): theme index and
// tint unresolved, rgb always opaque (its alpha digits are ignored), indexed
// through XlsxIndexedColor. Malformed or missing values give opaque black.
// ThemeExactOnly recognises a theme colour only by an attribute named
// exactly "theme", as the styles part is read.
TColorRef XlsxParseColor(pugi::xml_node Node, const std::vector<uint32_t>* Indexed = nullptr,
                         bool ThemeExactOnly = false);
// A font or run-properties element over Base; later children win.
TCellFontInfo XlsxParseFontNode(pugi::xml_node Node, const TCellFontInfo& Base,
                                const std::vector<uint32_t>* Indexed = nullptr);

// Index into the theme's colour list (dk1/tx1 0, lt1/bg1 1, ... folHlink
// 11), -1 for any other name.
int32_t XlsxSchemeNameToThemeIndex(std::string_view Name);
uint32_t XlsxArgbToBgr(uint32_t Argb);
// shade, tint, lumMod and lumOff of the element's children in document
// order, on the RGB components directly; alpha comes out FF.
uint32_t XlsxApplyDrawingMlTransforms(uint32_t Argb, pugi::xml_node Node);
// The first srgbClr below the node, else the first schemeClr, with their
// transforms, as BGR; Found tells whether either was there.
uint32_t XlsxParseDrawingMlColorEx(pugi::xml_node Node, const TTabloraTheme* Theme, uint32_t Default,
                                   bool& Found);

}  // namespace Tablora
