#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/Platform.Text.h"
#include "core/richtext/RichText.Layout.h"

namespace Tablora {
namespace {

// "שלום עולם": Hebrew letters are U+05D0..U+05EA, two bytes each.
const std::string Shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
const std::string Olam = "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
const std::string Alef = "\xD7\x90";
const std::string Bet = "\xD7\x91";
const std::string Emoji = "\xF0\x9F\x98\x80";

float FixedWidth(std::string_view Text, std::string_view, float, bool, bool) {
  return 10.0f * static_cast<float>(Utf16Length(Text));
}

// One cluster per character, 10 wide (20 for a pair). Hebrew letters run
// right to left, so do blanks in a right-to-left paragraph; runs of one
// direction are placed right to left for a right-to-left base, each
// right-to-left run reversed inside.
class TTestShaper : public IRichTextShaper {
 public:
  std::function<void(std::vector<TRichTextCluster>&)> Tamper;
  bool Answer = true;
  bool Throw = false;
  int32_t Calls = 0;

  bool Shape(const std::string& Text, const TRichTextShaperFont& Font,
             std::vector<TRichTextCluster>& Clusters) override {
    ++Calls;
    if (Throw) throw std::runtime_error("shaper failed");
    if (!Answer) return false;
    Clusters.clear();
    bool AnyRtl = false;
    std::vector<TRichTextCluster> Logical;
    int32_t Unit = 0;
    for (size_t Pos = 0; Pos < Text.size();) {
      const char32_t Cp = NextCodePoint(Text, Pos);
      TRichTextCluster C;
      C.CharStart = Unit;
      Unit += Cp >= 0x10000 ? 2 : 1;
      C.CharEnd = Unit;
      C.Width = 10.0f * static_cast<float>(C.CharEnd - C.CharStart);
      C.RTL = Cp >= 0x5D0 && Cp <= 0x5EA;
      C.LineBreakOpportunity = Cp == U' ';
      AnyRtl = AnyRtl || C.RTL;
      Logical.push_back(C);
    }
    const bool Base = Font.BaseRTL || AnyRtl;
    for (size_t I = 0; I < Logical.size(); ++I)
      if (Logical[I].LineBreakOpportunity) Logical[I].RTL = Base;
    // Runs of one direction, in logical order.
    std::vector<std::vector<TRichTextCluster>> Runs;
    for (const TRichTextCluster& C : Logical) {
      if (Runs.empty() || Runs.back().back().RTL != C.RTL) Runs.emplace_back();
      Runs.back().push_back(C);
    }
    if (Base) std::reverse(Runs.begin(), Runs.end());
    float X = 0.0f;
    for (auto& Run : Runs) {
      if (Run.front().RTL) std::reverse(Run.begin(), Run.end());
      for (TRichTextCluster& C : Run) {
        C.VisualX = X;
        X += C.Width;
        Clusters.push_back(C);
      }
    }
    // The layout orders clusters itself: hand them over out of order.
    std::reverse(Clusters.begin(), Clusters.end());
    if (Tamper) Tamper(Clusters);
    return true;
  }
};

struct TShaped {
  TRichTextDocument Doc;
  TRichTextLayout Layout{&Doc};
  std::shared_ptr<TTestShaper> Shaper = std::make_shared<TTestShaper>();

  explicit TShaped(const std::string& Text, bool Wrap = false, float Width = 0.0f, bool Rtl = false) {
    Doc.LoadPlain(Text, TCellFontInfo::Default());
    Layout.SetMeasure(FixedWidth);
    Layout.SetShaper(Shaper);
    Layout.SetWrap(Wrap, Width);
    Layout.SetRTL(Rtl);
    Layout.Rebuild();
  }
  float Mid(int32_t Line) const { return Layout.Lines()[Line].Top + Layout.Lines()[Line].Height / 2; }
};

TEST(RichTextShaping, TakenOnlyForRightToLeftText) {
  TShaped Latin("hello");
  EXPECT_FALSE(Latin.Layout.UsesShaper());
  EXPECT_EQ(Latin.Shaper->Calls, 0);
  TShaped Declared("hello", false, 0.0f, true);
  EXPECT_TRUE(Declared.Layout.UsesShaper());
  TShaped Hebrew(Shalom);
  EXPECT_TRUE(Hebrew.Layout.UsesShaper());
  TShaped Empty("", false, 0.0f, true);
  EXPECT_FALSE(Empty.Layout.UsesShaper());
}

TEST(RichTextShaping, ClustersLeftToRightWithPositionZeroAtTheRight) {
  TShaped T(Shalom + " " + Olam);  // 9 characters, 90 wide
  ASSERT_TRUE(T.Layout.UsesShaper());
  const auto& Clusters = T.Layout.Clusters();
  ASSERT_EQ(Clusters.size(), 9u);
  for (size_t I = 1; I < Clusters.size(); ++I) EXPECT_GE(Clusters[I].VisualX, Clusters[I - 1].VisualXEnd - 1e-4f);
  EXPECT_FLOAT_EQ(T.Layout.XOfIndex(0), 90.0f);
  EXPECT_FLOAT_EQ(T.Layout.XOfIndex(9), 0.0f);
  EXPECT_FLOAT_EQ(T.Layout.XOfIndex(1), 80.0f);
  EXPECT_FLOAT_EQ(T.Layout.EdgeXOfChar(0, true), 80.0f);
  EXPECT_FLOAT_EQ(T.Layout.TotalWidth(), 90.0f);
  TRichTextCluster C;
  ASSERT_TRUE(T.Layout.FindClusterForChar(4, C));
  EXPECT_EQ(C.CharStart, 4);
  EXPECT_FALSE(T.Layout.FindClusterForChar(9, C));
  EXPECT_EQ(C.CharEnd, 0);
  // Wrapped after the blank: two lines, each starting at its right edge.
  TShaped W(Shalom + " " + Olam, true, 55.0f);
  ASSERT_EQ(W.Layout.LineCount(), 2);
  EXPECT_EQ(W.Layout.Lines()[1].StartIndex, 5);
  EXPECT_EQ(W.Layout.LineOfIndex(5), 1);
  EXPECT_FLOAT_EQ(W.Layout.XOfIndex(5), 40.0f);
  EXPECT_FLOAT_EQ(W.Layout.XOfIndex(0), 50.0f);
  EXPECT_FLOAT_EQ(W.Layout.YOfIndex(5), W.Layout.Lines()[1].Top);
}

TEST(RichTextShaping, LineBreaksEndParagraphs) {
  TShaped T(Alef + "\n\n" + Bet + "\n");
  ASSERT_TRUE(T.Layout.UsesShaper());
  ASSERT_EQ(T.Layout.LineCount(), 4);
  const int32_t Starts[] = {0, 2, 3, 5};
  const int32_t Ends[] = {1, 2, 4, 5};
  for (int32_t I = 0; I < 4; ++I) {
    EXPECT_EQ(T.Layout.Lines()[I].StartIndex, Starts[I]);
    EXPECT_EQ(T.Layout.Lines()[I].EndIndex, Ends[I]);
  }
  EXPECT_EQ(T.Layout.Positions().size(), 6u);
  EXPECT_FLOAT_EQ(T.Layout.TotalHeight(), 4 * T.Layout.Lines()[0].Height);
}

// A shaper that refuses or throws leaves exactly the measuring layout.
TEST(RichTextShaping, RefusalAndFailureFallBack) {
  const std::string Text = Shalom + " " + Olam + "\nab";
  TRichTextDocument Doc;
  Doc.LoadPlain(Text, TCellFontInfo::Default());
  TRichTextLayout Plain(&Doc);
  Plain.SetMeasure(FixedWidth);
  Plain.SetRTL(true);
  Plain.Rebuild();
  for (bool Throw : {false, true}) {
    SCOPED_TRACE(Throw ? "throws" : "refuses");
    auto Shaper = std::make_shared<TTestShaper>();
    Shaper->Answer = false;
    Shaper->Throw = Throw;
    TRichTextLayout L(&Doc);
    L.SetMeasure(FixedWidth);
    L.SetShaper(Shaper);
    L.SetRTL(true);
    EXPECT_NO_THROW(L.Rebuild());
    EXPECT_EQ(Shaper->Calls, 1);
    EXPECT_FALSE(L.UsesShaper());
    EXPECT_TRUE(L.Clusters().empty());
    ASSERT_EQ(L.Positions().size(), Plain.Positions().size());
    for (size_t I = 0; I < L.Positions().size(); ++I) {
      EXPECT_FLOAT_EQ(L.Positions()[I].X, Plain.Positions()[I].X);
      EXPECT_EQ(L.Positions()[I].Line, Plain.Positions()[I].Line);
    }
    EXPECT_EQ(L.LineCount(), Plain.LineCount());
  }
  // Without a width callback the measuring path still refuses.
  TRichTextLayout NoMeasure(&Doc);
  NoMeasure.SetShaper(std::make_shared<TTestShaper>());
  EXPECT_THROW(NoMeasure.Rebuild(), Exception);
}

TEST(RichTextShaping, StrayClustersWriteNothingOutside) {
  TShaped T(Shalom);
  T.Shaper->Tamper = [](std::vector<TRichTextCluster>& Clusters) {
    TRichTextCluster Stray;
    Stray.CharStart = -50;
    Stray.CharEnd = 2000000000;
    Stray.Width = 5;
    Clusters.push_back(Stray);
    Stray.CharStart = 7;
    Stray.CharEnd = -3;
    Clusters.push_back(Stray);
  };
  T.Layout.Rebuild();
  EXPECT_TRUE(T.Layout.UsesShaper());
  ASSERT_EQ(T.Layout.Positions().size(), 5u);
  for (const TRichTextGlyphPos& P : T.Layout.Positions()) EXPECT_EQ(P.Line, 0);
  for (const TRichTextLineInfo& L : T.Layout.Lines()) {
    EXPECT_GE(L.StartIndex, 0);
    EXPECT_LE(L.EndIndex, 4);
  }
  EXPECT_GE(T.Layout.HitTest(1000, 0), 0);
  EXPECT_LE(T.Layout.HitTestChar(-1000, 0), 3);
}

// "אבcd" right to left: cd at 0..20, then ב at 20..30 and א at 30..40.
TEST(RichTextShaping, HitTests) {
  TShaped T(Alef + Bet + "cd");
  ASSERT_TRUE(T.Layout.UsesShaper());
  struct {
    float X;
    int32_t Position;
    bool Trailing;
    int32_t Char;
  } Cases[] = {
      {38, 0, false, 0},  // inside א near its right edge: its start
      {32, 1, true, 0},   // inside א near its left edge: its end
      {24, 2, true, 1},   // ב's left edge is the end of the right-to-left run
      {3, 2, false, 2},   // c's left edge is its start
      {17, 4, true, 3},
      {60, 0, false, 0},  // right of everything: the right edge of א
      {-9, 2, false, 2},  // left of everything: the left edge of c
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.X);
    EXPECT_EQ(T.Layout.HitTest(C.X, T.Mid(0)), C.Position);
    EXPECT_EQ(T.Layout.CaretTrailing(), C.Trailing);
    EXPECT_EQ(T.Layout.HitTestChar(C.X, T.Mid(0)), C.Char);
  }
}

TEST(RichTextShaping, LogicalMoveFlipsTheSideFirst) {
  TShaped T(Alef + Bet + "cd");
  // Position 2 is the trailing edge of ב (x 20) and the leading edge of c
  // (x 0).
  EXPECT_EQ(T.Layout.MoveLogically(3, -1), 2);
  EXPECT_FALSE(T.Layout.CaretTrailing());
  EXPECT_FLOAT_EQ(T.Layout.VisualXOfIndex(2, false), 0.0f);
  EXPECT_FLOAT_EQ(T.Layout.VisualXOfIndex(2, true), 20.0f);
  EXPECT_EQ(T.Layout.MoveLogically(2, 1), 2);  // the other edge lies to the right
  EXPECT_TRUE(T.Layout.CaretTrailing());
  EXPECT_EQ(T.Layout.MoveLogically(2, 1), 3);
  EXPECT_TRUE(T.Layout.CaretTrailing());
  EXPECT_EQ(T.Layout.MoveLogically(4, 5), 4);
  EXPECT_EQ(T.Layout.MoveLogically(0, -1), 0);
}

TEST(RichTextShaping, VisualMovesCrossLines) {
  // "אב גד" wrapped after the blank: line 0 holds the blank at 0..10, ב, א
  // up to 30; line 1 ד at 0..10 and ג at 10..20.
  TShaped T(Alef + Bet + " " + "\xD7\x92\xD7\x93", true, 35.0f);
  ASSERT_EQ(T.Layout.LineCount(), 2);
  // Rightwards from the rightmost stop of line 0 to the leftmost of line 1.
  EXPECT_EQ(T.Layout.MoveVisually(0, 1), 5);
  EXPECT_TRUE(T.Layout.CaretTrailing());
  // Leftwards back from there: line 0's rightmost stop.
  EXPECT_EQ(T.Layout.MoveVisually(5, -1), 0);
  EXPECT_FALSE(T.Layout.CaretTrailing());
  // Inside a line: from the right edge of ג leftwards to the ג|ד boundary.
  EXPECT_EQ(T.Layout.HitTest(25, T.Mid(1)), 3);
  EXPECT_EQ(T.Layout.MoveVisually(3, -1), 4);
  // The rightmost stop of the last line stays.
  EXPECT_EQ(T.Layout.HitTest(25, T.Mid(1)), 3);
  EXPECT_EQ(T.Layout.MoveVisually(3, 1), 3);
  // Vertical moves hit-test the other line at the caret's x.
  EXPECT_EQ(T.Layout.HitTest(25, T.Mid(1)), 3);
  EXPECT_EQ(T.Layout.MoveVertically(3, -1), 1);
  EXPECT_EQ(T.Layout.MoveVertically(3, -5), 0);
  EXPECT_EQ(T.Layout.MoveVertically(0, 5), 5);
}

TEST(RichTextShaping, CaretsNeverStopInsideAPair) {
  TShaped T(Alef + Emoji + Bet, false, 0.0f, true);
  ASSERT_TRUE(T.Layout.UsesShaper());
  EXPECT_EQ(T.Layout.MoveLogically(1, 1), 3);
  EXPECT_EQ(T.Layout.MoveLogically(3, -1), 3);  // from after the pair to the right edge of ב
  EXPECT_EQ(T.Layout.MoveLogically(3, -1), 1);
  for (float X = -5; X < 50; X += 1) {
    const int32_t Q = T.Layout.HitTest(X, T.Mid(0));
    EXPECT_NE(Q, 2) << X;
    EXPECT_NE(T.Layout.HitTestChar(X, T.Mid(0)), 2) << X;
  }
  for (int32_t Q : {0, 1, 3, 4})
    for (int32_t D : {-1, 1}) EXPECT_NE(T.Layout.MoveVisually(Q, D), 2);
}

TEST(RichTextShaping, ScrollMayGoNegativeWhenShaped) {
  TShaped T(Shalom);
  T.Shaper->Tamper = [](std::vector<TRichTextCluster>& Clusters) {
    for (TRichTextCluster& C : Clusters) C.Width = -10.0f;
  };
  T.Layout.Rebuild();
  ASSERT_TRUE(T.Layout.UsesShaper());
  T.Doc.SetSelection(0, 0);
  T.Layout.EnsureCaretVisible(100, 0);
  EXPECT_LT(T.Layout.ScrollX(), 0.0f);
  EXPECT_FLOAT_EQ(T.Layout.CaretX(), 0.0f);
  // The caret's side decides its x.
  TShaped U(Alef + Bet + "cd");
  U.Doc.SetSelection(2, 0);
  EXPECT_FLOAT_EQ(U.Layout.CaretX(), 20.0f);
  U.Layout.MoveLogically(3, -1);
  EXPECT_FLOAT_EQ(U.Layout.CaretX(), 0.0f);
}

}  // namespace
}  // namespace Tablora
