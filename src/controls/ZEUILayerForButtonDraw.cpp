// How the layer item, the rules layer and the tip layer draw, inside the flipped context the shared
// delegate prepares (origin at the top left of the layer's bounds).
#include <cmath>

#include "cells/ZEDrawer.h"
#include "controls/ZEUILayerForButton.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

namespace controls {

using platform::BezierPath;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

platform::GraphicsContext* context() {
    return platform::GraphicsContext::current();
}

// Only the text is lowercased, so `name` must be passed in lower case: "Segment" matches
// "segment", but nothing would match "Segment" given as the name. A missing text matches nothing.
bool isType(const std::optional<std::string>& text, const char* name) {
    return text && platform::asciiLowercase(*text) == name;
}

}  // namespace

// ---- the item

void ZEUILayerForButton::userDraw() {
    // isDraw counts only for items with isFuncBtn set; other items draw whatever its value.
    if (isFuncBtn && !isDraw) return;
    // The order matters from here on. The rectangles come first because the later steps draw into
    // them. The background comes next because its clip bounds what follows and its fill would
    // cover anything drawn earlier. The selection line goes last, on top of the content.
    calcSubItemRect();
    drawBkgrdAndBorder();
    drawImage();
    drawText();
    drawMenu();
    drawCloseButton();
    if (buttonState_ == 1) drawVerLine(verLineColor);
}

// The disabled look wins over pressed, and pressed wins over selected. A pointer that is merely
// over the item leaves the fill as it was.
void ZEUILayerForButton::drawBkgrdAndBorder() {
    auto* ctx = context();
    if (!ctx) return;
    OptColor fill;
    if (disabledLook()) {
        fill = disabledbackcolor;
    } else {
        fill = buttonState_ == 1 ? selectbackcolor : backcolor;
        // Pressed takes the pushed colour even when none is set: the pressed item then shows no fill.
        if (mouseState_ == 1) fill = pushdownbackcolor;
    }
    const Rect b(0, 0, bounds().width(), bounds().height());
    BezierPath shape = BezierPath::roundedRect(b, cornerRadiusValue, cornerRadiusValue);
    shape.setLineWidth(borderwidth);
    // Everything after the background stays inside the rounded shape.
    ctx->clipToPath(shape);
    if (fill) {
        ctx->setFillColor(*fill);
        ctx->fillRect(b);
        ctx->fillPath(shape);
    }
    if (isDrawBorder) {
        // The default black is stored in the item, so later draws find a colour already set.
        if (!bordercolor) bordercolor = Color(0, 0, 0, 1);
        // The stroke is centred on its path, hence the inset: a 100 by 30 item gets a 98 by 28
        // frame at (1, 1), and the line covers 0.5 to 1.5 from the edge. Without the inset the
        // clip would cut off its outer half.
        BezierPath border = BezierPath::rect(Rect(b.x() + 1, b.y() + 1, b.width() - 2, b.height() - 2));
        border.setLineWidth(1);
        ctx->setStrokeColor(*bordercolor);
        ctx->strokePath(border);
    }
}

// The first matching state decides: disabled, then selected, then pointer over. A pressed item
// uses the normal slot. A list too short for the state gives no index rather than a neighbouring
// one: with two entries, a selected item gets none.
std::optional<size_t> ZEUILayerForButton::stateSlot(size_t count) const {
    if (disabledLook()) return count >= 4 ? std::optional<size_t>(3) : std::nullopt;
    if (buttonState_ == 1) return count >= 3 ? std::optional<size_t>(2) : std::nullopt;
    if (mouseState_ == 0) return count >= 2 ? std::optional<size_t>(1) : std::nullopt;
    return count >= 1 ? std::optional<size_t>(0) : std::nullopt;
}

void ZEUILayerForButton::drawImage() {
    // Starts from the picture drawn last, so a state without its own picture keeps showing that
    // one. The pointer is weak, so it yields null once the picture is gone.
    std::shared_ptr<widgets::ZEImage> picture = imagePicture_.lock();
    if (auto i = stateSlot(allImages_.size())) picture = allImages_[*i];
    if (picture && !picture->imageName().empty()) {
        imagePicture_ = picture;
        picture->setScaleType(0);
        picture->drawImage(rcImage);
        return;
    }
    if (allIcons_.empty()) return;
    std::string name;
    if (auto i = stateSlot(allIcons_.size())) name = allIcons_[*i];
    // Icons fall back to the first name, both when the state has no slot and when its name is
    // empty: with two names, a disabled item shows the first.
    if (name.empty()) name = allIcons_.front();
    // The temporary from lock() lives until the call ends, which keeps the style sheet alive while
    // the raw pointer is in use. It is null when there is no sheet.
    if (!name.empty()) cells::ZEDrawer::drawIcon(rcImage, name, styleSheet.lock().get());
}

// Here pressed beats selected, unlike the choice of picture, where selected wins and pressed
// counts as normal.
void ZEUILayerForButton::drawText() {
    auto* ctx = context();
    if (!ctx || !label_ || label_->empty() || !textFont) return;
    OptColor color;
    if (disabledLook())
        color = disabledforecolor;
    else if (mouseState_ == 1)
        color = pushdownforecolor;
    else if (buttonState_ == 1)
        color = selectforecolor;
    else
        color = forecolor;
    platform::TextAttributes attrs;
    attrs.font = *textFont;
    // Without the look's colour the normal text colour, else black: the text stays readable.
    attrs.foreground = color.value_or(forecolor.value_or(Color::blackColor()));
    attrs.strokeWidth = -1;
    attrs.paragraph.alignment = platform::TextAlignment::kCenter;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
    Rect area = rcLabel;
    // The area is shifted but keeps its height. With a label area 30 high and text 14 high,
    // centring moves it down by 8 and bottom alignment by 16; any other veralign leaves it at the
    // top.
    const double h = getTextArea(label_, textFont).height;
    if (veralign == 1)
        area = Rect(area.x(), area.y() + (area.height() - h) / 2, area.width(), area.height());
    else if (veralign == 2)
        area = Rect(area.x(), area.y() + area.height() - h, area.width(), area.height());
    if (textFont->pointSize() >= 7) area = Rect(area.x(), area.y() - 1.5, area.width(), area.height());
    platform::AttributedString(*label_, attrs).drawInRect(*ctx, area);
}

void ZEUILayerForButton::drawMenu() {
    auto* ctx = context();
    if (!ctx || rcMenuButton == Rect() || !menutButtonType || isType(menutButtonType, "none")) return;
    const Rect m = rcMenuButton;
    // The first 4 units of the area are kept free for the divider. An area at x 80 and 16 wide
    // puts the arrow's centre at 90, so it spans 87 to 93 while the divider stands at 83. As y
    // grows downwards, the point at cy + 1.5 makes the arrow point down.
    const double cx = m.x() + 4 + (m.width() - 4) / 2, cy = m.y() + m.height() / 2;
    const OptColor arrow = mouseState_ == 1 ? menuIconPushdownbackcolor : menuIconNormalbackcolor;
    if (arrow) ctx->setFillColor(*arrow);
    ctx->fillPath(BezierPath::polyline({{cx - 3, cy - 1.5}, {cx + 3, cy - 1.5}, {cx, cy + 1.5}}, true));
    if (mouseState_ == 0 && isType(menutButtonType, "segment") && forecolor) {
        // The divider's height follows the item's bounds, not the menu area, and stops 2 short of
        // both edges.
        BezierPath divider = BezierPath::line({m.x() + 3, 2}, {m.x() + 3, bounds().height() - 2});
        divider.setLineWidth(0.5);
        ctx->setStrokeColor(forecolor->withAlpha(0.5));
        ctx->strokePath(divider);
    }
}

void ZEUILayerForButton::drawCloseButton() {
    auto* ctx = context();
    if (!ctx) return;
    // The first draw that has a context only clears this flag, so the cross can appear from the
    // second draw on.
    if (isFirstShow) {
        isFirstShow = false;
        return;
    }
    if (!isDrawCloseBtn || !showClose || disabledLook()) return;
    // An unselected item shows the cross only while the pointer is over it or pressing it.
    if (buttonState_ != 1 && mouseState_ != 0 && mouseState_ != 1) return;
    OptColor back = closeBtnNormalbackcolor, fore = closeBtnNormalforecolor;
    if (highlightCloseButton_ || mouseState_ == 1) {
        back = closeBtnHoverbackcolor;
        fore = closeBtnHoverforecolor;
    }
    // Grown by 2 on each side: a 12 by 12 area at (80, 9) becomes 16 by 16 at (78, 7). The
    // highlight disc fills that square, and the cross runs between its quarter points, from (82,
    // 11) to (90, 19).
    const Rect R(rcClose.x() - 2, rcClose.y() - 2, rcClose.width() + 4, rcClose.height() + 4);
    double width = 1;
    if (highlightCloseButton_) {
        if (back) ctx->setFillColor(*back);
        ctx->fillPath(BezierPath::roundedRect(R, R.width() / 2, R.height() / 2));
        width = 2;
    }
    BezierPath cross;
    cross.setLineWidth(width);
    cross.moveTo({R.x() + R.width() / 4, R.y() + R.height() / 4});
    cross.lineTo({R.x() + 3 * R.width() / 4, R.y() + 3 * R.height() / 4});
    cross.moveTo({R.x() + R.width() / 4, R.y() + 3 * R.height() / 4});
    cross.lineTo({R.x() + 3 * R.width() / 4, R.y() + R.height() / 4});
    if (fore) ctx->setStrokeColor(*fore);
    ctx->strokePath(cross);
}

void ZEUILayerForButton::drawVerLine(const OptColor& color) {
    auto* ctx = context();
    if (!ctx || verLineWidth <= 0) return;
    ctx->setFillColor(color.value_or(Color::redColor()));
    ctx->fillRect(verLineCut(Rect(0, 0, bounds().width(), bounds().height())));
}

// ---- rules

bool ZEUILayerForRules::wasRulesFixRange(bool horizontal, Point range) const {
    // The range runs across the bar, x being its start and y its end, so a horizontal bar measures
    // it against the height. The small tolerance lets values pass that rounding has pushed just
    // over an edge.
    const double extent = horizontal ? bounds().height() : bounds().width();
    const double eps = 0.0000001;
    return range.x > -eps && range.y > -eps && range.x <= extent + eps && range.y <= extent + eps;
}

void ZEUILayerForRules::userDraw() {
    auto* ctx = context();
    auto host = buttonDelegate();
    if (!ctx || !host) return;
    const std::vector<std::shared_ptr<ZEUILayerForButton>> items = host->normaleButtons();
    const int64_t T = host->rulesType();
    const int64_t S = host->spaceBetweenButons();
    const OptColor C = host->rulesColor();
    // Bits 1, 2 and 4 of the type ask for the rules before the first item, between items and after
    // the last.
    if (items.empty() || (T & 7) == 0 || S <= 0 || !C) return;
    const bool horizontal = host->horizontal();
    const double half = static_cast<double>(S) / 2;
    const Rect b = bounds();
    const double extent = horizontal ? b.height() : b.width();
    double D = host->rulesDistence();
    // A negative length means the full extent.
    if (D < 0) D = extent;
    const Point fix = host->rulesFixRange();
    const bool fixed = wasRulesFixRange(horizontal, fix);
    // A range that fits is used as it is; otherwise the length is centred. An extent of 30 with a
    // length of 20 gives 5 to 25.
    const double start = fixed ? fix.x : (extent - D) / 2;
    const double end = fixed ? fix.y : start + D;
    BezierPath path;
    // The line is as wide as the gap and runs along its middle, so it fills it: with a spacing of
    // 2 and an item ending at 100, the rule lies at 101 and covers 100 to 102.
    path.setLineWidth(static_cast<double>(S));
    // A rule at `at` along the bar, across the whole bar or over (start, end).
    auto rule = [&](double at, bool full) {
        const double a = full ? 0 : start, z = full ? extent : end;
        if (horizontal) {
            path.moveTo({at, a});
            path.lineTo({at, z});
        } else {
            path.moveTo({a, at});
            path.lineTo({z, at});
        }
    };
    auto after = [&](const ZEUILayerForButton& item) {
        const Rect f = item.frame();
        return horizontal ? f.x() + f.width() + half : f.y() + f.height() + half;
    };
    if (T & 1) rule((horizontal ? b.x() : b.y()) + half, horizontal && items.front()->buttonState() == 1);
    if ((T & 2) && items.size() >= 2) {
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            // A selected item on either side stretches the rule across the whole bar, unless a
            // fixed range is in force.
            const bool selected = items[i]->buttonState() == 1 || items[i + 1]->buttonState() == 1;
            rule(after(*items[i]), selected && !fixed);
        }
    }
    if (T & 4) rule(after(*items.back()), items.back()->buttonState() == 1 && !fixed);
    ctx->setStrokeColor(*C);
    ctx->strokePath(path);
}

// ---- tip

ZEUILayerForTip::ZEUILayerForTip() {
    data = std::string("leading");
}

void ZEUILayerForTip::userDraw() {
    auto* ctx = context();
    if (!ctx || !backcolor) return;
    // Any other side, or a missing one, counts as trailing, which turns the gradient by 180
    // degrees.
    const bool leading = isType(data, "leading");
    const double angle = leading ? (horizontal ? 0 : 90) : (horizontal ? 180 : 270);
    // The inner end keeps a tenth of full opacity, so the tip does not vanish completely.
    const platform::Gradient gradient(*backcolor, backcolor->withAlpha(0.1));
    ctx->save();
    const Rect b(0, 0, bounds().width(), bounds().height());
    ctx->clipToRect(b);
    gradient.drawInRect(*ctx, b, angle);
    ctx->restore();
}

}  // namespace controls
