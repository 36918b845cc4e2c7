// Chart parts and their style and colour parts from files: reading must not
// crash, and a chart read from a part writes a part that reads back with as
// many series.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/io/xlsx/IO.Xlsx.Charts.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  TTabloraTheme Theme;
  TSheetDrawing Drawing;
  try {
    ParseChartSpace(Bytes, &Drawing, &Theme);
    ParseChartStyleParts(Bytes, Bytes, &Drawing, &Theme);
  } catch (const EXmlError&) {
    return 0;
  }
  TSheetDrawing Back;
  try {
    ParseChartSpace(BuildChartSpaceXml(&Drawing), &Back, &Theme);
  } catch (const EXmlError&) {
    std::abort();
  }
  if (Drawing.FChartType != TSheetChartType::sctUnknown && Back.FSeries.size() != Drawing.FSeries.size()) std::abort();
  return 0;
}
