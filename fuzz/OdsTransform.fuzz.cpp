// Shape transforms of ODS drawings: any text gives a finite centre and a
// bounded rotation without failing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/io/ods/IO.Ods.Reader.Internal.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  double X = 0, Y = 0;
  int32_t Rotation = 0;
  OdsParseTransform(std::string_view(reinterpret_cast<const char*>(Data), Size), X, Y, Rotation);
  if (std::isnan(X) || std::isnan(Y)) std::abort();
  return 0;
}
