// The sheet facade of the authoring API.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/editing/SheetAPI.Internal.h"
#include "core/editing/SheetAPI.h"
#include "core/editing/UndoCommands.h"
#include "core/platform/Platform.Object.h"
#include "core/platform/Platform.Stream.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// Blank gives A1; otherwise the untrimmed text, and A1 when it names no cell.
TCellAddress DrawingAnchorCell(std::string_view AText) {
  if (TrimView(AText).empty()) return TCellAddress{1, 1};
  const TCellAddress A = TCellAddress::FromA1(AText);
  return A.IsValid() ? A : TCellAddress{1, 1};
}

TDrawingAnchor OneCellAnchor(const TCellAddress& AFrom, int32_t AWidthPx, int32_t AHeightPx) {
  TDrawingAnchor Anchor = TDrawingAnchor::Empty();
  Anchor.Kind = TDrawingAnchorKind::dakOneCell;
  Anchor.FromCol = AFrom.Col;
  Anchor.FromRow = AFrom.Row;
  Anchor.ExtCxEmu = PixelsToEmu(static_cast<float>(std::max(1, AWidthPx)), 96);
  Anchor.ExtCyEmu = PixelsToEmu(static_cast<float>(std::max(1, AHeightPx)), 96);
  return Anchor;
}

std::string NameOr(std::string_view AName, const std::string& ADefault) {
  const std::string Name = Trim(AName);
  return Name.empty() ? ADefault : Name;
}

// The file's bytes; anything but a readable regular file is "not found", so
// that a directory or a device is never read.
TBytes ReadRegularFile(const std::string& AFileName) {
  std::unique_ptr<TFileStream> Stream;
  try {
    Stream = TFileStream::OpenRead(AFileName);
  } catch (const Exception&) {
    throw Exception("File not found: " + AFileName);
  }
  TBytes Bytes(static_cast<size_t>(std::max<int64_t>(0, Stream->Size())));
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const size_t Got = Stream->Read(Bytes.data() + Done, Bytes.size() - Done);
    if (Got == 0) break;
    Done += Got;
  }
  Bytes.resize(Done);
  return Bytes;
}

std::string PictureMimeType(const std::string& AFileName) {
  const size_t Slash = AFileName.find_last_of('/');
  const size_t Dot = AFileName.find_last_of('.');
  const std::string Ext =
      Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash) ? "" : AsciiLower(AFileName.substr(Dot));
  if (Ext == ".jpg" || Ext == ".jpeg") return "image/jpeg";
  if (Ext == ".gif") return "image/gif";
  if (Ext == ".bmp") return "image/bmp";
  return "image/png";
}

}  // namespace

TAuthoringSheet TAuthoringSheet::Create(TWorkbook* AWorkbook, TWorksheet* ASheet) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception("AuthoringSheet: missing workbook/sheet");
  return TAuthoringSheet{AWorkbook, ASheet};
}

template <typename F>
void TAuthoringSheet::ForEachIndex(int32_t AFirst, int32_t ALast, F&& Action) const {
  for (int64_t I = AFirst; I <= ALast; ++I) Action(static_cast<int32_t>(I));
}

// --- Drawings ----------------------------------------------------------------------------------

TSheetDrawing* TAuthoringSheet::AddChart(std::string_view ATitle, TSheetChartType AChartType,
                                         const std::vector<TSheetChartSeries>& ASeries, std::string_view AAnchor,
                                         int32_t AWidthCols, int32_t AHeightRows) const {
  return TabloraAddChart(FWorkbook, FSheet, ATitle, AChartType, ASeries, AAnchor, AWidthCols, AHeightRows);
}

TSheetDrawing* TAuthoringSheet::AddChart(std::string_view ATitle, TSheetChartType AChartType,
                                         std::string_view AValuesRef, std::string_view ACategoriesRef,
                                         std::string_view AAnchor, int32_t AWidthCols, int32_t AHeightRows) const {
  TSheetChartSeries Series;
  Series.Title = std::string(ATitle);
  Series.ValuesFormula = std::string(AValuesRef);
  Series.CategoriesFormula = std::string(ACategoriesRef);
  Series.PlotKind = AChartType;
  return AddChart(ATitle, AChartType, std::vector<TSheetChartSeries>{Series}, AAnchor, AWidthCols, AHeightRows);
}

TSheetDrawing* TAuthoringSheet::AddPictureFromBytes(const TBytes& ABytes, std::string_view AMimeType,
                                                    std::string_view AAnchor, int32_t AWidthPx,
                                                    int32_t AHeightPx) const {
  return TabloraAddPictureBytes(FWorkbook, FSheet, ABytes, AMimeType, AAnchor, AWidthPx, AHeightPx);
}

TSheetDrawing* TAuthoringSheet::AddPictureFromFile(const std::string& AFileName, std::string_view AAnchor,
                                                   int32_t AWidthPx, int32_t AHeightPx) const {
  const TBytes Bytes = ReadRegularFile(AFileName);
  return TabloraAddPictureBytes(FWorkbook, FSheet, Bytes, PictureMimeType(AFileName), AAnchor, AWidthPx,
                                AHeightPx);
}

TSheetDrawing* TAuthoringSheet::AddPivotChart(std::string_view APivotName, std::string_view AAnchor,
                                              int32_t AWidthCols, int32_t AHeightRows) const {
  const TPivotTable* Pivot = FindPivot(APivotName);
  const TCellRange Body = Pivot->LastBody().Normalize();
  if (Body.StartCol < 1 || Body.StartRow < 1 || Body.EndCol - Body.StartCol + 1 < 2)
    throw Exception("Refresh the PivotTable before adding a PivotChart");
  const std::string Prefix = FSheet->Name() + "!";
  const std::string Values =
      Prefix + TCellRange::Create(Body.StartCol + 1, Body.StartRow + 1, Body.EndCol, Body.EndRow).ToA1();
  const std::string Categories =
      Prefix + TCellRange::Create(Body.StartCol, Body.StartRow + 1, Body.StartCol, Body.EndRow).ToA1();
  const std::string Name = Pivot->Name();
  TSheetDrawing* Chart =
      AddChart(Name + " Chart", TSheetChartType::sctColumn, Values, Categories, AAnchor, AWidthCols, AHeightRows);
  Chart->FLinkedPivotName = Name;
  return Chart;
}

int32_t TAuthoringSheet::CountOf(TSheetDrawingKind AKind) const {
  int32_t Count = 0;
  const TSheetDrawingList& List = FSheet->Drawings();
  for (int32_t I = 0; I < List.Count(); ++I)
    if (List.GetItem(I)->FKind == AKind) ++Count;
  return Count;
}

int32_t TAuthoringSheet::ListIndexOf(TSheetDrawingKind AKind, int32_t AIndex) const {
  const TSheetDrawingList& List = FSheet->Drawings();
  int32_t Seen = 0;
  for (int32_t I = 0; I < List.Count(); ++I)
    if (List.GetItem(I)->FKind == AKind && Seen++ == AIndex) return I;
  return -1;
}

void TAuthoringSheet::DeleteDrawing(TSheetDrawingKind AKind, int32_t AIndex) const {
  const int32_t ListIndex = AIndex < 0 ? -1 : ListIndexOf(AKind, AIndex);
  if (ListIndex < 0) return;
  const int32_t Index = SheetIndex();
  if (Index >= 0)
    FWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingDeleteCommand>(FWorkbook, Index, ListIndex));
  else
    FSheet->Drawings().Delete(ListIndex);
  FWorkbook->MarkModified();
}

int32_t TAuthoringSheet::ChartCount() const { return CountOf(TSheetDrawingKind::sdkChart); }
int32_t TAuthoringSheet::PictureCount() const { return CountOf(TSheetDrawingKind::sdkPicture); }

TSheetDrawing* TAuthoringSheet::GetChart(int32_t AIndex) const {
  const int32_t I = AIndex < 0 ? -1 : ListIndexOf(TSheetDrawingKind::sdkChart, AIndex);
  return I < 0 ? nullptr : FSheet->Drawings().GetItem(I);
}

TSheetDrawing* TAuthoringSheet::GetPicture(int32_t AIndex) const {
  const int32_t I = AIndex < 0 ? -1 : ListIndexOf(TSheetDrawingKind::sdkPicture, AIndex);
  return I < 0 ? nullptr : FSheet->Drawings().GetItem(I);
}

void TAuthoringSheet::DeleteChart(int32_t AIndex) const { DeleteDrawing(TSheetDrawingKind::sdkChart, AIndex); }
void TAuthoringSheet::DeletePicture(int32_t AIndex) const { DeleteDrawing(TSheetDrawingKind::sdkPicture, AIndex); }

TSheetDrawing* TAuthoringSheet::AddDrawing(std::unique_ptr<TSheetDrawing> ADrawing,
                                           const char* ANotInWorkbook) const {
  const int32_t Index = SheetIndex();
  if (Index < 0) throw Exception(ANotInWorkbook);
  TSheetDrawing* Result = ADrawing.get();
  FWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingAddCommand>(FWorkbook, Index, std::move(ADrawing)));
  FWorkbook->MarkModified();
  return Result;
}

TSheetDrawing* TAuthoringSheet::AddShape(std::string_view AGeometry, std::string_view AAnchor, int32_t AWidthPx,
                                         int32_t AHeightPx, uint32_t AFillColor, uint32_t ALineColor) const {
  auto Shape = std::make_unique<TSheetDrawing>();
  Shape->FKind = TSheetDrawingKind::sdkShape;
  Shape->FName = "Shape " + std::to_string(FSheet->Drawings().Count() + 1);
  Shape->FPresetGeom = AGeometry.empty() ? std::string("rect") : std::string(AGeometry);
  Shape->FHasFill = true;
  Shape->FFillColor = AFillColor == clDefault ? 0xFFFFFFu : SheetColorToBGR(AFillColor);
  Shape->FHasLine = true;
  Shape->FLineColor = ALineColor == clDefault ? 0u : SheetColorToBGR(ALineColor);
  Shape->FAnchor = OneCellAnchor(DrawingAnchorCell(AAnchor), AWidthPx, AHeightPx);
  return AddDrawing(std::move(Shape), "AddShape: sheet not in workbook");
}

TSheetDrawing* TAuthoringSheet::AddInkFromInkML(const TBytes& AInkMl, std::string_view AAnchor, int32_t AWidthPx,
                                                int32_t AHeightPx) const {
  auto Ink = std::make_unique<TSheetDrawing>();
  Ink->FKind = TSheetDrawingKind::sdkPicture;
  Ink->FName = "Ink " + std::to_string(FSheet->Drawings().Count() + 1);
  Ink->SetInkMl(AInkMl);
  Ink->FAnchor = OneCellAnchor(DrawingAnchorCell(AAnchor), AWidthPx, AHeightPx);
  return AddDrawing(std::move(Ink), "AddInk: sheet not in workbook");
}

// --- Tables ------------------------------------------------------------------------------------

TSheetTable* TAuthoringSheet::AddTable(std::string_view AName, std::string_view ARange, bool AHasHeaderRow,
                                       bool AShowAutoFilter) const {
  const TCellRange Range = ReadAuthoringRange(ARange);
  const std::string Name = NameOr(AName, "Table" + std::to_string(FSheet->Tables().Count() + 1));
  if (FSheet->Tables().FindByName(Name) != nullptr) throw Exception("Table name already exists: " + Name);
  auto Table = std::make_unique<TSheetTable>(Name, Range);
  Table->FHasHeaderRow = AHasHeaderRow;
  Table->FShowAutoFilter = AShowAutoFilter;
  TSheetTable* Result = Table.get();
  FSheet->Tables().Add(std::move(Table));
  FSheet->RefreshTableColumnNames();
  if (AHasHeaderRow && AShowAutoFilter) FSheet->AutoFilter().Enable(Result->FRef);
  FWorkbook->MarkModified();
  return Result;
}

TSheetTable* TAuthoringSheet::MaterializeSpillAsTable(std::string_view AAnchor, std::string_view ATableName,
                                                      bool AHasHeaderRow) const {
  const TCellAddress Anchor = TCellAddress::FromA1(AAnchor);
  TSpillRange Spill;
  const bool HasSpill = FSheet->Spills().TryGetSpill(Anchor.Col, Anchor.Row, Spill) &&
                        Spill.AnchorCol == Anchor.Col && Spill.AnchorRow == Anchor.Row;
  const TCellRange Block = HasSpill ? Spill.AsRange() : TCellRange{Anchor.Col, Anchor.Row, Anchor.Col, Anchor.Row};
  std::vector<TCellValue> Values;
  for (int32_t Row = Block.StartRow; Row <= Block.EndRow; ++Row)
    for (int32_t Col = Block.StartCol; Col <= Block.EndCol; ++Col) {
      if (HasSpill) {
        Values.push_back(Spill.ValueAt(Col, Row));
        continue;
      }
      const TCell Old = FSheet->GetCellAt(Col, Row);
      TCellValue V = Old.HasCachedValue ? Old.CachedValue() : Old.Value;
      if (V.Kind == TCellValueKind::cvkFormula) V = TCellValue::Empty();
      Values.push_back(std::move(V));
    }
  FSheet->Spills().ClearAnchor(Anchor.Col, Anchor.Row);
  size_t I = 0;
  for (int32_t Row = Block.StartRow; Row <= Block.EndRow; ++Row)
    for (int32_t Col = Block.StartCol; Col <= Block.EndCol; ++Col) {
      TCell Cell = TCell::CreateEmpty();
      Cell.Value = std::move(Values[I++]);
      FSheet->SetCell(TCellAddress{Col, Row}, Cell);
    }
  const std::string Name = NameOr(ATableName, "Import_" + Anchor.ToA1());
  if (FSheet->Tables().FindByName(Name) != nullptr) DeleteTable(Name);
  return AddTable(Name, Block.ToA1(), AHasHeaderRow, true);
}

void TAuthoringSheet::DeleteTable(std::string_view AName) const {
  TSheetTableList& Tables = FSheet->Tables();
  for (int32_t I = 0; I < Tables.Count(); ++I) {
    const TSheetTable* T = Tables.GetItem(I);
    if (SameText(T->FName, AName) || SameText(T->FDisplayName, AName)) {
      Tables.Delete(I);
      FWorkbook->MarkModified();
      return;
    }
  }
  throw Exception("Table not found: " + std::string(AName));
}

// --- Pivot tables, slicers, OLAP ---------------------------------------------------------------

TPivotTable* TAuthoringSheet::FindPivot(std::string_view AName) const {
  TPivotTable* Pivot = FSheet->PivotTables().FindByName(AName);
  if (Pivot == nullptr) throw Exception("PivotTable not found: " + std::string(AName));
  return Pivot;
}

TSheetSlicer* TAuthoringSheet::FindSlicer(std::string_view AName) const {
  TSheetSlicer* Slicer = FSheet->Slicers().FindByName(AName);
  if (Slicer == nullptr) throw Exception("Slicer not found: " + std::string(AName));
  return Slicer;
}

TPivotTable* TAuthoringSheet::AddPivot(std::string_view AName, TPivotCache* ACache, std::string_view ADest) const {
  auto Pivot = std::make_unique<TPivotTable>(std::string(AName), ACache->Id(), TCellAddress::FromA1(ADest));
  TPivotTable* Result = Pivot.get();
  FSheet->PivotTables().Add(std::move(Pivot));
  FWorkbook->MarkModified();
  return Result;
}

TPivotTable* TAuthoringSheet::AddPivotTable(std::string_view AName, std::string_view ASourceRange,
                                            std::string_view ADest) const {
  const std::string Name = NameOr(AName, "PivotTable" + std::to_string(FSheet->PivotTables().Count() + 1));
  if (FSheet->PivotTables().FindByName(Name) != nullptr)
    throw Exception("PivotTable name already exists: " + Name);
  TPivotCache* Cache = FWorkbook->PivotCaches().AddNew();
  Cache->SetSourceKind(TPivotCacheSourceKind::pcsWorksheet);
  Cache->SetSourceSheet(FSheet->Name());
  Cache->SetSourceRange(ReadAuthoringRange(ASourceRange));
  TPivotEngine::RebuildCache(FWorkbook, Cache);
  return AddPivot(Name, Cache, ADest);
}

TPivotTable* TAuthoringSheet::AddPivotTableMulti(std::string_view AName, const std::vector<std::string>& ARanges,
                                                 std::string_view ADest) const {
  const std::string Name = NameOr(AName, "PivotTable" + std::to_string(FSheet->PivotTables().Count() + 1));
  TPivotCache* Cache = FWorkbook->PivotCaches().AddNew();
  Cache->SetSourceKind(TPivotCacheSourceKind::pcsMultiConsolidation);
  Cache->SetSourceSheet(FSheet->Name());
  Cache->MultiRanges() = ARanges;
  TPivotEngine::RebuildCache(FWorkbook, Cache);
  return AddPivot(Name, Cache, ADest);
}

TPivotTable* TAuthoringSheet::AddPivotTableOlap(std::string_view AName, std::string_view AConnectionId,
                                                std::string_view ADest) const {
  const std::string Name = NameOr(AName, "PivotTable" + std::to_string(FSheet->PivotTables().Count() + 1));
  const TOlapConnection* Conn = FWorkbook->Connections().FindById(AConnectionId);
  if (Conn == nullptr) throw Exception("OLAP connection not found: " + std::string(AConnectionId));
  TPivotCache* Cache = FWorkbook->PivotCaches().AddNew();
  Cache->SetSourceKind(TPivotCacheSourceKind::pcsOlap);
  Cache->SetConnectionId(std::string(AConnectionId));
  TPivotOlap::MaterializeCache(Conn, Cache);
  return AddPivot(Name, Cache, ADest);
}

void TAuthoringSheet::RefreshPivotTable(std::string_view AName) const {
  TPivotEngine::Refresh(FWorkbook, FSheet, FindPivot(AName));
}

void TAuthoringSheet::DeletePivotTable(std::string_view AName) const {
  TSheetPivotTableList& List = FSheet->PivotTables();
  for (int32_t I = 0; I < List.Count(); ++I)
    if (SameText(List.GetItem(I)->Name(), AName)) {
      List.Delete(I);
      FWorkbook->MarkModified();
      return;
    }
  throw Exception("PivotTable not found: " + std::string(AName));
}

void TAuthoringSheet::SetPivotFieldShowAs(std::string_view ATableName, int32_t AValueFieldIndex,
                                          TPivotShowAs AShowAs) const {
  TPivotTable* Pivot = FindPivot(ATableName);
  int32_t Seen = 0;
  for (TPivotFieldRef& F : Pivot->Fields())
    if (F.Role == TPivotFieldRole::pfrValue && AValueFieldIndex >= 0 && Seen++ == AValueFieldIndex) {
      F.ShowAs = AShowAs;
      FWorkbook->MarkModified();
      return;
    }
  throw Exception("Value field index out of range");
}

void TAuthoringSheet::AddPivotCalculatedField(std::string_view ATableName, std::string_view AFieldName,
                                              std::string_view AFormula) const {
  TPivotTable* Pivot = FindPivot(ATableName);
  Pivot->CalcFields().push_back(TPivotCalcField{std::string(AFieldName), std::string(AFormula)});
  FWorkbook->MarkModified();
}

TSheetSlicer* TAuthoringSheet::AddSlicer(std::string_view ASlicerName, std::string_view APivotName,
                                         std::string_view AFieldName, std::string_view AAnchor) const {
  const TPivotTable* Pivot = FindPivot(APivotName);
  const TPivotCache* Cache = FWorkbook->PivotCaches().FindById(Pivot->CacheId());
  if (Cache == nullptr) throw Exception("Pivot cache missing");
  const int32_t Field = Cache->FieldIndex(AFieldName);
  if (Field < 0) throw Exception("Field not found: " + std::string(AFieldName));
  const std::string Name = NameOr(ASlicerName, "Slicer" + std::to_string(FSheet->Slicers().Count() + 1));
  auto Slicer = TSheetSlicer::Create(Name, TSlicerKind::skSlicer, Cache->Id(), Field, TCellAddress::FromA1(AAnchor));
  Slicer->FPivotNames = {Pivot->Name()};
  TSheetSlicer* Result = Slicer.get();
  FSheet->Slicers().Add(std::move(Slicer));
  FWorkbook->MarkModified();
  return Result;
}

TSheetSlicer* TAuthoringSheet::AddTimeline(std::string_view AName, std::string_view APivotName,
                                           std::string_view AFieldName, std::string_view AAnchor) const {
  TSheetSlicer* Timeline = AddSlicer(AName, APivotName, AFieldName, AAnchor);
  Timeline->FKind = TSlicerKind::skTimeline;
  Timeline->FName = NameOr(AName, "Timeline" + std::to_string(FSheet->Slicers().Count()));
  return Timeline;
}

void TAuthoringSheet::SetSlicerSelection(std::string_view ASlicerName, const std::vector<std::string>& AItems) const {
  TSheetSlicer* Slicer = FindSlicer(ASlicerName);
  Slicer->SetSelected(AItems);
  for (const std::string& Name : Slicer->FPivotNames)
    if (TPivotTable* Pivot = FSheet->PivotTables().FindByName(Name)) TPivotEngine::Refresh(FWorkbook, FSheet, Pivot);
  FWorkbook->MarkModified();
}

void TAuthoringSheet::ToggleSlicerItem(std::string_view ASlicerName, std::string_view ACaption) const {
  TSheetSlicer* Slicer = FindSlicer(ASlicerName);
  Slicer->ToggleItem(ACaption);
  const std::vector<std::string> Selected = Slicer->FSelected;
  SetSlicerSelection(ASlicerName, Selected);
}

void TAuthoringSheet::ClearSlicerSelection(std::string_view ASlicerName) const {
  SetSlicerSelection(ASlicerName, {});
}

TOlapConnection* TAuthoringSheet::AddOlapConnection(std::string_view AId) const {
  TOlapConnectionList& List = FWorkbook->Connections();
  const std::string Id = NameOr(AId, "Conn" + std::to_string(List.Count() + 1));
  if (TOlapConnection* Existing = List.FindById(Id)) return Existing;
  auto Conn = std::make_unique<TOlapConnection>(Id);
  TOlapConnection* Result = Conn.get();
  List.Add(std::move(Conn));
  FWorkbook->MarkModified();
  return Result;
}

// --- Filters, sort, rules ----------------------------------------------------------------------

void TAuthoringSheet::EnableAutoFilter(std::string_view ARange) const {
  FSheet->AutoFilter().Enable(ReadAuthoringRange(ARange));
  FWorkbook->MarkModified();
}

void TAuthoringSheet::ClearAutoFilter() const {
  FSheet->AutoFilter().Disable(FSheet);
  FWorkbook->MarkModified();
}

void TAuthoringSheet::Sort(std::string_view ARange, int32_t AKeyCol, bool AAscending, bool AHasHeaderRow) const {
  TabloraSortRange(FWorkbook, FSheet, ARange, {TSheetSortKey{AKeyCol, AAscending}}, AHasHeaderRow);
}

void TAuthoringSheet::Sort(std::string_view ARange, const std::vector<TSheetSortKey>& AKeys,
                           bool AHasHeaderRow) const {
  TabloraSortRange(FWorkbook, FSheet, ARange, AKeys, AHasHeaderRow);
}

void TAuthoringSheet::AddConditionalFormat(std::string_view ARange, TCfOperator AOperator,
                                           std::string_view AFormula1, std::string_view AFormula2,
                                           uint32_t AFillColor, uint32_t AFontColor, bool ABold) const {
  TConditionalFormatRule Rule;
  Rule.Ranges = {ReadAuthoringRange(ARange)};
  Rule.Operator_ = AOperator;
  Rule.Formula1 = std::string(AFormula1);
  Rule.Formula2 = std::string(AFormula2);
  Rule.StopIfTrue = true;
  if (AFillColor != clDefault) {
    Rule.HasFill = true;
    Rule.Fill = TCellFillInfo::Solid(SheetColorToRef(AFillColor));
  }
  if (AFontColor != clDefault) {
    Rule.HasFontColor = true;
    Rule.FontColor = SheetColorToRef(AFontColor);
  }
  if (ABold) {
    Rule.HasBold = true;
    Rule.Bold = true;
  }
  if (!Rule.HasFill && !Rule.HasFontColor && !Rule.HasBold) {
    Rule.HasFill = true;
    Rule.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFFF00));
  }
  FSheet->ConditionalFormats().AddRule(Rule);
  FWorkbook->MarkModified();
}

void TAuthoringSheet::ClearConditionalFormats(std::string_view ARange) const {
  if (TrimView(ARange).empty())
    FSheet->ConditionalFormats().Clear();
  else
    FSheet->ConditionalFormats().ClearOverlapping(ReadAuthoringRange(ARange));
  FWorkbook->MarkModified();
}

void TAuthoringSheet::AddListValidation(std::string_view ARange, std::string_view AListSource,
                                        std::string_view APrompt, std::string_view AErrorMessage) const {
  TDataValidationRule Rule;
  Rule.Ranges = {ReadAuthoringRange(ARange)};
  Rule.ValidationType = TDataValidationType::dvtList;
  Rule.Formula1 = std::string(AListSource);
  Rule.Prompt = std::string(APrompt);
  Rule.ShowInputMessage = !APrompt.empty();
  Rule.Error = std::string(AErrorMessage);
  Rule.ShowErrorMessage = !AErrorMessage.empty();
  Rule.AllowBlank = true;
  Rule.ErrorStyle = TDataValidationErrorStyle::dvesStop;
  FSheet->Validations().AddRule(Rule);
  FWorkbook->MarkModified();
}

void TAuthoringSheet::AddWholeValidation(std::string_view ARange, TDataValidationOperator AOperator,
                                         std::string_view AFormula1, std::string_view AFormula2) const {
  TDataValidationRule Rule;
  Rule.Ranges = {ReadAuthoringRange(ARange)};
  Rule.ValidationType = TDataValidationType::dvtWhole;
  Rule.Operator_ = AOperator;
  Rule.Formula1 = std::string(AFormula1);
  Rule.Formula2 = std::string(AFormula2);
  Rule.AllowBlank = true;
  Rule.ShowErrorMessage = true;
  Rule.ErrorStyle = TDataValidationErrorStyle::dvesStop;
  FSheet->Validations().AddRule(Rule);
  FWorkbook->MarkModified();
}

void TAuthoringSheet::ClearValidations(std::string_view ARange) const {
  if (TrimView(ARange).empty())
    FSheet->Validations().Clear();
  else
    FSheet->Validations().ClearOverlapping(ReadAuthoringRange(ARange));
  FWorkbook->MarkModified();
}

// --- Hyperlinks and comments -------------------------------------------------------------------

void TAuthoringSheet::SetHyperlink(std::string_view ACell, std::string_view ATarget) const {
  const TCellAddress A = TCellAddress::FromA1(ACell);
  FSheet->SetHyperlink(A.Col, A.Row, std::string(ATarget));
  FWorkbook->MarkModified();
}

void TAuthoringSheet::ClearHyperlink(std::string_view ACell) const {
  const TCellAddress A = TCellAddress::FromA1(ACell);
  FSheet->ClearHyperlink(A.Col, A.Row);
  FWorkbook->MarkModified();
}

bool TAuthoringSheet::TryGetHyperlink(std::string_view ACell, std::string& ATarget) const {
  ATarget.clear();
  const TCellAddress A = TCellAddress::FromA1(ACell);
  return FSheet->FindHyperlink(A.Col, A.Row, ATarget);
}

void TAuthoringSheet::SetComment(std::string_view ACell, std::string_view AText, std::string_view AAuthor) const {
  const TCellAddress A = TCellAddress::FromA1(ACell);
  FSheet->Comments().SetComment(A.Col, A.Row, std::string(AAuthor), std::string(AText));
  FWorkbook->MarkModified();
}

void TAuthoringSheet::ClearComment(std::string_view ACell) const {
  const TCellAddress A = TCellAddress::FromA1(ACell);
  FSheet->Comments().ClearComment(A.Col, A.Row);
  FWorkbook->MarkModified();
}

// --- View and print ----------------------------------------------------------------------------

void TAuthoringSheet::Freeze(int32_t ARows, int32_t ACols) const {
  FSheet->SetFrozenRows(std::max(0, ARows));
  FSheet->SetFrozenCols(std::max(0, ACols));
  FWorkbook->MarkModified();
}

void TAuthoringSheet::SetZoom(int32_t APercent) const {
  FSheet->SetZoom(std::clamp(APercent, 10, 400));
  FWorkbook->MarkModified();
}

void TAuthoringSheet::SetRtl(bool AValue) const {
  FSheet->SetRightToLeft(AValue);
  FWorkbook->MarkModified();
}

void TAuthoringSheet::SetVisibility(TSheetVisibility AVisibility) const {
  const int32_t Index = SheetIndex();
  if (Index >= 0) FWorkbook->SetSheetVisibility(Index, AVisibility);
}

void TAuthoringSheet::Hide(bool AVeryHidden) const {
  SetVisibility(AVeryHidden ? TSheetVisibility::svVeryHidden : TSheetVisibility::svHidden);
}

void TAuthoringSheet::Unhide() const { SetVisibility(TSheetVisibility::svVisible); }

void TAuthoringSheet::SetPrintArea(std::string_view ARange) const {
  FSheet->PageSetup().SetPrintArea(ReadAuthoringRange(ARange));
  FWorkbook->MarkModified();
}

void TAuthoringSheet::ClearPrintArea() const {
  FSheet->PageSetup().ClearPrintArea();
  FWorkbook->MarkModified();
}

// --- Rows and columns --------------------------------------------------------------------------

void TAuthoringSheet::InsertRows(int32_t ARow, int32_t ACount) const {
  FWorkbook->InsertRows(SheetIndex(), ARow, ACount);
}
void TAuthoringSheet::DeleteRows(int32_t ARow, int32_t ACount) const {
  FWorkbook->DeleteRows(SheetIndex(), ARow, ACount);
}
void TAuthoringSheet::InsertColumns(int32_t ACol, int32_t ACount) const {
  FWorkbook->InsertColumns(SheetIndex(), ACol, ACount);
}
void TAuthoringSheet::DeleteColumns(int32_t ACol, int32_t ACount) const {
  FWorkbook->DeleteColumns(SheetIndex(), ACol, ACount);
}

// The indexes are limited to the grid: a span such as 1 .. 2^31 names no
// more rows than the sheet has and must not loop for minutes.
#define TABLORA_SIZING_SPAN(Method, Type, Limit, Call)                              \
  void TAuthoringSheet::Method(int32_t AFirst, int32_t ALast, Type AValue) const {  \
    TRowColSizing& Sizing = FSheet->Sizing();                                       \
    ForEachIndex(std::max(AFirst, 1), std::min(ALast, Limit), [&](int32_t I) { Sizing.Call(I, AValue); }); \
    FWorkbook->MarkModified();                                                      \
  }

TABLORA_SIZING_SPAN(HideRows, bool, MaxRows, SetRowHidden)
TABLORA_SIZING_SPAN(HideColumns, bool, MaxColumns, SetColHidden)
TABLORA_SIZING_SPAN(SetRowOutlineLevel, int32_t, MaxRows, SetRowOutlineLevel)
TABLORA_SIZING_SPAN(SetColOutlineLevel, int32_t, MaxColumns, SetColOutlineLevel)
TABLORA_SIZING_SPAN(SetColWidthChars, double, MaxColumns, SetColWidthChars)
TABLORA_SIZING_SPAN(SetRowHeightPt, double, MaxRows, SetRowHeightPt)

#undef TABLORA_SIZING_SPAN

}  // namespace Tablora
