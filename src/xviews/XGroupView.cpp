/*
 * Paints a rounded frame with a title set into its top edge and holds one colour record shared by
 * all groups. Each draw builds a single path from frameRect(), fills and strokes it as styleMask
 * says, and then paints the title. The gap in the path is measured from the same attributed title
 * that is painted, so a new text or font changes both together.
 */
#include "xviews/XGroupView.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XDataCell.h"

namespace xviews {

using platform::Point;
using platform::Rect;

HX_CLASS(XGroupView) {
    c.declare({
        property("useSystemColorScheme", &XGroupView::useSystemColorScheme)
            .design("UseSystemColorScheme", "使用系统颜色"),
        property("styleMask", &XGroupView::styleMask),
        property("title", &XGroupView::title).design("Text"),
        property("stringFontName", &XGroupView::stringFontName),
        property("pointFontSize", &XGroupView::pointFontSize),
    });
}

XGroupViewColor& applicationGroupColor() {
    static XGroupViewColor color{0xFF000000, 0xFFF0F0F0, 0xFF888888};
    return color;
}

// Only the shared record changes here. A group with useSystemColorScheme copies it at its next
// draw, while the others keep the colours they hold.
void SetXGroupColorScheme(int64_t scheme) {
    applicationGroupColor() = scheme == 0 || scheme == 10 ? XGroupViewColor{0xFF000000, 0xFFF0F0F0, 0xFF888888}
                                                          : XGroupViewColor{0xFFF0F0F0, 0xFF000000, 0xFF666666};
}

XGroupView::XGroupView() : groupColor(applicationGroupColor()) {}

Rect XGroupView::frameRect() const {
    const Rect b = bounds();
    const Rect r(b.x() + 1, b.y() + 1, b.width() - 2, b.height() - 2);
    // Half the font size plus 2 stands for the title's middle. With bounds 200 x 100 at the origin
    // and size 13, the inset gives (1, 1, 198, 98), t is 8.5 and the frame becomes (1, 9.5, 198,
    // 89.5).
    const double t = pointFontSize * 0.5 + 2;
    return Rect(r.x(), r.y() + t, r.width(), r.height() - t);
}

void XGroupView::appendGroupRoundedRect(platform::BezierPath& path, int64_t type, double labelWidth,
                                        const Rect& rect, double radius) {
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height(), r = radius;
    switch (type) {
        case 0:
            // The outline starts right of the label, runs clockwise and stops left of it. With
            // radius 5 and a label 40 wide it leaves x + 8 to x + 52 open; drawRect() puts the
            // text at x + 10, so 2 units stay free on either side.
            path.moveTo({x + r + 7 + labelWidth, y});
            path.arc({x + w - r, y + r}, r, 270, 360);
            path.arc({x + w - r, y + h - r}, r, 0, 90);
            path.arc({x + r, y + h - r}, r, 90, 180);
            path.lineTo({x, y + r});
            path.arc({x + r, y + r}, r, 180, 270);
            path.lineTo({x + r + 3, y});
            break;
        case 1:  // right, bottom and left sides
            path.moveTo({x + w, y});
            path.arc({x + w - r, y + h - r}, r, 0, 90);
            path.arc({x + r, y + h - r}, r, 90, 180);
            path.lineTo({x, y});
            break;
        case 2:  // bottom only
            path.moveTo({x, y + h});
            path.lineTo({x + w, y + h});
            break;
        case 3:  // top only
            path.moveTo({x, y});
            path.lineTo({x + w, y});
            break;
        default:
            break;
    }
}

void XGroupView::drawRect(const Rect& dirtyRect) {
    XContainerView::drawRect(dirtyRect);
    if (useSystemColorScheme) groupColor = applicationGroupColor();
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName(stringFontName, pointFontSize);
    attrs.foreground = colorFromInteger(groupColor.foreground);
    attrs.paragraph.alignment = platform::TextAlignment::kLeft;
    const platform::AttributedString label(title, attrs);
    const Rect f = frameRect();
    platform::BezierPath path;
    if (styleMask & kPlainFrame)
        path.appendRoundedRect(f, kRadius, kRadius);
    else
        appendGroupRoundedRect(path, 0, label.size().width, f, kRadius);
    if (styleMask & kFillBackground) {
        ctx->setFillColor(colorFromInteger(groupColor.background));
        path.fill(*ctx);
    }
    // One set bit out of the four is enough to stroke the whole outline; the sides cannot be
    // chosen singly here.
    if (styleMask & kStrokeBits) {
        path.setLineWidth(1);
        ctx->setStrokeColor(colorFromInteger(groupColor.borderColor));
        path.stroke(*ctx);
    }
    // The plain frame has no gap, so a title would be crossed by its top edge; it is left out in
    // that style.
    if (!(styleMask & kPlainFrame) && !title.empty()) label.drawAtPoint(*ctx, Point{f.x() + 10, bounds().y() + 1});
}

void XGroupView::addSubObjectsToTree(ObjectsTree& list,
                                     const std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket>& row) {
    XContainerView::addSubObjectsToTree(list, row);
    if (row) row->typeOfImage = xbase::ZEUIDesignObjectsTreePacket::kImageGroup;
}

}  // namespace xviews
