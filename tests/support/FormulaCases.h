// A sheet on which a test writes one formula at a time and reads back what
// it shows: the value, or the whole block it spills.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/model/Spill.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora::TestSupport {

struct TFormulaCase {
  std::string Formula;
  std::string Expected;  // Show of one value, or "rows x cols: values" of a spill
};

class TFormulaCasesTest : public TSheetFixture {
 protected:
  std::string Result(std::string_view Ref, std::string_view Formula) {
    Set(Ref, Formula);
    Recalc();
    const TCellAddress Anchor = At(Ref);
    TSpillRange Spill;
    std::string Out;
    if (!Sheet().Spills().TryGetSpill(Anchor.Col, Anchor.Row, Spill)) {
      Out = Show(Value(Ref));
    } else {
      Out = std::to_string(Spill.EndRow - Spill.AnchorRow + 1) + "x" +
            std::to_string(Spill.EndCol - Spill.AnchorCol + 1) + ":";
      for (int32_t Row = Spill.AnchorRow; Row <= Spill.EndRow; ++Row) {
        if (Row > Spill.AnchorRow) Out += " /";
        for (int32_t Col = Spill.AnchorCol; Col <= Spill.EndCol; ++Col)
          Out += " " + Show(Value(ColToLetters(Col) + std::to_string(Row)));
      }
    }
    Set(Ref, "");
    Recalc();
    return Out;
  }

  // Each case in the cell Ref (FDefaultRef when empty), one after another.
  void RunCases(const std::vector<TFormulaCase>& Cases, std::string_view Ref = {}) {
    if (Ref.empty()) Ref = FDefaultRef;
    for (const TFormulaCase& C : Cases) {
      SCOPED_TRACE(C.Formula);
      EXPECT_EQ(Result(Ref, C.Formula), C.Expected);
    }
  }
  void RunCases(std::string_view Ref, const std::vector<TFormulaCase>& Cases) { RunCases(Cases, Ref); }

  std::string_view FDefaultRef = "H20";
};

}  // namespace Tablora::TestSupport
