#include "core/grid/Grid.AutoRowHeight.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Fonts.h"
#include "core/platform/Platform.Math.h"
#include "core/platform/Platform.Text.h"
#include "core/richtext/RichText.Document.h"
#include "core/richtext/RichText.Layout.h"

namespace Tablora {

namespace {

int32_t EffectiveDpi(int32_t ADPI) { return ADPI < 72 ? 96 : ADPI; }

std::string_view FontName(std::string_view AName) {
  const std::string_view Name = TrimView(AName);
  return Name.empty() ? std::string_view("Calibri") : Name;
}

double FontSize(double ASizePt) { return ASizePt > 0.0 ? ASizePt : 11.0; }

// n x d / 96, the product taken in integers.
double ScalePx(int32_t N, int32_t D) { return static_cast<double>(int64_t{N} * D) / 96.0; }

double VerticalPadding(int32_t D) { return 2 * ScalePx(3, D) + ScalePx(1, D); }

double HorizontalInset(const TCellAlignmentInfo& A, int32_t D) {
  double Inset = 2 * ScalePx(3, D);
  for (double Cm : {A.PaddingLeftCm, A.PaddingRightCm, A.MarginLeftCm, A.MarginRightCm})
    if (Cm > 0.0 && std::isfinite(Cm)) Inset += Cm / 2.54 * D;
  return Inset;
}

bool HasLineBreak(std::string_view AText) { return AText.find_first_of("\r\n") != std::string_view::npos; }

// Parts after splitting at CR LF, LF and CR; empty parts count.
int32_t ExplicitLineCount(std::string_view AText) {
  if (AText.empty()) return 0;
  int32_t Lines = 1;
  for (size_t I = 0; I < AText.size(); ++I) {
    if (AText[I] == '\r') {
      ++Lines;
      if (I + 1 < AText.size() && AText[I + 1] == '\n') ++I;
    } else if (AText[I] == '\n') {
      ++Lines;
    }
  }
  return Lines;
}

template <typename TVisit>
void ForEachParagraph(std::string_view AText, TVisit&& AVisit) {
  size_t Start = 0;
  for (size_t I = 0; I <= AText.size(); ++I) {
    if (I < AText.size() && AText[I] != '\r' && AText[I] != '\n') continue;
    AVisit(AText.substr(Start, I - Start));
    if (I < AText.size() && AText[I] == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') ++I;
    Start = I + 1;
  }
}

// What one row or column walk needs of the sheet.
struct TContext {
  const TWorksheet& Sheet;
  const TTabloraStyleSheet* Styles;
  int32_t D;
  TGridTextMeasurer Measurer;
  TContext(const TWorksheet& ASheet, const TWorkbook& AWorkbook, int32_t ADPI)
      : Sheet(ASheet), Styles(&AWorkbook.StyleSheet()), D(EffectiveDpi(ADPI)), Measurer(D) {}
};

// The runs that stand for a stored cell's text, or null.
const TRichTextRuns* StoredRuns(const TWorksheet& ASheet, const TCell* ACell) {
  if (!ACell || !ACell->HasOutOfLineData()) return nullptr;
  if (ASheet.ShowFormulas() && ACell->Value.Kind == TCellValueKind::cvkFormula) return nullptr;
  const TRichTextRuns& Runs = ACell->RichText();
  return Runs.empty() ? nullptr : &Runs;
}

// Pixels the cell's content needs in height; AEditRuns, when given, stand
// for its content.
double CellContentHeight(TContext& C, const TCellAddress& A, const TCell* ACell, const TRichTextRuns* AEditRuns) {
  const TWorksheet& Sheet = C.Sheet;
  int32_t SpanCols = 1;
  int32_t SpanRows = 1;
  if (Sheet.Merges().IsInsideMerge(A.Col, A.Row)) {
    if (!Sheet.GetMergeSpan(A.Col, A.Row, SpanCols, SpanRows)) return 0.0;
    if (SpanRows >= 2) return 0.0;
  }
  const TCellFormat Format = Sheet.ResolveFormat(A, C.Styles);
  if (Format.Alignment.TextRotation != 0 || Format.Alignment.ShrinkToFit) return 0.0;
  int64_t Columns = 0;
  for (int32_t Col = A.Col; Col < A.Col + SpanCols && Col <= MaxColumns; ++Col)
    Columns += Sheet.Sizing().GetColWidthPixels(Col, C.D);
  double W = static_cast<double>(std::max<int64_t>(Columns, 1)) - HorizontalInset(Format.Alignment, C.D);
  if (W < 1.0) W = 1.0;
  const TCellFontInfo& Font = Format.Font;
  const bool Wrap = Format.Alignment.WrapText;
  double Height = 0.0;
  if (AEditRuns) {
    if (AEditRuns->empty()) return 0.0;
    Height = C.Measurer.RichTextHeightPx(*AEditRuns, Font, Wrap, W);
  } else if (const TRichTextRuns* Runs = StoredRuns(Sheet, ACell)) {
    Height = C.Measurer.RichTextHeightPx(*Runs, Font, Wrap, W);
  } else {
    const std::string Text = Sheet.GetDisplayText(A, C.Styles);
    if (Text.empty()) return 0.0;
    const int32_t L = C.Measurer.LineHeight(Font.Name, Font.Size, Font.Bold, Font.Italic);
    int32_t N = Wrap ? C.Measurer.WrappedLineCount(Text, Font.Name, Font.Size, Font.Bold, Font.Italic,
                                                   RoundToInt32Clamped(W))
                     : ExplicitLineCount(Text);
    N = std::max(N, 1);
    Height = static_cast<double>(N) * L;
  }
  return Height + VerticalPadding(C.D);
}

// Pixels the cell's content needs in width on one line.
double CellContentWidth(TContext& C, const TCellAddress& A, const TCell* ACell) {
  const TWorksheet& Sheet = C.Sheet;
  if (Sheet.Merges().IsInsideMerge(A.Col, A.Row)) {
    int32_t SpanCols = 1, SpanRows = 1;
    if (!Sheet.GetMergeSpan(A.Col, A.Row, SpanCols, SpanRows) || SpanCols >= 2) return 0.0;
  }
  const TCellFormat Format = Sheet.ResolveFormat(A, C.Styles);
  if (Format.Alignment.TextRotation != 0) return 0.0;
  const TCellFontInfo& Font = Format.Font;
  double Width = 0.0;
  if (const TRichTextRuns* Runs = StoredRuns(Sheet, ACell)) {
    for (const TRichTextRun& Run : *Runs) {
      const std::string_view Name = TrimView(Run.Font.Name).empty() ? std::string_view(Font.Name) : Run.Font.Name;
      const double Size = Run.Font.Size > 0 ? Run.Font.Size : FontSize(Font.Size);
      Width += C.Measurer.MeasureWidth(Run.Text, Name, Size, Run.Font.Bold, Run.Font.Italic);
    }
  } else {
    const std::string Text = Sheet.GetDisplayText(A, C.Styles);
    if (Text.empty()) return 0.0;
    Width = C.Measurer.MeasureWidth(Text, Font.Name, Font.Size, Font.Bold, Font.Italic);
  }
  return Width + RoundTiesEven(HorizontalInset(Format.Alignment, C.D));
}

// Calls AVisit(address, stored cell or null) for the cells of rows ARow1 ..
// ARow2 that can show something: stored cells, values spilled into empty
// cells, and the edited cell.
template <typename TVisit>
void ForEachCellInRows(const TWorksheet& ASheet, int32_t ARow1, int32_t ARow2, int32_t AEditCol, TVisit&& AVisit) {
  const TCellStore& Store = ASheet.Cells();
  bool EditSeen = AEditCol < 1;
  // One row in a sheet of few columns: look each column up rather than walk
  // every strip of the store.
  if (ARow1 == ARow2 && static_cast<size_t>(ASheet.UsedMaxCol()) * 64 < Store.Count()) {
    for (int32_t Col = 1; Col <= ASheet.UsedMaxCol(); ++Col) {
      const TCellAddress A{Col, ARow1};
      Store.Read(A, [&](const TCell* Cell) {
        if (Cell) AVisit(A, Cell);
      });
      if (Col == AEditCol && !Store.Contains(A)) AVisit(A, static_cast<const TCell*>(nullptr));
      if (Col == AEditCol) EditSeen = true;
    }
  } else {
    Store.ForEachInBand(TShiftAxis::saRows, ARow1, ARow2, [&](const TCellAddress& A, const TCell& Cell) {
      if (A.Col == AEditCol) EditSeen = true;
      AVisit(A, &Cell);
    });
  }
  if (!EditSeen)
    for (int32_t Row = ARow1; Row <= ARow2; ++Row)
      if (!Store.Contains(TCellAddress{AEditCol, Row})) AVisit(TCellAddress{AEditCol, Row}, nullptr);
  for (const TSpillRange& R : ASheet.Spills().Ranges()) {
    const int32_t From = std::max(R.AnchorRow, ARow1);
    const int32_t To = std::min(R.EndRow, ARow2);
    for (int32_t Row = From; Row <= To; ++Row)
      for (int32_t Col = R.AnchorCol; Col <= R.EndCol; ++Col) {
        const TCellAddress A{Col, Row};
        if (Col != AEditCol && !Store.Contains(A)) AVisit(A, static_cast<const TCell*>(nullptr));
      }
  }
}

// Pixel heights of rows ARow1 .. ARow2 (0 without content).
std::vector<int32_t> RowContentHeights(TContext& C, int32_t ARow1, int32_t ARow2, int32_t AEditCol,
                                       const TRichTextRuns* AEditRuns) {
  std::vector<int32_t> Heights(static_cast<size_t>(ARow2 - ARow1) + 1, 0);
  ForEachCellInRows(C.Sheet, ARow1, ARow2, AEditCol, [&](const TCellAddress& A, const TCell* Cell) {
    const bool Edited = AEditRuns && A.Col == AEditCol;
    const double H = CellContentHeight(C, A, Cell, Edited ? AEditRuns : nullptr);
    int32_t& Max = Heights[static_cast<size_t>(A.Row - ARow1)];
    if (H > Max) Max = RoundToInt32Clamped(H);
  });
  return Heights;
}

// The pixels one line of the workbook's default font needs, padding
// included: content of that height fits the default row height, as a row of
// plain text does in other spreadsheets; only what lies beyond it raises a
// row.
int32_t DefaultLinePx(TContext& C) {
  const TCellFontInfo Font = C.Styles->ResolveFormat(0).Font;
  return RoundToInt32Clamped(C.Measurer.LineHeight(Font.Name, Font.Size, Font.Bold, Font.Italic) +
                             VerticalPadding(C.D));
}

// The points a row of content APx high needs over a default height.
double ContentPoints(int32_t APx, int32_t ABasePx, int32_t AD, double ADefault) {
  return ADefault + std::max(0.0, static_cast<double>(APx - ABasePx) * 72.0 / AD);
}

void StoreRowHeight(TWorksheet& ASheet, int32_t ARow, int32_t APx, int32_t ABasePx, int32_t AD, bool AAllowShrink) {
  TRowColSizing& Sizing = ASheet.Sizing();
  // A row without content and without an automatic height has nothing to
  // lose: most rows of a wide range.
  if (APx <= 0 && Sizing.AutoRowHeights().count(ARow) == 0) return;
  if (Sizing.HasCustomRowHeight(ARow)) return;
  const double Default = Sizing.DefaultRowHeight();
  if (APx <= 0) {
    Sizing.SetAutoRowHeightPt(ARow, Default);
    return;
  }
  const double H = ContentPoints(APx, ABasePx, AD, Default);
  if (AAllowShrink || H > Sizing.GetRowHeightPt(ARow) + 0.01) Sizing.SetAutoRowHeightPt(ARow, H);
}

void RefreshRows(TWorksheet* ASheet, const TWorkbook* AWorkbook, int32_t ARow1, int32_t ARow2, int32_t ADPI,
                 int32_t AEditCol, const TRichTextRuns* AEditRuns, bool AAllowShrink) {
  if (!ASheet || !AWorkbook) return;
  ARow1 = std::max(ARow1, 1);
  ARow2 = std::min(ARow2, MaxRows);
  if (ARow1 > ARow2) return;
  TContext C(*ASheet, *AWorkbook, ADPI);
  const std::vector<int32_t> Heights = RowContentHeights(C, ARow1, ARow2, AEditCol, AEditRuns);
  const int32_t BasePx = DefaultLinePx(C);
  for (int32_t Row = ARow1; Row <= ARow2; ++Row)
    StoreRowHeight(*ASheet, Row, Heights[static_cast<size_t>(Row - ARow1)], BasePx, C.D, AAllowShrink);
}

}  // namespace

// ---- measurer -------------------------------------------------------------

TGridTextMeasurer::TGridTextMeasurer(int32_t ADPI) : FDPI(EffectiveDpi(ADPI)) {}

int32_t TGridTextMeasurer::MeasureWidth(std::string_view AText, std::string_view AFontName, double ASizePt,
                                        bool ABold, bool AItalic) const {
  if (AText.empty()) return 0;
  return RoundToInt32Clamped(MeasureTextWidthPx(AText, FontName(AFontName), FontSize(ASizePt), ABold, AItalic, FDPI));
}

void TGridTextMeasurer::TextMetrics(std::string_view AFontName, double ASizePt, bool ABold, bool AItalic,
                                    int32_t& AAscent, int32_t& ADescent) const {
  const double Size = FontSize(ASizePt);
  if (!FontMetricsPx(FontName(AFontName), Size, ABold, AItalic, FDPI, AAscent, ADescent)) {
    AAscent = std::max(1, RoundToInt32Clamped(Size * FDPI / 72.0));
    ADescent = 0;
  }
}

int32_t TGridTextMeasurer::LineHeight(std::string_view AFontName, double ASizePt, bool ABold, bool AItalic) const {
  int32_t Ascent = 0, Descent = 0;
  TextMetrics(AFontName, ASizePt, ABold, AItalic, Ascent, Descent);
  return static_cast<int32_t>(std::max<int64_t>(1, int64_t{Ascent} + Descent));
}

int32_t TGridTextMeasurer::WrappedLineCount(std::string_view AText, std::string_view AFontName, double ASizePt,
                                            bool ABold, bool AItalic, int32_t AMaxWidthPx) const {
  if (AText.empty()) return 1;
  const int32_t Max = std::max(AMaxWidthPx, 1);
  auto Fits = [&](std::string_view S) { return MeasureWidth(S, AFontName, ASizePt, ABold, AItalic) <= Max; };
  int64_t Lines = 0;
  std::string Current;
  ForEachParagraph(AText, [&](std::string_view Paragraph) {
    Current.clear();
    size_t Pos = 0;
    while (Pos < Paragraph.size()) {
      const size_t Start = Paragraph.find_first_not_of(" \t", Pos);
      if (Start == std::string_view::npos) break;
      size_t End = Paragraph.find_first_of(" \t", Start);
      if (End == std::string_view::npos) End = Paragraph.size();
      Pos = End;
      std::string_view Word = Paragraph.substr(Start, End - Start);
      while (!Word.empty()) {
        if (Current.empty()) {
          if (Fits(Word)) {
            Current.assign(Word);
            break;
          }
          // The longest piece that fits, at least one character; widths
          // grow with the piece, so the first piece that overflows is
          // found by halving.
          std::vector<size_t> Ends;
          for (size_t P = 0; P < Word.size();) {
            NextCodePoint(Word, P);
            Ends.push_back(P);
          }
          size_t Lo = 0, Hi = Ends.size() - 1;  // Ends[Lo] fits or is the first character
          while (Lo < Hi) {
            const size_t Mid = Lo + (Hi - Lo + 1) / 2;
            if (Fits(Word.substr(0, Ends[Mid])))
              Lo = Mid;
            else
              Hi = Mid - 1;
          }
          // The last piece of a word stays open for what follows, as a
          // word that fits does; emitting it would count an empty line.
          if (Ends[Lo] == Word.size()) {
            Current.assign(Word);
            break;
          }
          ++Lines;
          Word.remove_prefix(Ends[Lo]);
          continue;
        }
        std::string Joined = Current;
        Joined += ' ';
        Joined += Word;
        if (Fits(Joined)) {
          Current = std::move(Joined);
          break;
        }
        ++Lines;
        Current.clear();
      }
    }
    ++Lines;  // the current line, also when empty
  });
  return static_cast<int32_t>(std::clamp<int64_t>(Lines, 1, INT32_MAX));
}

double TGridTextMeasurer::RichTextHeightPx(const TRichTextRuns& ARuns, const TCellFontInfo& ADefaultFont, bool AWrap,
                                           double AWidthPx) const {
  if (ARuns.empty()) return 0.0;
  const bool Breaks = std::any_of(ARuns.begin(), ARuns.end(), [](const TRichTextRun& R) { return HasLineBreak(R.Text); });
  double Height = 0.0;
  if (!AWrap && !Breaks) {
    int32_t MaxAscent = 0, MaxDescent = 0;
    for (const TRichTextRun& Run : ARuns) {
      const std::string_view Name = TrimView(Run.Font.Name).empty() ? std::string_view(ADefaultFont.Name) : Run.Font.Name;
      const double Size = Run.Font.Size > 0 ? Run.Font.Size : ADefaultFont.Size;
      int32_t Ascent = 0, Descent = 0;
      TextMetrics(Name, Size, Run.Font.Bold, Run.Font.Italic, Ascent, Descent);
      MaxAscent = std::max(MaxAscent, Ascent);
      MaxDescent = std::max(MaxDescent, Descent);
    }
    Height = static_cast<double>(MaxAscent) + MaxDescent;
  } else {
    TRichTextDocument Doc;
    Doc.LoadFromRuns(ARuns, ADefaultFont);
    TRichTextLayout Layout(&Doc);
    Layout.SetMeasure([this](std::string_view Text, std::string_view Font, float Size, bool Bold, bool Italic) {
      return static_cast<float>(MeasureWidth(Text, Font, Size, Bold, Italic));
    });
    Layout.SetWrap(AWrap, static_cast<float>(AWidthPx));
    Layout.Rebuild();
    Height = Layout.TotalHeight();
  }
  if (Height < 1.0) Height = LineHeight(ADefaultFont.Name, ADefaultFont.Size, ADefaultFont.Bold, ADefaultFont.Italic);
  return Height;
}

// ---- rows and columns -------------------------------------------------------

void TGridAutoRowHeight::RefreshRow(TWorksheet* ASheet, const TWorkbook* AWorkbook, int32_t ARow, int32_t ADPI,
                                    bool AAllowShrink) {
  if (ARow < 1 || ARow > MaxRows) return;
  RefreshRows(ASheet, AWorkbook, ARow, ARow, ADPI, 0, nullptr, AAllowShrink);
}

void TGridAutoRowHeight::RefreshRowEditing(TWorksheet* ASheet, const TWorkbook* AWorkbook, int32_t ARow,
                                           int32_t AEditCol, int32_t ADPI, const TRichTextRuns& AEditRuns,
                                           bool AAllowShrink) {
  if (ARow < 1 || ARow > MaxRows) return;
  const bool Valid = AEditCol >= 1 && AEditCol <= MaxColumns;
  RefreshRows(ASheet, AWorkbook, ARow, ARow, ADPI, Valid ? AEditCol : 0, Valid ? &AEditRuns : nullptr,
              AAllowShrink);
}

void TGridAutoRowHeight::RefreshRange(TWorksheet* ASheet, const TWorkbook* AWorkbook, int32_t AStartRow,
                                      int32_t AEndRow, int32_t ADPI, bool AAllowShrink) {
  RefreshRows(ASheet, AWorkbook, std::min(AStartRow, AEndRow), std::max(AStartRow, AEndRow), ADPI, 0, nullptr,
              AAllowShrink);
}

double TGridAutoRowHeight::ComputeRowContentHeightPt(const TWorksheet* ASheet, const TWorkbook* AWorkbook,
                                                     int32_t ARow, int32_t ADPI) {
  if (!ASheet) return 15.0;
  const double Default = ASheet->Sizing().DefaultRowHeight();
  if (!AWorkbook || ARow < 1 || ARow > MaxRows) return Default;
  try {
    TContext C(*ASheet, *AWorkbook, ADPI);
    const int32_t Px = RowContentHeights(C, ARow, ARow, 0, nullptr)[0];
    if (Px < 1) return Default;
    return ContentPoints(Px, DefaultLinePx(C), C.D, Default);
  } catch (const std::exception&) {
    return Default;
  }
}

double TGridAutoRowHeight::ComputeColContentWidthChars(const TWorksheet* ASheet, const TWorkbook* AWorkbook,
                                                       int32_t ACol, int32_t ADPI) {
  if (!ASheet) return 8.43;
  const TRowColSizing& Sizing = ASheet->Sizing();
  const double Default = Sizing.DefaultColWidth();
  if (!AWorkbook || ACol < 1 || ACol > MaxColumns) return Default;
  try {
    TContext C(*ASheet, *AWorkbook, ADPI);
    const TCellStore& Store = ASheet->Cells();
    const int32_t LastRow = std::clamp(ASheet->UsedMaxRow(), 1, MaxRows);
    double Px = 0.0;
    Store.ReadColumn(ACol, 1, LastRow, [&](int32_t Row, const TCell* Cell) {
      if (Cell) Px = std::max(Px, CellContentWidth(C, TCellAddress{ACol, Row}, Cell));
    });
    for (const TSpillRange& R : ASheet->Spills().Ranges()) {
      if (ACol < R.AnchorCol || ACol > R.EndCol) continue;
      for (int32_t Row = std::max(R.AnchorRow, 1); Row <= std::min(R.EndRow, MaxRows); ++Row)
        if (!Store.Contains(TCellAddress{ACol, Row})) Px = std::max(Px, CellContentWidth(C, TCellAddress{ACol, Row}, nullptr));
    }
    if (Px < 1.0) return Default;
    const double Digit = Sizing.MaxDigitWidth() < 1.0 ? 7.0 : Sizing.MaxDigitWidth();
    return std::clamp((Px * 96.0 / C.D - 5.0) / Digit, 1.0, 255.0);
  } catch (const std::exception&) {
    return Default;
  }
}

}  // namespace Tablora
