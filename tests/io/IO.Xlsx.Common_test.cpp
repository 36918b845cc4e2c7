#include <gtest/gtest.h>

#include <string>

#include "core/io/xlsx/IO.Xlsx.Common.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"

using namespace Tablora;

namespace {

struct TXml {
  std::unique_ptr<pugi::xml_document> Doc;
  explicit TXml(const std::string& Text) : Doc(LoadXmlDocument(Text)) {}
  pugi::xml_node Root() const { return Doc->document_element(); }
};

}  // namespace

TEST(IOXlsxCommon, LooksUpByLocalNameIgnoringCase) {
  TXml X("<x:r><!--c--> <x:A/><b><C/></b><c/></x:r>");
  EXPECT_EQ(XlsxLocalNameOf(X.Root()), "r");
  EXPECT_STREQ(XlsxFindChild(X.Root(), "a").name(), "x:A");
  EXPECT_FALSE(XlsxFindChild(X.Root(), "r"));
  // Depth first: the C inside b comes before the later c.
  EXPECT_STREQ(XlsxFindDescendant(X.Root(), "c").name(), "C");
  EXPECT_FALSE(XlsxFindChild(pugi::xml_node(), "a"));
}

TEST(IOXlsxCommon, Attributes) {
  TXml X("<r r:id=\"rId7\" ID=\"x\" e=\"\" n=\" 12\" m=\"+5\" f=\"2.5e1\" g=\"1,5\"/>");
  pugi::xml_node R = X.Root();
  EXPECT_EQ(XlsxAttr(R, "id"), "rId7");
  EXPECT_EQ(XlsxAttr(R, "ID"), "x");
  EXPECT_EQ(XlsxAttr(R, "e", "default"), "");
  EXPECT_EQ(XlsxAttr(R, "none", "default"), "default");
  EXPECT_EQ(XlsxAttrInt(R, "n", -1), -1);
  EXPECT_EQ(XlsxAttrInt(R, "m", -1), 5);
  EXPECT_DOUBLE_EQ(XlsxAttrFloat(R, "f", 0), 25.0);
  EXPECT_DOUBLE_EQ(XlsxAttrFloat(R, "g", 7), 7.0);
  EXPECT_FALSE(XlsxBoolVal(pugi::xml_node(), true));
}

TEST(IOXlsxCommon, UnescapesOnce) {
  const std::pair<std::string, std::string> Cases[] = {
      {"A_x0042_C", "ABC"},
      {"_x004_", "_x004_"},
      {"_x00G1_", "_x00G1_"},
      {"_x005F_x0041_", "_x0041_"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"_xD83D_A", "\xEF\xBF\xBD" "A"},
      {"_xDE00_", "\xEF\xBF\xBD"},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(XlsxUnescapeText(In), Out) << In;
  TXml X("<r><t>a_x0042_</t> <![CDATA[c]]><u><t>d</t></u></r>");
  EXPECT_EQ(XlsxNodeText(X.Root()), "aB cd");
  EXPECT_EQ(XlsxCollectLocalText(X.Root(), "t"), "aBd");
}

TEST(IOXlsxCommon, FontNode) {
  TXml X("<font><b/><i val=\"0\"/><strike val=\"off\"/><u/><sz val=\"14\"/><rFont val=\"Arial\"/>"
         "<vertAlign val=\"super\"/></font>");
  TCellFontInfo F = XlsxParseFontNode(X.Root(), TCellFontInfo::Default());
  EXPECT_TRUE(F.Bold);
  EXPECT_FALSE(F.Italic);
  EXPECT_FALSE(F.Strikethrough);
  EXPECT_EQ(F.Underline, TUnderlineStyle::usSingle);
  EXPECT_FLOAT_EQ(F.Size, 14.0f);
  EXPECT_EQ(F.Name, "Arial");
  EXPECT_EQ(F.Script, TScriptPosition::spSuperscript);
  TXml U("<font><u val=\"doubleAccounting\"/></font>");
  EXPECT_EQ(XlsxParseFontNode(U.Root(), TCellFontInfo::Default()).Underline, TUnderlineStyle::usSingle);
}

TEST(IOXlsxCommon, SpreadsheetColours) {
  const std::pair<std::string, uint32_t> Plain[] = {
      {"<c rgb=\"80FF0000\"/>", 0xFFFF0000},  // the alpha digits are not read
      {"<c rgb=\"FF0000\"/>", 0xFF000000},
      {"<c rgb=\"FFZZ0000\"/>", 0xFF000000},  // malformed: black, and the load goes on
      {"<c indexed=\"10\"/>", 0xFFFF0000},
      {"<c indexed=\"22\"/>", 0xFFC0C0C0},
      {"<c indexed=\"64\"/>", 0xFF000000},
      {"<c indexed=\"65\"/>", 0xFFFFFFFF},
      {"<c indexed=\"99\"/>", 0xFF000000},
      {"<c auto=\"1\"/>", 0xFF000000},
  };
  for (const auto& [Xml, Argb] : Plain) EXPECT_EQ(XlsxParseColor(TXml(Xml).Root()), TColorRef::FromARGB(Argb)) << Xml;
  std::vector<uint32_t> Palette = {0xFF112233, 0xFF445566};
  EXPECT_EQ(XlsxParseColor(TXml("<c indexed=\"1\"/>").Root(), &Palette).ARGB, 0xFF445566u);
  EXPECT_EQ(XlsxParseColor(TXml("<c indexed=\"2\"/>").Root(), &Palette).ARGB, 0xFFFF0000u);
  EXPECT_EQ(XlsxParseColor(TXml("<c theme=\"1\" tint=\"-0.25\"/>").Root()), TColorRef::FromTheme(1, -0.25));
  EXPECT_EQ(XlsxParseColor(TXml("<c x:Theme=\"2\"/>").Root()), TColorRef::FromTheme(2, 0));
  EXPECT_EQ(XlsxParseColor(TXml("<c x:Theme=\"2\"/>").Root(), nullptr, true), TColorRef::FromARGB(0xFF000000));
}

TEST(IOXlsxCommon, DrawingMlColours) {
  auto Transformed = [](uint32_t Argb, const std::string& Children) {
    TXml X("<srgbClr>" + Children + "</srgbClr>");
    return XlsxApplyDrawingMlTransforms(Argb, X.Root()) & 0xFF;
  };
  EXPECT_EQ(Transformed(0xFFC8C8C8, "<lumMod val=\"75000\"/><lumOff val=\"25000\"/>"), 214u);
  EXPECT_EQ(Transformed(0xFFC8C8C8, "<lumOff val=\"50%\"/>"), 255u);
  EXPECT_EQ(Transformed(0xFFFDFDFD, "<shade val=\"50000\"/>"), 126u);  // 126.5 rounds to even
  EXPECT_EQ(XlsxApplyDrawingMlTransforms(0x80102030, TXml("<a/>").Root()), 0xFF102030u);

  bool Found = false;
  EXPECT_EQ(XlsxParseDrawingMlColorEx(TXml("<f><schemeClr val=\"bg1\"/></f>").Root(), nullptr, 7, Found), 0xFFFFFFu);
  EXPECT_TRUE(Found);
  EXPECT_EQ(XlsxParseDrawingMlColorEx(TXml("<f><schemeClr val=\"accent1\"/></f>").Root(), nullptr, 7, Found), 0u);
  EXPECT_EQ(XlsxParseDrawingMlColorEx(TXml("<f><schemeClr val=\"phClr\"/></f>").Root(), nullptr, 7, Found), 7u);
  EXPECT_FALSE(Found);
  TTabloraTheme Theme;
  TXml SpPr("<spPr><solidFill><schemeClr val=\"accent1\"/></solidFill><ln><srgbClr val=\"FF0000\"/></ln></spPr>");
  EXPECT_EQ(XlsxParseDrawingMlColorEx(SpPr.Root(), &Theme, 7, Found), 0x0000FFu);
  EXPECT_EQ(XlsxParseDrawingMlColorEx(XlsxFindChild(SpPr.Root(), "solidFill"), &Theme, 7, Found),
            XlsxArgbToBgr(Theme.Colors()[4]));
}
