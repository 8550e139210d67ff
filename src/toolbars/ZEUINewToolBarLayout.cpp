// The toolbar's layouts and its hover indicator.
#include <cmath>

#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/layer/LayerTransaction.h"
#include "toolbars/ZEUINewToolBarView.h"

namespace toolbars {

using Text = std::optional<std::string>;

using controls::ZEUILayerForButton;
using platform::Layer;
using platform::LayerTransaction;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Both the side of an "add" or "more" button and the free room layoutFunctionButton wants before
// it lets the function area follow straight after the buttons.
constexpr double kFnNewToolBarLayout = ZEUINewToolBarView::kFunctionButtonSize;

// Frames set outside an animated pass jump: the caller's transaction decides.
void placeFrame(Layer& layer, const Rect& r) {
    layer.setFrame(r);
}

// The spacing the rule bits ask for: before the first button (bit 1), between buttons (bit 2) and after
// the last one (bit 4, when there is no gap between them).
struct Spacing {
    double lead, gap, tail;
};

// The layouts add the gap after every button, the last one included, so a tail on top of it would
// count that space twice. With s = 4, rules 3 gives {4, 4, 0}, rules 5 gives {4, 0, 4} and rules 7
// gives {4, 4, 0}.
Spacing spacingFor(int64_t rules, double s) {
    return {(rules & 1) ? s : 0, (rules & 2) ? s : 0, ((rules & 4) && !(rules & 2)) ? s : 0};
}

}  // namespace

// An animated change runs under whatever transaction is in force. Otherwise a transaction of its
// own switches implicit actions off for this one frame and leaves the caller's settings alone.
void ZEUINewToolBarView::setLayerFrame(Layer& layer, const Rect& frame, bool animated) {
    if (animated) {
        layer.setFrame(frame);
        return;
    }
    LayerTransaction::begin();
    LayerTransaction::setDisableActions(true);
    layer.setFrame(frame);
    LayerTransaction::commit();
}

void ZEUINewToolBarView::viewDidSetFrameStyle() {
    ZEUIView::viewDidSetFrameStyle();
    setNeedsLayout(true);
}

// Picks one layout, then does the work that depends on its result. "equal" must match exactly,
// while "right" may be in any case. The transaction stays open to the end, so that button frames,
// indicator and scrolling all change without animation when asked.
void ZEUINewToolBarView::userLayout(bool withoutAnimation) {
    if (withoutAnimation) {
        LayerTransaction::begin();
        LayerTransaction::setDisableActions(true);
    }
    if (layoutType && *layoutType == "equal")
        layoutEqual();
    else if (alignment && platform::asciiEqualsIgnoreCase(*alignment, "right"))
        layoutAutoSizeAlignRight();
    else
        layoutAutoSize();
    constructSileLayerFrame();
    // Cleared only after the layout has run, because both auto-size layouts read it to tell a
    // first pass from a resize.
    isFirstLayoutToolbar = false;
    // mouseInSubButton clears isMakeBtnAgain, so once the user has hovered, a layout no longer
    // scrolls the current button back into view.
    if (makeBtnVisible && isMakeBtnAgain)
        if (auto b = findButton(currentdata_)) makeButtonFullVisible(b);
    if (withoutAnimation) LayerTransaction::commit();
}

// Each visible button brings a gap, the last one too: three buttons of 50 with a gap of 5 give
// 165. Lead and tail are left out. This is the same sum the auto-size layouts give the button
// parent as its width, so overflow tests on either agree.
double ZEUINewToolBarView::getAllBtnWidth() const {
    const double gap = (rulesType_ & 2) ? double(spaceBetweenButons_) : 0;
    double sum = 0;
    for (const auto& b : normaleButtons())
        if (!b->isHidden()) sum += b->calcSize().width + gap;
    return sum;
}

double ZEUINewToolBarView::getAllBtnHeight() const {
    const double gap = (rulesType_ & 2) ? double(spaceBetweenButons_) : 0;
    double sum = 0;
    for (const auto& b : normaleButtons()) sum += b->calcSize().height + gap;
    return sum;
}

// Lays the buttons out from the left or top at their own sizes. Horizontally, leftStartPosition is
// the scroll offset: zero at rest, negative when the row is scrolled. It is corrected first, then
// the buttons are placed, then the parent, and the function area last because it is computed from
// the parent's frame.
void ZEUINewToolBarView::layoutAutoSize() {
    auto parent = normalButtonParent();
    if (!parent) return;
    const double W = bounds().size.width, H = bounds().size.height;
    const auto [lead, gap, tail] = spacingFor(rulesType_, double(spaceBetweenButons_));
    auto buttons = normaleButtons();
    const double T = getAllBtnWidth();
    if (!isFirstLayoutToolbar) {
        // While the bar shrinks and the last button still ends beyond W - 48, the buttons keep
        // their places and only the function area is redone. At W = 300 a last button ending at
        // 260 is past 252, so this path is taken. lastToolbarWidth is not updated here and remains
        // the width of the last full pass.
        if (lastToolbarWidth > W) {
            double E = 0;
            if (!buttons.empty()) E = buttons.back()->frame().origin.x + buttons.back()->frame().size.width;
            if (E > W - 48) {
                layoutFunctionButton();
                return;
            }
        }
        // A wider bar uses its extra width to undo scrolling: at offset -80, growing from 300 to
        // 350 gives -30, and the result is capped at 0. At the same or a smaller width the offset
        // is dropped if the number of buttons changed or all of them fit.
        if (W > lastToolbarWidth) {
            if (W >= T)
                leftStartPosition = 0;
            else if (leftStartPosition < 0)
                leftStartPosition = std::min(0.0, leftStartPosition + std::fabs(W - lastToolbarWidth));
        } else if (int64_t(buttons.size()) != lastBtnCountInToolbar || W >= T) {
            leftStartPosition = 0;
        }
    }
    if (horizontal_) {
        double x = leftStartPosition + lead, sum = 0;
        for (const auto& b : buttons) {
            if (b->isHidden()) continue;
            const double w = b->calcSize().width;
            placeFrame(*b, {x, 0, w, H});
            x += w + gap;
            sum += w + gap;
        }
        x += tail;
        double width = W;
        // With autoWidth, a bar less than 10 wider than its content shrinks to fit: content ending
        // at 292 in a bar of 300 makes the bar 292. The new width is what gets remembered, so the
        // next pass does not take the shrink for a resize.
        if (x < W && W < x + 10 && autoWidth) {
            Rect f = frame();
            f.size.width = x;
            setFrame(f);
            width = x;
        }
        // The parent stays at 0 with the full content width; the scroll offset lives in the
        // buttons' own x positions.
        placeFrame(*parent, {0, 0, sum, H});
        lastToolbarWidth = width;
        layoutFunctionButton();
    } else {
        double y = lead;
        for (const auto& b : buttons) {
            const double h = b->calcSize().height;
            placeFrame(*b, {0, y, W, h});
            y += h + gap;
        }
        y += tail;
        placeFrame(*parent, {0, 0, W, y});
        layoutFunctionButton();
    }
    lastBtnCountInToolbar = int64_t(buttons.size());
}

// Fills the row from the right edge backwards, so the last button is placed first. When the
// buttons overflow, the starting edge moves left to leave room for the function buttons and the
// current button's offset.
void ZEUINewToolBarView::layoutAutoSizeAlignRight() {
    auto parent = normalButtonParent();
    if (!parent) return;
    const double W = bounds().size.width, H = bounds().size.height;
    const auto [lead, gap, unusedTail] = spacingFor(rulesType_, double(spaceBetweenButons_));
    (void)unusedTail;
    const double A = isFunctionButtonShow(std::string("add")) ? kFnNewToolBarLayout : 0;
    const double T = getAllBtnWidth();
    // A one-shot skip: hovering or scrolling a button into view sets the flag, and the next pass
    // clears it and leaves the buttons where they are. Without it, that pass would undo the
    // scroll.
    if (bMouseInOut) {
        bMouseInOut = false;
        return;
    }
    ButtonRef C;
    if (currentdata_ && !currentdata_->empty()) {
        C = findButton(currentdata_);
        // A current value that matches no button gives a null button here, for which the offset is
        // 0.
        leftStartPosition = getCurBtnOffset(C);
    } else {
        leftStartPosition = 0;
    }
    const double right = bounds().origin.x + W;
    double R = right;
    // Uses the same margin of 10 as layoutFunctionButton, so both agree on when "more" is needed.
    // With the right edge at 300, a text width of 25, no "add" and no offset, the buttons end at
    // 275.
    if (T > W + 10) R = right - calcTextSize(std::string("更多")).width - A - std::fabs(leftStartPosition);
    auto buttons = normaleButtons();
    if (horizontal_) {
        if (!buttons.empty()) R += lead;
        double sum = 0;
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
            if ((*it)->isHidden()) continue;
            const double w = (*it)->calcSize().width;
            R -= w;
            placeFrame(**it, {R, 0, w, H});
            R -= gap;
            sum += w + gap;
        }
        placeFrame(*parent, {0, 0, sum, H});
        lastToolbarWidth = W;
        layoutFunctionButton();
    }
    // Needs the frames just placed, and runs on the first pass only; userLayout clears the flag
    // afterwards.
    if (isFirstLayoutToolbar && T > W + 1) makeButtonFullVisible(C);
}

// Gives every button, hidden ones included, an equal share of the room left after the start offset
// and the "add" button. The n > 0 tests keep an empty bar from dividing by zero.
void ZEUINewToolBarView::layoutEqual() {
    auto parent = normalButtonParent();
    if (!parent) return;
    const double W = bounds().size.width, H = bounds().size.height;
    const auto [lead, gap, tail] = spacingFor(rulesType_, double(spaceBetweenButons_));
    const double A = isFunctionButtonShow(std::string("add")) ? kFnNewToolBarLayout : 0;
    const double x0 = leftStartPosition + lead;
    auto buttons = normaleButtons();
    const double n = double(buttons.size());
    if (horizontal_) {
        double x = x0;
        if (n > 0) {
            // With W = 300, no offset, no "add", three buttons and a gap of 5, each is 95 wide and
            // they start at 0, 100 and 200.
            const double w = (W - x0 - A) / n - double(spaceBetweenButons_);
            for (const auto& b : buttons) {
                placeFrame(*b, {x, 0, w, H});
                x += w + gap;
            }
        }
        x += tail;
        placeFrame(*parent, {leftStartPosition, 0, x, H});
        layoutFunctionButton();
    } else {
        double y = x0;
        if (n > 0) {
            const double h = (H - x0 - A) / n;
            for (const auto& b : buttons) {
                placeFrame(*b, {0, y, W, h});
                y += h + gap;
            }
        }
        y += tail;
        placeFrame(*parent, {0, leftStartPosition, W, y});
    }
}

// Stacks upwards from the bottom edge, last button first. In a height of 200, two buttons of 30
// with a gap of 5 and no lead land at y = 170 and y = 135.
void ZEUINewToolBarView::layoutAutoSizeAlignBottom() {
    auto parent = normalButtonParent();
    if (!parent) return;
    const double W = bounds().size.width, H = bounds().size.height;
    const auto [lead, gap, unusedTail] = spacingFor(rulesType_, double(spaceBetweenButons_));
    (void)unusedTail;
    auto buttons = normaleButtons();
    double B = bounds().origin.y + H;
    if (!buttons.empty()) B += lead;
    double sum = 0;
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const double h = (*it)->calcSize().height;
        B -= h;
        placeFrame(**it, {0, B, W, h});
        B -= gap;
        sum += h + gap;
    }
    placeFrame(*parent, {0, 0, W, sum});
    layoutFunctionButton();
}

// Sizes the function area from the button parent's frame, so that frame must be set first. It
// decides whether the buttons overflow, finds where the area starts, then shows and places "add"
// and "more" inside it.
void ZEUINewToolBarView::layoutFunctionButton() {
    auto parent = normalButtonParent();
    auto fparent = functionButtonParent();
    if (!parent || !fparent) return;
    const double W = bounds().size.width, H = bounds().size.height;
    const Rect N = parent->frame();
    const bool addListed = isFunctionButtonShow(std::string("add"));
    double F = addListed ? kFnNewToolBarLayout : 0;
    bool overflow = false;
    double moreW = 0;
    if (N.size.width > W + 10) {
        overflow = true;
        moreW = calcTextSize(std::string("更多")).width;
        if (isFunctionButtonShow(std::string("more"))) {
            const double p = horizontal_ ? N.origin.x : N.origin.y;
            // The small tolerance keeps rounding noise around zero from counting as a scrolled
            // row.
            if (p < -0.000001) {
                F += kFnNewToolBarLayout;
            } else {
                // Tested again with the reserved width F included; only if the row still does not
                // fit is room for the "more" text added to F.
                overflow =
                    horizontal_ ? (N.origin.x + N.size.width + F > W) : (N.origin.y + N.size.height + F > H);
                if (overflow) F += moreW + 1;
            }
        }
    }
    // The area follows directly after the buttons when a whole function button fits there;
    // otherwise it is pinned to the far edge with size F. With W = 300 and F = 60 it then starts
    // at 240.
    double D;
    if (horizontal_)
        D = W > N.origin.x + N.size.width + kFnNewToolBarLayout ? N.origin.x + N.size.width : W - F;
    else
        D = H > N.origin.y + N.size.height + kFnNewToolBarLayout ? N.origin.y + N.size.height : H - F;
    if (!addListed && !overflow) {
        fparent->setHidden(true);
        placeFrame(*fparent, {});
        return;
    }
    fparent->setHidden(false);
    const Rect fr = horizontal_ ? Rect{D, 0, W - D, H} : Rect{0, D, W, H - D};
    placeFrame(*fparent, fr);
    // Set before the placing loop, which skips hidden buttons.
    makeFunctionButtonVisible(std::string("add"), !addListed);
    makeFunctionButtonVisible(std::string("more"), !overflow);
    // L runs back from the far edge and the list is walked in reverse. "add" finds its place by
    // adding moreW back to L, so it relies on "more" having been handled before it, that is, on
    // standing earlier in the list.
    double L = horizontal_ ? W : H;
    auto fbs = functionButtons();
    for (auto it = fbs.rbegin(); it != fbs.rend(); ++it) {
        auto& b = **it;
        if (b.isHidden()) continue;
        const std::string n = platform::asciiLowercase(b.name());
        if (n == "more") {
            L -= moreW;
            if (addListed) L -= kFnNewToolBarLayout;
            Rect r = horizontal_ ? Rect{L, (H - kFnNewToolBarLayout) * 0.5, moreW, kFnNewToolBarLayout} : Rect{0, L, W, kFnNewToolBarLayout};
            // r was computed in view coordinates, but the button sits inside the function area, so
            // the area's origin is taken off.
            r.origin.x -= fr.origin.x;
            r.origin.y -= fr.origin.y;
            placeFrame(b, r);
            b.isDraw = overflow;
        } else if (n == "add") {
            if (overflow) {
                L += moreW;
                Rect r = horizontal_ ? Rect{L, (H - kFnNewToolBarLayout) * 0.5, kFnNewToolBarLayout, kFnNewToolBarLayout} : Rect{0, L, W, kFnNewToolBarLayout};
                r.origin.x -= fr.origin.x;
                r.origin.y -= fr.origin.y;
                placeFrame(b, r);
            } else {
                placeFrame(b, {0, (H - kFnNewToolBarLayout) * 0.5, kFnNewToolBarLayout, kFnNewToolBarLayout});
            }
        }
    }
}

// Stretches the tip layer up to the function area, or to the bar's end when no function button is
// visible. Its first sublayer marks content cut off at the start, its last one content cut off at
// the end. Run it after layoutFunctionButton, whose frame it reads.
void ZEUINewToolBarView::layoutTipButton() {
    auto tips = leadingAndTrailingButtonParent();
    auto parent = normalButtonParent();
    auto fparent = functionButtonParent();
    if (!tips || !parent || !fparent) return;
    const double W = bounds().size.width, H = bounds().size.height;
    bool V = false;
    for (const auto& b : functionButtons()) V = V || !b->isHidden();
    double X = W, Y = H;
    if (V) (horizontal_ ? X : Y) = horizontal_ ? fparent->frame().origin.x : fparent->frame().origin.y;
    placeFrame(*tips, {0, 0, X, Y});
    const Rect N = parent->frame();
    const auto& subs = tips->sublayers();
    if (subs.empty()) return;
    if (!normaleButtons().empty()) {
        auto& leading = *subs.front();
        leading.setHidden((horizontal_ ? N.origin.x : N.origin.y) > -0.000001);
        placeFrame(leading,
                   horizontal_ ? Rect{0, 0, tipButtonDistence, H} : Rect{0, 0, W, tipButtonDistence});
    }
    auto& trailing = *subs.back();
    const double end = horizontal_ ? N.origin.x + N.size.width : N.origin.y + N.size.height;
    const double limit =
        V ? (horizontal_ ? fparent->frame().origin.x : fparent->frame().origin.y) : (horizontal_ ? W : H);
    // With the parent at -40, a content width of 300 and a limit of 200, the content ends at 260,
    // so the trailing tip shows.
    trailing.setHidden(end <= limit);
    const Rect P = tips->bounds();
    placeFrame(trailing, horizontal_ ? Rect{P.size.width - tipButtonDistence, 0, tipButtonDistence, H}
                                     : Rect{0, P.size.height - tipButtonDistence, W, tipButtonDistence});
}

// Adds the function area along the bar's direction only while it is shown; across it, the view's
// own size is used. A missing parent counts as zero.
Size ZEUINewToolBarView::currentSize() const {
    auto parent = normalButtonParent();
    auto fparent = functionButtonParent();
    const Rect N = parent ? parent->frame() : Rect{};
    const bool fShown = fparent && !fparent->isHidden();
    const Rect F = fparent ? fparent->frame() : Rect{};
    if (horizontal_) return {N.size.width + (fShown ? F.size.width : 0), bounds().size.height};
    return {bounds().size.width, N.size.height + (fShown ? F.size.height : 0)};
}

// The extra 1 each way leaves slack around the measured text. Without text or font the result is
// {1, 1}, so callers never get a zero size.
Size ZEUINewToolBarView::calcTextSize(const Text& text) const {
    const auto& font = appearance().font;
    if (!text || !font) return {1, 1};
    platform::TextAttributes attrs;
    attrs.font = *font;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
    const Size s = platform::AttributedString(*text, attrs).size();
    return {s.width + 1, s.height + 1};
}

// ---- hover indicator

platform::Color ZEUINewToolBarView::lineColor() const {
    // Only red, green and blue come from verLineColor; its own alpha is replaced by
    // verLineHoverAlpha. Without a colour the line is black.
    const platform::Color base = verLineColor.value_or(platform::Color(0, 0, 0, 1));
    return platform::Color(base.red(), base.green(), base.blue(), verLineHoverAlpha);
}

// Removing and adding again puts both layers after the root's other sublayers, with the line after
// the slide.
void ZEUINewToolBarView::addSildeLayer() {
    auto root = layer();
    auto slide = slidLayer(), line = lineslideLayer();
    if (!root || !slide || !line) return;
    slide->removeFromSuperlayer();
    line->removeFromSuperlayer();
    root->addSublayer(slide);
    root->addSublayer(line);
}

// Moves the indicator to the hovered button. The flags are set before the early returns, so even
// hovering a function button holds off the next right-aligned layout.
void ZEUINewToolBarView::mouseInSubButton(const ButtonRef& b) {
    if (pauseMouseInOutButton) return;
    bMouseInOut = true;
    isMakeBtnAgain = false;
    if (b && b->isFuncBtn) return;
    auto slide = slidLayer(), line = lineslideLayer();
    if (!slide || !line) return;
    // A null, selected or disabled button gets no highlight; the indicator is hidden without
    // animation.
    if (!b || b->isSelected() || !b->isEnabled()) {
        LayerTransaction::begin();
        LayerTransaction::setDisableActions(true);
        slide->setFrame(b ? b->slideRect() : Rect{});
        slide->setHidden(true);
        line->setFrame(b ? b->lineSlideRect() : Rect{});
        line->setHidden(true);
        LayerTransaction::commit();
        return;
    }
    if (resetSlideLayerFrame) {
        addSildeLayer();
        resetSlideLayerFrame = false;
        // A jump: nothing still sliding from an earlier hover.
        slide->removeAllAnimations();
        line->removeAllAnimations();
        LayerTransaction::begin();
        LayerTransaction::setDisableActions(true);
        slide->setFrame(b->slideRect());
        slide->setCornerRadius(b->cornerRadiusValue);
        slide->setHidden(false);
        line->setFrame(b->lineSlideRect());
        line->setHidden(false);
        slide->setBackgroundColor(slideHoverColor);
        line->setBackgroundColor(lineColor());
        LayerTransaction::commit();
        return;
    }
    slide->setBackgroundColor(slideHoverColor);
    line->setBackgroundColor(lineColor());
    // A hidden indicator is put in place with actions off, so it does not slide in from an old
    // position. A visible one is moved outside that transaction, which lets it glide over from the
    // previous button.
    if (slide->isHidden()) {
        LayerTransaction::begin();
        LayerTransaction::setDisableActions(true);
        slide->setFrame(b->slideRect());
        line->setFrame(b->lineSlideRect());
        LayerTransaction::commit();
    } else {
        line->setFrame(b->lineSlideRect());
        slide->setFrame(b->slideRect());
    }
    slide->setCornerRadius(b->cornerRadiusValue);
    slide->setHidden(false);
    line->setHidden(false);
}

// The indicator is only recoloured, not hidden, so the next hover can slide it on from here.
// Clearing bMouseInOut lets the next right-aligned layout run.
void ZEUINewToolBarView::mouseOutSubButton(const ButtonRef&) {
    if (pauseMouseInOutButton) return;
    if (auto slide = slidLayer()) slide->setBackgroundColor(slideHoverColorDisappear);
    if (auto line = lineslideLayer()) line->setBackgroundColor(slideHoverColorDisappear);
    bMouseInOut = false;
}

// Only a hidden indicator is parked on the first selected button; a shown one is left alone, so a
// layout does not pull it away from the hovered button.
void ZEUINewToolBarView::constructSileLayerFrame() {
    auto slide = slidLayer(), line = lineslideLayer();
    if (!slide || !slide->isHidden()) return;
    for (const auto& b : normaleButtons())
        if (b->isSelected()) {
            slide->setFrame(b->slideRect());
            if (line) line->setFrame(b->lineSlideRect());
            return;
        }
}

}  // namespace toolbars
