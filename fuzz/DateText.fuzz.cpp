// Reads the input as a date or time text under the invariant settings and
// under settings whose separators coincide.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/platform/Platform.DateText.h"
#include "core/platform/Platform.FormatSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  Tablora::TDateTimeText Result;
  (void)Tablora::TryParseDateTimeText(Text, Result);
  Tablora::TFormatSettings Dotted;
  Dotted.ShortDateFormat = "d.M.yy";
  Dotted.DateSeparator = ".";
  Dotted.TimeSeparator = ".";
  Dotted.DecimalSeparator = ".";
  Dotted.TimeAMString = "";
  Dotted.ShortMonthNames[0] = "";
  Tablora::TScopedFormatSettings Scope(Dotted);
  (void)Tablora::TryParseDateTimeText(Text, Result);
  return 0;
}
