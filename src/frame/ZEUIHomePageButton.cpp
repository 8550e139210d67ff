/*
 * Splits a title at its comma into a large and a small line and draws both over a filled tag
 * shape. Initialising splits the title, setting the frame style loads the two fonts, and drawing
 * leaves out a line whose text or font is still missing. The lower line is placed from the upper
 * line's box, so moving that box moves both lines.
 */
#include "frame/ZEUIHomePageButton.h"

#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEStyleConfigure.h"

namespace frame {

using platform::Rect;

HX_CLASS(ZEUIHomePageButton) {
    using B = ZEUIHomePageButton;
    c.declare({
        property("lineColor", &B::lineColor),
        property("upText", &B::upText),
        property("upTextSize", &B::upTextSize),
        property("downText", &B::downText),
        property("downTextSize", &B::downTextSize),
    });
}

namespace {

platform::TextAttributes lineAttributes(const platform::Font& font, const platform::Color& fore, double blur) {
    platform::TextAttributes a;
    a.font = font;
    a.foreground = fore;
    a.strokeWidth = -0.5;
    a.shadow = platform::Shadow{{0.5, 0.5}, blur, platform::Color(0.5, 0.5, 0.5)};
    a.paragraph.alignment = platform::TextAlignment::kLeft;
    return a;
}

}  // namespace

ZEUIHomePageButton::ZEUIHomePageButton() {
    setTagname(std::string("homepagebutton"));
}

// Size 12.5 looks up "font12" and 13.5 "font14": both lie halfway, and the even neighbour wins.
platform::Font ZEUIHomePageButton::namedFontForSize(double size) {
    const double whole = std::nearbyint(size);  // the default rounding: ties to even
    return widgets::ZEStyleConfigure::instance().fontByName("font" + std::to_string(int64_t(whole)));
}

void ZEUIHomePageButton::splitTitle() {
    const auto& t = title();
    if (!t) return;
    const size_t comma = t->find(',');
    // Exactly one comma is needed: "Funds,Daily" gives both lines, while "Funds" or "a,b,c" leaves
    // upText and downText as they were, such as values set through the properties.
    if (comma == std::string::npos || t->find(',', comma + 1) != std::string::npos) return;
    upText = t->substr(0, comma);
    downText = t->substr(comma + 1);
}

void ZEUIHomePageButton::clearLayerBackground() {
    // The tag shape is the background: the corners beside the point stay the parent's.
    if (auto l = layer(); l && l->backgroundColor()) l->setBackgroundColor(std::nullopt);
}

void ZEUIHomePageButton::onInitialize() {
    controls::ZEUIButton::onInitialize();
    splitTitle();
    // Comes after the base's call, so that a background set on the layer there does not stay.
    clearLayerBackground();
}

void ZEUIHomePageButton::viewDidSetFrameStyle() {
    upFont = namedFontForSize(upTextSize);
    downFont = namedFontForSize(downTextSize);
    controls::ZEUIButton::viewDidSetFrameStyle();
    clearLayerBackground();
}

platform::Size ZEUIHomePageButton::calcTextSize(const Text& text, const std::optional<platform::Font>& font) {
    if (!text || !font) return {0, 0};
    platform::TextAttributes a;
    a.font = *font;
    return platform::AttributedString(*text, a).size();
}

platform::Size ZEUIHomePageButton::calcSize() {
    auto parent = superview();
    if (!parent || !parent->isKindOfClass("ZEUIToolBarView")) return {0, 0};
    double height = 0;
    // A positive itemHeight wins. Otherwise the two text heights are added, so 20 and 14 give 34;
    // a title without exactly one comma gives 0.
    if (itemHeight > 0) {
        height = double(itemHeight);
    } else if (const auto& t = title()) {
        const size_t comma = t->find(',');
        if (comma != std::string::npos && t->find(',', comma + 1) == std::string::npos)
            height = calcTextSize(t->substr(0, comma), upFont).height +
                     calcTextSize(t->substr(comma + 1), downFont).height;
    }
    return {parent->bounds().width(), height};
}

platform::BezierPath ZEUIHomePageButton::tagPath(const Rect& b) {
    // With a width of 100 and a height of 40 the body ends at 89.5 and the point runs from (89.5,
    // 16) over (94.5, 20) to (89.5, 24).
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    platform::BezierPath path = platform::BezierPath::rect(Rect(x, y, w - 10.5, h));
    path.moveTo({x + w - 10.5, y + h / 2 - 4});
    path.lineTo({x + w - 5.5, y + h / 2});
    path.lineTo({x + w - 10.5, y + h / 2 + 4});
    path.close();
    return path;
}

Rect ZEUIHomePageButton::upperLineRect() const {
    const Rect b = bounds();
    const double left = b.x() + double(paddingLeft), top = b.y() + double(paddingUp);
    const double width = b.width() - double(paddingLeft) - double(paddingRight);
    const double height = b.height() - double(paddingUp) - double(paddingDown);
    Rect box(left, top, width, 0.75 * height);
    const double u = calcTextSize(upText, upFont).height;
    // A height of 40 without padding gives a box of 30; text 20 high then starts at (30 - 20) / 2
    // - 1 = 4. Text too tall for the box starts at its top edge.
    if (u < 0.75 * height) box.origin.y = top + (0.75 * height - u) / 2 - 1;
    return box;
}

platform::Point ZEUIHomePageButton::lowerLinePoint() const {
    const Rect b = bounds();
    const double height = b.height() - double(paddingUp) - double(paddingDown);
    const double d = calcTextSize(downText, downFont).height;
    // Counts from the upper box after its centring: with that box at 4, a height of 40 and text 14
    // high, the line starts at 4 + 30 - (8.4 - 2) = 27.6.
    return {b.x() + double(paddingLeft), upperLineRect().y() + 0.75 * height - (0.6 * d - 2)};
}

void ZEUIHomePageButton::drawRect(const Rect&) {
    clearLayerBackground();
    auto& ctx = *platform::GraphicsContext::current();
    controls::OptColor back, fore;
    getBackAndForeColor(back, fore);
    // No back colour means no tag at all, only text; no fore colour means black text.
    if (back) {
        ctx.setFillColor(*back);
        ctx.fillPath(tagPath(bounds()));
    }
    const platform::Color color = fore.value_or(platform::Color::blackColor());
    if (upText && upFont)
        platform::AttributedString(*upText, lineAttributes(*upFont, color, 0.5)).drawInRect(ctx, upperLineRect());
    if (downText && downFont)
        platform::AttributedString(*downText, lineAttributes(*downFont, color, 1)).drawAtPoint(ctx, lowerLinePoint());
    // Leaves the context without a text shadow, so that later drawing in it gets none.
    ctx.setShadow(std::nullopt);
}

}  // namespace frame
