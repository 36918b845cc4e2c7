// The places where the drawing writer joins the content writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/ods/IO.Ods.Writer.h"
#include "core/model/Drawing.h"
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

// The cell that hosts a drawing (a merged range's top-left for a drawing
// inside it) and the drawing's offset in it, in EMU.
void OdsDrawingHostCell(const TWorksheet* Sheet, const TSheetDrawing* Drawing, int32_t& Col, int32_t& Row,
                        int64_t& X, int64_t& Y);
void OdsCollectDrawingsAt(const TWorksheet& Sheet, int32_t Col, int32_t Row, std::vector<TSheetDrawing*>& List);
// Clamps negative from offsets and fills a two-cell anchor's missing extent
// from the cells it spans.
void OdsEnsureAnchorExtent(const TWorksheet& Sheet, TSheetDrawing& Drawing);
void OdsWriteDrawing(std::string& Out, TSheetDrawing* Drawing, TOdsWriteBag& Bag, const TWorksheet& Sheet,
                     const TWorkbook& Workbook, int64_t X, int64_t Y);
void OdsWritePictureFrame(std::string& Out, const TSheetDrawing& Drawing, TOdsWriteBag& Bag, int64_t X, int64_t Y);
void OdsWriteChartFrame(std::string& Out, TSheetDrawing& Drawing, TOdsWriteBag& Bag, const TWorkbook& Workbook,
                        int64_t X, int64_t Y);
void OdsWriteShape(std::string& Out, const TSheetDrawing& Drawing, TOdsWriteBag& Bag, int64_t X, int64_t Y);
// The embedded chart object's content (its series refreshed from the cells
// first) and styles documents.
std::string OdsBuildChartContentXml(TSheetDrawing* Drawing, const TWorkbook* Workbook);
std::string OdsBuildChartStylesXml();
std::string OdsChartClass(TSheetChartType Type);

}  // namespace Tablora
