// Whole XLSX packages from files: whatever the bytes, a load either succeeds
// or raises Tablora::Exception, and a failed load leaves the workbook as it
// was.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/io/xlsx/IO.Xlsx.Reader.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TXlsxReadLimits Limits;
  Limits.MaxPartBytes = Limits.MaxTotalBytes = 4u << 20;
  Limits.MaxEntries = 200;
  TWorkbook Book;
  Book.AddSheet("Kept");
  std::istringstream Stream(std::string(reinterpret_cast<const char*>(Data), Size));
  try {
    TXlsxReader::LoadFromStream(Book, Stream, Limits);
  } catch (const Exception&) {
    if (Book.SheetCount() != 2 || Book.GetSheet(1)->Name() != "Kept") std::abort();
  }
  return 0;
}
