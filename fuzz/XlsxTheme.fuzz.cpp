// Theme parts from files: reading must not crash, and a theme keeps at least
// the four colours every reader of it may index.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "core/io/xlsx/IO.Xlsx.Reader.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TTabloraTheme Theme;
  try {
    TXlsxReader::ReadThemePart(std::string_view(reinterpret_cast<const char*>(Data), Size), Theme);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (Theme.Colors().size() < 4) std::abort();
  return 0;
}
