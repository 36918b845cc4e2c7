// Drawings of ODS sheets. Shapes, pictures and embedded charts are not read
// yet: cells and sheets load without them.
#include "core/io/ods/IO.Ods.Reader.Internal.h"

namespace Tablora {

void OdsReadCellDrawings(TOdsReadContext&, const pugi::xml_node&, TWorksheet&, int32_t, int32_t) {}

void OdsReadTableShapes(TOdsReadContext&, const pugi::xml_node&, TWorksheet&) {}

void OdsApplyPendingCharts(TOdsReadContext&) {}

}  // namespace Tablora
