#include "core/model/Cell.h"

#include <utility>

namespace Tablora {

namespace {

const TCellFormat& DefaultFormat() {
  static const TCellFormat Format = TCellFormat::Default();
  return Format;
}

const TRichTextRuns& NoRuns() {
  static const TRichTextRuns Runs;
  return Runs;
}

const TCellValue& EmptyValue() {
  static const TCellValue Value = TCellValue::Empty();
  return Value;
}

const TSparklineData& NoSparkline() {
  static const TSparklineData Data;
  return Data;
}

}  // namespace

TCell::TExtra::TExtra(const TExtra& Other)
    : FormatOverride(Other.FormatOverride ? std::make_unique<TCellFormat>(*Other.FormatOverride) : nullptr),
      RichText(Other.RichText),
      CachedValue(Other.CachedValue),
      Sparkline(Other.Sparkline) {}

TCell::TCell(const TCell& Other)
    : Value(Other.Value),
      StyleIndex(Other.StyleIndex),
      HasFormatOverride(Other.HasFormatOverride),
      HasCachedValue(Other.HasCachedValue),
      FExtra(Other.FExtra ? std::make_unique<TExtra>(*Other.FExtra) : nullptr) {}

TCell& TCell::operator=(const TCell& Other) {
  if (this != &Other) {
    TCell Copy(Other);
    *this = std::move(Copy);
  }
  return *this;
}

TCell::TExtra& TCell::Extra() {
  if (!FExtra) FExtra = std::make_unique<TExtra>();
  return *FExtra;
}

void TCell::SetCachedResult(TCellValue AValue) {
  if (AValue.Kind == TCellValueKind::cvkFormula) {
    AValue.Kind = TCellValueKind::cvkText;
    AValue.Text = std::move(AValue.Formula);
    AValue.Formula.clear();
  }
  Extra().CachedValue = std::move(AValue);
  HasCachedValue = true;
}

void TCell::ClearCachedResult() {
  HasCachedValue = false;
  if (!FExtra) return;
  FExtra->CachedValue = TCellValue::Empty();
  FExtra->Sparkline.Kind = TSparklineKind::spkNone;
  FExtra->Sparkline.Values.clear();
}

const TCellFormat& TCell::FormatOverride() const {
  return FExtra && FExtra->FormatOverride ? *FExtra->FormatOverride : DefaultFormat();
}

TCellFormat& TCell::MutableFormatOverride() {
  TExtra& E = Extra();
  if (!E.FormatOverride) E.FormatOverride = std::make_unique<TCellFormat>();
  return *E.FormatOverride;
}

const TRichTextRuns& TCell::RichText() const { return FExtra ? FExtra->RichText : NoRuns(); }

const TCellValue& TCell::CachedValue() const { return FExtra ? FExtra->CachedValue : EmptyValue(); }

const TSparklineData& TCell::Sparkline() const { return FExtra ? FExtra->Sparkline : NoSparkline(); }

}  // namespace Tablora
