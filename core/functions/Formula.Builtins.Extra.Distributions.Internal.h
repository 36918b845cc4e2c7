// The continuous and discrete distributions, GAMMA and GAMMALN and the
// confidence intervals, and the numeric kernel the statistical tests share:
// the normal, incomplete gamma and incomplete beta functions with their
// inverses, all in full double precision.
#pragma once

#include <span>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

// --- Kernel ----------------------------------------------------------------------------------------
// Tails are computed directly, not as one minus the other, so that both keep
// their digits far out (the upper normal tail at 40 is 3.7E-350 -> 0, at 30 it
// is 4.9E-198).

double NormalCdf(double Z);         // lower tail of the standard normal
double NormalDensity(double Z);
// The standard normal quantile; not-a-number outside (0, 1).
double NormalInverse(double P);
// The quantile of an upper tail Q: -NormalInverse(Q) without the loss of 1 - Q.
double NormalUpperInverse(double Q);

double LogGamma(double X);  // ln |Gamma(X)|
double GammaFn(double X);

// Regularized incomplete gamma P(A, X) and its complement Q(A, X); A > 0, X >= 0.
double GammaP(double A, double X);
double GammaQ(double A, double X);
// Regularized incomplete beta I_X(A, B), or 1 - I_X(A, B) with Upper; Y is
// 1 - X as the caller knows it (passed separately to keep its digits).
double BetaRegularized(double X, double Y, double A, double B, bool Upper = false);

// X^A e^-X / Gamma(A + 1): the Poisson probability of A at mean X, for real A.
double PoissonTerm(double A, double X);
// Gamma(N + 1) / (Gamma(K + 1) Gamma(N - K + 1)) P^K Q^(N - K), for real K, N.
double BinomialTerm(double K, double N, double P, double Q);

double ChiSquareRightTail(double X, double DF);
// Student's t with real degrees of freedom: the lower tail, both tails at |T|.
double StudentCdf(double T, double DF);
double StudentTwoTail(double T, double DF);
// The t value whose upper tail is Q (0 < Q < 1).
double StudentUpperInverse(double Q, double DF);
// F distribution: the right tail at F with D1, D2 degrees of freedom.
double FRightTail(double F, double D1, double D2);

// --- Functions -------------------------------------------------------------------------------------

TCellValue EvalNormDist(std::span<const TFormulaArg> Args);
TCellValue EvalNormInv(std::span<const TFormulaArg> Args);
TCellValue EvalNormSDist(std::span<const TFormulaArg> Args);
TCellValue EvalNormSDistLegacy(std::span<const TFormulaArg> Args);
TCellValue EvalNormSInv(std::span<const TFormulaArg> Args);
TCellValue EvalGauss(std::span<const TFormulaArg> Args);
TCellValue EvalPhi(std::span<const TFormulaArg> Args);
TCellValue EvalLogNormDist(std::span<const TFormulaArg> Args);
TCellValue EvalLogNormInv(std::span<const TFormulaArg> Args);
TCellValue EvalExponDist(std::span<const TFormulaArg> Args);
TCellValue EvalWeibullDist(std::span<const TFormulaArg> Args);
TCellValue EvalGammaDist(std::span<const TFormulaArg> Args);
TCellValue EvalGammaInv(std::span<const TFormulaArg> Args);
TCellValue EvalGammaLn(std::span<const TFormulaArg> Args);
TCellValue EvalGamma(std::span<const TFormulaArg> Args);
TCellValue EvalChiDistRt(std::span<const TFormulaArg> Args);
TCellValue EvalChiInvRt(std::span<const TFormulaArg> Args);
TCellValue EvalChiSqDist(std::span<const TFormulaArg> Args);
TCellValue EvalChiSqInv(std::span<const TFormulaArg> Args);
TCellValue EvalFDist(std::span<const TFormulaArg> Args);
TCellValue EvalFDistRt(std::span<const TFormulaArg> Args);
TCellValue EvalFInv(std::span<const TFormulaArg> Args);
TCellValue EvalFInvRt(std::span<const TFormulaArg> Args);
TCellValue EvalTDistLegacy(std::span<const TFormulaArg> Args);
TCellValue EvalTDist(std::span<const TFormulaArg> Args);
TCellValue EvalTDist2T(std::span<const TFormulaArg> Args);
TCellValue EvalTDistRt(std::span<const TFormulaArg> Args);
TCellValue EvalTInv(std::span<const TFormulaArg> Args);
TCellValue EvalTInv2T(std::span<const TFormulaArg> Args);
TCellValue EvalBetaDist(std::span<const TFormulaArg> Args);
TCellValue EvalBetaDistLegacy(std::span<const TFormulaArg> Args);
TCellValue EvalBetaInv(std::span<const TFormulaArg> Args);
TCellValue EvalPoisson(std::span<const TFormulaArg> Args);
TCellValue EvalBinomDist(std::span<const TFormulaArg> Args);
TCellValue EvalBinomInv(std::span<const TFormulaArg> Args);
TCellValue EvalBinomDistRange(std::span<const TFormulaArg> Args);
TCellValue EvalNegBinomDist(std::span<const TFormulaArg> Args);
TCellValue EvalNegBinomDistLegacy(std::span<const TFormulaArg> Args);
TCellValue EvalHypGeomDist(std::span<const TFormulaArg> Args);
TCellValue EvalHypGeomDistLegacy(std::span<const TFormulaArg> Args);
TCellValue EvalConfidenceNorm(std::span<const TFormulaArg> Args);
TCellValue EvalConfidenceT(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry DistributionRows[] = {
    {"NORMDIST", &WithoutContext<EvalNormDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"NORM.DIST", &WithoutContext<EvalNormDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"NORMINV", &WithoutContext<EvalNormInv>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"NORM.INV", &WithoutContext<EvalNormInv>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"NORMSDIST", &WithoutContext<EvalNormSDistLegacy>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"NORM.S.DIST", &WithoutContext<EvalNormSDist>, 0, TBuiltinKind::bkPlain, Params("vv?[TRUE]")},
    {"NORMSINV", &WithoutContext<EvalNormSInv>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"NORM.S.INV", &WithoutContext<EvalNormSInv>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"GAUSS", &WithoutContext<EvalGauss>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"PHI", &WithoutContext<EvalPhi>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"LOGNORMDIST", &WithoutContext<EvalLogNormDist>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"LOGNORM.DIST", &WithoutContext<EvalLogNormDist>, 0, TBuiltinKind::bkPlain, Params("vvvv?[TRUE]")},
    {"LOGINV", &WithoutContext<EvalLogNormInv>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"LOGNORM.INV", &WithoutContext<EvalLogNormInv>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"EXPONDIST", &WithoutContext<EvalExponDist>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"EXPON.DIST", &WithoutContext<EvalExponDist>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"WEIBULL", &WithoutContext<EvalWeibullDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"WEIBULL.DIST", &WithoutContext<EvalWeibullDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"GAMMADIST", &WithoutContext<EvalGammaDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"GAMMA.DIST", &WithoutContext<EvalGammaDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"GAMMAINV", &WithoutContext<EvalGammaInv>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"GAMMA.INV", &WithoutContext<EvalGammaInv>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"GAMMALN", &WithoutContext<EvalGammaLn>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"GAMMALN.PRECISE", &WithoutContext<EvalGammaLn>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"GAMMA", &WithoutContext<EvalGamma>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"CHIDIST", &WithoutContext<EvalChiDistRt>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"CHISQ.DIST.RT", &WithoutContext<EvalChiDistRt>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"CHIINV", &WithoutContext<EvalChiInvRt>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"CHISQ.INV.RT", &WithoutContext<EvalChiInvRt>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"CHISQ.DIST", &WithoutContext<EvalChiSqDist>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"CHISQ.INV", &WithoutContext<EvalChiSqInv>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"FDIST", &WithoutContext<EvalFDistRt>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"F.DIST.RT", &WithoutContext<EvalFDistRt>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"F.DIST", &WithoutContext<EvalFDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"FINV", &WithoutContext<EvalFInvRt>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"F.INV.RT", &WithoutContext<EvalFInvRt>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"F.INV", &WithoutContext<EvalFInv>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"TDIST", &WithoutContext<EvalTDistLegacy>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"T.DIST", &WithoutContext<EvalTDist>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"T.DIST.2T", &WithoutContext<EvalTDist2T>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"T.DIST.RT", &WithoutContext<EvalTDistRt>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"TINV", &WithoutContext<EvalTInv2T>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"T.INV.2T", &WithoutContext<EvalTInv2T>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"T.INV", &WithoutContext<EvalTInv>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"BETA.DIST", &WithoutContext<EvalBetaDist>, 0, TBuiltinKind::bkPlain, Params("vvvvv?[0]v[1]")},
    {"BETADIST", &WithoutContext<EvalBetaDistLegacy>, 0, TBuiltinKind::bkPlain, Params("vvvv?[0]v[1]")},
    {"BETA.INV", &WithoutContext<EvalBetaInv>, 0, TBuiltinKind::bkPlain, Params("vvvv?[0]v[1]")},
    {"BETAINV", &WithoutContext<EvalBetaInv>, 0, TBuiltinKind::bkPlain, Params("vvvv?[0]v[1]")},
    {"POISSON", &WithoutContext<EvalPoisson>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"POISSON.DIST", &WithoutContext<EvalPoisson>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"BINOMDIST", &WithoutContext<EvalBinomDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"BINOM.DIST", &WithoutContext<EvalBinomDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"CRITBINOM", &WithoutContext<EvalBinomInv>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"BINOM.INV", &WithoutContext<EvalBinomInv>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"BINOM.DIST.RANGE", &WithoutContext<EvalBinomDistRange>, 0, TBuiltinKind::bkPlain, Params("vvvv?")},
    {"NEGBINOMDIST", &WithoutContext<EvalNegBinomDistLegacy>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"NEGBINOM.DIST", &WithoutContext<EvalNegBinomDist>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"HYPGEOMDIST", &WithoutContext<EvalHypGeomDistLegacy>, 0, TBuiltinKind::bkPlain, Params("vvvv")},
    {"HYPGEOM.DIST", &WithoutContext<EvalHypGeomDist>, 0, TBuiltinKind::bkPlain, Params("vvvvv")},
    {"CONFIDENCE", &WithoutContext<EvalConfidenceNorm>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"CONFIDENCE.NORM", &WithoutContext<EvalConfidenceNorm>, 0, TBuiltinKind::bkPlain, Params("vvv")},
    {"CONFIDENCE.T", &WithoutContext<EvalConfidenceT>, 0, TBuiltinKind::bkPlain, Params("vvv")},
};

}  // namespace Tablora
