// The undoable edit commands. Each holds its workbook (not owned) and the
// 0-based index of its sheet, never the sheet itself: every Execute and Undo
// looks the sheet up again and does nothing when the index no longer names
// one. Execute doubles as redo. Everything a command needs is copied when it
// is created.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/Cell.h"
#include "core/model/Types.h"
#include "core/model/UndoManager.h"
#include "core/model/Workbook.h"
#include "core/platform/Platform.Object.h"

namespace Tablora {

// One cell's complete state; the unit of every multi-cell command.
struct TCellSnapshot {
  TCellAddress Address;
  TCell Cell;
};

// One cell written with SetCell: the new record on Execute, the old on Undo.
class TCellEditCommand : public TObject, public IUndoCommand {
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
class TMultiCellEditCommand : public TObject, public IUndoCommand {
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
class TMergeCommand : public TObject, public IUndoCommand {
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

}  // namespace Tablora
