// The argument record, the coercions and error-propagating readers every
// function shares, function-name normalisation, the spill list, and the
// dispatch table of the core built-ins. The functions themselves live in the
// family units (Formula.Builtins.<Family>.cpp).
#include "core/formula/Formula.Builtins.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/formula/Formula.Builtins.Internal.h"
#include "core/platform/Platform.FormatSettings.h"
#include "core/platform/Platform.Math.h"
#include "core/platform/Platform.NumberText.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

const TCellValue& EmptyCellValue() {
  static const TCellValue Value;
  return Value;
}

const TCellValue& RefErrorValue() {
  static const TCellValue Value = TCellValue::FromError(TCellErrorCode::ceRef);
  return Value;
}

// --- Dispatch table --------------------------------------------------------------------------------

// Sorted by name; the hash slots below are derived from it at compile time.
constexpr TBuiltinEntry Builtins[] = {
    {"ABS", &WithoutContext<EvalAbs>, 0},
    {"AND", &WithoutContext<EvalAnd>, 0},
    {"AVERAGE", &WithoutContext<EvalAverage>, 0},
    {"AVERAGEIF", &WithoutContext<EvalAverageIf>, 0},
    {"CEILING", &WithoutContext<EvalCeiling>, 0},
    {"CHAR", &WithoutContext<EvalChar>, 0},
    {"CHOOSE", &WithoutContext<EvalChoose>, 0},
    {"CLEAN", &WithoutContext<EvalClean>, 0},
    {"CODE", &WithoutContext<EvalCode>, 0},
    {"COLUMN", &EvalColumn, 0},
    {"COLUMNS", &WithoutContext<EvalColumns>, 0},
    {"CONCAT", &WithoutContext<EvalConcat>, 0},
    {"CONCATENATE", &WithoutContext<EvalConcat>, 0},
    {"COUNT", &WithoutContext<EvalCount>, 0},
    {"COUNTA", &WithoutContext<EvalCountA>, 0},
    {"COUNTBLANK", &WithoutContext<EvalCountBlank>, 0},
    {"COUNTIF", &WithoutContext<EvalCountIf>, 0},
    {"COUNTIFS", &WithoutContext<EvalCountIfs>, 0},
    {"DATE", &WithoutContext<EvalDate>, 0},
    {"DATEVALUE", &WithoutContext<EvalDateValue>, 0},
    {"DAY", &WithoutContext<EvalDay>, 0},
    {"EDATE", &WithoutContext<EvalEDate>, 0},
    {"EOMONTH", &WithoutContext<EvalEoMonth>, 0},
    {"EXACT", &WithoutContext<EvalExact>, 0},
    {"EXP", &WithoutContext<EvalExp>, 0},
    {"FALSE", &WithoutContext<EvalFalse>, 0},
    {"FIND", &WithoutContext<EvalFind>, 0},
    {"FLOOR", &WithoutContext<EvalFloor>, 0},
    {"FV", &WithoutContext<EvalFv>, 0},
    {"HLOOKUP", &WithoutContext<EvalHLookup>, 0},
    {"HOUR", &WithoutContext<EvalHour>, 0},
    {"IF", &WithoutContext<EvalIf>, 0},
    {"IFERROR", &WithoutContext<EvalIfError>, 0},
    {"IFNA", &WithoutContext<EvalIfNa>, 0},
    {"IFS", &WithoutContext<EvalIfs>, 0},
    {"INDEX", &WithoutContext<EvalIndex>, 0},
    {"INT", &WithoutContext<EvalInt>, 0},
    {"IRR", &WithoutContext<EvalIrr>, 0},
    {"ISBLANK", &WithoutContext<EvalIsBlank>, 0},
    {"ISERR", &WithoutContext<EvalIsErr>, 0},
    {"ISERROR", &WithoutContext<EvalIsError>, 0},
    {"ISEVEN", &WithoutContext<EvalIsEven>, 0},
    {"ISLOGICAL", &WithoutContext<EvalIsLogical>, 0},
    {"ISNA", &WithoutContext<EvalIsNa>, 0},
    {"ISNONTEXT", &WithoutContext<EvalIsNonText>, 0},
    {"ISNUMBER", &WithoutContext<EvalIsNumber>, 0},
    {"ISODD", &WithoutContext<EvalIsOdd>, 0},
    {"ISTEXT", &WithoutContext<EvalIsText>, 0},
    {"LEFT", &WithoutContext<EvalLeft>, 0},
    {"LEN", &WithoutContext<EvalLen>, 0},
    {"LN", &WithoutContext<EvalLn>, 0},
    {"LOG", &WithoutContext<EvalLog>, 0},
    {"LOG10", &WithoutContext<EvalLog10>, 0},
    {"LOWER", &WithoutContext<EvalLower>, 0},
    {"MATCH", &WithoutContext<EvalMatch>, 0},
    {"MAX", &WithoutContext<EvalMax>, 0},
    {"MID", &WithoutContext<EvalMid>, 0},
    {"MIN", &WithoutContext<EvalMin>, 0},
    {"MINUTE", &WithoutContext<EvalMinute>, 0},
    {"MOD", &WithoutContext<EvalMod>, 0},
    {"MONTH", &WithoutContext<EvalMonth>, 0},
    {"N", &WithoutContext<EvalN>, 0},
    {"NA", &WithoutContext<EvalNa>, 0},
    {"NOT", &WithoutContext<EvalNot>, 0},
    {"NOW", &WithoutContext<EvalNow>, bfVolatile},
    {"NPER", &WithoutContext<EvalNPer>, 0},
    {"NPV", &WithoutContext<EvalNpv>, 0},
    {"OR", &WithoutContext<EvalOr>, 0},
    {"PI", &WithoutContext<EvalPi>, 0},
    {"PMT", &WithoutContext<EvalPmt>, 0},
    {"POWER", &WithoutContext<EvalPower>, 0},
    {"PRODUCT", &WithoutContext<EvalProduct>, 0},
    {"PROPER", &WithoutContext<EvalProper>, 0},
    {"PV", &WithoutContext<EvalPv>, 0},
    {"RAND", &WithoutContext<EvalRand>, bfVolatile},
    {"RANDBETWEEN", &WithoutContext<EvalRandBetween>, bfVolatile},
    {"RANK", &WithoutContext<EvalRank>, 0},
    {"RANK.EQ", &WithoutContext<EvalRank>, 0},
    {"RATE", &WithoutContext<EvalRate>, 0},
    {"REPLACE", &WithoutContext<EvalReplace>, 0},
    {"REPT", &WithoutContext<EvalRept>, 0},
    {"RIGHT", &WithoutContext<EvalRight>, 0},
    {"ROUND", &WithoutContext<EvalRound>, 0},
    {"ROUNDDOWN", &WithoutContext<EvalRoundDown>, 0},
    {"ROUNDUP", &WithoutContext<EvalRoundUp>, 0},
    {"ROW", &EvalRow, 0},
    {"ROWS", &WithoutContext<EvalRows>, 0},
    {"SEARCH", &WithoutContext<EvalSearch>, 0},
    {"SECOND", &WithoutContext<EvalSecond>, 0},
    {"SIGN", &WithoutContext<EvalSign>, 0},
    {"SINGLE", &EvalSingle, 0},
    {"SQRT", &WithoutContext<EvalSqrt>, 0},
    {"SUBSTITUTE", &WithoutContext<EvalSubstitute>, 0},
    {"SUBTOTAL", &EvalSubtotal, 0},
    {"SUM", &WithoutContext<EvalSum>, 0},
    {"SUMIF", &WithoutContext<EvalSumIf>, 0},
    {"SUMIFS", &WithoutContext<EvalSumIfs>, 0},
    {"SUMPRODUCT", &WithoutContext<EvalSumProduct>, 0},
    {"SWITCH", &WithoutContext<EvalSwitch>, 0},
    {"TEXT", &WithoutContext<EvalText>, 0},
    {"TEXTJOIN", &WithoutContext<EvalTextJoin>, 0},
    {"TIME", &WithoutContext<EvalTime>, 0},
    {"TODAY", &WithoutContext<EvalToday>, bfVolatile},
    {"TRIM", &WithoutContext<EvalTrim>, 0},
    {"TRUE", &WithoutContext<EvalTrue>, 0},
    {"TRUNC", &WithoutContext<EvalTrunc>, 0},
    {"TYPE", &WithoutContext<EvalType>, 0},
    {"UPPER", &WithoutContext<EvalUpper>, 0},
    {"VALUE", &WithoutContext<EvalValue>, 0},
    {"VLOOKUP", &WithoutContext<EvalVLookup>, 0},
    {"WEEKDAY", &WithoutContext<EvalWeekday>, 0},
    {"XLOOKUP", &WithoutContext<EvalXLookup>, 0},
    {"XOR", &WithoutContext<EvalXor>, 0},
    {"YEAR", &WithoutContext<EvalYear>, 0},
};

constexpr bool IsSortedAndUnique(const auto& Names) {
  for (size_t I = 1; I < std::size(Names); ++I)
    if (!(Names[I - 1].Name < Names[I].Name)) return false;
  return true;
}
static_assert(IsSortedAndUnique(Builtins), "the built-in table must be sorted by name without duplicates");

constexpr uint32_t NameHash(std::string_view Name) {
  uint32_t H = 2166136261u;  // FNV-1a
  for (char C : Name) {
    H ^= static_cast<uint8_t>(C);
    H *= 16777619u;
  }
  return H;
}

// Open addressing at a load factor of at most one half: a probe ends at the
// first empty slot after one or two comparisons on average.
constexpr size_t SlotCount = std::bit_ceil(std::size(Builtins) * 2);
using TSlots = std::array<int16_t, SlotCount>;
static_assert(std::size(Builtins) < 32768);

constexpr TSlots BuildSlots() {
  TSlots Slots{};
  for (auto& S : Slots) S = -1;
  for (size_t I = 0; I < std::size(Builtins); ++I) {
    size_t Slot = NameHash(Builtins[I].Name) & (SlotCount - 1);
    while (Slots[Slot] >= 0) Slot = (Slot + 1) & (SlotCount - 1);
    Slots[Slot] = static_cast<int16_t>(I);
  }
  return Slots;
}
constexpr TSlots BuiltinSlots = BuildSlots();

const TBuiltinEntry* FindBuiltin(std::string_view CanonicalName) {
  size_t Slot = NameHash(CanonicalName) & (SlotCount - 1);
  while (BuiltinSlots[Slot] >= 0) {
    const TBuiltinEntry& Entry = Builtins[BuiltinSlots[Slot]];
    if (Entry.Name == CanonicalName) return &Entry;
    Slot = (Slot + 1) & (SlotCount - 1);
  }
  return nullptr;
}

// Functions whose result spills, sorted by name.
constexpr std::string_view SpillFunctions[] = {
    "ARRAY_CONSTRAIN", "CHOOSECOLS",    "CHOOSEROWS", "DROP",         "EXPAND",     "FILTER",
    "FILTERXML",       "GOOGLEFINANCE", "GROUPBY",    "HSTACK",       "IMPORTDATA", "IMPORTFEED",
    "IMPORTHTML",      "IMPORTRANGE",   "IMPORTXML",  "PIVOTBY",      "QUERY",      "RANDARRAY",
    "SEQUENCE",        "SORT",          "SORTBY",     "STOCKHISTORY", "TAKE",       "TOCOL",
    "TOROW",           "TRANSPOSE",     "UNIQUE",     "VSTACK",       "WRAPCOLS",   "WRAPROWS",
};
static_assert(std::size(SpillFunctions) == 30);
static_assert(std::is_sorted(std::begin(SpillFunctions), std::end(SpillFunctions)) &&
              std::adjacent_find(std::begin(SpillFunctions), std::end(SpillFunctions)) ==
                  std::end(SpillFunctions));

}  // namespace

// --- TFormulaCells, TFormulaArg ---------------------------------------------------------------------

TFormulaCells::TFormulaCells(std::vector<TCellValue> Values) {
  if (!Values.empty()) FValues = std::make_shared<const std::vector<TCellValue>>(std::move(Values));
}

TFormulaArg TFormulaArg::FromScalar(TCellValue Value) {
  TFormulaArg Arg;
  Arg.Scalar = std::move(Value);
  return Arg;
}

TFormulaArg TFormulaArg::FromRange(TFormulaCells Cells, int32_t Rows, int32_t Cols) {
  TFormulaArg Arg;
  Arg.IsRange = true;
  Arg.Cells = std::move(Cells);
  Arg.RowCount = Rows;
  Arg.ColCount = Cols;
  return Arg;
}

TFormulaArg TFormulaArg::FromLambda(std::shared_ptr<ILambdaClosure> Closure) {
  TFormulaArg Arg;
  Arg.IsLambda = true;
  Arg.Lambda = std::move(Closure);
  return Arg;
}

const TCellValue& TFormulaArg::First() const {
  if (!IsRange) return IsLambda ? EmptyCellValue() : Scalar;
  return Cells.empty() ? EmptyCellValue() : Cells[0];
}

const TCellValue& TFormulaArg::CellAt(int32_t Row, int32_t Col) const {
  if (!IsRange) return Scalar;
  if (Row < 0 || Row >= RowCount || Col < 0 || Col >= ColCount) return RefErrorValue();
  size_t Index = static_cast<size_t>(Row) * static_cast<size_t>(ColCount) + static_cast<size_t>(Col);
  return Index < Cells.size() ? Cells[Index] : RefErrorValue();
}

TFormulaArg AsRangeArg(const TFormulaArg& Arg) {
  if (Arg.IsRange) return Arg;
  return TFormulaArg::FromRange(TFormulaCells({Arg.IsLambda ? TCellValue() : Arg.Scalar}), 1, 1);
}

// --- Names -----------------------------------------------------------------------------------------

std::string CanonicalFunctionName(std::string_view Name) {
  std::string_view Trimmed = TrimView(Name);
  std::string Result;
  Result.reserve(Trimmed.size());
  for (char C : Trimmed) {
    if (C == '$') continue;
    Result.push_back(C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C);
  }
  for (std::string_view Prefix : {"_XLFN._XLWS.", "_XLFN.", "_XLPM.", "COM.MICROSOFT."}) {
    if (Result.starts_with(Prefix)) {
      Result.erase(0, Prefix.size());
      break;
    }
  }
  return Result;
}

bool IsDynamicArraySpillFunction(std::string_view Name) {
  std::string Canonical = CanonicalFunctionName(Name);
  return std::binary_search(std::begin(SpillFunctions), std::end(SpillFunctions),
                            std::string_view(Canonical));
}

bool IsDynamicArraySpillFormulaText(std::string_view Formula) {
  std::string_view T = TrimView(Formula);
  while (!T.empty() && (T.front() == '=' || T.front() == '+' || T.front() == '@')) T.remove_prefix(1);
  size_t Paren = T.find('(');
  if (Paren != std::string_view::npos) T = T.substr(0, Paren);
  // Upper-casing and trimming happen in CanonicalFunctionName.
  return IsDynamicArraySpillFunction(T);
}

// --- Coercions -------------------------------------------------------------------------------------

bool ValueToNumber(const TCellValue& Value, double& Number) {
  switch (Value.Kind) {
    case TCellValueKind::cvkEmpty:
      Number = 0.0;
      return true;
    case TCellValueKind::cvkNumber:
      Number = Value.Number;
      return true;
    case TCellValueKind::cvkBoolean:
      Number = Value.BooleanValue ? 1.0 : 0.0;
      return true;
    case TCellValueKind::cvkText:
      if (TryParseNumberText(Value.Text, Number)) return true;
      Number = 0.0;
      return false;
    case TCellValueKind::cvkError:
    case TCellValueKind::cvkFormula:
      Number = 0.0;
      return false;
  }
  Number = 0.0;
  return false;
}

bool ValueToBoolean(const TCellValue& Value) {
  // One truth rule for every function: what ReadBoolean reads, a value it
  // refuses being false.
  return ReadBoolean(Value).Value;
}

bool ArgToNumber(const TFormulaArg& Arg, double& Number) {
  return ValueToNumber(Arg.First(), Number);
}

std::vector<TCellValue> FlattenArgs(std::span<const TFormulaArg> Args) {
  size_t Total = 0;
  for (const TFormulaArg& Arg : Args) Total += Arg.IsRange ? Arg.Cells.size() : 1;
  std::vector<TCellValue> Values;
  Values.reserve(Total);
  for (const TFormulaArg& Arg : Args) {
    if (Arg.IsRange)
      Values.insert(Values.end(), Arg.Cells.begin(), Arg.Cells.end());
    else
      Values.push_back(Arg.IsLambda ? TCellValue() : Arg.Scalar);
  }
  return Values;
}

// --- Readers ---------------------------------------------------------------------------------------

TNumberRead ReadNumber(const TCellValue& Value) {
  TNumberRead R;
  if (Value.Kind == TCellValueKind::cvkError)
    R.Error = Value.ErrorCode;
  else if (!ValueToNumber(Value, R.Value))
    R.Error = TCellErrorCode::ceValue;
  return R;
}

TNumberRead ReadNumber(const TFormulaArg& Arg) {
  if (Arg.IsLambda) return TNumberRead{0.0, TCellErrorCode::ceValue};
  return ReadNumber(Arg.First());
}

TIntegerRead ReadInteger(const TFormulaArg& Arg) {
  TNumberRead N = ReadNumber(Arg);
  if (!N.Ok()) return TIntegerRead{0, N.Error};
  if (std::isnan(N.Value)) return TIntegerRead{0, TCellErrorCode::ceNum};
  return TIntegerRead{TruncToInt64Clamped(N.Value), TCellErrorCode::ceNone};
}

TBooleanRead ReadBoolean(const TCellValue& Value) {
  switch (Value.Kind) {
    case TCellValueKind::cvkEmpty:
      return {false, TCellErrorCode::ceNone};
    case TCellValueKind::cvkNumber:
      return {Value.Number != 0.0, TCellErrorCode::ceNone};
    case TCellValueKind::cvkBoolean:
      return {Value.BooleanValue, TCellErrorCode::ceNone};
    case TCellValueKind::cvkError:
      return {false, Value.ErrorCode};
    case TCellValueKind::cvkText:
      if (SameTextAscii(TrimView(Value.Text), "TRUE")) return {true, TCellErrorCode::ceNone};
      if (SameTextAscii(TrimView(Value.Text), "FALSE")) return {false, TCellErrorCode::ceNone};
      return {false, TCellErrorCode::ceValue};
    case TCellValueKind::cvkFormula:
      break;
  }
  return {false, TCellErrorCode::ceValue};
}

TBooleanRead ReadBoolean(const TFormulaArg& Arg) {
  if (Arg.IsLambda) return TBooleanRead{false, TCellErrorCode::ceValue};
  return ReadBoolean(Arg.First());
}

// --- Dispatch --------------------------------------------------------------------------------------

std::span<const TBuiltinEntry> BuiltinTable() {
  return Builtins;
}

TCellValue EvaluateFunction(std::string_view Name, std::span<const TFormulaArg> Args,
                            const TFormulaContext& Context) {
  const TBuiltinEntry* Entry = FindBuiltin(CanonicalFunctionName(Name));
  if (!Entry) return ErrorValue(TCellErrorCode::ceName);
  return Entry->Fn(Args, Context);
}

}  // namespace Tablora
