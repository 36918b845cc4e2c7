// Shared-strings parts from files: reading must not crash, a rich item has
// runs, and no stored run is empty.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "core/io/xlsx/IO.Xlsx.Reader.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TSharedStringTable Table;
  try {
    TXlsxReader::ReadSharedStringsPart(std::string_view(reinterpret_cast<const char*>(Data), Size), Table);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (int32_t I = 0; I < Table.Count(); ++I) {
    const TSharedStringItem& Item = Table.GetItem(I);
    if (Item.IsRich == Item.Runs.empty()) std::abort();
    for (const TRichStringRun& Run : Item.Runs)
      if (Run.Text.empty()) std::abort();
  }
  return 0;
}
