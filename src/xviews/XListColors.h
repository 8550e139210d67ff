// The colour records of the self-drawn data list and the two scheme routines that fill them. Colours are
// colour integers (red in the low byte, alpha in the high byte). Main thread only.
#pragma once

#include <cstdint>

namespace xviews {

struct XListViewColor {
    int64_t headerForeground, headerBackground, headerBorderColor, listBackground1, listBackground2,
        groupCursorForeground, groupForeground, groupBackground, listBorderColor, horiSplitColor,
        vertSplitColor, lockColumnSplitColor, cursorForeground, cursorBackground, multiForeground,
        multiBackground, moveHeaderItemForeground, moveHeaderItemBackground, overlineColor, underlineColor,
        rowMovingLineColor;
};

struct ZEUIColor_SDB {
    int64_t changeColorMode;  // 1 text colour, 2 filled box, 3 outlined box
    int64_t styleMask;
    int64_t textForeground, textBackground, textChangedColor, numberForeground, numberBackground,
        numberChangedColor, upForeground, upBackground, upChangedColor, downForeground, downBackground,
        downChangedColor, holdForeground, holdBackground, holdChangedColor, noAccessColor;
};

// Scheme 0 and 10 give the light set, every other number the dark one. Without a target they fill the
// application's tables.
void ListColorSchemeDefaults(int64_t scheme, XListViewColor* target);
void SDBColorSchemeDefaults(int64_t scheme, ZEUIColor_SDB* target);
// The application's tables: the installed scheme's defaults until a colour scheme is applied.
XListViewColor& applicationListColor();
ZEUIColor_SDB& applicationSDBColor();

// The eight colours of the mini-chart pie: four for the first half of the slices, four for the second.
inline constexpr uint32_t kPiePalette[8] = {0xFF00008F, 0xFF0000CF, 0xFF0011FF, 0xFF22CCFF,
                                            0xFF88FF88, 0xFF00EF00, 0xFF00BC00, 0xFF008800};

}  // namespace xviews
