// The text family of the function library: cutting, converting and
// formatting texts. Positions count UTF-16 units.
#pragma once

#include <span>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

TCellValue EvalTextBefore(std::span<const TFormulaArg> Args);
TCellValue EvalTextAfter(std::span<const TFormulaArg> Args);
TCellValue EvalNumberValue(std::span<const TFormulaArg> Args);
TCellValue EvalDollar(std::span<const TFormulaArg> Args);
TCellValue EvalFixed(std::span<const TFormulaArg> Args);
TCellValue EvalUniChar(std::span<const TFormulaArg> Args);
TCellValue EvalUnicode(std::span<const TFormulaArg> Args);
TCellValue EvalT(std::span<const TFormulaArg> Args);
TCellValue EvalValueToText(std::span<const TFormulaArg> Args);
TCellValue EvalArrayToText(std::span<const TFormulaArg> Args);
// The whole split, rows by the row delimiters and columns by the column
// delimiters, short rows padded.
TFormulaArg EvalTextSplit(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry TextRows[] = {
    {"TEXTBEFORE", &WithoutContext<EvalTextBefore>, 0, TBuiltinKind::bkPlain, Params("vav?vvx")},
    {"TEXTAFTER", &WithoutContext<EvalTextAfter>, 0, TBuiltinKind::bkPlain, Params("vav?vvx")},
    {"NUMBERVALUE", &WithoutContext<EvalNumberValue>, 0, TBuiltinKind::bkPlain, Params("vv?v")},
    {"DOLLAR", &WithoutContext<EvalDollar>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"FIXED", &WithoutContext<EvalFixed>, 0, TBuiltinKind::bkPlain, Params("vv?v")},
    {"UNICHAR", &WithoutContext<EvalUniChar>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"UNICODE", &WithoutContext<EvalUnicode>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"T", &WithoutContext<EvalT>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"VALUETOTEXT", &WithoutContext<EvalValueToText>, 0, TBuiltinKind::bkPlain, Params("ev?")},
    {"ARRAYTOTEXT", &WithoutContext<EvalArrayToText>, 0, TBuiltinKind::bkPlain, Params("av?")},
    {"TEXTSPLIT", &FirstOfArray<ArrayWithoutContext<EvalTextSplit>>, bfSpills, TBuiltinKind::bkArray,
     Params("vaa?vvx"), &ArrayWithoutContext<EvalTextSplit>},
};

}  // namespace Tablora
