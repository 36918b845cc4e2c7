// Extracts the first tables and lists of the input as a page and parses the
// tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/richtext/HtmlImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Page(reinterpret_cast<const char*>(Data), Size);
  for (int N = 1; N <= 3; ++N) {
    std::string Table;
    Tablora::THtmlPastedGrid Rows;
    if (Tablora::TryExtractNthHtmlTable(Page, N, Table)) (void)Tablora::TryParseImportHtmlTable(Table, Rows);
    std::vector<std::string> Items;
    (void)Tablora::TryExtractNthHtmlList(Page, N, Items);
  }
  return 0;
}
