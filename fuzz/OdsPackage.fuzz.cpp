// Whole ODS packages from files: whatever the bytes, a load either succeeds
// or raises Tablora::Exception, and a failed load leaves the workbook as it
// was.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/io/ods/IO.Ods.Reader.h"
#include "core/model/Worksheet.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TOdsReadLimits Limits;
  Limits.MaxPartBytes = Limits.MaxTotalBytes = 4u << 20;
  Limits.MaxEntries = 200;
  Limits.MaxCells = 200000;
  TWorkbook Book;
  Book.AddSheet("Kept");
  std::istringstream Stream(std::string(reinterpret_cast<const char*>(Data), Size));
  try {
    TOdsReader::LoadFromStream(Book, Stream, Limits);
  } catch (const Exception&) {
    if (Book.SheetCount() != 2 || Book.GetSheet(1)->Name() != "Kept") std::abort();
  }
  return 0;
}
