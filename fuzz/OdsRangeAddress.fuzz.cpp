// OpenDocument range addresses and sheet names as they come from chart
// objects of untrusted files.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/io/ods/IO.Ods.Common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string Text(reinterpret_cast<const char*>(Data), Size);
  std::string Sheet;
  Tablora::TCellRange Range;
  if (Tablora::OdsParseSheetRangeAddress(Text, Sheet, Range)) {
    Tablora::TCellAddress First{Range.StartCol, Range.StartRow}, Last{Range.EndCol, Range.EndRow};
    if (!First.IsValid() || !Last.IsValid() || !(Range == Range.Normalize())) std::abort();
  }
  // Quoting is undone by unquoting.
  if (Tablora::OdsUnquoteSheetName(Tablora::OdsExcelQuoteSheetName(Text)) != Tablora::OdsUnquoteSheetName(Text))
    std::abort();
  return 0;
}
