// Reads the input as HTML into runs, writes the runs back and reads that
// again, and applies it as CSS.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/richtext/HtmlRichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Html(reinterpret_cast<const char*>(Data), Size);
  const Tablora::TRichTextRuns Runs = Tablora::HtmlRichText::HtmlToRichText(Html);
  (void)Tablora::HtmlRichText::HtmlToRichText(Tablora::HtmlRichText::RichTextToHtml(Runs));
  (void)Tablora::HtmlUnescape(Html);
  Tablora::TCellFormat Format;
  Tablora::ApplyCssToFormat(Html, Format);
  (void)Tablora::CssColorToARGB(Html);
  return 0;
}
