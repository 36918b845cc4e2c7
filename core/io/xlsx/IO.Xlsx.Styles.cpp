#include "core/io/xlsx/IO.Xlsx.Styles.h"

#include "core/io/xlsx/IO.Xlsx.Common.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/model/NumberFormat.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

bool IsTrueFlag(std::string_view V) { return V == "1" || SameTextAscii(V, "true"); }

int32_t PatternTypeOf(std::string_view Name) {
  static constexpr std::pair<std::string_view, int32_t> Patterns[] = {
      {"none", 0},           {"", 0},
      {"solid", 1},          {"gray125", 2},
      {"darkGray", 3},       {"gray0625", 3},
      {"mediumGray", 4},     {"lightGray", 5},
      {"darkHorizontal", 6}, {"lightHorizontal", 6},
      {"darkVertical", 7},   {"lightVertical", 7},
      {"darkDown", 8},       {"lightDown", 8},
      {"darkUp", 9},         {"lightUp", 9},
  };
  for (const auto& [Key, Code] : Patterns)
    if (SameTextAscii(Name, Key)) return Code;
  return 2;
}

TBorderLineStyle LineStyleOf(std::string_view Name) {
  static constexpr std::pair<std::string_view, TBorderLineStyle> Styles[] = {
      {"thin", TBorderLineStyle::blsThin},     {"medium", TBorderLineStyle::blsMedium},
      {"thick", TBorderLineStyle::blsThick},   {"dashed", TBorderLineStyle::blsDashed},
      {"dotted", TBorderLineStyle::blsDotted}, {"double", TBorderLineStyle::blsDouble},
      {"hair", TBorderLineStyle::blsHair},
  };
  for (const auto& [Key, Style] : Styles)
    if (SameTextAscii(Name, Key)) return Style;
  return TBorderLineStyle::blsNone;
}

template <class F>
void ForEachElement(pugi::xml_node Section, F&& Each) {
  for (pugi::xml_node Child = Section.first_child(); Child; Child = Child.next_sibling())
    if (Child.type() == pugi::node_element) Each(Child);
}

}  // namespace

TXlsxStylesReader::TXlsxStylesReader(TTabloraStyleSheet& AStyleSheet, TTabloraTheme& ATheme)
    : FStyleSheet(AStyleSheet), FTheme(ATheme) {}

void TXlsxStylesReader::LoadFromStream(std::istream& Stream) { Load(LoadXmlDocument(Stream)->document_element()); }

void TXlsxStylesReader::LoadFromBytes(std::string_view Bytes) { Load(LoadXmlDocument(Bytes)->document_element()); }

void TXlsxStylesReader::Load(pugi::xml_node Root) {
  if (!Root) return;
  // Cell formats copy fonts, fills and borders by index, so they come last.
  ParseIndexedColors(Root.child("colors"));
  ParseNumFmts(Root.child("numFmts"));
  ParseFonts(Root.child("fonts"));
  ParseFills(Root.child("fills"));
  ParseBorders(Root.child("borders"));
  ParseCellXfs(Root.child("cellXfs"));
}

void TXlsxStylesReader::ParseIndexedColors(pugi::xml_node Colors) {
  FIndexedColors.clear();
  ForEachElement(Colors.child("indexedColors"), [this](pugi::xml_node Rgb) {
    FIndexedColors.push_back(XlsxParseColor(Rgb, nullptr, true).ARGB);
  });
}

void TXlsxStylesReader::ParseNumFmts(pugi::xml_node Section) {
  FNumFmts.clear();
  ForEachElement(Section, [this](pugi::xml_node Fmt) {
    int32_t Id = XlsxAttrInt(Fmt, "numFmtId", -1);
    std::string Code = XlsxAttr(Fmt, "formatCode");
    if (Id < 0 || Code.empty()) return;
    FNumFmts[Id] = Code;
    FStyleSheet.RegisterNumFmt(Id, Code);
  });
}

std::string TXlsxStylesReader::ResolveNumFmt(int32_t Id) const {
  auto It = FNumFmts.find(Id);
  return It != FNumFmts.end() ? It->second : BuiltInExcelNumberFormat(Id);
}

TColorRef TXlsxStylesReader::ParseColor(pugi::xml_node Element) const {
  return XlsxParseColor(Element, &FIndexedColors, true);
}

void TXlsxStylesReader::ParseFonts(pugi::xml_node Section) {
  auto& Fonts = FStyleSheet.Fonts();
  Fonts.clear();
  ForEachElement(Section, [&](pugi::xml_node Node) {
    TCellFontInfo Font = TCellFontInfo::Default();
    if (pugi::xml_node Name = Node.child("name")) Font.Name = XlsxAttr(Name, "val");
    if (pugi::xml_node Size = Node.child("sz")) Font.Size = static_cast<float>(XlsxAttrFloat(Size, "val", 11.0));
    Font.Bold = XlsxChildBool(Node, "b");
    Font.Italic = XlsxChildBool(Node, "i");
    Font.Strikethrough = XlsxChildBool(Node, "strike");
    if (pugi::xml_node U = Node.child("u")) {
      std::string_view V = XlsxAttrView(U, "val", "single");
      if (SameTextAscii(V, "none") || V == "0" || SameTextAscii(V, "false"))
        Font.Underline = TUnderlineStyle::usNone;
      else if (SameTextAscii(V, "double"))
        Font.Underline = TUnderlineStyle::usDouble;
      else
        Font.Underline = TUnderlineStyle::usSingle;
    }
    if (pugi::xml_node Color = Node.child("color")) Font.Color = ParseColor(Color);
    if (pugi::xml_node Script = XlsxFindChild(Node, "vertAlign")) {
      std::string V = AsciiLower(XlsxAttrView(Script, "val"));
      if (V == "superscript" || V == "super")
        Font.Script = TScriptPosition::spSuperscript;
      else if (V == "subscript" || V == "sub")
        Font.Script = TScriptPosition::spSubscript;
    }
    Fonts.push_back(std::move(Font));
  });
}

void TXlsxStylesReader::ParseFills(pugi::xml_node Section) {
  auto& Fills = FStyleSheet.Fills();
  Fills.clear();
  ForEachElement(Section, [&](pugi::xml_node Node) {
    TCellFillInfo Fill = TCellFillInfo::None();
    pugi::xml_node Pattern = Node.child("patternFill");
    if (pugi::xml_node Gradient = Node.child("gradientFill")) {
      Fill.PatternType = -1;
      Fill.GradientAngle = XlsxAttrInt(Gradient, "degree", 90);
      bool First = true;
      ForEachElement(Gradient, [&](pugi::xml_node Stop) {
        if (!XlsxIsElement(Stop, "stop")) return;
        pugi::xml_node Color = Stop.child("color");
        if (!Color) return;
        (First ? Fill.ForegroundColor : Fill.BackgroundColor) = ParseColor(Color);
        First = false;
      });
    } else if (Pattern) {
      Fill.PatternType = PatternTypeOf(XlsxAttrView(Pattern, "patternType", "none"));
      pugi::xml_node Fg = Pattern.child("fgColor");
      if (Fg) Fill.ForegroundColor = ParseColor(Fg);
      if (pugi::xml_node Bg = Pattern.child("bgColor")) Fill.BackgroundColor = ParseColor(Bg);
      if (Fill.PatternType == 1 && !Fg) Fill.PatternType = 0;
    }
    Fills.push_back(Fill);
  });
}

TBorderSide TXlsxStylesReader::ParseBorderSide(pugi::xml_node Side) const {
  TBorderSide Result = TBorderSide::None();
  if (!Side) return Result;
  Result.Style = LineStyleOf(XlsxAttrView(Side, "style"));
  for (pugi::xml_node Child = Side.first_child(); Child; Child = Child.next_sibling())
    if (Child.type() == pugi::node_element) {
      Result.Color = ParseColor(Child);
      break;
    }
  return Result;
}

void TXlsxStylesReader::ParseBorders(pugi::xml_node Section) {
  auto& Borders = FStyleSheet.Borders();
  Borders.clear();
  ForEachElement(Section, [&](pugi::xml_node Node) {
    TCellBorderInfo Border = TCellBorderInfo::None();
    Border.Left = ParseBorderSide(Node.child("left"));
    Border.Top = ParseBorderSide(Node.child("top"));
    Border.Right = ParseBorderSide(Node.child("right"));
    Border.Bottom = ParseBorderSide(Node.child("bottom"));
    Border.Diagonal = ParseBorderSide(Node.child("diagonal"));
    Border.DiagonalUp = IsTrueFlag(XlsxAttrView(Node, "diagonalUp"));
    Border.DiagonalDown = IsTrueFlag(XlsxAttrView(Node, "diagonalDown"));
    if (Border.Diagonal.Style != TBorderLineStyle::blsNone && !Border.DiagonalUp && !Border.DiagonalDown)
      Border.DiagonalUp = Border.DiagonalDown = true;
    Borders.push_back(Border);
  });
}

void TXlsxStylesReader::ParseCellXfs(pugi::xml_node Section) {
  auto& Xfs = FStyleSheet.CellXfs();
  Xfs.clear();
  const auto& Fonts = FStyleSheet.Fonts();
  const auto& Fills = FStyleSheet.Fills();
  const auto& Borders = FStyleSheet.Borders();
  auto InRange = [](int32_t I, size_t Size) { return I >= 0 && static_cast<size_t>(I) < Size; };
  ForEachElement(Section, [&](pugi::xml_node Xf) {
    TCellFormat Format = TCellFormat::Default();
    int32_t FontId = XlsxAttrInt(Xf, "fontId", 0);
    int32_t FillId = XlsxAttrInt(Xf, "fillId", 0);
    int32_t BorderId = XlsxAttrInt(Xf, "borderId", 0);
    int32_t NumFmtId = XlsxAttrInt(Xf, "numFmtId", 0);
    if (InRange(FontId, Fonts.size())) Format.Font = Fonts[static_cast<size_t>(FontId)];
    if (InRange(FillId, Fills.size())) Format.Fill = Fills[static_cast<size_t>(FillId)];
    if (InRange(BorderId, Borders.size())) Format.Border = Borders[static_cast<size_t>(BorderId)];
    if (NumFmtId != 0 || XlsxAttrView(Xf, "applyNumberFormat") == "1") Format.NumberFormat = ResolveNumFmt(NumFmtId);
    if (pugi::xml_node Align = Xf.child("alignment")) {
      TCellAlignmentInfo& A = Format.Alignment;
      std::string_view H = XlsxAttrView(Align, "horizontal");
      if (SameTextAscii(H, "left"))
        A.Horizontal = THorizontalAlignment::haLeft;
      else if (SameTextAscii(H, "center"))
        A.Horizontal = THorizontalAlignment::haCenter;
      else if (SameTextAscii(H, "right"))
        A.Horizontal = THorizontalAlignment::haRight;
      else if (SameTextAscii(H, "fill"))
        A.Horizontal = THorizontalAlignment::haFill;
      else if (SameTextAscii(H, "justify"))
        A.Horizontal = THorizontalAlignment::haJustify;
      std::string_view V = XlsxAttrView(Align, "vertical");
      if (SameTextAscii(V, "top"))
        A.Vertical = TVerticalAlignment::vaTop;
      else if (SameTextAscii(V, "center"))
        A.Vertical = TVerticalAlignment::vaCenter;
      A.WrapText = IsTrueFlag(XlsxAttrView(Align, "wrapText"));
      A.ShrinkToFit = IsTrueFlag(XlsxAttrView(Align, "shrinkToFit"));
      A.Indent = XlsxAttrInt(Align, "indent", 0);
      A.TextRotation = XlsxAttrInt(Align, "textRotation", 0);
      int32_t Order = XlsxAttrInt(Align, "readingOrder", 0);
      A.ReadingOrder = Order == 1 ? TReadingOrder::roLTR : Order == 2 ? TReadingOrder::roRTL : TReadingOrder::roContext;
    }
    Xfs.push_back(std::move(Format));  // as AddCellXf, without the copy
  });
}

}  // namespace Tablora
