// Row tests the refresh and the lookups of the pivot engine share.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/Types.h"
#include "core/pivot/Pivot.h"

namespace Tablora {

// The row's value at a field, an empty value beyond the row.
const TCellValue& PivotValueAt(const std::vector<TCellValue>& ARow, int32_t AIndex);

// The definition's filter selections: each non-empty entry within the row
// must list the ungrouped caption of the row's value, ignoring case.
bool PassesFilterSelections(const TPivotTable& APivot, const std::vector<TCellValue>& ARow);

}  // namespace Tablora
