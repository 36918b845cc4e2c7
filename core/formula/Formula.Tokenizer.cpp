#include "core/formula/Formula.Tokenizer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

using K = TFormulaTokenKind;
constexpr size_t NoPos = std::string::npos;

// Only U+0020 separates tokens; tabs and line breaks are not blanks.
bool IsBlank(char C) { return C == ' '; }
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsWordChar(char C) { return C == '$' || IsDigit(C) || IsLetter(C) || C == '_'; }
bool IsRefChar(char C) { return C == '$' || IsDigit(C) || IsLetter(C); }
bool IsIdentChar(char C) { return IsDigit(C) || IsLetter(C) || C == '_'; }

// One to three letters followed by at least one digit, "$" ignored.
bool LooksLikeCellRef(std::string_view W) {
  size_t Letters = 0, Digits = 0;
  for (char C : W) {
    if (C == '$') continue;
    if (IsLetter(C)) {
      if (Digits > 0) return false;
      ++Letters;
    } else if (IsDigit(C)) {
      ++Digits;
    } else {
      return false;
    }
  }
  return Letters >= 1 && Letters <= 3 && Digits >= 1;
}

bool ReadCellRef(std::string_view W, int32_t& Col, int32_t& Row) {
  if (!LooksLikeCellRef(W)) return false;
  TCellAddress A = TCellAddress::FromA1(W);
  if (A.Col <= 0 || A.Row <= 0) return false;
  Col = A.Col;
  Row = A.Row;
  return true;
}

// Column of a whole-column word ("A", "$XFD"), else 0.
int32_t ColumnLettersValue(std::string_view W) {
  char Letters[3];
  size_t Count = 0;
  for (char C : W) {
    if (C == '$') continue;
    if (!IsLetter(C) || Count == 3) return 0;
    Letters[Count++] = C;
  }
  return Count == 0 ? 0 : LettersToCol(std::string_view(Letters, Count));
}

// Row of a whole-row word ("$5"), else 0.
int32_t RowNumberValue(std::string_view W) {
  int64_t Value = 0;
  size_t Digits = 0;
  for (char C : W) {
    if (C == '$') continue;
    if (!IsDigit(C)) return 0;
    Value = Value * 10 + (C - '0');
    if (Value > MaxRows) return 0;
    ++Digits;
  }
  return Digits == 0 || Value < 1 ? 0 : static_cast<int32_t>(Value);
}

std::string UpperWithoutDollars(std::string_view W) {
  std::string Out;
  Out.reserve(W.size());
  for (char C : W)
    if (C != '$') Out.push_back(C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C);
  return Out;
}

std::string_view WithoutLeadingDollar(std::string_view W) {
  return !W.empty() && W.front() == '$' ? W.substr(1) : W;
}

struct TErrorLiteral {
  std::string_view Text;
  TCellErrorCode Code;
};

// The error values as spreadsheets write them. "#GETTING_DATA" (a value still
// being fetched) has no code of its own and reads as "not available".
constexpr std::array<TErrorLiteral, 10> ErrorLiterals{{
    {"#NULL!", TCellErrorCode::ceNull},
    {"#DIV/0!", TCellErrorCode::ceDiv0},
    {"#VALUE!", TCellErrorCode::ceValue},
    {"#REF!", TCellErrorCode::ceRef},
    {"#NAME?", TCellErrorCode::ceName},
    {"#NUM!", TCellErrorCode::ceNum},
    {"#N/A", TCellErrorCode::ceNA},
    {"#CIRC!", TCellErrorCode::ceCirc},
    {"#SPILL!", TCellErrorCode::ceSpill},
    {"#GETTING_DATA", TCellErrorCode::ceNA},
}};

const TErrorLiteral* MatchErrorLiteral(std::string_view Rest) {
  for (const TErrorLiteral& E : ErrorLiterals)
    if (Rest.size() >= E.Text.size() && SameTextAscii(Rest.substr(0, E.Text.size()), E.Text)) return &E;
  return nullptr;
}

// Whether a decimal literal that does not fit a double is too large (rather
// than too small): compares the decimal exponent of its first significant digit.
bool LiteralOverflows(std::string_view Text) {
  size_t E = Text.find_first_of("Ee");
  std::string_view Mantissa = Text.substr(0, E);
  int64_t Magnitude = 0;
  bool Found = false;
  int64_t IntDigits = 0, LeadingFractionZeros = 0;
  bool InFraction = false;
  for (char C : Mantissa) {
    if (C == '.') {
      InFraction = true;
      continue;
    }
    if (!Found && C == '0') {
      if (InFraction) ++LeadingFractionZeros;
      continue;
    }
    if (!Found) {
      Found = true;
      if (InFraction) {
        Magnitude = -(LeadingFractionZeros + 1);
        break;
      }
    }
    ++IntDigits;
  }
  if (!Found) return false;
  if (IntDigits > 0) Magnitude = IntDigits - 1;
  int64_t Exponent = 0;
  if (E != std::string_view::npos) {
    size_t I = E + 1;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
    for (; I < Text.size(); ++I) Exponent = std::min<int64_t>(Exponent * 10 + (Text[I] - '0'), 1000000);
    if (Negative) Exponent = -Exponent;
  }
  return Magnitude + Exponent > 0;
}

}  // namespace

void TFormulaTokenizer::SetFormula(std::string_view AFormula) {
  FEqualsOffset = 0;
  if (!AFormula.empty() && AFormula.front() == '=') {
    AFormula.remove_prefix(1);
    FEqualsOffset = 1;
  }
  FInput.assign(AFormula);
  FPos = 0;
  FTokenStart = 0;
  FAscii = std::all_of(FInput.begin(), FInput.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; });
  FUnitsByte = 0;
  FUnitsAt = 0;
  FDotted = TDottedRun{};
}

int32_t TFormulaTokenizer::Utf16Offset(size_t BytePos) {
  if (FAscii) return static_cast<int32_t>(BytePos);
  // Token boundaries only move forward, so counting on from the last
  // conversion keeps the whole pass linear.
  if (BytePos < FUnitsByte) {
    FUnitsByte = 0;
    FUnitsAt = 0;
  }
  std::string_view In = FInput;
  size_t Pos = FUnitsByte;
  int32_t Units = FUnitsAt;
  while (Pos < BytePos) {
    if (static_cast<unsigned char>(In[Pos]) < 0x80) {
      ++Pos;
      ++Units;
    } else {
      Units += NextCodePoint(In, Pos) >= 0x10000 ? 2 : 1;
    }
  }
  FUnitsByte = Pos;
  FUnitsAt = Units;
  return Units;
}

size_t TFormulaTokenizer::SkipBlanks(size_t Pos) const {
  while (Pos < FInput.size() && IsBlank(FInput[Pos])) ++Pos;
  return Pos;
}

std::string_view TFormulaTokenizer::ReadRun(bool (*IsMember)(char)) {
  size_t Start = FPos;
  while (FPos < FInput.size() && IsMember(FInput[FPos])) ++FPos;
  return std::string_view(FInput).substr(Start, FPos - Start);
}

TFormulaToken TFormulaTokenizer::NextToken() {
  TFormulaToken Token;
  FPos = SkipBlanks(FPos);
  FTokenStart = FPos;
  if (FPos >= FInput.size()) {
    Token.StartIndex = Utf16Offset(FInput.size()) + FEqualsOffset;
    return Token;
  }
  char C = FInput[FPos];
  if (IsDigit(C) || (C == '.' && FPos + 1 < FInput.size() && IsDigit(FInput[FPos + 1])))
    ReadNumber(Token);
  else if (C == '$' || C == '\'' || IsLetter(C) || C == '_')
    ReadWord(Token);
  else if (C == '[')
    ReadTableReference(Token, {}, FPos);
  else
    ReadSymbol(Token);
  int32_t Start = Utf16Offset(FTokenStart);
  Token.StartIndex = Start + FEqualsOffset;
  Token.Length = Utf16Offset(FPos) - Start;
  return Token;
}

void TFormulaTokenizer::ReadNumber(TFormulaToken& Token) {
  std::string_view In = FInput;
  size_t Start = FPos;
  int Dots = 0;
  while (FPos < In.size() && (IsDigit(In[FPos]) || In[FPos] == '.')) Dots += In[FPos++] == '.';
  // An exponent needs at least one digit: 1E5 is a number, 1E a number and a name.
  if (Dots <= 1 && FPos < In.size() && (In[FPos] == 'E' || In[FPos] == 'e')) {
    size_t P = FPos + 1;
    if (P < In.size() && (In[P] == '+' || In[P] == '-')) ++P;
    if (P < In.size() && IsDigit(In[P])) {
      while (P < In.size() && IsDigit(In[P])) ++P;
      FPos = P;
    }
  }
  std::string_view Text = In.substr(Start, FPos - Start);
  Token.Kind = K::ftNumber;
  Token.Text.assign(Text);
  // The literal always uses "."; a text that does not read (1.2.3) is 0.
  double Value = 0.0;
  auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Ec == std::errc() && End == Text.data() + Text.size()) {
    Token.Number = Value;
  } else if (Ec == std::errc::result_out_of_range && End == Text.data() + Text.size() && LiteralOverflows(Text)) {
    Token.Kind = K::ftError;
    Token.ErrorCode = TCellErrorCode::ceNum;
  }
}

void TFormulaTokenizer::ReadString(TFormulaToken& Token) {
  std::string_view In = FInput;
  Token.Kind = K::ftString;
  ++FPos;  // the opening quote
  for (;;) {
    size_t Quote = In.find('"', FPos);
    if (Quote == std::string_view::npos) {  // unterminated: the rest of the text
      Token.Text.append(In.substr(FPos));
      FPos = In.size();
      return;
    }
    Token.Text.append(In.substr(FPos, Quote - FPos));
    if (Quote + 1 < In.size() && In[Quote + 1] == '"') {
      Token.Text.push_back('"');
      FPos = Quote + 2;
    } else {
      FPos = Quote + 1;
      return;
    }
  }
}

bool TFormulaTokenizer::ReadErrorLiteral(TFormulaToken& Token) {
  if (FPos >= FInput.size() || FInput[FPos] != '#') return false;
  const TErrorLiteral* E = MatchErrorLiteral(std::string_view(FInput).substr(FPos));
  if (!E) return false;
  Token = TFormulaToken{};
  Token.Kind = K::ftError;
  Token.Text.assign(E->Text);
  Token.ErrorCode = E->Code;
  FPos += E->Text.size();
  return true;
}

void TFormulaTokenizer::ReadSymbol(TFormulaToken& Token) {
  std::string_view In = FInput;
  char C = In[FPos];
  if (C == '"') return ReadString(Token);
  if (ReadErrorLiteral(Token)) return;
  ++FPos;
  switch (C) {
    case '(': Token.Kind = K::ftLParen; break;
    case ')': Token.Kind = K::ftRParen; break;
    case ',': Token.Kind = K::ftComma; break;
    case ':': Token.Kind = K::ftColon; break;
    case ';': Token.Kind = K::ftSemicolon; break;
    case '{': Token.Kind = K::ftLBrace; break;
    case '}': Token.Kind = K::ftRBrace; break;
    case '+': case '-': case '*': case '/': case '^': case '&': case '@': case '=': case '%':
      Token.Kind = K::ftOperator;
      break;
    case '<':
      Token.Kind = K::ftOperator;
      if (FPos < In.size() && (In[FPos] == '=' || In[FPos] == '>')) {
        Token.Text.assign(In.substr(FPos - 1, 2));
        ++FPos;
        return;
      }
      break;
    case '>':
      Token.Kind = K::ftOperator;
      if (FPos < In.size() && In[FPos] == '=') {
        Token.Text = ">=";
        ++FPos;
        return;
      }
      break;
    default: {
      // Anything else is an error token holding that one character (a whole
      // UTF-8 sequence outside ASCII).
      Token.Kind = K::ftError;
      size_t Start = FPos - 1;
      if (static_cast<unsigned char>(C) >= 0x80) {
        FPos = Start;
        NextCodePoint(In, FPos);
      }
      Token.Text.assign(In.substr(Start, FPos - Start));
      return;
    }
  }
  Token.Text.assign(1, C);
}

const TFormulaTokenizer::TDottedRun& TFormulaTokenizer::ScanDottedRun(size_t Dot) {
  // Every "." inside a run already scanned starts a suffix of that run, which
  // ends in the same place.
  if (FDotted.Start != NoPos && Dot >= FDotted.Start && Dot <= FDotted.End) return FDotted;
  std::string_view In = FInput;
  TDottedRun Run;
  Run.Start = Dot;
  size_t P = Dot;
  while (P < In.size() && In[P] == '.') {
    if (P + 1 < In.size() && (IsLetter(In[P + 1]) || In[P + 1] == '_')) {
      P += 2;
      while (P < In.size() && IsIdentChar(In[P])) ++P;
    } else {
      Run.Bad = true;
      break;
    }
  }
  Run.End = P;
  size_t Q = SkipBlanks(P);
  if (Q < In.size() && In[Q] == '(') Run.Paren = Q;
  FDotted = Run;
  return FDotted;
}

void TFormulaTokenizer::ReadWord(TFormulaToken& Token) {
  std::string_view In = FInput;
  if (In[FPos] == '$' && FPos + 1 < In.size() && In[FPos + 1] == '\'') ++FPos;
  if (In[FPos] == '\'') {
    // A quoted sheet name; "''" stands for one "'".
    std::string Name;
    ++FPos;
    for (;;) {
      size_t Quote = In.find('\'', FPos);
      if (Quote == std::string_view::npos) {
        Name.append(In.substr(FPos));
        FPos = In.size();
        break;
      }
      Name.append(In.substr(FPos, Quote - FPos));
      FPos = Quote + 1;
      if (FPos < In.size() && In[FPos] == '\'') {
        Name.push_back('\'');
        ++FPos;
      } else {
        break;
      }
    }
    if (FPos >= In.size() || (In[FPos] != '!' && In[FPos] != '.')) {
      Token.Kind = K::ftError;
      Token.Text = std::move(Name);
      return;
    }
    ++FPos;
    if (ReadErrorLiteral(Token)) return;  // 'Sheet'!#REF! is #REF!
    return ReadSheetReference(Token, std::move(Name), ReadRun(IsWordChar));
  }

  std::string_view Word = ReadRun(IsWordChar);
  if (FPos < In.size() && In[FPos] == '!') {
    std::string Sheet(WithoutLeadingDollar(Word));
    ++FPos;
    if (ReadErrorLiteral(Token)) return;
    return ReadSheetReference(Token, std::move(Sheet), ReadRun(IsRefChar));
  }
  if (FPos < In.size() && In[FPos] == '.') {
    // A dotted function name such as _xlfn.CONCAT( ...
    size_t Dot = FPos;
    const TDottedRun& Run = ScanDottedRun(Dot);
    if (!Run.Bad && Run.Paren != NoPos) {
      Token.Kind = K::ftFunction;
      Token.Text = AsciiUpper(std::string(Word) + std::string(In.substr(Dot, Run.End - Dot)));
      FPos = Run.Paren;
      return;
    }
    // ... or a sheet separator, as in Data.B4.
    if (Dot + 1 < In.size() && (IsLetter(In[Dot + 1]) || In[Dot + 1] == '$') && !LooksLikeCellRef(Word)) {
      std::string Sheet(WithoutLeadingDollar(Word));
      ++FPos;
      return ReadSheetReference(Token, std::move(Sheet), ReadRun(IsRefChar));
    }
  }
  ReadBareWord(Token, Word);
}

void TFormulaTokenizer::ReadBareWord(TFormulaToken& Token, std::string_view Word) {
  std::string_view In = FInput;
  size_t WordEnd = FPos;
  size_t After = SkipBlanks(WordEnd);
  char Next = After < In.size() ? In[After] : '\0';
  if (Next == '(') {  // a call: blanks and "(" are left for the next tokens
    Token.Kind = K::ftFunction;
    Token.Text = UpperWithoutDollars(Word);
    return;
  }
  if (SameTextAscii(Word, "TRUE") || SameTextAscii(Word, "FALSE")) {
    Token.Kind = K::ftBoolean;
    Token.Text = AsciiUpper(Word);
    Token.Number = Token.Text == "TRUE" ? 1.0 : 0.0;
    return;
  }
  // The second word of a range, after ":" and blanks; empty when none.
  size_t SecondStart = NoPos;
  std::string_view Second;
  if (Next == ':') {
    SecondStart = SkipBlanks(After + 1);
    size_t P = SecondStart;
    while (P < In.size() && IsRefChar(In[P])) ++P;
    Second = In.substr(SecondStart, P - SecondStart);
  }
  if (ReadCellRef(Word, Token.Col, Token.Row)) {
    Token.Kind = K::ftCellRef;
    Token.Text.assign(Word);
    if (!Second.empty() && ReadCellRef(Second, Token.Col2, Token.Row2)) {
      Token.Kind = K::ftRangeRef;
      Token.Text.push_back(':');
      Token.Text.append(Second);
      FPos = SecondStart + Second.size();
    }
    return;
  }
  if (!Second.empty()) {
    int32_t C1 = ColumnLettersValue(Word), C2 = ColumnLettersValue(Second);
    int32_t R1 = RowNumberValue(Word), R2 = RowNumberValue(Second);
    if ((C1 > 0 && C2 > 0) || (R1 > 0 && R2 > 0)) {
      Token.Kind = K::ftRangeRef;
      if (C1 > 0 && C2 > 0) {
        Token.Col = C1, Token.Row = 1, Token.Col2 = C2, Token.Row2 = MaxRows;
      } else {
        Token.Col = 1, Token.Row = R1, Token.Col2 = MaxColumns, Token.Row2 = R2;
      }
      Token.Text.assign(Word);
      Token.Text.push_back(':');
      Token.Text.append(Second);
      FPos = SecondStart + Second.size();
      return;
    }
  }
  if (Next == '[') {
    FPos = After;
    return ReadTableReference(Token, Word, WordEnd);
  }
  // Every other identifier: a defined name, a LET or LAMBDA name, a table name.
  Token.Kind = K::ftFunction;
  Token.Text = AsciiUpper(Word);
}

void TFormulaTokenizer::ReadSheetReference(TFormulaToken& Token, std::string Sheet, std::string_view RefWord) {
  std::string_view In = FInput;
  std::string Text = Sheet + "!" + std::string(RefWord);
  bool Colon = FPos < In.size() && In[FPos] == ':';
  std::string_view Second;
  if (Colon) {
    ++FPos;
    Second = ReadRun(IsRefChar);
  }
  int32_t Col = 0, Row = 0;
  if (ReadCellRef(RefWord, Col, Row)) {
    int32_t Col2 = 0, Row2 = 0;
    if (!Colon) {
      Token.Kind = K::ftSheetRef;
    } else if (ReadCellRef(Second, Col2, Row2)) {
      Token.Kind = K::ftRangeRef;
      Token.Col2 = Col2;
      Token.Row2 = Row2;
      Text.push_back(':');
      Text.append(Second);
    } else {
      Token.Kind = K::ftError;
      Token.Text = std::move(Text);
      return;
    }
    Token.Col = Col;
    Token.Row = Row;
    Token.SheetName = std::move(Sheet);
    Token.Text = std::move(Text);
    return;
  }
  if (Colon) {
    int32_t C1 = ColumnLettersValue(RefWord), C2 = ColumnLettersValue(Second);
    int32_t R1 = RowNumberValue(RefWord), R2 = RowNumberValue(Second);
    if ((C1 > 0 && C2 > 0) || (R1 > 0 && R2 > 0)) {
      Token.Kind = K::ftRangeRef;
      if (C1 > 0 && C2 > 0) {
        Token.Col = C1, Token.Row = 1, Token.Col2 = C2, Token.Row2 = MaxRows;
      } else {
        Token.Col = 1, Token.Row = R1, Token.Col2 = MaxColumns, Token.Row2 = R2;
      }
      Token.SheetName = std::move(Sheet);
      Token.Text = std::move(Text) + ":" + std::string(Second);
      return;
    }
  }
  Token.Kind = K::ftError;
  Token.Text = std::move(Text);
}

void TFormulaTokenizer::ReadTableReference(TFormulaToken& Token, std::string_view TableName, size_t NameEnd) {
  std::string_view In = FInput;
  FPos = SkipBlanks(FPos + 1);  // past "["
  if (FPos < In.size() && In[FPos] == '[') FPos = SkipBlanks(FPos + 1);
  std::string_view Column;
  if (FPos < In.size() && In[FPos] == '\'') {
    size_t Quote = In.find('\'', FPos + 1);
    size_t End = Quote == std::string_view::npos ? In.size() : Quote;
    Column = In.substr(FPos + 1, End - FPos - 1);
    FPos = Quote == std::string_view::npos ? In.size() : Quote + 1;
  } else {
    size_t End = In.find_first_of(",[]", FPos);
    if (End == std::string_view::npos) End = In.size();
    Column = TrimView(In.substr(FPos, End - FPos));
    FPos = End;
  }
  while (FPos < In.size() && In[FPos] == ']') ++FPos;
  if (!Column.empty()) {
    Token.Kind = K::ftTableRef;
    Token.Text.assign(TableName);
    Token.ColumnName.assign(Column);
  } else if (!TableName.empty()) {
    // Table1[] is the bare name Table1; the brackets are read again as tokens.
    Token.Kind = K::ftFunction;
    Token.Text = AsciiUpper(TableName);
    FPos = NameEnd;
  } else {
    Token.Kind = K::ftError;
    Token.Text = "[";
  }
}

std::vector<TFormulaToken> TokenizeFormula(std::string_view Formula) {
  TFormulaTokenizer Tokenizer;
  Tokenizer.SetFormula(Formula);
  std::vector<TFormulaToken> Tokens;
  Tokens.reserve(Formula.size() / 3 + 1);
  for (;;) {
    TFormulaToken Token = Tokenizer.NextToken();
    if (Token.Kind == TFormulaTokenKind::ftEnd) break;
    Tokens.push_back(std::move(Token));
  }
  return Tokens;
}

}  // namespace Tablora
