#include "core/io/ods/IO.Ods.Reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <new>

#include "core/formula/Formula.Compat.h"
#include "core/io/ods/IO.Ods.Common.h"
#include "core/io/ods/IO.Ods.Common.Internal.h"
#include "core/io/ods/IO.Ods.Reader.Internal.h"
#include "core/io/xlsx/IO.Xlsx.Package.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/model/RowColSizing.h"
#include "core/model/MergedCells.h"
#include "core/model/SheetTable.h"
#include "core/model/Worksheet.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// Formatted empty cells and columns repeated more often are filler that pads
// a sheet to its limits; they are not stored.
constexpr int64_t MaxFillerRepeat = 256;

// Runs one part's reader; its cause gets the part's name.
template <class F>
void InPart(std::string_view Part, F&& Read) {
  try {
    Read();
  } catch (const EXmlError& E) {
    throw EOdsReadError(std::string(Part) + ": " + E.what());
  } catch (const EOdsReadError& E) {
    throw EOdsReadError(std::string(Part) + ": " + E.what());
  } catch (const Exception& E) {
    throw EOdsReadError(std::string(Part) + ": " + E.what());
  }
}

bool ReadNumber(std::string_view Text, double& Value) {
  Text = TrimView(Text);
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  if (Text.empty()) return false;
  auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Ec == std::errc() && End == Text.data() + Text.size() && std::isfinite(Value);
}

bool ReadTruth(std::string_view Text) { return SameTextAscii(TrimView(Text), "true") || TrimView(Text) == "1"; }

int32_t IntOf(std::string_view Text, int32_t Default) {
  Text = TrimView(Text);
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  int64_t V = 0;
  auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), V);
  if (Text.empty() || Ec == std::errc::invalid_argument || End != Text.data() + Text.size()) return Default;
  if (Ec == std::errc::result_out_of_range) return Text.front() == '-' ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
}

// The attributes of a cell element, read in one pass.
struct TCellAttrs {
  std::string_view Style, Type, Value, Formula, Boolean, Date, Time, Validation;
  int32_t Repeat = 1, ColSpan = 1, RowSpan = 1, MatrixCols = 0, MatrixRows = 0;

  explicit TCellAttrs(const pugi::xml_node& Node) {
    for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute()) {
      const std::string_view Local = OdsLocalName(A.name());
      const std::string_view V = A.value();
      auto Is = [&Local](std::string_view Name) { return OdsNameIs(Local, Name); };
      if (Is("style-name")) Style = V;
      else if (Is("value-type")) Type = V;
      else if (Is("value")) Value = V;
      else if (Is("formula")) Formula = V;
      else if (Is("boolean-value")) Boolean = V;
      else if (Is("date-value")) Date = V;
      else if (Is("time-value")) Time = V;
      else if (Is("content-validation-name")) Validation = V;
      else if (Is("number-columns-repeated")) Repeat = IntOf(V, 1);
      else if (Is("number-columns-spanned")) ColSpan = IntOf(V, 1);
      else if (Is("number-rows-spanned")) RowSpan = IntOf(V, 1);
      else if (Is("number-matrix-columns-spanned")) MatrixCols = IntOf(V, 0);
      else if (Is("number-matrix-rows-spanned")) MatrixRows = IntOf(V, 0);
    }
  }
  // The standard boolean-value first, then value.
  bool BooleanValue() const { return ReadTruth(Boolean.empty() ? Value : Boolean); }
  bool DateSerial(double& Serial) const {
    return OdsParseDateValue(!Date.empty() ? Date : !Time.empty() ? Time : Value, Serial);
  }
};

bool IsGeneral(const TCellFormat& F) { return F.NumberFormat.empty() || SameTextAscii(F.NumberFormat, "General"); }

// Default cell styles of column ranges, in column order.
struct TColumnStyle {
  int64_t First;
  int64_t Last;
  std::string Style;
};

class TTableReader {
 public:
  TTableReader(TOdsReadContext& Ctx, TWorksheet& Sheet) : FCtx(Ctx), FSheet(Sheet) {}

  void Read(const pugi::xml_node& Table) {
    Visit(Table, 0);
    ApplyMatrices();
  }

 private:
  // Column and row containers (header rows, groups) are read in order and
  // keep their numbers.
  void Visit(const pugi::xml_node& Node, int32_t Depth) {
    for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
      if (Child.type() != pugi::node_element) continue;
      const std::string_view Local = OdsLocalName(Child.name());
      if (SameTextAscii(Local, "table-column")) ReadColumn(Child);
      else if (SameTextAscii(Local, "table-row")) ReadRow(Child);
      else if (Depth == 0 && SameTextAscii(Local, "shapes")) OdsReadTableShapes(FCtx, Child, FSheet);
      else if (Depth < 64 && (SameTextAscii(Local, "table-header-rows") || SameTextAscii(Local, "table-row-group") ||
                              SameTextAscii(Local, "table-rows") || SameTextAscii(Local, "table-header-columns") ||
                              SameTextAscii(Local, "table-column-group") || SameTextAscii(Local, "table-columns")))
        Visit(Child, Depth + 1);
    }
  }

  void ReadColumn(const pugi::xml_node& Node) {
    const std::string Style = OdsAttr(Node, "style-name");
    const std::string DefaultStyle = OdsAttr(Node, "default-cell-style-name");
    const std::string_view Visibility = OdsAttrView(Node, "visibility");
    const int64_t Repeat = std::max<int64_t>(1, OdsAttrInt(Node, "number-columns-repeated", 1));
    const int64_t First = FColPos;
    FColPos += Repeat;
    if (First > MaxColumns) return;
    const int64_t Last = std::min<int64_t>(First + Repeat - 1, MaxColumns);
    if (!DefaultStyle.empty()) FColumnStyles.push_back({First, Last, DefaultStyle});
    double Width = FCtx.Styles.GetColWidthCm(Style);
    if (!(Width > 0.0)) {
      pugi::xml_node Props = OdsFindChild(Node, "table-column-properties");
      std::string_view W = OdsAttrView(Props, "column-width");
      if (W.empty()) W = OdsAttrView(Props, "width");
      if (!W.empty()) Width = OdsParseLengthCm(W);
    }
    const bool Hidden = SameTextAscii(Visibility, "collapse") || SameTextAscii(Visibility, "filter");
    const int64_t Sized = std::min<int64_t>(Last, First + MaxFillerRepeat - 1);
    for (int64_t C = First; C <= Sized; ++C) {
      if (Width > 0.0) FSheet.Sizing().SetColWidthChars(static_cast<int32_t>(C), OdsCmToColChars(Width));
      if (Hidden) FSheet.Sizing().SetColHidden(static_cast<int32_t>(C), true);
    }
  }

  const std::string* ColumnStyle(int64_t Col) const {
    auto It = std::upper_bound(FColumnStyles.begin(), FColumnStyles.end(), Col,
                               [](int64_t C, const TColumnStyle& S) { return C < S.First; });
    if (It == FColumnStyles.begin()) return nullptr;
    --It;
    return Col <= It->Last ? &It->Style : nullptr;
  }

  // One cell element as read, before it is stored in the rows of its group.
  struct TReadCell {
    int64_t Col;
    int64_t Repeat;
    TCell Cell;
    int32_t ColSpan;
    int32_t RowSpan;
    std::string Validation;
  };

  void ReadRow(const pugi::xml_node& Node) {
    const int64_t Row = FNextRow;
    const int64_t Repeat = std::max<int64_t>(1, OdsAttrInt(Node, "number-rows-repeated", 1));
    FNextRow += Repeat;
    if (Row > MaxRows) return;
    const int64_t Rows = std::min<int64_t>(Repeat, MaxRows - Row + 1);
    const double Height = FCtx.Styles.GetRowHeightCm(OdsAttr(Node, "style-name"));
    if (Height > 0.0) {
      const int64_t Sized = std::min<int64_t>(Rows, MaxFillerRepeat);
      for (int64_t R = 0; R < Sized; ++R)
        FSheet.Sizing().SetRowHeightPt(static_cast<int32_t>(Row + R), Height / 2.54 * 72.0);
    }
    FCells.clear();
    bool AnyValue = false;
    int64_t Col = 0;
    for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
      if (Child.type() != pugi::node_element) continue;
      const std::string_view Local = OdsLocalName(Child.name());
      if (OdsNameIs(Local, "covered-table-cell")) {
        Col += std::max<int64_t>(1, OdsAttrInt(Child, "number-columns-repeated", 1));
        continue;
      }
      if (!OdsNameIs(Local, "table-cell")) continue;
      const int64_t At = Col + 1;
      const TCellAttrs Attrs(Child);
      const int64_t CellRepeat = std::max<int64_t>(1, Attrs.Repeat);
      Col += CellRepeat;
      if (At > MaxColumns) continue;
      TReadCell R{At, std::min<int64_t>(CellRepeat, MaxColumns - At + 1), TCell(), std::max(1, Attrs.ColSpan),
                  std::max(1, Attrs.RowSpan), std::string(Attrs.Validation)};
      ReadCell(Child, Attrs, R.Cell, At, Row);
      for (pugi::xml_node Inner = Child.first_child(); Inner; Inner = Inner.next_sibling())
        if (Inner.type() == pugi::node_element && !OdsNodeHasLocalName(Inner, "p")) {
          OdsReadCellDrawings(FCtx, Child, FSheet, static_cast<int32_t>(At), static_cast<int32_t>(Row));
          break;
        }
      if (!R.Cell.Value.IsEmpty()) AnyValue = true;
      FCells.push_back(std::move(R));
    }
    // Values fill every row of a repeated group; format-only filler keeps
    // to the first row of a group too large to be anything but padding.
    const int64_t FilledRows = AnyValue || Rows <= MaxFillerRepeat ? Rows : 1;
    for (TReadCell& R : FCells) StoreCell(R, Row, FilledRows);
  }

  void StoreCell(const TReadCell& R, int64_t Row, int64_t Rows) {
    const bool HasValue = !R.Cell.Value.IsEmpty();
    int64_t Copies = 0;
    if (HasValue) Copies = R.Repeat;
    else if (!R.Cell.IsEmpty() && R.Repeat <= MaxFillerRepeat) Copies = R.Repeat;
    const int64_t CellRows = HasValue || Copies > 0 ? Rows : 0;
    if (Copies > 0) {
      const uint64_t Count = static_cast<uint64_t>(Copies) * static_cast<uint64_t>(CellRows);
      FCtx.Cells += Count;
      if (FCtx.Cells > FCtx.Limits.MaxCells)
        throw EOdsReadError("more than " + std::to_string(FCtx.Limits.MaxCells) + " cells");
      for (int64_t Y = 0; Y < CellRows; ++Y)
        for (int64_t X = 0; X < Copies; ++X) {
          const TCellAddress At = TCellAddress::Create(static_cast<int32_t>(R.Col + X), static_cast<int32_t>(Row + Y));
          if (!FMatrices.empty() && HasValue && R.Cell.Value.Kind != TCellValueKind::cvkFormula &&
              TakeMatrixMember(At.Col, At.Row, R.Cell.Value)) {
            // The cell keeps its format.
            TCell Member = R.Cell;
            Member.Value = TCellValue::Empty();
            if (!Member.RichText().empty()) Member.SetRichText({});
            if (!Member.IsEmpty()) FSheet.SetCell(At, Member);
            continue;
          }
          FSheet.SetCell(At, R.Cell);
        }
    }
    if (R.ColSpan > 1 || R.RowSpan > 1) {
      // A span repeated down rows would overlap itself; only a one-row span
      // is repeated with its row.
      const int64_t SpanRows = R.RowSpan > 1 ? 1 : std::max<int64_t>(Rows, 1);
      FCtx.Cells += static_cast<uint64_t>(SpanRows);
      if (FCtx.Cells > FCtx.Limits.MaxCells)
        throw EOdsReadError("more than " + std::to_string(FCtx.Limits.MaxCells) + " cells");
      for (int64_t Y = 0; Y < SpanRows; ++Y) {
        const int64_t Top = Row + Y;
        FSheet.Merges().Add(TMergedRange::Create(
            static_cast<int32_t>(R.Col), static_cast<int32_t>(Top),
            static_cast<int32_t>(std::min<int64_t>(R.Col + R.ColSpan - 1, MaxColumns)),
            static_cast<int32_t>(std::min<int64_t>(Top + R.RowSpan - 1, MaxRows))));
      }
    }
    if (!R.Validation.empty()) {
      const int64_t LastCol = R.Col + std::max<int64_t>(R.Repeat, 1) - 1;
      const int64_t LastRow = Row + std::max<int64_t>(Rows, 1) - 1;
      FSheet.Validations().BindNameToRange(
          R.Validation, TCellRange::Create(static_cast<int32_t>(R.Col), static_cast<int32_t>(Row),
                                           static_cast<int32_t>(LastCol), static_cast<int32_t>(LastRow)));
    }
  }

  // The style index of a style name as the value type adjusts it ("%" a
  // percentage, "d" a date, "t" a time given a General format).
  int32_t StyleIndex(std::string_view Name, char Adjust) {
    // Neighbouring cells mostly share their style.
    if (Adjust == FLastAdjust && Name == FLastStyle && FLastIndex >= 0) return FLastIndex;
    FLastStyle.assign(Name);
    FLastAdjust = Adjust;
    FLastIndex = StyleIndexOf(FLastStyle, Adjust);
    return FLastIndex;
  }

  int32_t StyleIndexOf(const std::string& Name, char Adjust) {
    std::string Key = Name;
    Key += '\x01';
    Key += Adjust;
    auto It = FCtx.StyleIndexes.find(Key);
    if (It != FCtx.StyleIndexes.end()) return It->second;
    TCellFormat Format = FCtx.Styles.GetCellFormat(Name);
    if (IsGeneral(Format)) {
      if (Adjust == '%') Format.NumberFormat = "0%";
      else if (Adjust == 'd') Format.NumberFormat = "m/d/yyyy";
      else if (Adjust == 't') Format.NumberFormat = "h:mm:ss";
    }
    TTabloraStyleSheet& Sheet = FCtx.Workbook.StyleSheet();
    int32_t Index = -1;
    const auto& Xfs = Sheet.CellXfs();
    if (!Xfs.empty() && Xfs.front() == Format) Index = 0;
    if (Index < 0) Index = Sheet.AddCellXf(Format);
    FCtx.StyleIndexes.emplace(std::move(Key), Index);
    return Index;
  }

  void ReadCell(const pugi::xml_node& Node, const TCellAttrs& A, TCell& Cell, int64_t Col, int64_t Row) {
    std::string_view StyleName = A.Style;
    if (StyleName.empty())
      if (const std::string* S = ColumnStyle(Col)) StyleName = *S;
    const std::string_view Type = A.Type;
    const std::string_view Value = A.Value;
    char Adjust = 0;

    if (!A.Formula.empty()) {
      std::string Text = OdsFormulaToExcel(A.Formula);
      if (A.MatrixCols > 0 || A.MatrixRows > 0) {
        const int32_t Rows = static_cast<int32_t>(std::clamp<int64_t>(A.MatrixRows, 1, MaxRows - Row + 1));
        const int32_t Cols = static_cast<int32_t>(std::clamp<int64_t>(A.MatrixCols, 1, MaxColumns - Col + 1));
        Cell.SetArrayRange(Rows, Cols);
        AddMatrix(Col, Row, Rows, Cols);
      } else {
        Text = LegacyFormulaToDynamic(Text, NameIsRange());
      }
      Cell.Value = TCellValue::FromFormula(Text);
      double Number = 0.0;
      if (OdsNameIs(Type, "float") || OdsNameIs(Type, "currency") || OdsNameIs(Type, "percentage")) {
        if (ReadNumber(Value, Number)) Cell.SetCachedResult(TCellValue::FromNumber(Number));
      } else if (OdsNameIs(Type, "boolean")) {
        Cell.SetCachedResult(TCellValue::FromBoolean(A.BooleanValue()));
      } else if (OdsNameIs(Type, "string") || OdsNameIs(Type, "text")) {
        std::string S = Value.empty() ? OdsNodeText(Node) : std::string(Value);
        if (!S.empty()) Cell.SetCachedResult(TCellValue::FromText(std::move(S)));
      } else if ((OdsNameIs(Type, "date") || OdsNameIs(Type, "time")) && A.DateSerial(Number)) {
        Cell.SetCachedResult(TCellValue::FromNumber(Number));
      } else if (!Value.empty()) {
        Cell.SetCachedResult(ReadNumber(Value, Number) ? TCellValue::FromNumber(Number)
                                                       : TCellValue::FromText(std::string(Value)));
      }
      if (!FMatrices.empty() && FMatrices.back().Col == Col && FMatrices.back().Row == Row && Cell.HasCachedValue)
        FMatrices.back().Values.front() = Cell.CachedValue();
    } else if ((OdsNameIs(Type, "float") || OdsNameIs(Type, "currency") ||
                OdsNameIs(Type, "percentage")) && ReadNumberValue(Value, Cell)) {
      if (OdsNameIs(Type, "percentage")) Adjust = '%';
    } else if ((OdsNameIs(Type, "date") || OdsNameIs(Type, "time")) && ReadDateCell(A, Cell)) {
      Adjust = OdsNameIs(Type, "time") ? 't' : 'd';
    } else if (OdsNameIs(Type, "boolean")) {
      Cell.Value = TCellValue::FromBoolean(A.BooleanValue());
    } else {
      ReadTextCell(Node, Value, Cell, StyleName);
    }

    if (!StyleName.empty()) Cell.StyleIndex = StyleIndex(StyleName, Adjust);
  }

  // A matrix formula's range: its other cells show the anchor's result, as
  // a spill, and hold no values of their own.
  struct TMatrix {
    int64_t Col, Row;
    int32_t Rows, Cols;
    std::vector<TCellValue> Values;
  };

  void AddMatrix(int64_t Col, int64_t Row, int32_t Rows, int32_t Cols) {
    const uint64_t Size = static_cast<uint64_t>(Rows) * static_cast<uint64_t>(Cols);
    if (Size < 2) return;
    FCtx.Cells += Size;
    if (FCtx.Cells > FCtx.Limits.MaxCells)
      throw EOdsReadError("more than " + std::to_string(FCtx.Limits.MaxCells) + " cells");
    for (const TMatrix& M : FMatrices)
      if (Col < M.Col + M.Cols && M.Col < Col + Cols && Row < M.Row + M.Rows && M.Row < Row + Rows) return;
    FMatrices.push_back({Col, Row, Rows, Cols, std::vector<TCellValue>(static_cast<size_t>(Size))});
  }

  // Takes the value of a matrix member into its matrix; false for a cell
  // outside every matrix (or its anchor).
  bool TakeMatrixMember(int64_t Col, int64_t Row, const TCellValue& Value) {
    for (TMatrix& M : FMatrices) {
      if (Col < M.Col || Row < M.Row || Col >= M.Col + M.Cols || Row >= M.Row + M.Rows) continue;
      if (Col == M.Col && Row == M.Row) return false;
      M.Values[static_cast<size_t>((Row - M.Row) * M.Cols + (Col - M.Col))] = Value;
      return true;
    }
    return false;
  }

  void ApplyMatrices() {
    for (TMatrix& M : FMatrices)
      FSheet.Spills().SetSpill(static_cast<int32_t>(M.Col), static_cast<int32_t>(M.Row), M.Rows, M.Cols,
                               std::move(M.Values));
    FMatrices.clear();
  }

  static bool ReadNumberValue(std::string_view Value, TCell& Cell) {
    double Number = 0.0;
    if (!ReadNumber(Value, Number)) return false;
    Cell.Value = TCellValue::FromNumber(Number);
    return true;
  }

  static bool ReadDateCell(const TCellAttrs& A, TCell& Cell) {
    double Serial = 0.0;
    if (!A.DateSerial(Serial)) return false;
    Cell.Value = TCellValue::FromNumber(Serial);
    return true;
  }

  void ReadTextCell(const pugi::xml_node& Node, std::string_view Value, TCell& Cell, std::string_view StyleName) {
    bool Rich = false;
    for (pugi::xml_node P = Node.first_child(); P && !Rich; P = P.next_sibling())
      if (OdsNodeHasLocalName(P, "p") && OdsFindChild(P, "span")) Rich = true;
    if (Rich) {
      const TCellFontInfo Base =
          StyleName.empty() ? TCellFontInfo::Default() : FCtx.Styles.GetCellFormat(std::string(StyleName)).Font;
      TRichTextRuns Runs;
      size_t Bytes = 0;
      for (pugi::xml_node P = Node.first_child(); P; P = P.next_sibling()) {
        if (!OdsNodeHasLocalName(P, "p")) continue;
        if (!Runs.empty()) AppendRun(Runs, Bytes, "\n", Base);
        CollectRuns(P, Runs, Bytes, Base, 0);
      }
      std::string Text;
      for (const TRichTextRun& R : Runs) Text += R.Text;
      if (!Text.empty()) {
        Cell.Value = TCellValue::FromText(std::move(Text));
        Cell.SetRichText(std::move(Runs));
      }
      return;
    }
    std::string Text = Value.empty() ? OdsNodeText(Node) : std::string(Value);
    if (!Text.empty()) Cell.Value = TCellValue::FromText(std::move(Text));
  }

  static void AppendRun(TRichTextRuns& Runs, size_t& Bytes, std::string Text, const TCellFontInfo& Font) {
    if (Text.empty() || Bytes >= OdsMaxCellTextBytes) return;
    Bytes += Text.size();
    Runs.push_back(TRichTextRun{std::move(Text), Font});
  }

  void CollectRuns(const pugi::xml_node& Node, TRichTextRuns& Runs, size_t& Bytes, const TCellFontInfo& Font,
                   int32_t Depth) {
    for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
      const pugi::xml_node_type Kind = Child.type();
      if (Kind == pugi::node_pcdata || Kind == pugi::node_cdata) {
        AppendRun(Runs, Bytes, Child.value(), Font);
        continue;
      }
      if (Kind != pugi::node_element) continue;
      const std::string_view Local = OdsLocalName(Child.name());
      if (SameTextAscii(Local, "s")) {
        const int32_t Count = std::clamp(OdsAttrInt(Child, "c", 1), 1, OdsMaxBlankRun);
        AppendRun(Runs, Bytes, std::string(static_cast<size_t>(Count), ' '), Font);
      } else if (SameTextAscii(Local, "tab")) {
        AppendRun(Runs, Bytes, "\t", Font);
      } else if (SameTextAscii(Local, "line-break")) {
        AppendRun(Runs, Bytes, "\n", Font);
      } else if (Depth < 256) {
        const std::string Style = SameTextAscii(Local, "span") ? OdsAttr(Child, "style-name") : std::string();
        CollectRuns(Child, Runs, Bytes, Style.empty() ? Font : FCtx.Styles.GetTextFont(Style), Depth + 1);
      }
    }
  }

  std::function<bool(std::string_view)> NameIsRange() const {
    TWorkbook* Book = &FCtx.Workbook;
    return [Book](std::string_view Name) {
      std::string Value;
      return Book->FindNamedFormula(Name, Value) && Value.find(':') != std::string::npos;
    };
  }

  TOdsReadContext& FCtx;
  TWorksheet& FSheet;
  int64_t FColPos = 1;
  int64_t FNextRow = 1;
  std::vector<TColumnStyle> FColumnStyles;
  std::vector<TReadCell> FCells;
  std::vector<TMatrix> FMatrices;
  std::string FLastStyle;
  char FLastAdjust = 0;
  int32_t FLastIndex = -1;
};

void ReadContentValidations(const pugi::xml_node& Node, TWorkbook& Book, int32_t Depth) {
  for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() != pugi::node_element) continue;
    const std::string_view Local = OdsLocalName(Child.name());
    if (SameTextAscii(Local, "content-validation")) {
      const std::string Name = OdsAttr(Child, "name");
      if (Name.empty()) continue;
      pugi::xml_node Help = OdsFindChild(Child, "help-message");
      const std::string Title = OdsAttr(Help, "title");
      pugi::xml_node First = OdsFindChild(Help, "p");
      const std::string Prompt = Help ? OdsNodeText(First ? First : Help) : std::string();
      const std::string_view Display = OdsAttrView(Help, "display", "true");
      const bool Show = SameTextAscii(Display, "true") || Display == "1" || Display.empty();
      for (const auto& Sheet : Book.Sheets()) Sheet->Validations().AddNamedPrompt(Name, Prompt, Title, Show);
    } else if (Depth < 16 && (SameTextAscii(Local, "content-validations") || SameTextAscii(Local, "spreadsheet") ||
                              SameTextAscii(Local, "body") || OdsFindChild(Child, "content-validations") ||
                              OdsFindChild(Child, "content-validation"))) {
      ReadContentValidations(Child, Book, Depth + 1);
    }
  }
}

void ReadNamedExpressions(const pugi::xml_node& Node, TWorkbook& Book, int32_t Depth) {
  for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() != pugi::node_element) continue;
    const std::string_view Local = OdsLocalName(Child.name());
    const std::string Name = OdsAttr(Child, "name");
    if (SameTextAscii(Local, "named-expression")) {
      const std::string_view Expression = OdsAttrView(Child, "expression");
      if (!Name.empty() && !Expression.empty()) Book.SetNamedFormula(Name, OdsFormulaToExcel(Expression));
    } else if (SameTextAscii(Local, "named-range")) {
      const std::string_view Address = OdsAttrView(Child, "cell-range-address");
      std::string Sheet;
      TCellRange Range;
      if (Name.empty() || Address.empty() || !OdsParseSheetRangeAddress(Address, Sheet, Range)) continue;
      // Absolute parts stay absolute: the address in brackets is a formula.
      std::string Formula = OdsFormulaToExcel("[" + std::string(TrimView(Address)) + "]");
      if (Formula.find('[') != std::string::npos)
        Formula = "=" + (Sheet.empty() ? std::string() : OdsExcelQuoteSheetName(Sheet) + "!") + Range.ToA1();
      Book.SetNamedFormula(Name, Formula);
    } else if (Depth < 16 && (SameTextAscii(Local, "named-expressions") || SameTextAscii(Local, "table") ||
                              SameTextAscii(Local, "spreadsheet"))) {
      ReadNamedExpressions(Child, Book, Depth + 1);
    }
  }
}

void ReadDatabaseRange(const pugi::xml_node& Node, TWorkbook& Book) {
  std::string SheetName;
  TCellRange Range;
  if (!OdsParseSheetRangeAddress(OdsAttrView(Node, "target-range-address"), SheetName, Range)) return;
  TWorksheet* Sheet = SheetName.empty() ? nullptr : Book.FindSheet(SheetName);
  if (!Sheet) Sheet = Book.GetSheet(0);
  if (!Sheet) return;
  const bool Buttons = SameTextAscii(OdsAttrView(Node, "display-filter-buttons"), "true");
  std::string Name = OdsAttr(Node, "name");
  // The unnamed range that holds a sheet's autofilter is no table.
  if (Name.starts_with("__Anonymous_Sheet_DB__")) {
    if (Buttons) Sheet->AutoFilter().Enable(Range);
    return;
  }
  if (Name.empty()) Name = "Table" + std::to_string(Sheet->Tables().Count() + 1);
  auto Table = std::make_unique<TSheetTable>(Name, Range);
  Table->FHasHeaderRow = true;
  Table->FShowAutoFilter = Buttons;
  Sheet->Tables().Add(std::move(Table));
  if (Buttons) Sheet->AutoFilter().Enable(Range);
}

void ReadContent(TOdsReadContext& Ctx, const pugi::xml_document& Doc) {
  pugi::xml_node Body = OdsFindChild(Doc.document_element(), "body");
  pugi::xml_node Spreadsheet = OdsFindChild(Body, "spreadsheet");
  if (!Spreadsheet) return;
  TWorkbook& Book = Ctx.Workbook;
  while (Book.SheetCount() > 0) Book.RemoveSheet(Book.SheetCount() - 1);
  // Names first, so that formulas know which names stand for ranges.
  Book.ClearNamedFormulas();
  ReadNamedExpressions(Spreadsheet, Book, 0);
  for (pugi::xml_node Table = Spreadsheet.first_child(); Table; Table = Table.next_sibling()) {
    if (!OdsNodeHasLocalName(Table, "table")) continue;
    if (static_cast<uint64_t>(Book.SheetCount()) >= Ctx.Limits.MaxSheets)
      throw EOdsReadError("more than " + std::to_string(Ctx.Limits.MaxSheets) + " sheets");
    pugi::xml_attribute NameAttr;
    for (pugi::xml_attribute A = Table.first_attribute(); A; A = A.next_attribute())
      if (SameTextAscii(OdsLocalName(A.name()), "name")) {
        NameAttr = A;
        break;
      }
    std::string Base = NameAttr ? std::string(NameAttr.value()) : std::string();
    if (Base.empty()) Base = "Sheet" + std::to_string(Book.SheetCount() + 1);
    // Sheet names are unique in the model; a repeated one gets a number.
    std::string Name = Base;
    for (int32_t N = 2; Book.FindSheet(Name); ++N) Name = Base + " (" + std::to_string(N) + ")";
    TWorksheet& Sheet = *Book.AddSheet(Name);
    Ctx.DrawingOrder = 0;
    TTableReader(Ctx, Sheet).Read(Table);
  }
  if (Book.SheetCount() == 0) Book.AddSheet("Sheet1");
  ReadContentValidations(Spreadsheet, Book, 0);
  OdsApplyPendingCharts(Ctx);
  for (pugi::xml_node Child = Spreadsheet.first_child(); Child; Child = Child.next_sibling()) {
    if (OdsNodeHasLocalName(Child, "database-range")) ReadDatabaseRange(Child, Book);
    if (!OdsNodeHasLocalName(Child, "database-ranges")) continue;
    for (pugi::xml_node Range = Child.first_child(); Range; Range = Range.next_sibling())
      if (OdsNodeHasLocalName(Range, "database-range")) ReadDatabaseRange(Range, Book);
  }
  for (const auto& Sheet : Book.Sheets()) Sheet->RefreshTableColumnNames();
  Book.SetActiveSheetIndex(0);
}

// Reads into a fresh workbook and hands it over only when every part was read.
void LoadParts(TWorkbook& Workbook, TXlsxPackage* Zip, std::string_view Styles, std::string_view Content,
               const TOdsReadLimits& Limits) {
  try {
    TWorkbook Loaded;
    TOdsStyleRegistry Registry;
    TOdsReadContext Ctx{Loaded, Registry, Zip, Limits, 0, {}, {}, 0};
    if (!Styles.empty()) InPart("styles.xml", [&] { Registry.LoadFromBytes(Styles, false); });
    if (!Content.empty()) {
      InPart("content.xml", [&] {
        // Parsed once: its automatic styles first, then its body.
        auto Doc = LoadXmlDocument(Content);
        Registry.LoadFromDocument(Doc->document_element(), !Styles.empty());
        ReadContent(Ctx, *Doc);
      });
    }
    Loaded.ClearModified();
    Workbook.TakeDocumentFrom(Loaded);
  } catch (const std::bad_alloc&) {
    throw EOdsReadError("ODS package: out of memory");
  } catch (const EXlsxReadError& E) {
    throw EOdsReadError(E.what());
  }
}

TXlsxReadLimits PackageLimits(const TOdsReadLimits& Limits) {
  TXlsxReadLimits Out;
  Out.MaxEntries = Limits.MaxEntries;
  Out.MaxPartBytes = Limits.MaxPartBytes;
  Out.MaxTotalBytes = Limits.MaxTotalBytes;
  return Out;
}

void LoadPackage(TWorkbook& Workbook, std::string Bytes, const TOdsReadLimits& Limits) {
  try {
    TXlsxPackage Zip(std::move(Bytes), PackageLimits(Limits), "ODS package");
    const std::string Styles = Zip.Read("styles.xml");
    const std::string Content = Zip.Read("content.xml");
    LoadParts(Workbook, &Zip, Styles, Content, Limits);
  } catch (const EXlsxReadError& E) {
    throw EOdsReadError(E.what());
  } catch (const std::bad_alloc&) {
    throw EOdsReadError("ODS package: out of memory");
  }
}

}  // namespace

void TOdsReader::LoadFromStream(TWorkbook& Workbook, std::istream& Stream, const TOdsReadLimits& Limits) {
  std::istream::pos_type Saved = Stream.tellg();
  if (Saved != std::istream::pos_type(-1)) Stream.seekg(0);
  std::string Bytes;
  char Buffer[65536];
  while (Stream) {
    Stream.read(Buffer, sizeof Buffer);
    const auto N = static_cast<uint64_t>(Stream.gcount());
    if (Bytes.size() + N > Limits.MaxTotalBytes)
      throw Exception("ODS package: larger than the limit of " + std::to_string(Limits.MaxTotalBytes) + " bytes");
    Bytes.append(Buffer, N);
  }
  if (Stream.bad()) throw Exception("ODS package: the stream could not be read");
  Stream.clear();
  if (Saved != std::istream::pos_type(-1)) Stream.seekg(Saved);
  try {
    LoadPackage(Workbook, std::move(Bytes), Limits);
  } catch (const EOdsReadError& E) {
    throw Exception(E.what());
  }
}

void TOdsReader::LoadFromFile(TWorkbook& Workbook, const std::string& FileName, const TOdsReadLimits& Limits) {
  std::string Bytes = ReadPackageFile(FileName, Limits.MaxTotalBytes, "ODS package");
  try {
    LoadPackage(Workbook, std::move(Bytes), Limits);
  } catch (const EOdsReadError& E) {
    throw Exception(E.what());
  }
}

void TOdsReader::LoadFromParts(TWorkbook& Workbook, std::string_view StylesXml, std::string_view ContentXml,
                               const TOdsReadLimits& Limits) {
  try {
    LoadParts(Workbook, nullptr, StylesXml, ContentXml, Limits);
  } catch (const EOdsReadError& E) {
    throw Exception(E.what());
  }
}

}  // namespace Tablora
