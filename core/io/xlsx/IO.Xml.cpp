#include "core/io/xlsx/IO.Xml.Internal.h"

#include <iterator>
#include <string>

namespace Tablora {

namespace {

pugi::xml_encoding EncodingOf(std::string_view Bytes) {
  if (Bytes.size() >= 2) {
    auto B0 = static_cast<unsigned char>(Bytes[0]);
    auto B1 = static_cast<unsigned char>(Bytes[1]);
    if (B0 == 0xFF && B1 == 0xFE) return pugi::encoding_utf16_le;
    if (B0 == 0xFE && B1 == 0xFF) return pugi::encoding_utf16_be;
  }
  return pugi::encoding_utf8;
}

// Walks the tree without recursion: the depth check must not itself be what
// a deeply nested part overflows.
void CheckTree(const pugi::xml_document& Doc) {
  for (pugi::xml_node Top = Doc.first_child(); Top; Top = Top.next_sibling())
    if (Top.type() == pugi::node_doctype) throw EXmlError("DOCTYPE not allowed");
  pugi::xml_node Root = Doc.document_element();
  if (!Root) return;
  int32_t Depth = 1;
  pugi::xml_node Node = Root;
  while (true) {
    if (pugi::xml_node Child = Node.first_child()) {
      ++Depth;
      if (Child.type() == pugi::node_element && Depth > XmlMaxDepth)
        throw EXmlError("elements nested deeper than 256");
      Node = Child;
      continue;
    }
    while (Node != Root && !Node.next_sibling()) {
      Node = Node.parent();
      --Depth;
    }
    if (Node == Root) break;
    Node = Node.next_sibling();
  }
}

}  // namespace

std::unique_ptr<pugi::xml_document> LoadXmlDocument(std::string_view Bytes) {
  auto Doc = std::make_unique<pugi::xml_document>();
  if (Bytes.empty()) return Doc;
  const unsigned Options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype;
  pugi::xml_parse_result Result = Doc->load_buffer(Bytes.data(), Bytes.size(), Options, EncodingOf(Bytes));
  if (!Result) {
    if (Result.status == pugi::status_out_of_memory) throw std::bad_alloc();
    throw EXmlError("malformed XML");
  }
  CheckTree(*Doc);
  return Doc;
}

std::unique_ptr<pugi::xml_document> LoadXmlDocument(std::istream& Stream) {
  std::istream::pos_type Saved = Stream.tellg();
  Stream.clear();
  Stream.seekg(0);
  std::string Bytes{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  Stream.clear();
  if (Saved != std::istream::pos_type(-1)) Stream.seekg(Saved);
  return LoadXmlDocument(Bytes);
}

}  // namespace Tablora
