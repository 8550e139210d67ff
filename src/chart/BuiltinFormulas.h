#pragma once

#include <string_view>

namespace chart {

// The formula of a pane made by name ("main", "VOL", "KDJ", "MACD", "SAR", any letter case); null for
// any other name.
const char* BuiltinFormula(std::string_view name);
const char* BuiltinStatBoxFormula();

}  // namespace chart
