// What the files of the authoring API share.
#pragma once

#include <string_view>

#include "core/model/Types.h"

namespace Tablora {

// A1 range text as the range handle reads it: a cell, a rectangle, whole
// columns (A:C) or whole rows (2:4); normalised. A text that does not parse
// gives a range with zero coordinates, which is not checked here.
TCellRange ReadAuthoringRange(std::string_view AText);

}  // namespace Tablora
