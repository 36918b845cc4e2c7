#include "core/richtext/RichText.Layout.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/CellFormat.h"
#include "core/platform/Platform.Math.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

constexpr float NoWrapLimit = 1e9f;
// Measuring restarts once a segment grows this long, so that a long line
// without breaks costs linear time rather than quadratic; only the kerning of
// one pair per restart is lost. A segment past BlankRestartBytes restarts
// after its next blank instead, where kerning rarely matters.
constexpr size_t MaxSegmentBytes = 1024;
constexpr size_t BlankRestartBytes = 32;

bool IsWordChar(char32_t Cp) {
  if (Cp <= 32) return false;
  UChar32 C = static_cast<UChar32>(Cp);
  return Cp == U'_' || u_isalpha(C) || u_isdigit(C) || u_charType(C) == U_NON_SPACING_MARK;
}

bool IsHigh(char16_t U) { return U >= 0xD800 && U <= 0xDBFF; }
bool IsLow(char16_t U) { return U >= 0xDC00 && U <= 0xDFFF; }

// The code point starting at unit I and the number of units it takes.
char32_t CodePointAt(const std::u16string& T, size_t I, int32_t& Width) {
  if (IsHigh(T[I]) && I + 1 < T.size() && IsLow(T[I + 1])) {
    Width = 2;
    return 0x10000 + ((static_cast<char32_t>(T[I]) - 0xD800) << 10) + (static_cast<char32_t>(T[I + 1]) - 0xDC00);
  }
  Width = 1;
  return T[I];
}

// The start of the character that ends at unit I (exclusive).
size_t PrevCharStart(const std::u16string& T, size_t I) {
  if (I >= 2 && IsLow(T[I - 1]) && IsHigh(T[I - 2])) return I - 2;
  return I - 1;
}

}  // namespace

TRichTextLayout::TRichTextLayout(TRichTextDocument* ADoc) : FDoc(ADoc) {}

// ---- fonts and metrics ----------------------------------------------------

void TRichTextLayout::EnsureMeasure() const {
  if (!FMeasure) throw Exception("TRichTextLayout: measure callback not set");
}

TCellFontInfo TRichTextLayout::ResolvedFont(const TCellFontInfo& AFont) const {
  const TCellFontInfo Default = FDoc ? FDoc->DefaultFont() : TCellFontInfo::Default();
  TCellFontInfo Font = FUniformFont ? Default : AFont;
  if (Font.Name.empty()) Font.Name = Default.Name;
  if (Font.Size <= 0) Font.Size = Default.Size;
  return Font;
}

float TRichTextLayout::LineHeightForFont(const TCellFontInfo& AFont) const {
  TCellFontInfo F = ResolvedFont(AFont);
  if (FLineHeightMeasure) return FLineHeightMeasure(F.Name, F.Size, F.Bold, F.Italic);
  return std::max(12.0f, F.Size * 1.35f);
}

float TRichTextLayout::AscentForFont(const TCellFontInfo& AFont) const {
  TCellFontInfo F = ResolvedFont(AFont);
  if (FAscentMeasure) return FAscentMeasure(F.Name, F.Size, F.Bold, F.Italic);
  return 0.8f * LineHeightForFont(F);
}

float TRichTextLayout::DefaultLineHeight() const {
  return LineHeightForFont(FDoc ? FDoc->DefaultFont() : TCellFontInfo::Default());
}

void TRichTextLayout::FinishLine(int32_t AStart, int32_t AEnd, float AWidth, float ATop, float AHeight) {
  FLines.push_back(TRichTextLineInfo{AStart, AEnd, AWidth, ATop, AHeight, 0.0f});
}

void TRichTextLayout::SetCaretPos(int32_t APosition, float AX, float AY, int32_t ALine) {
  if (APosition < 0 || static_cast<size_t>(APosition) >= FPositions.size()) return;
  FPositions[APosition] = TRichTextGlyphPos{APosition, AX, AY, ALine};
}

int32_t TRichTextLayout::TextLength() const { return FDoc ? FDoc->GetTextLength() : 0; }

// ---- layout ---------------------------------------------------------------

void TRichTextLayout::Rebuild() {
  FClusters.clear();
  FCharCluster.clear();
  FUsesShaper = false;
  FCaretTrailing = true;
  if (FShaper && TextLength() > 0 && (FRTL || TextHasStrongRtl(FDoc->GetPlainText()))) {
    try {
      RebuildWithShaper();
      if (FUsesShaper) return;
    } catch (...) {
      // A failing shaper leaves the text to the measuring path.
      FUsesShaper = false;
    }
    FClusters.clear();
    FCharCluster.clear();
  }
  RebuildLegacy();
}

void TRichTextLayout::RebuildWithShaper() {
  EnsureMeasure();
  const TRichTextRuns& Runs = FDoc->Runs();
  const TCellFontInfo Base = ResolvedFont(Runs.empty() ? FDoc->DefaultFont() : Runs.front().Font);
  TRichTextShaperFont ShaperFont;
  ShaperFont.Name = TrimView(Base.Name).empty() ? std::string("Calibri") : Base.Name;
  ShaperFont.Size = Base.Size > 0 ? Base.Size : 11.0f;
  ShaperFont.Bold = Base.Bold;
  ShaperFont.Italic = Base.Italic;
  ShaperFont.BaseRTL = FRTL;

  const std::u16string Text16 = Utf8ToUtf16(FDoc->GetPlainText());
  const int32_t N = static_cast<int32_t>(std::min<size_t>(Text16.size(), std::numeric_limits<int32_t>::max() - 1));
  FPositions.assign(static_cast<size_t>(N) + 1, TRichTextGlyphPos{-1, 0.0f, 0.0f, 0});
  FPositions[0] = TRichTextGlyphPos{0, 0.0f, 0.0f, 0};
  FLines.clear();
  FClusters.clear();
  float H = std::max(DefaultLineHeight(), LineHeightForFont(Base));
  FLineHeight = H;
  const float Limit = FWrap && FWrapWidth > 0 ? FWrapWidth : NoWrapLimit;
  float X = 0.0f;
  float Y = 0.0f;
  float Widest = 0.0f;
  int32_t Line = 0;
  int32_t L = 0;
  int32_t E = 0;
  auto Clamp = [N](int64_t V) { return static_cast<int32_t>(std::clamp<int64_t>(V, 0, N)); };
  auto EndLine = [&]() {
    FinishLine(L, E, X, Y, H);
    Widest = std::max(Widest, X);
  };

  std::vector<TRichTextCluster> Shaped;
  int32_t I = 0;
  while (I < N) {
    if (Text16[I] == u'\r' || Text16[I] == u'\n') {
      EndLine();
      X = 0.0f;
      Y += H;
      ++Line;
      L = Clamp(int64_t{E} + 1);
      E = L;
      H = DefaultLineHeight();
      FLineHeight = H;
      SetCaretPos(E, 0.0f, Y, Line);
      ++I;
      continue;
    }
    const int32_t Start = I;
    while (I < N && Text16[I] != u'\r' && Text16[I] != u'\n') ++I;
    Shaped.clear();
    if (!FShaper->Shape(Utf16ToUtf8(std::u16string_view(Text16).substr(Start, I - Start)), ShaperFont, Shaped)) {
      FUsesShaper = false;
      return;
    }
    if (Shaped.empty()) continue;
    for (TRichTextCluster& C : Shaped) {
      C.CharStart = static_cast<int32_t>(std::clamp<int64_t>(int64_t{C.CharStart} + Start, INT32_MIN, INT32_MAX));
      C.CharEnd = static_cast<int32_t>(std::clamp<int64_t>(int64_t{C.CharEnd} + Start, INT32_MIN, INT32_MAX));
    }
    std::stable_sort(Shaped.begin(), Shaped.end(),
                     [](const TRichTextCluster& A, const TRichTextCluster& B) { return A.CharStart < B.CharStart; });
    size_t J = 0;
    while (J < Shaped.size()) {
      // Fill the line in logical order; it ends after the last break
      // opportunity before the first entry that does not fit.
      float W = 0.0f;
      size_t K = J;
      size_t AfterBreak = 0;
      for (; K < Shaped.size(); ++K) {
        if (FWrap && W > 0 && W + Shaped[K].Width > Limit) break;
        W += Shaped[K].Width;
        if (Shaped[K].LineBreakOpportunity) AfterBreak = K + 1;
      }
      size_t End = K;
      if (K < Shaped.size() && AfterBreak > J) End = AfterBreak;
      if (End == J) End = J + 1;
      std::stable_sort(Shaped.begin() + static_cast<std::ptrdiff_t>(J), Shaped.begin() + static_cast<std::ptrdiff_t>(End),
                       [](const TRichTextCluster& A, const TRichTextCluster& B) { return A.VisualX < B.VisualX; });
      int64_t Lo = std::numeric_limits<int64_t>::max();
      int64_t Hi = std::numeric_limits<int64_t>::min();
      X = 0.0f;
      for (size_t Q = J; Q < End; ++Q) {
        TRichTextCluster C = Shaped[Q];
        C.VisualX = X;
        C.VisualXEnd = X + C.Width;
        C.Line = Line;
        C.Top = Y;
        FClusters.push_back(C);
        Lo = std::min<int64_t>(Lo, C.CharStart);
        Hi = std::max<int64_t>(Hi, C.CharEnd);
        // Positions outside the text are never written.
        const int64_t Span = int64_t{C.CharEnd} - C.CharStart;
        for (int32_t P = Clamp(C.CharStart), Last = Clamp(C.CharEnd); P <= Last && P >= C.CharStart; ++P) {
          float Px;
          if (Span > 0) {
            const float F = static_cast<float>(static_cast<double>(P - C.CharStart) / static_cast<double>(Span));
            Px = C.RTL ? C.VisualXEnd - F * C.Width : C.VisualX + F * C.Width;
          } else {
            Px = C.RTL ? C.VisualXEnd : C.VisualX;
          }
          SetCaretPos(P, Px, Y, Line);
          if (P == Last) break;
        }
        X = C.VisualXEnd;
      }
      L = Lo <= Hi ? Clamp(Lo) : 0;
      E = Lo <= Hi ? Clamp(Hi) : L;
      J = End;
      if (J < Shaped.size()) {
        EndLine();
        Y += H;
        ++Line;
        X = 0.0f;
      }
    }
  }
  if (FLines.empty() || FLines.back().EndIndex < E) EndLine();
  for (int32_t P = 1; P <= N; ++P)
    if (FPositions[P].Index < 0) FPositions[P] = TRichTextGlyphPos{P, FPositions[P - 1].X, FPositions[P - 1].Y, FPositions[P - 1].Line};
  FTotalWidth = Widest;
  FTotalHeight = FLines.empty() ? H : FLines.back().Top + FLines.back().Height;
  RecalcLineMetrics();
  SyncPositionsFromLines();
  FCharCluster.assign(static_cast<size_t>(N), -1);
  for (size_t C = 0; C < FClusters.size(); ++C)
    for (int32_t P = Clamp(FClusters[C].CharStart), End = Clamp(FClusters[C].CharEnd); P < End; ++P)
      if (FCharCluster[P] < 0) FCharCluster[P] = static_cast<int32_t>(C);
  FUsesShaper = true;
}

void TRichTextLayout::RebuildLegacy() {
  EnsureMeasure();
  static const TRichTextRuns NoRuns;
  const TRichTextRuns& Runs = FDoc ? FDoc->Runs() : NoRuns;
  const std::u16string Text16 = FDoc ? Utf8ToUtf16(FDoc->GetPlainText()) : std::u16string();
  const int32_t N = static_cast<int32_t>(std::min<size_t>(Text16.size(), std::numeric_limits<int32_t>::max() - 1));

  FPositions.assign(static_cast<size_t>(N) + 1, TRichTextGlyphPos{});
  for (int32_t I = 0; I <= N; ++I) FPositions[I].Index = I;
  FLines.clear();
  float Widest = 0.0f;
  float H = DefaultLineHeight();
  float X = 0.0f;
  float Y = 0.0f;
  int32_t Line = 0;
  int32_t LineStart = 0;
  int32_t P = 0;
  const float Limit = FWrap && FWrapWidth > 0 ? FWrapWidth : NoWrapLimit;

  for (const TRichTextRun& Run : Runs) {
    const TCellFontInfo F = ResolvedFont(Run.Font);
    H = std::max(H, LineHeightForFont(F));
    const std::string_view RunText = Run.Text;
    // Advances are differences of growing prefix widths of one run, so that
    // kerning and the measurer's own rounding add up along the run.
    size_t SegStart = 0;
    float PrevW = 0.0f;
    size_t Pos = 0;
    while (Pos < RunText.size() && P < N) {
      const size_t CharStart = Pos;
      const char32_t Cp = NextCodePoint(RunText, Pos);
      const int32_t Width = Cp >= 0x10000 ? 2 : 1;
      if (Cp == 10 || Cp == 13) {
        FinishLine(LineStart, P, X, Y, H);
        Widest = std::max(Widest, X);
        Y += H;
        ++Line;
        LineStart = P + 1;
        H = DefaultLineHeight();
        X = 0.0f;
        SegStart = Pos;
        PrevW = 0.0f;
        ++P;
        SetCaretPos(P, 0.0f, Y, Line);
        continue;
      }
      const bool AfterBlank = CharStart > 0 && (RunText[CharStart - 1] == ' ' || RunText[CharStart - 1] == '\t');
      if (Pos - SegStart > MaxSegmentBytes || (AfterBlank && CharStart - SegStart > BlankRestartBytes)) {
        SegStart = CharStart;
        PrevW = 0.0f;
      }
      float W = FMeasure(RunText.substr(SegStart, Pos - SegStart), F.Name, F.Size, F.Bold, F.Italic);
      float A = std::max(0.0f, W - PrevW);
      if (FWrap && X > 0 && X + A > Limit) {
        int32_t Blank = -1;
        for (int32_t I = P - 1; I >= LineStart; --I)
          if (Text16[I] == u' ' || Text16[I] == u'\t') {
            Blank = I;
            break;
          }
        const int32_t B = Blank + 1;
        if (Blank >= 0 && LineStart < B && B < P) {
          const float XB = FPositions[B].X;
          FinishLine(LineStart, B, XB, Y, H);
          Widest = std::max(Widest, XB);
          Y += H;
          ++Line;
          LineStart = B;
          H = std::max(DefaultLineHeight(), LineHeightForFont(F));
          float MaxX = 0.0f;
          for (int32_t Q = B; Q <= P; ++Q) {
            FPositions[Q].X -= XB;
            FPositions[Q].Y = Y;
            FPositions[Q].Line = Line;
            MaxX = std::max(MaxX, FPositions[Q].X);
          }
          X = MaxX;
        } else {
          FinishLine(LineStart, P, X, Y, H);
          Widest = std::max(Widest, X);
          Y += H;
          ++Line;
          LineStart = P;
          H = std::max(DefaultLineHeight(), LineHeightForFont(F));
          X = 0.0f;
          SetCaretPos(P, 0.0f, Y, Line);
        }
        SegStart = CharStart;
        W = FMeasure(RunText.substr(CharStart, Pos - CharStart), F.Name, F.Size, F.Bold, F.Italic);
        A = std::max(0.0f, W);
      }
      // Both units of a pair share the x of the character's start.
      if (Width == 2) SetCaretPos(P + 1, X, Y, Line);
      X += A;
      P += Width;
      SetCaretPos(P, X, Y, Line);
      PrevW = W;
    }
  }
  FinishLine(LineStart, P, X, Y, H);
  Widest = std::max(Widest, X);
  FTotalWidth = Widest;
  FTotalHeight = Y + H;

  RecalcLineMetrics();
  if (FRTL) MirrorPositionsForRtl();
  SyncPositionsFromLines();
  FUsesShaper = false;
}

void TRichTextLayout::RecalcLineMetrics() {
  if (FLines.empty() || !FDoc) return;
  const TRichTextRuns& Runs = FDoc->Runs();
  std::vector<int32_t> RunStart(Runs.size());
  std::vector<int32_t> RunEnd(Runs.size());
  int32_t Pos = 0;
  for (size_t I = 0; I < Runs.size(); ++I) {
    RunStart[I] = Pos;
    Pos += static_cast<int32_t>(Utf16Length(Runs[I].Text));
    RunEnd[I] = Pos;
  }
  const TCellFontInfo& Default = FDoc->DefaultFont();
  float Y = 0.0f;
  // Lines come in text order, so the runs that can overlap a line start at or
  // after the first run that overlapped an earlier one.
  size_t First = 0;
  for (TRichTextLineInfo& L : FLines) {
    float Height = DefaultLineHeight();
    float Ascent = AscentForFont(Default);
    bool Visible = false;
    while (First < Runs.size() && RunEnd[First] <= L.StartIndex) ++First;
    for (size_t R = First; R < Runs.size() && RunStart[R] < L.EndIndex; ++R) {
      if (RunEnd[R] <= L.StartIndex) continue;
      const bool Blank = TrimView(Runs[R].Text).empty();
      // A blank run counts only before the line's first visible text.
      if (Blank && Visible) continue;
      if (!Blank) Visible = true;
      const TCellFontInfo F = ResolvedFont(Runs[R].Font);
      Height = std::max(Height, LineHeightForFont(F));
      Ascent = std::max(Ascent, AscentForFont(F));
    }
    Height = std::max(Height, Ascent);
    L.Height = Height;
    L.Ascent = Ascent;
    L.Top = Y;
    Y += Height;
  }
  FTotalHeight = Y;
  FLineHeight = FLines.back().Height;
  for (TRichTextCluster& C : FClusters)
    if (C.Line >= 0 && static_cast<size_t>(C.Line) < FLines.size()) C.Top = FLines[C.Line].Top;
}

void TRichTextLayout::SyncPositionsFromLines() {
  const int32_t Last = static_cast<int32_t>(FPositions.size()) - 1;
  for (size_t I = 0; I < FLines.size(); ++I) {
    const TRichTextLineInfo& L = FLines[I];
    // The break position of a line ended by a line break belongs to it too.
    const int32_t To = I + 1 < FLines.size() ? FLines[I + 1].StartIndex - 1 : L.EndIndex;
    for (int32_t Q = std::max(L.StartIndex, 0); Q <= std::min(To, Last); ++Q) {
      FPositions[Q].Line = static_cast<int32_t>(I);
      FPositions[Q].Y = L.Top;
    }
  }
}

void TRichTextLayout::MirrorPositionsForRtl() {
  for (TRichTextGlyphPos& G : FPositions)
    if (G.Line >= 0 && static_cast<size_t>(G.Line) < FLines.size()) G.X = FLines[G.Line].Width - G.X;
}

// ---- position queries -----------------------------------------------------

const TRichTextCluster* TRichTextLayout::ClusterOfChar(int32_t AChar) const {
  if (AChar < 0 || static_cast<size_t>(AChar) >= FCharCluster.size()) return nullptr;
  const int32_t C = FCharCluster[static_cast<size_t>(AChar)];
  return C < 0 ? nullptr : &FClusters[static_cast<size_t>(C)];
}

bool TRichTextLayout::FindClusterForChar(int32_t AChar, TRichTextCluster& ACluster) const {
  const TRichTextCluster* C = ClusterOfChar(AChar);
  ACluster = C ? *C : TRichTextCluster{};
  return C != nullptr;
}

float TRichTextLayout::EdgeXOfChar(int32_t AChar, bool ATrailing) const {
  const TRichTextCluster* C = ClusterOfChar(AChar);
  if (!C) return 0.0f;
  const int64_t N = int64_t{C->CharEnd} - C->CharStart;
  if (N <= 0) return C->RTL ? C->VisualXEnd : C->VisualX;
  const float F = static_cast<float>(static_cast<double>(int64_t{AChar} - C->CharStart + (ATrailing ? 1 : 0)) /
                                     static_cast<double>(N));
  return C->RTL ? C->VisualXEnd - F * C->Width : C->VisualX + F * C->Width;
}

float TRichTextLayout::VisualXOfIndex(int32_t APosition, bool ATrailing) const {
  if (!Shaped()) return XOfIndex(APosition);
  const int32_t Length = static_cast<int32_t>(FCharCluster.size());
  if (Length == 0) return 0.0f;
  if (APosition < 1) return EdgeXOfChar(0, false);
  if (APosition >= Length) return EdgeXOfChar(Length - 1, true);
  return ATrailing ? EdgeXOfChar(APosition - 1, true) : EdgeXOfChar(APosition, false);
}

void TRichTextLayout::LineClusters(int32_t ALine, size_t& AFirst, size_t& AEnd) const {
  // Clusters are stored line by line.
  auto First = std::lower_bound(FClusters.begin(), FClusters.end(), ALine,
                                [](const TRichTextCluster& C, int32_t V) { return C.Line < V; });
  auto Last = std::upper_bound(First, FClusters.end(), ALine,
                               [](int32_t V, const TRichTextCluster& C) { return V < C.Line; });
  AFirst = static_cast<size_t>(First - FClusters.begin());
  AEnd = static_cast<size_t>(Last - FClusters.begin());
}

float TRichTextLayout::XOfIndex(int32_t APosition) const {
  if (Shaped()) return VisualXOfIndex(APosition, false);
  if (FPositions.empty()) return 0.0f;
  return FPositions[std::clamp<int32_t>(APosition, 0, static_cast<int32_t>(FPositions.size()) - 1)].X;
}

int32_t TRichTextLayout::LineOfIndex(int32_t APosition) const {
  if (!FLines.empty()) {
    const int32_t Q = std::max(APosition, 0);
    auto It = std::upper_bound(FLines.begin(), FLines.end(), Q,
                               [](int32_t V, const TRichTextLineInfo& L) { return V < L.StartIndex; });
    return It == FLines.begin() ? 0 : static_cast<int32_t>(It - FLines.begin()) - 1;
  }
  if (FPositions.empty()) return 0;
  return FPositions[std::clamp<int32_t>(APosition, 0, static_cast<int32_t>(FPositions.size()) - 1)].Line;
}

float TRichTextLayout::YOfIndex(int32_t APosition) const {
  if (FPositions.empty()) return 0.0f;
  const int32_t Line = LineOfIndex(APosition);
  if (Line >= 0 && static_cast<size_t>(Line) < FLines.size()) return FLines[Line].Top;
  return FPositions[std::clamp<int32_t>(APosition, 0, static_cast<int32_t>(FPositions.size()) - 1)].Y;
}

float TRichTextLayout::CaretX() const {
  const int32_t Caret = FDoc ? FDoc->Caret() : 0;
  return (Shaped() ? VisualXOfIndex(Caret, FCaretTrailing) : XOfIndex(Caret)) - FScrollX;
}

float TRichTextLayout::CaretY() const { return YOfIndex(FDoc ? FDoc->Caret() : 0) - FScrollY; }

int32_t TRichTextLayout::IndexAtLineCol(int32_t ALine, int32_t AColumn) const {
  if (ALine < 0 || static_cast<size_t>(ALine) >= FLines.size()) return TextLength();
  const TRichTextLineInfo& L = FLines[ALine];
  const int32_t Q = static_cast<int32_t>(std::clamp<int64_t>(int64_t{L.StartIndex} + AColumn, L.StartIndex, L.EndIndex));
  return FDoc ? FDoc->SnapPosition(Q) : Q;
}

// ---- hit testing and caret movement ---------------------------------------

int32_t TRichTextLayout::LineAtY(float AY) const {
  int32_t Below = -1;
  for (size_t I = 0; I < FLines.size(); ++I) {
    const TRichTextLineInfo& L = FLines[I];
    if (L.Top <= AY && AY < L.Top + L.Height) return static_cast<int32_t>(I);
    if (L.Top <= AY) Below = static_cast<int32_t>(I);
  }
  return Below < 0 ? 0 : Below;
}

int32_t TRichTextLayout::HitTest(float AX, float AY) {
  if (FPositions.empty() || FLines.empty()) return 0;
  const float X = AX + FScrollX;
  const int32_t LineIndex = LineAtY(AY + FScrollY);
  const TRichTextLineInfo& L = FLines[LineIndex];
  const int32_t Last = static_cast<int32_t>(FPositions.size()) - 1;
  if (Shaped()) {
    int32_t Result = L.StartIndex;
    bool Trailing = false;
    float Best = 1e9f;
    size_t First, End;
    LineClusters(LineIndex, First, End);
    for (size_t I = First; I < End; ++I) {
      const TRichTextCluster& C = FClusters[I];
      const int64_t N = int64_t{C.CharEnd} - C.CharStart;
      if (C.VisualX <= X && X < C.VisualXEnd) {
        if (C.Width <= 0 || N < 1) {
          Result = C.CharStart;
          Trailing = false;
        } else {
          const float F = std::clamp((C.RTL ? C.VisualXEnd - X : X - C.VisualX) / C.Width, 0.0f, 1.0f);
          const int64_t K = static_cast<int64_t>(RoundTiesEven(static_cast<double>(F) * static_cast<double>(N)));
          if (K <= 0) {
            Result = C.CharStart;
            Trailing = false;
          } else if (K >= N) {
            Result = C.CharEnd;
            Trailing = true;
          } else {
            Result = static_cast<int32_t>(C.CharStart + K);
            Trailing = true;
          }
        }
        break;
      }
      const float DLeft = std::fabs(X - C.VisualX);
      const float DRight = std::fabs(X - C.VisualXEnd);
      const float D = std::min(DLeft, DRight);
      if (D < Best) {
        Best = D;
        const bool Left = DLeft <= DRight;
        // The left edge of a left-to-right cluster is its logical start; of
        // a right-to-left one, its end.
        const bool AtStart = Left != C.RTL;
        Result = AtStart ? C.CharStart : C.CharEnd;
        Trailing = !AtStart;
      }
    }
    FCaretTrailing = Trailing;
    return FDoc ? FDoc->SnapPosition(Result) : std::clamp(Result, 0, Last);
  }
  int32_t Best = std::clamp(L.StartIndex, 0, Last);
  float BestD = std::numeric_limits<float>::infinity();
  // The inner position of a pair has its start's x, and the earlier position
  // wins a tie, so no inner position is ever the answer.
  for (int32_t Q = std::clamp(L.StartIndex, 0, Last); Q <= std::min(L.EndIndex, Last); ++Q) {
    const float D = std::fabs(XOfIndex(Q) - X);
    if (D < BestD) {
      BestD = D;
      Best = Q;
    }
  }
  return FDoc ? FDoc->SnapPosition(Best) : Best;
}

int32_t TRichTextLayout::HitTestChar(float AX, float AY) {
  const int32_t Q = HitTest(AX, AY);
  const int32_t Length = TextLength();
  if (Shaped() && !FLines.empty()) {
    const float X = AX + FScrollX;
    const int32_t LineIndex = LineAtY(AY + FScrollY);
    int64_t Result = FLines[LineIndex].StartIndex;
    float Best = 1e9f;
    size_t First, End;
    LineClusters(LineIndex, First, End);
    for (size_t I = First; I < End; ++I) {
      const TRichTextCluster& C = FClusters[I];
      const int64_t N = int64_t{C.CharEnd} - C.CharStart;
      if (C.VisualX <= X && X < C.VisualXEnd && C.Width > 0) {
        if (N < 1) {
          Result = C.CharStart;
        } else {
          const float F = std::clamp((C.RTL ? C.VisualXEnd - X : X - C.VisualX) / C.Width, 0.0f, 0.999f);
          Result = C.CharStart + std::min<int64_t>(static_cast<int64_t>(static_cast<double>(F) * N), N - 1);
        }
        break;
      }
      const float DLeft = std::fabs(X - C.VisualX);
      const float DRight = std::fabs(X - C.VisualXEnd);
      const float D = std::min(DLeft, DRight);
      if (D < Best) {
        Best = D;
        if (N <= 0)
          Result = C.CharStart;
        else if (DLeft <= DRight)
          Result = C.RTL ? int64_t{C.CharEnd} - 1 : C.CharStart;
        else
          Result = C.RTL ? C.CharStart : int64_t{C.CharEnd} - 1;
      }
    }
    const int32_t Char = static_cast<int32_t>(std::clamp<int64_t>(Result, 0, std::max(0, Length - 1)));
    return FDoc ? FDoc->SnapPosition(Char) : Char;
  }
  const int32_t C = Q < Length ? Q : std::max(0, Length - 1);
  return FDoc ? FDoc->SnapPosition(C) : C;
}

// A step that lands inside a surrogate pair goes on over the whole character
// when it moves forwards and stops at the character's start otherwise.
int32_t TRichTextLayout::StepTo(int64_t ATarget, bool AForward) const {
  const int32_t Target = static_cast<int32_t>(std::clamp<int64_t>(ATarget, 0, TextLength()));
  if (!FDoc) return Target;
  const int32_t Snapped = FDoc->SnapPosition(Target);
  return AForward && Snapped < Target ? FDoc->NextCharPosition(Snapped) : Snapped;
}

int32_t TRichTextLayout::MoveLogically(int32_t APosition, int32_t ADelta) {
  if (ADelta == 0) return APosition;
  if (Shaped()) {
    // Where two visual edges meet at one position, the first step only
    // moves the caret to the other edge.
    const float X1 = VisualXOfIndex(APosition, FCaretTrailing);
    const float X2 = VisualXOfIndex(APosition, !FCaretTrailing);
    if (std::fabs(X1 - X2) > 0.5f && ((ADelta > 0 && X2 > X1 + 0.4f) || (ADelta < 0 && X1 - 0.4f > X2))) {
      FCaretTrailing = !FCaretTrailing;
      return APosition;
    }
  }
  FCaretTrailing = ADelta > 0;
  return StepTo(int64_t{APosition} + ADelta, ADelta > 0);
}

int32_t TRichTextLayout::MoveVisually(int32_t APosition, int32_t ADirection) {
  if (ADirection == 0) return APosition;
  if (!Shaped() || FLines.empty()) {
    FCaretTrailing = ADirection >= 0;
    return StepTo(int64_t{APosition} + ADirection, ADirection > 0);
  }
  struct TVisStop {
    int32_t Index;
    bool Trailing;
    float X;
  };
  // The stops of a line; none inside a surrogate pair.
  auto StopsOf = [this](int32_t ALine) {
    std::vector<TVisStop> Stops;
    size_t First, End;
    LineClusters(ALine, First, End);
    for (size_t I = First; I < End; ++I) {
      const TRichTextCluster& C = FClusters[I];
      const int64_t N = int64_t{C.CharEnd} - C.CharStart;
      if (C.RTL) {
        Stops.push_back({C.CharEnd, true, C.VisualX});
        Stops.push_back({C.CharStart, false, C.VisualXEnd});
      } else {
        Stops.push_back({C.CharStart, false, C.VisualX});
        Stops.push_back({C.CharEnd, true, C.VisualXEnd});
      }
      for (int64_t J = 1; J < N; ++J) {
        const int32_t Q = static_cast<int32_t>(C.CharStart + J);
        if (FDoc && FDoc->SnapPosition(Q) != Q) continue;
        const float F = static_cast<float>(static_cast<double>(J) / static_cast<double>(N));
        Stops.push_back({Q, true, C.RTL ? C.VisualXEnd - F * C.Width : C.VisualX + F * C.Width});
      }
    }
    return Stops;
  };
  // The wanted stop: rightwards the smallest x, leftwards the largest; the
  // later stop on equal x.
  auto Pick = [ADirection](const std::vector<TVisStop>& Stops, auto&& Accept) -> const TVisStop* {
    const TVisStop* Found = nullptr;
    for (const TVisStop& S : Stops) {
      if (!Accept(S)) continue;
      if (!Found || (ADirection > 0 ? S.X <= Found->X : S.X >= Found->X)) Found = &S;
    }
    return Found;
  };
  const int32_t Line = LineOfIndex(APosition);
  if (Line < 0 || static_cast<size_t>(Line) >= FLines.size()) return APosition;
  const float X0 = VisualXOfIndex(APosition, FCaretTrailing);
  const std::vector<TVisStop> Stops = StopsOf(Line);
  const TVisStop* Stop = Pick(Stops, [&](const TVisStop& S) { return ADirection > 0 ? S.X > X0 + 0.4f : S.X < X0 - 0.4f; });
  std::vector<TVisStop> Next;
  if (!Stop) {
    const int32_t Other = ADirection > 0 ? Line + 1 : Line - 1;
    if (Other < 0 || static_cast<size_t>(Other) >= FLines.size()) return APosition;
    Next = StopsOf(Other);
    Stop = Pick(Next, [](const TVisStop&) { return true; });
    if (!Stop) return APosition;
  }
  FCaretTrailing = Stop->Trailing;
  const int32_t Q = std::clamp(Stop->Index, 0, TextLength());
  return FDoc ? FDoc->SnapPosition(Q) : Q;
}

int32_t TRichTextLayout::MoveVertically(int32_t APosition, int32_t ALines) {
  const int64_t Target = int64_t{LineOfIndex(APosition)} + ALines;
  if (Target < 0) return 0;
  if (Target >= static_cast<int64_t>(FLines.size())) return TextLength();
  const TRichTextLineInfo& L = FLines[static_cast<size_t>(Target)];
  if (Shaped()) {
    const float X = VisualXOfIndex(APosition, FCaretTrailing);
    return HitTest(X - FScrollX, L.Top + L.Height / 2 - FScrollY);
  }
  const float X = XOfIndex(APosition);
  for (int32_t Q = L.StartIndex; Q < L.EndIndex; ++Q)
    if (XOfIndex(Q) >= X - 0.5f) return FDoc ? FDoc->SnapPosition(Q) : Q;
  return L.EndIndex;
}

bool TRichTextLayout::WordBoundsAt(int32_t APosition, int32_t& AStart, int32_t& AEnd) const {
  const std::u16string T = FDoc ? Utf8ToUtf16(FDoc->GetPlainText()) : std::u16string();
  if (T.empty()) return false;
  const int64_t N = static_cast<int64_t>(T.size());
  int64_t I = APosition >= N ? N - 1 : APosition;
  if (I < 0) return false;
  if (IsLow(T[I]) && I > 0 && IsHigh(T[I - 1])) --I;
  int32_t Width = 1;
  const char32_t Cp = CodePointAt(T, static_cast<size_t>(I), Width);
  if (!IsWordChar(Cp)) {
    AStart = static_cast<int32_t>(I);
    AEnd = static_cast<int32_t>(I + Width);
    return true;
  }
  size_t Start = static_cast<size_t>(I);
  while (Start > 0) {
    const size_t Prev = PrevCharStart(T, Start);
    int32_t W = 1;
    if (!IsWordChar(CodePointAt(T, Prev, W))) break;
    Start = Prev;
  }
  size_t End = static_cast<size_t>(I) + Width;
  while (End < T.size()) {
    int32_t W = 1;
    if (!IsWordChar(CodePointAt(T, End, W))) break;
    End += W;
  }
  AStart = static_cast<int32_t>(Start);
  AEnd = static_cast<int32_t>(End);
  return End > Start;
}

int32_t TRichTextLayout::MoveWordLeft(int32_t APosition) {
  FCaretTrailing = false;
  if (APosition < 1) return 0;
  int32_t S, E;
  if (WordBoundsAt(APosition - 1, S, E)) return S;
  return StepTo(int64_t{APosition} - 1, false);
}

int32_t TRichTextLayout::MoveWordRight(int32_t APosition) {
  FCaretTrailing = true;
  const int32_t Length = TextLength();
  if (APosition >= Length) return Length;
  int32_t S, E;
  if (WordBoundsAt(APosition, S, E)) return std::min(Length, E);
  return StepTo(int64_t{APosition} + 1, true);
}

void TRichTextLayout::EnsureCaretVisible(float AViewWidth, float AViewHeight) {
  const int32_t Caret = FDoc ? FDoc->Caret() : 0;
  const float X = Shaped() ? VisualXOfIndex(Caret, FCaretTrailing) : XOfIndex(Caret);
  const int32_t Line = LineOfIndex(Caret);
  const bool Valid = Line >= 0 && static_cast<size_t>(Line) < FLines.size();
  const float Y = Valid ? FLines[Line].Top : YOfIndex(Caret);
  const float Hl = Valid ? FLines[Line].Height : FLineHeight;
  if (AViewWidth > 0) {
    if (FWrap && AViewWidth + 1 >= FTotalWidth) {
      FScrollX = 0.0f;
    } else {
      if (X - FScrollX < 0) FScrollX = X;
      if (X - FScrollX > AViewWidth - 2) FScrollX = X - (AViewWidth - 2);
    }
    if (!FUsesShaper) FScrollX = std::max(FScrollX, 0.0f);
  }
  if (AViewHeight > 0) {
    if (Hl >= AViewHeight) {
      FScrollY = Y;
    } else {
      if (Y - FScrollY < 0) FScrollY = Y;
      if (Y + Hl - FScrollY > AViewHeight) FScrollY = Y + Hl - AViewHeight;
    }
    FScrollY = std::max(FScrollY, 0.0f);
  }
}

}  // namespace Tablora
