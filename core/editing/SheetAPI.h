// The authoring interface: handles that address one cell or a rectangle of a
// sheet by A1 text and read and write values, formulas, formats, borders,
// rich text and HTML on them. Programs, the AI layer and generated source
// code build sheets through it.
//
// Every operation reads the whole cell (TWorksheet::GetCell), changes the
// copy and writes it back with TWorksheet::SetCell: each write fires the
// sheet's change event, and nothing enters the undo history. Format setters
// follow one rule (EnsureFormat): a cell without its own format gets the
// default format as its override first, so the first property set on a
// styled cell replaces the style's look by the default plus that property.
// Format getters read only the override and give the defaults without one.
//
// A handle without a sheet changes nothing and reads the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/editing/SheetAPI.Colors.h"
#include "core/model/Cell.h"
#include "core/model/CellFormat.h"
#include "core/model/Types.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Export.h"
#include "core/platform/Platform.Set.h"

namespace Tablora {

// A value crossing the interface: empty (std::monostate), null
// (std::nullptr_t), a Boolean, an integer, a floating-point number or a
// string.
using TSheetVariant = std::variant<std::monostate, std::nullptr_t, bool, int64_t, double, std::string>;
// Rows of values, indexed row then column; rows may differ in length.
using TSheetVariantRows = std::vector<std::vector<TSheetVariant>>;
using TSheetFormulaRows = std::vector<std::vector<std::string>>;

enum class TRichFlag : uint8_t { rfBold, rfItalic, rfUnderline, rfStrikeout };
using TRichFlags = TSet<TRichFlag, 4>;

enum class TBorderSideKind : uint8_t { bsLeft, bsTop, bsRight, bsBottom };

// A range operation that would visit more cells than this is refused before
// anything changes, so that a range such as A1:XFD1048576 from a tool
// argument cannot exhaust memory; a whole column (1,048,576 cells) passes.
inline constexpr int64_t SheetApiMaxRangeCells = 2000000;

struct TABLORA_API TSheetCellRef {
  TWorksheet* FSheet = nullptr;
  TCellAddress FAddr;

  // Raises "Invalid cell address: %s" when the text names no cell of the
  // grid; the sheet is not examined.
  static TSheetCellRef Create(TWorksheet* ASheet, std::string_view AText);
  static TSheetCellRef CreateAddr(TWorksheet* ASheet, const TCellAddress& AAddr);

  TCell Load() const;
  void Store(const TCell& ACell) const;
  static void EnsureFormat(TCell& ACell);

  TSheetVariant GetValue() const;
  void SetValue(const TSheetVariant& AValue) const;
  std::string GetFormula() const;
  void SetFormula(std::string_view AText) const;
  std::string GetText() const { return GetPlainText(); }
  void SetText(std::string_view AText) const;
  double GetAsNumber() const;
  void SetAsNumber(double AValue) const;
  bool GetAsBoolean() const;
  void SetAsBoolean(bool AValue) const;

  std::string GetNumberFormat() const;
  void SetNumberFormat(std::string_view ACode) const;
  std::string GetFontName() const;
  void SetFontName(std::string_view AName) const;
  float GetFontSize() const;
  void SetFontSize(float ASize) const;
  bool GetFontBold() const;
  void SetFontBold(bool AValue) const;
  bool GetFontItalic() const;
  void SetFontItalic(bool AValue) const;
  bool GetFontUnderline() const;
  void SetFontUnderline(bool AValue) const;
  uint32_t GetFontColor() const;
  void SetFontColor(uint32_t AColor) const;
  uint32_t GetFillColor() const;
  void SetFillColor(uint32_t AColor) const;
  THorizontalAlignment GetHAlign() const;
  void SetHAlign(THorizontalAlignment AValue) const;
  TVerticalAlignment GetVAlign() const;
  void SetVAlign(TVerticalAlignment AValue) const;
  bool GetWrapText() const;
  void SetWrapText(bool AValue) const;
  int32_t GetStyleIndex() const;
  void SetStyleIndex(int32_t AIndex) const;

  std::string GetHtml() const;
  void SetHtml(std::string_view AHtml) const;
  std::string GetPlainText() const;
  bool GetHasRichText() const;

  void SetRichText(const TRichTextRuns& ARuns) const;
  void AddRun(std::string_view AText, TRichFlags AFlags = {}, uint32_t AColor = clDefault,
              std::string_view AFontName = {}, float ASize = 0.0f) const;
  void AddRun(std::string_view AText, const TCellFontInfo& AFont) const;
  void ClearRichText() const;

  void Clear() const;
  void ClearContents() const;
  void ClearFormats() const;
  void ClearFill() const;
  void ApplyFormat(const TCellFormat& AFormat) const;
  void SetBorder(TBorderSideKind ASide, TBorderLineStyle AStyle, uint32_t AColor = clDefault) const;
  void BorderAround(TBorderLineStyle AStyle, uint32_t AColor = clDefault) const;
  void FontColorTheme(int32_t AThemeIndex, double ATint = 0.0) const;
  void FillThemeColor(int32_t AThemeIndex, double ATint = 0.0) const;

 private:
  friend struct TSheetRangeRef;
  // Load, change, store; nothing without a sheet.
  template <typename F>
  void Modify(F&& Change) const;
};

struct TABLORA_API TSheetRangeRef {
  TWorksheet* FSheet = nullptr;
  TCellRange FRange;

  // Normalised; a one-cell text gives a one-cell range, whole columns (A:C)
  // and rows (2:4) span the grid. Raises "Invalid range: %s" when a side
  // does not parse.
  static TSheetRangeRef Create(TWorksheet* ASheet, std::string_view AText);

  int64_t CellCount() const;
  // Rows first to last, columns left to right within a row. Raises "Range too
  // large: %s" before the first call when the range has more than
  // SheetApiMaxRangeCells cells.
  void ForEachCell(const std::function<void(const TSheetCellRef&)>& AAction) const;

  TSheetVariant GetValue() const { return First().GetValue(); }
  std::string GetFormula() const { return First().GetFormula(); }
  std::string GetNumberFormat() const { return First().GetNumberFormat(); }
  std::string GetFontName() const { return First().GetFontName(); }
  float GetFontSize() const { return First().GetFontSize(); }
  bool GetFontBold() const { return First().GetFontBold(); }
  bool GetFontItalic() const { return First().GetFontItalic(); }
  bool GetFontUnderline() const { return First().GetFontUnderline(); }
  uint32_t GetFontColor() const { return First().GetFontColor(); }
  uint32_t GetFillColor() const { return First().GetFillColor(); }
  THorizontalAlignment GetHAlign() const { return First().GetHAlign(); }
  TVerticalAlignment GetVAlign() const { return First().GetVAlign(); }
  bool GetWrapText() const { return First().GetWrapText(); }

  void SetValue(const TSheetVariant& AValue) const;
  // The same text into every cell; references are not adjusted per cell.
  void SetFormula(std::string_view AText) const;
  void SetNumberFormat(std::string_view ACode) const;
  void SetFontName(std::string_view AName) const;
  void SetFontSize(float ASize) const;
  void SetFontBold(bool AValue) const;
  void SetFontItalic(bool AValue) const;
  void SetFontUnderline(bool AValue) const;
  void SetFontColor(uint32_t AColor) const;
  void SetFillColor(uint32_t AColor) const;
  void SetHAlign(THorizontalAlignment AValue) const;
  void SetVAlign(TVerticalAlignment AValue) const;
  void SetWrapText(bool AValue) const;

  void Clear() const;
  void ClearContents() const;
  void ClearFormats() const;
  void ApplyFormat(const TCellFormat& AFormat) const;
  void SetBorder(TBorderSideKind ASide, TBorderLineStyle AStyle, uint32_t AColor = clDefault) const;
  void FontColorTheme(int32_t AThemeIndex, double ATint = 0.0) const;
  void FillThemeColor(int32_t AThemeIndex, double ATint = 0.0) const;

  // Element [r][c] goes to (first column + c, first row + r) when that cell
  // is inside the range; other elements are ignored.
  void SetValues(const TSheetVariantRows& AValues) const;
  void SetFormulas(const TSheetFormulaRows& AFormulas) const;

  // The outer edge only, and the inner lines only.
  void BorderAround(TBorderLineStyle AStyle, uint32_t AColor = clDefault) const;
  void BorderInside(TBorderLineStyle AStyle, uint32_t AColor = clDefault) const;

  void Merge() const;
  void Unmerge() const;

 private:
  TSheetCellRef First() const { return TSheetCellRef::CreateAddr(FSheet, {FRange.StartCol, FRange.StartRow}); }
  void CheckSize() const;
};

// A font from the default with these fields; clDefault keeps the default
// font colour.
TABLORA_API TCellFontInfo RichFont(std::string_view AName, float ASize, bool ABold, bool AItalic,
                                   uint32_t AColor = clDefault);
// A run whose font starts as the default: the name only when not empty, the
// size only when above 0, the colour unless clDefault.
TABLORA_API TRichTextRun RichRun(std::string_view AText, TRichFlags AFlags, uint32_t AColor = clDefault,
                                 std::string_view AFontName = {}, float ASize = 0.0f);
TABLORA_API TRichTextRun RichRun(std::string_view AText, const TCellFontInfo& AFont);

// A range when the text holds ":", else one cell; the handles' errors apply.
TABLORA_API void ApplyNumberFormat(TWorksheet* ASheet, std::string_view AText, std::string_view ACode);
TABLORA_API void ApplyCellAlignment(TWorksheet* ASheet, std::string_view AText, THorizontalAlignment AHorizontal,
                                    TVerticalAlignment AVertical);
TABLORA_API void SetCellWrapText(TWorksheet* ASheet, std::string_view AText, bool AWrap);

// The HTML conversions under the authoring API's names; they give what the
// rich-text HTML conversions give.
namespace SheetAPI {
TABLORA_API TRichTextRuns HtmlToRichText(std::string_view AHtml);
TABLORA_API TRichTextRuns HtmlToRichText(std::string_view AHtml, const TCellFontInfo& ABaseFont);
TABLORA_API std::string RichTextToHtml(const TRichTextRuns& ARuns);
}  // namespace SheetAPI

}  // namespace Tablora
