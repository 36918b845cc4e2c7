#include "core/richtext/RichText.Layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/platform/Platform.Text.h"

namespace Tablora {
namespace {

const std::string Emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

// Every UTF-16 unit is 10 wide, whatever the font.
float FixedWidth(std::string_view Text, std::string_view, float, bool, bool) {
  return 10.0f * static_cast<float>(Utf16Length(Text));
}

TCellFontInfo Sized(float Size) {
  TCellFontInfo F;
  F.Size = Size;
  return F;
}

struct TLaidOut {
  TRichTextDocument Doc;
  TRichTextLayout Layout{&Doc};

  explicit TLaidOut(const std::string& Text, bool Wrap = false, float Width = 0.0f) {
    Doc.LoadPlain(Text, TCellFontInfo::Default());
    Layout.SetMeasure(FixedWidth);
    Layout.SetWrap(Wrap, Width);
    Layout.Rebuild();
  }
  void Relayout() { Layout.Rebuild(); }
};

std::vector<std::pair<int32_t, int32_t>> LineSpans(const TRichTextLayout& L) {
  std::vector<std::pair<int32_t, int32_t>> Out;
  for (const TRichTextLineInfo& Line : L.Lines()) Out.emplace_back(Line.StartIndex, Line.EndIndex);
  return Out;
}

TEST(RichTextLayout, EmptyDocumentIsOneLineOfTheDefaultHeight) {
  TRichTextDocument Doc;
  TRichTextLayout Layout(&Doc);
  Layout.SetMeasure(FixedWidth);
  Layout.Rebuild();
  ASSERT_EQ(Layout.LineCount(), 1);
  EXPECT_EQ(LineSpans(Layout), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  EXPECT_EQ(Layout.Positions().size(), 1u);
  EXPECT_FLOAT_EQ(Layout.TotalHeight(), 14.85f);
  EXPECT_FLOAT_EQ(Layout.LineHeight(), 14.85f);
}

TEST(RichTextLayout, MetricFallbacksFollowTheFontSize) {
  TRichTextDocument Doc;
  Doc.LoadFromRuns({{"ab", Sized(20)}}, TCellFontInfo::Default());
  TRichTextLayout Layout(&Doc);
  Layout.SetMeasure(FixedWidth);
  Layout.Rebuild();
  EXPECT_FLOAT_EQ(Layout.Lines()[0].Height, 27.0f);
  EXPECT_FLOAT_EQ(Layout.Lines()[0].Ascent, 21.6f);

  // The callbacks win over the fallbacks.
  Layout.SetLineHeightMeasure([](std::string_view, float Size, bool, bool) { return Size * 2; });
  Layout.SetAscentMeasure([](std::string_view, float Size, bool, bool) { return Size; });
  Layout.Rebuild();
  EXPECT_FLOAT_EQ(Layout.Lines()[0].Height, 40.0f);
  EXPECT_FLOAT_EQ(Layout.Lines()[0].Ascent, 20.0f);

  // A uniform layout measures everything in the document's default font.
  Layout.SetUniformFont(true);
  Layout.Rebuild();
  EXPECT_FLOAT_EQ(Layout.Lines()[0].Height, 22.0f);
}

TEST(RichTextLayout, HardBreaksEndLines) {
  using TSpans = std::vector<std::pair<int32_t, int32_t>>;
  struct {
    const char* Text;
    TSpans Lines;
  } Cases[] = {
      {"ab\ncd", {{0, 2}, {3, 5}}},
      {"a\n\nb", {{0, 1}, {2, 2}, {3, 4}}},
      {"ab\n", {{0, 2}, {3, 3}}},
      {"ab\r\ncd", {{0, 2}, {3, 3}, {4, 6}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TLaidOut T(C.Text);
    EXPECT_EQ(LineSpans(T.Layout), C.Lines);
    EXPECT_FLOAT_EQ(T.Layout.TotalHeight(), 14.85f * static_cast<float>(C.Lines.size()));
    // The start of every line after a break is at x 0.
    for (const auto& Span : C.Lines) EXPECT_FLOAT_EQ(T.Layout.XOfIndex(Span.first), 0.0f);
  }
}

TEST(RichTextLayout, PositionQueries) {
  TLaidOut T("ab\ncd");
  const TRichTextLayout& L = T.Layout;
  EXPECT_EQ(L.LineOfIndex(2), 0);
  EXPECT_EQ(L.LineOfIndex(3), 1);
  EXPECT_EQ(L.LineOfIndex(-5), 0);
  EXPECT_EQ(L.LineOfIndex(99), 1);
  EXPECT_FLOAT_EQ(L.YOfIndex(2), L.Lines()[0].Top);
  EXPECT_FLOAT_EQ(L.YOfIndex(3), L.Lines()[1].Top);
  EXPECT_FLOAT_EQ(L.XOfIndex(2), 20.0f);
  EXPECT_FLOAT_EQ(L.XOfIndex(99), 20.0f);
  EXPECT_EQ(L.IndexAtLineCol(1, 1), 4);
  EXPECT_EQ(L.IndexAtLineCol(1, 9), 5);
  EXPECT_EQ(L.IndexAtLineCol(0, -3), 0);
  EXPECT_EQ(L.IndexAtLineCol(7, 0), 5);

  TLaidOut Blank("a\n\nb");
  EXPECT_EQ(Blank.Layout.LineOfIndex(2), 1);
  EXPECT_FLOAT_EQ(Blank.Layout.YOfIndex(2), Blank.Layout.Lines()[1].Top);

  TRichTextDocument Doc;
  TRichTextLayout Unbuilt(&Doc);
  EXPECT_FLOAT_EQ(Unbuilt.XOfIndex(3), 0.0f);
  EXPECT_FLOAT_EQ(Unbuilt.YOfIndex(3), 0.0f);
  EXPECT_EQ(Unbuilt.LineOfIndex(3), 0);
}

TEST(RichTextLayout, WrapBreaksAfterTheLastBlank) {
  TLaidOut T("aaa bbb", true, 50.0f);
  ASSERT_EQ(T.Layout.LineCount(), 2);
  EXPECT_EQ(T.Layout.Lines()[1].StartIndex, 4);
  EXPECT_FLOAT_EQ(T.Layout.XOfIndex(4), 0.0f);
  EXPECT_FLOAT_EQ(T.Layout.XOfIndex(7), 30.0f);
  EXPECT_FLOAT_EQ(T.Layout.Lines()[0].Width, 40.0f);
  EXPECT_EQ(T.Layout.LineOfIndex(4), 1);
}

TEST(RichTextLayout, WrapBreaksALongWordBeforeTheCharacterThatDoesNotFit) {
  TLaidOut T("abcdefgh", true, 35.0f);
  EXPECT_EQ(LineSpans(T.Layout), (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {3, 6}, {6, 8}}));
  EXPECT_FLOAT_EQ(T.Layout.XOfIndex(3), 0.0f);
  // Narrower than one character: every line still keeps one.
  TLaidOut Narrow("abc", true, 5.0f);
  EXPECT_EQ(LineSpans(Narrow.Layout), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {2, 3}}));
}

TEST(RichTextLayout, NothingWrapsWithWrappingOffOrWidthZero) {
  const std::string Long(500, 'x');
  for (auto [Wrap, Width] : {std::pair{false, 30.0f}, std::pair{true, 0.0f}}) {
    TLaidOut T(Long, Wrap, Width);
    EXPECT_EQ(T.Layout.LineCount(), 1);
    EXPECT_FLOAT_EQ(T.Layout.TotalWidth(), 5000.0f);
  }
}

TEST(RichTextLayout, BlankRunsCountOnlyBeforeTheVisibleText) {
  struct {
    const char* Name;
    TRichTextRuns Runs;
    float Height;
  } Cases[] = {
      {"leading blank", {{"  ", Sized(30)}, {"ab", Sized(20)}}, 40.5f},
      {"trailing blank", {{"ab", Sized(20)}, {"  ", Sized(30)}}, 27.0f},
      {"only blanks", {{" ", Sized(30)}, {" ", Sized(20)}}, 40.5f},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRichTextDocument Doc;
    Doc.LoadFromRuns(C.Runs, TCellFontInfo::Default());
    TRichTextLayout Layout(&Doc);
    Layout.SetMeasure(FixedWidth);
    Layout.Rebuild();
    ASSERT_EQ(Layout.LineCount(), 1);
    EXPECT_FLOAT_EQ(Layout.Lines()[0].Height, C.Height);
  }
}

TEST(RichTextLayout, RunHeightsCountOnTheLinesTheyReach) {
  TRichTextDocument Doc;
  Doc.LoadFromRuns({{"a\nb", TCellFontInfo::Default()}, {"c\nd", Sized(20)}}, TCellFontInfo::Default());
  TRichTextLayout Layout(&Doc);
  Layout.SetMeasure(FixedWidth);
  Layout.Rebuild();
  ASSERT_EQ(Layout.LineCount(), 3);
  EXPECT_FLOAT_EQ(Layout.Lines()[0].Height, 14.85f);
  EXPECT_FLOAT_EQ(Layout.Lines()[1].Height, 27.0f);
  EXPECT_FLOAT_EQ(Layout.Lines()[2].Height, 27.0f);
  EXPECT_FLOAT_EQ(Layout.Lines()[2].Top, 14.85f + 27.0f);
  EXPECT_FLOAT_EQ(Layout.TotalHeight(), 14.85f + 54.0f);
  EXPECT_FLOAT_EQ(Layout.Positions()[5].Y, Layout.Lines()[2].Top);
}

TEST(RichTextLayout, RightToLeftMirrorsEachLineWithoutAShaper) {
  TLaidOut T("ab\ncde");
  T.Layout.SetRTL(true);
  T.Relayout();
  const float Expected[] = {20, 10, 0, 30, 20, 10, 0};
  for (int32_t I = 0; I < 7; ++I) EXPECT_FLOAT_EQ(T.Layout.XOfIndex(I), Expected[I]) << I;
  T.Layout.SetRTL(false);
  T.Relayout();
  EXPECT_FLOAT_EQ(T.Layout.XOfIndex(0), 0.0f);
}

TEST(RichTextLayout, RebuildNeedsTheMeasureCallback) {
  TRichTextDocument Doc;
  TRichTextLayout Layout(&Doc);
  try {
    Layout.Rebuild();
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "TRichTextLayout: measure callback not set");
  }
}

TEST(RichTextLayout, KerningInsideARunCountsThroughPrefixWidths) {
  TRichTextDocument Doc;
  Doc.LoadPlain("AVA", TCellFontInfo::Default());
  TRichTextLayout Layout(&Doc);
  // "AV" kerns by -3.
  Layout.SetMeasure([](std::string_view Text, std::string_view, float, bool, bool) {
    float W = 10.0f * static_cast<float>(Text.size());
    if (Text.find("AV") != std::string_view::npos) W -= 3;
    return W;
  });
  Layout.Rebuild();
  EXPECT_FLOAT_EQ(Layout.XOfIndex(2), 17.0f);
  EXPECT_FLOAT_EQ(Layout.XOfIndex(3), 27.0f);
}

TEST(RichTextLayout, ALongUnbrokenLineIsMeasuredInBoundedPieces) {
  TRichTextDocument Doc;
  Doc.LoadPlain(std::string(20000, 'x'), TCellFontInfo::Default());
  TRichTextLayout Layout(&Doc);
  size_t Measured = 0;
  Layout.SetMeasure([&Measured](std::string_view Text, std::string_view, float, bool, bool) {
    Measured += Text.size();
    return 10.0f * static_cast<float>(Text.size());
  });
  Layout.Rebuild();
  EXPECT_FLOAT_EQ(Layout.XOfIndex(20000), 200000.0f);
  // Growing prefixes of the whole line would measure 200 million bytes.
  EXPECT_LT(Measured, 25000000u);
}

TEST(RichTextLayout, BothUnitsOfAPairShareOneX) {
  TLaidOut T("a" + Emoji + "b");
  const float Expected[] = {0, 10, 10, 30, 40};
  for (int32_t I = 0; I < 5; ++I) EXPECT_FLOAT_EQ(T.Layout.XOfIndex(I), Expected[I]) << I;
  EXPECT_EQ(T.Layout.IndexAtLineCol(0, 2), 1);
}

}  // namespace
}  // namespace Tablora
