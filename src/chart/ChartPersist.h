// The chart's style-sheet colours and fonts, the text of its pane proportions and the security-code
// check of overlay slots: plain functions shared by the chart, its tests, benchmark and fuzz target.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "chart/XChartViewColor.h"
#include "platform/graphics/Color.h"

namespace chart {

using ChartStyleEntry = std::map<std::string, std::string, std::less<>>;

// A colour as the chart stores it: each component times 255 truncated, red in the low byte.
int64_t ChartColorInt(const platform::Color& color);
// The colour a style text names; none for an absent, empty or unreadable text.
std::optional<platform::Color> ChartColorForString(std::string_view text);
// Overrides the record's fields by the style keys that are present and readable; with rise-fall type 1
// the up and down keys swap their fields.
void ApplyChartStyle(XChartViewColor& color, const ChartStyleEntry& style, int64_t riseFallType);

// Rows 0 to 9 of the proportion table, row r giving its first r+2 numbers: 65 numbers joined by ",".
std::string SplitValueText(const float table[12][12]);
// Reads such a text back; anything but exactly 65 readable numbers leaves the table as it is (false).
bool ReadSplitValueText(std::string_view text, float table[12][12]);
// A float printed with 7 significant digits, trailing zeros and a trailing point dropped.
std::string FloatText(float value);

// A security code as overlay formulas and queries may carry it: letters, digits and ".", "_", "-",
// "|" only, 1 to 32 bytes.
bool IsSecurityCode(std::string_view code);
// Every occurrence of `from`, matched ignoring ASCII case, replaced by `to`.
std::string ReplaceAllNoCase(std::string text, std::string_view from, std::string_view to);

}  // namespace chart
