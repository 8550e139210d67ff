/*
 * Fills the one global colour table of the main frame from constant tables. Each table row pairs a
 * pointer to member with its values, so SetFrameColorScheme can assign plain fields in a loop. It
 * writes tab sizes and font name first, then either the small coloured set or the full light or
 * dark set. Because every scheme change resets the font name, a custom name has to be put in with
 * setTabFontName afterwards.
 */
#include "xbase/MainFrameColor.h"

#include <cstring>

namespace xbase {

// Value-initialised: members without an initialiser of their own are zero until
// SetFrameColorScheme first runs.
MainFrameColor gMainFrameColor{};

namespace {

using Field = int64_t MainFrameColor::*;

// A field's defaults: light and dark, each for variant 0 and for any other variant.
struct Defaults {
    // Points to a member, not to an address, so the same row works for any MainFrameColor object.
    // It can name only single int64_t fields, not array elements.
    Field field;
    uint32_t light0, light1, dark0, dark1;
};

// The unsigned 32-bit values widen to int64_t without sign extension: 0xFFF0F0F0 is stored as
// 4293980400, not as a negative number. A new colour field needs a row here, or
// SetFrameColorScheme leaves it untouched.
constexpr Defaults kDefaults[] = {
    {&MainFrameColor::tabBackground, 0xFFF0F0F0, 0xFFF0F0F0, 0xFF4F4F4F, 0xFF4F4F4F},
    {&MainFrameColor::tabForeground, 0xFF666666, 0xFF666666, 0xFFD0D0D0, 0xFFD0D0D0},
    {&MainFrameColor::tabActBackground, 0xFFFFFFFF, 0xFFCFCFCF, 0xFF777777, 0xFF666666},
    {&MainFrameColor::tabActForeground, 0xFF295AE5, 0xFF444444, 0xFFAAAAAA, 0xFFAAAAAA},
    {&MainFrameColor::tabFocusBackground, 0xFFFFFFFF, 0xFFCC825F, 0xFF414141, 0xFF888888},
    {&MainFrameColor::tabFocusForeground, 0xFF295AE5, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFF0F0FF},
    {&MainFrameColor::tabFocusMarkColor, 0xFF2A5DEE, 0xFF6688FF, 0xFF2A5DEE, 0xFF2A5DEE},
    {&MainFrameColor::tabMouseBackground, 0x33CC825F, 0x33CC825F, 0xFF606060, 0xFF606060},
    {&MainFrameColor::tabMouseForeground, 0xFF000000, 0xFF000000, 0xFFAAAAAA, 0xFFAAAAAA},
    {&MainFrameColor::tabMouseBorderColor, 0xFFCCCCCC, 0xFFCCCCCC, 0xFFCCCCCC, 0xFFCCCCCC},
    {&MainFrameColor::tabMouseMarkColor, 0xAA6688FF, 0xAA6688FF, 0xAA6688FF, 0xAA6688FF},
    {&MainFrameColor::tabSeparatorColor, 0xFFCCCCCC, 0xFFCC825F, 0xFF707070, 0xFF888888},
    {&MainFrameColor::tabSeparatedBackground, 0xFFBBBBBB, 0xFFBB714E, 0xFF000000, 0xFF000000},
    {&MainFrameColor::tabBorderColor, 0xFFCCCCCC, 0xFFCC825F, 0xFF707070, 0xFF888888},
    {&MainFrameColor::windowTitleBackground, 0xFFF0F0F0, 0xFFF0F0F0, 0xFF4F4F4F, 0xFF4F4F4F},
    {&MainFrameColor::windowTitleButtonForeground, 0xFF888888, 0xFF888888, 0xFF888888, 0xFF888888},
    {&MainFrameColor::windowTitleButtonBackground, 0xFFF0F0F0, 0xFFF0F0F0, 0xFF4F4F4F, 0xFF4F4F4F},
    {&MainFrameColor::windowTitleButtonDownForeground, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000},
    {&MainFrameColor::windowTitleButtonDownBackground, 0xFFF0F0F0, 0xFFF0F0F0, 0xFF4F4F4F, 0xFF4F4F4F},
    {&MainFrameColor::hiddenDockStatusColor, 0xFF888888, 0xFF888888, 0xFF888888, 0xFF888888},
    {&MainFrameColor::mouseHiddenDockStatusColor, 0xFF880000, 0xFF880000, 0xFF880000, 0xFF880000},
    {&MainFrameColor::dockStatusColor, 0xFFFF0000, 0xFFFF0000, 0xFFDDDDDD, 0xFFDDDDDD},
    {&MainFrameColor::mouseDockStatusColor, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000},
    {&MainFrameColor::statusBarBackground, 0xFFF0F0F0, 0xFFF0F0F0, 0xFF4F4F4F, 0xFF4F4F4F},
    {&MainFrameColor::statusBarForeground, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
    {&MainFrameColor::keyBoardGeniusBackground, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF333333, 0xFF333333},
    {&MainFrameColor::keyBoardGeniusForeground, 0xFF000000, 0xFF000000, 0xFFCCCCCC, 0xFFCCCCCC},
    {&MainFrameColor::keyBoardGeniusSearch, 0xFFAAAAAA, 0xFFAAAAAA, 0xFF888888, 0xFF888888},
    {&MainFrameColor::keyBoardGeniusBorder, 0xFFAAAAAA, 0xFFAAAAAA, 0xFF888888, 0xFF888888},
    {&MainFrameColor::menuBarBackground, 0xFFF0F0F0, 0xFFF0F0F0, 0xFF4F4F4F, 0xFF4F4F4F},
    {&MainFrameColor::menuBarForeground, 0xFF000000, 0xFF000000, 0xFFCCCCCC, 0xFFCCCCCC},
    {&MainFrameColor::menuBarMouseOnBackground, 0xFFD0D0D0, 0xFFD0D0D0, 0xFF888888, 0xFF888888},
    {&MainFrameColor::menuBarMouseOnForeground, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
    {&MainFrameColor::menuBarMouseOnBorderColor, 0xFFF0F0F0, 0xFFF0F0F0, 0xFFF0F0F0, 0xFFF0F0F0},
    {&MainFrameColor::menuBarMouseDownBackground, 0xFF909090, 0xFF909090, 0xFF111111, 0xFF111111},
    {&MainFrameColor::menuBarMouseDownForeground, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
    {&MainFrameColor::menuBarMouseDownBorderColor, 0xFFF0F0F0, 0xFFF0F0F0, 0xFFF0F0F0, 0xFFF0F0F0},
    {&MainFrameColor::rainbowBarBackground, 0xFF333333, 0xFF333333, 0xFF333333, 0xFF333333},
    {&MainFrameColor::rainbowBarShrinkBackground, 0xFFF0F0F0, 0xFFF0F0F0, 0xFF4C4C4C, 0xFF4C4C4C},
    {&MainFrameColor::rainbowBarShrinkForeground, 0xFF666666, 0xFF666666, 0xFFCCCCCC, 0xFFCCCCCC},
    {&MainFrameColor::rainbowBarShrinkBorderColor, 0xFFAAAAAA, 0xFFAAAAAA, 0xFF666666, 0xFF666666},
    {&MainFrameColor::rainbowBarShrinkMouseOnBackground, 0xFFC0C0C0, 0xFFC0C0C0, 0xFF333333, 0xFF333333},
    {&MainFrameColor::rainbowBarShrinkMouseOnForeground, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
    {&MainFrameColor::rainbowBarShrinkMouseOnBorderColor, 0xFF666666, 0xFF666666, 0xFFFFFFFF, 0xFFFFFFFF},
    {&MainFrameColor::rainbowBarShrinkMouseDownBackground, 0xFF333333, 0xFF333333, 0xFF111111, 0xFF111111},
    {&MainFrameColor::rainbowBarShrinkMouseDownForeground, 0xFFCCCCCC, 0xFFCCCCCC, 0xFFAAAAAA, 0xFFAAAAAA},
    {&MainFrameColor::rainbowBarShrinkMouseDownBorderColor, 0xFF666666, 0xFF666666, 0xFFAAAAAA, 0xFFAAAAAA},
    {&MainFrameColor::funcBackground, 0xFFF0F0F0, 0xFFF0F0F0, 0xFF4F4F4F, 0xFF4F4F4F},
    {&MainFrameColor::funcForeground, 0xFF666666, 0xFF666666, 0xFF888888, 0xFF888888},
    {&MainFrameColor::funcBorderColor, 0xFF4C4C4C, 0xFF4C4C4C, 0xFFAAAAAA, 0xFFAAAAAA},
    {&MainFrameColor::funcMouseOnForeground, 0xFF333333, 0xFF333333, 0xFFBBBBBB, 0xFFBBBBBB},
    {&MainFrameColor::funcMouseOnBorderColor, 0xFF4C4C4C, 0xFF4C4C4C, 0xFFCCCCCC, 0xFFCCCCCC},
    {&MainFrameColor::funcMouseDownForeground, 0xFF000000, 0xFF000000, 0xFFEEEEEE, 0xFFEEEEEE},
    {&MainFrameColor::funcMouseDownBorderColor, 0xFF333333, 0xFF333333, 0xFFFFFFFF, 0xFFFFFFFF},
};

// The same in light and dark, whatever the variant.
constexpr uint32_t kRainbowItemBackground[8] = {0xFF0000FF, 0xFFFF6666, 0xFF22BBBB, 0xFF2266FF,
                                                0xFF00BB00, 0xFF22BBDD, 0xFFBBBB00, 0xFFFF00FF};
// One value shared by all eight items.
constexpr uint32_t kRainbowItemForeground = 0xFFFFFFFF;

// The coloured schemes 2 to 5 write only these twelve fields.
struct ColouredDefaults {
    // No light, dark or variant columns: schemes 2 to 5 share one value for each of these fields.
    Field field;
    uint32_t value;
};
// Ten of the twelve fields are here; the other two differ from scheme to scheme and come from
// kColouredBorder and kColouredTitle.
constexpr ColouredDefaults kColoured[] = {
    {&MainFrameColor::tabBackground, 0xFF4F4F4F},       {&MainFrameColor::tabForeground, 0xFFD0D0D0},
    {&MainFrameColor::tabActBackground, 0xFF000000},    {&MainFrameColor::tabActForeground, 0xFFFFFF00},
    {&MainFrameColor::tabFocusBackground, 0xFF000000},  {&MainFrameColor::tabFocusForeground, 0xFF00FFFF},
    {&MainFrameColor::tabMouseBackground, 0xFF003366},  {&MainFrameColor::tabMouseForeground, 0xFF00AAAA},
    {&MainFrameColor::statusBarBackground, 0xFF4F4F4F}, {&MainFrameColor::statusBarForeground, 0xFFFFFFFF},
};
// Schemes 2 to 5: tabBorderColor and windowTitleBackground.
constexpr uint32_t kColouredBorder[4] = {0xFF000099, 0xFF009900, 0xFFAA0000, 0xFF009999};
// Indexed by scheme - 2, so both arrays need one entry for each scheme the range test in
// SetFrameColorScheme lets through.
constexpr uint32_t kColouredTitle[4] = {0xFF111166, 0xFF006600, 0xFF663300, 0xFF116666};

}  // namespace

// Schemes 0 and 10 are light, 2 to 5 coloured, and any other number, negative ones included, is
// dark. For tabActBackground, scheme 0 gives 0xFFFFFFFF with variant 0 and 0xFFCFCFCF with variant
// 1, while scheme 1 with variant 0 gives 0xFF777777.
void SetFrameColorScheme(int64_t scheme, int64_t variant) {
    MainFrameColor& c = gMainFrameColor;
    // The sizes and the font come before the branch because all schemes share them, and the
    // coloured branch returns early.
    c.tabHeight = 24;
    c.tabMinWidth = 80;
    c.tabMaxWidth = 160;
    c.tabFontSize = 13;
    c.tabPadding = 0;
    c.tabGapsize = 2;
    // The bytes after the terminating NUL are left as they are.
    static constexpr char kFont[] = "Helvetica Neue";
    // sizeof counts the terminating NUL, so 15 bytes are copied, and tabFontName must have room
    // for them.
    std::memcpy(c.tabFontName, kFont, sizeof kFont);

    // The variant plays no part here. Fields outside the twelve keep the colours of the scheme
    // before: going from 0 to 3 leaves menuBarBackground at the light 0xFFF0F0F0. The result
    // therefore depends on what was set earlier.
    if (scheme >= 2 && scheme <= 5) {
        for (const ColouredDefaults& d : kColoured) c.*d.field = d.value;
        // Scheme 3 takes index 1: border 0xFF009900 and title 0xFF006600.
        c.tabBorderColor = kColouredBorder[scheme - 2];
        c.windowTitleBackground = kColouredTitle[scheme - 2];
        return;
    }
    const bool light = scheme == 0 || scheme == 10;
    // Any nonzero variant, not just 1, picks the second column.
    const bool second = variant != 0;
    for (const Defaults& d : kDefaults)
        c.*d.field = light ? (second ? d.light1 : d.light0) : (second ? d.dark1 : d.dark0);
    // The item colours are arrays, which a Field pointer cannot reach, so they are set apart from
    // the table.
    for (int i = 0; i < 8; ++i) {
        c.rainbowBarItemBackground[i] = kRainbowItemBackground[i];
        c.rainbowBarItemForeground[i] = kRainbowItemForeground;
    }
}

void setTabFontName(MainFrameColor& colors, std::string_view name) {
    // One byte is held back for the terminating NUL.
    constexpr size_t kMax = sizeof colors.tabFontName - 1;
    size_t n = name.size();
    // Only a name that is too long is cut, so name[n] below stays inside the view. That byte is
    // the first one dropped: if it is the third byte of a three-byte UTF-8 character, n goes back
    // two and the whole character is left out.
    if (n > kMax) {
        n = kMax;
        // Back off over continuation bytes to the start of the character that would be split.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(colors.tabFontName, name.data(), n);
    // The view need not be NUL-terminated, so the end is written here. Bytes of a longer earlier
    // name may remain after it, which tabFontName does not read.
    colors.tabFontName[n] = '\0';
}

std::string tabFontName(const MainFrameColor& colors) {
    // The length is bounded by the array, so a buffer filled without a NUL yields all its bytes
    // instead of reading past the end.
    return std::string(colors.tabFontName, strnlen(colors.tabFontName, sizeof colors.tabFontName));
}

}  // namespace xbase
