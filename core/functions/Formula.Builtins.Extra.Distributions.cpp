// Continuous and discrete distributions, GAMMA, GAMMALN and the confidence
// intervals.
//
// The kernel follows the standard double-precision methods: the Poisson and
// binomial terms through Stirling's error and the deviance (Loader), so that
// the prefactors of the incomplete gamma and beta functions keep their digits
// for large parameters; a series and a continued fraction (modified Lentz)
// for the incomplete gamma function; a continued fraction for the incomplete
// beta function; safeguarded Newton iterations on the logarithm of the tail
// for every inverse, started from the classical approximations. Degrees of
// freedom and counts are truncated as spreadsheets truncate them.
#include "core/functions/Formula.Builtins.Extra.Distributions.Internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/functions/Formula.Builtins.Extra.Internal.h"

namespace Tablora {

namespace {

using enum TCellErrorCode;

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Eps = std::numeric_limits<double>::epsilon();
constexpr double Tiny = 1e-300;
constexpr double LnSqrt2Pi = 0.918938533204672741780329736406;
constexpr double Ln2Pi = 1.83787706640934548356065947281;
constexpr double InvSqrt2Pi = 0.398942280401432677939946059934;
// The largest degrees of freedom spreadsheets accept.
constexpr double MaxDegrees = 1e10;
// Counts beyond this are no longer whole numbers in doubles.
constexpr double MaxCount = 9007199254740992.0;
// Bounds of the iterations: far above what any argument in range needs.
constexpr int MaxSeriesSteps = 2000000;
constexpr int MaxSolverSteps = 200;

// ln Gamma(N + 1) - ((N + 0.5) ln N - N + ln sqrt(2 pi)), for N > 0.
double StirlingErrorDirect(double N) { return std::lgamma(N + 1.0) - (N + 0.5) * std::log(N) + N - LnSqrt2Pi; }

double StirlingError(double N) {
  if (N <= 15.0) {
    // Whole and half counts, the common case, from a table made once.
    static const auto Halves = [] {
      std::array<double, 31> T{};
      for (int I = 1; I <= 30; ++I) T[I] = StirlingErrorDirect(I / 2.0);
      return T;
    }();
    const double Twice = N + N;
    if (Twice == std::floor(Twice) && Twice >= 1.0) return Halves[static_cast<size_t>(Twice)];
    return StirlingErrorDirect(N);
  }
  constexpr double S0 = 1.0 / 12, S1 = 1.0 / 360, S2 = 1.0 / 1260, S3 = 1.0 / 1680, S4 = 1.0 / 1188;
  const double NN = N * N;
  if (N > 500) return (S0 - S1 / NN) / N;
  if (N > 80) return (S0 - (S1 - S2 / NN) / NN) / N;
  if (N > 35) return (S0 - (S1 - (S2 - S3 / NN) / NN) / NN) / N;
  return (S0 - (S1 - (S2 - (S3 - S4 / NN) / NN) / NN) / NN) / N;
}

// X ln(X / M) + M - X, without the cancellation when X is near M.
double Deviance(double X, double M) {
  if (std::fabs(X - M) < 0.1 * (X + M)) {
    double V = (X - M) / (X + M);
    double S = (X - M) * V;
    double Ej = 2.0 * X * V;
    V *= V;
    for (int J = 1; J < 1000; ++J) {
      Ej *= V;
      const double S1 = S + Ej / (2 * J + 1);
      if (S1 == S) return S1;
      S = S1;
    }
    return S;
  }
  return X * std::log(X / M) + M - X;
}

struct TSolverPoint {
  double G;      // increasing in X, 0 at the root
  double Slope;  // dG/dX
};

// Safeguarded Newton iteration for G(X) = 0 on (Lo, Hi), G increasing: a
// Newton step that leaves the bracket is replaced by bisection (or, towards
// an open end, by growing X).
template <class TEval>
double SolveIncreasing(TEval&& Eval, double X, double Lo, double Hi) {
  for (int Step = 0; Step < MaxSolverSteps; ++Step) {
    const TSolverPoint P = Eval(X);
    if (P.G == 0.0) return X;
    if (P.G < 0.0 || std::isnan(P.G)) Lo = X;
    if (P.G > 0.0) Hi = X;
    double Next = X - P.G / P.Slope;
    if (!(Next > Lo && Next < Hi)) {
      if (std::isinf(Hi))
        Next = X > 0.0 ? X * 4.0 : 1.0;
      else if (Lo == 0.0)
        Next = Hi * 1e-3;  // towards 0 by orders of magnitude
      else
        Next = Lo + (Hi - Lo) / 2.0;
      if (!(Next > Lo && Next < Hi)) Next = Lo + (Hi - Lo) / 2.0;
    }
    // Newton converges quadratically: after a step this small the error is
    // below the last bit.
    if (std::fabs(Next - X) <= 1e-11 * std::fabs(X) || Next == Lo || Next == Hi) return Next;
    X = Next;
  }
  return X;
}

// G for a tail T(X) that should equal Target, on the logarithmic scale so
// that exponential and power-law tails converge alike. Rising tells whether
// T grows with X; Density is |dT/dX|.
TSolverPoint TailPoint(double T, double Density, double Target, bool Rising) {
  if (T <= 0.0) return {Rising ? -Inf : Inf, 1.0};
  const double G = std::log(T / Target);
  const double Slope = Density / T;
  return Rising ? TSolverPoint{G, Slope} : TSolverPoint{-G, Slope};
}

double LogBeta(double A, double B) { return std::lgamma(A) + std::lgamma(B) - std::lgamma(A + B); }

// X^A Y^B / Beta(A, B), Y = 1 - X; LogB is ln Beta(A, B) when the caller
// knows it (not-a-number otherwise). Small shapes take the direct form,
// large ones the binomial term, which keeps its digits.
double BetaFront(double X, double Y, double A, double B, double LogB) {
  if (A >= 1.0 && B >= 1.0 && (A + B > 30.0 || std::isnan(LogB)))
    return A * B / (A + B) * BinomialTerm(A, A + B, X, Y);
  return std::exp(A * std::log(X) + B * std::log(Y) - (std::isnan(LogB) ? LogBeta(A, B) : LogB));
}

double BetaRegularizedWith(double X, double Y, double A, double B, bool Upper, double LogB);

// The continued fraction of I_X(A, B) (modified Lentz), for X < (A + 1) / (A + B + 2).
double BetaFraction(double X, double A, double B) {
  const double Qab = A + B, Qap = A + 1.0, Qam = A - 1.0;
  double C = 1.0;
  double D = 1.0 - Qab * X / Qap;
  if (std::fabs(D) < Tiny) D = Tiny;
  D = 1.0 / D;
  double H = D;
  for (int M = 1; M < MaxSeriesSteps; ++M) {
    const double M2 = 2.0 * M;
    double Aa = M * (B - M) * X / ((Qam + M2) * (A + M2));
    D = 1.0 + Aa * D;
    if (std::fabs(D) < Tiny) D = Tiny;
    C = 1.0 + Aa / C;
    if (std::fabs(C) < Tiny) C = Tiny;
    D = 1.0 / D;
    H *= D * C;
    Aa = -(A + M) * (Qab + M) * X / ((A + M2) * (Qap + M2));
    D = 1.0 + Aa * D;
    if (std::fabs(D) < Tiny) D = Tiny;
    C = 1.0 + Aa / C;
    if (std::fabs(C) < Tiny) C = Tiny;
    D = 1.0 / D;
    const double Del = D * C;
    H *= Del;
    if (std::fabs(Del - 1.0) <= Eps) break;
  }
  return H;
}

// Density of the beta distribution on (0, 1).
double BetaDensity(double X, double A, double B) {
  if (X <= 0.0 || X >= 1.0) return 0.0;
  if (A > 2.0 && B > 2.0) return (A + B - 1.0) * BinomialTerm(A - 1.0, A + B - 2.0, X, 1.0 - X);
  return std::exp((A - 1.0) * std::log(X) + (B - 1.0) * std::log1p(-X) - LogBeta(A, B));
}

// Density of the gamma distribution with shape A and scale 1.
double GammaDensity(double X, double A) {
  if (X < 0.0) return 0.0;
  if (X == 0.0) return A < 1.0 ? Inf : (A == 1.0 ? 1.0 : 0.0);
  if (A < 1.0) return PoissonTerm(A, X) * A / X;
  return PoissonTerm(A - 1.0, X);
}

double StudentDensity(double T, double N) {
  if (std::isinf(N)) return NormalDensity(T);
  const double Front = -Deviance(N / 2.0, (N + 1.0) / 2.0) + StirlingError((N + 1.0) / 2.0) - StirlingError(N / 2.0);
  const double X2n = T * T / N;
  double U, InvSqrt;
  if (X2n > 1.0 / Eps) {
    const double Ax = std::fabs(T);
    U = N * (std::log(Ax) - std::log(N) / 2.0);
    InvSqrt = std::sqrt(N) / Ax;
  } else if (X2n > 0.2) {
    U = N * std::log1p(X2n) / 2.0;
    InvSqrt = std::exp(-std::log1p(X2n) / 2.0);
  } else {
    U = -Deviance(N / 2.0, (N + T * T) / 2.0) + T * T / 2.0;
    InvSqrt = std::exp(-std::log1p(X2n) / 2.0);
  }
  return std::exp(Front - U) * InvSqrt2Pi * InvSqrt;
}

double FDensity(double X, double M, double N) {
  if (X < 0.0) return 0.0;
  if (X == 0.0) return M > 2.0 ? 0.0 : (M == 2.0 ? 1.0 : Inf);
  const double F = 1.0 / (N + X * M);
  const double Q = N * F, P = X * M * F;
  if (M >= 2.0) return M * Q / 2.0 * BinomialTerm((M - 2.0) / 2.0, (M + N - 2.0) / 2.0, P, Q);
  return M * M * Q / (2.0 * P * (M + N)) * BinomialTerm(M / 2.0, (M + N) / 2.0, P, Q);
}

// The X (and Y = 1 - X) with I_X(A, B) = P, 1 - P = Q given as well.
void BetaInverse(double P, double Q, double A, double B, double& X, double& Y) {
  if (P <= 0.0) {
    X = 0.0, Y = 1.0;
    return;
  }
  if (Q <= 0.0) {
    X = 1.0, Y = 0.0;
    return;
  }
  // The starting point of the classical inversion (Abramowitz and Stegun
  // 26.5.22, or the tails), as X0 and as Y0 = 1 - X0 with its own digits.
  double X0, Y0;
  if (A >= 1.0 && B >= 1.0) {
    const double Pp = std::min(P, Q);
    const double T = std::sqrt(-2.0 * std::log(Pp));
    double Z = (2.30753 + T * 0.27061) / (1.0 + T * (0.99229 + T * 0.04481)) - T;
    if (P < 0.5) Z = -Z;
    const double Al = (Z * Z - 3.0) / 6.0;
    const double H = 2.0 / (1.0 / (2.0 * A - 1.0) + 1.0 / (2.0 * B - 1.0));
    const double W = Z * std::sqrt(Al + H) / H - (1.0 / (2.0 * B - 1.0) - 1.0 / (2.0 * A - 1.0)) * (Al + 5.0 / 6.0 - 2.0 / (3.0 * H));
    const double E = B * std::exp(2.0 * W);
    X0 = A / (A + E), Y0 = E / (A + E);
    if (std::isinf(E)) X0 = 0.0, Y0 = 1.0;
  } else {
    const double Lna = std::log(A / (A + B)), Lnb = std::log(B / (A + B));
    const double T = std::exp(A * Lna) / A, U = std::exp(B * Lnb) / B;
    const double W = T + U;
    if (P < T / W) {
      X0 = std::pow(A * W * P, 1.0 / A);
      Y0 = 1.0 - X0;
    } else {
      Y0 = std::pow(B * W * Q, 1.0 / B);
      X0 = 1.0 - Y0;
    }
  }
  // Solve on the side where the unknown keeps its digits.
  const bool Swap = X0 > 0.5;
  const double Aa = Swap ? B : A, Bb = Swap ? A : B, Target = Swap ? Q : P;
  double Start = Swap ? Y0 : X0;
  if (!(Start > 0.0 && Start < 1.0)) Start = 0.5;
  // The slope only steers the steps, so its cheap form serves.
  const double Norm = LogBeta(Aa, Bb);
  const double R = SolveIncreasing(
      [&](double V) {
        const double T = BetaRegularizedWith(V, 1.0 - V, Aa, Bb, false, Norm);
        const double Density = std::exp((Aa - 1.0) * std::log(V) + (Bb - 1.0) * std::log1p(-V) - Norm);
        return TailPoint(T, Density, Target, true);
      },
      Start, 0.0, 1.0);
  X = Swap ? 1.0 - R : R;
  Y = Swap ? R : 1.0 - R;
}

// The X with P(A, X) = P (Lower) or Q(A, X) = P.
double GammaInverse(double P, double A, bool Lower) {
  if (P <= 0.0) return Lower ? 0.0 : Inf;
  if (P >= 1.0) return Lower ? Inf : 0.0;
  const double Pl = Lower ? P : 1.0 - P;  // only for the starting point
  double X0;
  if (A > 1.0) {
    const double Pp = std::min(P, 1.0 - P);
    const double T = std::sqrt(-2.0 * std::log(Pp));
    double Z = (2.30753 + T * 0.27061) / (1.0 + T * (0.99229 + T * 0.04481)) - T;
    if (Pl < 0.5) Z = -Z;
    X0 = std::max(1e-3, A * std::pow(1.0 - 1.0 / (9.0 * A) - Z / (3.0 * std::sqrt(A)), 3));
  } else {
    const double T = 1.0 - A * (0.253 + A * 0.12);
    if (Pl < T)
      X0 = std::pow(Pl / T, 1.0 / A);
    else
      X0 = 1.0 - std::log1p(-(Pl - T) / (1.0 - T));
    if (!Lower && P < 1e-3) X0 = std::max(X0, -std::log(P));
  }
  if (!(X0 > 0.0) || std::isinf(X0)) X0 = std::max(A, 1.0);
  const double Norm = std::lgamma(A);
  return SolveIncreasing(
      [&](double X) {
        const double T = Lower ? GammaP(A, X) : GammaQ(A, X);
        const double Density = std::exp((A - 1.0) * std::log(X) - X - Norm);
        return TailPoint(T, Density, P, Lower);
      },
      X0, 0.0, Inf);
}

// --- Argument reading ------------------------------------------------------------------------------

struct TArgs {
  std::span<const TFormulaArg> Args;
  TCellErrorCode Error = ceNone;

  bool Has(size_t I) const { return I < Args.size() && !IsOmittedArg(Args[I]); }
  double Num(size_t I) {
    if (Error != ceNone) return 0.0;
    if (I >= Args.size()) {
      Error = ceValue;
      return 0.0;
    }
    const TNumberRead R = ReadFiniteNumber(Args[I]);
    if (!R.Ok()) Error = R.Error;
    return R.Value;
  }
  // An argument given empty (F(x,,y)) or left out without a declared default.
  double NumOr(size_t I, double Default) { return Has(I) ? Num(I) : Default; }
  bool Flag(size_t I) {
    if (Error != ceNone) return false;
    if (I >= Args.size()) {
      Error = ceValue;
      return false;
    }
    const TBooleanRead R = ReadBoolean(Args[I]);
    if (!R.Ok()) Error = R.Error;
    return R.Value;
  }
  bool FlagOr(size_t I, bool Default) { return Has(I) ? Flag(I) : Default; }
};

TCellValue Fail(TCellErrorCode Code) { return ErrorValue(Code); }

// Degrees of freedom: truncated, 1 to 10^10.
bool ReadDegrees(double Value, double& Degrees) {
  Degrees = std::trunc(Value);
  return Degrees >= 1.0 && Degrees <= MaxDegrees;
}

// The shapes of the beta functions: positive, and small enough for the
// continued fraction to converge within its bound.
bool ShapesInRange(double Alpha, double Beta) { return Alpha > 0.0 && Beta > 0.0 && Alpha <= 1e10 && Beta <= 1e10; }

// A count: truncated, 0 up to 2^53.
bool ReadCount(double Value, double& Count) {
  Count = std::trunc(Value);
  return Value >= 0.0 && Count <= MaxCount;
}

double FCdf(double F, double D1, double D2, bool Upper) {
  if (F <= 0.0) return Upper ? 1.0 : 0.0;
  const double Den = D1 * F + D2;
  return BetaRegularized(D1 * F / Den, D2 / Den, D1 / 2.0, D2 / 2.0, Upper);
}

// The F value with the lower (or, with Upper, the upper) tail P.
double FInverse(double P, double D1, double D2, bool Upper) {
  double X, Y;
  if (Upper)
    BetaInverse(1.0 - P, P, D1 / 2.0, D2 / 2.0, X, Y);
  else
    BetaInverse(P, 1.0 - P, D1 / 2.0, D2 / 2.0, X, Y);
  if (Y <= 0.0) return Inf;
  return D2 * X / (D1 * Y);
}

// P(X <= K) for the binomial distribution, or P(X > K) with Upper.
double BinomialCdf(double K, double N, double P, bool Upper) {
  if (K < 0.0) return Upper ? 1.0 : 0.0;
  if (K >= N) return Upper ? 0.0 : 1.0;
  return BetaRegularized(P, 1.0 - P, K + 1.0, N - K, !Upper);
}

}  // namespace

// --- Kernel ----------------------------------------------------------------------------------------

double NormalCdf(double Z) { return 0.5 * std::erfc(-Z / std::numbers::sqrt2); }

double NormalDensity(double Z) { return InvSqrt2Pi * std::exp(-0.5 * Z * Z); }

namespace {

// Acklam's rational approximation (relative error 1.15E-9), then one Halley
// step on the exact distribution. In the centre the step compares erf with
// Q = P - 0.5, which keeps the digits of quantiles near 0.
constexpr double CentralLimit = 0.5 - 0.02425;

double NormalCentralQuantile(double Q) {
  static constexpr double A[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double B[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01,  -1.328068155288572e+01};
  const double R = Q * Q;
  double X = (((((A[0] * R + A[1]) * R + A[2]) * R + A[3]) * R + A[4]) * R + A[5]) * Q /
             (((((B[0] * R + B[1]) * R + B[2]) * R + B[3]) * R + B[4]) * R + 1.0);
  const double U = (0.5 * std::erf(X / std::numbers::sqrt2) - Q) / NormalDensity(X);
  return X - U / (1.0 + X * U / 2.0);
}

// The lower tail P < 0.02425.
double NormalTailQuantile(double P) {
  static constexpr double C[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double D[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  const double Q = std::sqrt(-2.0 * std::log(P));
  double X = (((((C[0] * Q + C[1]) * Q + C[2]) * Q + C[3]) * Q + C[4]) * Q + C[5]) /
             ((((D[0] * Q + D[1]) * Q + D[2]) * Q + D[3]) * Q + 1.0);
  const double Density = NormalDensity(X);
  if (Density > 0.0) {
    const double U = (NormalCdf(X) - P) / Density;
    X -= U / (1.0 + X * U / 2.0);
  }
  return X;
}

}  // namespace

double NormalInverse(double P) {
  if (!(P > 0.0 && P < 1.0)) return Nan;
  const double Q = P - 0.5;
  if (std::fabs(Q) <= CentralLimit) return NormalCentralQuantile(Q);
  return P < 0.5 ? NormalTailQuantile(P) : -NormalTailQuantile(1.0 - P);
}

double NormalUpperInverse(double Q) {
  if (!(Q > 0.0 && Q < 1.0)) return Nan;
  const double C = Q - 0.5;
  if (std::fabs(C) <= CentralLimit) return -NormalCentralQuantile(C);
  return Q < 0.5 ? -NormalTailQuantile(Q) : NormalTailQuantile(1.0 - Q);
}

double LogGamma(double X) { return std::lgamma(X); }

double GammaFn(double X) {
  if (X <= 0.0 && X == std::floor(X)) return Nan;
  return std::tgamma(X);
}

double PoissonTerm(double A, double X) {
  if (std::isnan(A) || std::isnan(X) || A < 0.0 || X < 0.0) return Nan;
  if (X == 0.0) return A == 0.0 ? 1.0 : 0.0;
  if (std::isinf(X)) return 0.0;
  if (A == 0.0) return std::exp(-X);
  if (A < 1.0) return std::exp(A * std::log(X) - X - std::lgamma(A + 1.0));
  return std::exp(-StirlingError(A) - Deviance(A, X)) / std::sqrt(2.0 * std::numbers::pi * A);
}

double BinomialTerm(double K, double N, double P, double Q) {
  if (P == 0.0) return K == 0.0 ? 1.0 : 0.0;
  if (Q == 0.0) return K == N ? 1.0 : 0.0;
  if (K == 0.0) {
    if (N == 0.0) return 1.0;
    return std::exp(P < 0.1 ? -Deviance(N, N * Q) - N * P : N * std::log(Q));
  }
  if (K == N) return std::exp(Q < 0.1 ? -Deviance(N, N * P) - N * Q : N * std::log(P));
  if (K < 0.0 || K > N) return 0.0;
  const double Lc =
      StirlingError(N) - StirlingError(K) - StirlingError(N - K) - Deviance(K, N * P) - Deviance(N - K, N * Q);
  const double Lf = Ln2Pi + std::log(K) + std::log1p(-K / N);
  return std::exp(Lc - 0.5 * Lf);
}

namespace {

// P(A, X) and Q(A, X) together: the series below A + 1, the continued
// fraction above.
void IncompleteGamma(double A, double X, double& P, double& Q) {
  if (std::isnan(A) || std::isnan(X) || A <= 0.0 || X < 0.0) {
    P = Q = Nan;
    return;
  }
  if (X == 0.0) {
    P = 0.0, Q = 1.0;
    return;
  }
  if (std::isinf(X)) {
    P = 1.0, Q = 0.0;
    return;
  }
  if (A > 1e12) {
    // Far beyond any shape in use: the normal limit (Wilson and Hilferty).
    const double Z = (std::cbrt(X / A) - (1.0 - 1.0 / (9.0 * A))) / std::sqrt(1.0 / (9.0 * A));
    P = NormalCdf(Z), Q = NormalCdf(-Z);
    return;
  }
  const double Front = PoissonTerm(A, X);  // X^A e^-X / Gamma(A + 1)
  if (X < A + 1.0) {
    double Sum = 1.0, Term = 1.0;
    for (int N = 1; N < MaxSeriesSteps; ++N) {
      Term *= X / (A + N);
      Sum += Term;
      if (Term < Sum * Eps) break;
    }
    P = Front * Sum;
    Q = 1.0 - P;
    return;
  }
  double B = X + 1.0 - A;
  double C = 1.0 / Tiny;
  double D = 1.0 / B;
  double H = D;
  for (int I = 1; I < MaxSeriesSteps; ++I) {
    const double An = -I * (I - A);
    B += 2.0;
    D = An * D + B;
    if (std::fabs(D) < Tiny) D = Tiny;
    C = B + An / C;
    if (std::fabs(C) < Tiny) C = Tiny;
    D = 1.0 / D;
    const double Del = D * C;
    H *= Del;
    if (std::fabs(Del - 1.0) <= Eps) break;
  }
  Q = A * Front * H;
  P = 1.0 - Q;
}

}  // namespace

double GammaP(double A, double X) {
  double P, Q;
  IncompleteGamma(A, X, P, Q);
  return P;
}

double GammaQ(double A, double X) {
  double P, Q;
  IncompleteGamma(A, X, P, Q);
  return Q;
}

double BetaRegularized(double X, double Y, double A, double B, bool Upper) {
  return BetaRegularizedWith(X, Y, A, B, Upper, Nan);
}

namespace {

double BetaRegularizedWith(double X, double Y, double A, double B, bool Upper, double LogB) {
  if (std::isnan(X) || std::isnan(A) || std::isnan(B) || A <= 0.0 || B <= 0.0) return Nan;
  if (X <= 0.0) return Upper ? 1.0 : 0.0;
  if (Y <= 0.0) return Upper ? 0.0 : 1.0;
  if (X > (A + 1.0) / (A + B + 2.0)) return BetaRegularizedWith(Y, X, B, A, !Upper, LogB);
  const double Lower = BetaFront(X, Y, A, B, LogB) * BetaFraction(X, A, B) / A;
  return Upper ? 1.0 - Lower : Lower;
}

}  // namespace

double ChiSquareRightTail(double X, double DF) {
  if (X < 0.0 || DF <= 0.0) return Nan;
  return GammaQ(DF / 2.0, X / 2.0);
}

double StudentCdf(double T, double DF) {
  if (std::isnan(T) || !(DF > 0.0)) return Nan;
  if (DF > 1e12) return NormalCdf(T);
  if (std::isinf(T)) return T > 0.0 ? 1.0 : 0.0;
  const double Den = DF + T * T;
  // The two-sided tail beyond |T| is I_x(df/2, 1/2) with x = df / (df + t^2).
  const double X = DF / Den, Y = T * T / Den;
  return T > 0.0 ? 0.5 + 0.5 * BetaRegularized(X, Y, DF / 2.0, 0.5, true) : 0.5 * BetaRegularized(X, Y, DF / 2.0, 0.5);
}

double StudentTwoTail(double T, double DF) {
  if (std::isnan(T) || T < 0.0 || !(DF > 0.0)) return Nan;
  if (DF > 1e12) return 2.0 * NormalCdf(-T);
  const double Den = DF + T * T;
  return BetaRegularized(DF / Den, T * T / Den, DF / 2.0, 0.5);
}

double StudentUpperInverse(double Q, double DF) {
  if (!(Q > 0.0 && Q < 1.0) || !(DF > 0.0)) return Nan;
  if (Q == 0.5) return 0.0;
  if (Q > 0.5) return -StudentUpperInverse(1.0 - Q, DF);
  if (DF > 1e12) return NormalUpperInverse(Q);
  // Two-sided tail 2Q = I_x(df/2, 1/2), x = df / (df + t^2); 1 - 2Q = I_y(1/2, df/2).
  double X, Y;
  BetaInverse(2.0 * Q, 1.0 - 2.0 * Q, DF / 2.0, 0.5, X, Y);
  if (X <= 0.0) return Inf;
  return std::sqrt(DF * (Y / X));
}

double FRightTail(double F, double D1, double D2) {
  if (std::isnan(F) || !(D1 > 0.0) || !(D2 > 0.0)) return Nan;
  return FCdf(F, D1, D2, true);
}

// --- Continuous distributions ----------------------------------------------------------------------

TCellValue EvalNormDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Mean = A.Num(1), Sd = A.Num(2);
  const bool Cum = A.Flag(3);
  if (A.Error != ceNone) return Fail(A.Error);
  if (Sd <= 0.0) return Fail(ceNum);
  const double Z = (X - Mean) / Sd;
  return NumberResult(Cum ? NormalCdf(Z) : NormalDensity(Z) / Sd);
}

TCellValue EvalNormInv(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double P = A.Num(0), Mean = A.Num(1), Sd = A.Num(2);
  if (A.Error != ceNone) return Fail(A.Error);
  if (P <= 0.0 || P >= 1.0 || Sd <= 0.0) return Fail(ceNum);
  return NumberResult(Mean + Sd * NormalInverse(P));
}

TCellValue EvalNormSDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double Z = A.Num(0);
  const bool Cum = A.FlagOr(1, true);
  if (A.Error != ceNone) return Fail(A.Error);
  return NumberResult(Cum ? NormalCdf(Z) : NormalDensity(Z));
}

TCellValue EvalNormSDistLegacy(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double Z = A.Num(0);
  if (A.Error != ceNone) return Fail(A.Error);
  return NumberResult(NormalCdf(Z));
}

TCellValue EvalNormSInv(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double P = A.Num(0);
  if (A.Error != ceNone) return Fail(A.Error);
  if (P <= 0.0 || P >= 1.0) return Fail(ceNum);
  return NumberResult(NormalInverse(P));
}

TCellValue EvalGauss(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double Z = A.Num(0);
  if (A.Error != ceNone) return Fail(A.Error);
  return NumberResult(0.5 * std::erf(Z / std::numbers::sqrt2));
}

TCellValue EvalPhi(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double Z = A.Num(0);
  if (A.Error != ceNone) return Fail(A.Error);
  return NumberResult(NormalDensity(Z));
}

TCellValue EvalLogNormDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Mean = A.Num(1), Sd = A.Num(2);
  const bool Cum = A.FlagOr(3, true);
  if (A.Error != ceNone) return Fail(A.Error);
  if (X <= 0.0 || Sd <= 0.0) return Fail(ceNum);
  const double Z = (std::log(X) - Mean) / Sd;
  return NumberResult(Cum ? NormalCdf(Z) : NormalDensity(Z) / (X * Sd));
}

TCellValue EvalLogNormInv(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double P = A.Num(0), Mean = A.Num(1), Sd = A.Num(2);
  if (A.Error != ceNone) return Fail(A.Error);
  if (P <= 0.0 || P >= 1.0 || Sd <= 0.0) return Fail(ceNum);
  return NumberResult(std::exp(Mean + Sd * NormalInverse(P)));
}

TCellValue EvalExponDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Lambda = A.Num(1);
  const bool Cum = A.Flag(2);
  if (A.Error != ceNone) return Fail(A.Error);
  if (X < 0.0 || Lambda <= 0.0) return Fail(ceNum);
  return NumberResult(Cum ? -std::expm1(-Lambda * X) : Lambda * std::exp(-Lambda * X));
}

TCellValue EvalWeibullDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Alpha = A.Num(1), Beta = A.Num(2);
  const bool Cum = A.Flag(3);
  if (A.Error != ceNone) return Fail(A.Error);
  if (X < 0.0 || Alpha <= 0.0 || Beta <= 0.0) return Fail(ceNum);
  const double Pw = std::pow(X / Beta, Alpha);
  if (Cum) return NumberResult(-std::expm1(-Pw));
  return NumberResult(Alpha / Beta * std::pow(X / Beta, Alpha - 1.0) * std::exp(-Pw));
}

TCellValue EvalGammaDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Alpha = A.Num(1), Beta = A.Num(2);
  const bool Cum = A.Flag(3);
  if (A.Error != ceNone) return Fail(A.Error);
  if (X < 0.0 || Alpha <= 0.0 || Beta <= 0.0) return Fail(ceNum);
  return NumberResult(Cum ? GammaP(Alpha, X / Beta) : GammaDensity(X / Beta, Alpha) / Beta);
}

TCellValue EvalGammaInv(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double P = A.Num(0), Alpha = A.Num(1), Beta = A.Num(2);
  if (A.Error != ceNone) return Fail(A.Error);
  if (P < 0.0 || P >= 1.0 || Alpha <= 0.0 || Beta <= 0.0) return Fail(ceNum);
  if (P == 0.0) return NumberResult(0.0);
  return NumberResult(Beta * (P <= 0.5 ? GammaInverse(P, Alpha, true) : GammaInverse(1.0 - P, Alpha, false)));
}

TCellValue EvalGammaLn(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0);
  if (A.Error != ceNone) return Fail(A.Error);
  if (X <= 0.0) return Fail(ceNum);
  return NumberResult(LogGamma(X));
}

TCellValue EvalGamma(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0);
  if (A.Error != ceNone) return Fail(A.Error);
  return NumberResult(GammaFn(X));
}

TCellValue EvalChiDistRt(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Df = A.Num(1);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (X < 0.0 || !ReadDegrees(Df, N)) return Fail(ceNum);
  return NumberResult(ChiSquareRightTail(X, N));
}

TCellValue EvalChiInvRt(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double P = A.Num(0), Df = A.Num(1);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (P <= 0.0 || P > 1.0 || !ReadDegrees(Df, N)) return Fail(ceNum);
  if (P == 1.0) return NumberResult(0.0);
  return NumberResult(2.0 * (P <= 0.5 ? GammaInverse(P, N / 2.0, false) : GammaInverse(1.0 - P, N / 2.0, true)));
}

TCellValue EvalChiSqDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Df = A.Num(1);
  const bool Cum = A.Flag(2);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (X < 0.0 || !ReadDegrees(Df, N)) return Fail(ceNum);
  return NumberResult(Cum ? GammaP(N / 2.0, X / 2.0) : GammaDensity(X / 2.0, N / 2.0) / 2.0);
}

TCellValue EvalChiSqInv(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double P = A.Num(0), Df = A.Num(1);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (P < 0.0 || P >= 1.0 || !ReadDegrees(Df, N)) return Fail(ceNum);
  if (P == 0.0) return NumberResult(0.0);
  return NumberResult(2.0 * (P <= 0.5 ? GammaInverse(P, N / 2.0, true) : GammaInverse(1.0 - P, N / 2.0, false)));
}

namespace {

// x, d1, d2 of the F functions, checked.
bool ReadF(TArgs& A, double& X, double& D1, double& D2, TCellErrorCode& Error) {
  X = A.Num(0);
  const double R1 = A.Num(1), R2 = A.Num(2);
  if (A.Error != ceNone) {
    Error = A.Error;
    return false;
  }
  Error = ceNum;
  return ReadDegrees(R1, D1) && ReadDegrees(R2, D2);
}

}  // namespace

TCellValue EvalFDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  double X, D1, D2;
  TCellErrorCode Error;
  const bool Ok = ReadF(A, X, D1, D2, Error);
  const bool Cum = A.Flag(3);
  if (A.Error != ceNone) return Fail(A.Error);
  if (!Ok || X < 0.0) return Fail(ceNum);
  return NumberResult(Cum ? FCdf(X, D1, D2, false) : FDensity(X, D1, D2));
}

TCellValue EvalFDistRt(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  double X, D1, D2;
  TCellErrorCode Error;
  if (!ReadF(A, X, D1, D2, Error)) return Fail(Error);
  if (X < 0.0) return Fail(ceNum);
  return NumberResult(FCdf(X, D1, D2, true));
}

TCellValue EvalFInv(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  double P, D1, D2;
  TCellErrorCode Error;
  if (!ReadF(A, P, D1, D2, Error)) return Fail(Error);
  if (P < 0.0 || P >= 1.0) return Fail(ceNum);
  if (P == 0.0) return NumberResult(0.0);
  return NumberResult(FInverse(P, D1, D2, false));
}

TCellValue EvalFInvRt(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  double P, D1, D2;
  TCellErrorCode Error;
  if (!ReadF(A, P, D1, D2, Error)) return Fail(Error);
  if (P <= 0.0 || P > 1.0) return Fail(ceNum);
  if (P == 1.0) return NumberResult(0.0);
  return NumberResult(FInverse(P, D1, D2, true));
}

TCellValue EvalTDistLegacy(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Df = A.Num(1), Tails = std::trunc(A.Num(2));
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (X < 0.0 || !ReadDegrees(Df, N) || (Tails != 1.0 && Tails != 2.0)) return Fail(ceNum);
  const double Two = StudentTwoTail(X, N);
  return NumberResult(Tails == 1.0 ? Two / 2.0 : Two);
}

TCellValue EvalTDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Df = A.Num(1);
  const bool Cum = A.Flag(2);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (!ReadDegrees(Df, N)) return Fail(ceNum);
  return NumberResult(Cum ? StudentCdf(X, N) : StudentDensity(X, N));
}

TCellValue EvalTDist2T(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Df = A.Num(1);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (X < 0.0 || !ReadDegrees(Df, N)) return Fail(ceNum);
  return NumberResult(StudentTwoTail(X, N));
}

TCellValue EvalTDistRt(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Df = A.Num(1);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (!ReadDegrees(Df, N)) return Fail(ceNum);
  return NumberResult(StudentCdf(-X, N));
}

TCellValue EvalTInv(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double P = A.Num(0), Df = A.Num(1);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (P <= 0.0 || P >= 1.0 || !ReadDegrees(Df, N)) return Fail(ceNum);
  return NumberResult(P < 0.5 ? -StudentUpperInverse(P, N) : StudentUpperInverse(1.0 - P, N));
}

TCellValue EvalTInv2T(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double P = A.Num(0), Df = A.Num(1);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  if (P <= 0.0 || P > 1.0 || !ReadDegrees(Df, N)) return Fail(ceNum);
  if (P == 1.0) return NumberResult(0.0);
  return NumberResult(StudentUpperInverse(P / 2.0, N));
}

namespace {

// x, alpha, beta and the bounds of the beta functions: the bounds are read
// at BoundsAt and BoundsAt + 1.
TCellValue BetaDistribution(std::span<const TFormulaArg> Args, bool Cum, size_t BoundsAt, bool ReadsCum) {
  TArgs A{Args};
  const double X = A.Num(0), Alpha = A.Num(1), Beta = A.Num(2);
  if (ReadsCum) Cum = A.Flag(3);
  const double Lo = A.Num(BoundsAt), Hi = A.NumOr(BoundsAt + 1, 1.0);
  if (A.Error != ceNone) return Fail(A.Error);
  if (!ShapesInRange(Alpha, Beta) || Lo >= Hi || X < Lo || X > Hi) return Fail(ceNum);
  const double Width = Hi - Lo;
  const double U = (X - Lo) / Width, V = (Hi - X) / Width;
  if (Cum) return NumberResult(BetaRegularized(U, V, Alpha, Beta));
  if ((U == 0.0 && Alpha < 1.0) || (V == 0.0 && Beta < 1.0)) return Fail(ceNum);
  return NumberResult(BetaDensity(U, Alpha, Beta) / Width);
}

}  // namespace

TCellValue EvalBetaDist(std::span<const TFormulaArg> Args) { return BetaDistribution(Args, true, 4, true); }

TCellValue EvalBetaDistLegacy(std::span<const TFormulaArg> Args) { return BetaDistribution(Args, true, 3, false); }

TCellValue EvalBetaInv(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double P = A.Num(0), Alpha = A.Num(1), Beta = A.Num(2);
  const double Lo = A.Num(3), Hi = A.NumOr(4, 1.0);
  if (A.Error != ceNone) return Fail(A.Error);
  if (P <= 0.0 || P >= 1.0 || !ShapesInRange(Alpha, Beta) || Lo >= Hi) return Fail(ceNum);
  double X, Y;
  BetaInverse(P, 1.0 - P, Alpha, Beta, X, Y);
  return NumberResult(X <= 0.5 ? Lo + (Hi - Lo) * X : Hi - (Hi - Lo) * Y);
}

// --- Discrete distributions ------------------------------------------------------------------------

TCellValue EvalPoisson(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double X = A.Num(0), Mean = A.Num(1);
  const bool Cum = A.Flag(2);
  if (A.Error != ceNone) return Fail(A.Error);
  double K;
  if (!ReadCount(X, K) || Mean < 0.0) return Fail(ceNum);
  if (Mean == 0.0) return NumberResult(Cum || K == 0.0 ? 1.0 : 0.0);
  return NumberResult(Cum ? GammaQ(K + 1.0, Mean) : PoissonTerm(K, Mean));
}

TCellValue EvalBinomDist(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double S = A.Num(0), Trials = A.Num(1), P = A.Num(2);
  const bool Cum = A.Flag(3);
  if (A.Error != ceNone) return Fail(A.Error);
  double K, N;
  if (!ReadCount(S, K) || !ReadCount(Trials, N) || K > N || P < 0.0 || P > 1.0) return Fail(ceNum);
  return NumberResult(Cum ? BinomialCdf(K, N, P, false) : BinomialTerm(K, N, P, 1.0 - P));
}

TCellValue EvalBinomInv(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double Trials = A.Num(0), P = A.Num(1), Alpha = A.Num(2);
  if (A.Error != ceNone) return Fail(A.Error);
  double N;
  // Spreadsheets take p and alpha strictly between 0 and 1 here.
  if (!ReadCount(Trials, N) || P <= 0.0 || P >= 1.0 || Alpha <= 0.0 || Alpha >= 1.0) return Fail(ceNum);
  // The smallest K with P(X <= K) >= Alpha: from the normal approximation
  // (with its skew correction), a galloping search brackets it, then bisection.
  const auto Reaches = [&](double K) { return BinomialCdf(K, N, P, false) >= Alpha; };
  double Guess = 0.0;
  if (Alpha > 0.0 && Alpha < 1.0 && P > 0.0 && P < 1.0) {
    const double Sd = std::sqrt(N * P * (1.0 - P));
    const double Z = NormalInverse(Alpha);
    Guess = std::floor(N * P + Sd * Z + (1.0 - 2.0 * P) * (Z * Z - 1.0) / 6.0 - 0.5);
  }
  Guess = std::clamp(Guess, 0.0, N);
  double Lo, Hi;  // Reaches(Hi), !Reaches(Lo)
  if (Reaches(Guess)) {
    Hi = Guess;
    double Step = 1.0;
    Lo = Hi - Step;
    while (Lo >= 0.0 && Reaches(Lo)) {
      Hi = Lo;
      Step *= 2.0;
      Lo = Hi - Step;
    }
    Lo = std::max(Lo, -1.0);
  } else {
    Lo = Guess;
    double Step = 1.0;
    Hi = Lo + Step;
    while (Hi < N && !Reaches(Hi)) {
      Lo = Hi;
      Step *= 2.0;
      Hi = Lo + Step;
    }
    Hi = std::min(Hi, N);
  }
  while (Hi - Lo > 1.0) {
    const double Mid = std::floor(Lo + (Hi - Lo) / 2.0);
    (Reaches(Mid) ? Hi : Lo) = Mid;
  }
  return NumberResult(Hi);
}

TCellValue EvalBinomDistRange(std::span<const TFormulaArg> Args) {
  TArgs A{Args};
  const double Trials = A.Num(0), P = A.Num(1), S = A.Num(2);
  const double S2 = A.NumOr(3, S);
  if (A.Error != ceNone) return Fail(A.Error);
  double N, K1, K2;
  if (!ReadCount(Trials, N) || P < 0.0 || P > 1.0 || !ReadCount(S, K1) || K1 > N || !ReadCount(S2, K2) || K2 < K1 ||
      K2 > N)
    return Fail(ceNum);
  if (K1 == K2) return NumberResult(BinomialTerm(K1, N, P, 1.0 - P));
  // The difference of the tails on the side where they are small.
  if (K1 > N * P) return NumberResult(BinomialCdf(K1 - 1.0, N, P, true) - BinomialCdf(K2, N, P, true));
  return NumberResult(BinomialCdf(K2, N, P, false) - BinomialCdf(K1 - 1.0, N, P, false));
}

namespace {

TCellValue NegativeBinomial(std::span<const TFormulaArg> Args, bool ReadsCum) {
  TArgs A{Args};
  const double F = A.Num(0), S = A.Num(1), P = A.Num(2);
  const bool Cum = ReadsCum && A.Flag(3);
  if (A.Error != ceNone) return Fail(A.Error);
  double Fails, Successes;
  if (!ReadCount(F, Fails) || !ReadCount(S, Successes) || Successes < 1.0 || P <= 0.0 || P >= 1.0)
    return Fail(ceNum);
  if (Cum) return NumberResult(BetaRegularized(P, 1.0 - P, Successes, Fails + 1.0));
  return NumberResult(Successes / (Fails + Successes) * BinomialTerm(Successes, Fails + Successes, P, 1.0 - P));
}

// C(K, X) C(N - K, S - X) / C(N, S): exactly from whole coefficients while
// they are exact in doubles, else as a ratio of binomial terms.
double HyperGeometricTerm(double X, double S, double K, double N) {
  if (N <= 1000.0) {
    const auto Choose = [](double A, double B) {
      B = std::min(B, A - B);
      double C = 1.0;
      for (double I = 1.0; I <= B; I += 1.0) C = C * (A - B + I) / I;
      return std::round(C);
    };
    const double All = Choose(N, S);
    if (All < MaxCount) return Choose(K, X) * Choose(N - K, S - X) / All;
  }
  const double P = S / N, Q = (N - S) / N;
  return BinomialTerm(X, K, P, Q) * BinomialTerm(S - X, N - K, P, Q) / BinomialTerm(S, N, P, Q);
}

// P(X <= x) for the hypergeometric distribution of S draws, K marked among N:
// the term at x times the sum of the ratios of the terms below it, which
// shrink geometrically; above the mean, one minus the other tail.
double HyperGeometricCdf(double X, double S, double K, double N) {
  const double Variance = S * K * (N - K) * (N - S) / (N * N * (N - 1.0));
  if (Variance > 1e10) {
    // The terms would take longer to sum than the normal limit is away.
    return NormalCdf((X + 0.5 - S * K / N) / std::sqrt(Variance));
  }
  const auto LowerSum = [](double Xv, double Sv, double Kv, double Nv) {
    const double Black = Nv - Kv;
    double Sum = 0.0, Term = 1.0;
    int Steps = 0;
    for (double I = Xv; I > 0.0 && Term >= Eps * Sum && Steps < MaxSeriesSteps; I -= 1.0, ++Steps) {
      Term *= I * (Black - Sv + I) / ((Sv + 1.0 - I) * (Kv + 1.0 - I));
      Sum += Term;
      if (Term == 0.0) break;
    }
    return HyperGeometricTerm(Xv, Sv, Kv, Nv) * (1.0 + Sum);
  };
  if (X * N > S * K) {
    // P(X <= x) = 1 - P(S - X <= S - x - 1) with the roles of marked and unmarked swapped.
    const double Other = S - X - 1.0;
    if (Other < std::max(0.0, S - K)) return 1.0;
    return 1.0 - LowerSum(Other, S, N - K, N);
  }
  return LowerSum(X, S, K, N);
}

TCellValue HyperGeometric(std::span<const TFormulaArg> Args, bool ReadsCum) {
  TArgs A{Args};
  const double Xs = A.Num(0), Ss = A.Num(1), Ks = A.Num(2), Ns = A.Num(3);
  const bool Cum = ReadsCum && A.Flag(4);
  if (A.Error != ceNone) return Fail(A.Error);
  double X, S, K, N;
  if (!ReadCount(Xs, X) || !ReadCount(Ss, S) || !ReadCount(Ks, K) || !ReadCount(Ns, N)) return Fail(ceNum);
  if (N <= 0.0 || S <= 0.0 || S > N || K <= 0.0 || K > N || X > std::min(S, K) || X < std::max(0.0, S - N + K))
    return Fail(ceNum);
  return NumberResult(Cum ? HyperGeometricCdf(X, S, K, N) : HyperGeometricTerm(X, S, K, N));
}

// alpha, sd and the truncated size of the confidence functions, checked.
bool ReadConfidence(std::span<const TFormulaArg> Args, double& Alpha, double& Sd, double& Size,
                    TCellErrorCode& Error) {
  TArgs A{Args};
  Alpha = A.Num(0), Sd = A.Num(1), Size = std::trunc(A.Num(2));
  Error = A.Error != ceNone ? A.Error : ceNum;
  return A.Error == ceNone && Alpha > 0.0 && Alpha < 1.0 && Sd > 0.0 && Size >= 1.0;
}

}  // namespace

TCellValue EvalNegBinomDist(std::span<const TFormulaArg> Args) { return NegativeBinomial(Args, true); }
TCellValue EvalNegBinomDistLegacy(std::span<const TFormulaArg> Args) { return NegativeBinomial(Args, false); }
TCellValue EvalHypGeomDist(std::span<const TFormulaArg> Args) { return HyperGeometric(Args, true); }
TCellValue EvalHypGeomDistLegacy(std::span<const TFormulaArg> Args) { return HyperGeometric(Args, false); }

TCellValue EvalConfidenceNorm(std::span<const TFormulaArg> Args) {
  double Alpha, Sd, Size;
  TCellErrorCode Error;
  if (!ReadConfidence(Args, Alpha, Sd, Size, Error)) return Fail(Error);
  return NumberResult(NormalUpperInverse(Alpha / 2.0) * Sd / std::sqrt(Size));
}

TCellValue EvalConfidenceT(std::span<const TFormulaArg> Args) {
  double Alpha, Sd, Size;
  TCellErrorCode Error;
  if (!ReadConfidence(Args, Alpha, Sd, Size, Error)) return Fail(Error);
  if (Size == 1.0) return Fail(ceDiv0);
  return NumberResult(StudentUpperInverse(Alpha / 2.0, Size - 1.0) * Sd / std::sqrt(Size));
}

}  // namespace Tablora
