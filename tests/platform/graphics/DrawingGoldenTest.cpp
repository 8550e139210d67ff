/*
 * Draws text, gradients, clips and scaled images and checks each rendering in two ways. Probes of
 * single pixels or ink counts come first and pin down one property each; the comparison with a
 * stored PNG then covers the whole canvas but forgives small differences. The probes use EXPECT,
 * so the comparison still runs after one fails. When goldens are being rewritten that last step
 * compares nothing, and the probes are the only check on the drawing.
 */
#include <gtest/gtest.h>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "tests/platform/graphics/GoldenImage.h"

namespace platform {
namespace {

using platform::testing::inkPixels;
using platform::testing::matchesGolden;

// The bitmap must stay declared before the context: members are built in declaration order, and
// the context is constructed on the bitmap.
struct Canvas {
    Bitmap bitmap;
    GraphicsContext ctx;
    Canvas(int w, int h) : bitmap(w, h), ctx(bitmap) { bitmap.fill(Color::whiteColor()); }
};

TextAttributes textAttrs(const char* family, double size, LineBreakMode mode,
                         TextAlignment align = TextAlignment::kLeft) {
    TextAttributes a;
    a.font = Font(family, size);
    a.paragraph.lineBreakMode = mode;
    a.paragraph.alignment = align;
    return a;
}

TEST(DrawingGoldenTest, TextTruncationAndWrapping) {
    Canvas c(240, 150);
    const std::string text = "Shanghai Composite Index closing";
    Rect boxes[] = {Rect(10, 10, 140, 20), Rect(10, 40, 105, 50), Rect(10, 100, 105, 50)};
    LineBreakMode modes[] = {LineBreakMode::kTruncatingTail, LineBreakMode::kWordWrapping,
                             LineBreakMode::kCharWrapping};
    for (int i = 0; i < 3; ++i) {
        // This grey is 55 below white in each channel, so the ink count further down with
        // tolerance 60 ignores it, while the default tolerance of 40 would count it.
        c.ctx.setStrokeColor(Color::fromRGB255(200, 200, 200));
        // Growing the box by half a point puts a one-wide line on the whole pixels just outside
        // it, clear of the text area.
        c.ctx.strokeRect(boxes[i].insetBy(-0.5, -0.5));
        AttributedString(text, textAttrs("Helvetica Neue", 13, modes[i])).drawInRect(c.ctx, boxes[i]);
    }
    // Right alignment in a clipping box: the text ends at the box's right edge.
    AttributedString("12.34", textAttrs("Helvetica Neue", 13, LineBreakMode::kClipping, TextAlignment::kRight))
        .drawInRect(c.ctx, Rect(160, 10, 70, 20));
    // The box spans x 160 to 230. Right-aligned text leaves columns 160 to 189 blank and puts its
    // ink in 200 to 229, which the next check counts.
    EXPECT_EQ(inkPixels(c.bitmap, 160, 10, 30, 20, 0xFFFFFFFF), 0);
    EXPECT_GT(inkPixels(c.bitmap, 200, 10, 30, 20, 0xFFFFFFFF), 20);
    // Nothing drawn outside the boxes.
    EXPECT_EQ(inkPixels(c.bitmap, 151, 30, 8, 120, 0xFFFFFFFF, 60), 0);
    EXPECT_TRUE(matchesGolden(c.bitmap, HX_PLATFORM_TESTS_DIR "/graphics/golden", "text-truncation"));
}

TEST(DrawingGoldenTest, ChineseTextThroughTheCjkFont) {
    Canvas c(260, 70);
    TextAttributes a = textAttrs("PingFang SC", 18, LineBreakMode::kClipping);
    a.foreground = Color::fromRGB255(200, 0, 0);
    AttributedString("上证指数 3245.67", a).drawAtPoint(c.ctx, {10, 8});
    // Chinese inside a Latin family falls back to the CJK font, with a background run.
    TextAttributes b = textAttrs("Helvetica Neue", 16, LineBreakMode::kClipping);
    AttributedString mixed("涨跌 +1.23% 成交量", b);
    // Run offsets count UTF-8 bytes: the first two characters take three bytes each, so a length
    // of 6 covers exactly those two.
    mixed.addRun({0, 6, std::nullopt, Color::whiteColor(), Color::fromRGB255(0, 140, 0), std::nullopt, std::nullopt});
    mixed.drawAtPoint(c.ctx, {10, 38});
    EXPECT_GT(inkPixels(c.bitmap, 10, 8, 80, 26, 0xFFFFFFFF), 150);  // the four ideographs have ink
    EXPECT_TRUE(matchesGolden(c.bitmap, HX_PLATFORM_TESTS_DIR "/graphics/golden", "cjk-text"));
}

TEST(DrawingGoldenTest, LinearGradients) {
    Canvas c(200, 100);
    Gradient two(Color::fromRGB255(255, 0, 0), Color::fromRGB255(0, 0, 255));
    two.drawInRect(c.ctx, Rect(0, 0, 200, 40), 0);
    Gradient three({Color::blackColor(), Color::whiteColor(), Color::fromRGB255(0, 160, 0)}, {0.0, 0.3, 1.0});
    three.drawInPath(c.ctx, BezierPath::roundedRect(Rect(10, 50, 180, 40), 8, 8), 90);
    EXPECT_GT(c.bitmap.colorAt(1, 20).red(), 0.95);
    EXPECT_GT(c.bitmap.colorAt(198, 20).blue(), 0.95);
    // Column 100 is the middle of the 200-wide rect, where red has fallen halfway from 1 to 0.
    EXPECT_NEAR(c.bitmap.colorAt(100, 20).red(), 0.5, 0.05);
    // The corner's arc is centred at (18, 58) with radius 8, and this pixel's centre is about 9.2
    // away, far enough that anti-aliasing does not touch it.
    EXPECT_EQ(c.bitmap.pixel(11, 51), 0xFFFFFFFFu);  // outside the rounded corner
    // The stops are black at 0 and white at 0.3, so 0.15 lies halfway between them and gives
    // mid-grey.
    EXPECT_NEAR(three.interpolatedColorAtLocation(0.15).red(), 0.5, 0.01);
    EXPECT_TRUE(matchesGolden(c.bitmap, HX_PLATFORM_TESTS_DIR "/graphics/golden", "gradient"));
}

TEST(DrawingGoldenTest, ClippingToRectsAndPaths) {
    Canvas c(120, 60);
    c.ctx.save();
    c.ctx.clipToRects({Rect(0, 0, 30, 30), Rect(40, 10, 20, 40)});
    c.ctx.setFillColor(Color::fromRGB255(0, 100, 200));
    c.ctx.fillRect(Rect(0, 0, 120, 60));
    // Drops the first clip, whose rects end at x = 60, before the oval starting at x = 70 becomes
    // the clip.
    c.ctx.restore();
    c.ctx.save();
    BezierPath::oval(Rect(70, 5, 45, 45)).addClip(c.ctx);
    c.ctx.setStrokeColor(Color::fromRGB255(220, 0, 0));
    c.ctx.setLineWidth(3);
    for (int x = 60; x < 130; x += 8) c.ctx.strokeLine({double(x), 0}, {double(x) - 20, 60});
    c.ctx.restore();
    // x = 35 falls in the gap between the two rects, which end at 30 and start at 40. The next
    // probe is inside the oval's bounding box but outside its curve.
    EXPECT_EQ(c.bitmap.pixel(35, 5), 0xFFFFFFFFu);
    EXPECT_EQ(c.bitmap.pixel(72, 8), 0xFFFFFFFFu);
    EXPECT_NE(c.bitmap.pixel(15, 15), 0xFFFFFFFFu);
    EXPECT_TRUE(matchesGolden(c.bitmap, HX_PLATFORM_TESTS_DIR "/graphics/golden", "clip"));
}

TEST(DrawingGoldenTest, ImageScalingModes) {
    Bitmap src(40, 20);
    {
        GraphicsContext g(src);
        g.setFillColor(Color::fromRGB255(230, 120, 0));
        g.fillRect(Rect(0, 0, 20, 20));
        g.setFillColor(Color::fromRGB255(0, 90, 200));
        g.fillRect(Rect(20, 0, 20, 20));
        g.setStrokeColor(Color::blackColor());
        g.setLineWidth(2);
        g.strokeLine({0, 0}, {40, 20});
    }
    auto image = Image::fromBitmap(src);
    Canvas c(280, 80);
    ImageScaling modes[] = {ImageScaling::kProportionallyDown, ImageScaling::kAxesIndependently, ImageScaling::kNone,
                            ImageScaling::kProportionallyUpOrDown};
    for (int i = 0; i < 4; ++i) {
        Rect box(10 + i * 68, 10, 60, 60);
        // Narrower than the 40-wide image, so that drawing without scaling meets a box it does not
        // fit.
        if (modes[i] == ImageScaling::kNone) box = Rect(10 + i * 68, 10, 30, 60);
        c.ctx.setStrokeColor(Color::fromRGB255(180, 180, 180));
        c.ctx.strokeRect(box.insetBy(-0.5, -0.5));
        image->drawInRect(c.ctx, box, modes[i]);
    }
    // Centred in the box, the 40x20 image covers rows 30 to 49. Enlarged to 60x30 it would start
    // at row 25 and colour this pixel.
    EXPECT_EQ(c.bitmap.pixel(32, 25), 0xFFFFFFFFu);  // proportionally down leaves the image at 40x20
    // The second box starts at (78, 10). An image that kept its proportions would leave this
    // corner white.
    EXPECT_NE(c.bitmap.pixel(80, 12), 0xFFFFFFFFu);  // stretched fills the box
    EXPECT_TRUE(matchesGolden(c.bitmap, HX_PLATFORM_TESTS_DIR "/graphics/golden", "image-modes"));
}

}  // namespace
}  // namespace platform
