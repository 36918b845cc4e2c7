// Formats a few values under the input as a number format code, and under
// the input as number and date-time pictures.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/model/NumberFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Code(reinterpret_cast<const char*>(Data), Size);
  static constexpr double Values[] = {0.0,     -0.0,   1.5,    -1.25,  0.75,   45292.75, -45292.75, 1E20,
                                      1.5E-7,  1E308,  -1E308, 5E-324, 0.1,    2958465.9999999,
                                      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (double Value : Values) {
    uint32_t Color = 0;
    std::string Left, Right;
    (void)Tablora::FormatNumber(Value, Code);
    (void)Tablora::NumberFormatColor(Value, Code, Color);
    (void)Tablora::TryFormatNumberFillSplit(Value, Code, Left, Right);
  }
  (void)Tablora::FormatNumberPicture(Code, -1234.5678);
  (void)Tablora::FormatDateTimePicture(Code, 45292.75);
  return 0;
}
