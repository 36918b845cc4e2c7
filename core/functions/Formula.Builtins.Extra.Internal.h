// The argument routines every family of the function library uses. Most are
// the core's own (Formula.Builtins.Internal.h): ValueToNumber, ArgToNumber,
// AsRangeArg, HasArgCount, FlattenArgs, the error-propagating readers and
// NumberResult; the few below are the library's names for core rules, so
// that the library and the core agree on criteria, rounding and display text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

// Halves away from zero, as ROUND rounds: (1.005, 2) is 1.01, (1E300, 2) is
// 1E300, (15, -1) is 20.
inline double RoundHalfAway(double X, int32_t Digits) { return RoundHalfAwayDigits(X, Digits); }

// Whether Value satisfies a criterion as COUNTIF tests it: operators,
// wildcards "*", "?" and "~", case ignored; an empty cell satisfies "" but
// not 0 or "<5".
inline bool MatchesCriterion(const TCellValue& Value, const TCellValue& Criterion) {
  return MatchesCriteria(Value, Criterion);
}

// The text a value shows in a cell.
inline std::string ValueText(const TCellValue& Value) { return Value.ToDisplayString(); }

}  // namespace Tablora
