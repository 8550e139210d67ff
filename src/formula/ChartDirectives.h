#pragma once

#include <cstdint>
#include <string>

namespace formula {

struct originalData;

// Chart directives (ScaleX, ScaleY, ChartStyle, TitleBox, StatBox, TOPEDGE, BOTTOMEDGE): option
// lists written Name(argument), found by name in any order, written straight into originalData.

// Theme colours of the floating boxes.
constexpr int64_t kColourViewText = static_cast<int64_t>(0x8000140000000000ull);
constexpr int64_t kColourViewBackground = static_cast<int64_t>(0x8000150000000000ull);
constexpr int64_t kColourViewBorder = static_cast<int64_t>(0x8000160000000000ull);

// Value-axis flags.
constexpr int32_t kScaleMaxPrecision = 8;
constexpr int32_t kScaleTopAlign = 1;
constexpr int32_t kScaleBottomAlign = 2;

// The argument of the option `name`: the first case-insensitive occurrence of the name, then the
// text inside the next "(" up to its matching ")", leading blanks skipped, enclosing single quotes
// removed. Returns the index of that ")"; -1 with an empty result when the option is absent or its
// parenthesis is not closed.
int GetOptionArg(const char* name, const char* text, std::string* result);

int ParseScaleXOptions(const char* text, originalData* data);
int ParseScaleYOptions(const char* text, originalData* data);
int ParseChartStyleOptions(const char* text, originalData* data);
int ParseTitleBoxOptions(const char* text, originalData* data);
// -1 when the chart has no statistics box.
int ParseStatBoxOptions(const char* text, originalData* data);
// TOPEDGE (0x80006008) or BOTTOMEDGE (0x80006009): the value-axis edge.
void SetDisplayEdge(const char* text, originalData* data, int32_t kind);

// COLORRED, COLORff0000[aa], RGB(...), RGBA(...), COLORALPHA(...): the colour, -1 when the text
// is none (only the first `length` characters, at most 47, are read).
int64_t ParseColorLiteral(const char* text, int length);

// Trailing blanks cut, leading blanks removed by moving the text.
void TrimInPlace(char* text);

}  // namespace formula
