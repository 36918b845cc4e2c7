// The undoable edit commands. Each holds its workbook (not owned) and the
// 0-based index of its sheet, never the sheet itself: every Execute and Undo
// looks the sheet up again and does nothing when the index no longer names
// one. Execute doubles as redo. Everything a command needs is copied when it
// is created.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/AutoFilter.h"
#include "core/model/Cell.h"
#include "core/model/Comments.h"
#include "core/model/ConditionalFormat.h"
#include "core/model/DataValidation.h"
#include "core/model/Drawing.h"
#include "core/model/MergedCells.h"
#include "core/model/RowColSizing.h"
#include "core/model/Spill.h"
#include "core/model/Types.h"
#include "core/model/UndoManager.h"
#include "core/model/Workbook.h"
#include "core/platform/Platform.Export.h"
#include "core/platform/Platform.Object.h"

namespace Tablora {

// One cell's complete state; the unit of every multi-cell command.
struct TABLORA_API TCellSnapshot {
  TCellAddress Address;
  TCell Cell;
};

// One cell written with SetCell: the new record on Execute, the old on Undo.
class TABLORA_API TCellEditCommand : public TObject, public IUndoCommand {
 public:
  TCellEditCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellAddress& AAddress,
                   const TCell& AOldCell, const TCell& ANewCell);
  void Execute() override;
  void Undo() override;
  // "Edit cell " and the A1 text of the address.
  std::string Description() const override;

 private:
  TWorkbook* FWorkbook;
  int32_t FSheetIndex;
  TCellAddress FAddress;
  TCell FOldCell;
  TCell FNewCell;
};

// Any set of cells of one sheet, written in array order (a later snapshot of
// the same address wins). The old snapshots hold the cells as they were, an
// absent cell as an empty one, so undo removes it again.
class TABLORA_API TMultiCellEditCommand : public TObject, public IUndoCommand {
 public:
  TMultiCellEditCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::vector<TCellSnapshot> AOldCells,
                        std::vector<TCellSnapshot> ANewCells, std::string ADesc);
  void Execute() override;
  void Undo() override;
  std::string Description() const override { return FDesc; }

 private:
  TWorkbook* FWorkbook;
  int32_t FSheetIndex;
  std::vector<TCellSnapshot> FOldCells;
  std::vector<TCellSnapshot> FNewCells;
  std::string FDesc;
};

// Merges the range, or unmerges the block containing its top-left cell; Undo
// does the opposite. Cell contents are not touched.
class TABLORA_API TMergeCommand : public TObject, public IUndoCommand {
 public:
  TMergeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellRange& ARange, bool AMerging);
  void Execute() override;
  void Undo() override;
  // "Merge cells" or "Unmerge cells".
  std::string Description() const override;

 private:
  void Apply(bool AMerge) const;

  TWorkbook* FWorkbook;
  int32_t FSheetIndex;
  TCellRange FRange;  // normalised
  bool FMerging;
};

// Column widths (characters) of one or several columns; the arrays run in
// parallel. Undo stores the old widths as explicit ones.
class TABLORA_API TColResizeCommand : public TObject, public IUndoCommand {
 public:
  TColResizeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ACol, double AOldWidth,
                    double ANewWidth);
  // Columns beyond the shorter of the width arrays are left out.
  TColResizeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::vector<int32_t> ACols,
                    std::vector<double> AOldWidths, std::vector<double> ANewWidths);
  void Execute() override;
  void Undo() override;
  // "Resize column", or "Resize columns" for two or more.
  std::string Description() const override;

 private:
  void Apply(const std::vector<double>& AWidths) const;

  TWorkbook* FWorkbook;
  int32_t FSheetIndex;
  std::vector<int32_t> FCols;
  std::vector<double> FOldWidths;
  std::vector<double> FNewWidths;
};

// One row height (points). Undo stores the old height as an explicit one,
// which drops the row's automatic height.
class TABLORA_API TRowResizeCommand : public TObject, public IUndoCommand {
 public:
  TRowResizeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ARow, double AOldHeight,
                    double ANewHeight);
  void Execute() override;
  void Undo() override;
  std::string Description() const override { return "Resize row"; }

 private:
  TWorkbook* FWorkbook;
  int32_t FSheetIndex;
  int32_t FRow;
  double FOldHeight;
  double FNewHeight;
};

struct TABLORA_API TNamedFormulaSnap {
  std::string Name;  // the workbook's key
  std::string Formula;
};

struct TABLORA_API TFormulaCellSnap {
  int32_t SheetIndex = 0;
  TCellAddress Address;
  std::string Formula;
};

struct TABLORA_API TTableSnap {
  std::string Name;
  std::string DisplayName;
  TCellRange Ref;
  bool HasHeaderRow = true;
  bool HasTotalsRow = false;
  bool ShowAutoFilter = true;
  bool ShowRowStripes = true;
  bool ShowColumnStripes = false;
  std::string StyleName;
  std::vector<std::string> ColumnNames;
};

// What a row or column edit changes besides the places of the cells, as it
// was before the edit: every per-sheet collection that the edit shifts, the
// frozen panes, the cells a deletion removes, and the formula texts and
// defined names of the whole workbook. The cells themselves are put back by
// undoing the re-keying, so the snapshot does not copy the sheet.
struct TABLORA_API TRowColSnapshot {
  std::vector<TCellSnapshot> Cells;  // the deleted band
  std::vector<TMergedRange> Merges;
  TRowColSizing Sizing;  // sizes, hidden flags, outlines, summary flags, automatic heights
  int32_t FrozenRows = 0;
  int32_t FrozenCols = 0;
  std::vector<TNamedFormulaSnap> Named;
  std::vector<TFormulaCellSnap> Formulas;
  std::vector<TTableSnap> Tables;
  std::vector<TDataValidationRule> Validations;
  std::vector<TConditionalFormatRule> ConditionalFormats;
  std::vector<TSheetDrawing> Drawings;  // list order
  bool FilterActive = false;
  TCellRange FilterRange;
  std::vector<TAutoFilterColumn> FilterColumns;
  TCellCommentList Comments;
  std::unordered_map<std::string, std::string> Hyperlinks;
  TSpillMap Spills;
  std::vector<TCellAddress> SlicerAnchors;  // by position in the slicer list
  // Destination and last body of each pivot table, by position in its list.
  std::vector<std::pair<TCellAddress, TCellRange>> PivotPlaces;
};

// Inserts or deletes rows or columns through the workbook. The first
// Execute captures the state first; Undo restores it, and any sequence of
// undo and redo leaves the document as the snapshot and the edit make it.
class TABLORA_API TRowColShiftCommand : public TObject, public IUndoCommand {
 public:
  TRowColShiftCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows, bool AIsDelete, int32_t AStart,
                      int32_t ACount);
  void Execute() override;
  void Undo() override;
  // "Insert rows", "Insert columns", "Delete rows" or "Delete columns".
  std::string Description() const override;

  // Takes the snapshot; nothing when the sheet index names no sheet.
  void Capture();
  // Puts the captured state back; nothing unless captured and the last
  // Execute changed the sheet.
  void Restore();

 private:
  TWorkbook* FWorkbook;
  int32_t FSheetIndex;
  bool FIsRows;
  bool FIsDelete;
  int32_t FStart;
  int32_t FCount;
  bool FCaptured = false;
  bool FApplied = false;  // the last Execute changed the sheet
  std::unique_ptr<TRowColSnapshot> FSnapshot;
};

// Moves a block of rows or columns before another through the workbook;
// captured and restored as the shift command is.
class TABLORA_API TRowColMoveCommand : public TObject, public IUndoCommand {
 public:
  TRowColMoveCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows, int32_t AStart, int32_t ACount,
                     int32_t ADestBefore);
  void Execute() override;
  void Undo() override;
  // "Move rows" or "Move columns".
  std::string Description() const override { return FIsRows ? "Move rows" : "Move columns"; }

  void Capture();
  void Restore();

 private:
  TWorkbook* FWorkbook;
  int32_t FSheetIndex;
  bool FIsRows;
  int32_t FStart;
  int32_t FCount;
  int32_t FDestBefore;  // numbered as before the move
  bool FCaptured = false;
  bool FApplied = false;
  std::unique_ptr<TRowColSnapshot> FSnapshot;
};

}  // namespace Tablora
