#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <sstream>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoBackend.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "tests/platform/graphics/GoldenImage.h"

namespace platform {
namespace {

using platform::testing::inkPixels;

TEST(ColorTest, IntegersKeepRedInTheLowByteAndAlphaInTheHighByte) {
    struct Case {
        uint32_t value;
        int r, g, b, a;
    } cases[] = {
        {0xFF0000FF, 255, 0, 0, 255},
        {0x8000FF00, 0, 255, 0, 128},
        {0x00FF0000, 0, 0, 255, 0},
        {0x12345678, 0x78, 0x56, 0x34, 0x12},
    };
    for (const auto& c : cases) {
        Color color = Color::fromInt(c.value);
        EXPECT_EQ(std::lround(color.red() * 255), c.r) << std::hex << c.value;
        EXPECT_EQ(std::lround(color.green() * 255), c.g);
        EXPECT_EQ(std::lround(color.blue() * 255), c.b);
        EXPECT_EQ(std::lround(color.alpha() * 255), c.a);
        EXPECT_EQ(color.toInt(), c.value);
    }
    EXPECT_EQ(Color::toInt(std::nullopt), 0u);  // a missing colour is transparent
}

TEST(GeometryTest, PointInRectInclusiveCountsEveryEdgeAndRefusesNaN) {
    const double nan = std::nan("");
    struct Case {
        Point p;
        Rect r;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, {10, 20, 30, 40}, true},  // origin corner
        {{40, 60}, {10, 20, 30, 40}, true},  // far corner
        {{40, 35}, {10, 20, 30, 40}, true},  // right edge
        {{25, 60}, {10, 20, 30, 40}, true},  // bottom edge
        {{40.01, 35}, {10, 20, 30, 40}, false}, {{25, 19.99}, {10, 20, 30, 40}, false},
        {{5, 5}, {5, 5, 0, 0}, true},  // a zero-sized rectangle holds its origin only
        {{5, 5.5}, {5, 5, 0, 0}, false},        {{nan, 30}, {10, 20, 30, 40}, false},
        {{20, nan}, {10, 20, 30, 40}, false},   {{20, 30}, {nan, 20, 30, 40}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(pointInRectInclusive(c.p, c.r), c.inside) << c.p.x << "," << c.p.y;
}

TEST(FontTest, MacFamiliesMapToInstalledFontsAndKeepTheirMetrics) {
    struct Case {
        const char* family;
        const char* installed;
    } cases[] = {
        {"Helvetica Neue", "DejaVu Sans"}, {"PingFang SC", "WenQuanYi Micro Hei"}, {"system", "DejaVu Sans"},
        {"Menlo", "DejaVu Sans Mono"},     {"DejaVu Serif", "DejaVu Serif"},
    };
    for (const auto& c : cases) EXPECT_EQ(Font(c.family, 12).resolvedFamily(), c.installed) << c.family;

    Font bold = Font::fontWithName("PingFangSC-Semibold", 14);
    EXPECT_EQ(bold.familyName(), "PingFangSC");
    EXPECT_EQ(bold.resolvedFamily(), "WenQuanYi Micro Hei");
    EXPECT_TRUE(bold.isBold());
    EXPECT_EQ(Font::fontWithName("Helvetica", 0).pointSize(), 13);  // no size: the default

    Font f("Helvetica Neue", 20);
    EXPECT_GT(f.ascender(), 10);
    EXPECT_LT(f.descender(), 0);
    EXPECT_NEAR(f.lineHeight(), f.ascender() - f.descender() + f.leading(), 1e-9);
    EXPECT_NEAR(Font("Helvetica Neue", 40).ascender(), 2 * f.ascender(), 1.0);  // points are pixels
}

TextAttributes attrs(double size, LineBreakMode mode = LineBreakMode::kWordWrapping) {
    TextAttributes a;
    a.font = Font("Helvetica Neue", size);
    a.paragraph.lineBreakMode = mode;
    return a;
}

TEST(AttributedStringTest, WrapsByWordsOrCharactersAndTruncatesTheTail) {
    const std::string text = "Shanghai Composite closing quote";
    AttributedString word(text, attrs(14, LineBreakMode::kWordWrapping));
    AttributedString chars(text, attrs(14, LineBreakMode::kCharWrapping));
    AttributedString tail(text, attrs(14, LineBreakMode::kTruncatingTail));
    double width = word.size().width * 0.45;
    EXPECT_GE(word.lineCount(width), 3);
    EXPECT_LE(chars.lineCount(width), word.lineCount(width));  // characters fill every line
    EXPECT_EQ(tail.lineCount(width), 1);
    EXPECT_TRUE(tail.isTruncated(width));
    EXPECT_FALSE(tail.isTruncated(word.size().width + 1));
    EXPECT_LE(tail.boundingRect({width, 100}).width(), width);
    EXPECT_GT(word.boundingRect({width, 1000}).height(), 2.5 * word.size().height);
}

// Texts of equal text and attributes share their layout: each still wraps to its own width, and a
// text differing only in colour or runs draws in its own.
TEST(AttributedStringTest, TextsSharingALayoutKeepTheirOwnWidthsAndColours) {
    const std::string text = "Shanghai Composite closing quote";
    AttributedString narrow(text, attrs(14)), wide(text, attrs(14));
    const double full = wide.size().width;
    const int wrapped = narrow.lineCount(full * 0.45);
    ASSERT_GE(wrapped, 3);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(wide.lineCount(full + 10), 1);
        EXPECT_EQ(narrow.lineCount(full * 0.45), wrapped);
        EXPECT_NEAR(wide.boundingRect({full + 10, 100}).height(), wide.size().height, 0.01);
    }
    auto inkOf = [&](const AttributedString& s, uint32_t colour) {
        Bitmap bmp(300, 30);
        bmp.fill(Color::whiteColor());
        GraphicsContext ctx(bmp);
        s.drawInRect(ctx, Rect(2, 2, 296, 26));
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 300; ++x) n += bmp.pixel(x, y) == colour;
        return n;
    };
    TextAttributes red = attrs(14);
    red.foreground = Color::redColor();
    AttributedString black(text, attrs(14)), redText(text, red), runText(text, attrs(14));
    runText.addRun({0, 8, std::nullopt, Color::blueColor(), std::nullopt, std::nullopt, std::nullopt});
    EXPECT_GT(inkOf(black, Color::blackColor().toInt()), 20);
    EXPECT_EQ(inkOf(black, Color::redColor().toInt()), 0);
    EXPECT_GT(inkOf(redText, Color::redColor().toInt()), 20);
    EXPECT_EQ(inkOf(redText, Color::blackColor().toInt()), 0);
    EXPECT_GT(inkOf(runText, Color::blueColor().toInt()), 5);
    EXPECT_EQ(inkOf(black, Color::blueColor().toInt()), 0);
}

TEST(AttributedStringTest, InvalidUtf8IsRepairedAndRunsSnapToCharacters) {
    // "上证" in GB18030 bytes, as a server may send it.
    AttributedString s(std::string("\xc9\xcf\xd6\xa4"), attrs(12));
    EXPECT_EQ(s.string(), "上证");
    s.addRun({1, 3, std::nullopt, Color::blueColor(), std::nullopt, std::nullopt,
              std::nullopt});  // splits both characters
    ASSERT_EQ(s.runs().size(), 1u);
    EXPECT_EQ(s.runs()[0].start, 0u);
    EXPECT_EQ(s.runs()[0].length, 6u);
    s.addRun({10, 5, std::nullopt, Color::redColor(), std::nullopt, std::nullopt,
              std::nullopt});  // past the end: dropped
    EXPECT_EQ(s.runs().size(), 1u);
    EXPECT_GT(s.size().width, 0);
}

TEST(AttributedStringTest, NegativeStrokeThickensAndObliquenessSlants) {
    auto render = [](double stroke, double oblique) {
        auto bmp = std::make_unique<Bitmap>(200, 40);
        bmp->fill(Color::whiteColor());
        GraphicsContext ctx(*bmp);
        TextAttributes a = attrs(24);
        a.strokeWidth = stroke;
        a.obliqueness = oblique;
        AttributedString("IIII", a).drawAtPoint(ctx, {10, 5});
        return bmp;
    };
    auto plain = render(0, 0), bold = render(-6, 0), slanted = render(0, 0.3);
    int plainInk = inkPixels(*plain, 0, 0, 200, 40, 0xFFFFFFFF);
    EXPECT_GT(inkPixels(*bold, 0, 0, 200, 40, 0xFFFFFFFF), plainInk * 13 / 10);
    // The slant moves the tops of the strokes right: the top rows differ, the baseline row does not much.
    EXPECT_GT(inkPixels(*slanted, 0, 0, 200, 40, 0xFFFFFFFF), plainInk / 2);
    int topShift = 0;
    for (int x = 0; x < 200; ++x) topShift += (plain->pixel(x, 10) != slanted->pixel(x, 10));
    EXPECT_GT(topShift, 4);
}

// Bold-by-stroke text keeps its background colour behind the glyphs instead of a solid box of ink.
TEST(AttributedStringTest, StrokedTextOverABackgroundFillsOnlyTheGlyphs) {
    Bitmap bmp(120, 40);
    bmp.fill(Color::whiteColor());
    GraphicsContext ctx(bmp);
    TextAttributes a = attrs(24);
    a.strokeWidth = -4;
    a.foreground = Color::blackColor();
    a.background = Color::yellowColor();
    AttributedString text("II", a);
    text.drawAtPoint(ctx, {10, 5});
    Size s = text.size();
    int yellow = 0, black = 0;
    for (int y = 5; y < 5 + int(s.height); ++y)
        for (int x = 10; x < 10 + int(s.width); ++x) {
            uint32_t p = bmp.pixel(x, y);
            yellow += p == Color::yellowColor().toInt();
            black += p == Color::blackColor().toInt();
        }
    EXPECT_GT(yellow, s.width * s.height / 3);
    EXPECT_GT(black, 20);
}

// Numbers take the cached-glyph road; they must measure and draw as the Pango road does.
TEST(AttributedStringTest, CachedGlyphTextMatchesLaidOutText) {
    for (const char* number : {"12.34", "-0.56%", "1,234,567", "+9/10 11:30"}) {
        SCOPED_TRACE(number);
        TextAttributes a = attrs(13);
        a.paragraph.alignment = TextAlignment::kRight;
        AttributedString fast(number, a);
        AttributedString laidOut(number, a);
        laidOut.addRun({0, laidOut.length(), a.font, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt});  // forces Pango
        EXPECT_NEAR(fast.size().width, laidOut.size().width, 0.01);
        EXPECT_DOUBLE_EQ(fast.size().height, laidOut.size().height);
        Bitmap one(120, 24), two(120, 24);
        one.fill(Color::whiteColor());
        two.fill(Color::whiteColor());
        GraphicsContext c1(one), c2(two);
        fast.drawInRect(c1, Rect(2, 2, 110, 20));
        laidOut.drawInRect(c2, Rect(2, 2, 110, 20));
        int differing = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x) differing += one.pixel(x, y) != two.pixel(x, y);
        EXPECT_LT(differing, 4);
        EXPECT_GT(inkPixels(one, 0, 0, 120, 24, 0xFFFFFFFF), 10);
    }
}

// Plain one-line texts skip Pango's renderer (their glyphs are kept with the layout) and the clip when
// they sit well inside their rect; a run that changes nothing keeps them on the renderer with its clip.
// Both must set the same pixels, wherever the rect falls and whether the text fits, is cut or shortened.
TEST(AttributedStringTest, KeptGlyphsDrawAsPangosRendererDraws) {
    const struct {
        const char* text;
        TextAlignment align;
        LineBreakMode mode;
        Rect rect;
    } cases[] = {
        {"600000.SH", TextAlignment::kLeft, LineBreakMode::kTruncatingTail, Rect(2, 3, 110, 22)},
        {"联兴钢铁", TextAlignment::kLeft, LineBreakMode::kTruncatingTail, Rect(2.3, 4.7, 110, 22)},
        {"ST联兴 A股", TextAlignment::kCenter, LineBreakMode::kWordWrapping, Rect(5.5, 2.25, 120, 24)},
        {"Ünïcödé ﬁne", TextAlignment::kRight, LineBreakMode::kClipping, Rect(1.75, 3, 118, 22)},
        {"600000.SH 浦发银行", TextAlignment::kLeft, LineBreakMode::kClipping, Rect(2, 3, 60, 22)},  // cut
        {"600000.SH 浦发银行", TextAlignment::kLeft, LineBreakMode::kTruncatingTail, Rect(2, 3, 70, 22)},
        {"联兴钢铁", TextAlignment::kLeft, LineBreakMode::kClipping, Rect(2, 6, 110, 9)},  // too low a rect
        // Chinese after digits: Pango raises the fallback font's run, here by enough to move pixels.
        {"2024年", TextAlignment::kLeft, LineBreakMode::kWordWrapping, Rect(3.39, 5.39, 110, 22)},
        {"起始日期：2024-2-5", TextAlignment::kLeft, LineBreakMode::kWordWrapping, Rect(3.39, 5.39, 120, 22)},
        // Shortened tab titles, their ellipsis a run of its own.
        {"library0", TextAlignment::kLeft, LineBreakMode::kTruncatingTail, Rect(2.3, 3.6, 24, 22)},
        {"行情报价12", TextAlignment::kLeft, LineBreakMode::kTruncatingTail, Rect(2.6, 4.2, 41, 22)},
        {"自选股板块监控", TextAlignment::kCenter, LineBreakMode::kTruncatingHead, Rect(3.1, 2, 50, 22)},
        // Printable ASCII with letters is shaped without a layout: kerned pairs, ligatures, paired
        // punctuation, ink at the rect's edge, cut by the rect or too wide for it.
        {"name 977", TextAlignment::kLeft, LineBreakMode::kTruncatingTail, Rect(2.3, 4.7, 110, 22)},
        {"AVATAR To, Ty.", TextAlignment::kNatural, LineBreakMode::kWordWrapping, Rect(1.6, 3.2, 126, 22)},
        {"office ffi fj (a) [b]", TextAlignment::kLeft, LineBreakMode::kClipping, Rect(2, 3, 60, 22)},
        {"jump_f{}", TextAlignment::kLeft, LineBreakMode::kTruncatingTail, Rect(0.5, 2.5, 110, 22)},
        {"Quote", TextAlignment::kLeft, LineBreakMode::kClipping, Rect(2, 6, 110, 9)},
        {"SH600000 Bank", TextAlignment::kLeft, LineBreakMode::kTruncatingTail, Rect(2, 3, 50, 22)},
    };
    auto differing = [](const AttributedString& kept, const AttributedString& rendered, const Rect& rect) {
        Bitmap one(130, 30), two(130, 30);
        one.fill(Color::whiteColor());
        two.fill(Color::whiteColor());
        GraphicsContext c1(one), c2(two);
        kept.drawInRect(c1, rect);
        rendered.drawInRect(c2, rect);
        EXPECT_GT(inkPixels(one, 0, 0, 130, 30, 0xFFFFFFFF), 10);
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 130; ++x) n += one.pixel(x, y) != two.pixel(x, y);
        return n;
    };
    auto pair = [](const char* text, const TextAttributes& a) {
        std::pair<AttributedString, AttributedString> p{AttributedString(text, a), AttributedString(text, a)};
        p.second.addRun({0, p.second.length(), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt});
        return p;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextAttributes a = attrs(14, c.mode);
        a.paragraph.alignment = c.align;
        a.foreground = Color::fromRGB255(20, 90, 200);
        auto [kept, rendered] = pair(c.text, a);
        EXPECT_EQ(differing(kept, rendered, c.rect), 0);
    }
    // A shortened text drawn in turn at other widths (a live resize) is shortened anew at each, down to
    // a character or two; ligatures go whole.
    for (const char* text : {"行情报价12", "name 977", "600000.SH", "office ffi fl"}) {
        auto [kept, rendered] = pair(text, attrs(14, LineBreakMode::kTruncatingTail));
        for (double width : {40.0, 56.0, 40.0, 200.0, 30.0, 14.0, 71.0, 66.5})
            EXPECT_EQ(differing(kept, rendered, Rect(2, 3, width, 22)), 0) << text << " " << width;
    }
}

// Short ASCII texts with letters keep their shaped glyphs by text and font: drawn again (in another
// colour, at another place, at a point, after another text of the same font) and measured, they must
// match the renderer's road each time.
TEST(AttributedStringTest, KeptShapedLinesMeasureAndDrawAsTheLayoutDoes) {
    auto layoutRoad = [](const char* text, const TextAttributes& a) {
        AttributedString s(text, a);
        s.addRun({0, s.length(), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt});
        return s;
    };
    auto differing = [](auto&& drawKept, auto&& drawRendered) {
        Bitmap one(130, 30), two(130, 30);
        one.fill(Color::whiteColor());
        two.fill(Color::whiteColor());
        GraphicsContext c1(one), c2(two);
        drawKept(c1);
        drawRendered(c2);
        EXPECT_GT(inkPixels(one, 0, 0, 130, 30, 0xFFFFFFFF), 10);
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 130; ++x) n += one.pixel(x, y) != two.pixel(x, y);
        return n;
    };
    const Color colours[] = {Color::fromRGB255(20, 90, 200), Color::fromRGB255(200, 30, 40), Color::blackColor()};
    for (const char* text : {"600000.SH", "name 977", "AVATAR To, Ty.", "x"}) {
        SCOPED_TRACE(text);
        for (int round = 0; round < 3; ++round) {
            TextAttributes a = attrs(14, LineBreakMode::kTruncatingTail);
            a.paragraph.alignment = TextAlignment::kLeft;
            a.foreground = colours[round];
            const AttributedString kept(text, a), rendered = layoutRoad(text, a);
            EXPECT_EQ(kept.size().width, rendered.size().width);
            EXPECT_EQ(kept.size().height, rendered.size().height);
            const Rect rect(1.5 + round * 3.3, 2 + round * 1.7, 118 - round * 3.3, 22);
            EXPECT_EQ(differing([&](GraphicsContext& c) { kept.drawInRect(c, rect); },
                                [&](GraphicsContext& c) { rendered.drawInRect(c, rect); }),
                      0);
            const Point at(2.25 + round, 4.5 - round);
            EXPECT_EQ(differing([&](GraphicsContext& c) { kept.drawAtPoint(c, at); },
                                [&](GraphicsContext& c) { rendered.drawAtPoint(c, at); }),
                      0);
            // Another text of the font shaped in between.
            AttributedString(std::string("other ") + text, a).size();
        }
    }
}

// A text that fits its rect draws the same at every width (a live resize changes it each frame) and is
// shortened below its own width, while a twin sharing its layout is drawn narrower in between.
TEST(AttributedStringTest, FittingTextDrawsTheSameAtEveryWidthThatHoldsIt) {
    for (LineBreakMode mode : {LineBreakMode::kTruncatingTail, LineBreakMode::kWordWrapping}) {
        for (const char* title : {"行情报价12", "F10 资料 600000", "自选股"}) {
            SCOPED_TRACE(title);
            AttributedString text(title, attrs(13, mode)), twin(title, attrs(13, mode));
            const double natural = text.size().width;
            Bitmap whole(200, 30), b(200, 30);
            auto draw = [&](double width, Bitmap& into) {
                Bitmap narrow(40, 30);
                narrow.fill(Color::whiteColor());
                into.fill(Color::whiteColor());
                GraphicsContext n(narrow), c(into);
                twin.drawInRect(n, Rect(0.5, 2, 30, 26));
                text.drawInRect(c, Rect(3.25, 2, width, 26));
            };
            draw(190, whole);
            auto differing = [&](double width) {
                draw(width, b);
                int d = 0;
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 200; ++x) d += b.pixel(x, y) != whole.pixel(x, y);
                return d;
            };
            for (double width : {natural + 0.5, natural, natural + 40, 190.0}) EXPECT_EQ(differing(width), 0);
            EXPECT_GT(differing(natural - 1), 0);  // shortened or wrapped
        }
    }
    // A right-to-left text still sets at the right of its rect.
    AttributedString hebrew("שלום", attrs(13));
    Bitmap b(200, 30);
    b.fill(Color::whiteColor());
    GraphicsContext c(b);
    hebrew.drawInRect(c, Rect(0, 2, 200, 26));
    EXPECT_EQ(inkPixels(b, 0, 0, 100, 30, 0xFFFFFFFF), 0);
    EXPECT_GT(inkPixels(b, 100, 0, 100, 30, 0xFFFFFFFF), 10);
}

TEST(GraphicsContextTest, ShadowsFramesAndRadialGradients) {
    Bitmap bmp(100, 60);
    bmp.fill(Color::whiteColor());
    GraphicsContext ctx(bmp);
    ctx.save();
    ctx.setShadow(Shadow{{4, 4}, 0, Color::blackColor()});
    ctx.setFillColor(Color::redColor());
    ctx.fillRect(Rect(10, 10, 20, 20));
    ctx.restore();
    EXPECT_EQ(bmp.colorAt(20, 20), Color::redColor());
    EXPECT_EQ(bmp.colorAt(32, 32), Color::blackColor());  // the shadow shows below and right
    EXPECT_EQ(bmp.colorAt(8, 8), Color::whiteColor());

    // A frame is drawn inside its rect.
    ctx.setFillColor(Color::blueColor());
    ctx.frameRect(Rect(40, 10, 20, 20), 2);
    EXPECT_EQ(bmp.colorAt(40, 10), Color::blueColor());
    EXPECT_EQ(bmp.colorAt(59, 29), Color::blueColor());
    EXPECT_EQ(bmp.colorAt(60, 30), Color::whiteColor());
    EXPECT_EQ(bmp.colorAt(50, 20), Color::whiteColor());

    // Radial: the start colour at the centre, the end colour at the corners.
    Gradient g(Color::redColor(), Color::blueColor());
    g.drawInRect(ctx, Rect(70, 10, 20, 20), Point{0, 0});
    EXPECT_GT(bmp.colorAt(80, 20).red(), 0.9);
    EXPECT_GT(bmp.colorAt(70, 10).blue(), 0.9);
    EXPECT_EQ(bmp.colorAt(69, 20), Color::whiteColor());
}

TEST(AttributedStringTest, BaselineOffsetLineHeightShadowAndEmoji) {
    TextAttributes a = attrs(20);
    AttributedString two("one\ntwo", a);
    TextAttributes tall = a;
    tall.paragraph.lineHeightMultiple = 2;
    // The second line starts twice as far down.
    EXPECT_NEAR(AttributedString("one\ntwo", tall).caretRect(4).y(), 2 * two.caretRect(4).y(), 1);

    auto inkTop = [](const Bitmap& b, int x0, int x1) {
        for (int y = 0; y < b.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (b.pixel(x, y) != 0xFFFFFFFF) return y;
        return -1;
    };
    auto render = [&](const TextAttributes& t, const char* text) {
        auto b = std::make_unique<Bitmap>(120, 60);
        b->fill(Color::whiteColor());
        GraphicsContext ctx(*b);
        AttributedString(text, t).drawAtPoint(ctx, {10, 20});
        return b;
    };
    {
        // The second H of "HH" raised by 6 points.
        auto b = std::make_unique<Bitmap>(120, 60);
        b->fill(Color::whiteColor());
        GraphicsContext ctx(*b);
        AttributedString hh("HH", a);
        TextRun run;
        run.start = 1;
        run.length = 1;
        run.baselineOffset = 6;
        hh.addRun(run);
        hh.drawAtPoint(ctx, {10, 10});
        double half = 10 + hh.size().width / 2;
        EXPECT_EQ(inkTop(*b, 0, int(half)) - inkTop(*b, int(half), 120), 6);
    }

    TextAttributes shadowed = a;
    shadowed.shadow = Shadow{{0, 10}, 0, Color::redColor()};
    auto withShadow = render(shadowed, "H");
    int red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) red += withShadow->pixel(x, y) == Color::redColor().toInt();
    EXPECT_GT(red, 20);

    // An emoji draws in colour from the emoji font, not as a grey box of hex digits.
    auto emoji = render(a, "\xF0\x9F\x98\x80");
    int coloured = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            Color c = emoji->colorAt(x, y);
            coloured += std::abs(c.red() - c.blue()) > 0.3;
        }
    EXPECT_GT(coloured, 30);
}

TEST(GraphicsContextTest, PdfContextWritesAFile) {
    auto path = std::filesystem::temp_directory_path() / ("hx-context-" + std::to_string(getpid()) + ".pdf");
    {
        auto ctx = GraphicsContext::forPdf(path.string(), {200, 100});
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->deviceSize(), (Size{200, 100}));
        ctx->setFillColor(Color::redColor());
        ctx->fillRect(Rect(10, 10, 50, 50));
        AttributedString("12.34", attrs(12)).drawAtPoint(*ctx, {10, 70});
    }
    std::ifstream in(path, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
    std::filesystem::remove(path);
    EXPECT_EQ(GraphicsContext::forPdf("/nonexistent-dir/x.pdf", {10, 10}), nullptr);
}

TEST(BezierPathTest, ArcsRoundedRectsAndHitTesting) {
    BezierPath oval = BezierPath::oval(Rect(0, 0, 100, 50));
    EXPECT_TRUE(oval.containsPoint({50, 25}));
    EXPECT_FALSE(oval.containsPoint({2, 2}));  // outside the curve, inside the box
    EXPECT_EQ(oval.bounds(), Rect(0, 0, 100, 50));

    BezierPath arc;
    arc.arc({50, 50}, 40, 0, 90);  // clockwise on screen: from the right to the bottom
    EXPECT_NEAR(arc.currentPoint().x, 50, 1e-6);
    EXPECT_NEAR(arc.currentPoint().y, 90, 1e-6);

    // Far-apart, reversed and non-finite angles (pie slices of hostile values): at most one full turn,
    // in at most four curve pieces, and nothing for an angle that is not a number.
    struct ArcCase {
        double from, to;
        bool ccw;
        size_t elements;
    };
    for (const ArcCase& c :
         {ArcCase{-90, 1e300, false, 5}, ArcCase{1e18, -1e18, false, 5}, ArcCase{0, -90, false, 4},
          ArcCase{0, 1e300, true, 5}, ArcCase{0, INFINITY, false, 0}, ArcCase{NAN, 10, true, 0}}) {
        SCOPED_TRACE(c.from);
        BezierPath piece;
        piece.arc({0, 0}, 10, c.from, c.to, c.ccw);
        EXPECT_LE(piece.elements().size(), c.elements);
        if (c.elements == 0) {
            EXPECT_TRUE(piece.elements().empty());
        }
    }

    BezierPath ring = BezierPath::oval(Rect(0, 0, 100, 100));
    ring.append(BezierPath::oval(Rect(25, 25, 50, 50)));
    ring.setWindingRule(WindingRule::kEvenOdd);
    EXPECT_FALSE(ring.containsPoint({50, 50}));
    EXPECT_TRUE(ring.containsPoint({12, 50}));

    // Corner radii larger than the rect are cut to half its sides instead of turning inside out.
    EXPECT_EQ(BezierPath::roundedRect(Rect(0, 0, 10, 10), 50, 50).bounds(), Rect(0, 0, 10, 10));
}

TEST(BezierPathTest, DashesCapsAndInvalidDashesDrawSolid) {
    auto strokeWith = [](std::vector<double> dash, LineCap cap) {
        auto bmp = std::make_unique<Bitmap>(100, 10);
        bmp->fill(Color::whiteColor());
        GraphicsContext ctx(*bmp);
        ctx.setStrokeColor(Color::blackColor());
        BezierPath p = BezierPath::line({10, 5}, {90, 5});
        p.setLineWidth(4);
        p.setLineCap(cap);
        p.setLineDash(dash, 0);
        ctx.strokePath(p);
        return inkPixels(*bmp, 0, 0, 100, 10, 0xFFFFFFFF);
    };
    int solid = strokeWith({}, LineCap::kButt);
    EXPECT_NEAR(strokeWith({10, 10}, LineCap::kButt), solid / 2, solid / 10);
    EXPECT_GT(strokeWith({}, LineCap::kSquare), solid);  // square caps reach past both ends
    EXPECT_EQ(strokeWith({-1, 5}, LineCap::kButt), solid);
    EXPECT_EQ(strokeWith({0, 0}, LineCap::kButt), solid);
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ImageTest, DecodesPngJpegAndGifFromBytesAndFiles) {
    auto dir = std::filesystem::temp_directory_path() / ("hx-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Bitmap src(8, 4);
    src.fill(Color::fromRGB255(0, 0, 255));
    ASSERT_TRUE(src.writePNG(dir / "blue.png"));
    std::string png = readFile(dir / "blue.png");

    const std::string jpeg = platform::testing::jpegBytes(8, 4, 0x00FF00FF);
    ASSERT_FALSE(jpeg.empty());
    // A 1x1 GIF whose only pixel is red.
    std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,"
        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        35);

    struct Case {
        std::string bytes;
        int w, h;
        uint32_t rgb;
    } cases[] = {{png, 8, 4, 0x0000FF}, {jpeg, 8, 4, 0x00FF00}, {gif, 1, 1, 0xFF0000}};
    for (const auto& c : cases) {
        std::string error;
        auto image = Image::fromData(c.bytes, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->pixelWidth(), c.w);
        EXPECT_EQ(image->pixelHeight(), c.h);
        Bitmap out(c.w, c.h);
        GraphicsContext ctx(out);
        image->drawInRect(ctx, Rect(0, 0, c.w, c.h));
        Color px = out.colorAt(0, 0);
        uint32_t rgb = (std::lround(px.red() * 255) << 16) | (std::lround(px.green() * 255) << 8) |
                       std::lround(px.blue() * 255);
        EXPECT_NEAR(double(rgb >> 16), double(c.rgb >> 16), 8);
        EXPECT_NEAR(double((rgb >> 8) & 0xff), double((c.rgb >> 8) & 0xff), 8);
        EXPECT_NEAR(double(rgb & 0xff), double(c.rgb & 0xff), 8);
    }
    EXPECT_TRUE(Image::fromFile(dir / "blue.png"));

    std::string error;
    EXPECT_FALSE(Image::fromData("not an image", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Image::fromData(png.substr(0, png.size() / 2), &error));  // truncated
    EXPECT_FALSE(Image::fromFile(dir / "missing.png", &error));
    EXPECT_NE(error.find("missing.png"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// "name@2x.png" beside "name.png" is the image for denser screens: the image keeps its own size and
// draws from the pixels that fit the device; a file that is no double is not taken.
TEST(ImageTest, DenserScreensDrawFromTheDoubleDensityFile) {
    auto dir = std::filesystem::temp_directory_path() / ("hx-image-reps-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Bitmap one(4, 4), two(8, 8), wrong(6, 6);
    one.fill(Color::fromRGB255(255, 0, 0));
    two.fill(Color::fromRGB255(0, 0, 255));
    wrong.fill(Color::fromRGB255(0, 255, 0));
    ASSERT_TRUE(one.writePNG(dir / "dot.png"));
    ASSERT_TRUE(two.writePNG(dir / "dot@2x.png"));
    ASSERT_TRUE(one.writePNG(dir / "odd.png"));
    ASSERT_TRUE(wrong.writePNG(dir / "odd@2x.png"));
    auto dot = Image::fromFile(dir / "dot.png");
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->size(), (Size{4, 4}));
    ASSERT_TRUE(dot->doubleDensity());
    EXPECT_FALSE(Image::fromFile(dir / "odd.png")->doubleDensity());
    // (scale of the context, colour drawn): a part of the image too, at the same place of the other.
    for (auto [scale, red] : {std::pair{1.0, 255}, {2.0, 0}, {1.5, 0}, {1.25, 255}}) {
        SCOPED_TRACE(scale);
        Bitmap out(16, 16);
        GraphicsContext ctx(out);
        ctx.scale(scale, scale);
        dot->drawInRect(ctx, Rect(0, 0, 4, 4));
        dot->drawInRect(ctx, Rect(5, 0, 2, 2), Rect(2, 2, 2, 2));
        EXPECT_EQ(int(std::lround(out.colorAt(2, 2).red() * 255)), red);
        EXPECT_EQ(int(std::lround(out.colorAt(int(6 * scale), 1).red() * 255)), red);
    }
    std::filesystem::remove_all(dir);
}

// A y-up view (a chart painting its cached graph back) sees images the right way up, whole or in part.
TEST(ImageTest, ImagesStandUprightInYUpContexts) {
    Bitmap source(2, 4);
    {
        GraphicsContext ctx(source);
        ctx.setFillColor(Color::redColor());
        ctx.fillRect(Rect(0, 0, 2, 2));  // the top half
        ctx.setFillColor(Color::blueColor());
        ctx.fillRect(Rect(0, 2, 2, 2));
    }
    auto image = Image::fromBitmap(source);
    for (bool yUp : {false, true}) {
        SCOPED_TRACE(yUp ? "y-up" : "y-down");
        Bitmap out(40, 40);
        out.fill(Color::whiteColor());
        GraphicsContext ctx(out);
        if (yUp) {
            ctx.translate(0, 40);
            ctx.scale(1, -1);
        }
        image->drawInRect(ctx, Rect(0, 0, 20, 40));
        image->drawInRect(ctx, Rect(20, 0, 20, 40), Rect(0, 1, 2, 2));  // the middle: red over blue
        EXPECT_EQ(out.colorAt(10, 5), Color::redColor());
        EXPECT_EQ(out.colorAt(10, 35), Color::blueColor());
        EXPECT_EQ(out.colorAt(30, 5), Color::redColor());
        EXPECT_EQ(out.colorAt(30, 35), Color::blueColor());
        EXPECT_TRUE(ctx.transform().d == (yUp ? -1 : 1));
    }
}

// An image copied 1:1 onto whole pixels through a clip of several rects: inside the clip its pixels
// (a translucent one blended over what is under it, an opaque one as it is), outside nothing changes.
TEST(ImageTest, OneToOneCopiesThroughAClipKeepOpaqueAndBlendTranslucentPixels) {
    const Color half = Color::blueColor().withAlpha(0.5);
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "one translucent pixel" : "opaque");
        Bitmap source(8, 8);
        {
            GraphicsContext ctx(source);
            ctx.setFillColor(Color::redColor());
            ctx.fillRect(Rect(0, 0, 8, 8));
            if (translucent) {
                ctx.clearRect(Rect(2, 2, 1, 1));
                ctx.setFillColor(half);
                ctx.fillRect(Rect(2, 2, 1, 1));
            }
        }
        auto image = Image::fromBitmap(source);
        Bitmap out(20, 20);
        out.fill(Color::greenColor());
        Bitmap blended(20, 20);
        blended.fill(Color::greenColor());
        {
            GraphicsContext b(blended);
            b.setFillColor(Color::redColor());
            b.fillRect(Rect(4, 4, 8, 8));
            if (translucent) {
                // The image's translucent pixel holds no red: blended over the green under it.
                b.setFillColor(Color::greenColor());
                b.fillRect(Rect(6, 6, 1, 1));
                b.setFillColor(half);
                b.fillRect(Rect(6, 6, 1, 1));
            }
        }
        GraphicsContext ctx(out);
        const std::vector<Rect> clip = {Rect(0, 0, 20, 7), Rect(0, 10, 20, 10)};
        ctx.clipToRects(clip);
        image->drawInRect(ctx, Rect(4, 4, 8, 8), Rect(0, 0, 8, 8));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inClip = y < 7 || y >= 10;
                const uint32_t want = inClip ? blended.pixel(x, y) : Color::greenColor().toInt();
                EXPECT_EQ(out.pixel(x, y), want) << x << "," << y;
            }
    }
}

// An image copied 1:1 onto whole pixels and written straight in leaves the bytes Cairo's composite
// leaves: pixels of every alpha over varied pixels, through a clip of several rects, partly off the
// target, from part of the image, under a whole-pixel shift; an opaque image as well.
TEST(ImageTest, OneToOneCopiesWrittenStraightInMatchCairo) {
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    // Premultiplied pixels; clear and opaque ones often.
    auto fillRandom = [&](Bitmap& b, bool opaque) {
        unsigned char* data = cairo_image_surface_get_data(b.surface());
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const uint32_t pick = next() % 4;
                const uint32_t a = opaque || pick == 0 ? 255 : pick == 1 ? 0 : next() % 256;
                uint32_t p = a << 24;
                for (int shift = 0; shift < 24; shift += 8) p |= (next() % (a + 1)) << shift;
                reinterpret_cast<uint32_t*>(data + y * b.stride())[x] = p;
            }
        b.markDirty();
    };
    Bitmap translucentSource(37, 23), opaqueSource(37, 23);
    fillRandom(translucentSource, false);
    fillRandom(opaqueSource, true);
    const auto translucent = Image::fromBitmap(translucentSource), opaque = Image::fromBitmap(opaqueSource);
    ASSERT_EQ(cairo_image_surface_get_format(opaque->surface()), CAIRO_FORMAT_RGB24);
    EXPECT_TRUE(opaque->storedOpaque()) << "its copies are plain copies of its bytes";
    EXPECT_FALSE(translucent->storedOpaque());
    struct Case {
        const char* name;
        Rect dest, source;
        std::vector<Rect> clip;
        Point shift;
        bool direct;  // whether the copy is written straight in
    };
    const Rect all(0, 0, 37, 23);
    const Case cases[] = {
        {"inside", Rect(5, 3, 37, 23), all, {}, {0, 0}, true},
        {"off the top left", Rect(-4, -6, 37, 23), all, {}, {0, 0}, true},
        {"off the bottom right", Rect(50, 40, 37, 23), all, {}, {0, 0}, true},
        {"part of the image through two rects", Rect(10, 10, 20, 10), Rect(3, 2, 20, 10),
         {Rect(0, 0, 64, 14), Rect(0, 18, 64, 30)}, {0, 0}, true},
        {"shifted", Rect(2, 1, 37, 23), all, {Rect(4, 4, 30, 30)}, {3, 5}, true},
        {"half a pixel off", Rect(5.5, 3, 37, 23), all, {}, {0, 0}, false},
        {"scaled", Rect(5, 3, 30, 23), all, {}, {0, 0}, false},
        {"beyond the image", Rect(5, 3, 40, 23), Rect(0, 0, 40, 23), {}, {0, 0}, false},
    };
    for (const Case& k : cases)
        for (const auto& image : {translucent, opaque}) {
            SCOPED_TRACE(std::string(k.name) + (image == opaque ? ", opaque" : ", translucent"));
            Bitmap outputs[2] = {Bitmap(64, 48), Bitmap(64, 48)};
            long copies = 0;
            for (int direct = 0; direct < 2; ++direct) {
                seed = 99;
                fillRandom(outputs[direct], false);
                detail::copyImagesDirectly = direct == 1;
                const long before = detail::imageCopies;
                {
                    GraphicsContext ctx(outputs[direct]);
                    ctx.translate(k.shift.x, k.shift.y);
                    if (!k.clip.empty()) ctx.clipToRects(k.clip);
                    image->drawInRect(ctx, k.dest, k.source);
                }
                copies = detail::imageCopies - before;
                detail::copyImagesDirectly = true;
            }
            EXPECT_EQ(copies, k.direct ? 1 : 0);
            int differing = 0;
            for (int y = 0; y < 48; ++y)
                differing += std::memcmp(outputs[0].data() + y * outputs[0].stride(),
                                         outputs[1].data() + y * outputs[1].stride(), 64 * 4) != 0;
            EXPECT_EQ(differing, 0);
        }
}

TEST(ImageTest, FittedRectsOfTheFourScalingModes) {
    Bitmap src(40, 20);
    auto image = Image::fromBitmap(src);
    struct Case {
        ImageScaling mode;
        Rect dest, expected;
    } cases[] = {
        {ImageScaling::kProportionallyDown, Rect(0, 0, 100, 100), Rect(30, 40, 40, 20)},  // never enlarged
        {ImageScaling::kProportionallyDown, Rect(0, 0, 20, 20), Rect(0, 5, 20, 10)},
        {ImageScaling::kAxesIndependently, Rect(5, 5, 10, 30), Rect(5, 5, 10, 30)},
        {ImageScaling::kNone, Rect(0, 0, 20, 20), Rect(-10, 0, 40, 20)},  // cropped
        {ImageScaling::kProportionallyUpOrDown, Rect(0, 0, 100, 100), Rect(0, 25, 100, 50)},
    };
    for (const auto& c : cases) EXPECT_EQ(image->fittedRect(c.dest, c.mode), c.expected) << int(c.mode);
}

TEST(GraphicsContextTest, SaveRestoreUnwindsClipTransformAndColours) {
    Bitmap bmp(20, 20);
    bmp.fill(Color::whiteColor());
    GraphicsContext ctx(bmp);
    ctx.setFillColor(Color::redColor());
    ctx.save();
    ctx.clipToRect(Rect(0, 0, 5, 5));
    ctx.translate(2, 2);
    ctx.setFillColor(Color::blueColor());
    ctx.fillRect(Rect(0, 0, 20, 20));
    ctx.restore();
    ctx.restore();  // unbalanced: ignored
    EXPECT_EQ(bmp.pixel(3, 3), Color::blueColor().toInt());
    EXPECT_EQ(bmp.pixel(10, 10), 0xFFFFFFFFu);  // clipped
    EXPECT_EQ(ctx.fillColor(), Color::redColor());
    EXPECT_TRUE(ctx.transform().isIdentity());
    ctx.fillRect(Rect(10, 10, 2, 2));
    EXPECT_EQ(bmp.pixel(10, 10), Color::redColor().toInt());
}

// Every pixel of the bitmap, row by row: two drawings compare equal only pixel for pixel.
std::vector<uint32_t> allPixels(const Bitmap& bitmap) {
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(bitmap.width()) * size_t(bitmap.height()));
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) pixels.push_back(bitmap.pixel(x, y));
    return pixels;
}

// Paths of rects written straight into a bitmap's pixels give the pixels of Cairo's fill: flipped and
// plain contexts, overlapping, empty, negative and out-of-bitmap rects, whole-pixel and part-pixel clips,
// and the cases that must go to Cairo (part-pixel rects or moves, see-through colours, layers, a path
// with more than rects, even-odd filling). A set of rects filled as such gives the same pixels.
TEST(GraphicsContextTest, AlignedRectFillsMatchThePathFill) {
    const std::vector<Rect> whole = {{10, 10, 1, 30}, {11, 5, 1, 40},   {12, 20, 5, 5},   {14, 22, 5, 5},
                                     {30, 30, 0, 9},  {40, 40, -6, -8}, {-5, 90, 20, 30}, {110, -4, 30, 20}};
    struct Case {
        const char* name;
        double ty, d, tx;
        Color color;
        std::optional<Rect> clip;
        std::vector<Rect> rects;
        bool layer;
        WindingRule rule = WindingRule::kNonZero;
        bool triangle = false;
    } cases[] = {
        {"flipped", 100, -1, 0, Color(0.3, 0.6, 0.9), std::nullopt, whole, false},
        {"plain", 0, 1, 0, Color::fromInt(0xFF2040E0u), std::nullopt, whole, false},
        {"whole clip", 100, -1, 0, Color(0.3, 0.6, 0.9), Rect{8, 12, 30, 50}, whole, false},
        {"part clip", 100, -1, 0, Color(0.3, 0.6, 0.9), Rect{8.5, 12, 30, 50.25}, whole, false},
        {"part rects",
         0,
         1,
         0,
         Color(0.3, 0.6, 0.9),
         std::nullopt,
         {{10.5, 10, 1, 30}, {20, 20.25, 5, 5}},
         false},
        {"part move", 0, 1, 0.5, Color(0.3, 0.6, 0.9), std::nullopt, whole, false},
        {"see-through", 0, 1, 0, Color(0.3, 0.6, 0.9, 0.5), std::nullopt, whole, false},
        {"layer", 100, -1, 0, Color(0.3, 0.6, 0.9), std::nullopt, whole, true},
        {"even-odd", 100, -1, 0, Color(0.3, 0.6, 0.9), std::nullopt, whole, false, WindingRule::kEvenOdd},
        {"triangle", 100, -1, 0, Color(0.3, 0.6, 0.9), std::nullopt, whole, false, WindingRule::kNonZero,
         true},
    };
    for (const auto& c : cases) {
        auto draw = [&](bool direct, const std::vector<Rect>& rects, bool asRects = false) {
            detail::writeAlignedRectsDirectly = direct;
            Bitmap bitmap(120, 100);
            {
                GraphicsContext ctx(bitmap);
                ctx.setFillColor(Color(0.5, 0.5, 0.5, 0.5));
                ctx.fillRect({0, 0, 60, 100});
                ctx.translate(c.tx, c.ty);
                ctx.scale(1, c.d);
                if (c.clip) ctx.clipToRect(*c.clip);
                if (c.layer) ctx.beginTransparencyLayer(0.8);
                ctx.setFillColor(c.color);
                BezierPath path;
                for (const Rect& r : rects) path.appendRect(r);
                if (c.triangle && !rects.empty()) {
                    path.moveTo({60, 60});
                    path.lineTo({80, 60});
                    path.lineTo({60, 80});
                    path.close();
                }
                path.setWindingRule(c.rule);
                if (asRects)
                    ctx.fillRects(rects);
                else
                    ctx.fillPath(path);
                if (c.layer) ctx.endTransparencyLayer();
            }
            detail::writeAlignedRectsDirectly = true;
            return allPixels(bitmap);
        };
        const auto path = draw(false, c.rects), direct = draw(true, c.rects);
        EXPECT_TRUE(direct == path) << c.name;
        if (!c.triangle && c.rule == WindingRule::kNonZero) {
            EXPECT_TRUE(draw(true, c.rects, true) == path) << c.name << " as rects";
            EXPECT_TRUE(draw(false, c.rects, true) == path) << c.name << " as rects through Cairo";
        }
        EXPECT_FALSE(path == draw(true, {})) << c.name;
    }
}

// A small shape drawn again takes its coverage as Cairo rendered it and is blended where it lands: the
// pixels stay those of Cairo's own fill or stroke, for curves, a self-crossing even-odd star, strokes
// with joins and each kind of end, moves by whole and part pixels, flips, a scaled fill, opaque and
// see-through colours over opaque, see-through and clear pixels. What must stay Cairo's still draws the
// same: a shape the clip cuts, a scaled or dashed stroke.
// Opaque pixels above, see-through ones below on the left, clear ones below on the right of a 200 x 120
// bitmap; then, for a non-zero `ty`, flipped about it.
void paintMixedGround(GraphicsContext& ctx, double ty) {
    ctx.setFillColor(Color(0.1, 0.7, 0.3));
    ctx.fillRect({0, 0, 200, 60});
    ctx.setFillColor(Color(0.5, 0.5, 0.5, 0.5));
    ctx.fillRect({0, 60, 100, 60});
    if (ty != 0) {
        ctx.translate(0, ty);
        ctx.scale(1, -1);
    }
}

// A drawing over the mixed ground as Cairo gives it (kept coverage off) and with kept coverage, and
// whether the second drew from it.
struct BothWays {
    std::vector<uint32_t> cairo, kept;
    bool reused = false;
};
BothWays drawBothWays(double ty, const std::function<void(GraphicsContext&)>& paint) {
    auto draw = [&](bool reuse) {
        detail::reuseShapeCoverage = reuse;
        Bitmap bitmap(200, 120);
        {
            GraphicsContext ctx(bitmap);
            paintMixedGround(ctx, ty);
            paint(ctx);
        }
        detail::reuseShapeCoverage = true;
        return allPixels(bitmap);
    };
    BothWays out;
    out.cairo = draw(false);
    const long before = detail::keptCoverageDraws;
    out.kept = draw(true);
    out.reused = detail::keptCoverageDraws > before;
    return out;
}

TEST(GraphicsContextTest, ShapesDrawnAgainFromKeptCoverageMatchCairo) {
    struct Case {
        const char* name;
        double tx, ty, scale;
        std::optional<Rect> clip;
        bool stroke;
        std::function<BezierPath()> shape;
        bool reused = true;
        Color color = Color(0.85, 0.25, 0.1);
        double y = 0;  // where the copies start: over the opaque (0) or see-through (60) pixels
    };
    auto circle = [] { return BezierPath::roundedRect({3.5, 4.5, 30, 30}, 15, 15); };
    auto star = [] {
        BezierPath p = BezierPath::polyline({{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}}, true);
        p.setWindingRule(WindingRule::kEvenOdd);
        return p;
    };
    auto slanted = [] { return BezierPath::line({4, 10}, {62, 11}); };
    auto thick = [](LineCap cap) {
        return [cap] {
            BezierPath p = BezierPath::line({4.3, 10.2}, {30, 31});
            p.setLineWidth(2.5);
            p.setLineCap(cap);
            return p;
        };
    };
    auto chevron = [] {
        BezierPath p = BezierPath::polyline({{12, 4}, {6, 12}, {12, 20}}, false);
        p.setLineWidth(1.5);
        return p;
    };
    auto dashed = [slanted] {
        BezierPath p = slanted();
        p.setLineDash({4, 2}, 0);
        return p;
    };
    const Case cases[] = {
        {"circle", 0, 0, 1, std::nullopt, false, circle},
        {"circle, part-pixel move", 0.25, 0, 1, std::nullopt, false, circle},
        {"rounded rect, flipped", 0, 100, 1, std::nullopt, false,
         [] { return BezierPath::roundedRect({2.5, 3.5, 33, 21}, 5, 5); }},
        {"oval", 0, 0, 1, std::nullopt, false, [] { return BezierPath::oval({2.3, 3.1, 21.4, 13}); }},
        {"triangle", 0.5, 0, 1, std::nullopt, false,
         [] { return BezierPath::polyline({{20.3, 2}, {31.7, 36.2}, {2.5, 14.1}}, true); }},
        {"scaled fill", 0.5, 0, 1.5, std::nullopt, false, circle},
        {"slanted line", 0, 0, 1, std::nullopt, true, slanted},
        {"slanted line, flipped", 0, 99.5, 1, std::nullopt, true, slanted},
        {"thick line", 0.5, 0, 1, std::nullopt, true, thick(LineCap::kButt)},
        {"clip holding some", 0, 0, 1, Rect{0, 0, 120, 60}, false, circle},
        {"clip cutting", 0, 0, 1, Rect{10, 6, 50, 60}, false, circle, false},
        {"over see-through and clear", 0, 0, 1, std::nullopt, false, circle, true, Color(0.85, 0.25, 0.1), 60},
        {"self-crossing star", 0.5, 0, 1, std::nullopt, false, star},
        {"chevron", 0.5, 0, 1, std::nullopt, true, chevron},
        {"round-ended line", 0.5, 0, 1, std::nullopt, true, thick(LineCap::kRound)},
        {"square-ended line", 0.5, 0, 1, std::nullopt, true, thick(LineCap::kSquare)},
        {"scaled stroke", 0, 0, 2, std::nullopt, true, slanted, false},
        {"dashed", 0, 0, 1, std::nullopt, true, dashed, false},
        {"see-through colour", 0, 0, 1, std::nullopt, false, circle, true, Color(0.85, 0.25, 0.1, 0.5)},
        {"see-through colour over see-through and clear", 0, 0, 1, std::nullopt, false, circle, true,
         Color(0.3, 0.6, 0.9, 0.37), 60},
        {"see-through stroke", 0.25, 0, 1, std::nullopt, true, [] {
             BezierPath p = BezierPath::oval({2.25, 3.25, 11.5, 11.5});
             p.setLineWidth(0.5);
             return p;
         }, true, Color::fromRGB255(0, 0, 0, 50)},
        // A round button filling its bounds, which clip it (and the bitmap's edges): its covered pixels
        // stay inside though its bound reaches a pixel past them.
        {"dot touching the clip and the bitmap's edges", 0, 0, 1, Rect{0, 0, 200, 29}, false,
         [] { return BezierPath::oval({0, 0, 12, 12}); }},
        {"see-through rim touching the clip", 0, 0, 1, Rect{0, 0, 200, 29}, true, [] {
             BezierPath p = BezierPath::oval({0.25, 0.25, 11.5, 11.5});
             p.setLineWidth(0.5);
             return p;
         }, true, Color::fromRGB255(0, 0, 0, 50)},
    };
    for (const Case& c : cases) {
        const BothWays both = drawBothWays(c.ty, [&](GraphicsContext& ctx) {
            ctx.translate(c.tx, 0);
            ctx.scale(c.scale, c.scale);
            if (c.clip) ctx.clipToRect(*c.clip);
            ctx.setFillColor(c.color);
            ctx.setStrokeColor(c.color);
            // The same shape at whole-pixel steps: the first is Cairo's, the rest may be kept.
            for (int i = 0; i < 4; ++i) {
                ctx.save();
                ctx.translate(41 * i / c.scale, (c.y + 17 * (i % 2)) / c.scale);
                if (c.stroke)
                    ctx.strokePath(c.shape());
                else
                    ctx.fillPath(c.shape());
                ctx.restore();
            }
        });
        EXPECT_EQ(both.reused, c.reused) << "reused: " << c.name;
        EXPECT_TRUE(both.kept == both.cairo) << c.name;
    }
}

// A stroke along the axes (a tab's open outline, a bracket) is kept shortened: outlines of other lengths
// whose edges fall at the same places within their pixels draw from the same kept coverage, and must
// still give Cairo's pixels, opaque or over see-through ground, flipped, and cut by no clip.
TEST(GraphicsContextTest, AxisOutlinesOfOtherLengthsFromKeptCoverageMatchCairo) {
    struct Case {
        const char* name;
        double x, y;  // where the first outline starts
        double width = 1;
        LineCap cap = LineCap::kButt;
        LineJoin join = LineJoin::kMiter;
        double ty = 0;  // flipped about this height when set
        bool closed = false;
    };
    const Case cases[] = {
        {"open outline", 3.37, 1.5},
        {"open outline on whole pixels", 3, 1},
        {"open outline, part-pixel everywhere", 3.71, 2.29},
        {"thick, square ends", 3.2, 2.6, 2.5, LineCap::kSquare},
        {"round joins", 3.4, 2.2, 1.5, LineCap::kButt, LineJoin::kRound},
        {"flipped", 3.37, 1.5, 1, LineCap::kButt, LineJoin::kMiter, 118},
        {"closed, part-pixel", 3.6, 2.4, 1, LineCap::kButt, LineJoin::kMiter, 0, true},
    };
    const double widths[] = {20, 33, 20, 47, 33, 20}, heights[] = {11, 11, 26, 11, 40, 26};
    for (const Case& c : cases) {
        const BothWays both = drawBothWays(c.ty, [&](GraphicsContext& ctx) {
            ctx.setStrokeColor(Color(0.85, 0.25, 0.1));
            double x = c.x;
            for (int i = 0; i < 6; ++i) {
                const double w = widths[i], h = heights[i], y = c.y + (i % 2) * 60;
                BezierPath p;
                p.moveTo({x, y + h});
                p.lineTo({x, y});
                p.lineTo({x + w, y});
                p.lineTo({x + w, y + h});
                if (c.closed) p.close();
                p.setLineWidth(c.width);
                p.setLineCap(c.cap);
                p.setLineJoin(c.join);
                ctx.strokePath(p);
                x += i % 2 ? w + 9 : 0;
            }
        });
        EXPECT_TRUE(both.reused) << c.name;
        EXPECT_TRUE(both.kept == both.cairo) << c.name;
    }
}

// Lone axis-aligned segments are filled as their box, and boxes on Cairo's grid written from the coverage
// of their ends: both must give Cairo's own stroke pixel for pixel, at every place within a pixel.
TEST(GraphicsContextTest, AxisSegmentsAndBoxesMatchCairo) {
    struct Case {
        const char* name;
        Point from, to;
        double width = 1;
        LineCap cap = LineCap::kButt;
        double ty = 0;  // flipped about this height when set
        std::optional<Rect> clip = std::nullopt;
        Color color = Color(0.2, 0.3, 0.9);
        bool direct = true;  // some boxes are written from kept coverage
        int copies = 1;      // the segment this many times in one path, each moved on by `step`
        Point step{0, 0};
        LineJoin join = LineJoin::kMiter;
    };
    const Case cases[] = {
        {"horizontal on whole points", {0, 10}, {150, 10}},
        {"horizontal on half points", {0.5, 10.5}, {150.5, 10.5}},
        {"vertical, part-pixel ends", {20.25, 3.75}, {20.25, 90.125}},
        {"short", {30, 20}, {31.5, 20}},
        {"wide with square ends", {10.5, 40}, {120, 40}, 3, LineCap::kSquare},
        {"wide, fractional width", {4, 50.25}, {100.375, 50.25}, 2.5},
        {"right to left", {140.75, 60}, {3.25, 60}},
        {"flipped", {0, 10.5}, {150, 10.5}, 1, LineCap::kButt, 99.5},
        {"over the see-through half", {10, 70.5}, {190, 70.5}, 2},
        {"clip holding it", {5, 30}, {100, 30}, 1, LineCap::kButt, 0, Rect{0, 0, 150, 60}},
        // (a box a whole-pixel clip cuts is written cut)
        {"clip cutting it", {5, 30}, {180, 30}, 1, LineCap::kButt, 0, Rect{0, 0, 150, 60}, Color(0.2, 0.3, 0.9), true},
        {"off the grid", {0.3, 10.1}, {150.7, 10.1}},
        {"vertical off the grid, flipped", {20.3, 3.1}, {20.3, 90.7}, 1, LineCap::kButt, 99.5},
        {"wide off the grid with square ends", {10.1, 40.3}, {120.7, 40.3}, 3, LineCap::kSquare},
        {"separators off the grid in one path", {20.3, 5.5}, {20.3, 25.5}, 1, LineCap::kButt, 0, std::nullopt,
         Color(0.2, 0.3, 0.9), true, 6, {107.0 / 7, 0}},
        // (the segment is Cairo's; the rect filled beside it, off the grid, is written)
        {"ends rounding to one fixed point", {30.0001, 20}, {30.0002, 20}, 1, LineCap::kButt, 0, std::nullopt,
         Color(0.2, 0.3, 0.9), true},
        {"off the grid, clip cutting it", {5.3, 30.1}, {180.7, 30.1}, 1, LineCap::kButt, 0, Rect{0, 0, 150, 60},
         Color(0.2, 0.3, 0.9), true},
        // A clip off the grid is no set of whole-pixel rects: Cairo cuts.
        {"clip off the grid cutting it", {5, 30}, {180, 30}, 1, LineCap::kButt, 0, Rect{0.5, 0, 150, 60},
         Color(0.2, 0.3, 0.9), false},
        {"round ends", {10.5, 40}, {120, 40}, 3, LineCap::kRound},
        {"round joins", {0, 10}, {150, 10}, 1, LineCap::kButt, 0, std::nullopt, Color(0.2, 0.3, 0.9), true, 1,
         {0, 0}, LineJoin::kRound},
        {"bevelled joins", {0.5, 10.25}, {150, 10.25}, 1, LineCap::kButt, 0, std::nullopt, Color(0.2, 0.3, 0.9), true,
         1, {0, 0}, LineJoin::kBevel},
        {"separators in one path", {20, 5.5}, {20, 25.5}, 1, LineCap::kButt, 0, std::nullopt, Color(0.2, 0.3, 0.9),
         true, 6, {17.5, 0}},
        {"segments sharing pixels in one path", {20, 5}, {20, 25}, 1, LineCap::kButt, 0, std::nullopt,
         Color(0.2, 0.3, 0.9), true, 4, {1.5, 0}},
        {"see-through colour", {0, 10}, {150, 10}, 1, LineCap::kButt, 0, std::nullopt, Color(0.2, 0.3, 0.9, 0.5), false},
        // A tab's width off the grid: Cairo rounds the rect's corner and its size, not its far edge.
        {"width off the grid, flipped", {0.3, 10.1}, {0.3 + 107.0 / 7 * 5, 10.1}, 1, LineCap::kButt, 99.5},
    };
    for (const Case& c : cases) {
        long written = 0;
        auto draw = [&](bool direct) {
            detail::reuseShapeCoverage = direct;
            detail::fillAxisSegments = direct;
            Bitmap bitmap(200, 120);
            {
                GraphicsContext ctx(bitmap);
                paintMixedGround(ctx, c.ty);
                if (c.clip) ctx.clipToRect(*c.clip);
                ctx.setStrokeColor(c.color);
                ctx.setFillColor(c.color);
                ctx.setLineWidth(c.width);
                const long start = detail::boxWrites;
                // Drawn at several places within a pixel and again over itself.
                for (double shift : {0.0, 0.25, 0.5, 0.75, 13.0}) {
                    BezierPath line;
                    for (int k = 0; k < c.copies; ++k) {
                        line.moveTo({c.from.x + shift + k * c.step.x, c.from.y + shift * 3 + k * c.step.y});
                        line.lineTo({c.to.x + shift + k * c.step.x, c.to.y + shift * 3 + k * c.step.y});
                    }
                    line.setLineWidth(c.width);
                    line.setLineCap(c.cap);
                    line.setLineJoin(c.join);
                    ctx.strokePath(line);
                    ctx.fillRect({c.from.x + shift, c.from.y + 20 + shift, std::fabs(c.to.x - c.from.x) + 0.5, c.width});
                }
                written = detail::boxWrites - start;
            }
            detail::reuseShapeCoverage = true;
            detail::fillAxisSegments = true;
            return allPixels(bitmap);
        };
        const auto cairo = draw(false);
        EXPECT_TRUE(draw(true) == cairo) << c.name;
        EXPECT_EQ(written > 0, c.direct) << c.name;
    }
}

// Filled rects written straight in give Cairo's pixels: narrow columns (a split bar, a window's edge)
// and tall ones, ends off the grid, flipped, and a rect a whole-pixel clip cuts; a clip off the grid
// leaves the fill to Cairo.
TEST(GraphicsContextTest, FilledRectsWrittenStraightInMatchCairo) {
    struct Case {
        const char* name;
        Rect rect;
        std::optional<Rect> clip;
        double ty = 0;
        bool direct = true;
    } cases[] = {
        {"one-pixel column", {30, 5, 1, 100}, std::nullopt},
        {"two-pixel column", {31, 5, 2, 100}, std::nullopt},
        {"three-pixel column", {40, 5, 3, 90}, std::nullopt},
        {"six-pixel column", {50, 2, 6, 110}, std::nullopt},
        {"wide and tall", {2, 3, 150, 100}, std::nullopt},
        {"column off the grid", {60.25, 4.5, 2.5, 80.75}, std::nullopt},
        {"tall off the grid, flipped", {70.5, 3.25, 40.25, 90.5}, std::nullopt, 120},
        {"cut by a whole-pixel clip", {20, 10, 160, 100}, Rect{30, 20, 100, 60}, 0},
        {"column cut by a whole-pixel clip", {45.5, 0, 1, 120}, Rect{30, 20, 100, 60}, 0},
        {"cut by a clip off the grid", {20, 10, 160, 100}, Rect{30.5, 20, 100, 60}, 0, false},
    };
    for (const Case& c : cases) {
        long written = 0;
        auto draw = [&](bool direct) {
            detail::reuseShapeCoverage = direct;
            Bitmap bitmap(200, 120);
            {
                GraphicsContext ctx(bitmap);
                paintMixedGround(ctx, c.ty);
                if (c.clip) ctx.clipToRect(*c.clip);
                ctx.setFillColor(Color(0.2, 0.3, 0.9));
                const long start = detail::boxWrites;
                ctx.fillRect(c.rect);
                written = detail::boxWrites - start;
            }
            detail::reuseShapeCoverage = true;
            return allPixels(bitmap);
        };
        const auto cairo = draw(false);
        EXPECT_TRUE(draw(true) == cairo) << c.name;
        EXPECT_EQ(written > 0, c.direct) << c.name;
    }
}

// A rectangle's mitred outline whose stroke edges fall on whole pixels is written as four boxes; any
// other outline goes to Cairo. Both ways must give Cairo's own stroke pixel for pixel.
TEST(GraphicsContextTest, RectOutlinesOnWholePixelsMatchCairo) {
    struct Case {
        const char* name;
        Rect rect;
        double width = 1;
        bool direct = true;  // written as boxes
        double ty = 0;       // flipped about this height when set
        std::vector<Rect> clip = {};
        Color color = Color(0.2, 0.3, 0.9);
        LineJoin join = LineJoin::kMiter;
        std::vector<double> dash = {};
    };
    const Case cases[] = {
        {"half points, one wide", {10.5, 8.5, 120, 40}},
        {"whole points, two wide", {20, 30, 90, 50}, 2},
        {"flipped", {10.5, 8.5, 120, 40}, 1, true, 99},
        {"over the see-through and clear pixels", {40.5, 50.5, 120, 50}},
        {"clip holding it", {10.5, 8.5, 120, 40}, 1, true, 0, {{0, 0, 150, 60}}},
        {"clip cutting it", {10.5, 8.5, 180, 40}, 1, true, 0, {{0, 0, 150, 60}}},
        {"a cross-hair's two bands", {10.5, 8.5, 120, 40}, 1, true, 0, {{60, 0, 3, 120}, {0, 20, 200, 14}}},
        {"two bands, flipped", {10.5, 8.5, 120, 40}, 1, true, 99, {{60, 0, 3, 120}, {0, 20, 200, 14}}},
        {"bands off whole pixels", {10.5, 8.5, 120, 40}, 1, false, 0, {{60.5, 0, 3, 120}, {0, 20, 200, 14}}},
        {"whole points, one wide", {10, 8, 120, 40}, 1, false},
        {"fractional", {10.3, 8.7, 120.2, 40.1}, 1, false},
        {"three wide on half points", {10.5, 8.5, 120, 40}, 3},
        {"no inner box", {10.5, 8.5, 120, 0.5}, 1, false},
        {"see-through colour", {10.5, 8.5, 120, 40}, 1, false, 0, {}, Color(0.2, 0.3, 0.9, 0.5)},
        {"round joins", {10.5, 8.5, 120, 40}, 1, false, 0, {}, Color(0.2, 0.3, 0.9), LineJoin::kRound},
        {"dashed", {10.5, 8.5, 120, 40}, 1, false, 0, {}, Color(0.2, 0.3, 0.9), LineJoin::kMiter, {3, 2}},
    };
    for (const Case& c : cases) {
        long written = 0;
        auto draw = [&](bool direct) {
            detail::fillAxisSegments = direct;
            detail::reuseShapeCoverage = direct;
            Bitmap bitmap(200, 120);
            {
                GraphicsContext ctx(bitmap);
                paintMixedGround(ctx, c.ty);
                if (!c.clip.empty()) ctx.clipToRects(c.clip);
                const long start = detail::boxWrites;
                BezierPath outline = BezierPath::rect(c.rect);
                outline.setLineWidth(c.width);
                outline.setLineJoin(c.join);
                if (!c.dash.empty()) outline.setLineDash(c.dash, 0);
                ctx.setStrokeColor(c.color);
                ctx.strokePath(outline);
                written = detail::boxWrites - start;
            }
            detail::fillAxisSegments = true;
            detail::reuseShapeCoverage = true;
            return allPixels(bitmap);
        };
        const auto cairo = draw(false);
        EXPECT_TRUE(draw(true) == cairo) << c.name;
        EXPECT_EQ(written > 0, c.direct) << c.name;
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Drawing in a clear colour is skipped as changing no pixel; whatever else the drawing carries (a shadow,
// a text background or stroke, a run in its own colour) still shows, and clear drawing leaves the ground.
TEST(GraphicsContextTest, ClearColoursDrawNothingButWhatElseTheyCarryShows) {
    const Color clear = Color::clearColor(), red = Color::fromRGB255(220, 30, 30);
    const auto text = [](std::function<void(TextAttributes&, std::vector<TextRun>&)> set) {
        return [set](GraphicsContext& ctx) {
            TextAttributes a;
            a.font = Font::systemFont(14);
            a.foreground = Color::clearColor();
            std::vector<TextRun> runs;
            set(a, runs);
            AttributedString s("Wide text", a);
            for (const TextRun& r : runs) s.addRun(r);
            s.drawInRect(ctx, Rect(4, 4, 100, 24));
        };
    };
    struct Case {
        const char* what;
        std::function<void(GraphicsContext&)> draw;
        bool shows;
    };
    const Case cases[] = {
        {"clear fill",
         [&](GraphicsContext& c) {
             c.setFillColor(clear);
             c.fillRect(Rect(2, 2, 40.5, 20));
         },
         false},
        {"clear stroke",
         [&](GraphicsContext& c) {
             c.setStrokeColor(clear);
             c.strokeLine({2, 8}, {90, 8});
         },
         false},
        {"clear text", text([](TextAttributes&, std::vector<TextRun>&) {}), false},
        {"clear fill with a shadow",
         [&](GraphicsContext& c) {
             c.setShadow(Shadow{{3, 3}, 0, red});
             c.setFillColor(clear);
             c.fillRect(Rect(2, 2, 40, 20));
         },
         true},
        {"red fill at no alpha",
         [&](GraphicsContext& c) {
             c.setAlpha(0);
             c.setFillColor(red);
             c.fillRect(Rect(2, 2, 40, 20));
         },
         false},
        {"clear text on a background",
         text([&](TextAttributes& a, std::vector<TextRun>&) { a.background = red; }), true},
        {"clear text stroked", text([&](TextAttributes& a, std::vector<TextRun>&) {
             a.strokeWidth = 2;
             a.strokeColor = red;
         }),
         true},
        {"clear text with a red run", text([&](TextAttributes&, std::vector<TextRun>& runs) {
             TextRun r;
             r.start = 0;
             r.length = 4;
             r.foreground = red;
             runs.push_back(r);
         }),
         true},
    };
    for (const Case& c : cases) {
        Bitmap bitmap(120, 40);
        {
            GraphicsContext ctx(bitmap);
            GraphicsContext::Scope scope(ctx);
            ctx.setFillColor(Color::fromRGB255(240, 240, 240));
            ctx.fillRect(Rect(0, 0, 120, 40));
            c.draw(ctx);
        }
        int changed = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                changed += bitmap.pixel(x, y) != Color::fromRGB255(240, 240, 240).toInt();
        EXPECT_EQ(changed > 0, c.shows) << c.what << ": " << changed << " pixels changed";
    }
}

}  // namespace
}  // namespace platform
