// The drawings of XLSX sheets. Reading: a sheet's drawing part (pictures,
// charts, shapes and connectors, group members placed by the group's
// transform, ink) into its drawing list, with the package data it reaches
// kept in the sheet's drawing bag. Writing: every sheet's bag rebuilt from
// its drawing list before a save. Package paths use "/" and have no leading
// "/".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/Drawing.h"
#include "core/model/Theme.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Export.h"

namespace Tablora {

class TXlsxPackage;

// The part's bytes, empty when the package has no such part; names match
// ignoring letter case and slash direction, and one leading "/".
TABLORA_API std::string XlsxReadZipPart(TXlsxPackage& Zip, std::string_view Path);
// "../media/image1.png" from xl/drawings/drawing1.xml gives
// xl/media/image1.png; a target beginning with "/" is package-absolute; ".."
// above the root stays at the root.
TABLORA_API std::string XlsxResolvePartTarget(std::string_view Source, std::string_view Target);
// xl/worksheets/sheet1.xml gives xl/worksheets/_rels/sheet1.xml.rels.
TABLORA_API std::string XlsxRelsPathOf(std::string_view Path);

// The content type of image bytes by their signature (PNG, JPEG, GIF, BMP,
// TIFF, EMF, WMF); empty when none is recognised.
std::string_view XlsxImageTypeOfBytes(std::string_view Bytes);
// By signature, else by the path's extension; "image/png" when neither
// tells.
std::string XlsxImageContentTypeOf(std::string_view Path, std::string_view Bytes = {});

// Appends the drawings of the sheet part's first drawing relationship and
// fills the sheet's bag. Drawings count against DrawingBudget (raises
// "<part>: more than N drawings" when it runs out); ink documents give at
// most MaxInkPoints points. Raises EXlsxReadError naming the part whose XML
// is malformed.
void LoadSheetDrawings(TXlsxPackage& Zip, std::string_view SheetPath, TWorksheet& Sheet,
                       const TTabloraTheme* Theme, uint64_t& DrawingBudget, int64_t MaxInkPoints = 1000000);

// --- writer

// Rebuilds the bag of every sheet that has drawings: a new drawing part and
// relationships, images, chart parts (a loaded chart's kept part while its
// model is unchanged, else one generated from the model) with their style,
// colour and other related parts. Parts of any bag whose path could not be a
// safe, unique entry name are dropped.
void EnsureWorkbookDrawingBagsFromOverlays(TWorkbook* Workbook);
void BuildSheetDrawingBag(TWorksheet* Sheet, int32_t SheetIndex, int32_t& ChartNumber, int32_t& ImageNumber,
                          const TTabloraTheme* Theme = nullptr);
// ".jpg", ".gif", ".bmp", ".emf", ".wmf", ".tiff"; ".png" for anything else.
std::string DrawingImageExtOf(std::string_view ContentType);
bool DrawingIsConnectorGeom(std::string_view Geometry);
// RRGGBB of a colour with red in the low byte.
std::string DrawingColorToHex(uint32_t Color);
// A relative path of plain segments: no "..", ".", empty segment, leading
// "/" or "\".
bool DrawingBagPathIsSafe(std::string_view Path);
// The chart fields of two drawings are the same.
bool ChartModelsEqual(const TSheetDrawing& A, const TSheetDrawing& B);

}  // namespace Tablora
