// Filled columns of formulas that read ranges (a sliding sum, a lookup into
// a fixed table, a window over the column itself, running totals down from a
// fixed top and up to a fixed bottom) follow every kind of edit:
// after each step the results are those of a fresh evaluator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formula/Formula.Evaluator.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;

class TFilledRangeReadersTest : public TSheetFixture {
 protected:
  static constexpr int32_t Rows = 40;

  void SetUp() override {
    for (int32_t Row = 1; Row <= 10; ++Row) {
      Set("G" + R(Row), Row);
      Set("H" + R(Row), Row * 100);
    }
    for (int32_t Row = 1; Row <= Rows + 3; ++Row) Set("A" + R(Row), Row % 10 + 1);
    for (int32_t Row = 1; Row <= Rows; ++Row) {
      Set("B" + R(Row), "=SUM(A" + R(Row) + ":A" + R(Row + 2) + ")");
      Set("C" + R(Row), "=VLOOKUP(A" + R(Row) + ",$G$1:$H$10,2,FALSE)");
      Set("D" + R(Row), Row < 3 ? "=A" + R(Row) : "=SUM(D" + R(Row - 2) + ":D" + R(Row - 1) + ")-A" + R(Row));
      Set("F" + R(Row), "=SUM($A$1:A" + R(Row) + ")");
      Set("I" + R(Row), "=SUM(A" + R(Row) + ":A$" + R(Rows + 3) + ")");
    }
  }

  static std::string R(int32_t Row) { return std::to_string(Row); }

  // What every formula column shows, here and in a fresh evaluation.
  void ExpectAsFresh(const std::string& Step) {
    static constexpr char Cols[] = "BCDEFI";
    constexpr size_t Width = sizeof(Cols) - 1;
    std::vector<std::string> Shown;
    auto Snapshot = [&] {
      std::vector<std::string> Out;
      for (int32_t Row = 1; Row <= Rows + 2; ++Row)
        for (size_t C = 0; C < Width; ++C) Out.push_back(TestSupport::Show(Value(Cols[C] + R(Row))));
      return Out;
    };
    Shown = Snapshot();
    TFormulaEvaluator Fresh(&Book);
    Fresh.RecalculateAll();
    const std::vector<std::string> Full = Snapshot();
    for (size_t I = 0; I < Shown.size(); ++I)
      EXPECT_EQ(Shown[I], Full[I]) << Step << " at " << Cols[I % Width] << I / Width + 1;
  }
};

TEST_F(TFilledRangeReadersTest, EditsThroughRunsOfRangeReaders) {
  enum TKind { Write, InsertRows, DeleteRows };
  struct TStep {
    const char* Name;
    TKind Kind;
    const char* Ref;    // Write: the cell, or none
    const char* Input;  // Write: what it gets
    int32_t Row = 0, Count = 0;
  };
  const TStep Steps[] = {
      {"first evaluation", Write, nullptr, nullptr},
      {"an input inside the windows", Write, "A12", "50"},
      {"a cell of the fixed table", Write, "H5", "-7"},
      {"the table's key column", Write, "G3", "9"},
      {"a formula changed in the middle", Write, "B20", "=SUM(A1:A5)*2"},
      {"a lookup changed in the middle", Write, "C15", "=MAX($G$1:$H$10)"},
      {"a window's formula cleared", Write, "D10", ""},
      {"a running total changed in the middle", Write, "F18", "=SUM($A$1:A17)+1"},
      {"a running total up changed in the middle", Write, "I22", "=SUM(A$2:A22)"},
      {"a running total cleared", Write, "F25", ""},
      {"an input read after the changes", Write, "A19", "3"},
      {"rows inserted through the runs", InsertRows, nullptr, nullptr, 8, 2},
      {"an input edited after the insertion", Write, "A9", "4"},
      {"rows deleted through the runs", DeleteRows, nullptr, nullptr, 25, 3},
      {"the fixed table edited after the deletion", Write, "H2", "1"},
      {"a reader of the whole column added", Write, "E1", "=SUM(B1:B40)"},
      {"an input read by it", Write, "A30", "100"},
      {"the top input of the running totals", Write, "A1", "-5"},
      {"the bottom input of the running totals", Write, "A40", "7"},
  };
  for (const TStep& Step : Steps) {
    if (Step.Kind == InsertRows) {
      ASSERT_TRUE(Book.InsertRows(0, Step.Row, Step.Count));
    } else if (Step.Kind == DeleteRows) {
      ASSERT_TRUE(Book.DeleteRows(0, Step.Row, Step.Count));
    }
    if (Step.Ref) Set(Step.Ref, Step.Input);
    Recalc();
    ExpectAsFresh(Step.Name);
  }
}

}  // namespace
}  // namespace Tablora
