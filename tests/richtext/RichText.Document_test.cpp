#include "core/richtext/RichText.Document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/Platform.Text.h"

namespace Tablora {
namespace {

const std::string Emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

TCellFontInfo Bold() {
  TCellFontInfo F;
  F.Bold = true;
  return F;
}

TCellFontInfo Italic() {
  TCellFontInfo F;
  F.Italic = true;
  return F;
}

// Runs "ab" bold and "cd" regular.
TRichTextDocument& BoldAbRegularCd(TRichTextDocument& Doc) {
  Doc.LoadFromRuns({{"ab", Bold()}, {"cd", TCellFontInfo::Default()}}, TCellFontInfo::Default());
  return Doc;
}

std::string Describe(const TRichTextRuns& Runs) {
  std::string Out;
  for (const TRichTextRun& R : Runs) Out += "[" + R.Text + (R.Font.Bold ? " B" : "") + (R.Font.Italic ? " I" : "") + "]";
  return Out;
}

bool IsValidUtf8(const std::string& S) { return Utf16ToUtf8(Utf8ToUtf16(S)) == S && S.find("\xEF\xBF\xBD") == std::string::npos; }

TEST(RichTextDocument, NewDocumentIsEmptyInTheDefaultFont) {
  TRichTextDocument Doc;
  EXPECT_TRUE(Doc.Runs().empty());
  EXPECT_EQ(Doc.GetTextLength(), 0);
  EXPECT_TRUE(Doc.ExportRuns().empty());
  EXPECT_FALSE(Doc.HasRichFormatting());
  TCellFontInfo F = Doc.FontAtCaret();
  EXPECT_EQ(F.Name, "Calibri");
  EXPECT_FLOAT_EQ(F.Size, 11.0f);
}

TEST(RichTextDocument, FindRunAt) {
  TRichTextDocument Doc;
  BoldAbRegularCd(Doc);
  struct {
    int32_t Position, Run, Offset;
  } Cases[] = {{0, 0, 0}, {-4, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 1, 1}, {4, 1, 2}, {9, 1, 2}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Position);
    int32_t Run = -1, Offset = -1;
    Doc.FindRunAt(C.Position, Run, Offset);
    EXPECT_EQ(Run, C.Run);
    EXPECT_EQ(Offset, C.Offset);
  }
}

TEST(RichTextDocument, FontAtCaretReadsTheCharacterBeforeTheCaretOrTheFirstSelected) {
  TRichTextDocument Doc;
  BoldAbRegularCd(Doc);
  struct {
    int32_t Anchor, Caret;
    bool Bold;
  } Cases[] = {{3, 3, false}, {2, 2, true}, {0, 0, true}, {2, 4, false}, {4, 1, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Anchor) + ".." + std::to_string(C.Caret));
    Doc.SetCaretInternal(C.Anchor, false);
    Doc.SetCaretInternal(C.Caret, true);
    EXPECT_EQ(Doc.FontAtCaret().Bold, C.Bold);
  }
}

TEST(RichTextDocument, FontAtCaretFillsAnEmptyNameAndSizeFromTheDefault) {
  TRichTextDocument Doc;
  TCellFontInfo Odd;
  Odd.Name = "";
  Odd.Size = 0;
  TCellFontInfo Def;
  Def.Name = "Arial";
  Def.Size = 14;
  Doc.LoadFromRuns({{"x", Odd}}, Def);
  EXPECT_EQ(Doc.FontAtCaret().Name, "Arial");
  EXPECT_FLOAT_EQ(Doc.FontAtCaret().Size, 14.0f);
}

TEST(RichTextDocument, TypedTextJoinsTheRunOfTheCharacterBeforeIt) {
  TRichTextDocument Doc;
  BoldAbRegularCd(Doc);
  Doc.SetSelection(2, 0);
  Doc.InsertText("x");
  EXPECT_EQ(Describe(Doc.Runs()), "[abx B][cd]");
  EXPECT_EQ(Doc.Caret(), 3);
  // At 0 the first character decides; a new font makes a run of its own.
  Doc.SetSelection(0, 0);
  Doc.ApplyFont(Italic(), 8);
  Doc.InsertText("y");
  EXPECT_EQ(Describe(Doc.Runs()), "[y B I][abx B][cd]");
}

TEST(RichTextDocument, TypingOverASelectionReplacesIt) {
  TRichTextDocument Doc;
  BoldAbRegularCd(Doc);
  Doc.SetSelection(1, 2);
  Doc.InsertText("Z");
  EXPECT_EQ(Doc.GetPlainText(), "aZd");
  EXPECT_EQ(Describe(Doc.Runs()), "[aZ B][d]");
  ASSERT_EQ(Doc.UndoStack().size(), 1u);
  EXPECT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.GetPlainText(), "abcd");
  EXPECT_EQ(Doc.GetSelStart(), 1);
  EXPECT_EQ(Doc.GetSelLength(), 2);
}

// Steps: a text is typed, "<" is a backspace, "|" moves the caret left and
// right again.
TEST(RichTextDocument, UndoStepsCoalesceTypingBursts) {
  struct {
    std::vector<std::string> Steps;
    size_t UndoSteps;
  } Cases[] = {
      {{"a", "b", "c"}, 1},
      {{"a", "b", "<", "c"}, 3},
      {{"a", "b", "|", "c"}, 2},
      {{"a", "\t", "b"}, 3},
      {{"a", Emoji, "b"}, 1},
      {{"a", "<", "<"}, 2},
      {{"ab"}, 1},
      {{"a", "bc", "d"}, 3},
  };
  for (const auto& C : Cases) {
    TRichTextDocument Doc;
    std::string Trace;
    for (const std::string& S : C.Steps) {
      Trace += S + " ";
      if (S == "<") {
        Doc.Backspace();
      } else if (S == "|") {
        Doc.MoveCaret(-1, false);
        Doc.MoveCaret(1, false);
      } else {
        Doc.InsertText(S);
      }
    }
    SCOPED_TRACE(Trace);
    EXPECT_EQ(Doc.UndoStack().size(), C.UndoSteps);
  }
}

TEST(RichTextDocument, UndoAndRedoOfATypingBurst) {
  TRichTextDocument Doc;
  Doc.LoadPlain("x", TCellFontInfo::Default());
  for (const char* S : {"a", "b", "c"}) Doc.InsertText(S);
  EXPECT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.GetPlainText(), "x");
  EXPECT_EQ(Doc.Caret(), 1);
  EXPECT_FALSE(Doc.Undo());
  EXPECT_TRUE(Doc.Redo());
  EXPECT_EQ(Doc.GetPlainText(), "xabc");
  EXPECT_EQ(Doc.Caret(), 4);
  EXPECT_FALSE(Doc.Redo());
  // After an undo, typing starts a new step and empties the redo history.
  Doc.Undo();
  Doc.InsertText("z");
  EXPECT_FALSE(Doc.CanRedo());
  EXPECT_EQ(Doc.UndoStack().size(), 1u);
}

TEST(RichTextDocument, UndoKeepsTheNewestHundredSteps) {
  TRichTextDocument Doc;
  for (int I = 0; I < 101; ++I) Doc.InsertLineBreak();
  EXPECT_EQ(Doc.UndoStack().size(), 100u);
  int Undone = 0;
  while (Doc.Undo()) ++Undone;
  EXPECT_EQ(Undone, 100);
  EXPECT_EQ(Doc.GetPlainText(), "\n");
}

TEST(RichTextDocument, SilentUpdatesTakeNoSnapshots) {
  TRichTextDocument Doc;
  Doc.BeginSilentUpdate();
  Doc.InsertText("quiet");
  Doc.EndSilentUpdate();
  Doc.EndSilentUpdate();
  EXPECT_FALSE(Doc.CanUndo());
  Doc.InsertLineBreak();
  EXPECT_EQ(Doc.UndoStack().size(), 1u);
}

TEST(RichTextDocument, ApplyFontWithoutSelectionSetsTheTypingFont) {
  TRichTextDocument Doc;
  Doc.LoadPlain("ab", TCellFontInfo::Default());
  Doc.ApplyFont(Bold(), 4);
  Doc.ApplyFont(Italic(), 8);
  EXPECT_TRUE(Doc.FontAtCaret().Bold);
  EXPECT_TRUE(Doc.FontAtCaret().Italic);
  Doc.InsertText("x");
  Doc.InsertText("y");
  EXPECT_EQ(Describe(Doc.Runs()), "[ab][xy B I]");
  EXPECT_EQ(Doc.UndoStack().size(), 3u);

  Doc.ApplyFont(Bold(), 4);
  Doc.MoveCaret(0, false);
  EXPECT_FALSE(Doc.HasTypingFont());
}

TEST(RichTextDocument, ApplyFontOnASelectionSplitsAndMergesRuns) {
  TRichTextDocument Doc;
  BoldAbRegularCd(Doc);
  Doc.SetSelection(1, 2);
  TCellFontInfo F = Bold();
  F.Strikethrough = true;
  F.Size = 30;
  Doc.ApplyFont(F, 4);
  EXPECT_EQ(Describe(Doc.Runs()), "[abc B][d]");
  EXPECT_FALSE(Doc.Runs()[0].Font.Strikethrough);
  EXPECT_FLOAT_EQ(Doc.Runs()[0].Font.Size, 11.0f);
  EXPECT_FALSE(Doc.HasTypingFont());
}

TEST(RichTextDocument, ApplyFontMaskBits) {
  TCellFontInfo Given;
  Given.Name = "Arial";
  Given.Size = 20;
  Given.Bold = true;
  Given.Italic = true;
  Given.Color = TColorRef::FromTheme(4, 0.5);
  Given.Underline = TUnderlineStyle::usDouble;
  for (int32_t Bit : {1, 2, 4, 8, 16, 32}) {
    SCOPED_TRACE(Bit);
    TRichTextDocument Doc;
    Doc.LoadPlain("abc", TCellFontInfo::Default());
    Doc.SelectAll();
    Doc.ApplyFont(Given, Bit);
    const TCellFontInfo& F = Doc.Runs()[0].Font;
    EXPECT_EQ(F.Name == "Arial", Bit == 1);
    EXPECT_EQ(F.Size == 20, Bit == 2);
    EXPECT_EQ(F.Bold, Bit == 4);
    EXPECT_EQ(F.Italic, Bit == 8);
    EXPECT_EQ(F.Color == Given.Color, Bit == 16);
    EXPECT_EQ(F.Underline == Given.Underline, Bit == 32);
  }
}

TEST(RichTextDocument, GrowFontClampsToOneThrough409) {
  struct {
    float Size, Delta, Expected;
  } Cases[] = {{408, 2, 409}, {3, -5, 1}, {11, 1, 12}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Size);
    TCellFontInfo F;
    F.Size = C.Size;
    TRichTextDocument Doc;
    Doc.LoadPlain("ab", F);
    Doc.SelectAll();
    Doc.GrowFont(C.Delta);
    EXPECT_FLOAT_EQ(Doc.Runs()[0].Font.Size, C.Expected);
  }
}

TEST(RichTextDocument, SetPlainText) {
  TRichTextDocument Doc;
  BoldAbRegularCd(Doc);
  Doc.SetSelection(3, 0);
  Doc.SetPlainText("abcd");
  EXPECT_FALSE(Doc.CanUndo());
  Doc.SetPlainText("wxyz!");
  EXPECT_EQ(Describe(Doc.Runs()), "[wxyz!]");
  EXPECT_EQ(Doc.Caret(), 3);
  EXPECT_EQ(Doc.SelAnchor(), 3);
  Doc.SetPlainText("w");
  EXPECT_EQ(Doc.Caret(), 1);
  EXPECT_EQ(Doc.UndoStack().size(), 2u);
}

TEST(RichTextDocument, DeletingSteps) {
  struct {
    const char* Name;
    std::string Text;
    int32_t Caret;
    void (TRichTextDocument::*Op)();
    std::string Expected;
    int32_t ExpectedCaret;
  } Cases[] = {
      {"word back over blanks", "ab  ", 4, &TRichTextDocument::DeleteWordBack, "", 0},
      {"word back", "xy ab", 5, &TRichTextDocument::DeleteWordBack, "xy ", 3},
      {"word back at 0", "ab", 0, &TRichTextDocument::DeleteWordBack, "ab", 0},
      {"backspace at 0", "ab", 0, &TRichTextDocument::Backspace, "ab", 0},
      {"forward at end", "ab", 2, &TRichTextDocument::DeleteForward, "ab", 2},
      {"forward", "ab", 0, &TRichTextDocument::DeleteForward, "b", 0},
      {"backspace over a pair", "a" + Emoji + "b", 3, &TRichTextDocument::Backspace, "ab", 1},
      {"forward over a pair", "a" + Emoji + "b", 1, &TRichTextDocument::DeleteForward, "ab", 1},
      {"word back over a pair", "x " + Emoji + Emoji, 6, &TRichTextDocument::DeleteWordBack, "x ", 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRichTextDocument Doc;
    Doc.LoadPlain(C.Text, TCellFontInfo::Default());
    Doc.SetSelection(C.Caret, 0);
    (Doc.*C.Op)();
    EXPECT_EQ(Doc.GetPlainText(), C.Expected);
    EXPECT_EQ(Doc.Caret(), C.ExpectedCaret);
    EXPECT_EQ(Doc.UndoStack().size(), C.Expected == C.Text ? 0u : 1u);
  }
}

TEST(RichTextDocument, DeletingASelectionAcrossRuns) {
  TRichTextDocument Doc;
  Doc.LoadFromRuns({{"ab", Bold()}, {"cd", TCellFontInfo::Default()}, {"ef", Bold()}}, TCellFontInfo::Default());
  Doc.SetSelection(1, 4);
  Doc.Backspace();
  EXPECT_EQ(Describe(Doc.Runs()), "[af B]");
  EXPECT_EQ(Doc.Caret(), 1);
  Doc.DeleteSelection();
  EXPECT_EQ(Doc.UndoStack().size(), 1u);
}

TEST(RichTextDocument, WordMoves) {
  TRichTextDocument Doc;
  Doc.LoadPlain("ab  cd", TCellFontInfo::Default());
  Doc.SetSelection(0, 0);
  Doc.MoveWordRight(false);
  EXPECT_EQ(Doc.Caret(), 4);
  Doc.MoveWordLeft(false);
  EXPECT_EQ(Doc.Caret(), 0);
  Doc.MoveWordLeft(false);
  EXPECT_EQ(Doc.Caret(), 0);
  Doc.MoveEnd(false);
  Doc.MoveWordRight(true);
  EXPECT_EQ(Doc.Caret(), 6);
  Doc.MoveWordLeft(true);
  EXPECT_EQ(Doc.Caret(), 4);
  EXPECT_EQ(Doc.SelAnchor(), 6);
}

TEST(RichTextDocument, InsertRunsLeavesTheLastRunsFontPending) {
  TRichTextDocument Doc;
  Doc.LoadPlain("ab", TCellFontInfo::Default());
  Doc.InsertRuns({{"x", Bold()}, {"", Italic()}});
  EXPECT_EQ(Describe(Doc.Runs()), "[ab][x B]");
  EXPECT_TRUE(Doc.HasTypingFont());
  EXPECT_TRUE(Doc.TypingFont().Italic);
  EXPECT_FALSE(Doc.TypingFont().Bold);
  EXPECT_EQ(Doc.UndoStack().size(), 1u);
  Doc.InsertRuns({});
  EXPECT_EQ(Doc.UndoStack().size(), 1u);
}

TEST(RichTextDocument, LoadFromRunsNormalisesInOnePass) {
  TCellFontInfo A = Bold();
  TCellFontInfo B = Italic();
  TRichTextDocument Doc;
  Doc.LoadFromRuns({{"a", A}, {"", B}, {"b", A}}, TCellFontInfo::Default());
  EXPECT_EQ(Describe(Doc.Runs()), "[a B][b B]");
  EXPECT_EQ(Doc.Caret(), 2);
  TRichTextRuns Exported = Doc.ExportRuns();
  ASSERT_EQ(Exported.size(), 1u);
  EXPECT_EQ(Exported[0].Text, "ab");

  TCellFontInfo SameButCase = A;
  SameButCase.Name = "CALIBRI";
  SameButCase.Size = 11.004f;
  Doc.LoadFromRuns({{"a", A}, {"b", SameButCase}}, TCellFontInfo::Default());
  EXPECT_EQ(Describe(Doc.Runs()), "[ab B]");
  EXPECT_TRUE(Doc.HasRichFormatting());
  Doc.LoadFromRuns({}, TCellFontInfo::Default());
  EXPECT_EQ(Doc.Runs().size(), 1u);
  EXPECT_FALSE(Doc.HasRichFormatting());
}

TEST(RichTextDocument, ExportSelectionRuns) {
  TRichTextDocument Doc;
  BoldAbRegularCd(Doc);
  Doc.SetSelection(1, 2);
  EXPECT_EQ(Describe(Doc.ExportSelectionRuns()), "[b B][c]");
  Doc.SetSelection(1, 0);
  EXPECT_TRUE(Doc.ExportSelectionRuns().empty());
}

TEST(RichTextDocument, PositionsAndLengthsAreClamped) {
  TRichTextDocument Doc;
  Doc.LoadPlain("abcd", TCellFontInfo::Default());
  Doc.SetSelection(-5, 100);
  EXPECT_EQ(Doc.SelAnchor(), 0);
  EXPECT_EQ(Doc.Caret(), 4);
  Doc.SetSelection(9, -3);
  EXPECT_EQ(Doc.SelAnchor(), 4);
  EXPECT_EQ(Doc.Caret(), 4);
  Doc.SetSelection(1, 2147483647);
  EXPECT_EQ(Doc.Caret(), 4);
  Doc.MoveCaret(-2147483647, false);
  EXPECT_EQ(Doc.Caret(), 0);
  Doc.SetCaretInternal(77, false);
  EXPECT_EQ(Doc.Caret(), 4);
  Doc.ReplaceRange(10, 5, "z");
  EXPECT_EQ(Doc.GetPlainText(), "abcdz");
  EXPECT_EQ(Doc.Caret(), 5);
  Doc.ReplaceRange(-3, 2, "");
  EXPECT_EQ(Doc.GetPlainText(), "cdz");
  EXPECT_EQ(Doc.Caret(), 0);
  Doc.ReplaceRange(2, -1, "");
  EXPECT_EQ(Doc.UndoStack().size(), 3u);
  Doc.ApplyFontToRange(-10, 1000, Bold(), 4);
  EXPECT_EQ(Describe(Doc.Runs()), "[cdz B]");
}

TEST(RichTextDocument, NoOperationSplitsASurrogatePair) {
  const std::string Text = "a" + Emoji + "b";
  TRichTextDocument Doc;
  Doc.LoadPlain(Text, TCellFontInfo::Default());

  Doc.SetSelection(3, 0);
  Doc.MoveCaret(-1, false);
  EXPECT_EQ(Doc.Caret(), 1);
  Doc.MoveCaret(1, false);
  EXPECT_EQ(Doc.Caret(), 3);
  Doc.SetSelection(2, 0);
  EXPECT_EQ(Doc.Caret(), 1);
  Doc.SetCaretInternal(2, false);
  EXPECT_EQ(Doc.Caret(), 1);
  Doc.SetSelection(2, 1);
  EXPECT_EQ(Doc.GetSelStart(), 1);
  EXPECT_EQ(Doc.GetSelLength(), 2);
  EXPECT_EQ(Doc.ExportSelectionRuns()[0].Text, Emoji);

  Doc.ApplyFontToRange(2, 1, Bold(), 4);
  EXPECT_EQ(Describe(Doc.Runs()), "[a][" + Emoji + " B][b]");
  Doc.ApplyFontToRange(2, 0, Italic(), 8);
  Doc.SetSelection(0, 0);
  Doc.ReplaceRange(2, 0, "x");
  EXPECT_EQ(Doc.GetPlainText(), "ax" + Emoji + "b");
  Doc.ReplaceRange(3, 1, "y");
  EXPECT_EQ(Doc.GetPlainText(), "axyb");
  for (const TRichTextRun& R : Doc.Runs()) EXPECT_TRUE(IsValidUtf8(R.Text)) << R.Text;
}

TEST(RichTextDocument, MalformedUtf8IsRepairedOnTheWayIn) {
  // A lone lead byte typed before its continuation bytes must not join them
  // into a character later: each broken byte stays one replacement character.
  TRichTextDocument Doc;
  Doc.InsertText("\xF0\x9F");
  Doc.InsertText("\x98\x80");
  EXPECT_EQ(Doc.GetTextLength(), 4);
  EXPECT_EQ(Doc.GetTextLength(), static_cast<int32_t>(Utf16Length(Doc.GetPlainText())));
  EXPECT_EQ(Doc.GetPlainText(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");

  Doc.LoadFromRuns({{"a\xF0", TCellFontInfo::Default()}, {"\x9F\x98\x80", TCellFontInfo::Default()}},
                   TCellFontInfo::Default());
  EXPECT_EQ(Doc.GetTextLength(), 5);
  EXPECT_EQ(Doc.GetTextLength(), static_cast<int32_t>(Utf16Length(Doc.GetPlainText())));
  Doc.SetPlainText("x\xC3");
  EXPECT_EQ(Doc.GetPlainText(), "x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace Tablora
