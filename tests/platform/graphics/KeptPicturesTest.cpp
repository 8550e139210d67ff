// A drawing copied from its kept picture looks as the drawing made straight onto the same ground, at
// whole and fractional device offsets, flipped or upright, at scales 1 and 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/KeptPictures.h"

using namespace platform;

namespace {

const Color kGround = Color::fromRGB255(236, 240, 250);

// A badge: a rounded box filled and outlined, with a word in it.
void badge(GraphicsContext& ctx, const Rect& box) {
    const auto path = BezierPath::roundedRect(box, 2, 2);
    ctx.setFillColor(Color::fromRGB255(220, 230, 255));
    ctx.fillPath(path);
    ctx.setStrokeColor(Color::fromRGB255(40, 80, 200));
    ctx.setLineWidth(1);
    ctx.strokePath(path);
    TextAttributes attrs;
    attrs.font = Font::systemFont(10);
    attrs.foreground = Color::fromRGB255(40, 80, 200);
    AttributedString("A股", attrs).drawAtPoint(ctx, {box.x() + 4, box.y() + 1});
}

int largestDifference(const Bitmap& a, const Bitmap& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            for (int k = 0; k < 32; k += 8)
                worst = std::max(worst, std::abs(int((p >> k) & 0xff) - int((q >> k) & 0xff)));
        }
    return worst;
}

struct Place {
    double scale, x, y;
    bool upright;  // a y-up context, as an unflipped view's
};

}  // namespace

TEST(KeptPictures, CopiesLookAsTheDrawingMadeStraight) {
    const Place places[] = {{1, 10, 10, false}, {1, 10.3, 7.6, false}, {2, 5, 5, false},
                            {2, 5.25, 9.5, false}, {1, 10, 10, true},  {1, 10.3, 7.6, true},
                            {2, 5.25, 9.5, true}};
    for (const Place& p : places) {
        KeptPictures kept;
        // Two rows at the same sub-pixel offset: the second is copied from the first's picture.
        auto paint = [&](Bitmap& bitmap, bool throughPicture) {
            GraphicsContext ctx(bitmap);
            GraphicsContext::Scope scope(ctx);
            ctx.setFillColor(kGround);
            ctx.fillRect(Rect(0, 0, 200, 120));
            ctx.scale(p.scale, p.scale);
            if (p.upright) ctx.concat(AffineTransform{1, 0, 0, -1, 0, 60});
            for (double row : {0.0, 20.0}) {
                const Rect box(p.x, p.y + row, 30, 14);
                if (throughPicture)
                    kept.draw(ctx, "badge", box.insetBy(-1, -1), [&](GraphicsContext& c) { badge(c, box); });
                else
                    badge(ctx, box);
            }
        };
        Bitmap straight(200, 120), copied(200, 120);
        paint(straight, false);
        paint(copied, true);
        const std::string where = "scale " + std::to_string(p.scale) + " at " + std::to_string(p.x) + "," +
                                  std::to_string(p.y) + (p.upright ? " upright" : "");
        EXPECT_EQ(kept.size(), 1u) << where;
        // Fill, outline and text blended at 8 bits in the picture, then once more: two steps of rounding.
        EXPECT_LE(largestDifference(straight, copied), 2) << where;
        // The badge is there, not the ground alone.
        const double cy = p.upright ? 60 - p.y - 7 : p.y + 7;
        EXPECT_NE(copied.pixel(int((p.x + 2) * p.scale), int(cy * p.scale)), kGround.toInt()) << where;
    }
}

TEST(KeptPictures, EachSubPixelOffsetHasItsOwnPictureAndATurnedContextDrawsStraight) {
    Bitmap bitmap(100, 100);
    GraphicsContext ctx(bitmap);
    GraphicsContext::Scope scope(ctx);
    KeptPictures kept;
    int painted = 0;
    auto draw = [&](const Rect& r) { kept.draw(ctx, "box", r, [&](GraphicsContext&) { ++painted; }); };
    draw(Rect(10, 10, 8, 8));
    draw(Rect(30, 10, 8, 8));
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(painted, 1);
    draw(Rect(10.5, 10, 8, 8));
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(painted, 2);
    ctx.rotate(0.3);
    draw(Rect(10, 10, 8, 8));
    draw(Rect(10, 10, 8, 8));
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(painted, 4);
}
