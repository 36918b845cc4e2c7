// Internals of the formula rewriting shared with its tests and fuzz entry:
// the rewrite through the tokenizer, and the quick check that lets most
// formulas skip it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/Structure.h"

namespace Tablora::StructureInternal {

// AdjustFormula and AdjustFormulaForMove always through the tokenizer.
std::string AdjustFormulaByTokens(std::string_view Formula, std::string_view TargetSheet, bool OnTargetSheet,
                                  TShiftAxis Axis, int32_t At, int32_t Delta);
std::string AdjustFormulaForMoveByTokens(std::string_view Formula, std::string_view TargetSheet,
                                         bool OnTargetSheet, TShiftAxis Axis, int32_t First, int32_t Count,
                                         int32_t NewStart);

// True when rewriting the formula is sure to give it back unchanged for an
// edit of TargetSheet that keeps every index below Below: the text is already
// in its joined form and no reference it may hold reaches Below. False when
// unsure.
bool KeepsItsText(std::string_view Formula, std::string_view TargetSheet, bool OnTargetSheet, TShiftAxis Axis,
                  int64_t Below);

}  // namespace Tablora::StructureInternal
