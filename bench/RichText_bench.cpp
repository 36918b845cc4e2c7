// The editors' text model and layout: a long wrapped paragraph laid out with a
// measurer whose cost grows with the text it is given, and a long typing
// burst into one document.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "core/richtext/RichText.Document.h"
#include "core/richtext/RichText.Layout.h"

namespace {

using Tablora::TCellFontInfo;
using Tablora::TRichTextDocument;
using Tablora::TRichTextLayout;

// Walks every byte, as a real measurer walks every glyph.
float WalkingWidth(std::string_view Text, std::string_view, float, bool, bool) {
  float W = 0.0f;
  for (char C : Text) W += C == ' ' ? 3.0f : 7.0f;
  benchmark::DoNotOptimize(W);
  return W;
}

std::string Paragraph(size_t Length) {
  static const char* const Words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
  std::string Out;
  for (size_t I = 0; Out.size() < Length; ++I) {
    if (!Out.empty()) Out += ' ';
    Out += Words[I % 8];
  }
  Out.resize(Length);
  return Out;
}

void BM_RichTextLayout_RebuildWrappedParagraph(benchmark::State& State) {
  TRichTextDocument Doc;
  Doc.LoadPlain(Paragraph(10000), TCellFontInfo::Default());
  TRichTextLayout Layout(&Doc);
  Layout.SetMeasure(WalkingWidth);
  Layout.SetWrap(true, 400.0f);
  for (auto _ : State) {
    Layout.Rebuild();
    benchmark::DoNotOptimize(Layout.TotalHeight());
  }
  State.counters["lines"] = static_cast<double>(Layout.LineCount());
}
BENCHMARK(BM_RichTextLayout_RebuildWrappedParagraph)->Unit(benchmark::kMillisecond);

void BM_RichTextDocument_Type10000Characters(benchmark::State& State) {
  const std::string Text = Paragraph(10000);
  for (auto _ : State) {
    TRichTextDocument Doc;
    for (char C : Text) Doc.InsertText(std::string_view(&C, 1));
    benchmark::DoNotOptimize(Doc.GetTextLength());
  }
}
BENCHMARK(BM_RichTextDocument_Type10000Characters)->Unit(benchmark::kMillisecond);

}  // namespace
