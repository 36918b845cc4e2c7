// The RTD row of the function table.
#pragma once

#include <span>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

// RTD with the context's hub.
TCellValue EvalRtdRow(std::span<const TFormulaArg> Args, const TFormulaContext& Context);

inline constexpr TBuiltinEntry RtdRows[] = {
    // The routine counts its arguments: fewer than three is #N/A, not #VALUE!.
    {"RTD", &EvalRtdRow, bfVolatile, TBuiltinKind::bkPlain, Params("?x+")},
};

}  // namespace Tablora
