// The frame colour defaults: which schemes are light, dark or coloured, what a coloured scheme leaves
// alone, and the fields no scheme writes.
#include <gtest/gtest.h>

#include <cstring>

#include "xbase/MainFrameColor.h"

namespace xbase {
namespace {

// Compares raw bytes, so the part of the font name behind its NUL counts too. Both sides should
// therefore come from the same starting contents.
bool same(const MainFrameColor& a, const MainFrameColor& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Puts the global into a known state, applies the scheme and returns a copy. Each result is thus
// independent of earlier calls, and a field the scheme leaves alone shows the value from start.
MainFrameColor after(int64_t scheme, int64_t variant, const MainFrameColor& start = MainFrameColor{}) {
    gMainFrameColor = start;
    SetFrameColorScheme(scheme, variant);
    return gMainFrameColor;
}

TEST(FrameColor, SchemeGroupsAndVariants) {
    const MainFrameColor light = after(0, 0);
    const MainFrameColor dark = after(1, 0);
    EXPECT_EQ(light.tabActForeground, 0xFF295AE5);
    EXPECT_EQ(dark.tabActForeground, 0xFFAAAAAA);
    EXPECT_EQ(dark.menuBarBackground, 0xFF4F4F4F);
    // Schemes 0 and 10 give the light set. The others listed, including -1 and 13 at the outer
    // ends, give the dark one; 2 to 5 are left out because they are the coloured schemes.
    for (int64_t variant : {0, 1}) {
        EXPECT_TRUE(same(after(10, variant), after(0, variant))) << "scheme 10 is light, variant " << variant;
        for (int64_t scheme : {-1, 1, 6, 7, 8, 9, 11, 12, 13})
            EXPECT_TRUE(same(after(scheme, variant), after(1, variant))) << "scheme " << scheme << " is dark";
    }
    EXPECT_TRUE(same(after(0, 1), after(0, 12))) << "only zero or not matters";
    // Shows that the variant has an effect at all; otherwise the comparison above would hold
    // trivially.
    EXPECT_FALSE(same(after(0, 1), after(0, 0)));
    EXPECT_EQ(after(0, 1).tabFocusBackground, 0xFFCC825F);
    EXPECT_EQ(after(6, 12).tabFocusForeground, 0xFFF0F0FF);
    EXPECT_EQ(light.rainbowBarItemBackground[7], 0xFFFF00FF);
    EXPECT_EQ(dark.rainbowBarItemForeground[3], 0xFFFFFFFF);
    EXPECT_STREQ(light.tabFontName, "Helvetica Neue");
    EXPECT_EQ(light.tabHeight, 24);
    EXPECT_EQ(dark.tabGapsize, 2);
}

TEST(FrameColor, ColouredSchemesWriteTwelveFieldsOnly) {
    const MainFrameColor light = after(0, 0);
    // Starting from the light result makes fields the coloured scheme does not write show up with
    // their light values.
    const MainFrameColor coloured = after(3, 0, light);
    struct Written {
        int64_t MainFrameColor::*field;
        int64_t value;
    };
    const Written written[] = {
        {&MainFrameColor::tabBackground, 0xFF4F4F4F},
        {&MainFrameColor::tabForeground, 0xFFD0D0D0},
        {&MainFrameColor::tabActBackground, 0xFF000000},
        {&MainFrameColor::tabActForeground, 0xFFFFFF00},
        {&MainFrameColor::tabFocusBackground, 0xFF000000},
        {&MainFrameColor::tabFocusForeground, 0xFF00FFFF},
        {&MainFrameColor::tabMouseBackground, 0xFF003366},
        {&MainFrameColor::tabMouseForeground, 0xFF00AAAA},
        {&MainFrameColor::tabBorderColor, 0xFF009900},
        {&MainFrameColor::windowTitleBackground, 0xFF006600},
        {&MainFrameColor::statusBarBackground, 0xFF4F4F4F},
        {&MainFrameColor::statusBarForeground, 0xFFFFFFFF},
    };
    // The light colours with the twelve values laid over them. Comparing the whole structure also
    // catches a write to a thirteenth field, which checking the twelve alone would miss.
    MainFrameColor expected = light;
    for (const Written& w : written) expected.*w.field = w.value;
    EXPECT_TRUE(same(coloured, expected)) << "menu bar, search box, title and function buttons stay light";

    // The coloured schemes are told apart here by their border and window title colours. These
    // calls start from zero and not from light.
    const struct {
        int64_t scheme;
        int64_t border, title;
    } byScheme[] = {{2, 0xFF000099, 0xFF111166},
                    {3, 0xFF009900, 0xFF006600},
                    {4, 0xFFAA0000, 0xFF663300},
                    {5, 0xFF009999, 0xFF116666}};
    for (const auto& s : byScheme) {
        const MainFrameColor c = after(s.scheme, 1);
        EXPECT_EQ(c.tabBorderColor, s.border) << s.scheme;
        EXPECT_EQ(c.windowTitleBackground, s.title) << s.scheme;
        EXPECT_EQ(c.menuBarBackground, 0) << "a first call leaves the rest at zero";
        EXPECT_EQ(c.rainbowBarItemBackground[0], 0);
        EXPECT_STREQ(c.tabFontName, "Helvetica Neue");
    }
}

TEST(FrameColor, FieldsNoSchemeWritesKeepTheirValues) {
    MainFrameColor start{};
    start.tabSeparatedMode = 1;
    start.windowTitleForeground = 0x11223344;
    start.deactiveWindowTitleBackground = 0x22;
    start.deactiveWindowTitleForeground = 0x33;
    start.dockViewBackground = 0x44;
    // Fills the whole array without a NUL, so the later checks can tell written bytes from
    // untouched ones.
    std::memset(start.tabFontName, 'x', sizeof start.tabFontName);
    gMainFrameColor = start;
    // Light, coloured and dark schemes follow one another without a reset. The lowest bit serves
    // as the variant, so 0, 10 and 12 run with 0 and the odd ones, -7 included, with 1.
    for (int64_t scheme : {0, 3, 1, 10, 5, 12, -7}) SetFrameColorScheme(scheme, scheme & 1);
    const MainFrameColor& c = gMainFrameColor;
    EXPECT_EQ(c.tabSeparatedMode, 1);
    EXPECT_EQ(c.windowTitleForeground, 0x11223344);
    EXPECT_EQ(c.deactiveWindowTitleBackground, 0x22);
    EXPECT_EQ(c.deactiveWindowTitleForeground, 0x33);
    EXPECT_EQ(c.dockViewBackground, 0x44);
    EXPECT_STREQ(c.tabFontName, "Helvetica Neue");
    // The name has 14 characters and its NUL stands at index 14, so index 15 is the first byte
    // that must still be 'x'.
    EXPECT_EQ(c.tabFontName[15], 'x') << "no more than the name and its NUL are written";
}

}  // namespace
}  // namespace xbase
