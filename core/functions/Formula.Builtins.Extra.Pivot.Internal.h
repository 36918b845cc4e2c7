// The pivot and cube functions: GETPIVOTDATA reads a pivot table of the
// workbook through the pivot engine; FIELDVALUE gives its value back; the
// seven CUBE functions ask one of the workbook's OLAP connections (the one
// whose id the first argument names, else the first). An error argument is
// the result; a block argument stands for its first value.
#pragma once

#include <span>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

TCellValue EvalGetPivotData(std::span<const TFormulaArg> Args, const TFormulaContext& Context);
TCellValue EvalFieldValue(std::span<const TFormulaArg> Args);
TCellValue EvalCubeValue(std::span<const TFormulaArg> Args, const TFormulaContext& Context);
// CUBEMEMBER, CUBEKPIMEMBER, CUBEMEMBERPROPERTY, CUBERANKEDMEMBER and CUBESET
// show their last argument, trimmed.
TCellValue EvalCubeMember(std::span<const TFormulaArg> Args, const TFormulaContext& Context);
TCellValue EvalCubeSetCount(std::span<const TFormulaArg> Args, const TFormulaContext& Context);

// The routines count their own arguments where the answer for too few is
// not #VALUE!.
inline constexpr TBuiltinEntry PivotRows[] = {
    {"GETPIVOTDATA", &EvalGetPivotData, 0, TBuiltinKind::bkPlain, Params("xxx?+")},
    {"FIELDVALUE", &WithoutContext<EvalFieldValue>, 0, TBuiltinKind::bkPlain, Params("xx?")},
    {"CUBEVALUE", &EvalCubeValue, 0, TBuiltinKind::bkPlain, Params("?x+")},
    {"CUBEMEMBER", &EvalCubeMember, 0, TBuiltinKind::bkPlain, Params("?x+")},
    {"CUBEKPIMEMBER", &EvalCubeMember, 0, TBuiltinKind::bkPlain, Params("?x+")},
    {"CUBEMEMBERPROPERTY", &EvalCubeMember, 0, TBuiltinKind::bkPlain, Params("?x+")},
    {"CUBERANKEDMEMBER", &EvalCubeMember, 0, TBuiltinKind::bkPlain, Params("?x+")},
    {"CUBESET", &EvalCubeMember, 0, TBuiltinKind::bkPlain, Params("?x+")},
    {"CUBESETCOUNT", &EvalCubeSetCount, 0, TBuiltinKind::bkPlain, Params("?x+")},
};

}  // namespace Tablora
