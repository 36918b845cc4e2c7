// The regular-expression family of the function library, with the text
// checks, JOIN and ARRAY_CONSTRAIN. Patterns are PCRE2 (UTF, Unicode
// properties, any line break); they come from cells and files, so their
// length, the steps, depth and memory of a match are bounded, and a pattern
// that reaches a bound gives #VALUE!.
#pragma once

#include <span>
#include <string_view>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/functions/Formula.Builtins.Extra.h"

namespace Tablora {

// Patterns longer than this (in bytes of UTF-8) are refused.
inline constexpr size_t MaxRegexPatternBytes = 8192;

// True, with Result set, when Name (any case, with the file prefixes) is one
// of this family's functions.
bool TryEvaluateRegex(std::string_view Name, std::span<const TFormulaArg> Args, TCellValue& Result);

// REGEXEXTRACT(text, pattern, [return_mode], [case_sensitivity]): mode 0
// (the default) the first match, 1 every match, 2 the groups of the first
// match, as a row.
TFormulaArg EvalRegexExtract(std::span<const TFormulaArg> Args);
// REGEXREPLACE(text, pattern, replacement, [occurrence], [case_sensitivity]).
TCellValue EvalRegexReplace(std::span<const TFormulaArg> Args);
// REGEXMATCH and REGEXTEST(text, pattern, [case_sensitivity]).
TCellValue EvalRegexMatch(std::span<const TFormulaArg> Args);
TCellValue EvalIsEmail(std::span<const TFormulaArg> Args);
TCellValue EvalIsUrl(std::span<const TFormulaArg> Args);
TCellValue EvalJoin(std::span<const TFormulaArg> Args);
TFormulaArg EvalArrayConstrain(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry RegexRows[] = {
    {"REGEXEXTRACT", &FirstOfArray<ArrayWithoutContext<EvalRegexExtract>>, bfSpills, TBuiltinKind::bkArray,
     Params("vvv?[0]v[0]"), &ArrayWithoutContext<EvalRegexExtract>},
    {"REGEXREPLACE", &WithoutContext<EvalRegexReplace>, 0, TBuiltinKind::bkPlain, Params("vvvv?[0]v[0]")},
    {"REGEXMATCH", &WithoutContext<EvalRegexMatch>, 0, TBuiltinKind::bkPlain, Params("vvv?[0]")},
    {"REGEXTEST", &WithoutContext<EvalRegexMatch>, 0, TBuiltinKind::bkPlain, Params("vvv?[0]")},
    {"ISEMAIL", &WithoutContext<EvalIsEmail>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ISURL", &WithoutContext<EvalIsUrl>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"JOIN", &WithoutContext<EvalJoin>, 0, TBuiltinKind::bkPlain, Params("va+")},
};

}  // namespace Tablora
