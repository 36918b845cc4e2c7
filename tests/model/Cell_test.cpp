#include "core/model/Cell.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace Tablora {
namespace {

TCell NumberCell(double Number) {
  TCell C;
  C.Value = TCellValue::FromNumber(Number);
  return C;
}

TEST(Cell, SmallAndCheapToCopy) {
  static_assert(sizeof(TCell) <= 112, "a worksheet stores millions of cells");
  static_assert(std::is_nothrow_move_constructible_v<TCell>);

  TCell Plain = NumberCell(42);
  TCell Copy = Plain;
  EXPECT_FALSE(Plain.HasOutOfLineData());
  EXPECT_FALSE(Copy.HasOutOfLineData());
  EXPECT_EQ(Copy.Value.Number, 42);

  // Reading the rarely used fields of a plain cell gives their defaults and
  // allocates nothing.
  EXPECT_EQ(Plain.FormatOverride(), TCellFormat::Default());
  EXPECT_TRUE(Plain.RichText().empty());
  EXPECT_TRUE(Plain.CachedValue().IsEmpty());
  EXPECT_EQ(Plain.Sparkline(), TSparklineData{});
  EXPECT_FALSE(Plain.HasOutOfLineData());
}

TEST(Cell, CopiesAreIndependent) {
  TCell A = TCell::CreateEmpty();
  A.Value = TCellValue::FromText("ab");
  A.MutableFormatOverride().Font.Bold = true;
  A.HasFormatOverride = true;
  A.SetRichText({{"a", TCellFontInfo::Default()}, {"b", A.FormatOverride().Font}});
  A.SetCachedResult(TCellValue::FromNumber(3));
  A.MutableSparkline().Values = {1, 2, 3};

  TCell B = A;
  B.MutableFormatOverride().Font.Italic = true;
  B.MutableRichText()[0].Text = "x";
  B.MutableCachedValue().Number = 4;
  B.MutableSparkline().Values.push_back(5);
  EXPECT_FALSE(A.FormatOverride().Font.Italic);
  EXPECT_TRUE(B.FormatOverride().Font.Bold);
  EXPECT_EQ(A.RichText()[0].Text, "a");
  EXPECT_EQ(A.CachedValue().Number, 3);
  EXPECT_EQ(A.Sparkline().Values.size(), 3u);

  B = A;  // assignment replaces every field
  EXPECT_FALSE(B.FormatOverride().Font.Italic);
  EXPECT_EQ(B.CachedValue().Number, 3);
  EXPECT_EQ(B.RichText(), A.RichText());
  B = NumberCell(1);
  EXPECT_FALSE(B.HasOutOfLineData());
  EXPECT_FALSE(B.HasCachedValue);

  TCell& Self = A;
  A = Self;
  EXPECT_EQ(A.RichText().size(), 2u);
}

TEST(Cell, IsEmpty) {
  struct Case { const char* Name; void (*Change)(TCell&); bool Empty; };
  for (const Case& C : {
           Case{"nothing", [](TCell&) {}, true},
           {"value", [](TCell& X) { X.Value = TCellValue::FromNumber(0); }, false},
           {"style index", [](TCell& X) { X.StyleIndex = 3; }, false},
           {"style index back to 0", [](TCell& X) { X.StyleIndex = 3; X.StyleIndex = 0; }, true},
           {"override", [](TCell& X) { X.HasFormatOverride = true; }, false},
           {"override without flag", [](TCell& X) { X.MutableFormatOverride().Font.Bold = true; }, true},
           {"rich text only", [](TCell& X) { X.SetRichText({{"hi", TCellFontInfo::Default()}}); }, true},
           {"cached value", [](TCell& X) { X.SetCachedResult(TCellValue::Empty()); }, false},
           {"sparkline", [](TCell& X) { X.MutableSparkline().Kind = TSparklineKind::spkLine; }, false},
           {"sparkline cleared",
            [](TCell& X) {
              X.MutableSparkline() = TSparklineData{TSparklineKind::spkBar, 3, 5, 0x0000FF, {1, 3}};
              X.ClearCachedResult();
            },
            true},
       }) {
    SCOPED_TRACE(C.Name);
    TCell Cell = TCell::CreateEmpty();
    C.Change(Cell);
    EXPECT_EQ(Cell.IsEmpty(), C.Empty);
  }
}

TEST(Cell, CachedResult) {
  TCell Cell;
  Cell.Value = TCellValue::FromFormula("=A1*2");
  EXPECT_FALSE(Cell.HasCachedValue);

  // A formula result is kept as the text of its formula.
  Cell.SetCachedResult(TCellValue::FromFormula("=A1"));
  EXPECT_TRUE(Cell.HasCachedValue);
  EXPECT_EQ(Cell.CachedValue().Kind, TCellValueKind::cvkText);
  EXPECT_EQ(Cell.CachedValue().Text, "=A1");
  EXPECT_EQ(Cell.CachedValue().Formula, "");

  Cell.SetCachedResult(TCellValue::FromError(TCellErrorCode::ceDiv0));
  EXPECT_EQ(Cell.CachedValue().ErrorCode, TCellErrorCode::ceDiv0);

  Cell.SetSparkline(TSparklineData{TSparklineKind::spkColumn, 7, 9, 0x00FF00, {2, 7}});
  Cell.ClearCachedResult();
  EXPECT_FALSE(Cell.HasCachedValue);
  EXPECT_TRUE(Cell.CachedValue().IsEmpty());
  EXPECT_EQ(Cell.Sparkline().Kind, TSparklineKind::spkNone);
  EXPECT_TRUE(Cell.Sparkline().Values.empty());
  EXPECT_EQ(Cell.Sparkline().MaxVal, 9);  // kept, counts for nothing without a kind
  EXPECT_EQ(Cell.Value.Formula, "=A1*2");

  TCell Plain = NumberCell(5);
  Plain.ClearCachedResult();
  EXPECT_FALSE(Plain.HasOutOfLineData());
}

}  // namespace
}  // namespace Tablora
