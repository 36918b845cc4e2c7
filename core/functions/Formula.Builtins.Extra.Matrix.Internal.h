// The matrix functions and the least-squares fits that spill: MUNIT, MMULT,
// MDETERM, MINVERSE, LINEST, LOGEST, TREND and GROWTH.
#pragma once

#include <span>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

TFormulaArg EvalMUnit(std::span<const TFormulaArg> Args);
TFormulaArg EvalMMult(std::span<const TFormulaArg> Args);
TCellValue EvalMDeterm(std::span<const TFormulaArg> Args);
TFormulaArg EvalMInverse(std::span<const TFormulaArg> Args);
TFormulaArg EvalLinest(std::span<const TFormulaArg> Args);
TFormulaArg EvalLogest(std::span<const TFormulaArg> Args);
TFormulaArg EvalTrend(std::span<const TFormulaArg> Args);
TFormulaArg EvalGrowth(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry MatrixRows[] = {
    {"MUNIT", &FirstOfArray<ArrayWithoutContext<EvalMUnit>>, bfSpills, TBuiltinKind::bkArray, Params("x"),
     &ArrayWithoutContext<EvalMUnit>},
    {"MMULT", &FirstOfArray<ArrayWithoutContext<EvalMMult>>, bfSpills, TBuiltinKind::bkArray, Params("aa"),
     &ArrayWithoutContext<EvalMMult>},
    {"MDETERM", &WithoutContext<EvalMDeterm>, 0, TBuiltinKind::bkPlain, Params("a")},
    {"MINVERSE", &FirstOfArray<ArrayWithoutContext<EvalMInverse>>, bfSpills, TBuiltinKind::bkArray, Params("a"),
     &ArrayWithoutContext<EvalMInverse>},
    {"LINEST", &FirstOfArray<ArrayWithoutContext<EvalLinest>>, bfSpills, TBuiltinKind::bkArray, Params("aa?x[TRUE]x[FALSE]"),
     &ArrayWithoutContext<EvalLinest>},
    {"LOGEST", &FirstOfArray<ArrayWithoutContext<EvalLogest>>, bfSpills, TBuiltinKind::bkArray, Params("aa?x[TRUE]x[FALSE]"),
     &ArrayWithoutContext<EvalLogest>},
    {"TREND", &FirstOfArray<ArrayWithoutContext<EvalTrend>>, bfSpills, TBuiltinKind::bkArray, Params("aa?ax[TRUE]"),
     &ArrayWithoutContext<EvalTrend>},
    {"GROWTH", &FirstOfArray<ArrayWithoutContext<EvalGrowth>>, bfSpills, TBuiltinKind::bkArray, Params("aa?ax[TRUE]"),
     &ArrayWithoutContext<EvalGrowth>},
};

}  // namespace Tablora
