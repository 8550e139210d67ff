/*
 * Fills the colour fields of a record from two constant tables and keeps one process-wide record
 * as the source for others. SetChartColorScheme rewrites that shared record in place, which leaves
 * separately held records as they were. Each of those picks up the new colours through
 * TakeDefaultChartColours, so the scheme has to be set first. CopyFixedText is independent of the
 * colours and works on any char field.
 */
#include "chart/XChartViewColor.h"

#include <cstring>

namespace chart {

namespace {

// Rows of the scheme table: light (schemes 0 and 10), dark blue (2), dark (the others).
struct SchemeRow {
    // A pointer to member lets one loop write every listed field; a colour field without a row in
    // kRows would keep its old value when the scheme changes.
    int64_t XChartViewColor::*field;
    // Unsigned, so widening to the int64_t field adds zero bits: 0xFFFFFFFF is stored as
    // 4294967295, not -1.
    uint32_t light, blue, dark;
};

const SchemeRow kRows[] = {
    {&XChartViewColor::scaleBackground, 0xFFFFFFFF, 0xFF000000, 0xFF000000},
    {&XChartViewColor::scaleValueColor, 0xFF000000, 0xFF808080, 0xFF808080},
    {&XChartViewColor::scaleValueUpColor, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF},
    {&XChartViewColor::scaleValueDownColor, 0xFF00AA00, 0xFF00FF00, 0xFF00FF00},
    {&XChartViewColor::scaleTimeColor1, 0xFF000000, 0xFFA0A0A0, 0xFFA0A0A0},
    {&XChartViewColor::scaleTimeColor2, 0xFFFF0000, 0xFF00F0F0, 0xFF00F0F0},
    {&XChartViewColor::graphBackground, 0xFFFFFFFF, 0xFF000000, 0xFF000000},
    {&XChartViewColor::graphBorderColor, 0xFFA0A0A0, 0xFF000066, 0xFF666666},
    {&XChartViewColor::borderColor, 0xFFAAAAAA, 0xFF000066, 0xFF808080},
    {&XChartViewColor::scaleLineColor, 0xFFA0A0A0, 0xFF000066, 0xFF444444},
    {&XChartViewColor::scaleLineColor1, 0xFFB0B0B0, 0xFF000066, 0xFF666666},
    {&XChartViewColor::scaleCrossXColor, 0xFFFFF8F8, 0xFF222222, 0xFF111111},
    {&XChartViewColor::scaleCrossYColor, 0xFFFFF8F8, 0xFF222222, 0xFF111111},
    {&XChartViewColor::scaleColor, 0xFF888888, 0xFF000066, 0xFF666666},
    {&XChartViewColor::cursorLineColor, 0xFF0000FF, 0xFF0000AA, 0xFF0000EE},
    {&XChartViewColor::cursorForeground, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {&XChartViewColor::cursorBackground, 0xFF888888, 0xFF666666, 0xFF666666},
    {&XChartViewColor::cursorValueIndicatorColor, 0xAA0000FF, 0xFF00FFFF, 0xAAAAAAAA},
    {&XChartViewColor::baseIndicatorColor, 0xFFFF0000, 0xFF00FFFF, 0xFF00FFFF},
    {&XChartViewColor::baseIndicatorFillColor, 0xFFFFFFFF, 0xFF000000, 0xFF000000},
    {&XChartViewColor::viewForeground, 0xFF000000, 0xFFAAAAAA, 0xFFAAAAAA},
    {&XChartViewColor::viewBackground, 0xD0FFFFFF, 0xEE303030, 0xEE303030},
    {&XChartViewColor::viewBorderColor, 0xFF666666, 0xFFCCCCCC, 0xFF666666},
    {&XChartViewColor::titleBackground, 0xFFFFFFFF, 0xFF000000, 0xFF000000},
    {&XChartViewColor::titleForeground, 0xFF333333, 0xFF999999, 0xFF999999},
    {&XChartViewColor::colorName, 0xFF000000, 0xFF808080, 0xFF808080},
    {&XChartViewColor::colorText, 0xFF000000, 0xFF808080, 0xFF808080},
    {&XChartViewColor::colorShine, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF},
    {&XChartViewColor::colorShade, 0xFF008800, 0xFFFFFF00, 0xFFFFFF00},
    {&XChartViewColor::colorUp, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF},
    {&XChartViewColor::colorDown, 0xFF008800, 0xFF00FF00, 0xFF00FF00},
    {&XChartViewColor::colorHold, 0xFF666666, 0xFFEEEEEE, 0xFFEEEEEE},
};

// The first index is the slot in lineColor, the second the scheme column in the order light, blue,
// dark. Slot 2 is 0xFFFF0000 (opaque blue) in light and 0xFF00FFFF (opaque yellow) in the other
// two.
const uint32_t kLineColors[12][3] = {
    {0xFF0000FF, 0xFF0000FF, 0xFF0000FF}, {0xFF008800, 0xFF00FF00, 0xFF00FF00},
    {0xFFFF0000, 0xFF00FFFF, 0xFF00FFFF}, {0xFFF740EB, 0xFFFF00FF, 0xFFF640EA},
    {0xFF000000, 0xFFFFFF00, 0xFFFFFFFF}, {0xFF3054DF, 0xFFFFFFFF, 0xFF76CDF9},
    {0xFF7B1B74, 0xFF3385F1, 0xFFFFFF00}, {0xFF666666, 0xFFFACBCB, 0xFFFACBCB},
    {0xFFF66B61, 0xFFCCCCCC, 0xFFD7BF98}, {0xFF267F81, 0xFF76CDF9, 0xFFF670BE},
    {0xFF7F7E33, 0xFFF66B61, 0xFFED6F5E}, {0xFF997B63, 0xFF6B70EF, 0xFFCFFB8E},
};

void FillScheme(XChartViewColor& c, uint64_t scheme) {
    const int column = (scheme == 0 || scheme == 10) ? 0 : scheme == 2 ? 1 : 2;
    for (const SchemeRow& row : kRows) {
        // The order here must match the column numbers chosen above and the column order of
        // kLineColors.
        const uint32_t values[3] = {row.light, row.blue, row.dark};
        c.*row.field = values[column];
    }
    // The 12 is also the size of lineColor and the row count of kLineColors; the three change
    // together.
    for (int i = 0; i < 12; ++i) c.lineColor[i] = kLineColors[i][column];
}

}  // namespace

// Charts made before the shell applied its scheme (a single page, a tool) draw in the light scheme,
// never in the zeroed record's transparent colours.
XChartViewColor& DefaultChartViewColor() {
    // Built once, on the first call. If that call comes from SetChartColorScheme, the light
    // colours are filled first and then overwritten.
    static XChartViewColor color = [] {
        XChartViewColor c;
        FillScheme(c, 0);
        return c;
    }();
    return color;
}

void SetChartColorScheme(uint64_t scheme) {
    FillScheme(DefaultChartViewColor(), scheme);
}

void TakeDefaultChartColours(XChartViewColor& record) {
    // Starting from the whole default record carries over any colour field added later, but a new
    // font field has to be copied back below or the chart loses it.
    XChartViewColor taken = DefaultChartViewColor();
    std::memcpy(taken.chScaleXFontName, record.chScaleXFontName, sizeof taken.chScaleXFontName);
    std::memcpy(taken.chScaleYFontName, record.chScaleYFontName, sizeof taken.chScaleYFontName);
    std::memcpy(taken.chTitleFontName, record.chTitleFontName, sizeof taken.chTitleFontName);
    taken.pointScaleXFontSize = record.pointScaleXFontSize;
    taken.pointScaleYFontSize = record.pointScaleYFontSize;
    taken.pointTitleFontSize = record.pointTitleFontSize;
    record = taken;
}

bool CopyFixedText(char* field, size_t capacity, const char* text) {
    // Not even the terminator fits, so the field is left untouched; this must precede the null
    // case, which writes field[0].
    if (capacity == 0) return false;
    if (text == nullptr) {
        field[0] = 0;
        return true;
    }
    size_t length = std::strlen(text);
    // Strictly less, to leave a byte for the terminator: a 64-byte field takes at most 63 bytes of
    // text.
    const bool fits = length < capacity;
    if (!fits) {
        // text[length] is now the first byte dropped. With capacity 5 and two 3-byte characters,
        // length starts at 4, inside the second character, and backs up to 3, keeping the first
        // one whole.
        length = capacity - 1;
        // Back up over continuation bytes so that no character is split.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(field, text, length);
    field[length] = 0;
    return fits;
}

}  // namespace chart
