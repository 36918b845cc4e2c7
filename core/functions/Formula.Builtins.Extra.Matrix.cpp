// Matrix functions and the least-squares fits.
//
// Determinants and inverses use elimination with partial pivoting, for
// every square size the cell bound allows. The fits solve the least-squares
// problem by Householder QR with column pivoting on the centred data: a
// column that is (numerically) a combination of the others is left out with
// a coefficient of 0, and the degrees of freedom count only the columns kept.
#include "core/functions/Formula.Builtins.Extra.Matrix.Internal.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.Internal.h"

namespace Tablora {

namespace {

using enum TCellErrorCode;

// A matrix of doubles, row by row.
struct TMatrix {
  int32_t Rows = 0, Cols = 0;
  std::vector<double> V;
  double& operator()(int32_t R, int32_t C) { return V[static_cast<size_t>(R) * Cols + C]; }
  double operator()(int32_t R, int32_t C) const { return V[static_cast<size_t>(R) * Cols + C]; }
};

TFormulaArg ArrayOf(std::vector<TCellValue> Cells, int32_t Rows, int32_t Cols) {
  return TFormulaArg::FromRange(TFormulaCells(std::move(Cells)), Rows, Cols);
}

TFormulaArg ArrayOf(const TMatrix& M) {
  std::vector<TCellValue> Cells;
  Cells.reserve(M.V.size());
  for (double X : M.V) Cells.push_back(NumberResult(X));
  return ArrayOf(std::move(Cells), M.Rows, M.Cols);
}

// The size of an argument as a block (a single value is 1 x 1).
void BlockSize(const TFormulaArg& Arg, int32_t& Rows, int32_t& Cols) {
  Rows = Arg.IsRange ? Arg.RefHeight() : 1;
  Cols = Arg.IsRange ? Arg.RefWidth() : 1;
}

// Every cell must be a number: an error is the result, any other value #VALUE!.
bool ReadMatrix(const TFormulaArg& Arg, TMatrix& M, TCellErrorCode& Error) {
  if (Arg.IsLambda) {
    Error = ceValue;
    return false;
  }
  BlockSize(Arg, M.Rows, M.Cols);
  if (!ResultFits(M.Rows, M.Cols)) {
    Error = ceNum;
    return false;
  }
  M.V.resize(static_cast<size_t>(M.Rows) * M.Cols);
  for (int32_t R = 0; R < M.Rows; ++R)
    for (int32_t C = 0; C < M.Cols; ++C) {
      const TCellValue& V = Arg.IsRange ? Arg.CellAt(R, C) : Arg.Scalar;
      if (V.Kind == TCellValueKind::cvkError) {
        Error = V.ErrorCode;
        return false;
      }
      double X;
      if (V.Kind == TCellValueKind::cvkNumber)
        X = V.Number;
      else if (Arg.IsRange || V.Kind == TCellValueKind::cvkEmpty || !ValueToNumber(V, X)) {
        Error = ceValue;
        return false;
      }
      M(R, C) = X;
    }
  return true;
}

// LU with partial pivoting in place; false when a pivot column is all zero.
bool Decompose(TMatrix& M, std::vector<int32_t>& Perm, int& Sign) {
  const int32_t N = M.Rows;
  Perm.resize(N);
  std::iota(Perm.begin(), Perm.end(), 0);
  Sign = 1;
  for (int32_t K = 0; K < N; ++K) {
    int32_t P = K;
    for (int32_t R = K + 1; R < N; ++R)
      if (std::fabs(M(R, K)) > std::fabs(M(P, K))) P = R;
    if (M(P, K) == 0.0) return false;
    if (P != K) {
      std::swap_ranges(&M(K, 0), &M(K, 0) + N, &M(P, 0));
      std::swap(Perm[K], Perm[P]);
      Sign = -Sign;
    }
    const double Pivot = M(K, K);
    for (int32_t R = K + 1; R < N; ++R) {
      const double F = M(R, K) / Pivot;
      M(R, K) = F;
      if (F == 0.0) continue;
      double* Row = &M(R, 0);
      const double* Top = &M(K, 0);
      for (int32_t C = K + 1; C < N; ++C) Row[C] -= F * Top[C];
    }
  }
  return true;
}

// The const and stats flags: the runner supplies their defaults only when
// the x values before them are given, and an empty flag is its default too.
bool ReadBool(std::span<const TFormulaArg> Args, size_t I, bool Default, bool& Value, TCellErrorCode& Error) {
  Value = Default;
  if (Args.size() <= I || IsOmittedArg(Args[I])) return true;
  const TBooleanRead R = ReadBoolean(Args[I]);
  if (!R.Ok()) {
    Error = R.Error;
    return false;
  }
  Value = R.Value;
  return true;
}

// --- Least squares ---------------------------------------------------------------------------------

// The data of a fit: N observations of K variables (row I of X is observation I).
struct TFitData {
  TMatrix X;
  std::vector<double> Y;
  bool ByRows = false;  // the known y's are a row: variables are rows of known_x's
  bool Simple = false;  // one variable in the shape of known_y's
};

struct TFit {
  int32_t K = 0;
  std::vector<double> Coef;  // per variable; 0 for a variable left out
  std::vector<bool> Kept;
  double Intercept = 0.0;
  bool Const = true;
  int32_t Rank = 0;
  // Statistics
  std::vector<double> CoefSe;
  double InterceptSe = 0.0;
  double Df = 0.0, SsReg = 0.0, SsResid = 0.0;
};

bool ReadFitData(std::span<const TFormulaArg> Args, bool Logarithmic, TFitData& D, TCellErrorCode& Error) {
  TMatrix Ym;
  if (!ReadMatrix(Args[0], Ym, Error)) return false;
  const int32_t N = Ym.Rows * Ym.Cols;
  D.Y = Ym.V;
  if (Logarithmic) {
    for (double& Y : D.Y) {
      if (Y <= 0.0) {
        Error = ceNum;
        return false;
      }
      Y = std::log(Y);
    }
  }
  if (Args.size() < 2 || IsOmittedArg(Args[1])) {
    D.Simple = true;
    D.X.Rows = N, D.X.Cols = 1;
    D.X.V.resize(N);
    std::iota(D.X.V.begin(), D.X.V.end(), 1.0);
    return true;
  }
  TMatrix Xm;
  if (!ReadMatrix(Args[1], Xm, Error)) return false;
  if (Xm.Rows == Ym.Rows && Xm.Cols == Ym.Cols) {
    D.Simple = true;
    D.X.Rows = N, D.X.Cols = 1;
    D.X.V = std::move(Xm.V);
    return true;
  }
  if (Ym.Cols == 1 && Xm.Rows == N) {
    D.X = std::move(Xm);
    return true;
  }
  if (Ym.Rows == 1 && Xm.Cols == N) {
    D.ByRows = true;
    D.X.Rows = N, D.X.Cols = Xm.Rows;
    D.X.V.resize(static_cast<size_t>(N) * Xm.Rows);
    for (int32_t I = 0; I < N; ++I)
      for (int32_t J = 0; J < Xm.Rows; ++J) D.X(I, J) = Xm(J, I);
    return true;
  }
  Error = ceRef;
  return false;
}

// Householder QR with column pivoting of the (centred) data.
bool Fit(const TFitData& D, bool Const, bool Stats, TFit& F, TCellErrorCode& Error) {
  const int32_t N = D.X.Rows, K = D.X.Cols;
  F.K = K, F.Const = Const;
  F.Coef.assign(K, 0.0);
  F.Kept.assign(K, false);
  std::vector<double> MeanX(K, 0.0);
  double MeanY = 0.0;
  if (Const) {
    for (int32_t I = 0; I < N; ++I) {
      MeanY += D.Y[I];
      for (int32_t J = 0; J < K; ++J) MeanX[J] += D.X(I, J);
    }
    MeanY /= N;
    for (double& M : MeanX) M /= N;
  }
  // Column-major copy of the centred data, with the right-hand side.
  std::vector<std::vector<double>> A(K, std::vector<double>(N));
  std::vector<double> B(N);
  for (int32_t I = 0; I < N; ++I) {
    B[I] = D.Y[I] - MeanY;
    for (int32_t J = 0; J < K; ++J) A[J][I] = D.X(I, J) - MeanX[J];
  }
  const std::vector<std::vector<double>> Centred = A;
  std::vector<double> Norm0(K), Norm(K);
  for (int32_t J = 0; J < K; ++J) {
    double S = 0.0;
    for (double V : A[J]) S += V * V;
    Norm0[J] = Norm[J] = std::sqrt(S);
  }
  std::vector<int32_t> Order(K);
  std::iota(Order.begin(), Order.end(), 0);
  std::vector<double> Diag;
  int32_t Rank = 0;
  const int32_t MaxRank = std::min(K, Const ? N - 1 : N);
  for (int32_t Step = 0; Step < MaxRank; ++Step) {
    // The remaining column with the largest norm below the rows already used.
    int32_t Best = -1;
    double BestNorm = 0.0;
    for (int32_t J = Step; J < K; ++J) {
      double S = 0.0;
      for (int32_t I = Step; I < N; ++I) S += A[J][I] * A[J][I];
      Norm[J] = std::sqrt(S);
      if (Norm[J] > 1e-12 * Norm0[J] && Norm[J] > BestNorm) Best = J, BestNorm = Norm[J];
    }
    if (Best < 0) break;
    std::swap(A[Step], A[Best]);
    std::swap(Order[Step], Order[Best]);
    std::swap(Norm0[Step], Norm0[Best]);
    std::vector<double>& V = A[Step];
    const double Alpha = V[Step] > 0.0 ? -BestNorm : BestNorm;
    V[Step] -= Alpha;
    double Vn = 0.0;
    for (int32_t I = Step; I < N; ++I) Vn += V[I] * V[I];
    const auto Reflect = [&](std::vector<double>& W) {
      double Dot = 0.0;
      for (int32_t I = Step; I < N; ++I) Dot += V[I] * W[I];
      const double Fac = 2.0 * Dot / Vn;
      for (int32_t I = Step; I < N; ++I) W[I] -= Fac * V[I];
    };
    for (int32_t J = Step + 1; J < K; ++J) Reflect(A[J]);
    Reflect(B);
    Diag.push_back(Alpha);
    ++Rank;
  }
  F.Rank = Rank;
  if (Rank == 0 && (K > 0 && Const)) {
    // No variable varies: the fit is undefined.
    Error = ceDiv0;
    return false;
  }
  // R: Diag on the diagonal, A[J][I] above it (I < J).
  const auto R = [&](int32_t I, int32_t J) { return I == J ? Diag[I] : A[J][I]; };
  std::vector<double> Beta(Rank);
  for (int32_t I = Rank - 1; I >= 0; --I) {
    double S = B[I];
    for (int32_t J = I + 1; J < Rank; ++J) S -= R(I, J) * Beta[J];
    Beta[I] = S / R(I, I);
  }
  if (K == 1 && Rank == 1) {
    // One variable: the quotient of the sums, which keeps exact data exact.
    double Sxy = 0.0, Sxx = 0.0;
    for (int32_t I = 0; I < N; ++I) {
      Sxy += Centred[0][I] * (D.Y[I] - MeanY);
      Sxx += Centred[0][I] * Centred[0][I];
    }
    Beta[0] = Sxy / Sxx;
  }
  for (int32_t I = 0; I < Rank; ++I) {
    F.Coef[Order[I]] = Beta[I];
    F.Kept[Order[I]] = true;
  }
  F.Intercept = MeanY;
  for (int32_t J = 0; J < K; ++J) F.Intercept -= F.Coef[J] * MeanX[J];
  if (!Stats) return true;
  // Residuals and the regression sum from the data, not from the rotated right-hand side.
  F.SsResid = F.SsReg = 0.0;
  for (int32_t I = 0; I < N; ++I) {
    double Fitted = 0.0;
    for (int32_t J = 0; J < K; ++J) Fitted += Centred[J][I] * F.Coef[J];
    const double Resid = (D.Y[I] - MeanY) - Fitted;
    F.SsResid += Resid * Resid;
    F.SsReg += Fitted * Fitted;
  }
  if (!Const) {
    // Without a constant the regression sum is about 0, not about the mean.
    F.SsReg = 0.0;
    for (int32_t I = 0; I < N; ++I) {
      double Fitted = 0.0;
      for (int32_t J = 0; J < K; ++J) Fitted += D.X(I, J) * F.Coef[J];
      F.SsReg += Fitted * Fitted;
    }
  }
  F.Df = N - Rank - (Const ? 1 : 0);
  // (X'X)^-1 = R^-1 R^-T over the columns kept.
  std::vector<std::vector<double>> Inv(Rank, std::vector<double>(Rank, 0.0));  // R^-1, upper triangular
  for (int32_t J = 0; J < Rank; ++J) {
    Inv[J][J] = 1.0 / R(J, J);
    for (int32_t I = J - 1; I >= 0; --I) {
      double S = 0.0;
      for (int32_t L = I + 1; L <= J; ++L) S += R(I, L) * Inv[L][J];
      Inv[I][J] = -S / R(I, I);
    }
  }
  const double Sey2 = F.Df > 0 ? F.SsResid / F.Df : 0.0;
  F.CoefSe.assign(K, 0.0);
  for (int32_t I = 0; I < Rank; ++I) {
    double S = 0.0;
    for (int32_t J = I; J < Rank; ++J) S += Inv[I][J] * Inv[I][J];
    F.CoefSe[Order[I]] = std::sqrt(Sey2 * S);
  }
  if (Const) {
    // Var(b) = sey^2 (1/n + m' (X'X)^-1 m), m the means of the kept columns.
    double Q = 0.0;
    for (int32_t J = 0; J < Rank; ++J) {
      double S = 0.0;
      for (int32_t I = 0; I <= J; ++I) S += Inv[I][J] * MeanX[Order[I]];
      Q += S * S;
    }
    F.InterceptSe = std::sqrt(Sey2 * (1.0 / N + Q));
  }
  return true;
}

TFormulaArg Estimate(std::span<const TFormulaArg> Args, bool Logarithmic) {
  if (!HasArgCount(Args, 1)) return ErrorArg(ceValue);
  TCellErrorCode Error = ceNone;
  bool Const, Stats;
  if (!ReadBool(Args, 2, true, Const, Error) || !ReadBool(Args, 3, false, Stats, Error)) return ErrorArg(Error);
  TFitData D;
  TFit F;
  if (!ReadFitData(Args, Logarithmic, D, Error) || !Fit(D, Const, Stats, F, Error)) return ErrorArg(Error);
  const int32_t Cols = F.K + 1;
  const auto Out = [&](double V) { return NumberResult(Logarithmic ? std::exp(V) : V); };
  const int32_t Rows = Stats ? 5 : 1;
  std::vector<TCellValue> Cells(static_cast<size_t>(Rows) * Cols, ErrorValue(ceNA));
  for (int32_t J = 0; J < F.K; ++J) Cells[J] = Out(F.Coef[F.K - 1 - J]);
  Cells[F.K] = Out(Const ? F.Intercept : 0.0);
  if (Stats) {
    const auto At = [&](int32_t R, int32_t C) -> TCellValue& { return Cells[static_cast<size_t>(R) * Cols + C]; };
    const bool HasDf = F.Df > 0;
    for (int32_t J = 0; J < F.K; ++J) At(1, J) = HasDf ? NumberResult(F.CoefSe[F.K - 1 - J]) : ErrorValue(ceNum);
    At(1, F.K) = !Const ? ErrorValue(ceNA) : HasDf ? NumberResult(F.InterceptSe) : ErrorValue(ceNum);
    const double Total = F.SsReg + F.SsResid;
    At(2, 0) = Total > 0.0 ? NumberResult(F.SsReg / Total) : ErrorValue(ceNum);
    At(2, 1) = HasDf ? NumberResult(std::sqrt(F.SsResid / F.Df)) : ErrorValue(ceNum);
    At(3, 0) = HasDf && F.SsResid > 0.0 && F.Rank > 0 ? NumberResult((F.SsReg / F.Rank) / (F.SsResid / F.Df))
                                                       : ErrorValue(ceNum);
    At(3, 1) = NumberResult(F.Df);
    At(4, 0) = NumberResult(F.SsReg);
    At(4, 1) = NumberResult(F.SsResid);
  }
  return ArrayOf(std::move(Cells), Rows, Cols);
}

TFormulaArg Predict(std::span<const TFormulaArg> Args, bool Logarithmic) {
  if (!HasArgCount(Args, 1)) return ErrorArg(ceValue);
  TCellErrorCode Error = ceNone;
  bool Const;
  if (!ReadBool(Args, 3, true, Const, Error)) return ErrorArg(Error);
  TFitData D;
  TFit F;
  if (!ReadFitData(Args, Logarithmic, D, Error) || !Fit(D, Const, false, F, Error)) return ErrorArg(Error);
  TMatrix New;
  if (Args.size() > 2 && !IsOmittedArg(Args[2])) {
    if (!ReadMatrix(Args[2], New, Error)) return ErrorArg(Error);
  } else if (Args.size() > 1 && !IsOmittedArg(Args[1])) {
    if (!ReadMatrix(Args[1], New, Error)) return ErrorArg(Error);
  } else {
    BlockSize(Args[0], New.Rows, New.Cols);
    New.V.resize(static_cast<size_t>(New.Rows) * New.Cols);
    std::iota(New.V.begin(), New.V.end(), 1.0);
  }
  const auto Value = [&](double Linear) { return NumberResult(Logarithmic ? std::exp(Linear) : Linear); };
  std::vector<TCellValue> Cells;
  if (F.K == 1 && (D.Simple || (D.ByRows ? New.Rows == 1 : New.Cols == 1))) {
    // One variable: a prediction for every new x, in its shape.
    Cells.reserve(New.V.size());
    for (double X : New.V) Cells.push_back(Value(F.Intercept + F.Coef[0] * X));
    return ArrayOf(std::move(Cells), New.Rows, New.Cols);
  }
  if (D.ByRows) {
    if (New.Rows != F.K) return ErrorArg(ceRef);
    for (int32_t C = 0; C < New.Cols; ++C) {
      double S = F.Intercept;
      for (int32_t J = 0; J < F.K; ++J) S += F.Coef[J] * New(J, C);
      Cells.push_back(Value(S));
    }
    return ArrayOf(std::move(Cells), 1, New.Cols);
  }
  if (New.Cols != F.K) return ErrorArg(ceRef);
  for (int32_t R = 0; R < New.Rows; ++R) {
    double S = F.Intercept;
    for (int32_t J = 0; J < F.K; ++J) S += F.Coef[J] * New(R, J);
    Cells.push_back(Value(S));
  }
  return ArrayOf(std::move(Cells), New.Rows, 1);
}

}  // namespace

TFormulaArg EvalMUnit(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 1)) return ErrorArg(ceValue);
  const TNumberRead N = ReadFiniteNumber(Args[0]);
  if (!N.Ok()) return ErrorArg(N.Error);
  const double Size = std::trunc(N.Value);
  if (Size < 1.0) return ErrorArg(ceValue);
  if (Size > 1000.0 || !ResultFits(static_cast<int64_t>(Size), static_cast<int64_t>(Size))) return ErrorArg(ceNum);
  const int32_t K = static_cast<int32_t>(Size);
  TMatrix M{K, K, std::vector<double>(static_cast<size_t>(K) * K, 0.0)};
  for (int32_t I = 0; I < K; ++I) M(I, I) = 1.0;
  return ArrayOf(M);
}

TFormulaArg EvalMMult(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 2)) return ErrorArg(ceValue);
  int32_t Ar, Ac, Br, Bc;
  BlockSize(Args[0], Ar, Ac);
  BlockSize(Args[1], Br, Bc);
  if (Ac != Br) return ErrorArg(ceValue);
  if (!ResultFits(Ar, Bc)) return ErrorArg(ceNum);
  TMatrix A, B;
  TCellErrorCode Error = ceNone;
  if (!ReadMatrix(Args[0], A, Error) || !ReadMatrix(Args[1], B, Error)) return ErrorArg(Error);
  TMatrix C{Ar, Bc, std::vector<double>(static_cast<size_t>(Ar) * Bc, 0.0)};
  for (int32_t I = 0; I < Ar; ++I)
    for (int32_t K = 0; K < Ac; ++K) {
      const double F = A(I, K);
      double* Row = &C(I, 0);
      const double* BRow = &B.V[static_cast<size_t>(K) * Bc];
      for (int32_t J = 0; J < Bc; ++J) Row[J] += F * BRow[J];
    }
  return ArrayOf(C);
}

TCellValue EvalMDeterm(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 1)) return ErrorValue(ceValue);
  int32_t Rows, Cols;
  BlockSize(Args[0], Rows, Cols);
  if (Rows != Cols) return ErrorValue(ceValue);
  TMatrix M;
  TCellErrorCode Error = ceNone;
  if (!ReadMatrix(Args[0], M, Error)) return ErrorValue(Error);
  std::vector<int32_t> Perm;
  int Sign;
  if (!Decompose(M, Perm, Sign)) return NumberResult(0.0);
  double Det = Sign;
  for (int32_t I = 0; I < Rows; ++I) Det *= M(I, I);
  return NumberResult(Det);
}

TFormulaArg EvalMInverse(std::span<const TFormulaArg> Args) {
  if (!HasArgCount(Args, 1)) return ErrorArg(ceValue);
  int32_t Rows, Cols;
  BlockSize(Args[0], Rows, Cols);
  if (Rows != Cols) return ErrorArg(ceValue);
  TMatrix M;
  TCellErrorCode Error = ceNone;
  if (!ReadMatrix(Args[0], M, Error)) return ErrorArg(Error);
  std::vector<int32_t> Perm;
  int Sign;
  if (!Decompose(M, Perm, Sign)) return ErrorArg(ceNum);
  const int32_t N = Rows;
  // Solve L U X = P for each column of the identity.
  TMatrix Inv{N, N, std::vector<double>(static_cast<size_t>(N) * N, 0.0)};
  std::vector<double> Col(N);
  for (int32_t C = 0; C < N; ++C) {
    for (int32_t I = 0; I < N; ++I) Col[I] = Perm[I] == C ? 1.0 : 0.0;
    for (int32_t I = 0; I < N; ++I) {
      double S = Col[I];
      const double* Row = &M(I, 0);
      for (int32_t J = 0; J < I; ++J) S -= Row[J] * Col[J];
      Col[I] = S;
    }
    for (int32_t I = N - 1; I >= 0; --I) {
      double S = Col[I];
      const double* Row = &M(I, 0);
      for (int32_t J = I + 1; J < N; ++J) S -= Row[J] * Col[J];
      Col[I] = S / Row[I];
    }
    for (int32_t I = 0; I < N; ++I) Inv(I, C) = Col[I];
  }
  for (double X : Inv.V)
    if (!std::isfinite(X)) return ErrorArg(ceNum);
  return ArrayOf(Inv);
}

TFormulaArg EvalLinest(std::span<const TFormulaArg> Args) { return Estimate(Args, false); }
TFormulaArg EvalLogest(std::span<const TFormulaArg> Args) { return Estimate(Args, true); }
TFormulaArg EvalTrend(std::span<const TFormulaArg> Args) { return Predict(Args, false); }
TFormulaArg EvalGrowth(std::span<const TFormulaArg> Args) { return Predict(Args, true); }

}  // namespace Tablora
