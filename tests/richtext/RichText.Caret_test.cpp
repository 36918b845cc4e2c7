#include <gtest/gtest.h>

#include <string>

#include "core/platform/Platform.Text.h"
#include "core/richtext/RichText.Layout.h"

namespace Tablora {
namespace {

const std::string Emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

float FixedWidth(std::string_view Text, std::string_view, float, bool, bool) {
  return 10.0f * static_cast<float>(Utf16Length(Text));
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
  float Mid(int32_t Line) const { return Layout.Lines()[Line].Top + Layout.Lines()[Line].Height / 2; }
};

TEST(RichTextCaret, HitTest) {
  TLaidOut T("ab\ncd");
  struct {
    const char* Name;
    float X, Y;
    int32_t Expected;
  } Cases[] = {
      {"right of a line ended by LF", 500, T.Mid(0), 2},
      {"left of the text", -50, T.Mid(0), 0},
      {"nearest edge", 14, T.Mid(0), 1},
      {"halfway goes to the earlier", 15, T.Mid(0), 1},
      {"second line", 12, T.Mid(1), 4},
      {"below the text", 500, 1000, 5},
      {"above the text", 0, -100, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(T.Layout.HitTest(C.X, C.Y), C.Expected);
  }
  TRichTextDocument Doc;
  TRichTextLayout Unbuilt(&Doc);
  EXPECT_EQ(Unbuilt.HitTest(10, 10), 0);
}

TEST(RichTextCaret, HitTestOnTheCaretLineAndAtAWrap) {
  TLaidOut T("aaa bbb", true, 50.0f);
  EXPECT_EQ(T.Layout.HitTest(0, T.Mid(1)), 4);
  T.Doc.SetSelection(6, 0);
  EXPECT_EQ(T.Layout.HitTest(100), 7);
  // Far right of the first line: the wrap position has moved to the next
  // line, so the position before the blank is the nearest.
  T.Doc.SetSelection(1, 0);
  EXPECT_EQ(T.Layout.HitTest(100), 3);
}

TEST(RichTextCaret, HitTestChar) {
  TLaidOut T("abc");
  EXPECT_EQ(T.Layout.HitTestChar(1000, T.Mid(0)), 2);
  EXPECT_EQ(T.Layout.HitTestChar(11, T.Mid(0)), 1);
  TLaidOut Pair("a" + Emoji);
  EXPECT_EQ(Pair.Layout.HitTestChar(1000, Pair.Mid(0)), 1);
  TLaidOut Empty("");
  EXPECT_EQ(Empty.Layout.HitTestChar(10, 0), 0);
}

TEST(RichTextCaret, MoveVertically) {
  TLaidOut T("a\n\nb");
  struct {
    int32_t From, Lines, Expected;
  } Cases[] = {{4, -1, 2}, {2, -1, 0}, {0, -1, 0}, {4, 1, 4}, {0, 2, 3}, {1, 1, 2}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.From) + " by " + std::to_string(C.Lines));
    EXPECT_EQ(T.Layout.MoveVertically(C.From, C.Lines), C.Expected);
  }
  TLaidOut Columns("abcd\nxy\nabcd");
  EXPECT_EQ(Columns.Layout.MoveVertically(3, 1), 7);
  EXPECT_EQ(Columns.Layout.MoveVertically(1, 2), 9);
}

TEST(RichTextCaret, LogicalAndVisualMovesClampAndSetTheCaretSide) {
  TLaidOut T("abc");
  EXPECT_EQ(T.Layout.MoveLogically(1, 0), 1);
  EXPECT_EQ(T.Layout.MoveLogically(3, 1), 3);
  EXPECT_TRUE(T.Layout.CaretTrailing());
  EXPECT_EQ(T.Layout.MoveLogically(0, -1), 0);
  EXPECT_FALSE(T.Layout.CaretTrailing());
  EXPECT_EQ(T.Layout.MoveVisually(1, 1), 2);
  EXPECT_TRUE(T.Layout.CaretTrailing());
  EXPECT_EQ(T.Layout.MoveVisually(1, -5), 0);
  EXPECT_FALSE(T.Layout.CaretTrailing());
}

TEST(RichTextCaret, WordBoundsAt) {
  TLaidOut T("ab cd");
  struct {
    int32_t Position, Start, End;
  } Cases[] = {{0, 0, 2}, {1, 0, 2}, {2, 2, 3}, {3, 3, 5}, {9, 3, 5}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Position);
    int32_t S = -1, E = -1;
    ASSERT_TRUE(T.Layout.WordBoundsAt(C.Position, S, E));
    EXPECT_EQ(S, C.Start);
    EXPECT_EQ(E, C.End);
  }
  int32_t S, E;
  EXPECT_FALSE(T.Layout.WordBoundsAt(-1, S, E));
  TLaidOut Empty("");
  EXPECT_FALSE(Empty.Layout.WordBoundsAt(0, S, E));
}

TEST(RichTextCaret, WordCharactersComeFromUnicode) {
  // "e" with a combining acute, Greek, a digit and "_" make one word; the
  // emoji is a word of its own.
  TLaidOut T("x e\xCC\x81\xCE\xB1" "1_y" + Emoji + "z");
  int32_t S, E;
  ASSERT_TRUE(T.Layout.WordBoundsAt(3, S, E));
  EXPECT_EQ(S, 2);
  EXPECT_EQ(E, 8);
  ASSERT_TRUE(T.Layout.WordBoundsAt(9, S, E));
  EXPECT_EQ(S, 8);
  EXPECT_EQ(E, 10);
}

TEST(RichTextCaret, WordMoves) {
  TLaidOut T("ab cd");
  struct {
    bool Right;
    int32_t From, Expected;
  } Cases[] = {{true, 0, 2}, {true, 2, 3}, {true, 5, 5}, {true, 9, 5}, {false, 5, 3}, {false, 0, 0}, {false, 3, 2}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Right ? "right from " : "left from ") + std::to_string(C.From));
    EXPECT_EQ(C.Right ? T.Layout.MoveWordRight(C.From) : T.Layout.MoveWordLeft(C.From), C.Expected);
    EXPECT_EQ(T.Layout.CaretTrailing(), C.Right);
  }
}

TEST(RichTextCaret, EnsureCaretVisibleScrollsHorizontally) {
  TLaidOut T(std::string(20, 'x'));
  T.Doc.SetSelection(15, 0);
  T.Layout.EnsureCaretVisible(100, 0);
  EXPECT_FLOAT_EQ(T.Layout.ScrollX(), 52.0f);
  EXPECT_FLOAT_EQ(T.Layout.CaretX(), 98.0f);
  T.Doc.SetSelection(1, 0);
  T.Layout.EnsureCaretVisible(100, 0);
  EXPECT_FLOAT_EQ(T.Layout.ScrollX(), 10.0f);
  T.Layout.ResetScroll();
  EXPECT_FLOAT_EQ(T.Layout.ScrollX(), 0.0f);

  // Wrapped text that fits the view never scrolls sideways.
  TLaidOut Wrapped("aaa bbb", true, 50.0f);
  Wrapped.Doc.SetSelection(7, 0);
  Wrapped.Layout.EnsureCaretVisible(20, 0);
  EXPECT_FLOAT_EQ(Wrapped.Layout.ScrollX(), 12.0f);
  Wrapped.Layout.EnsureCaretVisible(40, 0);
  EXPECT_FLOAT_EQ(Wrapped.Layout.ScrollX(), 0.0f);
}

TEST(RichTextCaret, EnsureCaretVisibleScrollsVertically) {
  TLaidOut T("a\nb\nc\nd");
  T.Doc.SetSelection(6, 0);
  T.Layout.EnsureCaretVisible(0, 30);
  EXPECT_FLOAT_EQ(T.Layout.ScrollY(), 4 * 14.85f - 30);
  EXPECT_FLOAT_EQ(T.Layout.CaretY(), 3 * 14.85f - T.Layout.ScrollY());
  T.Doc.SetSelection(0, 0);
  T.Layout.EnsureCaretVisible(0, 30);
  EXPECT_FLOAT_EQ(T.Layout.ScrollY(), 0.0f);
  // A line taller than the view puts its top at the view's top.
  T.Doc.SetSelection(4, 0);
  T.Layout.EnsureCaretVisible(0, 10);
  EXPECT_FLOAT_EQ(T.Layout.ScrollY(), 2 * 14.85f);
}

TEST(RichTextCaret, HitTestsAndMovesNeverStopInsideAPair) {
  TLaidOut T("a" + Emoji + "b");
  for (float X = -5; X <= 50; X += 0.5f) {
    EXPECT_NE(T.Layout.HitTest(X, T.Mid(0)), 2) << X;
    EXPECT_NE(T.Layout.HitTestChar(X, T.Mid(0)), 2) << X;
  }
  EXPECT_EQ(T.Layout.MoveLogically(1, 1), 3);
  EXPECT_EQ(T.Layout.MoveLogically(3, -1), 1);
  EXPECT_EQ(T.Layout.MoveLogically(2, -1), 1);
  EXPECT_EQ(T.Layout.MoveVisually(1, 1), 3);
  EXPECT_EQ(T.Layout.MoveVisually(3, -1), 1);
  EXPECT_EQ(T.Layout.MoveWordRight(1), 3);
  EXPECT_EQ(T.Layout.MoveWordLeft(3), 1);

  TLaidOut Lines("ab\n" + Emoji + "c");
  EXPECT_EQ(Lines.Layout.MoveVertically(0, 1), 3);
  EXPECT_EQ(Lines.Layout.MoveVertically(1, 1), 5);
}

}  // namespace
}  // namespace Tablora
