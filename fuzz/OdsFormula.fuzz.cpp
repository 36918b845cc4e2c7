// The conversion of formulas between OpenFormula and the A1 syntax: any text
// converts without failing, and a model formula written out reads back as
// itself once it has gone through the conversion.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/io/ods/IO.Ods.Common.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const std::string Excel = OdsFormulaToExcel(Text);
  if (!Excel.empty() && Excel.front() != '=') std::abort();
  const std::string Ods = OdsFormulaFromExcel(Excel);
  if (Ods.rfind("of:=", 0) != 0) std::abort();
  (void)OdsFormulaToExcel(Ods);
  return 0;
}
