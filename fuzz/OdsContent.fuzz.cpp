// content.xml of ODS packages, read directly: repeats, spans, values and
// formulas of crafted documents never write outside the sheet, and a failed
// load leaves the workbook as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/io/ods/IO.Ods.Reader.h"
#include "core/model/Worksheet.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TOdsReadLimits Limits;
  Limits.MaxCells = 200000;
  TWorkbook Book;
  Book.AddSheet("Kept");
  const std::string Content(reinterpret_cast<const char*>(Data), Size);
  try {
    TOdsReader::LoadFromParts(Book, {}, Content, Limits);
  } catch (const Exception&) {
    if (Book.SheetCount() != 2 || Book.GetSheet(1)->Name() != "Kept") std::abort();
    return 0;
  }
  for (const auto& Sheet : Book.Sheets())
    for (auto Entry : Sheet->Cells())
      if (!Entry.Address().IsValid()) std::abort();
  return 0;
}
