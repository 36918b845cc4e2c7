// The places where the drawing writer joins the content writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/ods/IO.Ods.Writer.h"
#include "core/model/Worksheet.h"

namespace Tablora {

// A cell that must be written because drawings are anchored in it.
struct TOdsDrawingHost {
  int32_t Col = 0;
  int32_t Row = 0;
  // The widest column the drawing reaches.
  int32_t ToCol = 0;
};

// The host cells of the sheet's visible drawings.
void OdsCollectDrawingHosts(const TWorksheet& Sheet, std::vector<TOdsDrawingHost>& Hosts);
// The frames of the drawings hosted by one cell, appended inside its element
// after the paragraph.
void OdsWriteCellDrawings(std::string& Out, TWorkbook& Workbook, TWorksheet& Sheet, int32_t Col, int32_t Row,
                          TOdsWriteBag& Bag);

}  // namespace Tablora
