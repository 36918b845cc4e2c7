// The shape reader of the drawing part: geometry, transform, fill, line,
// the style's line and font references and the text body of one shape,
// connector or group member.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "core/io/xlsx/IO.Xlsx.Common.Internal.h"
#include "core/io/xlsx/IO.Xlsx.Drawings.Internal.h"
#include "core/platform/Platform.Text.h"

#include <pugixml.hpp>

namespace Tablora {

void DrawingReadXfrm(pugi::xml_node Element, TSheetDrawing& D);
void DrawingReadShape(pugi::xml_node Element, TSheetDrawing& D, const TTabloraTheme* Theme);

namespace {

pugi::xml_node SearchFor(pugi::xml_node Node, std::string_view Name) {
  if (pugi::xml_node C = XlsxFindChild(Node, Name)) return C;
  return XlsxFindDescendant(Node, Name);
}

int64_t Int64Or(std::string_view Text, int64_t Default) {
  std::string_view S = TrimView(Text);
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  int64_t V = 0;
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  return S.empty() || Ec != std::errc() || End != S.data() + S.size() ? Default : V;
}

uint32_t DrawingParseColor(pugi::xml_node Node, uint32_t Default, const TTabloraTheme* Theme, bool* FoundOut = nullptr) {
  bool Found = false;
  const uint32_t Color = XlsxParseDrawingMlColorEx(Node, Theme, Default, Found);
  if (FoundOut) *FoundOut = Found;
  return Found ? Color : Default;
}

int32_t DrawingReadGeomAdj1(pugi::xml_node PrstGeom) {
  pugi::xml_node AvLst = SearchFor(PrstGeom, "avLst");
  for (pugi::xml_node Gd = AvLst.first_child(); Gd; Gd = Gd.next_sibling()) {
    if (!XlsxIsElement(Gd, "gd") || !AsciiLower(XlsxAttrView(Gd, "name")).starts_with("adj")) continue;
    int32_t V = XlsxAttrInt(Gd, "val", 0);
    if (V != 0) return V;
    const std::string Fmla = Trim(XlsxAttrView(Gd, "fmla"));
    const size_t At = AsciiLower(Fmla).find("val ");
    if (At == std::string::npos) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(Int64Or(std::string_view(Fmla).substr(At + 4), 0), INT32_MIN, INT32_MAX));
  }
  return 0;
}

int64_t DrawingStyleLineWidth(int32_t Idx) {
  switch (Idx) {
    case 1: return 12700;
    case 2: return 19050;
    case 3: return 25400;
    case 4: case 5: return 38100;
    default: return Idx < 1 ? 0 : 12700;
  }
}

void DrawingApplyLineRef(pugi::xml_node Element, TSheetDrawing& D, bool LineExplicit, bool WidthExplicit,
                         const TTabloraTheme* Theme) {
  pugi::xml_node LnRef = XlsxFindDescendant(SearchFor(Element, "style"), "lnRef");
  if (!LnRef) return;
  const int32_t Idx = XlsxAttrInt(LnRef, "idx", 0);
  if (!LineExplicit && Idx < 1) {
    D.FHasLine = false;
    return;
  }
  if (!LineExplicit) {
    D.FHasLine = true;
    D.FLineColor = DrawingParseColor(LnRef, 0, Theme);
  }
  if (!WidthExplicit && Idx > 0) D.FLineWidthEmu = DrawingStyleLineWidth(Idx);
}

void DrawingCollectText(pugi::xml_node Node, std::string& Out) {
  if (XlsxIsElement(Node, "t")) {
    Out += XlsxNodeText(Node);
    return;
  }
  for (pugi::xml_node C = Node.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element) DrawingCollectText(C, Out);
}

std::string DrawingReadTextBody(pugi::xml_node TxBody) {
  std::string Text;
  for (pugi::xml_node P = TxBody.first_child(); P; P = P.next_sibling()) {
    if (!XlsxIsElement(P, "p")) continue;
    std::string Para;
    DrawingCollectText(P, Para);
    const std::string Trimmed = Trim(Para);
    if (Trimmed.empty()) continue;
    if (!Text.empty()) Text += "\r\n";
    Text += Trimmed;
  }
  if (Text.empty()) {
    DrawingCollectText(TxBody, Text);
    Text = Trim(Text);
  }
  return Text;
}

void DrawingReadBodyProps(pugi::xml_node TxBody, TSheetDrawing& D) {
  if (pugi::xml_node Body = SearchFor(TxBody, "bodyPr")) {
    const std::string Anchor = AsciiLower(TrimView(XlsxAttrView(Body, "anchor", "t")));
    D.FTextVAlign = Anchor == "ctr" ? 1 : Anchor == "b" ? 2 : 0;
    D.FTextInsetLeftEmu = Int64Or(XlsxAttrView(Body, "lIns", "91440"), 91440);
    D.FTextInsetRightEmu = Int64Or(XlsxAttrView(Body, "rIns", "91440"), 91440);
    D.FTextInsetTopEmu = Int64Or(XlsxAttrView(Body, "tIns", "45720"), 45720);
    D.FTextInsetBottomEmu = Int64Or(XlsxAttrView(Body, "bIns", "45720"), 45720);
    const std::string Wrap = AsciiLower(TrimView(XlsxAttrView(Body, "wrap")));
    D.FTextWrap = !(Wrap == "none" || Wrap == "0" || Wrap == "false");
  }
  if (pugi::xml_node PPr = XlsxFindDescendant(TxBody, "pPr")) {
    const std::string Algn = AsciiLower(TrimView(XlsxAttrView(PPr, "algn", "l")));
    D.FTextHAlign = Algn == "ctr" ? 1 : (Algn == "r" || Algn == "right") ? 2 : 0;
  }
}

uint32_t DrawingContrastTextColor(uint32_t Fill) {
  const double R = Fill & 0xFF, G = (Fill >> 8) & 0xFF, B = (Fill >> 16) & 0xFF;
  const float Brightness = static_cast<float>(0.299 * R + 0.587 * G + 0.114 * B);
  return Brightness > 140.0f ? 0 : 0xFFFFFF;
}

void DrawingReadRunProps(pugi::xml_node TxBody, TSheetDrawing& D, bool& ColorFound, const TTabloraTheme* Theme) {
  ColorFound = false;
  D.FTextColor = DrawingContrastTextColor(D.FFillColor);
  pugi::xml_node RPr = XlsxFindDescendant(TxBody, "rPr");
  if (!RPr) return;
  const std::string_view Bold = TrimView(XlsxAttrView(RPr, "b"));
  D.FTextBold = Bold == "1" || SameTextAscii(Bold, "true");
  D.FTextSize = static_cast<float>(XlsxAttrInt(RPr, "sz", 2200) / 100.0);
  if (D.FTextSize < 1.0f) D.FTextSize = 11.0f;
  if (pugi::xml_node Solid = SearchFor(RPr, "solidFill")) {
    ColorFound = true;
    D.FTextColor = DrawingParseColor(Solid, D.FTextColor, Theme);
  }
}

}  // namespace

void DrawingReadShape(pugi::xml_node Element, TSheetDrawing& D, const TTabloraTheme* Theme) {
  const bool Connector = XlsxIsElement(Element, "cxnSp");
  D.FKind = TSheetDrawingKind::sdkShape;
  D.FPresetGeom = "rect";
  D.FHasFill = !Connector;
  D.FFillColor = 0xFFFFFF;
  D.FHasLine = true;
  D.FLineColor = 0;
  D.FLineWidthEmu = 12700;
  D.FText.clear();
  D.FTextBold = false;
  D.FTextSize = 11.0f;
  D.FTextColor = 0;
  D.FTextHAlign = 0;
  D.FTextVAlign = 0;
  D.FTextWrap = true;
  D.FIsTextBox = false;
  D.FTextInsetLeftEmu = D.FTextInsetRightEmu = 91440;
  D.FTextInsetTopEmu = D.FTextInsetBottomEmu = 45720;
  D.FGeomAdj1 = 0;

  pugi::xml_node CNvSpPr = SearchFor(SearchFor(Element, "nvSpPr"), "cNvSpPr");
  const std::string TxBox = AsciiLower(TrimView(XlsxAttrView(CNvSpPr, "txBox")));
  D.FIsTextBox = TxBox == "1" || TxBox == "true";

  bool LineExplicit = false, WidthExplicit = false;
  if (pugi::xml_node SpPr = SearchFor(Element, "spPr")) {
    if (pugi::xml_node Prst = XlsxFindDescendant(SpPr, "prstGeom")) {
      D.FPresetGeom = AsciiLower(XlsxAttrView(Prst, "prst", "rect"));
      D.FGeomAdj1 = DrawingReadGeomAdj1(Prst);
    }
    DrawingReadXfrm(SpPr, D);
    if (XlsxFindChild(SpPr, "noFill"))
      D.FHasFill = false;
    else if (pugi::xml_node Solid = XlsxFindChild(SpPr, "solidFill"))
      D.FFillColor = DrawingParseColor(Solid, 0xFFFFFF, Theme);
    if (pugi::xml_node Ln = XlsxFindChild(SpPr, "ln")) {
      LineExplicit = true;
      if (XlsxFindChild(Ln, "noFill")) {
        D.FHasLine = false;
      } else {
        if (!XlsxAttrView(Ln, "w").empty()) {
          WidthExplicit = true;
          D.FLineWidthEmu = Int64Or(XlsxAttrView(Ln, "w"), 12700);
        }
        if (pugi::xml_node Solid = XlsxFindChild(Ln, "solidFill")) D.FLineColor = DrawingParseColor(Solid, 0, Theme);
      }
    }
  }
  DrawingApplyLineRef(Element, D, LineExplicit, WidthExplicit, Theme);
  if (Connector) {
    D.FHasFill = false;
    if (D.FPresetGeom.empty() || D.FPresetGeom == "rect") D.FPresetGeom = "straightConnector1";
  }
  if (pugi::xml_node TxBody = SearchFor(Element, "txBody")) {
    D.FText = DrawingReadTextBody(TxBody);
    DrawingReadBodyProps(TxBody, D);
    bool ColorFound = false;
    DrawingReadRunProps(TxBody, D, ColorFound, Theme);
    if (!ColorFound)
      if (pugi::xml_node FontRef = XlsxFindDescendant(SearchFor(Element, "style"), "fontRef"))
        D.FTextColor = DrawingParseColor(FontRef, D.FTextColor, Theme);
  }
}

}  // namespace Tablora
