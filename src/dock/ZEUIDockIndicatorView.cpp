/*
 * Shows where a dragged tab would dock and answers which place the pointer is over. The window
 * converts a screen point for its content view, which finds the tab under it in the dock tree,
 * places the target squares, tests them and stores the hit; drawing later reads that stored state.
 * Squares 0 to 3 belong to the whole area and 4 to 8 to the tab group under the pointer. The view
 * counts y upwards while the tree counts it downwards, so points and rectangles are flipped
 * between the two. Results are 1 for the middle, 2 left, 3 right, 4 top, 5 bottom, -1 for nothing
 * and -2 for docking to the screen.
 */
#include "dock/ZEUIDockIndicatorView.h"

#include "dock/DockShellState.h"
#include "dock/ZEUIDockNode.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace dock {

HX_CLASS(ZEUIDockIndicatorView) {
    c.declare({
        property("hitDockIndex", &ZEUIDockIndicatorView::hitDockIndex),
        property("dockIndicatorDockType", &ZEUIDockIndicatorView::dockIndicatorDockType),
        method("isDockedOnView", &ZEUIDockIndicatorView::isDockedOnView),
        method("reset", &ZEUIDockIndicatorView::reset),
        method("undockToScreen", &ZEUIDockIndicatorView::undockToScreen),
    });
}

HX_CLASS(ZUEIDockIndicatorWindow) {
    // Goes through create so that finishCreation also runs for a window made by its class;
    // dockToScreen later replaces this first frame.
    c.factory([]() -> std::shared_ptr<platform::Object> {
        return ZUEIDockIndicatorWindow::create({10, 10, 100, 100});
    });
    c.declare({
        method("isDockedOnView", &ZUEIDockIndicatorWindow::isDockedOnView),
        method("reset", &ZUEIDockIndicatorWindow::reset),
        method("undockToScreen", &ZUEIDockIndicatorWindow::undockToScreen),
        method("getDockIndicatorDockType", &ZUEIDockIndicatorWindow::getDockIndicatorDockType),
    });
}

namespace {

const platform::Color kHit(0.6, 0, 0);
const platform::Color kIdle(0.5, 0.5, 0.5);

}  // namespace

// Places one set of squares with their previews and codes. Base 0 fills entries 0 to 3 along the
// edges of the area; any other base gives a compact cross of five centred in it, the fifth being
// the middle.
void ZEUIDockIndicatorView::layoutSet(int base, const platform::Rect& a) {
    const bool outer = base == 0;
    const double s = outer ? 32 : 24, hs = s / 2;
    platform::Rect cross = a;
    if (!outer) {
        // Three squares of 24 plus 8 make a cross 80 wide. Inside it the squares start at 2, 28
        // and 54, so they have margins and gaps of 2.
        const double side = 3 * s + 8;
        cross = {a.midX() - side / 2, a.midY() - side / 2, side, side};
    }
    const double cx = cross.x(), cy = cross.y(), cw = cross.width(), ch = cross.height();
    // The order is left, right, top, bottom, middle, and the four arrays below must keep it. In an
    // outer area of 800 by 600 the left square is at (2, 284) and the top one at (384, 566), the
    // larger y being the higher.
    const platform::Point origins[5] = {{cx + 2, cy + ch / 2 - hs},
                                        {cx + cw - 2 - s, cy + ch / 2 - hs},
                                        {cx + cw / 2 - hs, cy + ch - 2 - s},
                                        {cx + cw / 2 - hs, cy + 2},
                                        {cx + cw / 2 - hs, cy + ch / 2 - hs}};
    // A side preview takes 30 percent of the area: in a width of 800 the right one runs from 560
    // to 800. The middle preview covers the whole area.
    const platform::Rect previews[5] = {{a.x(), a.y(), a.width() * 0.3, a.height()},
                                        {a.x() + 0.7 * a.width(), a.y(), a.width() * 0.3, a.height()},
                                        {a.x(), a.y() + 0.7 * a.height(), a.width(), a.height() * 0.3},
                                        {a.x(), a.y(), a.width(), a.height() * 0.3},
                                        a};
    constexpr int64_t kOuterKind[4] = {2, 3, 4, 5}, kInnerKind[5] = {7, 8, 9, 5, 6};
    constexpr int64_t kType[5] = {2, 3, 4, 5, 1};
    for (int k = 0; k < (outer ? 4 : 5); ++k) {
        const int i = base + k;
        rectDockIndicatorMain[i] = {origins[k], {s, s}};
        rectDocked[i] = previews[k];
        dockIndicatorType[i] = outer ? kOuterKind[k] : kInnerKind[k];
        dockType[i] = kType[k];
    }
    // A strip across the full width whose upper edge lies 22 below the top: with height 600 and
    // tabHeight 24 it covers y 554 to 578. It depends on tabHeight, so that must be set before the
    // layout.
    if (outer) rectDockedTab = {a.x(), a.y() + a.height() - tabHeight - 22, a.width(), tabHeight};
}

void ZEUIDockIndicatorView::layoutIndicators() {
    layoutSet(0, bounds());
    if (innerShown()) layoutSet(4, rectDockedView);
}

void ZEUIDockIndicatorView::drawSet(int base) const {
    // Dereferenced without a test, so a current context is a precondition; drawRect checks for one
    // before it calls here.
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    for (int k = 0; k < (base == 0 ? 4 : 5); ++k) {
        const int i = base + k;
        const platform::Rect& r = rectDockIndicatorMain[i];
        const bool hit = i == hitDockIndex;
        ctx.setLineWidth(1);
        ctx.setStrokeColor(hit ? kHit : kIdle);
        ctx.strokeRect(r);
        ctx.setStrokeColor(platform::Color::whiteColor());
        ctx.strokeRect(r.insetBy(-1, -1));
        // The mark inside the square shows the docking side by filling only that half. A square of
        // 32 leaves 30 by 30 after the inset, and left docking keeps the left 15 of it. The middle
        // square, k of 4, keeps the whole mark.
        platform::Rect g = r.insetBy(1, 1);
        // Bottom-up: the upper half has the larger y.
        switch (k == 4 ? 6 : dockType[i]) {
            case 2:
                g.size.width /= 2;
                break;
            case 3:
                g.size.width /= 2, g.origin.x += g.size.width;
                break;
            case 4:
                g.size.height /= 2, g.origin.y += g.size.height;
                break;
            case 5:
                g.size.height /= 2;
                break;
            default:
                break;
        }
        ctx.setStrokeColor(hit ? platform::Color::redColor() : platform::Color::whiteColor());
        ctx.strokeRect(g);
        ctx.setFillColor(hit ? kHit : kIdle);
        ctx.fillRect(g);
    }
}

void ZEUIDockIndicatorView::drawRect(const platform::Rect& dirty) {
    (void)dirty;
    platform::GraphicsContext* pctx = platform::GraphicsContext::current();
    if (!pctx) return;
    platform::GraphicsContext& ctx = *pctx;
    // Docking to the screen replaces the squares altogether: the whole view is tinted, and a
    // rectangle with no width or height draws nothing.
    if (dockIndicatorDockType == -2) {
        if (rectDockedScreen.width() > 0 && rectDockedScreen.height() > 0) {
            ctx.setFillColor(platform::Color(1, 0, 0, 48 / 255.0));
            ctx.fillRect(bounds());
            ctx.setStrokeColor(platform::Color(1, 0.4, 0.4, 144 / 255.0));
            ctx.setLineWidth(5);
            ctx.strokeRect(bounds());
        }
        return;
    }
    if (!window) return;
    // Repeated here because the bounds may have changed since the last hit test.
    layoutIndicators();
    drawSet(0);
    if (innerShown()) drawSet(4);
    // Keeps the index within the nine entries of the arrays read below; -1 means that only the
    // squares are drawn.
    if (hitDockIndex < 0 || hitDockIndex > 8) return;
    const platform::Rect& r = rectDocked[static_cast<size_t>(hitDockIndex)];
    const double top = r.y() + r.height(), th = tabHeight, tw = tabWidth;
    // Only the middle square, kind 6, adds to an existing group, so only there does the previewed
    // tab come after the present tabs. With 3 tabs of width 100 and the preview at x 50 it spans
    // 350 to 450; for a side the new tab is the first.
    const double n =
        dockIndicatorType[static_cast<size_t>(hitDockIndex)] == 6 ? static_cast<double>(tabItems) : 0;
    // One closed outline of the future page with its tab: along the lower edge of the strip, up
    // and around the tab at position n, on to the right edge and back along the bottom. With the
    // top at 300 and tabHeight 24 the strip's edge is at y 277 and the tab rises to 299.
    platform::BezierPath outline;
    outline.moveTo({r.x() + 1, top - th + 1});
    outline.lineTo({r.x() + n * tw, top - th + 1});
    outline.lineTo({r.x() + n * tw, top - 1});
    outline.lineTo({r.x() + n * tw + tw, top - 1});
    outline.lineTo({r.x() + n * tw + tw, top - th + 1});
    outline.lineTo({r.x() + r.width() - 1, top - th + 1});
    outline.lineTo({r.x() + r.width() - 1, r.y()});
    outline.lineTo({r.x() + 1, r.y()});
    outline.close();
    const DockShellState& shell = DockShellState::instance();
    ctx.setFillColor(platform::Color::fromInt(shell.dropPreviewFill));
    ctx.fillPath(outline);
    ctx.setStrokeColor(platform::Color::fromInt(shell.dropPreviewStroke));
    ctx.setLineWidth(2);
    ctx.strokePath(outline);
    ctx.setFillColor(platform::Color::fromInt(shell.dropPreviewStroke));
    ctx.fillRect({r.x() + n * tw + 0.5, top - th, tw - 1, th - 1});
    if (tabTitle) {
        platform::TextAttributes attrs;
        attrs.font = platform::Font::fontWithName("Helvetica Neue", 13);
        attrs.foreground = platform::Color::whiteColor();
        attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
        // The text starts 18 inside the tab and ends 6 before its right edge; a longer title is
        // cut with an ellipsis.
        platform::AttributedString(*tabTitle, attrs)
            .drawInRect(ctx, {r.x() + n * tw + 18, top - th - 2, tw - 24, th - 1});
    }
}

int64_t ZEUIDockIndicatorView::hittestDock(const platform::Point& p,
                                           const std::shared_ptr<platform::Object>& target,
                                           const std::shared_ptr<ZEUIDockNode>& head,
                                           const std::optional<std::string>& title) {
    const double h = bounds().height();
    // The tree is asked with y measured from the top: in a view 600 high a point at y 550 becomes
    // 50. The squares are tested later with the unflipped p.
    const platform::Point q{p.x, h - p.y};
    auto tab = head ? head->hittestDockViewInfoAtPoint(q) : nullptr;
    if (tab != dockViewInfo || target != window) {
        dockViewInfo = tab;
        const platform::Rect v = tab ? tab->rectView : platform::Rect();
        // Turns the tab's rectangle back to the view's direction by its far edge: y 100 and height
        // 200 in a view 600 high give 300.
        rectDockedView = {v.x(), h - v.y() - v.height(), v.width(), v.height()};
        setNeedsDisplay(true);
    }
    auto packet = head ? head->hittestDockNodePacketAtPoint(q) : nullptr;
    // Zero outside a group, which places the previewed tab first.
    tabItems = packet && packet->info ? static_cast<int64_t>(packet->info->count()) : 0;
    tabHeight = tab ? tab->rectTabItem.height() : 0;
    tabWidth = tab ? static_cast<double>(tab->titleWidth) : 0;
    tabTitle = title;
    // The squares are placed for the current target before they are hit.
    layoutIndicators();
    int64_t hit = -1;
    // The first match wins, so an outer square takes precedence over an inner one that it
    // overlaps.
    for (int i = 0; i <= 8; ++i) {
        if (i >= 4 && !innerShown()) break;
        if (platform::pointInRectInclusive(p, rectDockIndicatorMain[static_cast<size_t>(i)])) {
            hit = i;
            break;
        }
    }
    // The tab band is tried only after the squares and counts as index 8, the middle of the inner
    // set, so dropping on it adds a tab.
    if (hit < 0 && platform::pointInRectInclusive(p, rectDockedTab)) hit = 8;
    if (hit != hitDockIndex || target != window) {
        hitDockIndex = hit;
        setNeedsDisplay(true);
    }
    // Stored only now because both comparisons above need the previous target to notice a change.
    window = target;
    dockIndicatorDockType = hit >= 0 ? dockType[static_cast<size_t>(hit)] : -1;
    return dockIndicatorDockType;
}

// Releases the target and the tab found for it, so the overlay does not keep them alive after the
// drag. With no target, drawRect shows no squares.
void ZEUIDockIndicatorView::reset() {
    window = nullptr;
    hitDockIndex = -1;
    rectDockedView.size = {0, 0};
    dockViewInfo = nullptr;
    undockToScreen();
}

// Can be called on each pointer move: the code is set every time, but a redraw is asked for only
// when the rectangle changes.
void ZEUIDockIndicatorView::dockToScreen(const platform::Rect& rect) {
    dockIndicatorDockType = -2;
    if (rect != rectDockedScreen) {
        rectDockedScreen = rect;
        setNeedsDisplay(true);
    }
}

bool ZEUIDockIndicatorView::undockToScreen() {
    // A width of zero stops the tint, and it also makes the next dockToScreen see a changed
    // rectangle and redraw, even for the same place as before. The result tells whether screen
    // docking was in force.
    rectDockedScreen.size.width = 0;
    if (dockIndicatorDockType != -2) return false;
    dockIndicatorDockType = -1;
    return true;
}

// ---- the panel

std::shared_ptr<ZUEIDockIndicatorWindow> ZUEIDockIndicatorWindow::create(const platform::Rect& contentRect) {
    std::shared_ptr<ZUEIDockIndicatorWindow> w(
        new ZUEIDockIndicatorWindow(contentRect, platform::kWindowStyleBorderless));
    w->finishCreation();
    return w;
}

void ZUEIDockIndicatorWindow::initContentView() {
    setContentView(std::make_shared<ZEUIDockIndicatorView>());
    // Fully transparent, so that only what the content view draws covers the windows beneath.
    setBackgroundColor(platform::Color(1, 1, 1, 0));
    setFloatingPanel(true);
}

// Null when the content view is missing or of another class. The callers below test for it and
// then answer -1, false or null, or do nothing.
std::shared_ptr<ZEUIDockIndicatorView> ZUEIDockIndicatorWindow::indicatorView() const {
    return std::dynamic_pointer_cast<ZEUIDockIndicatorView>(contentView());
}

int64_t ZUEIDockIndicatorWindow::hittestDock(const platform::Point& screenPoint,
                                             const std::shared_ptr<platform::Object>& target,
                                             const std::shared_ptr<ZEUIDockNode>& head,
                                             const std::optional<std::string>& title) {
    auto view = indicatorView();
    if (!view) return -1;
    // The screen is top-down and the view bottom-up: a plain offset would mirror every target.
    return view->hittestDock(view->convertPointFromScreen(screenPoint), target, head, title);
}

void ZUEIDockIndicatorWindow::dockToScreen(const platform::Rect& rect) {
    // The frame comes first because the view tints its whole bounds, so the window itself must
    // already cover the rectangle.
    setFrame(rect, true, false);
    if (auto view = indicatorView()) view->dockToScreen(rect);
}

bool ZUEIDockIndicatorWindow::isDockedOnView() const {
    auto view = indicatorView();
    return view && view->isDockedOnView();
}

void ZUEIDockIndicatorWindow::reset() {
    if (auto view = indicatorView()) view->reset();
}

std::shared_ptr<ZEUIDockViewInfo> ZUEIDockIndicatorWindow::getDockViewInfo() const {
    auto view = indicatorView();
    return view ? view->getDockViewInfo() : nullptr;
}

bool ZUEIDockIndicatorWindow::undockToScreen() {
    auto view = indicatorView();
    return view && view->undockToScreen();
}

int64_t ZUEIDockIndicatorWindow::getDockIndicatorDockType() const {
    auto view = indicatorView();
    // Without a view the answer is -1, the same as for a pointer over no square.
    return view ? view->dockIndicatorDockType : -1;
}

}  // namespace dock
