#include "core/model/PageSetup.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/model/Structure.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

struct TPaperInfo {
  double Width;
  double Height;
};

// Portrait inches by TPaperSize ordinal; the file number is ordinal + 1.
constexpr std::array<TPaperInfo, 15> PaperTable{{
    {8.5, 11},       // psLetter
    {8.5, 11},       // psLetterSmall
    {11, 17},        // psTabloid
    {17, 11},        // psLedger, the one size stored wider than high
    {8.5, 14},       // psLegal
    {5.5, 8.5},      // psStatement
    {7.25, 10.5},    // psExecutive
    {11.69, 16.54},  // psA3
    {8.27, 11.69},   // psA4
    {8.27, 11.69},   // psA4Small
    {5.83, 8.27},    // psA5
    {9.84, 13.9},    // psB4
    {6.93, 9.84},    // psB5
    {8.5, 13},       // psFolio
    {8.5, 10.83},    // psQuarto
}};
static_assert(PaperTable.size() == static_cast<size_t>(TPaperSize::psCustom));

bool IsKnownPaper(TPaperSize Size) {
  return static_cast<size_t>(Size) < PaperTable.size();
}

void InsertBreak(std::vector<int32_t>& Breaks, int32_t Index, int32_t Limit) {
  if (Index < 2 || Index > Limit) return;
  auto It = std::lower_bound(Breaks.begin(), Breaks.end(), Index);
  if (It == Breaks.end() || *It != Index) Breaks.insert(It, Index);
}

bool IsRangeOnSheet(const TCellRange& N) {
  return TCellAddress::Create(N.StartCol, N.StartRow).IsValid() &&
         TCellAddress::Create(N.EndCol, N.EndRow).IsValid();
}

// Column letters of a whole-column reference: 1..16384, else 0.
int32_t ReadColumnOnly(std::string_view Ref) {
  if (Ref.empty() || !std::all_of(Ref.begin(), Ref.end(), IsAsciiLetter)) return 0;
  return LettersToCol(Ref);
}

// Row number of a whole-row reference: 1..1048576, else 0.
int32_t ReadRowOnly(std::string_view Ref) {
  if (Ref.empty() || !std::all_of(Ref.begin(), Ref.end(), IsAsciiDigit)) return 0;
  int32_t Row = 0;
  auto [End, Ec] = std::from_chars(Ref.data(), Ref.data() + Ref.size(), Row);
  if (Ec != std::errc() || End != Ref.data() + Ref.size() || Row < 1 || Row > MaxRows) return 0;
  return Row;
}

// Letters followed by digits and nothing else, on the sheet.
bool ReadCell(std::string_view Ref, TCellAddress& Address) {
  size_t Letters = 0;
  while (Letters < Ref.size() && IsAsciiLetter(Ref[Letters])) ++Letters;
  if (Letters == 0 || Letters == Ref.size()) return false;
  if (!std::all_of(Ref.begin() + static_cast<std::ptrdiff_t>(Letters), Ref.end(), IsAsciiDigit)) return false;
  Address = TCellAddress::FromA1(Ref);
  return Address.IsValid();
}

// The "," that separate pieces of a defined name, skipping those inside a
// quoted sheet name at the start of a piece ('Q1, Q2'!$A$1).
std::vector<std::string_view> SplitPieces(std::string_view Expr) {
  std::vector<std::string_view> Pieces;
  size_t I = 0;
  for (;;) {
    size_t Start = I;
    while (I < Expr.size() && static_cast<unsigned char>(Expr[I]) <= ' ') ++I;
    if (I < Expr.size() && Expr[I] == '\'') {
      for (++I; I < Expr.size(); ++I) {
        if (Expr[I] != '\'') continue;
        if (I + 1 < Expr.size() && Expr[I + 1] == '\'') {
          ++I;
          continue;
        }
        ++I;
        break;
      }
    }
    size_t Comma = Expr.find(',', I);
    if (Comma == std::string_view::npos) {
      Pieces.push_back(Expr.substr(Start));
      return Pieces;
    }
    Pieces.push_back(Expr.substr(Start, Comma - Start));
    I = Comma + 1;
  }
}

std::string UnquoteSheetName(std::string_view Name) {
  if (Name.size() < 2 || Name.front() != '\'' || Name.back() != '\'') return std::string(Name);
  std::string Out;
  Name = Name.substr(1, Name.size() - 2);
  for (size_t I = 0; I < Name.size(); ++I) {
    Out.push_back(Name[I]);
    if (Name[I] == '\'' && I + 1 < Name.size() && Name[I + 1] == '\'') ++I;
  }
  return Out;
}

// Position of the "!" after the sheet name; a quoted name may hold "!".
size_t FindSheetBang(std::string_view Text) {
  if (!Text.empty() && Text.front() == '\'') {
    for (size_t I = 1; I < Text.size(); ++I) {
      if (Text[I] != '\'') continue;
      if (I + 1 < Text.size() && Text[I + 1] == '\'') {
        ++I;
        continue;
      }
      return Text.find('!', I + 1);
    }
  }
  return Text.find('!');
}

template <typename TTake>
void ForEachPieceOnSheet(std::string_view SheetName, std::string_view Expr, TTake Take) {
  for (std::string_view Piece : SplitPieces(Expr)) {
    std::string PieceSheet;
    TCellRange Range;
    if (!TPageSetupNamedRangeHelper::TryParseSheetRange(TrimView(Piece), PieceSheet, Range)) continue;
    if (!SheetName.empty() && !SameText(PieceSheet, SheetName)) continue;
    Take(Range.Normalize());
  }
}

}  // namespace

bool PaperSizeDimensionsInches(TPaperSize Size, double& Width, double& Height) {
  if (!IsKnownPaper(Size)) {
    Width = 8.5;
    Height = 11;
    return false;
  }
  const TPaperInfo& Info = PaperTable[static_cast<size_t>(Size)];
  Width = Info.Width;
  Height = Info.Height;
  return true;
}

int32_t PaperSizeToOOXML(TPaperSize Size) {
  return IsKnownPaper(Size) ? static_cast<int32_t>(Size) + 1 : 0;
}

TPaperSize PaperSizeFromOOXML(int32_t Number) {
  if (Number < 1 || Number > static_cast<int32_t>(PaperTable.size())) return TPaperSize::psCustom;
  return static_cast<TPaperSize>(Number - 1);
}

void TPageSetup::Assign(const TPageSetup* ASource) {
  if (ASource == nullptr || ASource == this) return;
  *this = *ASource;
}

void TPageSetup::SetPaperSize(TPaperSize ASize) {
  FPaperSize = ASize;
  double Width, Height;
  if (PaperSizeDimensionsInches(ASize, Width, Height)) {
    FPaperWidthInches = Width;
    FPaperHeightInches = Height;
  }
}

double TPageSetup::GetPaperWidthInches() const {
  double Width, Height;
  return PaperSizeDimensionsInches(FPaperSize, Width, Height) ? Width : FPaperWidthInches;
}

double TPageSetup::GetPaperHeightInches() const {
  double Width, Height;
  return PaperSizeDimensionsInches(FPaperSize, Width, Height) ? Height : FPaperHeightInches;
}

void TPageSetup::ClearPrintArea() {
  FHasPrintArea = false;
  FPrintArea = TCellRange{};
}

void TPageSetup::SetPrintArea(const TCellRange& ARange) {
  FPrintArea = ARange.Normalize();
  FHasPrintArea = IsRangeOnSheet(FPrintArea);
}

void TPageSetup::ClearPrintTitles() {
  FHasTitleRows = false;
  FHasTitleCols = false;
  FTitleRows = TCellRange{};
  FTitleCols = TCellRange{};
}

void TPageSetup::SetTitleRows(int32_t AFirst, int32_t ALast) {
  if (AFirst < 1 || ALast < AFirst || ALast > MaxRows) {
    FHasTitleRows = false;
    return;
  }
  FTitleRows = TCellRange::Create(1, AFirst, MaxColumns, ALast);
  FHasTitleRows = true;
}

void TPageSetup::SetTitleCols(int32_t AFirst, int32_t ALast) {
  if (AFirst < 1 || ALast < AFirst || ALast > MaxColumns) {
    FHasTitleCols = false;
    return;
  }
  FTitleCols = TCellRange::Create(AFirst, 1, ALast, MaxRows);
  FHasTitleCols = true;
}

void TPageSetup::AddRowBreak(int32_t ARow) {
  InsertBreak(FRowBreaks, ARow, MaxRows);
}

void TPageSetup::AddColBreak(int32_t ACol) {
  InsertBreak(FColBreaks, ACol, MaxColumns);
}

void TPageSetup::ClearBreaks() {
  FRowBreaks.clear();
  FColBreaks.clear();
}

TCellRange TPageSetup::PrintAreaOrUsed(int32_t AUsedMaxCol, int32_t AUsedMaxRow) const {
  if (FHasPrintArea) return FPrintArea.Normalize();
  return TCellRange::Create(1, 1, std::max(1, AUsedMaxCol), std::max(1, AUsedMaxRow));
}

std::string TPageSetupNamedRangeHelper::FormatPrintAreaExpr(std::string_view ASheetName,
                                                            const TCellRange& ARange) {
  TCellRange N = ARange.Normalize();
  std::string Sheet = QuoteSheetNameIfNeeded(ASheetName);
  return Sheet + "!$" + ColToLetters(N.StartCol) + "$" + std::to_string(N.StartRow) + ":$" +
         ColToLetters(N.EndCol) + "$" + std::to_string(N.EndRow);
}

std::string TPageSetupNamedRangeHelper::FormatPrintTitlesExpr(std::string_view ASheetName, bool AHasRows,
                                                              const TCellRange& ARows, bool AHasCols,
                                                              const TCellRange& ACols) {
  std::string Sheet = QuoteSheetNameIfNeeded(ASheetName);
  std::string Out;
  if (AHasCols) {
    TCellRange N = ACols.Normalize();
    Out = Sheet + "!$" + ColToLetters(N.StartCol) + ":$" + ColToLetters(N.EndCol);
  }
  if (AHasRows) {
    TCellRange N = ARows.Normalize();
    if (!Out.empty()) Out += ",";
    Out += Sheet + "!$" + std::to_string(N.StartRow) + ":$" + std::to_string(N.EndRow);
  }
  return Out;
}

bool TPageSetupNamedRangeHelper::TryParseSheetRange(std::string_view AText, std::string& ASheetName,
                                                    TCellRange& ARange) {
  ASheetName.clear();
  ARange = TCellRange{};
  std::string_view Text = TrimView(AText);
  size_t Bang = FindSheetBang(Text);
  if (Bang == std::string_view::npos) return false;

  std::string Refs;
  for (char C : Text.substr(Bang + 1))
    if (C != '$') Refs.push_back(C);
  std::string_view RefsView = Refs;
  size_t Colon = RefsView.find(':');
  std::string_view First = TrimView(RefsView.substr(0, Colon));
  std::string_view Second = Colon == std::string_view::npos ? First : TrimView(RefsView.substr(Colon + 1));

  TCellRange Range;
  TCellAddress A, B;
  if (int32_t C1 = ReadColumnOnly(First), C2 = ReadColumnOnly(Second); C1 > 0 && C2 > 0) {
    Range = TCellRange::Create(C1, 1, C2, MaxRows);
  } else if (int32_t R1 = ReadRowOnly(First), R2 = ReadRowOnly(Second); R1 > 0 && R2 > 0) {
    Range = TCellRange::Create(1, R1, MaxColumns, R2);
  } else if (ReadCell(First, A) && ReadCell(Second, B)) {
    Range = TCellRange::Create(A.Col, A.Row, B.Col, B.Row).Normalize();
  } else {
    return false;
  }
  ASheetName = UnquoteSheetName(TrimView(Text.substr(0, Bang)));
  ARange = Range;
  return true;
}

void TPageSetupNamedRangeHelper::ApplyPrintAreaExpr(TPageSetup* APageSetup, std::string_view ASheetName,
                                                    std::string_view AExpr) {
  if (APageSetup == nullptr) return;
  bool Found = false;
  TCellRange Box;
  ForEachPieceOnSheet(ASheetName, AExpr, [&](const TCellRange& R) {
    if (!Found) {
      Box = R;
      Found = true;
      return;
    }
    Box.StartCol = std::min(Box.StartCol, R.StartCol);
    Box.StartRow = std::min(Box.StartRow, R.StartRow);
    Box.EndCol = std::max(Box.EndCol, R.EndCol);
    Box.EndRow = std::max(Box.EndRow, R.EndRow);
  });
  if (Found) APageSetup->SetPrintArea(Box);
}

void TPageSetupNamedRangeHelper::ApplyPrintTitlesExpr(TPageSetup* APageSetup, std::string_view ASheetName,
                                                      std::string_view AExpr) {
  if (APageSetup == nullptr) return;
  ForEachPieceOnSheet(ASheetName, AExpr, [&](const TCellRange& R) {
    if (R.StartRow == 1 && R.EndRow == MaxRows)
      APageSetup->SetTitleCols(R.StartCol, R.EndCol);
    else if (R.StartCol == 1 && R.EndCol == MaxColumns)
      APageSetup->SetTitleRows(R.StartRow, R.EndRow);
  });
}

}  // namespace Tablora
