// The worksheet part: cell data read in batches of rows, the other sections
// from one small tree of the part without its sheetData.
//
// A sheet of a million cells is about 40 MB of XML; one tree of it would
// cost more memory than the cells themselves. The bytes are scanned as they
// are inflated: everything outside sheetData is kept for one tree at the
// end, and sheetData is cut after complete top-level elements (rows) and
// each batch is parsed into one reused document.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

#include "core/formula/Formula.Builtins.h"
#include "core/formula/Formula.Compat.h"
#include "core/io/xlsx/IO.Xlsx.Common.Internal.h"
#include "core/io/xlsx/IO.Xlsx.Reader.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/model/Structure.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// Rows are parsed once this many bytes of whole rows are waiting.
constexpr size_t BatchBytes = 512u << 10;

constexpr double MaxColWidth = 255.0;
constexpr double MaxRowHeight = 409.0;
constexpr int32_t MaxOutlineLevel = 7;

// The part of a name after its last colon.
inline const char* LocalOf(const char* Name) {
  const char* Local = Name;
  for (const char* P = Name; *P; ++P)
    if (*P == ':') Local = P + 1;
  return Local;
}

// A local name equals Want, ASCII case ignored (Want holds letters only).
inline bool Is(const char* Local, std::string_view Want) {
  size_t I = 0;
  for (; I < Want.size(); ++I)
    if ((Local[I] | 0x20) != (Want[I] | 0x20)) return false;
  return Local[I] == 0;
}

inline bool NameIs(const char* Name, std::string_view Want) { return Is(LocalOf(Name), Want); }

// The text of a v element: its one text child as it stands when nothing in
// it needs decoding, else the decoded text in Scratch.
std::string_view ValueText(pugi::xml_node V, std::string& Scratch) {
  pugi::xml_node Text = V.first_child();
  if (Text && !Text.next_sibling() && Text.type() == pugi::node_pcdata) {
    std::string_view T = Text.value();
    if (T.find("_x") == std::string_view::npos) return T;
  }
  Scratch = XlsxNodeText(V);
  return Scratch;
}

bool ParseInt(std::string_view Text, int64_t& Out) {
  Text = TrimView(Text);
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  if (Text.empty()) return false;
  auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Out);
  return Ec == std::errc() && End == Text.data() + Text.size();
}

// A point as decimal mark whatever the locale; finite values only.
bool ParseDouble(std::string_view Text, double& Out) {
  Text = TrimView(Text);
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  if (Text.empty()) return false;
  double V = 0;
  auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), V, std::chars_format::general);
  if (Ec != std::errc() || End != Text.data() + Text.size() || !std::isfinite(V)) return false;
  Out = V;
  return true;
}

int64_t IntOr(std::string_view Text, int64_t Default) {
  int64_t V = 0;
  return ParseInt(Text, V) ? V : Default;
}

bool IsTrueText(std::string_view Text) {
  Text = TrimView(Text);
  return Text == "1" || SameTextAscii(Text, "true");
}

// Letters then digits, as cells are written; anything else goes through the
// model's reader.
TCellAddress ParseCellRef(std::string_view Ref) {
  int32_t Col = 0, Row = 0;
  size_t I = 0;
  for (; I < Ref.size() && I < 3 && IsAsciiLetter(Ref[I]); ++I) Col = Col * 26 + ((Ref[I] | 0x20) - 'a' + 1);
  size_t Digits = I;
  for (; I < Ref.size() && I - Digits < 8 && IsAsciiDigit(Ref[I]); ++I) Row = Row * 10 + (Ref[I] - '0');
  if (I == Ref.size() && Digits > 0 && I > Digits) {
    TCellAddress A{Col, Row};
    return A.IsValid() ? A : TCellAddress{};
  }
  return TCellAddress::FromA1(Ref);
}

bool ErrorFromText(std::string_view Text, TCellErrorCode& Code) {
  static const std::pair<std::string_view, TCellErrorCode> Errors[] = {
      {"#DIV/0!", TCellErrorCode::ceDiv0}, {"#N/A", TCellErrorCode::ceNA},      {"#NAME?", TCellErrorCode::ceName},
      {"#NULL!", TCellErrorCode::ceNull},  {"#NUM!", TCellErrorCode::ceNum},    {"#REF!", TCellErrorCode::ceRef},
      {"#VALUE!", TCellErrorCode::ceValue}, {"#SPILL!", TCellErrorCode::ceSpill}, {"#CIRC!", TCellErrorCode::ceCirc},
  };
  Text = TrimView(Text);
  for (const auto& [Name, C] : Errors)
    if (SameTextAscii(Name, Text)) {
      Code = C;
      return true;
    }
  return false;
}

// The child found by local name, else by the exact name.
pugi::xml_node Section(pugi::xml_node Node, const char* Name) {
  pugi::xml_node Found = XlsxFindChild(Node, Name);
  return Found ? Found : Node.child(Name);
}

TCellFontInfo BaseFontOf(const TTabloraStyleSheet& Styles, int32_t StyleIndex) {
  return Styles.ResolveFormat(StyleIndex).Font;
}

void ApplySharedString(TCell& Cell, const TSharedStringItem& Item, const TTabloraStyleSheet& Styles) {
  Cell.Value = TCellValue::FromText(Item.Text);
  if (!Item.IsRich || Item.Runs.empty()) return;
  const TCellFontInfo Base = BaseFontOf(Styles, Cell.StyleIndex);
  TRichTextRuns Runs;
  Runs.reserve(Item.Runs.size());
  for (const TRichStringRun& R : Item.Runs) {
    TCellFontInfo Font = Base;
    if (R.HasFont) {
      if (R.HasName) Font.Name = R.Font.Name;
      if (R.HasSize) Font.Size = R.Font.Size;
      if (R.HasBold) Font.Bold = R.Font.Bold;
      if (R.HasItalic) Font.Italic = R.Font.Italic;
      if (R.HasUnderline) Font.Underline = R.Font.Underline;
      if (R.HasStrike) Font.Strikethrough = R.Font.Strikethrough;
      if (R.HasColor) Font.Color = R.Font.Color;
      if (R.HasScript) Font.Script = R.Font.Script;
    }
    Runs.push_back(TRichTextRun{R.Text, Font});
  }
  Cell.SetRichText(std::move(Runs));
}

void ReadInlineString(TCell& Cell, pugi::xml_node Is, const TTabloraStyleSheet& Styles) {
  std::string Text;
  TRichTextRuns Runs;
  bool AnyProps = false;
  std::unique_ptr<TCellFontInfo> Base;
  for (pugi::xml_node Child = Is.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() != pugi::node_element) continue;
    if (XlsxIsElement(Child, "t")) {
      Text = XlsxNodeText(Child);
      break;
    }
    if (!XlsxIsElement(Child, "r")) continue;
    if (!Base) Base = std::make_unique<TCellFontInfo>(BaseFontOf(Styles, Cell.StyleIndex));
    pugi::xml_node Props = XlsxFindChild(Child, "rPr");
    AnyProps = AnyProps || Props;
    TCellFontInfo Font = Props ? XlsxParseFontNode(Props, *Base) : *Base;
    pugi::xml_node T = XlsxFindChild(Child, "t");
    std::string RunText = T ? XlsxNodeText(T) : XlsxCollectLocalText(Child, "t");
    if (RunText.empty()) continue;
    Text += RunText;
    Runs.push_back(TRichTextRun{std::move(RunText), Font});
  }
  if (Text.empty()) Text = XlsxCollectLocalText(Is, "t");
  Cell.Value = TCellValue::FromText(std::move(Text));
  if (AnyProps) Cell.SetRichText(std::move(Runs));
}

// The value a cached result or array member holds, from v and t.
TCellValue PlainValue(std::string_view Text, std::string_view Type) {
  if (Type == "b") return TCellValue::FromBoolean(TrimView(Text) == "1");
  if (SameTextAscii(Type, "str") || SameTextAscii(Type, "inlineStr")) return TCellValue::FromText(std::string(Text));
  if (Type == "e") {
    TCellErrorCode Code;
    if (ErrorFromText(Text, Code)) return TCellValue::FromError(Code);
    return TCellValue::FromText(std::string(Text));
  }
  double V = 0;
  ParseDouble(Text, V);
  return TCellValue::FromNumber(V);
}

struct TSharedMaster {
  // Ready for the model, with its "=".
  std::string Formula;
  int32_t Col = 0;
  int32_t Row = 0;
};

// An array formula's range while its member cells are read.
struct TPendingArray {
  int32_t AnchorCol = 0, AnchorRow = 0, EndCol = 0, EndRow = 0;
  std::vector<TCellValue> Values;
};

}  // namespace

void TXlsxLoadBudget::TakeCells(uint64_t Count, std::string_view What) {
  if (Count > Cells) throw EXmlError(std::string(What) + " beyond the limit of cells");
  Cells -= Count;
}

struct TXlsxWorksheetReader::TState {
  TWorksheet& Sheet;
  const TSharedStringTable& Strings;
  const TTabloraStyleSheet& Styles;
  const TXlsxRelationships* Rels;
  TXlsxLoadBudget& Budget;
  const TXlsxNameIsRange& NameIsRange;

  enum class TMode { Prefix, Data, Suffix } Mode = TMode::Prefix;
  // Bytes not yet handed on; Scan is how far they were scanned, Cut the end
  // of the last complete row (data mode).
  std::string Buffer;
  size_t Scan = 0;
  size_t Cut = 0;
  int32_t Depth = 0;
  // The part without its sheetData.
  std::string Skeleton;
  pugi::xml_document Batch;

  int32_t PrevRow = 0;
  std::unordered_map<int64_t, TSharedMaster> Masters;
  // Active array ranges by their first column.
  std::map<int32_t, TPendingArray> Arrays;
  int32_t StyleCount = 0;

  TState(TWorksheet& ASheet, const TSharedStringTable& AStrings, const TTabloraStyleSheet& AStyles,
         const TXlsxRelationships* ARels, TXlsxLoadBudget& ABudget, const TXlsxNameIsRange& ANameIsRange)
      : Sheet(ASheet), Strings(AStrings), Styles(AStyles), Rels(ARels), Budget(ABudget), NameIsRange(ANameIsRange) {
    StyleCount = static_cast<int32_t>(std::min<size_t>(Styles.CellXfs().size(), INT32_MAX));
  }

  void ScanBuffer();
  void ParseBatch(size_t End);
  void ReadRow(pugi::xml_node Row);
  void ReadCell(pugi::xml_node C, int32_t RowNumber, int32_t& PrevCol);
  std::string CellFormula(pugi::xml_node F, pugi::xml_node C, const TCellAddress& At, bool& IsArray,
                          TCellRange& ArrayRef);
  bool TakeArrayMember(const TCellAddress& At, const TCellValue& Value);
  void FlushArrays(int32_t BeforeRow);
  void ReadSections(pugi::xml_node Root);
};

TXlsxWorksheetReader::TXlsxWorksheetReader(TWorksheet& Sheet, const TSharedStringTable& Strings,
                                           const TTabloraStyleSheet& Styles, const TXlsxRelationships* Rels,
                                           TXlsxLoadBudget& Budget, const TXlsxNameIsRange& NameIsRange)
    : F(std::make_unique<TState>(Sheet, Strings, Styles, Rels, Budget, NameIsRange)) {}

TXlsxWorksheetReader::~TXlsxWorksheetReader() = default;

void TXlsxWorksheetReader::Feed(std::string_view Bytes) {
  TState& S = *F;
  if (S.Mode == TState::TMode::Suffix) {
    S.Skeleton.append(Bytes);
    return;
  }
  S.Buffer.append(Bytes);
  S.ScanBuffer();
}

void TXlsxWorksheetReader::Finish() {
  TState& S = *F;
  if (S.Mode == TState::TMode::Data) throw EXmlError("malformed XML");
  if (S.Mode == TState::TMode::Prefix) S.Skeleton.append(S.Buffer);
  S.Buffer.clear();
  S.Buffer.shrink_to_fit();
  S.Batch.reset();
  S.FlushArrays(INT32_MAX);
  auto Doc = LoadXmlDocument(S.Skeleton);
  S.Skeleton.clear();
  if (pugi::xml_node Root = Doc->document_element()) S.ReadSections(Root);
}

// Walks the markup of the buffer from Scan. A construct that is not complete
// yet stops the walk until more bytes come.
void TXlsxWorksheetReader::TState::ScanBuffer() {
  auto Find = [this](std::string_view What, size_t From) {
    size_t At = Buffer.find(What, From);
    return At == std::string::npos ? At : At + What.size();
  };
  while (Mode != TMode::Suffix) {
    size_t Lt = Buffer.find('<', Scan);
    if (Lt == std::string::npos) {
      Scan = Buffer.size();
      break;
    }
    if (Lt + 1 >= Buffer.size()) {
      Scan = Lt;
      break;
    }
    const char Next = Buffer[Lt + 1];
    size_t End = std::string::npos;
    if (Next == '?') {
      End = Find("?>", Lt + 2);
    } else if (Next == '!') {
      if (Buffer.size() - Lt < 9) {
        Scan = Lt;
        break;
      }
      if (Buffer.compare(Lt, 4, "<!--") == 0)
        End = Find("-->", Lt + 4);
      else if (Buffer.compare(Lt, 9, "<![CDATA[") == 0)
        End = Find("]]>", Lt + 9);
      else
        throw EXmlError(Buffer.compare(Lt, 9, "<!DOCTYPE") == 0 ? "DOCTYPE not allowed" : "malformed XML");
    } else {
      char Quote = 0;
      size_t J = Lt + 1;
      for (; J < Buffer.size(); ++J) {
        const char C = Buffer[J];
        if (Quote) {
          if (C == Quote) Quote = 0;
        } else if (C == '"' || C == '\'') {
          Quote = C;
        } else if (C == '>') {
          break;
        }
      }
      if (J < Buffer.size()) End = J + 1;
    }
    if (End == std::string::npos) {
      Scan = Lt;
      break;
    }
    Scan = End;
    if (Next == '?' || Next == '!') continue;
    const bool Closing = Next == '/';
    const bool SelfClosing = !Closing && Buffer[End - 2] == '/';
    if (Mode == TMode::Prefix) {
      if (Closing) {
        --Depth;
        continue;
      }
      if (Depth == 1) {
        size_t NameEnd = Lt + 1;
        while (NameEnd < End - 1 && !std::isspace(static_cast<unsigned char>(Buffer[NameEnd])) &&
               Buffer[NameEnd] != '/' && Buffer[NameEnd] != '>')
          ++NameEnd;
        std::string Name = Buffer.substr(Lt + 1, NameEnd - Lt - 1);
        if (NameIs(Name.c_str(), "sheetData")) {
          Skeleton.append(Buffer, 0, Lt);
          Buffer.erase(0, End);
          Scan = Cut = 0;
          if (!SelfClosing) {
            Mode = TMode::Data;
            Depth = 0;
          }
          continue;
        }
      }
      if (!SelfClosing && ++Depth > XmlMaxDepth) throw EXmlError("elements nested deeper than 256");
      continue;
    }
    // Inside sheetData.
    if (Closing) {
      if (Depth == 0) {
        ParseBatch(Lt);
        Buffer.erase(0, End);
        Mode = TMode::Suffix;
        Skeleton.append(Buffer);
        Buffer.clear();
        Scan = Cut = 0;
        Depth = 1;
        break;
      }
      if (--Depth == 0) Cut = End;
    } else if (SelfClosing) {
      if (Depth == 0) Cut = End;
    } else if (++Depth > XmlMaxDepth - 2) {
      throw EXmlError("elements nested deeper than 256");
    }
  }
  if (Mode == TMode::Prefix) {
    // Scanned bytes are settled; keep only an unfinished construct.
    Skeleton.append(Buffer, 0, Scan);
    Buffer.erase(0, Scan);
    Scan = 0;
  } else if (Mode == TMode::Data && Cut >= BatchBytes) {
    ParseBatch(Cut);
    Buffer.erase(0, Cut);
    Scan -= Cut;
    Cut = 0;
  }
}

void TXlsxWorksheetReader::TState::ParseBatch(size_t End) {
  if (End == 0) return;
  const unsigned Options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment;
  pugi::xml_parse_result Result = Batch.load_buffer_inplace(Buffer.data(), End, Options, pugi::encoding_utf8);
  if (!Result) {
    if (Result.status == pugi::status_out_of_memory) throw std::bad_alloc();
    throw EXmlError("malformed XML");
  }
  for (pugi::xml_node Row = Batch.first_child(); Row; Row = Row.next_sibling())
    if (Row.type() == pugi::node_element && NameIs(Row.name(), "row")) ReadRow(Row);
  Batch.reset();
}

void TXlsxWorksheetReader::TState::ReadRow(pugi::xml_node Row) {
  int64_t Number = PrevRow + 1;
  const char* Height = nullptr;
  bool Hidden = false, Collapsed = false;
  int64_t Level = 0;
  for (pugi::xml_attribute A = Row.first_attribute(); A; A = A.next_attribute()) {
    const char* Name = LocalOf(A.name());
    if (Is(Name, "r"))
      Number = IntOr(A.value(), Number);
    else if (Is(Name, "ht"))
      Height = A.value();
    else if (Is(Name, "hidden"))
      Hidden = IsTrueText(A.value());
    else if (Is(Name, "outlineLevel"))
      Level = IntOr(A.value(), 0);
    else if (Is(Name, "collapsed"))
      Collapsed = IsTrueText(A.value());
  }
  if (Number < 1 || Number > MaxRows) {
    PrevRow = static_cast<int32_t>(std::clamp<int64_t>(Number, 0, MaxRows));
    return;
  }
  const auto R = static_cast<int32_t>(Number);
  PrevRow = R;
  FlushArrays(R);
  TRowColSizing& Sizing = Sheet.Sizing();
  if (Height) {
    double Pt = 15.0;
    ParseDouble(Height, Pt);
    Sizing.SetRowHeightPt(R, std::clamp(Pt, 0.0, MaxRowHeight));
  }
  if (Hidden) Sizing.SetRowHidden(R, true);
  if (Level > 0) Sizing.SetRowOutlineLevel(R, static_cast<int32_t>(std::min<int64_t>(Level, MaxOutlineLevel)));
  if (Collapsed) Sizing.SetRowCollapsed(R, true);
  int32_t PrevCol = 0;
  for (pugi::xml_node C = Row.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element && NameIs(C.name(), "c")) ReadCell(C, R, PrevCol);
}

void TXlsxWorksheetReader::TState::ReadCell(pugi::xml_node C, int32_t RowNumber, int32_t& PrevCol) {
  const char* Ref = nullptr;
  std::string_view Type;
  int64_t Style = 0;
  bool HasMetadata = false;
  for (pugi::xml_attribute A = C.first_attribute(); A; A = A.next_attribute()) {
    const char* Name = LocalOf(A.name());
    if (Is(Name, "r"))
      Ref = A.value();
    else if (Is(Name, "t"))
      Type = A.value();
    else if (Is(Name, "s"))
      Style = IntOr(A.value(), 0);
    else if (Is(Name, "cm"))
      HasMetadata = !TrimView(A.value()).empty();
  }
  TCellAddress At;
  if (Ref && *Ref) {
    At = ParseCellRef(TrimView(Ref));
  } else {
    // A cell without reference follows the one before it.
    At = TCellAddress{PrevCol + 1, RowNumber};
  }
  if (!At.IsValid()) {
    if (!Ref || !*Ref) PrevCol = std::min(PrevCol + 1, MaxColumns);
    return;
  }
  PrevCol = At.Col;

  pugi::xml_node V, Fn, Inline;
  for (pugi::xml_node Child = C.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() != pugi::node_element) continue;
    const char* Name = LocalOf(Child.name());
    if (!V && Is(Name, "v"))
      V = Child;
    else if (!Fn && Is(Name, "f"))
      Fn = Child;
    else if (!Inline && Is(Name, "is"))
      Inline = Child;
  }

  TCell Cell;
  Cell.StyleIndex = Style > 0 && Style < StyleCount ? static_cast<int32_t>(Style) : 0;
  bool IsArray = false;
  TCellRange ArrayRef;
  std::string Formula;
  // An array formula without a dynamic-array mark is a legacy one.
  bool LegacyArray = false;
  if (Fn) {
    if (HasMetadata) IsArray = true;
    const bool MarkedDynamic = IsArray || !TrimView(XlsxAttrView(Fn, "cm", "")).empty();
    Formula = CellFormula(Fn, C, At, IsArray, ArrayRef);
    LegacyArray = IsArray && !MarkedDynamic;
  }
  const bool HasFormula = Formula.size() > 1;
  std::string Scratch;
  const std::string_view VText = V ? ValueText(V, Scratch) : std::string_view();

  if (HasFormula && Type != "s") {
    Cell.Value.Kind = TCellValueKind::cvkFormula;
    Cell.Value.Formula = std::move(Formula);
    if (V) TXlsxReader::SetCachedResultFromText(Cell, VText, Type);
    if (LegacyArray) Cell.SetArrayRange(ArrayRef.Height(), ArrayRef.Width());
  } else if (!V) {
    if (Inline) ReadInlineString(Cell, Inline, Styles);
  } else if (Type == "s") {
    int64_t Index = -1;
    if (ParseInt(VText, Index) && Index >= 0 && Index < Strings.Count())
      ApplySharedString(Cell, Strings.GetItem(static_cast<int32_t>(Index)), Styles);
  } else if (Type == "b") {
    Cell.Value = TCellValue::FromBoolean(TrimView(VText) == "1");
  } else if (SameTextAscii(Type, "str") || SameTextAscii(Type, "inlineStr")) {
    Cell.Value = TCellValue::FromText(std::string(VText));
  } else if (!VText.empty()) {
    Cell.Value = PlainValue(VText, Type);
  }

  if (!HasFormula && TakeArrayMember(At, Cell.Value)) {
    // The value belongs to the anchor's spill; the cell keeps its format.
    Cell.Value = TCellValue::Empty();
    Cell.SetRichText({});
  }
  if (Cell.IsEmpty()) return;
  Budget.TakeCells(1, "cells");
  if (IsArray && ArrayRef.Width() * static_cast<int64_t>(ArrayRef.Height()) > 1) {
    // A range that overlaps an active one is left to recalculation.
    auto Next = Arrays.lower_bound(ArrayRef.StartCol);
    bool Overlaps = Next != Arrays.end() && Next->second.AnchorCol <= ArrayRef.EndCol;
    if (Next != Arrays.begin() && std::prev(Next)->second.EndCol >= ArrayRef.StartCol) Overlaps = true;
    if (!Overlaps) {
      Budget.TakeCells(static_cast<uint64_t>(ArrayRef.Width()) * static_cast<uint64_t>(ArrayRef.Height()),
                       "array formula ranges");
      TPendingArray P{ArrayRef.StartCol, ArrayRef.StartRow, ArrayRef.EndCol, ArrayRef.EndRow, {}};
      P.Values.push_back(Cell.HasCachedValue ? Cell.CachedValue() : TCellValue::Empty());
      Arrays.emplace(ArrayRef.StartCol, std::move(P));
    }
  }
  Sheet.Cells().Put(At, Cell);
  Sheet.ExpandUsedBounds(At.Col, At.Row);
}

std::string TXlsxWorksheetReader::TState::CellFormula(pugi::xml_node F, pugi::xml_node C, const TCellAddress& At,
                                                      bool& IsArray, TCellRange& ArrayRef) {
  std::string Text = XlsxNodeText(F);
  std::string_view Kind;
  int64_t Index = -1;
  std::string_view Ref;
  for (pugi::xml_attribute A = F.first_attribute(); A; A = A.next_attribute()) {
    const char* Name = LocalOf(A.name());
    if (Is(Name, "t"))
      Kind = A.value();
    else if (Is(Name, "si"))
      Index = IntOr(A.value(), -1);
    else if (Is(Name, "ref"))
      Ref = A.value();
    else if (Is(Name, "cm") && !TrimView(A.value()).empty())
      IsArray = true;
  }
  (void)C;
  if (SameTextAscii(Kind, "shared")) {
    if (!TrimView(Text).empty()) {
      std::string Prepared = TXlsxReader::PrepareFormulaText(Text, false, NameIsRange);
      if (Index >= 0) Masters[Index] = TSharedMaster{Prepared, At.Col, At.Row};
      return Prepared;
    }
    auto It = Index >= 0 ? Masters.find(Index) : Masters.end();
    if (It == Masters.end()) return {};
    std::string Moved = OffsetSharedFormula(It->second.Formula, At.Col - It->second.Col, At.Row - It->second.Row);
    if (Moved.size() > Budget.FormulaTextBytes) throw EXmlError("shared formulas beyond the limit of formula text");
    Budget.FormulaTextBytes -= Moved.size();
    return Moved;
  }
  if (TrimView(Text).empty()) return {};
  if (SameTextAscii(Kind, "array")) {
    IsArray = true;
    const TCellRange R = TCellRange::FromA1(Ref);
    if (!Ref.empty() && R.StartCol == At.Col && R.StartRow == At.Row && TCellAddress{R.EndCol, R.EndRow}.IsValid())
      ArrayRef = R;
    else
      ArrayRef = TCellRange{At.Col, At.Row, At.Col, At.Row};
  }
  return TXlsxReader::PrepareFormulaText(Text, IsArray, NameIsRange);
}

// A cell inside an array formula's range gives its value to the anchor.
bool TXlsxWorksheetReader::TState::TakeArrayMember(const TCellAddress& At, const TCellValue& Value) {
  if (Arrays.empty()) return false;
  auto It = Arrays.upper_bound(At.Col);
  if (It == Arrays.begin()) return false;
  TPendingArray& P = std::prev(It)->second;
  if (At.Col > P.EndCol || At.Row < P.AnchorRow || At.Row > P.EndRow) return false;
  if (At.Col == P.AnchorCol && At.Row == P.AnchorRow) return false;
  const auto Index = static_cast<size_t>(At.Row - P.AnchorRow) * static_cast<size_t>(P.EndCol - P.AnchorCol + 1) +
                     static_cast<size_t>(At.Col - P.AnchorCol);
  if (Index >= P.Values.size()) P.Values.resize(Index + 1);
  P.Values[Index] = Value;
  return true;
}

// Ranges that end above the row are complete.
void TXlsxWorksheetReader::TState::FlushArrays(int32_t BeforeRow) {
  for (auto It = Arrays.begin(); It != Arrays.end();) {
    TPendingArray& P = It->second;
    if (P.EndRow >= BeforeRow) {
      ++It;
      continue;
    }
    Sheet.Spills().SetSpill(P.AnchorCol, P.AnchorRow, P.EndRow - P.AnchorRow + 1, P.EndCol - P.AnchorCol + 1,
                            std::move(P.Values));
    It = Arrays.erase(It);
  }
}

void TXlsxWorksheetReader::TState::ReadSections(pugi::xml_node Root) {
  TXlsxReader::ReadSheetViews(Root, Sheet);
  TRowColSizing& Sizing = Sheet.Sizing();
  if (pugi::xml_node Outline = Section(Section(Root, "sheetPr"), "outlinePr")) {
    auto Flag = [&](const char* Name) {
      std::string V = AsciiLower(TrimView(XlsxAttrView(Outline, Name, "true")));
      return !(V == "0" || V == "false" || V == "off");
    };
    Sizing.SetOutlineSummaryBelow(Flag("summaryBelow"));
    Sizing.SetOutlineSummaryRight(Flag("summaryRight"));
  }
  if (pugi::xml_node Format = Section(Root, "sheetFormatPr")) {
    std::string_view W = XlsxAttrView(Format, "defaultColWidth");
    if (Format.attribute("defaultColWidth") || !W.empty()) {
      double V = 8.43;
      ParseDouble(W, V);
      Sizing.SetDefaultColWidth(std::clamp(V, 0.0, MaxColWidth));
    }
    std::string_view H = XlsxAttrView(Format, "defaultRowHeight");
    if (Format.attribute("defaultRowHeight") || !H.empty()) {
      double V = 15.0;
      ParseDouble(H, V);
      Sizing.SetDefaultRowHeight(std::clamp(V, 0.0, MaxRowHeight));
    }
  }
  if (pugi::xml_node Cols = Section(Root, "cols")) {
    for (pugi::xml_node Col = Cols.first_child(); Col; Col = Col.next_sibling()) {
      if (Col.type() != pugi::node_element) continue;
      const int64_t Min = std::max<int64_t>(IntOr(XlsxAttrView(Col, "min"), 1), 1);
      const int64_t Max = std::min<int64_t>(IntOr(XlsxAttrView(Col, "max"), Min), MaxColumns);
      if (Min > Max) continue;
      Budget.TakeCells(static_cast<uint64_t>(Max - Min + 1), "column definitions");
      double Width = 8.43;
      ParseDouble(XlsxAttrView(Col, "width"), Width);
      Width = std::clamp(Width, 0.0, MaxColWidth);
      const bool Hidden = IsTrueText(XlsxAttrView(Col, "hidden"));
      const int64_t Level = std::min<int64_t>(IntOr(XlsxAttrView(Col, "outlineLevel"), 0), MaxOutlineLevel);
      const bool Collapsed = IsTrueText(XlsxAttrView(Col, "collapsed"));
      for (auto I = static_cast<int32_t>(Min); I <= Max; ++I) {
        Sizing.SetColWidthChars(I, Width);
        if (Hidden) Sizing.SetColHidden(I, true);
        if (Level > 0) Sizing.SetColOutlineLevel(I, static_cast<int32_t>(Level));
        if (Collapsed) Sizing.SetColCollapsed(I, true);
      }
    }
  }
  if (pugi::xml_node Merges = Section(Root, "mergeCells")) {
    for (pugi::xml_node M = Merges.first_child(); M; M = M.next_sibling()) {
      if (!XlsxIsElement(M, "mergeCell")) continue;
      std::string_view Ref = TrimView(XlsxAttrView(M, "ref"));
      if (Ref.empty()) continue;
      const TCellRange R = TCellRange::FromA1(Ref);
      if (!TCellAddress{R.StartCol, R.StartRow}.IsValid() || !TCellAddress{R.EndCol, R.EndRow}.IsValid()) continue;
      Sheet.Merges().Add(TMergedRange::Create(R.StartCol, R.StartRow, R.EndCol, R.EndRow));
    }
  }
  TXlsxReader::ReadDataValidations(Root, Sheet);
  TXlsxReader::ReadPageSetup(Root, Sheet);
  TXlsxReader::ReadHyperlinks(Root, Sheet, Rels, Budget.Cells);
  if (pugi::xml_node Filter = Section(Root, "autoFilter")) {
    std::string_view Ref = TrimView(XlsxAttrView(Filter, "ref"));
    if (!Ref.empty()) Sheet.AutoFilter().Enable(TCellRange::FromA1(Ref));
  }
}

// --- The public routines ---

void TXlsxReader::ReadWorksheetPart(std::string_view Bytes, TWorksheet& Sheet, const TSharedStringTable& Strings,
                                    const TTabloraStyleSheet& Styles, const TXlsxRelationships* Rels,
                                    const TXlsxReadLimits& Limits, const TXlsxNameIsRange& NameIsRange) {
  if (Bytes.empty()) return;
  TXlsxLoadBudget Budget(Limits);
  TXlsxWorksheetReader Reader(Sheet, Strings, Styles, Rels, Budget, NameIsRange);
  Reader.Feed(Bytes);
  Reader.Finish();
}

void TXlsxReader::StripExternalBookIndexes(std::string& Text) {
  size_t I = 0;
  while (I < Text.size()) {
    // Where a reference can begin: the start, after an apostrophe, an
    // operator or a parenthesis (a structured reference's "[" follows a name).
    if (Text[I] == '[' && (I == 0 || std::string_view("'(,+-*/^&=<> {;:").find(Text[I - 1]) != std::string_view::npos)) {
      size_t J = I + 1;
      while (J < Text.size() && IsAsciiDigit(Text[J])) ++J;
      if (J > I + 1 && J < Text.size() && Text[J] == ']') {
        Text.erase(I, J + 1 - I);
        continue;
      }
    }
    // String literals are left alone.
    if (Text[I] == '"') {
      size_t J = Text.find('"', I + 1);
      while (J != std::string::npos && J + 1 < Text.size() && Text[J + 1] == '"') J = Text.find('"', J + 2);
      I = J == std::string::npos ? Text.size() : J + 1;
      continue;
    }
    ++I;
  }
}

namespace {

// Other programs store the array spilled from A1 as a call; the model
// writes A1#.
void SpillCallsAsReferences(std::string& Text) {
  constexpr std::string_view Call = "_xlfn.ANCHORARRAY(";
  for (size_t At = 0; (At = AsciiLower(Text).find("_xlfn.anchorarray(", At)) != std::string::npos;) {
    const size_t Open = At + Call.size();
    size_t Close = Open;
    bool Simple = true;
    for (; Close < Text.size() && Text[Close] != ')'; ++Close) {
      const char C = Text[Close];
      if (C == '(' || C == ',' || C == '"') Simple = false;
      if (C == '\'') {
        const size_t End = Text.find('\'', Close + 1);
        if (End == std::string::npos) break;
        Close = End;
      }
    }
    if (!Simple || Close >= Text.size() || Close == Open) {
      At = Open;
      continue;
    }
    const std::string Ref = Text.substr(Open, Close - Open);
    Text.replace(At, Close + 1 - At, Ref + "#");
    At += Ref.size() + 1;
  }
}

// "_xlfn.", "_xlws." and "_xlpm." mark functions and parameters that the
// format's first version lacked; the model names them plainly.
void StripFutureFunctionPrefixes(std::string& Text) {
  if (Text.find("_xl") == std::string::npos && Text.find("_XL") == std::string::npos) return;
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size();) {
    const char C = Text[I];
    if (C == '"' || C == '\'') {
      size_t J = I + 1;
      for (; J < Text.size(); ++J)
        if (Text[J] == C) {
          if (J + 1 < Text.size() && Text[J + 1] == C) {
            ++J;
            continue;
          }
          break;
        }
      J = std::min(J + 1, Text.size());
      Out.append(Text, I, J - I);
      I = J;
      continue;
    }
    const bool Boundary = Out.empty() || !(IsAsciiLetter(Out.back()) || IsAsciiDigit(Out.back()) ||
                                           Out.back() == '_' || Out.back() == '.');
    if (C == '_' && Boundary && I + 6 <= Text.size()) {
      const std::string_view Six = std::string_view(Text).substr(I, 6);
      if (SameTextAscii(Six, "_xlfn.") || SameTextAscii(Six, "_xlws.") || SameTextAscii(Six, "_xlpm.")) {
        I += 6;
        continue;
      }
    }
    Out += C;
    ++I;
  }
  Text = std::move(Out);
}

}  // namespace

void XlsxFormulaWithoutFilePrefixes(std::string& Text) {
  if (Text.find("ANCHORARRAY") != std::string::npos || Text.find("anchorarray") != std::string::npos)
    SpillCallsAsReferences(Text);
  StripFutureFunctionPrefixes(Text);
}

std::string TXlsxReader::PrepareFormulaText(std::string_view Text, bool DynamicArray,
                                            const TXlsxNameIsRange& NameIsRange) {
  std::string F(TrimView(Text));
  if (F.empty()) return F;
  StripExternalBookIndexes(F);
  XlsxFormulaWithoutFilePrefixes(F);
  // Built anew rather than by insert(0, ...), which g++ 12 warns about.
  if (F.front() != '=') F = std::string("=").append(F);
  F = UnwrapXlUdfDummyFunction(F);
  if (F.empty() || F.front() != '=') F = std::string("=").append(F);
  if (!DynamicArray) F = LegacyFormulaToDynamic(F, NameIsRange);
  return F;
}

void TXlsxReader::SetCachedResultFromText(TCell& Cell, std::string_view Text, std::string_view Type) {
  if (Text.empty()) return;
  if (!SameTextAscii(Type, "str") && !SameTextAscii(Type, "inlineStr") && !SameTextAscii(Type, "b") &&
      !SameTextAscii(Type, "e")) {
    double V = 0;
    if (!ParseDouble(Text, V)) return;
    Cell.SetCachedResult(TCellValue::FromNumber(V));
    return;
  }
  Cell.SetCachedResult(PlainValue(Text, SameTextAscii(Type, "b") ? "b" : SameTextAscii(Type, "e") ? "e" : "str"));
}

}  // namespace Tablora
