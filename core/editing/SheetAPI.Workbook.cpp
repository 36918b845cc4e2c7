// The workbook-level functions of the authoring API: adding a chart or a
// picture and sorting a range (one undo step each), the defined-name and
// style facades, and what the module adds to sheets and workbooks.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/editing/SheetAPI.Internal.h"
#include "core/editing/SheetAPI.h"
#include "core/editing/UndoCommands.h"
#include "core/model/Chart.Data.h"
#include "core/model/Structure.h"
#include "core/platform/Platform.NumberText.h"
#include "core/platform/Platform.Object.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// The untrimmed text as a cell, unless it is blank.
bool ReadAnchor(std::string_view AText, TCellAddress& AAddress) {
  if (TrimView(AText).empty()) return false;
  AAddress = TCellAddress::FromA1(AText);
  return true;
}

// How a key cell sorts: its class first, then the number or the text.
enum class TKeyClass : uint8_t { kcBlank, kcNumber, kcText };

struct TSortKeyValue {
  TKeyClass Class = TKeyClass::kcBlank;
  double Number = 0.0;
  std::string Text;  // ASCII letters upper-cased; compared by bytes
};

int Sign(double A, double B) { return A < B ? -1 : A > B ? 1 : 0; }

int CompareKeys(const TSortKeyValue& A, const TSortKeyValue& B) {
  if (A.Class != B.Class) return A.Class < B.Class ? -1 : 1;
  if (A.Class == TKeyClass::kcNumber) return Sign(A.Number, B.Number);
  if (A.Class == TKeyClass::kcBlank) return 0;
  const int C = A.Text.compare(B.Text);
  return C < 0 ? -1 : C > 0 ? 1 : 0;
}

// A number cell or a formula's numeric result counts by value; otherwise the
// text the grid shows, as a number when it reads as one.
TSortKeyValue ReadSortKey(const TWorksheet& ASheet, const TTabloraStyleSheet& AStyles, const TCellAddress& AAddr) {
  TSortKeyValue Key;
  const bool Numeric = ASheet.Cells().Read(AAddr, [&](const TCell* C) {
    if (C == nullptr) return false;
    if (C->Value.Kind == TCellValueKind::cvkNumber) {
      Key.Number = C->Value.Number;
      return true;
    }
    if (C->Value.Kind == TCellValueKind::cvkFormula && C->HasCachedValue) {
      const TCellValue V = C->CachedValue();
      if (V.Kind == TCellValueKind::cvkNumber) {
        Key.Number = V.Number;
        return true;
      }
    }
    return false;
  });
  if (Numeric) {
    Key.Class = TKeyClass::kcNumber;
    return Key;
  }
  std::string Text = ASheet.GetDisplayText(AAddr, &AStyles);
  if (TryParseNumberText(Text, Key.Number)) {
    Key.Class = TKeyClass::kcNumber;
  } else if (!Text.empty()) {
    Key.Class = TKeyClass::kcText;
    for (char& Ch : Text)
      if (Ch >= 'a' && Ch <= 'z') Ch = static_cast<char>(Ch - 'a' + 'A');
    Key.Text = std::move(Text);
  }
  return Key;
}

}  // namespace

int32_t TabloraSheetIndexOf(const TWorkbook* AWorkbook, const TWorksheet* ASheet) {
  if (AWorkbook == nullptr || ASheet == nullptr) return -1;
  const auto& Sheets = AWorkbook->Sheets();
  for (size_t I = 0; I < Sheets.size(); ++I)
    if (Sheets[I].get() == ASheet) return static_cast<int32_t>(I);
  return -1;
}

TSheetDrawing* TabloraAddChart(TWorkbook* AWorkbook, TWorksheet* ASheet, std::string_view ATitle,
                               TSheetChartType AChartType, const std::vector<TSheetChartSeries>& ASeries,
                               std::string_view AAnchor, int32_t AWidthCols, int32_t AHeightRows) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception("AddChart: missing workbook/sheet");
  const int32_t Width = std::max(4, AWidthCols);
  const int32_t Height = std::max(8, AHeightRows);
  TCellAddress From{std::max(1, ASheet->UsedMaxCol() + 2), 2};
  if (ReadAnchor(AAnchor, From) && !From.IsValid()) From = TCellAddress{6, 2};

  auto Drawing = std::make_unique<TSheetDrawing>();
  Drawing->FKind = TSheetDrawingKind::sdkChart;
  Drawing->FName = ATitle.empty() ? std::string("Chart") : std::string(ATitle);
  Drawing->FTitle = std::string(ATitle);
  Drawing->FChartType = AChartType;
  Drawing->FShowLegend = true;
  TDrawingAnchor& Anchor = Drawing->FAnchor;
  Anchor = TDrawingAnchor::Empty();
  Anchor.Kind = TDrawingAnchorKind::dakTwoCell;
  Anchor.FromCol = From.Col;
  Anchor.FromRow = From.Row;
  // Beyond the grid's edge the corner stops at the last column or row.
  Anchor.ToCol = std::min(From.Col + Width, MaxColumns);
  Anchor.ToRow = std::min(From.Row + Height, MaxRows);
  std::vector<TSheetChartSeries> Series = ASeries;
  for (TSheetChartSeries& S : Series)
    if (S.PlotKind == TSheetChartType::sctUnknown) S.PlotKind = AChartType;
  Drawing->SetSeries(Series);

  const int32_t SheetIndex = TabloraSheetIndexOf(AWorkbook, ASheet);
  if (SheetIndex < 0) throw Exception("AddChart: sheet not in workbook");
  TSheetDrawing* Result = Drawing.get();
  AWorkbook->UndoManager().ExecuteCommand(
      std::make_shared<TDrawingAddCommand>(AWorkbook, SheetIndex, std::move(Drawing)));
  RefreshDrawingCharts(Result, AWorkbook);
  AWorkbook->MarkModified();
  return Result;
}

TSheetDrawing* TabloraAddPictureBytes(TWorkbook* AWorkbook, TWorksheet* ASheet, const TBytes& ABytes,
                                      std::string_view AMimeType, std::string_view AAnchor, int32_t AWidthPx,
                                      int32_t AHeightPx) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception("AddPicture: missing workbook/sheet");
  if (ABytes.empty()) throw Exception("AddPicture: empty image data");
  TCellAddress From{1, 1};
  if (ReadAnchor(AAnchor, From) && !From.IsValid()) From = TCellAddress{1, 1};

  auto Drawing = std::make_unique<TSheetDrawing>();
  const int32_t Count = ASheet->Drawings().Count();
  Drawing->FKind = TSheetDrawingKind::sdkPicture;
  Drawing->FName = "Picture " + std::to_string(Count + 1);
  Drawing->FZOrder = Count;
  Drawing->SetImage(ABytes, AMimeType.empty() ? std::string("image/png") : std::string(AMimeType));
  TDrawingAnchor& Anchor = Drawing->FAnchor;
  Anchor = TDrawingAnchor::Empty();
  Anchor.Kind = TDrawingAnchorKind::dakOneCell;
  Anchor.FromCol = From.Col;
  Anchor.FromRow = From.Row;
  Anchor.ExtCxEmu = PixelsToEmu(static_cast<float>(AWidthPx < 1 ? 240 : AWidthPx), 96);
  Anchor.ExtCyEmu = PixelsToEmu(static_cast<float>(AHeightPx < 1 ? 180 : AHeightPx), 96);

  const int32_t SheetIndex = TabloraSheetIndexOf(AWorkbook, ASheet);
  if (SheetIndex < 0) throw Exception("AddPicture: sheet not in workbook");
  TSheetDrawing* Result = Drawing.get();
  AWorkbook->UndoManager().ExecuteCommand(
      std::make_shared<TDrawingAddCommand>(AWorkbook, SheetIndex, std::move(Drawing)));
  AWorkbook->MarkModified();
  return Result;
}

void TabloraSortRange(TWorkbook* AWorkbook, TWorksheet* ASheet, std::string_view ARange,
                      const std::vector<TSheetSortKey>& AKeys, bool AHasHeaderRow) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception("SortRange: missing workbook/sheet");
  if (AKeys.empty()) throw Exception("SortRange: no sort keys");
  const TCellRange Range = ReadAuthoringRange(ARange);
  const int32_t Width = Range.EndCol - Range.StartCol + 1;

  // Key columns against the range as given, then only its used part: rows
  // and columns past the last stored cell hold nothing to move.
  std::vector<int32_t> KeyCols;
  KeyCols.reserve(AKeys.size());
  for (const TSheetSortKey& K : AKeys) {
    if (K.Col >= Range.StartCol && K.Col <= Range.EndCol)
      KeyCols.push_back(K.Col);
    else if (K.Col >= 1 && K.Col <= Width)
      KeyCols.push_back(Range.StartCol + K.Col - 1);
    else
      KeyCols.push_back(Range.StartCol);
  }
  const int32_t FirstCol = std::max(Range.StartCol, 1);
  const int32_t LastCol = std::min({Range.EndCol, ASheet->UsedMaxCol(), MaxColumns});
  const int32_t FirstRow = std::max(Range.StartRow, 1) + (AHasHeaderRow ? 1 : 0);
  const int32_t LastRow = std::min({Range.EndRow, ASheet->UsedMaxRow(), MaxRows});
  if (FirstRow > LastRow || FirstCol > LastCol) return;
  const int32_t SheetIndex = TabloraSheetIndexOf(AWorkbook, ASheet);
  // The recorded step could not find its sheet and would change nothing.
  if (SheetIndex < 0) throw Exception("SortRange: sheet not in workbook");

  const size_t N = static_cast<size_t>(LastRow - FirstRow + 1);
  const size_t K = KeyCols.size();
  const TTabloraStyleSheet& Styles = AWorkbook->StyleSheet();
  std::vector<TSortKeyValue> Keys(N * K);
  for (size_t R = 0; R < N; ++R)
    for (size_t I = 0; I < K; ++I)
      Keys[R * K + I] = ReadSortKey(*ASheet, Styles, TCellAddress{KeyCols[I], FirstRow + static_cast<int32_t>(R)});

  std::vector<uint32_t> Order(N);
  std::iota(Order.begin(), Order.end(), 0u);
  std::stable_sort(Order.begin(), Order.end(), [&](uint32_t A, uint32_t B) {
    for (size_t I = 0; I < K; ++I) {
      int C = CompareKeys(Keys[A * K + I], Keys[B * K + I]);
      if (C != 0) return AKeys[I].Ascending ? C < 0 : C > 0;
    }
    return false;
  });

  // The stored cells of the rows that move are copied out before anything is
  // written; they are the old snapshots, and the rows moved into those
  // places are among them (a row moves exactly when another takes its place).
  const size_t W = static_cast<size_t>(LastCol - FirstCol + 1);
  constexpr uint32_t NoCell = UINT32_MAX;
  std::vector<uint32_t> Slot(N * W, NoCell);
  std::vector<TCellSnapshot> OldCells;
  size_t MovedRows = 0;
  for (size_t R = 0; R < N; ++R) MovedRows += Order[R] != R;
  OldCells.reserve(MovedRows * W);
  for (size_t R = 0; R < N; ++R) {
    if (Order[R] == R) continue;
    for (size_t C = 0; C < W; ++C) {
      const TCellAddress A{FirstCol + static_cast<int32_t>(C), FirstRow + static_cast<int32_t>(R)};
      ASheet->Cells().Read(A, [&](const TCell* Cell) {
        if (Cell == nullptr) return;
        Slot[R * W + C] = static_cast<uint32_t>(OldCells.size());
        OldCells.push_back(TCellSnapshot{A, *Cell});
      });
    }
  }
  if (OldCells.empty()) return;

  std::vector<TCellSnapshot> NewCells;
  NewCells.reserve(OldCells.size());
  for (size_t I = 0; I < N; ++I) {
    const size_t Source = Order[I];
    if (Source == I) continue;
    const int32_t TargetRow = FirstRow + static_cast<int32_t>(I);
    const int32_t Delta = static_cast<int32_t>(I) - static_cast<int32_t>(Source);
    for (size_t C = 0; C < W; ++C) {
      const uint32_t From = Slot[Source * W + C];
      const TCellAddress A{FirstCol + static_cast<int32_t>(C), TargetRow};
      if (From == NoCell) {
        // An empty cell written over an empty cell changes nothing.
        if (Slot[I * W + C] != NoCell) NewCells.push_back(TCellSnapshot{A, TCell::CreateEmpty()});
        continue;
      }
      if (Slot[I * W + C] == NoCell) OldCells.push_back(TCellSnapshot{A, TCell::CreateEmpty()});
      TCell Moved = OldCells[From].Cell;
      if (Moved.Value.Kind == TCellValueKind::cvkFormula && !Moved.Value.Formula.empty()) {
        Moved.Value.Formula = OffsetSharedFormula(Moved.Value.Formula, 0, Delta);
        Moved.ClearCachedResult();
      }
      NewCells.push_back(TCellSnapshot{A, std::move(Moved)});
    }
  }
  if (NewCells.empty()) return;
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TMultiCellEditCommand>(
      AWorkbook, SheetIndex, std::move(OldCells), std::move(NewCells), "Sort"));
  AWorkbook->MarkModified();
}

// --- Facades -----------------------------------------------------------------------------------

void TWorkbookNamesFacade::Define(std::string_view AName, std::string_view AFormula) const {
  if (FWorkbook) FWorkbook->SetNamedFormula(AName, AFormula);
}

void TWorkbookNamesFacade::Delete(std::string_view AName) const {
  if (!FWorkbook) return;
  FWorkbook->NamedFormulas().erase(TWorkbook::NormalizeName(AName));
  FWorkbook->MarkModified();
}

bool TWorkbookNamesFacade::TryGet(std::string_view AName, std::string& AFormula) const {
  AFormula.clear();
  return FWorkbook && FWorkbook->FindNamedFormula(AName, AFormula);
}

int32_t TWorkbookStylesFacade::Add(const TCellFormat& AFormat) const {
  if (!FWorkbook) return 0;
  const int32_t Index = FWorkbook->StyleSheet().AddCellXf(AFormat);
  FWorkbook->MarkModified();
  return Index;
}

TCellFormat TWorkbookStylesFacade::Resolve(int32_t AIndex) const {
  return FWorkbook ? FWorkbook->StyleSheet().ResolveFormat(AIndex) : TCellFormat::Default();
}

// --- Sheet and workbook additions --------------------------------------------------------------

TSheetCellRef Cell(TWorksheet* ASheet, std::string_view AText) { return TSheetCellRef::Create(ASheet, AText); }
TSheetRangeRef Range(TWorksheet* ASheet, std::string_view AText) { return TSheetRangeRef::Create(ASheet, AText); }

TWorksheet* AddWorksheet(TWorkbook* AWorkbook, const std::string& AName) {
  if (!AWorkbook) throw Exception("AuthoringSheet: missing workbook/sheet");
  return AWorkbook->AddSheet(AName);
}

TAuthoringSheet UseSheet(TWorkbook* AWorkbook, std::string_view AName) {
  if (!AWorkbook) throw Exception("AuthoringSheet: missing workbook/sheet");
  return TAuthoringSheet::Create(AWorkbook, AWorkbook->GetSheetByName(AName));
}

TAuthoringSheet UseSheet(TWorkbook* AWorkbook, int32_t AIndex) {
  return TAuthoringSheet::Create(AWorkbook, AWorkbook ? AWorkbook->GetSheet(AIndex) : nullptr);
}

TAuthoringSheet UseActiveSheet(TWorkbook* AWorkbook) {
  return TAuthoringSheet::Create(AWorkbook, AWorkbook ? AWorkbook->ActiveSheet() : nullptr);
}

TWorkbookNamesFacade Names(TWorkbook* AWorkbook) { return TWorkbookNamesFacade::Create(AWorkbook); }
TWorkbookStylesFacade Styles(TWorkbook* AWorkbook) { return TWorkbookStylesFacade::Create(AWorkbook); }

}  // namespace Tablora
