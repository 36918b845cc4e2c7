// Drawings of ODS sheets. Shapes, pictures and embedded charts are not
// written yet: sheets are saved without them.
#include "core/io/ods/IO.Ods.Writer.Internal.h"

namespace Tablora {

void OdsCollectDrawingHosts(const TWorksheet&, std::vector<TOdsDrawingHost>&) {}

void OdsWriteCellDrawings(std::string&, TWorkbook&, TWorksheet&, int32_t, int32_t, TOdsWriteBag&) {}

}  // namespace Tablora
