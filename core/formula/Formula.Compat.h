// Text rewrites that the file readers apply to formulas written by other
// spreadsheet applications before the formulas reach the model. Both are pure
// functions: text of an unexpected shape comes back unchanged.
#pragma once

#include <string>
#include <string_view>

#include "core/platform/Platform.Export.h"

namespace Tablora {

// Recovers a web or data function (QUERY, IMPORTXML, SPARKLINE ...) that was
// saved as a string argument of a "__xludf.dummyfunction(" placeholder call,
// often inside an IFERROR holding the last known value. The result replaces
// the whole formula, with one leading "=". Any other formula is returned as is.
TABLORA_API std::string UnwrapXlUdfDummyFunction(std::string_view Formula);

// Turns the ";" argument separators of an ODS formula into ","; the ";" row
// separators inside array constants and everything inside string literals stay.
TABLORA_API std::string OdsSeparatorsToExcel(std::string_view Formula);

}  // namespace Tablora
