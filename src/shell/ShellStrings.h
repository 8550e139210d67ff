// Text helpers the whole terminal shares, beside the splitting and marker helpers of connect/StringZE.h:
// colour texts, trimming, one statement per line, case-blind search, and the key-function record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connect/FoldingQuotes.h"
#include "connect/StringZE.h"

namespace shell {

namespace NSStringZE {

// RRGGBB (shorter texts padded with leading "0") as a colour integer: red in the low byte, alpha 255.
uint32_t strToColor(std::string_view text);
// Without white space and line ends at either end.
std::string trim(std::string_view text);
// One statement per line: blanks and line ends after each ";" dropped, then ";" becomes ";\r\n".
std::string AddBreak(std::string_view text);
// Whether the text holds `part`, ASCII letter case ignored.
bool hasString(std::string_view text, std::string_view part);

}  // namespace NSStringZE

// One key function of the terminal.
struct ZFTKeyFunction {
    std::string shortcut;
    std::string name;
    std::string label;
    bool bfixed = false;
};

}  // namespace shell
