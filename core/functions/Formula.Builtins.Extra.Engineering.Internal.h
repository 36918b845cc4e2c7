// The engineering family: radix and bit functions, step tests, complex
// numbers held as text, the error function, unit conversion and the Bessel
// functions. Its routines Erf, IntToRadix and RadixToInt serve the other
// families too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

struct TComplexNumber {
  double Re = 0.0;
  double Im = 0.0;
};

// The digits "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" of a radix of 2 to 36.
std::string_view RadixDigits(int32_t Radix);
// The digits of a value of 0 or more, most significant first, padded with
// "0" to MinLength; empty for a negative value or a radix outside 2..36.
std::string IntToRadix(int64_t Value, int32_t Radix, int32_t MinLength);
// The value of a text of radix digits (either case); -1 for any other
// character, for an empty text or for a value beyond the int64 range.
int64_t RadixToInt(std::string_view Text, int32_t Radix);

// A complex number as spreadsheets write it ("3+4i", "-2.5j", "i", "7");
// Suffix receives 'i' or 'j', or 0 when the text has no imaginary part.
bool ParseComplex(std::string_view Text, TComplexNumber& Z, char& Suffix);
// The text of a complex number; a unit imaginary part has no digit (3+i).
std::string FormatComplex(const TComplexNumber& Z, char Suffix = 'i');
double ComplexAbs(const TComplexNumber& Z);
double ComplexArg(const TComplexNumber& Z);
TComplexNumber ComplexAdd(const TComplexNumber& A, const TComplexNumber& B);
TComplexNumber ComplexSub(const TComplexNumber& A, const TComplexNumber& B);
TComplexNumber ComplexMul(const TComplexNumber& A, const TComplexNumber& B);
// Not-a-number parts for a zero divisor.
TComplexNumber ComplexDiv(const TComplexNumber& A, const TComplexNumber& B);
TComplexNumber ComplexExp(const TComplexNumber& Z);
// Not-a-number parts for 0.
TComplexNumber ComplexLn(const TComplexNumber& Z);
TComplexNumber ComplexSqrt(const TComplexNumber& Z);
TComplexNumber ComplexSin(const TComplexNumber& Z);
TComplexNumber ComplexCos(const TComplexNumber& Z);
TComplexNumber ComplexTan(const TComplexNumber& Z);
TComplexNumber ComplexPower(const TComplexNumber& Z, double N);

double Erf(double X);
// 1 - Erf(X) without the cancellation: ERFC(10) keeps its digits.
double Erfc(double X);
// The Bessel functions of the spreadsheet's approximations
// (Formula.Builtins.Extra.Bessel); not-a-number for N < 0, and for Y and K
// where x is not positive.
double BesselJ0(double X);
double BesselJ1(double X);
double BesselJn(int32_t N, double X);
double BesselYn(int32_t N, double X);
double BesselIn(int32_t N, double X);
double BesselKn(int32_t N, double X);
// Not-a-number when the units are unknown or of different kinds.
double ConvertUnit(double Value, std::string_view From, std::string_view To);

TCellValue EvalBin2Dec(std::span<const TFormulaArg> Args);
TCellValue EvalBin2Oct(std::span<const TFormulaArg> Args);
TCellValue EvalBin2Hex(std::span<const TFormulaArg> Args);
TCellValue EvalOct2Dec(std::span<const TFormulaArg> Args);
TCellValue EvalOct2Bin(std::span<const TFormulaArg> Args);
TCellValue EvalOct2Hex(std::span<const TFormulaArg> Args);
TCellValue EvalHex2Dec(std::span<const TFormulaArg> Args);
TCellValue EvalHex2Bin(std::span<const TFormulaArg> Args);
TCellValue EvalHex2Oct(std::span<const TFormulaArg> Args);
TCellValue EvalDec2Bin(std::span<const TFormulaArg> Args);
TCellValue EvalDec2Oct(std::span<const TFormulaArg> Args);
TCellValue EvalDec2Hex(std::span<const TFormulaArg> Args);
TCellValue EvalBitAnd(std::span<const TFormulaArg> Args);
TCellValue EvalBitOr(std::span<const TFormulaArg> Args);
TCellValue EvalBitXor(std::span<const TFormulaArg> Args);
TCellValue EvalBitLShift(std::span<const TFormulaArg> Args);
TCellValue EvalBitRShift(std::span<const TFormulaArg> Args);
TCellValue EvalDelta(std::span<const TFormulaArg> Args);
TCellValue EvalGeStep(std::span<const TFormulaArg> Args);
TCellValue EvalComplex(std::span<const TFormulaArg> Args);
TCellValue EvalImReal(std::span<const TFormulaArg> Args);
TCellValue EvalImaginary(std::span<const TFormulaArg> Args);
TCellValue EvalImAbs(std::span<const TFormulaArg> Args);
TCellValue EvalImArgument(std::span<const TFormulaArg> Args);
TCellValue EvalImConjugate(std::span<const TFormulaArg> Args);
TCellValue EvalImCos(std::span<const TFormulaArg> Args);
TCellValue EvalImCosh(std::span<const TFormulaArg> Args);
TCellValue EvalImCot(std::span<const TFormulaArg> Args);
TCellValue EvalImCsc(std::span<const TFormulaArg> Args);
TCellValue EvalImCsch(std::span<const TFormulaArg> Args);
TCellValue EvalImSec(std::span<const TFormulaArg> Args);
TCellValue EvalImSech(std::span<const TFormulaArg> Args);
TCellValue EvalImSin(std::span<const TFormulaArg> Args);
TCellValue EvalImSinh(std::span<const TFormulaArg> Args);
TCellValue EvalImTan(std::span<const TFormulaArg> Args);
TCellValue EvalImExp(std::span<const TFormulaArg> Args);
TCellValue EvalImLn(std::span<const TFormulaArg> Args);
TCellValue EvalImLog10(std::span<const TFormulaArg> Args);
TCellValue EvalImLog2(std::span<const TFormulaArg> Args);
TCellValue EvalImSqrt(std::span<const TFormulaArg> Args);
TCellValue EvalImPower(std::span<const TFormulaArg> Args);
TCellValue EvalImDiv(std::span<const TFormulaArg> Args);
TCellValue EvalImSub(std::span<const TFormulaArg> Args);
TCellValue EvalImSum(std::span<const TFormulaArg> Args);
TCellValue EvalImProduct(std::span<const TFormulaArg> Args);
TCellValue EvalErf(std::span<const TFormulaArg> Args);
TCellValue EvalErfPrecise(std::span<const TFormulaArg> Args);
TCellValue EvalErfc(std::span<const TFormulaArg> Args);
TCellValue EvalConvert(std::span<const TFormulaArg> Args);
TCellValue EvalBesselJ(std::span<const TFormulaArg> Args);
TCellValue EvalBesselY(std::span<const TFormulaArg> Args);
TCellValue EvalBesselI(std::span<const TFormulaArg> Args);
TCellValue EvalBesselK(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry EngineeringRows[] = {
    {"BESSELI", &WithoutContext<EvalBesselI>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"BESSELJ", &WithoutContext<EvalBesselJ>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"BESSELK", &WithoutContext<EvalBesselK>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"BESSELY", &WithoutContext<EvalBesselY>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"BIN2DEC", &WithoutContext<EvalBin2Dec>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"BIN2HEX", &WithoutContext<EvalBin2Hex>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"BIN2OCT", &WithoutContext<EvalBin2Oct>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"BITAND", &WithoutContext<EvalBitAnd>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"BITLSHIFT", &WithoutContext<EvalBitLShift>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"BITOR", &WithoutContext<EvalBitOr>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"BITRSHIFT", &WithoutContext<EvalBitRShift>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"BITXOR", &WithoutContext<EvalBitXor>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"COMPLEX", &WithoutContext<EvalComplex>, 0, TBuiltinKind::bkPlain, Params("vvv?[\"i\"]")},
    {"CONVERT", &WithoutContext<EvalConvert>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"DEC2BIN", &WithoutContext<EvalDec2Bin>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"DEC2HEX", &WithoutContext<EvalDec2Hex>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"DEC2OCT", &WithoutContext<EvalDec2Oct>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"DELTA", &WithoutContext<EvalDelta>, 0, TBuiltinKind::bkPlain, Params("vv?[0]")},
    {"ERF", &WithoutContext<EvalErf>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"ERF.PRECISE", &WithoutContext<EvalErfPrecise>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ERFC", &WithoutContext<EvalErfc>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"ERFC.PRECISE", &WithoutContext<EvalErfc>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"GESTEP", &WithoutContext<EvalGeStep>, 0, TBuiltinKind::bkPlain, Params("vv?[0]")},
    {"HEX2BIN", &WithoutContext<EvalHex2Bin>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"HEX2DEC", &WithoutContext<EvalHex2Dec>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"HEX2OCT", &WithoutContext<EvalHex2Oct>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"IMABS", &WithoutContext<EvalImAbs>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMAGINARY", &WithoutContext<EvalImaginary>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMARGUMENT", &WithoutContext<EvalImArgument>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMCONJUGATE", &WithoutContext<EvalImConjugate>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMCOS", &WithoutContext<EvalImCos>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMCOSH", &WithoutContext<EvalImCosh>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMCOT", &WithoutContext<EvalImCot>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMCSC", &WithoutContext<EvalImCsc>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMCSCH", &WithoutContext<EvalImCsch>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMDIV", &WithoutContext<EvalImDiv>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"IMEXP", &WithoutContext<EvalImExp>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMLN", &WithoutContext<EvalImLn>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMLOG10", &WithoutContext<EvalImLog10>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMLOG2", &WithoutContext<EvalImLog2>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMPOWER", &WithoutContext<EvalImPower>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"IMPRODUCT", &WithoutContext<EvalImProduct>, 0, TBuiltinKind::bkPlain, Params("r+")},
    {"IMREAL", &WithoutContext<EvalImReal>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMSEC", &WithoutContext<EvalImSec>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMSECH", &WithoutContext<EvalImSech>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMSIN", &WithoutContext<EvalImSin>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMSINH", &WithoutContext<EvalImSinh>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMSQRT", &WithoutContext<EvalImSqrt>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"IMSUB", &WithoutContext<EvalImSub>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"IMSUM", &WithoutContext<EvalImSum>, 0, TBuiltinKind::bkPlain, Params("r+")},
    {"IMTAN", &WithoutContext<EvalImTan>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"OCT2BIN", &WithoutContext<EvalOct2Bin>, 0, TBuiltinKind::bkPlain, Params("vv?")},
    {"OCT2DEC", &WithoutContext<EvalOct2Dec>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"OCT2HEX", &WithoutContext<EvalOct2Hex>, 0, TBuiltinKind::bkPlain, Params("vv?")},
};

}  // namespace Tablora
