/*
 * Paints a panel of bottom-anchored items under a fixed top block and turns presses on the items
 * into scripts. Each drawing works out the item rectangles from the bounds and stores them, and a
 * press is looked up in those stored rectangles, so hit testing follows the picture on the screen
 * and not a size set since. The painting order matters: the top block comes last and covers what
 * reaches into it.
 */
#include "frame/ZEUIHomePageLeftView.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

using platform::Color;
using platform::Rect;

HX_CLASS(ZEUIHomePageLeftView) {
    using V = ZEUIHomePageLeftView;
    c.declare({
        property("stringService", &V::stringService).script(),
        property("stringMobileApp", &V::stringMobileApp).script(),
        property("stringInvest", &V::stringInvest).script(),
        property("stringLaw", &V::stringLaw).script(),
    });
}

namespace {

platform::Font helvetica(double size) {
    return platform::Font::fontWithName("Helvetica Neue", size);
}

void drawCentred(platform::GraphicsContext& ctx, const std::string& text, const platform::TextAttributes& a,
                 const Rect& r) {
    // Works on a copy, so the caller's attributes keep their own alignment.
    platform::TextAttributes centred = a;
    centred.paragraph.alignment = platform::TextAlignment::kCenter;
    platform::AttributedString(text, centred).drawInRect(ctx, r);
}

}  // namespace

ZEUIHomePageLeftView::ZEUIHomePageLeftView() {
    setTagname(std::string("homepageleftview"));
}

void ZEUIHomePageLeftView::drawBackground(const Rect& r) {
    auto& ctx = *platform::GraphicsContext::current();
    // Built once, at the first call. The colours change only from left to right, so blocks painted
    // at different heights join without a seam.
    static const platform::Gradient gradient(
        {Color::fromRGB255(152, 185, 230), Color::fromRGB255(189, 212, 246), Color::fromRGB255(200, 221, 252),
         Color::fromRGB255(205, 224, 254), Color::fromRGB255(187, 211, 245), Color::fromRGB255(150, 182, 233)},
        {0, 0.2, 0.3, 0.4, 0.65, 1});
    // The gradient gets just two points on a horizontal line; the clip bounds it to the rectangle
    // less its right 10 points, and the restore ends the clip before the white strip is filled
    // there.
    ctx.save();
    ctx.clipToRect(Rect(r.x(), r.y(), r.width() - 10, r.height()));
    gradient.drawFromPoint(ctx, {r.x(), r.y()}, {r.x() + r.width() - 10, r.y()});
    ctx.restore();
    ctx.setFillColor(Color::whiteColor());
    ctx.fillRect(Rect(r.x() + r.width() - 10, r.y(), 10, r.height()));
}

void ZEUIHomePageLeftView::drawF1InRect(const Rect& r, const Color& color) {
    auto& ctx = *platform::GraphicsContext::current();
    // Only the origin of r counts: the badge is 17 by 16 whatever the item's width.
    const Rect box(r.x(), r.y(), 17, 16);
    ctx.setFillColor(Color::fromRGB255(230, 96, 32));
    ctx.fillPath(platform::BezierPath::roundedRect(box, 2, 2));
    platform::TextAttributes a;
    a.font = helvetica(12.5);
    a.foreground = color;
    drawCentred(ctx, "F1", a, Rect(box.x() + 0.5, box.y() - 2, box.width(), box.height()));
}

void ZEUIHomePageLeftView::drawMobilePhoneInRect(const Rect& r) {
    auto& ctx = *platform::GraphicsContext::current();
    const double x = r.x(), y = r.y(), w = 13, h = 20;
    platform::BezierPath path = platform::BezierPath::roundedRect(Rect(x, y, w, h), 0.25, 0.25);
    // The cross lines join the outline's path, so that one stroke draws the whole phone.
    for (double below : {1.0, 17.0, 18.0, 19.0}) {
        path.moveTo({x, y + below});
        path.lineTo({x + w, y + below});
    }
    path.setLineWidth(1.2);
    ctx.setStrokeColor(Color::fromRGB255(30, 150, 233));
    ctx.strokePath(path);
    ctx.setFillColor(Color(1, 1, 1, 0.2));
    ctx.fillPath(platform::BezierPath::oval(Rect(x + (w - 2.5) / 2, y + h - 3.25, 2.5, 2.5)));
    ctx.fillPath(platform::BezierPath::oval(Rect(x + (w - 1.5) / 2, y - 0.25, 1.5, 1.5)));
}

void ZEUIHomePageLeftView::drawRect(const Rect& dirtyRect) {
    widgets::ZEUIView::drawRect(dirtyRect);
    auto& ctx = *platform::GraphicsContext::current();
    const Rect b = bounds();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    // Starts below the top block but keeps the full height, so it runs 440 points past the bottom
    // of the bounds.
    drawBackground(Rect(x, y + kTopBlock, w, h));

    platform::TextAttributes item;
    item.font = helvetica(13.5);
    item.foreground = Color::fromRGB255(64, 64, 64);
    item.shadow = platform::Shadow{{0, 0}, 6, Color::whiteColor()};

    // Items are placed from the bottom: with y = 0 and a height of 700 they start at 548, 581, 620
    // and 674. Their rectangles do not overlap, so the order in scriptAt does not matter.
    rectService = Rect(x + 20, y + h - 152, w - 50, 16);
    drawF1InRect(rectService, Color::whiteColor());
    drawCentred(ctx, "我要服务", item, Rect(x + 40, y + h - 152, w - 70, 16));

    rectMobileApp = Rect(x + 22, y + h - 119, w - 50, 16);
    drawMobilePhoneInRect(rectMobileApp);
    drawCentred(ctx, "移动APP", item, Rect(x + 39, y + h - 117, w - 67, 16));

    rectInvest = Rect(x + 11, y + h - 80, w - 32, 23);
    static const platform::Gradient invite(Color::fromRGB255(249, 182, 4), Color::fromRGB255(196, 70, 0));
    invite.drawInRect(ctx, rectInvest, 90);
    // Half a point wider than rectInvest on each side, so the border runs along the gradient's
    // outer edge.
    const Rect widened(x + 10.5, y + h - 80, w - 31, 23);
    ctx.setStrokeColor(Color::fromRGB255(252, 187, 4));
    ctx.strokePath(platform::BezierPath::roundedRect(widened, 2, 1));
    platform::TextAttributes inviteText = item;
    inviteText.font = helvetica(13);
    inviteText.foreground = Color::fromRGB255(238, 238, 238);
    drawCentred(ctx, "邀好友用终端", inviteText, Rect(widened.x(), widened.y() + 2, widened.width(), widened.height()));

    rectLaw = Rect(x, y + h - 26, w - 10, 20);
    platform::TextAttributes law = item;
    law.font = helvetica(12);
    law.foreground = Color::fromRGB255(96, 96, 96);
    drawCentred(ctx, "免责声明", law, rectLaw);

    ctx.setStrokeColor(Color::fromRGB255(155, 181, 209));
    // At a height of 700 the separators lie at 572, 611 and 651, in the gaps between the items.
    for (double up : {128.0, 89.0, 49.0}) {
        platform::BezierPath line = platform::BezierPath::line({x + 5, y + h - up}, {x + w - 16, y + h - up});
        line.setLineWidth(1);
        ctx.strokePath(line);
    }

    // With y = 0 this holds for heights below 598, when the first item comes close to the top
    // block or under it; a shade 12 high then marks the block's edge.
    if (y + h - 160 < kTopBlock - 2) {
        static const platform::Gradient shade(Color(0.1, 0.1, 0.1, 0.5), Color(0, 0, 0, 0));
        shade.drawInRect(ctx, Rect(x, kTopBlock, w - 10, 12), 90);
    }
    // Has to follow the items, as it covers those that reach into the top 440 points of a low
    // panel.
    drawBackground(Rect(x, y, w, kTopBlock));
}

// The result points at a member whose text may be unset; null means that no item was hit.
const ZEUIHomePageLeftView::Text* ZEUIHomePageLeftView::scriptAt(const platform::Point& p) const {
    const std::pair<const Rect*, const Text*> items[] = {
        {&rectService, &stringService}, {&rectMobileApp, &stringMobileApp}, {&rectInvest, &stringInvest},
        {&rectLaw, &stringLaw}};
    for (const auto& [rect, script] : items)
        if (platform::pointInRectInclusive(p, *rect)) return script;
    return nullptr;
}

void ZEUIHomePageLeftView::mouseDown(const platform::Event& e) {
    // Not passed on: the panel's own press and click scripts never run.
    const Text* script = scriptAt(convertPointFromView(e.locationInWindow, nullptr));
    // Runs only when an item was hit, its script was set and the text is not empty.
    if (script && *script && !(*script)->empty()) executeScript(**script);
}

}  // namespace frame
