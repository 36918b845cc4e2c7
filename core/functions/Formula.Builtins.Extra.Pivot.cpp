// GETPIVOTDATA, FIELDVALUE and the CUBE functions. Which pivot table is asked
// is decided here: the one at the reference given (on its sheet), else the
// first sheet that has a table holding the address; the pivot engine does the
// lookup itself.
#include "core/functions/Formula.Builtins.Extra.Pivot.Internal.h"

#include <string>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.Internal.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"
#include "core/pivot/Pivot.Olap.h"
#include "core/pivot/Pivot.h"

namespace Tablora {

namespace {

using enum TCellErrorCode;

bool IsRefError(const TCellValue& V) { return V.Kind == TCellValueKind::cvkError && V.ErrorCode == ceRef; }

// The first value of an argument as text; false with the error to return for
// an error value or a lambda.
bool ArgText(const TFormulaArg& Arg, std::string& Text, TCellValue& Error) {
  if (Arg.IsLambda) {
    Error = ErrorValue(ceValue);
    return false;
  }
  const TCellValue& Value = Arg.First();
  if (Value.Kind == TCellValueKind::cvkError) {
    Error = Value;
    return false;
  }
  Text = ValueText(Value);
  return true;
}

// True, with the error, when an argument is an error value or a lambda
// (#VALUE!).
bool FirstArgError(std::span<const TFormulaArg> Args, TCellValue& Error) {
  std::string Unused;
  for (const TFormulaArg& Arg : Args)
    if (!ArgText(Arg, Unused, Error)) return true;
  return false;
}

// The connection the CUBE functions ask; null when the workbook has none.
TOlapConnection* CubeConnection(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  if (!Context.Workbook) return nullptr;
  const TOlapConnectionList& Connections = Context.Workbook->Connections();
  if (Connections.Count() == 0) return nullptr;
  std::string Id;
  TCellValue Unused;
  if (!Args.empty()) ArgText(Args[0], Id, Unused);
  if (TOlapConnection* Found = Connections.FindById(Id)) return Found;
  return Connections.GetItem(0);
}

}  // namespace

TCellValue EvalGetPivotData(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  if (Args.size() < 2) return ErrorValue(ceValue);
  TCellValue Error;
  std::string DataField;
  if (!ArgText(Args[0], DataField, Error)) return Error;

  TWorkbook* Book = Context.Workbook;
  TWorksheet* Sheet = Context.Sheet;
  TCellAddress Address{Context.EvalCol, Context.EvalRow};
  const TFormulaArg& PivotRef = Args[1];
  if (PivotRef.IsLambda) return ErrorValue(ceValue);
  if (PivotRef.HasOrigin) {
    // A reference names its cell, whatever the cell holds.
    Address = TCellAddress{PivotRef.OriginCol, PivotRef.OriginRow};
    if (Book && PivotRef.OriginSheetIndex >= 0 && PivotRef.OriginSheetIndex < Book->SheetCount())
      Sheet = Book->GetSheet(PivotRef.OriginSheetIndex);
  } else {
    const TCellValue& Value = PivotRef.First();
    if (Value.Kind == TCellValueKind::cvkError) return Value;
    // A cell written as text; anything else (a sheet name too) names no cell.
    if (Value.Kind == TCellValueKind::cvkText && !TryReadPlainA1(Value.Text, Address)) Address = TCellAddress{};
  }

  // Field/item pairs; an argument without a partner is ignored.
  std::vector<std::string> Pairs;
  for (size_t I = 2; I + 1 < Args.size(); I += 2) {
    std::string Field, Item;
    if (!ArgText(Args[I], Field, Error) || !ArgText(Args[I + 1], Item, Error)) return Error;
    Pairs.push_back(std::move(Field));
    Pairs.push_back(std::move(Item));
  }

  TCellValue Result = TPivotEngine::GetPivotData(Book, Sheet, DataField, Address, Pairs);
  if (!IsRefError(Result) || !Book) return Result;
  // Another sheet whose table holds the address; the sheet asked already
  // would answer the same.
  for (int32_t I = 0; I < Book->SheetCount(); ++I) {
    TWorksheet* Other = Book->GetSheet(I);
    if (!Other || Other == Sheet || !Other->PivotTables().FindContaining(Address.Col, Address.Row)) continue;
    Result = TPivotEngine::GetPivotData(Book, Other, DataField, Address, Pairs);
    if (!IsRefError(Result)) return Result;
  }
  return Result;
}

TCellValue EvalFieldValue(std::span<const TFormulaArg> Args) {
  if (Args.empty()) return ErrorValue(ceValue);
  if (Args[0].IsLambda) return ErrorValue(ceValue);
  return Args[0].First();
}

TCellValue EvalCubeValue(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  TCellValue Error;
  if (FirstArgError(Args, Error)) return Error;
  TOlapConnection* Connection = CubeConnection(Args, Context);
  if (!Connection || Args.size() < 2) return ErrorValue(ceNA);
  std::vector<std::string> Members;
  Members.reserve(Args.size() - 1);
  for (size_t I = 1; I < Args.size(); ++I) Members.push_back(Connection->ResolveMember(ValueText(Args[I].First())));
  return Connection->EvaluateCubeValue(Members);
}

TCellValue EvalCubeMember(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  TCellValue Error;
  if (FirstArgError(Args, Error)) return Error;
  TOlapConnection* Connection = CubeConnection(Args, Context);
  if (!Connection || Args.empty()) return ErrorValue(ceNA);
  if (Args.size() == 1) return TCellValue::FromText(ValueText(Args[0].First()));
  return TCellValue::FromText(Connection->ResolveMember(ValueText(Args.back().First())));
}

TCellValue EvalCubeSetCount(std::span<const TFormulaArg> Args, const TFormulaContext& Context) {
  TCellValue Error;
  if (FirstArgError(Args, Error)) return Error;
  TOlapConnection* Connection = CubeConnection(Args, Context);
  if (!Connection) return ErrorValue(ceNA);
  if (Args.size() < 2) return TCellValue::FromNumber(1);
  return TCellValue::FromNumber(Connection->MockMemberCount(ValueText(Args[1].First())));
}

}  // namespace Tablora
