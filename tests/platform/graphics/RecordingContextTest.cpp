// What drawing code asks of the context, checked on a recording: faults that leave the pixels of the
// drawing itself right (a clip or transform left behind, text drawn twice or outside its rect).

#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"

namespace platform {
namespace {

// Drives drawing calls of images, gradients, attributed strings and paths into a RecordingContext,
// then inspects the context's state and the list of calls it kept. The table-driven tests build a
// new 200 x 100 context for each case, flip it when the case asks for y-up, draw once and check.
// State checks compare transform, clip, alpha and save depth with their values before the draw;
// content checks read the recorded text calls. A last test covers the recorder itself, on which
// the others rely.
TextAttributes textAttributes(LineBreakMode mode = LineBreakMode::kTruncatingTail) {
    TextAttributes a;
    a.font = Font("Helvetica Neue", 13);
    a.foreground = Color::fromRGB255(200, 30, 40);
    a.paragraph.lineBreakMode = mode;
    return a;
}

// A context whose user space is y-up, as an unflipped view's is.
void flipUp(GraphicsContext& ctx) {
    // The order matters: the scale applies to points first, then the translation, so y becomes
    // height - y. With height 100, user y 10 lands at device y 90; the other order would put the
    // drawing off the page.
    ctx.translate(0, ctx.deviceSize().height);
    ctx.scale(1, -1);
}

// Touching edges count as inside, and each side may overshoot by 0.01 so that rounding in the
// transforms doesn't fail a test.
bool contains(const Rect& outer, const Rect& inner) {
    const double e = 0.01;
    return inner.minX() >= outer.minX() - e && inner.maxX() <= outer.maxX() + e && inner.minY() >= outer.minY() - e &&
           inner.maxY() <= outer.maxY() + e;
}

// Every helper restores what it changes: a leaked clip or transform shows only in what is drawn after.
TEST(RecordingContextTest, DrawingHelpersLeaveTheContextAsTheyFoundIt) {
    Bitmap pixels(4, 2);
    pixels.fill(Color::greenColor());
    auto image = Image::fromBitmap(pixels);
    Gradient gradient(Color::redColor(), Color::blueColor());
    AttributedString number("12.34", textAttributes());
    AttributedString wide("1234567890.1234567890", textAttributes(LineBreakMode::kClipping));
    AttributedString words("Quotes for the whole market", textAttributes(LineBreakMode::kWordWrapping));
    TextAttributes shadowed = textAttributes();
    shadowed.shadow = Shadow{{2, 2}, 3, Color::blackColor()};
    AttributedString withShadow("涨幅", shadowed);
    // The lambdas capture the locals above by reference, so those must outlive the loop that calls
    // them.
    const struct {
        const char* name;
        bool yUp;
        std::function<void(GraphicsContext&)> draw;
    } cases[] = {
        {"image scaled down", false, [&](GraphicsContext& c) { image->drawInRect(c, {10, 10, 40, 40}, ImageScaling::kProportionallyDown); }},
        {"image part", false, [&](GraphicsContext& c) { image->drawInRect(c, {10, 10, 40, 40}, Rect(1, 0, 2, 2), 0.5); }},
        {"linear gradient", false, [&](GraphicsContext& c) { gradient.drawInRect(c, {10, 10, 50, 20}, 45.0); }},
        {"gradient in a path", false,
         [&](GraphicsContext& c) { gradient.drawInPath(c, BezierPath::oval({10, 10, 50, 20}), 90.0); }},
        {"radial gradient", false, [&](GraphicsContext& c) { gradient.drawInRect(c, {10, 10, 50, 20}, Point{0.5, 0}); }},
        {"glyph text", false, [&](GraphicsContext& c) { number.drawInRect(c, {10, 10, 100, 20}); }},
        {"clipped glyph text", false, [&](GraphicsContext& c) { wide.drawInRect(c, {10, 10, 30, 20}); }},
        {"wrapped text", false, [&](GraphicsContext& c) { words.drawInRect(c, {10, 10, 60, 60}); }},
        {"text with a shadow", false, [&](GraphicsContext& c) { withShadow.drawAtPoint(c, {10, 10}); }},
        {"y-up text in a rect", true, [&](GraphicsContext& c) { words.drawInRect(c, {10, 10, 60, 60}); }},
        {"y-up text at a point", true, [&](GraphicsContext& c) { number.drawAtPoint(c, {10, 10}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingContext ctx({200, 100});
        if (c.yUp) flipUp(ctx);
        // Taken after the flip, so a y-up case must come back to the flipped transform, not to the
        // identity.
        const AffineTransform before = ctx.transform();
        c.draw(ctx);
        // A draw that did nothing would pass all the state checks below.
        EXPECT_FALSE(ctx.calls().empty());
        EXPECT_EQ(ctx.saveDepth(), 0);
        EXPECT_EQ(ctx.transform(), before);
        // The clip box is in user space; mapping it to device space lets one expected rect serve
        // both y-up and y-down cases.
        EXPECT_EQ(ctx.transform().apply(ctx.clipBoundingBox()), Rect(0, 0, 200, 100));
        EXPECT_EQ(ctx.alpha(), 1.0);
    }
}

// A text is drawn once, in its own font and colour, and nothing of it reaches outside its rect, on
// the glyph path and the layout path, in y-down and y-up contexts. Its shadow is drawn first, blurred.
TEST(RecordingContextTest, TextDrawsOnceInItsFontAndColourInsideItsRect) {
    TextAttributes shadowed = textAttributes();
    // The offsets differ so that swapped axes would show, and the blur isn't zero so that the
    // shadow is recorded as blurred.
    shadowed.shadow = Shadow{{2, 3}, 1, Color::blackColor()};
    const struct {
        const char* text;
        TextAttributes attributes;
        Rect rect;
        bool yUp;
    } cases[] = {
        {"12.34", textAttributes(), {10, 10, 100, 20}, false},
        {"1234567890.1234567890", textAttributes(LineBreakMode::kClipping), {10, 10, 40, 20}, false},
        {"1234567890.1234567890", textAttributes(LineBreakMode::kClipping), {10, 10, 40, 20}, true},
        {"Quotes 涨幅 for the whole market", textAttributes(), {10, 10, 60, 20}, false},
        {"Quotes 涨幅 for the whole market", textAttributes(LineBreakMode::kWordWrapping), {10, 10, 60, 30}, true},
        {"12.34", shadowed, {10, 10, 100, 20}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.yUp ? " y-up" : ""));
        RecordingContext ctx({200, 100});
        if (c.yUp) flipUp(ctx);
        // Recorded device bounds can only be compared with a rect in device space. The y-up rect
        // {10, 10, 40, 20} becomes {10, 70, 40, 20} here.
        const Rect onPage = ctx.transform().apply(c.rect);
        AttributedString(c.text, c.attributes).drawInRect(ctx, c.rect);
        auto drawn = ctx.calls(DrawCall::Kind::kText);
        // Must stop the test on a mismatch, since back() on an empty list is undefined.
        ASSERT_EQ(drawn.size(), c.attributes.shadow ? 2u : 1u);
        const DrawCall& text = drawn.back();
        // Equal counts mean that no call of another kind was recorded beside the text.
        EXPECT_EQ(ctx.calls().size(), drawn.size());
        // The whole string is expected even where the rect is too narrow to show it.
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(text.font, c.attributes.font);
        EXPECT_EQ(text.color, c.attributes.foreground);
        EXPECT_FALSE(text.blurred);
        // Empty bounds could pass the containment check without any text being drawn.
        EXPECT_FALSE(text.deviceBounds.isEmpty());
        EXPECT_TRUE(contains(onPage, text.deviceBounds)) << text.deviceBounds.toString() << " in " << onPage.toString();
        if (c.attributes.shadow) {
            const DrawCall& shadow = drawn.front();
            EXPECT_TRUE(shadow.blurred);
            EXPECT_EQ(shadow.color, c.attributes.shadow->color);
            EXPECT_EQ(shadow.bounds.origin, (text.bounds.origin + Point{2, 3}));
        }
    }
}

}  // namespace
}  // namespace platform

TEST(RecordingContextTest, PathCallsKeepTheirPath) {
    platform::RecordingContext ctx({20, 20});
    platform::BezierPath path = platform::BezierPath::line({1, 2}, {3, 4});
    path.setLineWidth(1.5);
    ctx.strokePath(path);
    ctx.fillRect({0, 0, 5, 5});
    ASSERT_EQ(ctx.calls().size(), 2u);
    ASSERT_TRUE(ctx.calls()[0].path);
    EXPECT_EQ(ctx.calls()[0].path->elements().size(), 2u);
    // Element 0 is the move to {1, 2}; element 1 is the line, whose first point is its end.
    EXPECT_EQ(ctx.calls()[0].path->elements()[1].p[0], (platform::Point{3, 4}));
    EXPECT_EQ(ctx.calls()[0].path->lineWidth(), 1.5);
    // A plain rect fill carries no path, so a reader must test for one before using it.
    EXPECT_FALSE(ctx.calls()[1].path);
}
