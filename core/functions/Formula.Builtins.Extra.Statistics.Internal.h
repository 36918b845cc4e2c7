// The descriptive statistics family: spread, centre, shape, order statistics,
// ranks and the conditional averages and extremes. Values are read as SUM
// reads them (numbers in ranges; a boolean or numeric text typed as an
// argument; the first error is the result); the A forms also take texts in
// ranges as 0 and booleans as 1 or 0. The list routines serve the database
// and regression families too.
#pragma once

#include <span>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

// The numbers of all arguments, appended to Out; the first error met is
// returned (ceNone otherwise). IncludeNonNumbers reads as the A forms do.
TCellErrorCode CollectNumbers(std::span<const TFormulaArg> Args, bool IncludeNonNumbers, std::vector<double>& Out);
// Not-a-number when empty.
double MeanOf(std::span<const double> Values);
// Not-a-number for no values, or fewer than 2 for a sample.
double VarianceOf(std::span<const double> Values, bool Population);
std::vector<double> SortedCopy(std::span<const double> Values);
// Percentiles interpolated between the ordered values (the list is
// reordered); not-a-number outside 0..1 (inclusive) or outside the
// positions 1/(n+1) .. n/(n+1) (exclusive).
double PercentileInc(std::vector<double>& Values, double P);
double PercentileExc(std::vector<double>& Values, double P);

TCellValue EvalStdevS(std::span<const TFormulaArg> Args);
TCellValue EvalStdevP(std::span<const TFormulaArg> Args);
TCellValue EvalStdevA(std::span<const TFormulaArg> Args);
TCellValue EvalStdevPA(std::span<const TFormulaArg> Args);
TCellValue EvalVarS(std::span<const TFormulaArg> Args);
TCellValue EvalVarP(std::span<const TFormulaArg> Args);
TCellValue EvalVarA(std::span<const TFormulaArg> Args);
TCellValue EvalVarPA(std::span<const TFormulaArg> Args);
TCellValue EvalAverageA(std::span<const TFormulaArg> Args);
TCellValue EvalMaxA(std::span<const TFormulaArg> Args);
TCellValue EvalMinA(std::span<const TFormulaArg> Args);
TCellValue EvalMedian(std::span<const TFormulaArg> Args);
TCellValue EvalModeSngl(std::span<const TFormulaArg> Args);
TFormulaArg EvalModeMult(std::span<const TFormulaArg> Args);
TCellValue EvalGeoMean(std::span<const TFormulaArg> Args);
TCellValue EvalHarMean(std::span<const TFormulaArg> Args);
TCellValue EvalAveDev(std::span<const TFormulaArg> Args);
TCellValue EvalDevSq(std::span<const TFormulaArg> Args);
TCellValue EvalKurt(std::span<const TFormulaArg> Args);
TCellValue EvalSkew(std::span<const TFormulaArg> Args);
TCellValue EvalSkewP(std::span<const TFormulaArg> Args);
TCellValue EvalLarge(std::span<const TFormulaArg> Args);
TCellValue EvalSmall(std::span<const TFormulaArg> Args);
TCellValue EvalPercentileInc(std::span<const TFormulaArg> Args);
TCellValue EvalPercentileExc(std::span<const TFormulaArg> Args);
TCellValue EvalQuartileInc(std::span<const TFormulaArg> Args);
TCellValue EvalQuartileExc(std::span<const TFormulaArg> Args);
TCellValue EvalPercentRankInc(std::span<const TFormulaArg> Args);
TCellValue EvalPercentRankExc(std::span<const TFormulaArg> Args);
TFormulaArg EvalFrequency(std::span<const TFormulaArg> Args);
TCellValue EvalTrimMean(std::span<const TFormulaArg> Args);
TCellValue EvalRankAvg(std::span<const TFormulaArg> Args);
TCellValue EvalAverageIfs(std::span<const TFormulaArg> Args);
TCellValue EvalMaxIfs(std::span<const TFormulaArg> Args);
TCellValue EvalMinIfs(std::span<const TFormulaArg> Args);
TCellValue EvalStandardize(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry StatisticsRows[] = {
    {"AVEDEV", &WithoutContext<EvalAveDev>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"AVERAGEA", &WithoutContext<EvalAverageA>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"AVERAGEIFS", &WithoutContext<EvalAverageIfs>, bfPadded, TBuiltinKind::bkPlain, Params("r|re+")},
    {"DEVSQ", &WithoutContext<EvalDevSq>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"FREQUENCY", &FirstOfArray<ArrayWithoutContext<EvalFrequency>>, bfSpills, TBuiltinKind::bkArray, Params("rr"), &ArrayWithoutContext<EvalFrequency>},
    {"GEOMEAN", &WithoutContext<EvalGeoMean>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"HARMEAN", &WithoutContext<EvalHarMean>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"KURT", &WithoutContext<EvalKurt>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"LARGE", &WithoutContext<EvalLarge>, bfPadded, TBuiltinKind::bkPlain, Params("rv")},
    {"MAXA", &WithoutContext<EvalMaxA>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"MAXIFS", &WithoutContext<EvalMaxIfs>, bfPadded, TBuiltinKind::bkPlain, Params("r|re+")},
    {"MEDIAN", &WithoutContext<EvalMedian>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"MINA", &WithoutContext<EvalMinA>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"MINIFS", &WithoutContext<EvalMinIfs>, bfPadded, TBuiltinKind::bkPlain, Params("r|re+")},
    {"MODE", &WithoutContext<EvalModeSngl>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"MODE.MULT", &FirstOfArray<ArrayWithoutContext<EvalModeMult>>, bfSpills, TBuiltinKind::bkArray, Params("r+"), &ArrayWithoutContext<EvalModeMult>},
    {"MODE.SNGL", &WithoutContext<EvalModeSngl>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"PERCENTILE", &WithoutContext<EvalPercentileInc>, bfPadded, TBuiltinKind::bkPlain, Params("rv")},
    {"PERCENTILE.EXC", &WithoutContext<EvalPercentileExc>, bfPadded, TBuiltinKind::bkPlain, Params("rv")},
    {"PERCENTILE.INC", &WithoutContext<EvalPercentileInc>, bfPadded, TBuiltinKind::bkPlain, Params("rv")},
    {"PERCENTRANK", &WithoutContext<EvalPercentRankInc>, 0, TBuiltinKind::bkPlain, Params("rvv?[3]")},
    {"PERCENTRANK.EXC", &WithoutContext<EvalPercentRankExc>, 0, TBuiltinKind::bkPlain, Params("rvv?[3]")},
    {"PERCENTRANK.INC", &WithoutContext<EvalPercentRankInc>, 0, TBuiltinKind::bkPlain, Params("rvv?[3]")},
    {"QUARTILE", &WithoutContext<EvalQuartileInc>, bfPadded, TBuiltinKind::bkPlain, Params("rv")},
    {"QUARTILE.EXC", &WithoutContext<EvalQuartileExc>, bfPadded, TBuiltinKind::bkPlain, Params("rv")},
    {"QUARTILE.INC", &WithoutContext<EvalQuartileInc>, bfPadded, TBuiltinKind::bkPlain, Params("rv")},
    {"RANK.AVG", &WithoutContext<EvalRankAvg>, 0, TBuiltinKind::bkPlain, Params("vrv?[0]")},
    {"SKEW", &WithoutContext<EvalSkew>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"SKEW.P", &WithoutContext<EvalSkewP>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"SMALL", &WithoutContext<EvalSmall>, bfPadded, TBuiltinKind::bkPlain, Params("rv")},
    {"STANDARDIZE", &WithoutContext<EvalStandardize>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"STDEV", &WithoutContext<EvalStdevS>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"STDEV.P", &WithoutContext<EvalStdevP>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"STDEV.S", &WithoutContext<EvalStdevS>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"STDEVA", &WithoutContext<EvalStdevA>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"STDEVP", &WithoutContext<EvalStdevP>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"STDEVPA", &WithoutContext<EvalStdevPA>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"TRIMMEAN", &WithoutContext<EvalTrimMean>, bfPadded, TBuiltinKind::bkPlain, Params("rv")},
    {"VAR", &WithoutContext<EvalVarS>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"VAR.P", &WithoutContext<EvalVarP>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"VAR.S", &WithoutContext<EvalVarS>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"VARA", &WithoutContext<EvalVarA>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"VARP", &WithoutContext<EvalVarP>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
    {"VARPA", &WithoutContext<EvalVarPA>, bfPadded | bfOrderFree, TBuiltinKind::bkPlain, Params("r+")},
};

}  // namespace Tablora
