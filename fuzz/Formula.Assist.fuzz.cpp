// Colours, completes and steps through arbitrary text as a formula being
// typed, with carets before, inside and past the text: spans cover the text
// in order, and a completion prefix and a stepped caret stay inside it.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/formula/Formula.Assist.h"
#include "core/platform/Platform.Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using Tablora::TFormulaAssist;
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  const int64_t Units = static_cast<int64_t>(Tablora::Utf16Length(Text));

  int64_t End = 0;
  for (const Tablora::TFormulaColorSpan& Span : TFormulaAssist::ColorSpans(Text)) {
    if (Span.Length <= 0 || Span.StartIndex != End) std::abort();
    if ((Span.Kind == Tablora::TFormulaColorKind::fckRef) != (Span.RefColorIndex >= 0) || Span.RefColorIndex > 5)
      std::abort();
    End = Span.StartIndex + Span.Length;
  }
  if (End != (Text.starts_with('=') ? Units : 0)) std::abort();

  const int32_t Last = static_cast<int32_t>(Units);
  for (int32_t Caret : {INT_MIN, -1, 0, 1, 2, Last / 2, Last - 1, Last, Last + 1, INT_MAX}) {
    int32_t StartPos = 0;
    const std::string Prefix = TFormulaAssist::AutocompletePrefix(Text, Caret, StartPos);
    if (!Prefix.empty() && (StartPos < 0 || StartPos + static_cast<int64_t>(Prefix.size()) > Last)) std::abort();
    if (!Prefix.empty()) (void)TFormulaAssist::AutocompleteCandidates(Prefix);
    for (bool Backward : {false, true}) {
      const int32_t Next = TFormulaAssist::NextArgumentCaret(Text, Caret, Backward);
      if (Next != Caret && (Next < 0 || Next > Last)) std::abort();
    }
    (void)TFormulaAssist::CaretAllowsPointing(Text, Caret);
  }
  return 0;
}
