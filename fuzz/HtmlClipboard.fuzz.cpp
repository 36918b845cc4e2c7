// Reads the input as a CF_HTML clipboard block and pastes what it holds,
// and pastes the input itself as HTML.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/richtext/HtmlRichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Block(reinterpret_cast<const char*>(Data), Size);
  std::string Html;
  Tablora::THtmlPastedGrid Rows;
  if (Tablora::TryReadCfHtml(Block, Html)) (void)Tablora::TryParseHtmlClipboard(Html, Rows);
  (void)Tablora::TryParseHtmlClipboard(Block, Rows);
  (void)Tablora::ExtractHtmlFragment(Block);
  return 0;
}
