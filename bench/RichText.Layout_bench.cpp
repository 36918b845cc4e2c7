// The layout of a long Calibri paragraph measured with the installed fonts,
// wrapped and on one line.
#include <benchmark/benchmark.h>

#include <string>

#include "core/platform/Platform.Fonts.h"
#include "core/richtext/RichText.Document.h"
#include "core/richtext/RichText.Layout.h"

namespace {

using Tablora::TCellFontInfo;
using Tablora::TRichTextDocument;
using Tablora::TRichTextLayout;

std::string Paragraph(size_t Length) {
  static const char* const Words[] = {"Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing",
                                      "elit.", "Vivamus", "AVATAR", "Tw\xC3\xB6", "1234.56"};
  std::string Out;
  for (size_t I = 0; Out.size() < Length; ++I) {
    if (!Out.empty()) Out += ' ';
    Out += Words[I % 12];
  }
  Out.resize(Length);
  return Out;
}

void Rebuild(benchmark::State& State, bool Wrap) {
  TRichTextDocument Doc;
  Doc.LoadPlain(Paragraph(10000), TCellFontInfo::Default());
  TRichTextLayout Layout(&Doc);
  Layout.SetMeasure(Tablora::FontMeasureProc(96));
  Layout.SetLineHeightMeasure(Tablora::FontLineHeightProc(96));
  Layout.SetAscentMeasure(Tablora::FontAscentProc(96));
  Layout.SetWrap(Wrap, 400.0f);
  for (auto _ : State) {
    Layout.Rebuild();
    benchmark::DoNotOptimize(Layout.TotalHeight());
  }
  State.counters["lines"] = static_cast<double>(Layout.LineCount());
  State.counters["width"] = Layout.TotalWidth();
}

void BM_RichTextLayout_CalibriWrapped400(benchmark::State& State) { Rebuild(State, true); }
void BM_RichTextLayout_CalibriUnwrapped(benchmark::State& State) { Rebuild(State, false); }
BENCHMARK(BM_RichTextLayout_CalibriWrapped400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RichTextLayout_CalibriUnwrapped)->Unit(benchmark::kMillisecond);

// One short string measured in full each time, for the cost per call.
void BM_Fonts_MeasureShortText(benchmark::State& State) {
  const std::string Text = "Quarterly revenue 2026";
  for (auto _ : State)
    benchmark::DoNotOptimize(Tablora::MeasureTextWidthPx(Text, "Calibri", 11, false, false, 96));
}
BENCHMARK(BM_Fonts_MeasureShortText);

}  // namespace
