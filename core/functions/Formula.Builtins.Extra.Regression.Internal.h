// Correlation, covariance and the least-squares line, the z, t, F and
// chi-square tests, PROB, the Fisher transformation, the sums of squares,
// SERIESSUM and MULTINOMIAL.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

// The values of a data argument by position (row by row); a single value is
// one position. Positions past a block's stored cells read as empty.
struct TDataArg {
  const TFormulaArg* Arg = nullptr;
  int64_t Size = 0;
  int64_t Stored = 0;  // positions that may hold a value; the rest are empty
  const TCellValue& At(int64_t I) const;
};
// False, with Error, for a lambda or a single error value.
bool ReadDataArg(const TFormulaArg& Arg, TDataArg& Data, TCellErrorCode& Error);

// The positions where both arguments hold numbers, as spreadsheets pair
// them: a position with an empty cell, text or boolean on either side is left
// out, an error on either side is the result. Different sizes are #N/A.
bool CollectPairs(const TFormulaArg& A, const TFormulaArg& B, std::vector<double>& First,
                  std::vector<double>& Second, TCellErrorCode& Error);
// The numbers of one data argument (numbers only; an error is the result).
bool CollectArgNumbers(const TFormulaArg& Arg, std::vector<double>& Values, TCellErrorCode& Error);

TCellValue EvalCorrel(std::span<const TFormulaArg> Args);
TCellValue EvalRsq(std::span<const TFormulaArg> Args);
TCellValue EvalCovarianceP(std::span<const TFormulaArg> Args);
TCellValue EvalCovarianceS(std::span<const TFormulaArg> Args);
TCellValue EvalSlope(std::span<const TFormulaArg> Args);
TCellValue EvalIntercept(std::span<const TFormulaArg> Args);
TCellValue EvalSteyx(std::span<const TFormulaArg> Args);
TCellValue EvalForecast(std::span<const TFormulaArg> Args);
TCellValue EvalFisher(std::span<const TFormulaArg> Args);
TCellValue EvalFisherInv(std::span<const TFormulaArg> Args);
TCellValue EvalZTest(std::span<const TFormulaArg> Args);
TCellValue EvalTTest(std::span<const TFormulaArg> Args);
TCellValue EvalFTest(std::span<const TFormulaArg> Args);
TCellValue EvalChiTest(std::span<const TFormulaArg> Args);
TCellValue EvalProb(std::span<const TFormulaArg> Args);
TCellValue EvalSumSq(std::span<const TFormulaArg> Args);
TCellValue EvalSumX2MY2(std::span<const TFormulaArg> Args);
TCellValue EvalSumX2PY2(std::span<const TFormulaArg> Args);
TCellValue EvalSumXMY2(std::span<const TFormulaArg> Args);
TCellValue EvalSeriesSum(std::span<const TFormulaArg> Args);
TCellValue EvalMultinomial(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry RegressionRows[] = {
    {"CORREL", &WithoutContext<EvalCorrel>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"PEARSON", &WithoutContext<EvalCorrel>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"RSQ", &WithoutContext<EvalRsq>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"COVAR", &WithoutContext<EvalCovarianceP>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"COVARIANCE.P", &WithoutContext<EvalCovarianceP>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"COVARIANCE.S", &WithoutContext<EvalCovarianceS>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"SLOPE", &WithoutContext<EvalSlope>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"INTERCEPT", &WithoutContext<EvalIntercept>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"STEYX", &WithoutContext<EvalSteyx>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"FORECAST", &WithoutContext<EvalForecast>, 0, TBuiltinKind::bkPlain, Params("vaa")},
    {"FORECAST.LINEAR", &WithoutContext<EvalForecast>, 0, TBuiltinKind::bkPlain, Params("vaa")},
    {"FISHER", &WithoutContext<EvalFisher>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"FISHERINV", &WithoutContext<EvalFisherInv>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ZTEST", &WithoutContext<EvalZTest>, 0, TBuiltinKind::bkPlain, Params("avv?")},
    {"Z.TEST", &WithoutContext<EvalZTest>, 0, TBuiltinKind::bkPlain, Params("avv?")},
    {"TTEST", &WithoutContext<EvalTTest>, 0, TBuiltinKind::bkPlain, Params("aavv")},
    {"T.TEST", &WithoutContext<EvalTTest>, 0, TBuiltinKind::bkPlain, Params("aavv")},
    {"FTEST", &WithoutContext<EvalFTest>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"F.TEST", &WithoutContext<EvalFTest>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"CHITEST", &WithoutContext<EvalChiTest>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"CHISQ.TEST", &WithoutContext<EvalChiTest>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"PROB", &WithoutContext<EvalProb>, 0, TBuiltinKind::bkPlain, Params("aavv?")},
    {"SUMSQ", &WithoutContext<EvalSumSq>, 0, TBuiltinKind::bkPlain, Params("r+")},
    {"SUMX2MY2", &WithoutContext<EvalSumX2MY2>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"SUMX2PY2", &WithoutContext<EvalSumX2PY2>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"SUMXMY2", &WithoutContext<EvalSumXMY2>, 0, TBuiltinKind::bkPlain, Params("aa")},
    {"SERIESSUM", &WithoutContext<EvalSeriesSum>, 0, TBuiltinKind::bkPlain, Params("vvva")},
    {"MULTINOMIAL", &WithoutContext<EvalMultinomial>, 0, TBuiltinKind::bkPlain, Params("r+")},
};

}  // namespace Tablora
