#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "core/io/xlsx/IO.Xlsx.Common.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"

using namespace Tablora;

namespace {

std::string Utf16(const std::string& Ascii, bool BigEndian) {
  std::string Out = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char C : Ascii) {
    if (BigEndian) Out.push_back('\0');
    Out.push_back(C);
    if (!BigEndian) Out.push_back('\0');
  }
  return Out;
}

std::string CauseOf(const std::string& Xml) {
  try {
    LoadXmlDocument(Xml);
  } catch (const EXmlError& E) {
    return E.what();
  }
  return "";
}

}  // namespace

TEST(IOXml, EncodingComesFromTheByteOrderMark) {
  const std::string Xml = "<r a=\"1\"><t>x</t></r>";
  for (const std::string& Bytes : {Xml, "\xEF\xBB\xBF" + Xml, Utf16(Xml, false), Utf16(Xml, true)}) {
    auto Doc = LoadXmlDocument(Bytes);
    pugi::xml_node Root = Doc->document_element();
    EXPECT_STREQ(Root.name(), "r");
    EXPECT_EQ(XlsxAttr(Root, "a"), "1");
    EXPECT_EQ(XlsxNodeText(Root), "x");
  }
  // UTF-16 without a mark is read as UTF-8 and is no XML.
  std::string NoMark = Utf16(Xml, false).substr(2);
  EXPECT_THROW(LoadXmlDocument(NoMark), EXmlError);
}

TEST(IOXml, TextOutsideTheBasicPlaneAndMarkerLikeTextStayAsWritten) {
  auto Doc = LoadXmlDocument("<r a=\"\xF0\x90\x90\x80\"><t>\xF0\x9F\x98\x80 #~TQU41;</t></r>");
  pugi::xml_node Root = Doc->document_element();
  EXPECT_EQ(XlsxAttr(Root, "a"), "\xF0\x90\x90\x80");
  EXPECT_EQ(XlsxNodeText(Root), "\xF0\x9F\x98\x80 #~TQU41;");
}

TEST(IOXml, EmptyBytesGiveNoRootAndWhiteSpaceStays) {
  EXPECT_FALSE(LoadXmlDocument("")->document_element());
  auto Doc = LoadXmlDocument("<r>\n  <a/>\n</r>");
  pugi::xml_node First = Doc->document_element().first_child();
  EXPECT_EQ(First.type(), pugi::node_pcdata);
  EXPECT_STREQ(First.value(), "\n  ");
}

TEST(IOXml, RefusesWhatAHostilePartCouldUse) {
  EXPECT_EQ(CauseOf("<r><a></r>"), "malformed XML");
  EXPECT_EQ(CauseOf("<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r>&b;</r>"),
            "DOCTYPE not allowed");
  // Entities beyond the predefined five are never expanded.
  auto Doc = LoadXmlDocument("<r>&lt;&amp;&gt;&quot;&apos;&#x41;&b;</r>");
  EXPECT_EQ(XlsxNodeText(Doc->document_element()), "<&>\"'A&b;");

  auto Nested = [](int Depth) {
    std::string S;
    for (int I = 0; I < Depth; ++I) S += "<a>";
    for (int I = 0; I < Depth; ++I) S += "</a>";
    return S;
  };
  EXPECT_EQ(CauseOf(Nested(XmlMaxDepth)), "");
  EXPECT_EQ(CauseOf(Nested(XmlMaxDepth + 1)), "elements nested deeper than 256");
  auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(CauseOf(Nested(100000)), "elements nested deeper than 256");
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1));
}

TEST(IOXml, StreamIsReadFromItsStartAndKeepsItsPosition) {
  std::istringstream Stream("<r>x</r>");
  Stream.seekg(3);
  auto Doc = LoadXmlDocument(Stream);
  EXPECT_EQ(XlsxNodeText(Doc->document_element()), "x");
  EXPECT_EQ(Stream.tellg(), 3);
}
