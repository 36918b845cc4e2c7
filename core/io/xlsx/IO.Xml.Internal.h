// Loading of the XML parts of packages (XLSX parts, ODS parts, InkML) into
// pugixml documents. Parts come from untrusted files, so a document type
// declaration (and with it every entity beyond the five predefined ones) is
// refused, and so is nesting deeper than the readers' recursive walks allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <pugixml.hpp>

namespace Tablora {

// A part that is not well-formed or not allowed. The message is the cause
// alone ("malformed XML"); the caller knows which part it was reading.
class EXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int32_t XmlMaxDepth = 256;

// The index of the ">" that closes a tag whose name starts before From,
// skipping quoted attribute values; Text.size() when the tag is not closed.
inline size_t FindTagEnd(std::string_view Text, size_t From) {
  char Quote = 0;
  for (; From < Text.size(); ++From) {
    const char C = Text[From];
    if (Quote) {
      if (C == Quote) Quote = 0;
    } else if (C == '"' || C == '\'') {
      Quote = C;
    } else if (C == '>') {
      break;
    }
  }
  return From;
}

// The encoding is taken from a byte-order mark only (UTF-8, FF FE UTF-16LE,
// FE FF UTF-16BE; none means UTF-8); text in the tree is UTF-8. White space
// between elements stays as text nodes. Empty bytes give a document without
// a root element.
std::unique_ptr<pugi::xml_document> LoadXmlDocument(std::string_view Bytes);
// Reads the whole stream from its start; its position is put back.
std::unique_ptr<pugi::xml_document> LoadXmlDocument(std::istream& Stream);

}  // namespace Tablora
