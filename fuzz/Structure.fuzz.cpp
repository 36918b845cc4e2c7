// Rewrites arbitrary formula text after row and column edits, moves and
// copies, with ordinary and extreme arguments: no crash, and the quick check
// that skips most formulas always agrees with the full rewrite.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/model/Structure.Internal.h"

namespace {

using Tablora::TShiftAxis;

void CheckShift(std::string_view Text, TShiftAxis Axis, int32_t At, int32_t Delta) {
  for (bool OnSheet : {true, false}) {
    if (Tablora::AdjustFormula(Text, "Sheet1", OnSheet, Axis, At, Delta) !=
        Tablora::StructureInternal::AdjustFormulaByTokens(Text, "Sheet1", OnSheet, Axis, At, Delta))
      std::abort();
  }
}

void CheckMove(std::string_view Text, TShiftAxis Axis, int32_t First, int32_t Count, int32_t NewStart) {
  if (Tablora::AdjustFormulaForMove(Text, "Sheet1", true, Axis, First, Count, NewStart) !=
      Tablora::StructureInternal::AdjustFormulaForMoveByTokens(Text, "Sheet1", true, Axis, First, Count,
                                                               NewStart))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  for (TShiftAxis Axis : {TShiftAxis::saRows, TShiftAxis::saColumns}) {
    CheckShift(Text, Axis, 3, 2);
    CheckShift(Text, Axis, 2, -3);
    CheckShift(Text, Axis, 1, INT_MAX);
    CheckShift(Text, Axis, INT_MAX, INT_MIN);
    CheckShift(Text, Axis, -5, 1);
    CheckMove(Text, Axis, 2, 2, 5);
    CheckMove(Text, Axis, 5, 3, 1);
    CheckMove(Text, Axis, 1, INT_MAX, INT_MAX);
  }
  Tablora::OffsetSharedFormula(Text, 1, -1);
  Tablora::OffsetSharedFormula(Text, INT_MIN, INT_MAX);
  return 0;
}
