// The database family: DSUM, DAVERAGE, DCOUNT, DCOUNTA, DGET, DMAX, DMIN,
// DPRODUCT, DSTDEV, DSTDEVP, DVAR and DVARP, each F(database, field,
// criteria). A database is a range whose first row names its fields; a
// criteria range names fields in its first row and holds conditions below:
// the cells of one row must all hold, any row may.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

// The first column (from 0) whose header shows Name, ASCII case ignored; -1
// when none.
int32_t FindDatabaseField(const TFormulaArg& Database, std::string_view Name);
// The column a field argument names: a number counts from 1, a text names a
// header; -1 when it names none.
int32_t ResolveDatabaseField(const TFormulaArg& Database, const TFormulaArg& Field);
// Whether record Row (from 1) satisfies the criteria.
bool DatabaseRowMatches(const TFormulaArg& Database, const TFormulaArg& Criteria, int32_t Row);
// The values of column Field of the matching records, in order; false when
// Field is no column or the database has no records.
bool CollectDatabaseValues(const TFormulaArg& Database, const TFormulaArg& Criteria, int32_t Field,
                           std::vector<TCellValue>& Values);

TCellValue EvalDSum(std::span<const TFormulaArg> Args);
TCellValue EvalDAverage(std::span<const TFormulaArg> Args);
TCellValue EvalDCount(std::span<const TFormulaArg> Args);
TCellValue EvalDCountA(std::span<const TFormulaArg> Args);
TCellValue EvalDGet(std::span<const TFormulaArg> Args);
TCellValue EvalDMax(std::span<const TFormulaArg> Args);
TCellValue EvalDMin(std::span<const TFormulaArg> Args);
TCellValue EvalDProduct(std::span<const TFormulaArg> Args);
TCellValue EvalDStdev(std::span<const TFormulaArg> Args);
TCellValue EvalDStdevP(std::span<const TFormulaArg> Args);
TCellValue EvalDVar(std::span<const TFormulaArg> Args);
TCellValue EvalDVarP(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry DatabaseRows[] = {
    {"DAVERAGE", &WithoutContext<EvalDAverage>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DCOUNT", &WithoutContext<EvalDCount>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DCOUNTA", &WithoutContext<EvalDCountA>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DGET", &WithoutContext<EvalDGet>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DMAX", &WithoutContext<EvalDMax>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DMIN", &WithoutContext<EvalDMin>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DPRODUCT", &WithoutContext<EvalDProduct>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DSTDEV", &WithoutContext<EvalDStdev>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DSTDEVP", &WithoutContext<EvalDStdevP>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DSUM", &WithoutContext<EvalDSum>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DVAR", &WithoutContext<EvalDVar>, 0, TBuiltinKind::bkPlain, Params("rxr")},
    {"DVARP", &WithoutContext<EvalDVarP>, 0, TBuiltinKind::bkPlain, Params("rxr")},
};

}  // namespace Tablora
