#include "tests/support/SheetFixture.h"

#include <bit>
#include <charconv>

namespace Tablora::TestSupport {

TCellAddress TSheetFixture::At(std::string_view ARef) {
  TCellAddress A = TCellAddress::FromA1(ARef);
  EXPECT_TRUE(A.IsValid()) << "not a cell address: " << ARef;
  return A;
}

void TSheetFixture::Set(std::string_view ARef, std::string_view AInput) {
  if (AInput.empty()) {
    Set(ARef, TCellValue::Empty());
    return;
  }
  if (AInput.front() == '=') {
    Set(ARef, TCellValue::FromFormula(AInput));
    return;
  }
  double Number = 0;
  auto [End, Error] = std::from_chars(AInput.data(), AInput.data() + AInput.size(), Number);
  if (Error == std::errc() && End == AInput.data() + AInput.size())
    Set(ARef, TCellValue::FromNumber(Number));
  else
    Set(ARef, TCellValue::FromText(std::string(AInput)));
}

void TSheetFixture::Set(std::string_view ARef, double ANumber) {
  Set(ARef, TCellValue::FromNumber(ANumber));
}

void TSheetFixture::Set(std::string_view ARef, const TCellValue& AValue) {
  TCellAddress A = At(ARef);
  TCell C = Sheet().GetCell(A);
  C.Value = AValue;
  C.ClearCachedResult();
  Sheet().SetCell(A, C);
}

std::string TSheetFixture::Text(std::string_view ARef) {
  return Sheet().GetDisplayText(At(ARef), &Book.StyleSheet());
}

TCellValue TSheetFixture::Value(std::string_view ARef) {
  return Sheet().GetEffectiveValue(At(ARef));
}

namespace {

::testing::AssertionResult SameValue(const char* AField, const TCellValue& A, const TCellValue& B) {
  auto Differs = [&](const char* What) {
    return ::testing::AssertionFailure()
           << AField << "." << What << " differs: expected kind " << static_cast<int>(A.Kind) << " \""
           << A.ToDisplayString() << "\", got kind " << static_cast<int>(B.Kind) << " \""
           << B.ToDisplayString() << "\"";
  };
  if (A.Kind != B.Kind) return Differs("Kind");
  if (A.Text != B.Text) return Differs("Text");
  if (std::bit_cast<uint64_t>(A.Number) != std::bit_cast<uint64_t>(B.Number)) return Differs("Number");
  if (A.BooleanValue != B.BooleanValue) return Differs("BooleanValue");
  if (A.ErrorCode != B.ErrorCode) return Differs("ErrorCode");
  if (A.Formula != B.Formula) return Differs("Formula");
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult SameCell(const TCell& AExpected, const TCell& AActual) {
  if (auto R = SameValue("Value", AExpected.Value, AActual.Value); !R) return R;
  if (AExpected.StyleIndex != AActual.StyleIndex)
    return ::testing::AssertionFailure()
           << "StyleIndex: expected " << AExpected.StyleIndex << ", got " << AActual.StyleIndex;
  if (AExpected.HasFormatOverride != AActual.HasFormatOverride)
    return ::testing::AssertionFailure() << "HasFormatOverride differs";
  if (AExpected.HasCachedValue != AActual.HasCachedValue)
    return ::testing::AssertionFailure() << "HasCachedValue differs";
  if (!(AExpected.FormatOverride() == AActual.FormatOverride()))
    return ::testing::AssertionFailure() << "FormatOverride differs";
  if (AExpected.RichText() != AActual.RichText()) return ::testing::AssertionFailure() << "RichText differs";
  if (auto R = SameValue("CachedValue", AExpected.CachedValue(), AActual.CachedValue()); !R) return R;
  if (!(AExpected.Sparkline() == AActual.Sparkline()))
    return ::testing::AssertionFailure() << "Sparkline differs";
  return ::testing::AssertionSuccess();
}

}  // namespace Tablora::TestSupport
