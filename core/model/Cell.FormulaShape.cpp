// Shape keys of formula texts, and the texts rendered back from them.
#include "core/model/Cell.FormulaShape.Internal.h"

#include <array>
#include <cstring>

#include "core/model/Types.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

enum : uint8_t { scLetter = 1, scDigit = 2, scDollar = 4, scUnderscore = 8, scSymbol = 16 };
constexpr uint8_t scWord = scLetter | scDigit | scDollar | scUnderscore;
constexpr uint8_t scRef = scLetter | scDigit | scDollar;

constexpr std::array<uint8_t, 256> ShapeClasses = [] {
  std::array<uint8_t, 256> Table{};
  for (int C = 'A'; C <= 'Z'; ++C) Table[C] = Table[C + 32] = scLetter;
  for (int C = '0'; C <= '9'; ++C) Table[C] = scDigit;
  Table['$'] = scDollar;
  Table['_'] = scUnderscore;
  // The tokens of one character that the key keeps as written.
  for (const char C : std::string_view(" +-*/^&=<>%(),;:@")) Table[static_cast<unsigned char>(C)] = scSymbol;
  return Table;
}();

bool InShapeClass(char C, uint8_t Mask) { return (ShapeClasses[static_cast<unsigned char>(C)] & Mask) != 0; }

// The parts of a word as a reference corner: "$"? letters "$"? digits, with
// either part missing; false for any other "$" or character.
struct TCornerWord {
  int32_t Col = 0;  // 0 without letters
  int32_t Row = 0;  // 0 without digits
  bool ColAbsolute = false, RowAbsolute = false;
};

bool ReadCornerWord(std::string_view W, TCornerWord& Out) {
  size_t P = 0;
  const size_t N = W.size();
  bool LeadingDollar = P < N && W[P] == '$';
  if (LeadingDollar) ++P;
  int32_t Col = 0, Letters = 0;
  while (P < N && IsAsciiLetter(W[P])) {
    if (++Letters > 3) return false;
    Col = Col * 26 + ((W[P] | 0x20) - 'a' + 1);
    ++P;
  }
  bool RowDollar = false;
  if (Letters > 0 && P < N && W[P] == '$') {
    RowDollar = true;
    ++P;
  }
  int64_t Row = 0;
  size_t Digits = 0;
  while (P < N && IsAsciiDigit(W[P])) {
    Row = Row * 10 + (W[P] - '0');
    if (Row > MaxRows) return false;
    ++P;
    ++Digits;
  }
  if (P != N || (Letters == 0 && Digits == 0) || Col > MaxColumns || (Digits > 0 && Row < 1)) return false;
  // "$A" and "A$" (no digits), "$5" (no letters): the "$" belongs to the part there is.
  if (Letters == 0) {
    Out = TCornerWord{0, static_cast<int32_t>(Row), false, LeadingDollar};
    return true;
  }
  if (Digits == 0 && RowDollar) return false;
  Out = TCornerWord{Col, static_cast<int32_t>(Row), LeadingDollar, RowDollar};
  return true;
}

bool IsCellCorner(const TCornerWord& W) { return W.Col > 0 && W.Row > 0; }
bool IsColumnCorner(const TCornerWord& W) { return W.Col > 0 && W.Row == 0; }
bool IsRowCorner(const TCornerWord& W) { return W.Col == 0 && W.Row > 0; }

// Writes the key: the text as it is, in spans, with each reference in its
// place replaced by a mark (a byte the text cannot hold there) and its corners.
class TShapeWriter {
 public:
  TShapeWriter(std::string_view Text, std::string& Key, int32_t HostCol, int32_t HostRow)
      : FText(Text), FKey(Key), FHostCol(HostCol), FHostRow(HostRow) {}
  void Cell(size_t Start, size_t End, const TCornerWord& A) {
    char* P = Begin(Start, End, 0x10);
    P = Corner(P, A.Col, A.ColAbsolute, A.Row, A.RowAbsolute);
    FKey.append(FBuffer, static_cast<size_t>(P - FBuffer));
  }
  // Two cells, two columns or two rows; the flags are those of each corner
  // as written, the missing parts span the sheet.
  void Range(size_t Start, size_t End, const TCornerWord& A, const TCornerWord& B) {
    char* P = Begin(Start, End, 0x11);
    if (IsColumnCorner(A)) {
      P = Corner(P, A.Col, A.ColAbsolute, 1, true);
      P = Corner(P, B.Col, B.ColAbsolute, MaxRows, true);
    } else if (IsRowCorner(A)) {
      P = Corner(P, 1, true, A.Row, A.RowAbsolute);
      P = Corner(P, MaxColumns, true, B.Row, B.RowAbsolute);
    } else {
      P = Corner(P, A.Col, A.ColAbsolute, A.Row, A.RowAbsolute);
      P = Corner(P, B.Col, B.ColAbsolute, B.Row, B.RowAbsolute);
    }
    FKey.append(FBuffer, static_cast<size_t>(P - FBuffer));
  }
  void Finish() { FKey.append(FText.substr(FKept)); }

 private:
  // The text up to the reference, then its mark.
  char* Begin(size_t Start, size_t End, char Kind) {
    FKey.append(FText.substr(FKept, Start - FKept));
    FKept = End;
    FBuffer[0] = FormulaShapeMark;
    FBuffer[1] = Kind;
    return FBuffer + 2;
  }
  char* Corner(char* P, int32_t Col, bool ColAbsolute, int32_t Row, bool RowAbsolute) {
    *P++ = static_cast<char>((ColAbsolute ? 1 : 0) | (RowAbsolute ? 2 : 0));
    const int32_t Values[2] = {ColAbsolute ? Col : Col - FHostCol, RowAbsolute ? Row : Row - FHostRow};
    std::memcpy(P, Values, sizeof Values);
    return P + sizeof Values;
  }
  std::string_view FText;
  std::string& FKey;
  int32_t FHostCol, FHostRow;
  size_t FKept = 0;  // the text before it is in the key
  char FBuffer[2 + 2 * (1 + 2 * sizeof(int32_t))];
};

}  // namespace

bool FormulaShapeKey(std::string_view Formula, int32_t HostCol, int32_t HostRow, std::string& Key) {
  Key.clear();
  TShapeWriter Out(Formula, Key, HostCol, HostRow);
  const std::string_view In = Formula;
  const size_t N = In.size();
  auto SkipBlanks = [&](size_t P) {
    while (P < N && In[P] == ' ') ++P;
    return P;
  };
  auto Run = [&](size_t P, uint8_t Classes) {
    while (P < N && InShapeClass(In[P], Classes)) ++P;
    return P;
  };
  for (size_t I = 0; I < N;) {
    const char C = In[I];
    if (C == '"') {
      // A string literal, "" standing for one quote; kept as written.
      for (++I;; ++I) {
        if (I >= N || In[I] == '\x01') return false;
        if (In[I] == '"') {
          if (I + 1 < N && In[I + 1] == '"') {
            ++I;
            continue;
          }
          ++I;
          break;
        }
      }
      continue;
    }
    if (IsAsciiDigit(C) || (C == '.' && I + 1 < N && IsAsciiDigit(In[I + 1]))) {
      // A number; digits, blanks and ":" would be whole rows (1:3).
      size_t End = Run(I, scDigit);
      if (End > I && SkipBlanks(End) < N && In[SkipBlanks(End)] == ':') return false;
      int Dots = 0;
      End = I;
      while (End < N && (IsAsciiDigit(In[End]) || In[End] == '.')) Dots += In[End++] == '.';
      if (Dots <= 1 && End < N && (In[End] == 'E' || In[End] == 'e')) {
        size_t P = End + 1;
        if (P < N && (In[P] == '+' || In[P] == '-')) ++P;
        if (P < N && IsAsciiDigit(In[P])) End = Run(P, scDigit);
      }
      // A word right after a number starts a token of its own (2A1).
      if (End < N && InShapeClass(In[End], scWord)) return false;
      I = End;
      continue;
    }
    if (InShapeClass(C, scSymbol)) {
      ++I;
      continue;
    }
    if (!InShapeClass(C, scLetter | scDollar | scUnderscore)) return false;
    const size_t WordEnd = Run(I, scWord);
    const std::string_view Word = In.substr(I, WordEnd - I);
    if (WordEnd < N && In[WordEnd] == '!') {
      // A plain sheet name and a cell, a range of cells or whole columns or rows.
      if (Word.front() == '$') return false;
      const size_t RefStart = WordEnd + 1;
      const size_t RefEnd = Run(RefStart, scRef);
      TCornerWord A, B;
      if (!ReadCornerWord(In.substr(RefStart, RefEnd - RefStart), A)) return false;
      size_t End = RefEnd;
      if (End < N && In[End] == ':') {
        const size_t SecondEnd = Run(End + 1, scRef);
        if (!ReadCornerWord(In.substr(End + 1, SecondEnd - End - 1), B)) return false;
        const bool Cells = IsCellCorner(A) && IsCellCorner(B);
        const bool Columns = IsColumnCorner(A) && IsColumnCorner(B), Rows = IsRowCorner(A) && IsRowCorner(B);
        if (!Cells && !Columns && !Rows) return false;
        Out.Range(RefStart, SecondEnd, A, B);
        End = SecondEnd;
      } else {
        if (!IsCellCorner(A)) return false;
        Out.Cell(RefStart, End, A);
      }
      if (End < N && (InShapeClass(In[End], scWord) || In[End] == '.' || In[End] == '!')) return false;
      I = End;
      continue;
    }
    if (WordEnd < N && In[WordEnd] == '.') {
      // Only a dotted function name (_xlfn.CONCAT, T.DIST.2T) is kept.
      if (Word.size() == 5 && SameTextAscii(Word, "_xlpm")) return false;
      size_t P = WordEnd;
      while (P < N && In[P] == '.') {
        if (P + 1 >= N || !InShapeClass(In[P + 1], scLetter | scDigit | scUnderscore)) return false;
        P = Run(P + 2, scLetter | scDigit | scUnderscore);
      }
      const size_t Paren = SkipBlanks(P);
      if (Paren >= N || In[Paren] != '(') return false;
      I = P;
      continue;
    }
    const size_t After = SkipBlanks(WordEnd);
    if (After < N && In[After] == '(') {
      // A call: its name as written.
      I = WordEnd;
      continue;
    }
    TCornerWord A;
    const bool Corner = ReadCornerWord(Word, A);
    // "$" outside the places a reference has it: the tokenizer reads more
    // forms than these.
    if (!Corner && Word.find('$') != std::string_view::npos) return false;
    if (After < N && In[After] == ':' && Corner) {
      const size_t SecondStart = SkipBlanks(After + 1);
      const size_t SecondEnd = Run(SecondStart, scRef);
      TCornerWord B;
      if (SecondEnd > SecondStart && ReadCornerWord(In.substr(SecondStart, SecondEnd - SecondStart), B)) {
        const bool Cells = IsCellCorner(A) && IsCellCorner(B);
        const bool Columns = IsColumnCorner(A) && IsColumnCorner(B), Rows = IsRowCorner(A) && IsRowCorner(B);
        if (Cells || Columns || Rows) {
          if (SecondEnd < N && (InShapeClass(In[SecondEnd], scWord) || In[SecondEnd] == '.')) return false;
          Out.Range(I, SecondEnd, A, B);
          I = SecondEnd;
          continue;
        }
      }
      // A column or row that does not pair up, or a cell beside something
      // that is not one: the tokenizer decides.
      if (!IsCellCorner(A)) return false;
    }
    if (Corner && IsCellCorner(A)) {
      Out.Cell(I, WordEnd, A);
    } else if (Corner) {
      // A lone column or row word is a name, unless beside ":" (A1:B, 3:C),
      // which is read some other way.
      size_t Before = I;
      while (Before > 0 && In[Before - 1] == ' ') --Before;
      if ((Before > 0 && In[Before - 1] == ':') || (After < N && In[After] == ':')) return false;
    }
    // Anything else (a defined, local or table name, TRUE, FALSE) stays as written.
    I = WordEnd;
  }
  Out.Finish();
  return true;
}


namespace {

// Reads one corner of a shape at P: its flags and its two values.
bool ReadShapeCorner(std::string_view Key, size_t& P, int32_t HostCol, int32_t HostRow, int32_t& Col, int32_t& Row,
                     bool& ColAbsolute, bool& RowAbsolute) {
  if (P + 1 + 2 * sizeof(int32_t) > Key.size()) return false;
  const auto Flags = static_cast<unsigned char>(Key[P]);
  if (Flags > 3) return false;
  int32_t Values[2];
  std::memcpy(Values, Key.data() + P + 1, sizeof Values);
  P += 1 + sizeof Values;
  ColAbsolute = (Flags & 1) != 0;
  RowAbsolute = (Flags & 2) != 0;
  const int64_t C = ColAbsolute ? int64_t{Values[0]} : int64_t{Values[0]} + HostCol;
  const int64_t R = RowAbsolute ? int64_t{Values[1]} : int64_t{Values[1]} + HostRow;
  if (C < 1 || C > MaxColumns || R < 1 || R > MaxRows) return false;
  Col = static_cast<int32_t>(C);
  Row = static_cast<int32_t>(R);
  return true;
}

// Writes a column's letters at P, "$" first when absolute; returns the end.
char* PutColumn(char* P, bool Absolute, int32_t Col) {
  if (Absolute) *P++ = '$';
  if (Col > 702) *P++ = static_cast<char>('A' + (Col - 703) / 676);
  if (Col > 26) *P++ = static_cast<char>('A' + ((Col - 27) / 26) % 26);
  *P++ = static_cast<char>('A' + (Col - 1) % 26);
  return P;
}

char* PutRow(char* P, bool Absolute, int32_t Row) {
  if (Absolute) *P++ = '$';
  char Digits[12];
  int N = 0;
  for (uint32_t R = static_cast<uint32_t>(Row); R > 0; R /= 10) Digits[N++] = static_cast<char>('0' + R % 10);
  while (N > 0) *P++ = Digits[--N];
  return P;
}

}  // namespace

bool RenderFormulaShape(std::string_view Key, int32_t HostCol, int32_t HostRow, std::string& Text) {
  Text.resize(RenderedShapeBound(Key.size()));
  size_t Length = 0;
  const bool Done = RenderFormulaShape(Key, HostCol, HostRow, Text.data(), Length);
  Text.resize(Done ? Length : 0);
  return Done;
}

bool RenderFormulaShape(std::string_view Key, int32_t HostCol, int32_t HostRow, char* const Start,
                        size_t& ALength) {
  char* Out = Start;
  const char* In = Key.data();
  const char* const End = In + Key.size();
  while (In < End) {
    if (*In != FormulaShapeMark) {
      *Out++ = *In++;
      continue;
    }
    if (End - In < 2) return false;
    const char Kind = In[1];
    size_t P = static_cast<size_t>(In - Key.data()) + 2;
    int32_t Col = 0, Row = 0, Col2 = 0, Row2 = 0;
    bool ColAbs = false, RowAbs = false, Col2Abs = false, Row2Abs = false;
    if (!ReadShapeCorner(Key, P, HostCol, HostRow, Col, Row, ColAbs, RowAbs)) return false;
    if (Kind == 0x10) {
      Out = PutRow(PutColumn(Out, ColAbs, Col), RowAbs, Row);
    } else {
      if (Kind != 0x11 || !ReadShapeCorner(Key, P, HostCol, HostRow, Col2, Row2, Col2Abs, Row2Abs)) return false;
      // Whole columns span every row, whole rows every column.
      if (RowAbs && Row2Abs && Row == 1 && Row2 == MaxRows) {
        Out = PutColumn(Out, ColAbs, Col);
        *Out++ = ':';
        Out = PutColumn(Out, Col2Abs, Col2);
      } else if (ColAbs && Col2Abs && Col == 1 && Col2 == MaxColumns) {
        Out = PutRow(Out, RowAbs, Row);
        *Out++ = ':';
        Out = PutRow(Out, Row2Abs, Row2);
      } else {
        Out = PutRow(PutColumn(Out, ColAbs, Col), RowAbs, Row);
        *Out++ = ':';
        Out = PutRow(PutColumn(Out, Col2Abs, Col2), Row2Abs, Row2);
      }
    }
    In = Key.data() + P;
  }
  ALength = static_cast<size_t>(Out - Start);
  return true;
}

bool ExactFormulaShape(std::string_view Text, int32_t HostCol, int32_t HostRow, std::string& Key,
                       std::string& Scratch) {
  return FormulaShapeKey(Text, HostCol, HostRow, Key) && Key.find(FormulaShapeMark) != std::string::npos &&
         RenderFormulaShape(Key, HostCol, HostRow, Scratch) && Scratch == Text;
}

}  // namespace Tablora
