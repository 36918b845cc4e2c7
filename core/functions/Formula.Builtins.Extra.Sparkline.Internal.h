// SPARKLINE(data, [options]): a small chart stored in the cell that holds the
// formula (TCell::Sparkline), painted by the grid; the formula shows nothing.
// Options are a two-column block of names and values (charttype, max,
// color1) or a flat list name, value, name, value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/formula/Formula.Builtins.Internal.h"

namespace Tablora {

// The value of the option Name (lower case) in Options; false, with Value
// empty, when Options is no block or does not name it.
bool FindSparklineOption(const TFormulaArg& Options, std::string_view Name, TCellValue& Value);
// "#RRGGBB" or "#RGB" (the "#" optional, blanks around allowed) as a canvas
// colour, red in the low byte; the default 6108699 (#1B365D) for any other text.
uint32_t ParseSparklineColor(std::string_view Text);
// Stores the chart into the evaluating cell and gives an empty value; data
// without a number stores nothing.
TCellValue EvalSparkline(std::span<const TFormulaArg> Args, const TFormulaContext& Context);

inline constexpr TBuiltinEntry SparklineRows[] = {
    {"SPARKLINE", &EvalSparkline, 0, TBuiltinKind::bkPlain, Params("xx?")},
};

}  // namespace Tablora
