// Font lookup and metrics over fontconfig and FreeType. Family names are the
// ones documents use ("Calibri", "Arial"); fontconfig substitutes the metric
// twins installed here (Carlito, Liberation) and falls back to its default.
// Like the rest of the model, these run on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/Platform.Export.h"

namespace Tablora {

struct TABLORA_API TFontFile {
  std::string Path;
  int32_t FaceIndex = 0;
};

// The font file fontconfig picks for a family and style. False when no font
// is installed at all.
TABLORA_API bool FindFontFile(std::string_view Family, bool Bold, bool Italic, TFontFile& Found);

// The widest advance of the digits "0" to "9" as a fraction of the em, from
// the design widths (unhinted, so it scales linearly with the size: hinting
// at screen sizes would widen Carlito's digits past Calibri's). 0 when no
// scalable font can be loaded. Results are cached per family and style.
TABLORA_API double MaxDigitAdvanceEm(std::string_view Family, bool Bold, bool Italic);

}  // namespace Tablora
