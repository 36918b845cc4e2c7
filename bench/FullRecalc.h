// A full recalculation for benchmarks that measure evaluation: RecalculateAll
// evaluates only what changed, so the measured runs first take every formula
// cell as changed.
#pragma once

#include "core/formula/Formula.Evaluator.h"

namespace Tablora {

struct TFormulaEvaluatorTestAccess {
  static void RecalculateFull(TFormulaEvaluator& E) {
    E.FFullPending = true;
    E.RecalculateAll();
  }
};

inline void RecalculateFull(TFormulaEvaluator& E) { TFormulaEvaluatorTestAccess::RecalculateFull(E); }

}  // namespace Tablora
