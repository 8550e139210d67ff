// The colours and tab metrics of the terminal's frame (title bars, dock tabs, menu bar, status bar,
// code-search box, quick-command bar), in one process-wide record that SetFrameColorScheme fills with a
// colour scheme's defaults. Colours are colour integers (red in the low byte, alpha in the high byte)
// kept in signed 64-bit fields. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xbase {

struct MainFrameColor {
    int64_t tabBackground, tabForeground, tabActBackground, tabActForeground, tabFocusBackground,
        tabFocusForeground, tabFocusMarkColor, tabMouseBackground, tabMouseForeground, tabMouseBorderColor,
        tabMouseMarkColor, tabSeparatorColor, tabSeparatedBackground, tabBorderColor;
    // Non-zero: tab items stand apart on tabSeparatedBackground.
    int64_t tabSeparatedMode;
    double tabHeight, tabMinWidth, tabMaxWidth, tabFontSize, tabPadding, tabGapsize;
    char tabFontName[64];
    int64_t windowTitleBackground, windowTitleForeground, deactiveWindowTitleBackground,
        deactiveWindowTitleForeground, windowTitleButtonForeground, windowTitleButtonBackground,
        windowTitleButtonDownForeground, windowTitleButtonDownBackground;
    int64_t hiddenDockStatusColor, mouseHiddenDockStatusColor, dockStatusColor, mouseDockStatusColor;
    int64_t statusBarBackground, statusBarForeground;
    int64_t keyBoardGeniusBackground, keyBoardGeniusForeground, keyBoardGeniusSearch, keyBoardGeniusBorder;
    int64_t dockViewBackground;
    int64_t menuBarBackground, menuBarForeground, menuBarMouseOnBackground, menuBarMouseOnForeground,
        menuBarMouseOnBorderColor, menuBarMouseDownBackground, menuBarMouseDownForeground,
        menuBarMouseDownBorderColor;
    int64_t rainbowBarBackground, rainbowBarShrinkBackground, rainbowBarShrinkForeground,
        rainbowBarShrinkBorderColor, rainbowBarShrinkMouseOnBackground, rainbowBarShrinkMouseOnForeground,
        rainbowBarShrinkMouseOnBorderColor, rainbowBarShrinkMouseDownBackground,
        rainbowBarShrinkMouseDownForeground, rainbowBarShrinkMouseDownBorderColor;
    int64_t rainbowBarItemBackground[8];
    int64_t rainbowBarItemForeground[8];
    int64_t funcBackground, funcForeground, funcBorderColor, funcMouseOnForeground, funcMouseOnBorderColor,
        funcMouseDownForeground, funcMouseDownBorderColor;
};

// The process-wide record: all zeros until the first SetFrameColorScheme.
extern MainFrameColor gMainFrameColor;

// Writes the scheme's defaults into gMainFrameColor: 0 and 10 light, 2 to 5 coloured (twelve fields
// only), every other number dark; for light and dark a non-zero variant picks the second column. Fields
// a scheme does not write keep what they held (the frame style sheet's or the preference editor's).
void SetFrameColorScheme(int64_t scheme, int64_t variant);

// Stores a tab font name NUL-terminated; a name of 64 bytes or more is cut at a character boundary
// within 63 bytes, so the field always holds whole UTF-8 characters.
void setTabFontName(MainFrameColor& colors, std::string_view name);
// The stored name up to its NUL (all 64 bytes when none).
std::string tabFontName(const MainFrameColor& colors);

}  // namespace xbase
