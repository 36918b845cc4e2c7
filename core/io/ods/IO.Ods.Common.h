// Small stateless helpers shared by the ODS reader and writer and by the
// chart series code: sheet-name quoting and OpenDocument range addresses.
#pragma once

#include <string>
#include <string_view>

#include "core/model/Types.h"
#include "core/platform/Platform.Export.h"

namespace Tablora {

// Trims, drops one leading "$", trims again; a name in apostrophes loses them
// and its doubled apostrophes become single ("$'It''s'" gives "It's").
TABLORA_API std::string OdsUnquoteSheetName(std::string_view Name);

// The unquoted name as an A1 reference writes it: bare when it starts with an
// ASCII letter or "_" and holds only ASCII letters, digits and "_", else in
// apostrophes with inner apostrophes doubled. Empty stays empty.
TABLORA_API std::string OdsExcelQuoteSheetName(std::string_view Name);

// Reads "Sheet1.A1:Sheet1.B5", "$Sheet1.$A$1:.$B$5", "[Sheet1.A1:.B5]",
// "'My Sheet'.A1", "A1:B5" and the A1 form "Sheet1!A1:B5". True with the
// normalised range when both corners are valid cells; otherwise false with
// Range A1:A1 and SheetName holding whatever sheet part was found.
TABLORA_API bool OdsParseSheetRangeAddress(std::string_view Address, std::string& SheetName,
                                           TCellRange& Range);

}  // namespace Tablora
