/*
 * Checks the shared style configuration, which turns names and texts into colours, fonts and text
 * attributes, and then the registry of styleable properties. The configuration is one instance
 * used by several tests, so what one test builds stays for the next, and font counts are compared
 * with a value read beforehand. Repeated requests are expected to return the same object. The
 * registry is a local object in its test and starts empty.
 */
#include "widgets/ZEStyleConfigure.h"

#include <gtest/gtest.h>

namespace widgets {
namespace {

TEST(StyleConfigureTest, NamedColoursAndColourTexts) {
    auto& config = ZEStyleConfigure::instance();
    EXPECT_EQ(config.namedColorCount(), 13u);
    struct Case {
        std::optional<std::string> text;
        uint64_t packed;
    };
    // Packed values hold alpha in the top byte, then blue, green and red, so red is 0xFF0000FF.
    // "10 20 30" becomes 1E 14 0A from the high end. A component of 300 is limited to 255, and
    // missing text or too few components give opaque black.
    const Case cases[] = {
        {"border", 0xFFC8C8C8},        {"down_fore", 0xFF00A000},     {"thumbnail_border", 0xFFCACACA},
        {std::nullopt, 0xFF000000},    {"RGB(255,0,0)", 0xFF0000FF},  {"rgba(0, 0, 255, 128)", 0x80FF0000},
        {"RGB(1,2)", 0xFF000000},      {"10 20 30", 0xFF1E140A},      {"RGB(300,0,0)", 0xFF0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(config.colorByName(c.text), c.packed);
        EXPECT_EQ(config.colorByName(c.text), c.packed);  // the second time from the table
    }
}

TEST(StyleConfigureTest, NamedFontsAreBuiltWhenFirstAskedFor) {
    auto& config = ZEStyleConfigure::instance();
    const size_t before = config.builtFontCount();
    EXPECT_LT(before, 38u);  // not all 38 at creation
    EXPECT_EQ(config.fontByName("font31").pointSize(), 31);
    const size_t after = config.builtFontCount();
    // An upper bound, not an exact count: another test may have built this font already, and then
    // nothing is added.
    EXPECT_LE(after, before + 1);
    config.fontByName("font31");
    config.fontByName("nosuchfont");  // the default font, built once
    EXPECT_LE(config.builtFontCount(), after + 1);
}

TEST(StyleConfigureTest, NamedFontsHeightsAndCachedAttributes) {
    auto& config = ZEStyleConfigure::instance();
    EXPECT_EQ(config.fontByName("font4").pointSize(), 4);
    EXPECT_EQ(config.fontByName("font40").pointSize(), 40);
    EXPECT_EQ(config.fontByName("default").familyName(), "Helvetica Neue");
    // A name outside the known sizes falls back to the default font instead of failing.
    EXPECT_EQ(config.fontByName("font41"), config.fontByName("default"));

    // Chinese measures with the CJK font: taller than the Latin font's own line would suggest.
    platform::Font f14 = config.fontByName("font14");
    int64_t h = config.getFontHeight(f14);
    EXPECT_GE(h, 14);
    EXPECT_LE(h, 24);
    // The size is cut, not rounded: 14.7 uses the slot for 14, already filled by the call above,
    // whatever the family.
    EXPECT_EQ(config.getFontHeight(platform::Font("Menlo", 14.7)), h);  // one slot per whole size
    EXPECT_EQ(config.getFontHeight(std::nullopt), 0);

    const auto& a = config.getAttributes(std::nullopt, 2, 0xFF0000FF);
    EXPECT_EQ(a.paragraph.alignment, platform::TextAlignment::kRight);
    EXPECT_EQ(a.foreground, platform::Color::redColor());
    // Compares addresses, so an equal copy would not pass; the same arguments must lead to the
    // same stored entry.
    EXPECT_EQ(&a, &config.getAttributes(std::nullopt, 2, 0xFF0000FF));

    auto bold = config.attributedWithFont(f14, platform::Color::blackColor(), std::nullopt, false, 1, true);
    EXPECT_EQ(bold->attributes().strokeWidth, -5.0);
    EXPECT_EQ(bold->attributes().obliqueness, 0.5);
    EXPECT_EQ(bold, config.attributedWithFont(f14, platform::Color::blackColor(), std::nullopt, false, 1, true));
    // The alignment argument is part of the cache key, so 3 in place of 1 gives a separate object.
    EXPECT_NE(bold, config.attributedWithFont(f14, platform::Color::blackColor(), std::nullopt, false, 3, true));
}

}  // namespace
}  // namespace widgets

#include "widgets/ZEWSStyleInfo.h"

namespace widgets {
namespace {

TEST(StyleInfoTest, StyleablePropertiesByClassThenDefault) {
    ZEWSStyleInfo info;
    info.registerClass("ZEUIButton", "backColor", "背景色", "", "stylecolor");
    info.registerClass("default", "backcolor", "Background", "The fill", "stylecolor");
    info.registerClass("default", "fontsize", "Size", "Font size", "stylefloat");
    info.registerClass("default", "fontsize", "Font size", "", "stylefloat");  // the second wins

    // Class and property names are matched without regard to case, and the name is stored in lower
    // case.
    auto own = info.descForClass("zeuibutton", "BACKCOLOR");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->name, "backcolor");
    EXPECT_EQ(own->desc, "背景色");  // no description: the caption
    // This class registered nothing, so the "default" entries answer for it; a property missing
    // there too gives null.
    EXPECT_EQ(info.descForClass("ZEUILabel", "backcolor")->caption, "Background");
    EXPECT_EQ(info.descForClass("ZEUILabel", "fontsize")->desc, "Font size");
    EXPECT_EQ(info.descForClass("ZEUILabel", "nosuch"), nullptr);
    auto listed = info.itemsForClass("ZEUIButton");
    // Two, not three: the button's own backcolor takes the place of the default one, and fontsize
    // is added from the defaults.
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.at("backcolor"), own);
    EXPECT_EQ(own->valueForKey("type"), platform::Value("stylecolor"));
}

}  // namespace
}  // namespace widgets
