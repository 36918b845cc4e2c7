#include "core/richtext/RichText.Document.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

int32_t Units(std::string_view S) {
  size_t N = Utf16Length(S);
  return N > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                      : static_cast<int32_t>(N);
}

// Malformed UTF-8 becomes U+FFFD at the door, so that run texts hold whole
// characters only: joining two runs then never changes how many units they
// count, and no edit can leave a broken sequence behind.
bool IsWellFormed(std::string_view S) {
  for (size_t Pos = 0; Pos < S.size();) {
    if (static_cast<unsigned char>(S[Pos]) < 0x80) {
      ++Pos;
      continue;
    }
    size_t Start = Pos;
    // A malformed byte decodes as U+FFFD and takes one byte; the real
    // character takes three.
    if (NextCodePoint(S, Pos) == 0xFFFD && Pos - Start == 1) return false;
  }
  return true;
}

std::string WellFormed(std::string_view S) {
  if (IsWellFormed(S)) return std::string(S);
  std::string Out;
  Out.reserve(S.size());
  for (size_t Pos = 0; Pos < S.size();) AppendCodePoint(Out, NextCodePoint(S, Pos));
  return Out;
}

// True when the text is one character (one code point, possibly two units)
// at or above a blank: what counts as a typed keystroke.
bool IsOneTypedCharacter(std::string_view S) {
  if (S.empty()) return false;
  size_t Pos = 0;
  char32_t Cp = NextCodePoint(S, Pos);
  return Pos == S.size() && Cp >= 32;
}

TCellFontInfo Masked(TCellFontInfo Base, const TCellFontInfo& From, int32_t Mask) {
  if (Mask & 1) Base.Name = From.Name;
  if (Mask & 2) Base.Size = From.Size;
  if (Mask & 4) Base.Bold = From.Bold;
  if (Mask & 8) Base.Italic = From.Italic;
  if (Mask & 16) Base.Color = From.Color;
  if (Mask & 32) Base.Underline = From.Underline;
  return Base;
}

}  // namespace

// Keeps snapshots out of the inner steps of one operation, also when an
// exception passes.
struct TRichTextDocument::TDepthGuard {
  explicit TDepthGuard(TRichTextDocument& ADoc) : Doc(ADoc) { ++Doc.FUndoDepth; }
  ~TDepthGuard() { --Doc.FUndoDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
  TRichTextDocument& Doc;
};

TRichTextDocument::TRichTextDocument() : FDefaultFont(TCellFontInfo::Default()) { Clear(); }

bool TRichTextDocument::FontsEqual(const TCellFontInfo& A, const TCellFontInfo& B) {
  return (A.Name == B.Name || SameText(A.Name, B.Name)) && std::fabs(A.Size - B.Size) < 0.01f && A.Bold == B.Bold &&
         A.Italic == B.Italic && A.Underline == B.Underline && A.Strikethrough == B.Strikethrough &&
         A.Script == B.Script && A.Color.ARGB == B.Color.ARGB && A.Color.ThemeIndex == B.Color.ThemeIndex &&
         std::fabs(A.Color.Tint - B.Color.Tint) < 0.0001;
}

// ---- run storage ----------------------------------------------------------

void TRichTextDocument::SetRuns(TRichTextRuns ARuns) {
  FRuns = std::move(ARuns);
  for (TRichTextRun& Run : FRuns)
    if (!IsWellFormed(Run.Text)) Run.Text = WellFormed(Run.Text);
  FRunUnits.resize(FRuns.size());
  int64_t Total = 0;
  for (size_t I = 0; I < FRuns.size(); ++I) {
    FRunUnits[I] = Units(FRuns[I].Text);
    Total += FRunUnits[I];
  }
  FTextLength = static_cast<int32_t>(std::min<int64_t>(Total, std::numeric_limits<int32_t>::max()));
}

void TRichTextDocument::InsertRunAt(int32_t AIndex, TRichTextRun ARun) {
  int32_t N = Units(ARun.Text);
  FRuns.insert(FRuns.begin() + AIndex, std::move(ARun));
  FRunUnits.insert(FRunUnits.begin() + AIndex, N);
  FTextLength += N;
}

void TRichTextDocument::DeleteRunAt(int32_t AIndex) {
  FTextLength -= FRunUnits[AIndex];
  FRuns.erase(FRuns.begin() + AIndex);
  FRunUnits.erase(FRunUnits.begin() + AIndex);
}

void TRichTextDocument::SpliceRunText(int32_t AIndex, int32_t AOffset, std::string_view AText) {
  int32_t N = Units(AText);
  FRuns[AIndex].Text.insert(RunByteOffset(AIndex, AOffset), AText);
  FRunUnits[AIndex] += N;
  FTextLength += N;
}

size_t TRichTextDocument::RunByteOffset(int32_t AIndex, int32_t AOffset) const {
  const std::string& Text = FRuns[AIndex].Text;
  // One unit per byte: the run is ASCII and offsets are byte offsets.
  if (static_cast<size_t>(FRunUnits[AIndex]) == Text.size())
    return std::min(static_cast<size_t>(std::max(AOffset, 0)), Text.size());
  return Utf16IndexToByteOffset(Text, static_cast<size_t>(std::max(AOffset, 0)));
}

void TRichTextDocument::NormalizeEmpty() {
  if (FRuns.empty()) InsertRunAt(0, TRichTextRun{std::string(), FDefaultFont});
}

void TRichTextDocument::FindRunAt(int32_t APosition, int32_t& RunIndex, int32_t& Offset) const {
  RunIndex = 0;
  Offset = 0;
  if (FRuns.empty()) return;
  int32_t Pos = std::max(APosition, 0);
  int32_t Start = 0;
  for (size_t I = 0; I < FRuns.size(); ++I) {
    if (Start + FRunUnits[I] >= Pos) {
      RunIndex = static_cast<int32_t>(I);
      Offset = Pos - Start;
      return;
    }
    Start += FRunUnits[I];
  }
  RunIndex = static_cast<int32_t>(FRuns.size()) - 1;
  Offset = FRunUnits.back();
}

void TRichTextDocument::SplitAt(int32_t APosition) {
  if (APosition <= 0 || APosition >= FTextLength) return;
  int32_t R, O;
  FindRunAt(APosition, R, O);
  if (O <= 0 || O >= FRunUnits[R]) return;
  size_t Cut = RunByteOffset(R, O);
  TRichTextRun Right{FRuns[R].Text.substr(Cut), FRuns[R].Font};
  int32_t RightUnits = Units(Right.Text);
  FRuns[R].Text.resize(Cut);
  FRunUnits[R] -= RightUnits;
  FTextLength -= RightUnits;
  InsertRunAt(R + 1, std::move(Right));
}

void TRichTextDocument::MergeAdjacent() {
  size_t I = 0;
  while (I < FRuns.size()) {
    if (FRuns[I].Text.empty() && FRuns.size() > 1) {
      DeleteRunAt(static_cast<int32_t>(I));
    } else if (I + 1 < FRuns.size() && FontsEqual(FRuns[I].Font, FRuns[I + 1].Font)) {
      FRuns[I].Text += FRuns[I + 1].Text;
      FRunUnits[I] += FRunUnits[I + 1];
      FTextLength += FRunUnits[I + 1];
      DeleteRunAt(static_cast<int32_t>(I) + 1);
    } else {
      ++I;
    }
  }
  NormalizeEmpty();
}

// ---- positions ------------------------------------------------------------

int32_t TRichTextDocument::ClampPosition(int64_t APosition) const {
  return static_cast<int32_t>(std::clamp<int64_t>(APosition, 0, FTextLength));
}

int32_t TRichTextDocument::SnapPosition(int32_t APosition) const {
  int32_t Pos = ClampPosition(APosition);
  if (Pos == 0 || Pos == FTextLength) return Pos;
  int32_t R, O;
  FindRunAt(Pos, R, O);
  const std::string& Text = FRuns[R].Text;
  if (static_cast<size_t>(FRunUnits[R]) == Text.size()) return Pos;
  // Runs hold whole characters, so a pair never straddles two runs.
  int32_t Start = static_cast<int32_t>(ByteOffsetToUtf16Index(Text, Utf16IndexToByteOffset(Text, O)));
  return Pos - (O - Start);
}

int32_t TRichTextDocument::PrevCharPosition(int32_t APosition) const {
  int32_t Pos = SnapPosition(APosition);
  return Pos == 0 ? 0 : SnapPosition(Pos - 1);
}

int32_t TRichTextDocument::NextCharPosition(int32_t APosition) const {
  int32_t Pos = SnapPosition(APosition);
  if (Pos >= FTextLength) return FTextLength;
  int32_t R, O;
  FindRunAt(Pos + 1, R, O);
  const std::string& Text = FRuns[R].Text;
  if (static_cast<size_t>(FRunUnits[R]) == Text.size()) return Pos + 1;
  size_t Byte = Utf16IndexToByteOffset(Text, O - 1);
  char32_t Cp = NextCodePoint(Text, Byte);
  return ClampPosition(int64_t{Pos} + (Cp >= 0x10000 ? 2 : 1));
}

// ---- content --------------------------------------------------------------

void TRichTextDocument::Clear() {
  SetRuns({});
  FCaret = 0;
  FSelAnchor = 0;
  FHasTypingFont = false;
  ClearUndoHistory();
}

void TRichTextDocument::LoadFromRuns(const TRichTextRuns& ARuns, const TCellFontInfo& ADefaultFont) {
  ClearUndoHistory();
  FDefaultFont = ADefaultFont;
  SetRuns(ARuns);
  NormalizeEmpty();
  MergeAdjacent();
  FCaret = FSelAnchor = FTextLength;
  FHasTypingFont = false;
}

void TRichTextDocument::LoadPlain(std::string_view AText, const TCellFontInfo& AFont) {
  ClearUndoHistory();
  FDefaultFont = AFont;
  SetRuns({TRichTextRun{std::string(AText), AFont}});
  FCaret = FSelAnchor = FTextLength;
  FHasTypingFont = false;
}

void TRichTextDocument::SetPlainText(std::string_view AText) {
  std::string Text = WellFormed(AText);
  if (Text == GetPlainText()) return;
  PushUndo(TRichTextUndoKind::rukOther);
  int32_t OldCaret = FCaret;
  SetRuns({TRichTextRun{std::move(Text), FDefaultFont}});
  FCaret = FSelAnchor = SnapPosition(OldCaret);
  FHasTypingFont = false;
}

TRichTextRuns TRichTextDocument::ExportRuns() {
  MergeAdjacent();
  TRichTextRuns Out;
  for (const TRichTextRun& Run : FRuns)
    if (!Run.Text.empty()) Out.push_back(Run);
  return Out;
}

TRichTextRuns TRichTextDocument::ExportSelectionRuns() const {
  TRichTextRuns Out;
  int32_t S = GetSelStart();
  int32_t E = S + GetSelLength();
  if (E <= S) return Out;
  int32_t Start = 0;
  for (size_t I = 0; I < FRuns.size(); ++I) {
    int32_t End = Start + FRunUnits[I];
    if (End > S && Start < E) {
      int32_t From = std::max(S, Start) - Start;
      int32_t To = std::min(E, End) - Start;
      Out.push_back(TRichTextRun{Utf16Substr(FRuns[I].Text, From, To - From), FRuns[I].Font});
    }
    Start = End;
  }
  return Out;
}

bool TRichTextDocument::HasRichFormatting() {
  TRichTextRuns Runs = ExportRuns();
  if (Runs.empty()) return false;
  return Runs.size() >= 2 || !FontsEqual(Runs[0].Font, FDefaultFont);
}

std::string TRichTextDocument::GetPlainText() const {
  if (FRuns.size() == 1) return FRuns[0].Text;
  std::string Out;
  for (const TRichTextRun& Run : FRuns) Out += Run.Text;
  return Out;
}

// ---- caret and selection --------------------------------------------------

void TRichTextDocument::SetCaretInternal(int32_t APosition, bool AExtend) {
  FCaret = SnapPosition(APosition);
  if (!AExtend) FSelAnchor = FCaret;
}

void TRichTextDocument::EndMove() {
  FHasTypingFont = false;
  MarkUndoBoundary();
}

void TRichTextDocument::SetSelection(int32_t AStart, int32_t ALength) {
  int32_t From = ClampPosition(AStart);
  FSelAnchor = SnapPosition(From);
  FCaret = SnapPosition(ClampPosition(int64_t{From} + std::max(ALength, 0)));
  EndMove();
}

void TRichTextDocument::SelectAll() {
  FSelAnchor = 0;
  FCaret = FTextLength;
  EndMove();
}

void TRichTextDocument::MoveCaret(int32_t ADelta, bool AExtend) {
  int32_t Target = ClampPosition(int64_t{FCaret} + ADelta);
  int32_t Snapped = SnapPosition(Target);
  // A step that lands inside a pair goes on over the whole character.
  if (ADelta > 0 && Snapped < Target) Snapped = NextCharPosition(Snapped);
  SetCaretInternal(Snapped, AExtend);
  EndMove();
}

void TRichTextDocument::MoveHome(bool AExtend) {
  SetCaretInternal(0, AExtend);
  EndMove();
}

void TRichTextDocument::MoveEnd(bool AExtend) {
  SetCaretInternal(FTextLength, AExtend);
  EndMove();
}

// Surrogates are above 32, so these walks never stop inside a pair.
int32_t TRichTextDocument::WordLeftOf(int32_t APosition) const {
  std::u16string T = Utf8ToUtf16(GetPlainText());
  size_t P = std::min(static_cast<size_t>(std::max(APosition, 0)), T.size());
  while (P > 0 && T[P - 1] <= 32) --P;
  while (P > 0 && T[P - 1] > 32) --P;
  return static_cast<int32_t>(P);
}

int32_t TRichTextDocument::WordRightOf(int32_t APosition) const {
  std::u16string T = Utf8ToUtf16(GetPlainText());
  size_t P = std::min(static_cast<size_t>(std::max(APosition, 0)), T.size());
  while (P < T.size() && T[P] > 32) ++P;
  while (P < T.size() && T[P] <= 32) ++P;
  return static_cast<int32_t>(P);
}

void TRichTextDocument::MoveWordLeft(bool AExtend) {
  SetCaretInternal(WordLeftOf(FCaret), AExtend);
  EndMove();
}

void TRichTextDocument::MoveWordRight(bool AExtend) {
  SetCaretInternal(WordRightOf(FCaret), AExtend);
  EndMove();
}

// ---- editing --------------------------------------------------------------

void TRichTextDocument::DoDeleteSelection() {
  int32_t S = GetSelStart();
  int32_t N = GetSelLength();
  if (N <= 0) return;
  SplitAt(S + N);
  SplitAt(S);
  // Start is a position in the text before the deletion.
  int32_t Start = 0;
  size_t I = 0;
  while (I < FRuns.size()) {
    int32_t End = Start + FRunUnits[I];
    if (Start >= S && End <= S + N)
      DeleteRunAt(static_cast<int32_t>(I));
    else
      ++I;
    Start = End;
  }
  NormalizeEmpty();
  MergeAdjacent();
  FCaret = FSelAnchor = ClampPosition(S);
}

void TRichTextDocument::DeleteRange(int32_t AStart, int32_t AEnd) {
  FSelAnchor = AStart;
  FCaret = AEnd;
  DoDeleteSelection();
}

void TRichTextDocument::InsertText(std::string_view AText) {
  if (AText.empty()) return;
  std::string Repaired;
  if (!IsWellFormed(AText)) {
    Repaired = WellFormed(AText);
    AText = Repaired;
  }
  bool HasSelection = FCaret != FSelAnchor;
  PushUndo(!HasSelection && IsOneTypedCharacter(AText) ? TRichTextUndoKind::rukTyping
                                                        : TRichTextUndoKind::rukOther);
  TDepthGuard Depth(*this);
  if (HasSelection) DoDeleteSelection();
  NormalizeEmpty();
  TCellFontInfo Font = FHasTypingFont ? FTypingFont : FontAtCaret();
  int32_t R, O;
  FindRunAt(FCaret, R, O);
  if (FRuns[R].Text.empty() || FontsEqual(Font, FRuns[R].Font)) {
    if (FRuns[R].Text.empty()) FRuns[R].Font = Font;
    SpliceRunText(R, O, AText);
  } else if (O == 0) {
    InsertRunAt(R, TRichTextRun{std::string(AText), Font});
  } else if (O >= FRunUnits[R]) {
    InsertRunAt(R + 1, TRichTextRun{std::string(AText), Font});
  } else {
    SplitAt(FCaret);
    FindRunAt(FCaret, R, O);
    InsertRunAt(R + 1, TRichTextRun{std::string(AText), Font});
  }
  FCaret = FSelAnchor = ClampPosition(int64_t{FCaret} + Units(AText));
  MergeAdjacent();
}

void TRichTextDocument::InsertRuns(const TRichTextRuns& ARuns) {
  if (ARuns.empty()) return;
  PushUndo(TRichTextUndoKind::rukOther);
  TDepthGuard Depth(*this);
  {
    struct TRestore {
      TRichTextDocument& Doc;
      TCellFontInfo Font;
      bool Has;
      ~TRestore() {
        Doc.FTypingFont = std::move(Font);
        Doc.FHasTypingFont = Has;
      }
    } Restore{*this, FTypingFont, FHasTypingFont};
    for (const TRichTextRun& Run : ARuns) {
      if (Run.Text.empty()) continue;
      FTypingFont = Run.Font;
      FHasTypingFont = true;
      InsertText(Run.Text);
    }
  }
  FTypingFont = ARuns.back().Font;
  FHasTypingFont = true;
}

void TRichTextDocument::InsertLineBreak() { InsertText("\n"); }

void TRichTextDocument::ReplaceRange(int32_t AStart, int32_t ALength, std::string_view AText) {
  PushUndo(TRichTextUndoKind::rukOther);
  TDepthGuard Depth(*this);
  NormalizeEmpty();
  int32_t From = ClampPosition(AStart);
  int32_t S = SnapPosition(From);
  int32_t E = SnapPosition(ClampPosition(int64_t{From} + std::max(ALength, 0)));
  DeleteRange(S, E);
  FCaret = FSelAnchor = S;
  InsertText(AText);
}

void TRichTextDocument::DeleteSelection() {
  if (FCaret == FSelAnchor) return;
  PushUndo(TRichTextUndoKind::rukOther);
  DoDeleteSelection();
}

void TRichTextDocument::Backspace() {
  if (FCaret != FSelAnchor) {
    DeleteSelection();
    return;
  }
  if (FCaret <= 0) return;
  PushUndo(TRichTextUndoKind::rukBackspace);
  DeleteRange(PrevCharPosition(FCaret), FCaret);
}

void TRichTextDocument::DeleteForward() {
  if (FCaret != FSelAnchor) {
    DeleteSelection();
    return;
  }
  if (FCaret >= FTextLength) return;
  PushUndo(TRichTextUndoKind::rukOther);
  DeleteRange(FCaret, NextCharPosition(FCaret));
}

void TRichTextDocument::DeleteWordBack() {
  if (FCaret != FSelAnchor) {
    DeleteSelection();
    return;
  }
  if (FCaret <= 0) return;
  PushUndo(TRichTextUndoKind::rukOther);
  DeleteRange(WordLeftOf(FCaret), FCaret);
}

void TRichTextDocument::ApplyFont(const TCellFontInfo& AFont, int32_t AMask) {
  PushUndo(TRichTextUndoKind::rukOther);
  TDepthGuard Depth(*this);
  ApplyFontToRange(GetSelStart(), GetSelLength(), AFont, AMask);
}

void TRichTextDocument::GrowFont(float ADelta) {
  TCellFontInfo Font = FontAtCaret();
  Font.Size = std::clamp(Font.Size + ADelta, 1.0f, 409.0f);
  ApplyFont(Font, 2);
}

TCellFontInfo TRichTextDocument::FontAtCaret() const {
  if (FHasTypingFont) return FTypingFont;
  if (FTextLength == 0) return FDefaultFont;
  int32_t R, O;
  if (FCaret != FSelAnchor)
    FindRunAt(GetSelStart() + 1, R, O);
  else
    FindRunAt(FCaret > 0 ? FCaret : 1, R, O);
  TCellFontInfo Font = FRuns[R].Font;
  if (Font.Name.empty()) Font.Name = FDefaultFont.Name;
  if (Font.Size <= 0) Font.Size = FDefaultFont.Size;
  return Font;
}

void TRichTextDocument::ApplyFontToRange(int32_t AStart, int32_t ALength, const TCellFontInfo& AFont, int32_t AMask) {
  NormalizeEmpty();
  if (ALength <= 0) {
    FTypingFont = Masked(FontAtCaret(), AFont, AMask);
    FHasTypingFont = true;
    return;
  }
  int32_t From = ClampPosition(AStart);
  int32_t S = SnapPosition(From);
  int32_t E = SnapPosition(ClampPosition(int64_t{From} + ALength));
  SplitAt(E);
  SplitAt(S);
  int32_t Start = 0;
  for (size_t I = 0; I < FRuns.size(); ++I) {
    int32_t End = Start + FRunUnits[I];
    if (!FRuns[I].Text.empty() && Start >= S && End <= E) FRuns[I].Font = Masked(FRuns[I].Font, AFont, AMask);
    Start = End;
  }
  MergeAdjacent();
  FHasTypingFont = false;
}

// ---- undo -----------------------------------------------------------------

TRichTextDocSnapshot TRichTextDocument::CaptureSnapshot() const {
  return TRichTextDocSnapshot{FRuns, FCaret, FSelAnchor, FTypingFont, FHasTypingFont, FDefaultFont};
}

void TRichTextDocument::RestoreSnapshot(const TRichTextDocSnapshot& ASnapshot) {
  SetRuns(ASnapshot.Runs);
  FTypingFont = ASnapshot.TypingFont;
  FHasTypingFont = ASnapshot.HasTypingFont;
  FDefaultFont = ASnapshot.DefaultFont;
  NormalizeEmpty();
  FCaret = SnapPosition(ASnapshot.Caret);
  FSelAnchor = SnapPosition(ASnapshot.SelAnchor);
}

void TRichTextDocument::PushUndo(TRichTextUndoKind AKind) {
  if (FUndoDepth >= 1) return;
  if ((AKind == TRichTextUndoKind::rukTyping || AKind == TRichTextUndoKind::rukBackspace) &&
      AKind == FLastUndoKind && !FUndoStack.empty())
    return;
  FUndoStack.push_back(CaptureSnapshot());
  if (FUndoStack.size() > MaxUndoSnapshots)
    FUndoStack.erase(FUndoStack.begin(), FUndoStack.end() - static_cast<ptrdiff_t>(MaxUndoSnapshots));
  FRedoStack.clear();
  FLastUndoKind = AKind;
}

bool TRichTextDocument::Undo() {
  if (FUndoStack.empty()) return false;
  TRichTextDocSnapshot Current = CaptureSnapshot();
  TRichTextDocSnapshot Previous = std::move(FUndoStack.back());
  FUndoStack.pop_back();
  RestoreSnapshot(Previous);
  FRedoStack.push_back(std::move(Current));
  FLastUndoKind = TRichTextUndoKind::rukNone;
  return true;
}

bool TRichTextDocument::Redo() {
  if (FRedoStack.empty()) return false;
  TRichTextDocSnapshot Current = CaptureSnapshot();
  TRichTextDocSnapshot Next = std::move(FRedoStack.back());
  FRedoStack.pop_back();
  RestoreSnapshot(Next);
  FUndoStack.push_back(std::move(Current));
  FLastUndoKind = TRichTextUndoKind::rukNone;
  return true;
}

void TRichTextDocument::ClearUndoHistory() {
  FUndoStack.clear();
  FRedoStack.clear();
  FLastUndoKind = TRichTextUndoKind::rukNone;
}

}  // namespace Tablora
