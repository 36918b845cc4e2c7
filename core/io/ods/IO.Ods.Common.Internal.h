// Node helpers of the ODS reader and style registry: children and attributes
// found by local name (prefixes cut off, ASCII case ignored), and the text of
// cells and paragraphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace Tablora {

// Blanks that one text:s element may stand for, and the text one cell may
// gather: a crafted count must not make a load allocate without bound.
constexpr int32_t OdsMaxBlankRun = 32767;
constexpr size_t OdsMaxCellTextBytes = 1u << 20;

std::string_view OdsLocalName(std::string_view QualifiedName);
// A local name equals Name ignoring ASCII case; the exact spelling, which
// files use, is tried first.
inline bool OdsNameIs(std::string_view Local, std::string_view Name) {
  if (Local.size() != Name.size()) return false;
  if (Local == Name) return true;
  for (size_t I = 0; I < Local.size(); ++I) {
    char A = Local[I], B = Name[I];
    if (A >= 'A' && A <= 'Z') A = static_cast<char>(A + 32);
    if (B >= 'A' && B <= 'Z') B = static_cast<char>(B + 32);
    if (A != B) return false;
  }
  return true;
}
bool OdsNodeHasLocalName(const pugi::xml_node& Node, std::string_view Name);
pugi::xml_node OdsFindChild(const pugi::xml_node& Node, std::string_view Name);
// The attribute's value; Default when the node has no such attribute (an
// empty value stays empty).
std::string_view OdsAttrView(const pugi::xml_node& Node, std::string_view Name, std::string_view Default = {});
std::string OdsAttr(const pugi::xml_node& Node, std::string_view Name, std::string_view Default = {});
int32_t OdsAttrInt(const pugi::xml_node& Node, std::string_view Name, int32_t Default);
// Text of the children: blanks of text:s, TAB of text:tab, a line break of
// text:line-break, nested elements recursively.
std::string OdsCollectNodeText(const pugi::xml_node& Node);
void OdsAppendNodeText(const pugi::xml_node& Node, std::string& Out, int32_t Depth = 0);
// The text of a cell: its paragraphs joined by line breaks ("\n", as cell
// text holds them), or the collected text when there is no paragraph.
std::string OdsNodeText(const pugi::xml_node& Node);

}  // namespace Tablora
