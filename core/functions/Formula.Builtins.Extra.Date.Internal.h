// The date family of the function library: day counts, working days, week
// numbers and year fractions, and the day-count routines finance shares.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

// The 30/360 day count between two serials (whole days): the US (NASD)
// method, or the European one with European.
int64_t Days360(double Start, double End, bool European);

// The fraction of a year between two serials in a day-count basis: 0 US
// 30/360, 1 actual/actual, 2 actual/360, 3 actual/365, 4 European 30/360.
// The order of the dates does not matter. False for another basis or a date
// outside the calendar.
bool YearFracBasis(double Start, double End, int64_t Basis, double& Fraction);

// The weekend as seven bits, bit 0 Monday .. bit 6 Sunday.
using TWeekendMask = uint8_t;
// From a weekend code (1-7 pairs, 11-17 single days) or a seven-character
// mask of 0 and 1 from Monday; the error of an unknown code (#NUM!) or a
// malformed mask (#VALUE!) otherwise.
bool ReadWeekend(const TCellValue& Value, TWeekendMask& Mask, TCellErrorCode& Error);
bool IsWeekendDay(int64_t Day, TWeekendMask Mask);

// Working days from Start to End, both included, without the holidays (whole
// days, sorted, without repeats); negative when End is before Start.
int64_t CountWorkdays(int64_t Start, int64_t End, TWeekendMask Mask, const std::vector<int64_t>& Holidays);
// The day Days working days after Start (before it for negative Days); Start
// itself for 0. False when no day of the week is a working day.
bool AddWorkdays(int64_t Start, int64_t Days, TWeekendMask Mask, const std::vector<int64_t>& Holidays,
                 int64_t& Result);

TCellValue EvalDays(std::span<const TFormulaArg> Args);
TCellValue EvalDays360(std::span<const TFormulaArg> Args);
TCellValue EvalNetworkDays(std::span<const TFormulaArg> Args);
TCellValue EvalNetworkDaysIntl(std::span<const TFormulaArg> Args);
TCellValue EvalWorkday(std::span<const TFormulaArg> Args);
TCellValue EvalWorkdayIntl(std::span<const TFormulaArg> Args);
TCellValue EvalWeekNum(std::span<const TFormulaArg> Args);
TCellValue EvalIsoWeekNum(std::span<const TFormulaArg> Args);
TCellValue EvalYearFrac(std::span<const TFormulaArg> Args);
TCellValue EvalTimeValue(std::span<const TFormulaArg> Args);
TCellValue EvalDateDif(std::span<const TFormulaArg> Args);

inline constexpr TBuiltinEntry DateRows[] = {
    {"DAYS", &WithoutContext<EvalDays>, 0, TBuiltinKind::bkPlain, Params("vv")},
    {"DAYS360", &WithoutContext<EvalDays360>, 0, TBuiltinKind::bkPlain, Params("vvv?[FALSE]")},
    {"NETWORKDAYS", &WithoutContext<EvalNetworkDays>, 0, TBuiltinKind::bkPlain, Params("vva?")},
    {"NETWORKDAYS.INTL", &WithoutContext<EvalNetworkDaysIntl>, 0, TBuiltinKind::bkPlain, Params("vvv?[1]a")},
    {"WORKDAY", &WithoutContext<EvalWorkday>, 0, TBuiltinKind::bkPlain, Params("vva?")},
    {"WORKDAY.INTL", &WithoutContext<EvalWorkdayIntl>, 0, TBuiltinKind::bkPlain, Params("vvv?[1]a")},
    {"WEEKNUM", &WithoutContext<EvalWeekNum>, 0, TBuiltinKind::bkPlain, Params("vv?[1]")},
    {"ISOWEEKNUM", &WithoutContext<EvalIsoWeekNum>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"YEARFRAC", &WithoutContext<EvalYearFrac>, 0, TBuiltinKind::bkPlain, Params("vvv?[0]")},
    {"TIMEVALUE", &WithoutContext<EvalTimeValue>, 0, TBuiltinKind::bkPlain, Params("v")},
    {"DATEDIF", &WithoutContext<EvalDateDif>, 0, TBuiltinKind::bkPlain, Params("vvv")},
};

}  // namespace Tablora
