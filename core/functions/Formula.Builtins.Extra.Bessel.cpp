// The Bessel functions as spreadsheets compute them: rational and polynomial
// approximations of orders 0 and 1, good to about 1E-8, with recurrences for
// the higher orders. Workbooks carry results of these approximations (J0(0)
// is 1.00000000283141, not 1), so the correctly rounded values of the
// runtime's special functions would differ from them in the ninth digit.
#include <cmath>
#include <limits>

#include "core/functions/Formula.Builtins.Extra.Engineering.Internal.h"

namespace Tablora {

namespace {

constexpr double TwoOverPi = 0.636619772;
// Rescaling of the downward recurrences, which grow without bound.
constexpr double BigNumber = 1.0e10;
constexpr double BigInverse = 1.0e-10;
// Extra orders the downward recurrences start above the wanted one.
constexpr double RecurrenceAccuracy = 40.0;

// The "no value" result of the general-order functions: a negative order gives it, and so does an
// X that is not positive for Y and K.
double Nan() { return std::numeric_limits<double>::quiet_NaN(); }

// The large-argument form of J0 and Y0: the amplitude and phase series in (8/x)^2.
void Order0Asymptotic(double X, double& P, double& Q, double& Phase, double& Z) {
  // Callers come here only with X of at least 8, so Z and Y stay within 0 to 1, where the series
  // are used. X = 16 gives Z = 0.5 and Y = 0.25. Z is handed back because the callers still have
  // to multiply the Q term by it.
  Z = 8.0 / X;
  const double Y = Z * Z;
  Phase = X - 0.785398164;
  P = 1.0 + Y * (-0.1098628627e-2 + Y * (0.2734510407e-4 + Y * (-0.2073370639e-5 + Y * 0.2093887211e-6)));
  Q = -0.1562499995e-1 + Y * (0.1430488765e-3 + Y * (-0.6911147651e-5 + Y * (0.7621095161e-6 - Y * 0.934935152e-7)));
}

// The same for J1 and Y1. Spreadsheets give J1 another third coefficient of P
// than Y1: their J1(10) is 0.0434722496522542, against the true 0.0434727461688614.
constexpr double Y1ThirdCoefficient = 0.2457520174e-5;
constexpr double J1ThirdCoefficient = -0.3353577840e-4;
// Third is the coefficient of Y cubed in P, the one place where the J1 and Y1 callers differ;
// everything else here is shared, so an edit changes both.
void Order1Asymptotic(double X, double Third, double& P, double& Q, double& Phase, double& Z) {
  Z = 8.0 / X;
  const double Y = Z * Z;
  Phase = X - 2.356194491;
  P = 1.0 + Y * (0.183105e-2 + Y * (-0.3516396496e-4 + Y * (Third + Y * (-0.240337019e-6))));
  Q = 0.04687499995 + Y * (-0.2002690873e-3 + Y * (0.8449199096e-5 + Y * (-0.88228987e-6 + Y * 0.105787412e-6)));
}

// Even in X: the small branch uses only the square and the large one only Ax. The exponential
// overflows to infinity once Ax passes about 709.
double BesselI0(double X) {
  const double Ax = std::fabs(X);
  if (Ax < 3.75) {
    const double Y = (X / 3.75) * (X / 3.75);
    return 1.0 + Y * (3.5156229 + Y * (3.0899424 + Y * (1.2067492 + Y * (0.2659732 + Y * (0.360768e-1 + Y * 0.45813e-2)))));
  }
  const double Y = 3.75 / Ax;
  return (std::exp(Ax) / std::sqrt(Ax)) *
         (0.39894228 +
          Y * (0.1328592e-1 +
               Y * (0.225319e-2 +
                    Y * (-0.157565e-2 +
                         Y * (0.916281e-2 +
                              Y * (-0.2057706e-1 + Y * (0.2635537e-1 + Y * (-0.1647633e-1 + Y * 0.392377e-2))))))));
}

// Works on the magnitude and puts the sign back at the end, since I1 is odd. The large branch
// evaluates its polynomial in two stages, the first Result being the innermost four coefficients.
double BesselI1(double X) {
  const double Ax = std::fabs(X);
  double Result;
  if (Ax < 3.75) {
    const double Y = (X / 3.75) * (X / 3.75);
    Result = Ax * (0.5 + Y * (0.87890594 + Y * (0.51498869 + Y * (0.15084934 + Y * (0.2658733e-1 + Y * (0.301532e-2 + Y * 0.32411e-3))))));
  } else {
    const double Y = 3.75 / Ax;
    Result = 0.2282967e-1 + Y * (-0.2895312e-1 + Y * (0.1787654e-1 - Y * 0.420059e-2));
    Result = 0.39894228 + Y * (-0.3988024e-1 + Y * (-0.362018e-2 + Y * (0.163801e-2 + Y * (-0.1031555e-1 + Y * Result))));
    Result *= std::exp(Ax) / std::sqrt(Ax);
  }
  return X < 0.0 ? -Result : Result;
}

// Needs X > 0 because of the logarithm and the square root; BesselKn ensures that. Up to 2 the
// logarithmic part is carried by I0, which is then always in its polynomial branch, as 2 is below
// 3.75.
double BesselK0(double X) {
  if (X <= 2.0) {
    const double Y = X * X / 4.0;
    return (-std::log(X / 2.0) * BesselI0(X)) +
           (-0.57721566 + Y * (0.42278420 + Y * (0.23069756 + Y * (0.3488590e-1 + Y * (0.262698e-2 + Y * (0.10750e-3 + Y * 0.74e-5))))));
  }
  const double Y = 2.0 / X;
  return (std::exp(-X) / std::sqrt(X)) *
         (1.25331414 + Y * (-0.7832358e-1 + Y * (0.2189568e-1 + Y * (-0.1062446e-1 + Y * (0.587872e-2 + Y * (-0.251540e-2 + Y * 0.53208e-3))))));
}

// Same split and same precondition as BesselK0, with I1 carrying the logarithm and an added 1/X
// term that dominates near zero.
double BesselK1(double X) {
  if (X <= 2.0) {
    const double Y = X * X / 4.0;
    return (std::log(X / 2.0) * BesselI1(X)) +
           (1.0 / X) *
               (1.0 + Y * (0.15443144 + Y * (-0.67278579 + Y * (-0.18156897 + Y * (-0.1919402e-1 + Y * (-0.110404e-2 + Y * (-0.4686e-4)))))));
  }
  const double Y = 2.0 / X;
  return (std::exp(-X) / std::sqrt(X)) *
         (1.25331414 + Y * (0.23498619 + Y * (-0.3655620e-1 + Y * (0.1504268e-1 + Y * (-0.780353e-2 + Y * (0.325614e-2 + Y * (-0.68245e-3)))))));
}

// Needs X > 0, which BesselYn checks first. Below 8 the rational part A / B covers only what
// remains after the logarithmic term, so it must stay paired with this file's BesselJ0. From 8 on
// it uses the same P and Q as BesselJ0, with sine and cosine exchanged and the Z term added.
double BesselY0(double X) {
  if (X < 8.0) {
    const double Y = X * X;
    const double A = -2957821389.0 + Y * (7062834065.0 + Y * (-512359803.6 + Y * (10879881.29 + Y * (-86327.92757 + Y * 228.4622733))));
    const double B = 40076544269.0 + Y * (745249964.8 + Y * (7189466.438 + Y * (47447.26470 + Y * (226.1030244 + Y * 1.0))));
    return A / B + TwoOverPi * BesselJ0(X) * std::log(X);
  }
  double P, Q, Phase, Z;
  Order0Asymptotic(X, P, Q, Phase, Z);
  return std::sqrt(TwoOverPi / X) * (std::sin(Phase) * P + Z * std::cos(Phase) * Q);
}

double BesselY1(double X) {
  if (X < 8.0) {
    const double Y = X * X;
    const double A = X * (-0.4900604943e13 + Y * (0.1275274390e13 + Y * (-0.5153438139e11 + Y * (0.7349264551e9 + Y * (-0.4237922726e7 + Y * 0.8511937935e4)))));
    const double B = 0.2499580570e14 +
                     Y * (0.4244419664e12 + Y * (0.3733650367e10 + Y * (0.2245904002e8 + Y * (0.1020426050e6 + Y * (0.3549632885e3 + Y)))));
    // The 1 / X term carries the pole at zero, leaving A / B to fit a smooth remainder.
    return A / B + TwoOverPi * (BesselJ1(X) * std::log(X) - 1.0 / X);
  }
  double P, Q, Phase, Z;
  Order1Asymptotic(X, Y1ThirdCoefficient, P, Q, Phase, Z);
  return std::sqrt(TwoOverPi / X) * (std::sin(Phase) * P + Z * std::cos(Phase) * Q);
}

// Upward recurrences from orders 0 and 1; they stop once the value is no
// longer finite.
template <typename TStep>
double RecurUpward(int32_t N, double X, double Order0, double Order1, TStep Step) {
  const double TwoOverX = 2.0 / X;
  double Previous = Order0, Current = Order1;
  // Each pass raises the order by one: for N = 3, J = 1 makes order 2 with factor 2 / X and J = 2
  // makes order 3 with 4 / X. Stopping at an infinity keeps it as the result; for Y, going on
  // would soon subtract infinity from infinity and give NaN.
  for (int32_t J = 1; J < N && std::isfinite(Current); ++J) {
    const double Next = Step(J * TwoOverX, Current, Previous);
    Previous = Current;
    Current = Next;
  }
  return Current;
}

}  // namespace

// At X = 0 the quotient is 57568490574 / 57568490411, which is where the slight excess over 1
// comes from. The two leading constants must therefore not be made equal.
double BesselJ0(double X) {
  const double Ax = std::fabs(X);
  if (Ax < 8.0) {
    const double Y = X * X;
    const double A = 57568490574.0 + Y * (-13362590354.0 + Y * (651619640.7 + Y * (-11214424.18 + Y * (77392.33017 + Y * (-184.9052456)))));
    const double B = 57568490411.0 + Y * (1029532985.0 + Y * (9494680.718 + Y * (59272.64853 + Y * (267.8532712 + Y * 1.0))));
    return A / B;
  }
  double P, Q, Phase, Z;
  Order0Asymptotic(Ax, P, Q, Phase, Z);
  return std::sqrt(TwoOverPi / Ax) * (std::cos(Phase) * P - Z * std::sin(Phase) * Q);
}

double BesselJ1(double X) {
  const double Ax = std::fabs(X);
  if (Ax < 8.0) {
    const double Y = X * X;
    // The leading factor X makes this branch odd by itself and exactly 0 at 0; the large branch
    // works on Ax and needs the sign restored at the end.
    const double A = X * (72362614232.0 + Y * (-7895059235.0 + Y * (242396853.1 + Y * (-2972611.439 + Y * (15704.48260 + Y * (-30.16036606))))));
    const double B = 144725228442.0 + Y * (2300535178.0 + Y * (18583304.74 + Y * (99447.43394 + Y * (376.9991397 + Y * 1.0))));
    return A / B;
  }
  double P, Q, Phase, Z;
  Order1Asymptotic(Ax, J1ThirdCoefficient, P, Q, Phase, Z);
  const double Result = std::sqrt(TwoOverPi / Ax) * (std::cos(Phase) * P - Z * std::sin(Phase) * Q);
  return X < 0.0 ? -Result : Result;
}

// Upward from J0 and J1 where the order is below x; below it the upward
// recurrence loses every digit, so it runs downward from a higher order and is
// normalised by the sum J0 + 2 (J2 + J4 + ...) = 1.
double BesselJn(int32_t N, double X) {
  if (N < 0) return Nan();
  if (N == 0) return BesselJ0(X);
  if (N == 1) return BesselJ1(X);
  const double Ax = std::fabs(X);
  // Orders above 1 vanish at zero, and returning here also avoids the division by Ax below.
  if (Ax == 0.0) return 0.0;
  double Result;
  if (Ax > N) {
    Result = RecurUpward(N, Ax, BesselJ0(Ax), BesselJ1(Ax), [](double F, double Cur, double Prev) { return F * Cur - Prev; });
  } else {
    const double TwoOverX = 2.0 / Ax;
    // Rounded down to an even order so that the Even flag matches the right terms. N = 2 gives 2 +
    // 8 = 10, so Start is 10: the first pass yields order 9 and is skipped, the next yields order
    // 8 and is summed, and the last yields order 0.
    const int32_t Start = 2 * ((N + static_cast<int32_t>(std::sqrt(RecurrenceAccuracy * N))) / 2);
    bool Even = false;
    // The seed 1.0 is arbitrary: the recurrence is linear, so its scale divides out in the final
    // normalisation.
    double Next = 0.0, Current = 1.0, Sum = 0.0;
    Result = 0.0;
    for (int32_t J = Start; J > 0; --J) {
      const double Previous = J * TwoOverX * Current - Next;
      Next = Current;
      Current = Previous;
      // All four running values must shrink by the same factor, or the final ratio would mix
      // scales. Result is still 0 until order N has been reached.
      if (std::fabs(Current) > BigNumber) {
        Current *= BigInverse;
        Next *= BigInverse;
        Result *= BigInverse;
        Sum *= BigInverse;
      }
      if (Even) Sum += Current;
      Even = !Even;
      // After the shift above, Next holds order J and Current order J - 1, so the wanted value is
      // in Next.
      if (J == N) Result = Next;
    }
    // The loop added order 0 once along with the other even orders; doubling counts it twice, so
    // one copy is taken off.
    Sum = 2.0 * Sum - Current;
    Result /= Sum;
  }
  // Odd orders are odd functions, so only they change sign for negative X.
  return X < 0.0 && (N & 1) ? -Result : Result;
}

double BesselYn(int32_t N, double X) {
  // Written as a negated comparison so that a NaN argument is refused too.
  if (N < 0 || !(X > 0.0)) return Nan();
  if (N == 0) return BesselY0(X);
  if (N == 1) return BesselY1(X);
  return RecurUpward(N, X, BesselY0(X), BesselY1(X), [](double F, double Cur, double Prev) { return F * Cur - Prev; });
}

// Downward from a higher order, normalised by I0.
double BesselIn(int32_t N, double X) {
  if (N < 0) return Nan();
  if (N == 0) return BesselI0(X);
  if (N == 1) return BesselI1(X);
  if (X == 0.0) return 0.0;
  const double TwoOverX = 2.0 / std::fabs(X);
  double Next = 0.0, Current = 1.0, Result = 0.0;
  // N = 2 starts at 2 * (2 + 8) = 20, leaving 18 orders for the error of the arbitrary seed to die
  // away before Result is taken. No parity is tracked, as no sum is needed.
  for (int32_t J = 2 * (N + static_cast<int32_t>(std::sqrt(RecurrenceAccuracy * N))); J > 0; --J) {
    const double Previous = Next + J * TwoOverX * Current;
    Next = Current;
    Current = Previous;
    if (std::fabs(Current) > BigNumber) {
      Result *= BigInverse;
      Current *= BigInverse;
      Next *= BigInverse;
    }
    if (J == N) Result = Next;
  }
  // Current has reached order 0 on the same scale as Result, so the quotient times the true I0
  // gives the true value.
  Result *= BesselI0(X) / Current;
  return X < 0.0 && (N & 1) ? -Result : Result;
}

double BesselKn(int32_t N, double X) {
  if (N < 0 || !(X > 0.0)) return Nan();
  if (N == 0) return BesselK0(X);
  if (N == 1) return BesselK1(X);
  // The previous term is added here, not subtracted as for Y. K is positive for positive X, so
  // nothing cancels on the way up.
  return RecurUpward(N, X, BesselK0(X), BesselK1(X), [](double F, double Cur, double Prev) { return Prev + F * Cur; });
}

}  // namespace Tablora
