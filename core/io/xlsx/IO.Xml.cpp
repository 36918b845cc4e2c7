#include "core/io/xlsx/IO.Xml.Internal.h"

#include <iterator>
#include <string>

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// UTF-16 after a byte-order mark becomes UTF-8 (a lone surrogate U+FFFD), so
// that the parser and the checks below see UTF-8 only.
std::string Utf16Bytes(std::string_view Bytes, bool BigEndian) {
  std::u16string Units;
  Units.reserve(Bytes.size() / 2);
  for (size_t I = 2; I + 1 < Bytes.size(); I += 2) {
    auto A = static_cast<unsigned char>(Bytes[I]), B = static_cast<unsigned char>(Bytes[I + 1]);
    Units.push_back(static_cast<char16_t>(BigEndian ? A << 8 | B : B << 8 | A));
  }
  return Utf16ToUtf8(Units);
}

size_t FindFrom(std::string_view S, std::string_view What, size_t From) {
  size_t At = S.find(What, From);
  return At == std::string_view::npos ? S.size() : At + What.size();
}

// Refuses a document type declaration and nesting beyond XmlMaxDepth before
// anything is parsed. In well-formed XML every "<" outside comments, CDATA
// and processing instructions starts a tag, and ">" can hide only inside a
// quoted attribute value, so the count is exact; a malformed text that
// fools it is refused by the parser anyway.
void CheckMarkup(std::string_view S) {
  int32_t Depth = 0;
  size_t I = 0;
  while (I < S.size()) {
    if (S[I] != '<') {
      ++I;
      continue;
    }
    std::string_view Rest = S.substr(I);
    if (Rest.size() < 2) return;
    char Next = Rest[1];
    if (Next == '/') {
      --Depth;
      for (I += 2; I < S.size() && S[I] != '>'; ++I) {
      }
    } else if (Next == '?') {
      I = FindFrom(S, "?>", I + 2);
    } else if (Next == '!') {
      if (Rest.starts_with("<!--"))
        I = FindFrom(S, "-->", I + 4);
      else if (Rest.starts_with("<![CDATA["))
        I = FindFrom(S, "]]>", I + 9);
      else if (Rest.starts_with("<!DOCTYPE"))
        throw EXmlError("DOCTYPE not allowed");
      else
        I += 2;
    } else {
      const size_t J = FindTagEnd(S, I + 1);
      if (J >= S.size()) return;
      if (S[J - 1] != '/' && ++Depth > XmlMaxDepth) throw EXmlError("elements nested deeper than 256");
      I = J + 1;
    }
  }
}

}  // namespace

std::unique_ptr<pugi::xml_document> LoadXmlDocument(std::string_view Bytes) {
  auto Doc = std::make_unique<pugi::xml_document>();
  if (Bytes.empty()) return Doc;
  std::string Converted;
  if (Bytes.size() >= 2) {
    auto B0 = static_cast<unsigned char>(Bytes[0]), B1 = static_cast<unsigned char>(Bytes[1]);
    if ((B0 == 0xFF && B1 == 0xFE) || (B0 == 0xFE && B1 == 0xFF)) {
      Converted = Utf16Bytes(Bytes, B0 == 0xFE);
      Bytes = Converted;
    }
  }
  CheckMarkup(Bytes);
  const unsigned Options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype;
  pugi::xml_parse_result Result = Doc->load_buffer(Bytes.data(), Bytes.size(), Options, pugi::encoding_utf8);
  if (!Result) {
    if (Result.status == pugi::status_out_of_memory) throw std::bad_alloc();
    throw EXmlError("malformed XML");
  }
  for (pugi::xml_node Top = Doc->first_child(); Top; Top = Top.next_sibling())
    if (Top.type() == pugi::node_doctype) throw EXmlError("DOCTYPE not allowed");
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
