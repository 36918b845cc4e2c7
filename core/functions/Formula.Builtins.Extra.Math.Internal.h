// The mathematical and trigonometric family: trigonometry, angles,
// factorials and combinatorics, integer arithmetic, rounding to multiples,
// BASE, DECIMAL and Roman numerals. Factorial and Combinations serve the
// discrete distributions too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

// N! in doubles; not-a-number for N < 0, infinite beyond 170.
double Factorial(int64_t N);
// The binomial coefficient C(N, K); not-a-number for K < 0, N < 0 or K > N.
double Combinations(int64_t N, int64_t K);
// Greatest common divisor and least common multiple of values of 0 or more.
uint64_t IntGcd(uint64_t A, uint64_t B);
// 0 when either is 0; false when the multiple passes Limit.
bool IntLcm(uint64_t A, uint64_t B, uint64_t Limit, uint64_t& Lcm);
// Rounding to a multiple of |Significance|; Mode not 0 rounds negative
// numbers away from zero (CeilingMath) or toward it (FloorMath).
double CeilingMath(double X, double Significance, int32_t Mode);
double FloorMath(double X, double Significance, int32_t Mode);
// The Roman numeral of 1 .. 3999 in one of the forms 0 (classic) to 4 (the
// most concise); empty otherwise.
std::string IntToRoman(int32_t N, int32_t Form = 0);
// The value of one Roman digit of either case, -1 for any other character.
int32_t RomanDigitValue(char C);
// The value of a numeral read from the right, a smaller digit before a larger
// one subtracting; 0 for empty text, -1 for any other character.
int32_t RomanToInt(std::string_view S);

TCellValue EvalAcos(std::span<const TFormulaArg> Args);
TCellValue EvalAcosh(std::span<const TFormulaArg> Args);
TCellValue EvalAcot(std::span<const TFormulaArg> Args);
TCellValue EvalAcoth(std::span<const TFormulaArg> Args);
TCellValue EvalAsin(std::span<const TFormulaArg> Args);
TCellValue EvalAsinh(std::span<const TFormulaArg> Args);
TCellValue EvalAtan(std::span<const TFormulaArg> Args);
TCellValue EvalAtan2(std::span<const TFormulaArg> Args);
TCellValue EvalAtanh(std::span<const TFormulaArg> Args);
TCellValue EvalCos(std::span<const TFormulaArg> Args);
TCellValue EvalSin(std::span<const TFormulaArg> Args);
TCellValue EvalTan(std::span<const TFormulaArg> Args);
TCellValue EvalCosh(std::span<const TFormulaArg> Args);
TCellValue EvalSinh(std::span<const TFormulaArg> Args);
TCellValue EvalTanh(std::span<const TFormulaArg> Args);
TCellValue EvalCot(std::span<const TFormulaArg> Args);
TCellValue EvalCoth(std::span<const TFormulaArg> Args);
TCellValue EvalCsc(std::span<const TFormulaArg> Args);
TCellValue EvalCsch(std::span<const TFormulaArg> Args);
TCellValue EvalSec(std::span<const TFormulaArg> Args);
TCellValue EvalSech(std::span<const TFormulaArg> Args);
TCellValue EvalDegrees(std::span<const TFormulaArg> Args);
TCellValue EvalRadians(std::span<const TFormulaArg> Args);
TCellValue EvalSqrtPi(std::span<const TFormulaArg> Args);
TCellValue EvalFact(std::span<const TFormulaArg> Args);
TCellValue EvalFactDouble(std::span<const TFormulaArg> Args);
TCellValue EvalCombin(std::span<const TFormulaArg> Args);
TCellValue EvalCombinA(std::span<const TFormulaArg> Args);
TCellValue EvalPermut(std::span<const TFormulaArg> Args);
TCellValue EvalPermutationA(std::span<const TFormulaArg> Args);
TCellValue EvalGcd(std::span<const TFormulaArg> Args);
TCellValue EvalLcm(std::span<const TFormulaArg> Args);
TCellValue EvalQuotient(std::span<const TFormulaArg> Args);
TCellValue EvalMRound(std::span<const TFormulaArg> Args);
TCellValue EvalCeilingMath(std::span<const TFormulaArg> Args);
TCellValue EvalCeilingPrecise(std::span<const TFormulaArg> Args);
TCellValue EvalFloorMath(std::span<const TFormulaArg> Args);
TCellValue EvalFloorPrecise(std::span<const TFormulaArg> Args);
TCellValue EvalEven(std::span<const TFormulaArg> Args);
TCellValue EvalOdd(std::span<const TFormulaArg> Args);
TCellValue EvalBase(std::span<const TFormulaArg> Args);
TCellValue EvalDecimal(std::span<const TFormulaArg> Args);
TCellValue EvalArabic(std::span<const TFormulaArg> Args);
TCellValue EvalRoman(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry MathRows[] = {
    {"ACOS", &WithoutContext<EvalAcos>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ACOSH", &WithoutContext<EvalAcosh>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ACOT", &WithoutContext<EvalAcot>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ACOTH", &WithoutContext<EvalAcoth>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ARABIC", &WithoutContext<EvalArabic>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ASIN", &WithoutContext<EvalAsin>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ASINH", &WithoutContext<EvalAsinh>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ATAN", &WithoutContext<EvalAtan>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ATAN2", &WithoutContext<EvalAtan2>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"ATANH", &WithoutContext<EvalAtanh>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"BASE", &WithoutContext<EvalBase>, 0, TBuiltinKind::bkPlain, Params("vvv?[0]")},
    {"CEILING.MATH", &WithoutContext<EvalCeilingMath>, 0, TBuiltinKind::bkPlain, Params("vv?[1]v[0]")},
    {"CEILING.PRECISE", &WithoutContext<EvalCeilingPrecise>, 0, TBuiltinKind::bkPlain, Params("vv?[1]")},
    {"COMBIN", &WithoutContext<EvalCombin>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"COMBINA", &WithoutContext<EvalCombinA>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"COS", &WithoutContext<EvalCos>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"COSH", &WithoutContext<EvalCosh>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"COT", &WithoutContext<EvalCot>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"COTH", &WithoutContext<EvalCoth>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"CSC", &WithoutContext<EvalCsc>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"CSCH", &WithoutContext<EvalCsch>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"DECIMAL", &WithoutContext<EvalDecimal>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"DEGREES", &WithoutContext<EvalDegrees>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"EVEN", &WithoutContext<EvalEven>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"FACT", &WithoutContext<EvalFact>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"FACTDOUBLE", &WithoutContext<EvalFactDouble>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"FLOOR.MATH", &WithoutContext<EvalFloorMath>, 0, TBuiltinKind::bkPlain, Params("vv?[1]v[0]")},
    {"FLOOR.PRECISE", &WithoutContext<EvalFloorPrecise>, 0, TBuiltinKind::bkPlain, Params("vv?[1]")},
    {"GCD", &WithoutContext<EvalGcd>, 0, TBuiltinKind::bkPlain, Params("r+")},
    {"ISO.CEILING", &WithoutContext<EvalCeilingPrecise>, 0, TBuiltinKind::bkPlain, Params("vv?[1]")},
    {"LCM", &WithoutContext<EvalLcm>, 0, TBuiltinKind::bkPlain, Params("r+")},
    {"MROUND", &WithoutContext<EvalMRound>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"ODD", &WithoutContext<EvalOdd>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"PERMUT", &WithoutContext<EvalPermut>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"PERMUTATIONA", &WithoutContext<EvalPermutationA>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"QUOTIENT", &WithoutContext<EvalQuotient>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"RADIANS", &WithoutContext<EvalRadians>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ROMAN", &WithoutContext<EvalRoman>, 0, TBuiltinKind::bkPlain, Params("vv?[0]")},
    {"SEC", &WithoutContext<EvalSec>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"SECH", &WithoutContext<EvalSech>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"SIN", &WithoutContext<EvalSin>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"SINH", &WithoutContext<EvalSinh>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"SQRTPI", &WithoutContext<EvalSqrtPi>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"TAN", &WithoutContext<EvalTan>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"TANH", &WithoutContext<EvalTanh>, 0, TBuiltinKind::bkPlain, Params("v")},
};

}  // namespace Tablora
