// Arbitrary bytes as a pivot cache definition (first byte even) or a pivot
// table definition (odd) of another program's package: the part either
// raises its XML error or is read, and every table read refreshes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/io/xlsx/IO.Xlsx.Pivots.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/model/Cell.h"
#include "core/model/SheetTable.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"
#include "core/pivot/Pivot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace Tablora;
  if (Size == 0) return 0;
  TWorkbook Book;
  TWorksheet& Sheet = *Book.GetSheet(0);
  for (int32_t Row = 1; Row <= 4; ++Row)
    for (int32_t Col = 1; Col <= 3; ++Col) {
      TCell C;
      C.Value = Row == 1 ? TCellValue::FromText("F" + std::to_string(Col)) : TCellValue::FromNumber(Row * Col);
      Sheet.SetCell({Col, Row}, C);
    }
  Sheet.Tables().Add(std::make_unique<TSheetTable>("Data", TCellRange{1, 1, 3, 4}));
  Book.PivotCaches().AddNew()->SetSourceRange(TCellRange{1, 1, 3, 4});
  const std::string_view Part(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  try {
    if (Data[0] % 2 == 0)
      ReadPivotCacheDefinitionXml(Book, 1 + Data[0] % 4, Part);
    else
      ReadPivotTableDefinitionXml(Book, Sheet, Part);
  } catch (const EXmlError&) {
    return 0;
  }
  for (int32_t I = 0; I < Sheet.PivotTables().Count(); ++I)
    TPivotEngine::Refresh(&Book, &Sheet, Sheet.PivotTables().GetItem(I));
  return 0;
}
