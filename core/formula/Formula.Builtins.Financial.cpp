// Financial functions: PMT, FV, PV, NPER, NPV, IRR, RATE.
//
// Money paid out is negative, money received positive. Arguments are read as
// numbers; an argument's error is the result, other text #VALUE!; fv and pv
// default to 0. type is a truth value: payments fall at the beginning of each
// period when it is not 0. A rate below 1E-12 in magnitude counts as zero,
// where the formulas take their limits. NPV and IRR read the numbers of their
// blocks and skip texts, truth values and empty cells. IRR and RATE search by
// Newton's method and give #NUM! when the search does not converge.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

namespace {

using enum TCellErrorCode;

constexpr double ZeroRate = 1e-12;
constexpr int32_t MaxIterations = 40;
constexpr double RateTolerance = 1e-8;
constexpr double FlatSlope = 1e-14;
// Below this fraction of the flows' own size a sum of discounted flows is
// rounding noise.
constexpr double CancelledFraction = 1e-15;
// An IRR this close to 0, of flows whose plain sum cancels, is 0.
constexpr double ZeroRateResidue = 1e-9;

bool IsZeroRate(double Rate) { return std::fabs(Rate) < ZeroRate; }

// Reads the first Values.size() arguments; those not given keep their value.
TCellErrorCode ReadNumbers(std::span<const TFormulaArg> Args, std::span<double> Values) {
  for (size_t I = 0; I < Values.size() && I < Args.size(); ++I) {
    TNumberRead R = ReadFiniteNumber(Args[I]);
    if (!R.Ok()) return R.Error;
    Values[I] = R.Value;
  }
  return ceNone;
}

double PaymentTiming(double Type) { return Type != 0.0 ? 1.0 : 0.0; }

// (1 + rate)^nper - 1, accurate for small rates; at and below -100% the base
// is not positive and only whole periods give a number.
double GrowthMinusOne(double Rate, double NPer) {
  if (Rate <= -1.0) return std::pow(1.0 + Rate, NPer) - 1.0;
  return std::expm1(NPer * std::log1p(Rate));
}

// The numbers of one argument, for NPV and IRR: a block or a reference gives
// its numbers only, a value written in the formula converts (TRUE is 1,
// numeric text its number). False, with Error set, at the first error.
bool CollectNumbers(const TFormulaArg& Arg, std::vector<double>& Out, TCellErrorCode& Error) {
  if (Arg.IsLambda) {
    Error = ceValue;
    return false;
  }
  auto Take = [&](const TCellValue& V, bool Direct) {
    if (V.Kind == TCellValueKind::cvkError) {
      Error = V.ErrorCode;
      return false;
    }
    if (V.Kind == TCellValueKind::cvkNumber || (Direct && V.Kind != TCellValueKind::cvkEmpty)) {
      TNumberRead R = ReadFiniteNumber(V);
      if (!R.Ok()) {
        Error = R.Error;
        return false;
      }
      Out.push_back(R.Value);
    }
    return true;
  };
  if (!Arg.IsRange) return Take(Arg.Scalar, !Arg.HasOrigin);
  for (const TCellValue& V : Arg.Cells)
    if (!Take(V, false)) return false;
  return true;
}

// The value of cash flows at rate and its derivative by the rate.
struct TNetValue {
  double Value = 0.0;
  double Slope = 0.0;
};

// Each flow is divided by its own power of (1 + rate), as Excel does: flows
// that cancel then cancel exactly more often than with a running product.
// First is the period of the first flow.
TNetValue NetPresentValue(const std::vector<double>& Flows, double Rate, int32_t First = 0) {
  TNetValue N;
  for (size_t I = 0; I < Flows.size(); ++I) {
    const double Period = static_cast<double>(First) + static_cast<double>(I);
    const double Growth = std::pow(1.0 + Rate, Period);
    N.Value += Flows[I] / Growth;
    N.Slope -= Period * Flows[I] / (Growth * (1.0 + Rate));
  }
  return N;
}

// A sum that is only the rounding left over from flows that cancel: Excel
// shows it as 0, not as a residue of 1E-17.
double WithoutResidue(double Sum, const std::vector<double>& Flows, double Rate, int32_t First) {
  double Magnitude = 0.0;
  for (size_t I = 0; I < Flows.size(); ++I)
    Magnitude += std::fabs(Flows[I] / std::pow(1.0 + Rate, static_cast<double>(First) + static_cast<double>(I)));
  return std::fabs(Sum) <= CancelledFraction * Magnitude ? 0.0 : Sum;
}

// The balance left after nper periods (0 at the rate sought) and its
// derivative by the rate.
TNetValue AnnuityBalance(double Rate, double NPer, double Pmt, double Pv, double Fv, double Type) {
  TNetValue B;
  if (IsZeroRate(Rate)) {
    B.Value = Pv + Pmt * NPer + Fv;
    B.Slope = NPer * Pv + Pmt * (NPer * (NPer - 1.0) / 2.0 + Type * NPer);
    return B;
  }
  const double G1 = GrowthMinusOne(Rate, NPer);
  const double G = G1 + 1.0;
  const double Annuity = G1 / Rate;
  B.Value = Pv * G + Pmt * (1.0 + Rate * Type) * Annuity + Fv;
  const double GPrev = std::pow(1.0 + Rate, NPer - 1.0);
  // Near zero the difference below cancels; the limit's slope is close enough
  // there for the search to converge.
  const double AnnuitySlope = std::fabs(Rate) < 1e-6 ? NPer * (NPer - 1.0) / 2.0
                                                     : (NPer * Rate * GPrev - G1) / (Rate * Rate);
  B.Slope = NPer * Pv * GPrev + Pmt * (1.0 + Rate * Type) * AnnuitySlope + Pmt * Type * Annuity;
  return B;
}

// Newton's method on F from Guess; #NUM! (as NaN) when it does not converge.
template <typename TFunction>
double SolveRate(double Guess, double Scale, TFunction F) {
  double Rate = Guess;
  for (int32_t I = 0; I < MaxIterations; ++I) {
    TNetValue N = F(Rate);
    if (!std::isfinite(N.Value) || !std::isfinite(N.Slope)) return NAN;
    if (std::fabs(N.Slope) < FlatSlope) return std::fabs(N.Value) <= 1e-10 * Scale ? Rate : NAN;
    double Next = Rate - N.Value / N.Slope;
    if (!std::isfinite(Next)) return NAN;
    // Below -100% money is no longer discounted; a step that far goes halfway,
    // and only a full step can end the search.
    const bool Halved = Next <= -1.0;
    if (Halved) Next = (Rate - 1.0) / 2.0;
    if (std::fabs(Next - Rate) < RateTolerance) return Halved ? NAN : Next;
    Rate = Next;
  }
  return NAN;
}

}  // namespace

// rate, nper, pv[, fv][, type]
TCellValue EvalPmt(std::span<const TFormulaArg> Args) {
  std::array<double, 5> V{};
  if (TCellErrorCode E = ReadNumbers(Args, V); E != ceNone) return ErrorValue(E);
  const auto [Rate, NPer, Pv, Fv, Type] = V;
  // No periods, or a rate of -100%, leave no payment to find: #NUM! as in Excel.
  if (NPer == 0.0 || Rate <= -1.0) return ErrorValue(ceNum);
  if (IsZeroRate(Rate)) return NumberResult(-(Pv + Fv) / NPer);
  const double G1 = GrowthMinusOne(Rate, NPer);
  const double Divisor = (1.0 + Rate * PaymentTiming(Type)) * G1 / Rate;
  if (Divisor == 0.0) return ErrorValue(ceNum);
  return NumberResult(-(Pv * (G1 + 1.0) + Fv) / Divisor);
}

// rate, nper, pmt[, pv][, type]
TCellValue EvalFv(std::span<const TFormulaArg> Args) {
  std::array<double, 5> V{};
  if (TCellErrorCode E = ReadNumbers(Args, V); E != ceNone) return ErrorValue(E);
  const auto [Rate, NPer, Pmt, Pv, Type] = V;
  if (IsZeroRate(Rate)) return NumberResult(-(Pv + Pmt * NPer));
  const double G1 = GrowthMinusOne(Rate, NPer);
  return NumberResult(-Pv * (G1 + 1.0) - Pmt * (1.0 + Rate * PaymentTiming(Type)) * G1 / Rate);
}

// rate, nper, pmt[, fv][, type]
TCellValue EvalPv(std::span<const TFormulaArg> Args) {
  std::array<double, 5> V{};
  if (TCellErrorCode E = ReadNumbers(Args, V); E != ceNone) return ErrorValue(E);
  const auto [Rate, NPer, Pmt, Fv, Type] = V;
  if (IsZeroRate(Rate)) return NumberResult(-(Fv + Pmt * NPer));
  const double G1 = GrowthMinusOne(Rate, NPer);
  return NumberResult(-(Fv + Pmt * (1.0 + Rate * PaymentTiming(Type)) * G1 / Rate) / (G1 + 1.0));
}

// rate, pmt, pv[, fv][, type]
TCellValue EvalNPer(std::span<const TFormulaArg> Args) {
  std::array<double, 5> V{};
  if (TCellErrorCode E = ReadNumbers(Args, V); E != ceNone) return ErrorValue(E);
  const auto [Rate, Pmt, Pv, Fv, Type] = V;
  if (IsZeroRate(Rate)) return std::fabs(Pmt) < ZeroRate ? ErrorValue(ceDiv0) : NumberResult(-(Pv + Fv) / Pmt);
  const double Z = Pmt * (1.0 + Rate * PaymentTiming(Type));
  const double Ratio = (Z - Fv * Rate) / (Z + Pv * Rate);
  if (!(Ratio > 0.0)) return ErrorValue(ceNum);
  return NumberResult(std::log(Ratio) / std::log1p(Rate));
}

// rate, value1[, value2 ...]: the values fall at the ends of periods 1, 2 ...
TCellValue EvalNpv(std::span<const TFormulaArg> Args) {
  TNumberRead Rate = ReadFiniteNumber(Args[0]);
  if (!Rate.Ok()) return ErrorValue(Rate.Error);
  if (Rate.Value == -1.0) return ErrorValue(ceDiv0);
  std::vector<double> Flows;
  TCellErrorCode Error = ceNone;
  for (const TFormulaArg& Arg : Args.subspan(1))
    if (!CollectNumbers(Arg, Flows, Error)) return ErrorValue(Error);
  const double Sum = NetPresentValue(Flows, Rate.Value, 1).Value;
  return NumberResult(WithoutResidue(Sum, Flows, Rate.Value, 1));
}

// values[, guess]: the rate at which the values, one per period from period 0,
// are worth nothing. They must hold money paid and money received.
TCellValue EvalIrr(std::span<const TFormulaArg> Args) {
  std::vector<double> Flows;
  TCellErrorCode Error = ceNone;
  if (!CollectNumbers(Args[0], Flows, Error)) return ErrorValue(Error);
  double Guess = 0.1;
  if (TCellErrorCode E = ReadNumbers(Args.subspan(1), std::span<double>(&Guess, 1)); E != ceNone)
    return ErrorValue(E);
  bool Paid = false, Received = false;
  double Scale = 0.0;
  for (double F : Flows) {
    Paid = Paid || F < 0.0;
    Received = Received || F > 0.0;
    Scale = std::max(Scale, std::fabs(F));
  }
  if (!Paid || !Received) return ErrorValue(ceNum);
  const double Rate = SolveRate(Guess, Scale, [&](double R) { return NetPresentValue(Flows, R); });
  // Where the flows themselves add up to nothing, 0 is a root: a search that
  // ends a rounding error away from it found it.
  if (std::fabs(Rate) < ZeroRateResidue && WithoutResidue(NetPresentValue(Flows, 0.0).Value, Flows, 0.0, 0) == 0.0)
    return NumberResult(0.0);
  return NumberResult(Rate);
}

// nper, pmt, pv[, fv][, type][, guess]
TCellValue EvalRate(std::span<const TFormulaArg> Args) {
  std::array<double, 6> V{0.0, 0.0, 0.0, 0.0, 0.0, 0.1};
  if (TCellErrorCode E = ReadNumbers(Args, V); E != ceNone) return ErrorValue(E);
  const auto [NPer, Pmt, Pv, Fv, Type, Guess] = V;
  const double Timing = PaymentTiming(Type);
  const double Scale = std::max({std::fabs(Pmt) * std::fabs(NPer), std::fabs(Pv), std::fabs(Fv), 1.0});
  return NumberResult(
      SolveRate(Guess, Scale, [&](double Rate) { return AnnuityBalance(Rate, NPer, Pmt, Pv, Fv, Timing); }));
}

}  // namespace Tablora
