// Worksheet parts from files: whatever the bytes, reading either fills the
// sheet or raises, within the cell limit, and every stored cell lies on the
// sheet.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "core/io/xlsx/IO.Xlsx.Reader.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TXlsxReadLimits Limits;
  Limits.MaxCells = 20000;
  Limits.MaxFormulaTextBytes = 1u << 20;
  TSharedStringTable Strings;
  Strings.Add("a");
  TRichStringRun Run;
  Run.Text = "b";
  Run.HasFont = Run.HasBold = true;
  Strings.AddRich({Run}, "b");
  TTabloraStyleSheet Styles;
  TXlsxRelationships Rels{{"rId1", "https://example.com/"}};
  TWorksheet Sheet("S");
  try {
    TXlsxReader::ReadWorksheetPart(std::string_view(reinterpret_cast<const char*>(Data), Size), Sheet, Strings,
                                   Styles, &Rels, Limits);
  } catch (const std::runtime_error&) {
  }
  if (Sheet.Cells().Count() > Limits.MaxCells || Sheet.Hyperlinks().size() > Limits.MaxCells) std::abort();
  Sheet.Cells().ForEach([](const TCellAddress& A, const TCell&) {
    if (!A.IsValid()) std::abort();
  });
  return 0;
}
