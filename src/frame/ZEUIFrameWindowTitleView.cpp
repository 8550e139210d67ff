/*
 * Draws a main window's title strip with four dock buttons near its right end, and turns a press
 * into either a dock toggle or a window drag. Drawing also sets the button rectangles, which
 * mouseDown and dockButtonRect then read, so hits are tested against the last layout drawn. The
 * dock numbers 0 to 3 mean left, bottom, right and the extra button throughout. A drag runs from
 * mouseDown through mouseDragged to mouseUp, which hands the window to the snapping and docking
 * functions of the main controller.
 */
#include "frame/ZEUIFrameWindowTitleView.h"

#include <fmt/format.h>

#include "frame/ZEMainController.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "shell/ShellState.h"
#include "xbase/MainFrameColor.h"

namespace frame {

HX_CLASS(ZEUIFrameWindowTitleView) {}

namespace {

platform::Color colorOf(int64_t v) {
    return platform::Color::fromInt(static_cast<uint32_t>(v));
}

// Null when the view is in no window or in one of another class; callers must check.
frame::ZEUIMainWindow* mainWindowOf(const platform::View& view) {
    return dynamic_cast<frame::ZEUIMainWindow*>(view.window().get());
}

// An event without a window has its location taken as screen coordinates already.
platform::Point screenPoint(const platform::Event& e) {
    auto w = e.windowPtr();
    return w ? w->convertPointToScreen(e.locationInWindow) : e.locationInWindow;
}

}  // namespace

ZEUIFrameWindowTitleView::ZEUIFrameWindowTitleView() = default;

ZEUIFrameWindowTitleView::ZEUIFrameWindowTitleView(const platform::Rect& frame) : platform::View(frame) {}

void ZEUIFrameWindowTitleView::drawRect(const platform::Rect&) {
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    // With a see-through background nothing is kept: paint runs each time and places the buttons
    // as it draws them.
    if (opaqueRect().isEmpty()) return paint();
    // The look: the colours the buttons take, their states and the size.
    const auto& c = xbase::gMainFrameColor;
    // The key must hold everything paint depends on. A colour or state added to the drawing but
    // not here would leave an old picture on screen.
    std::string key;
    for (int64_t v : {c.windowTitleBackground, c.dockStatusColor, c.hiddenDockStatusColor,
                      c.windowTitleButtonForeground, c.windowTitleButtonBackground, c.windowTitleButtonDownForeground,
                      c.windowTitleButtonDownBackground})
        platform::KeptPictures::appendBits(key, v);
    auto* window = mainWindowOf(*this);
    // Having no window counts as status 0 for every dock, which matches how the buttons are then
    // drawn, in their hidden look.
    for (int64_t dock = 0; dock < 4; ++dock)
        platform::KeptPictures::appendBits(key, window ? window->getToggleDockStatus(dock) : int64_t(0));
    for (double v : {bounds().width(), bounds().height()}) platform::KeptPictures::appendBits(key, v);
    // The buttons' places, for the hit tests, whether or not the picture is drawn again.
    placeButtons();
    picture_.draw(ctx, key, bounds(), [&](platform::GraphicsContext&) { paint(); });
}

void ZEUIFrameWindowTitleView::placeButtons() {
    placeLeftDock(), placeBottomDock(), placeRightDock(), placeRightMoreDock();
}

// Paint fills the whole bounds first, so a background of full alpha makes all of it opaque. This
// answer also decides whether drawRect may keep a picture.
platform::Rect ZEUIFrameWindowTitleView::opaqueRect() {
    return colorOf(xbase::gMainFrameColor.windowTitleBackground).alpha() >= 1 ? bounds() : platform::Rect();
}

void ZEUIFrameWindowTitleView::paint() {
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    ctx.setFillColor(colorOf(xbase::gMainFrameColor.windowTitleBackground));
    ctx.fillRect(bounds());
    // This host shows the buttons: drawn after the background, each placed after the one before.
    drawLeftDock();
    drawBottomDock();
    drawRightDock();
    drawRightMoreDock();
}

namespace {

// A dock-status button: stroked at 0.5 with its inner mark filled, in the shown or hidden colour.
void drawDockButton(const ZEUIFrameWindowTitleView& view, const platform::Rect& button,
                    const platform::Rect& mark, int64_t dock) {
    const auto& c = xbase::gMainFrameColor;
    auto* window = mainWindowOf(view);
    const bool shown = window && window->getToggleDockStatus(dock) != 0;
    const platform::Color color = colorOf(shown ? c.dockStatusColor : c.hiddenDockStatusColor);
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    ctx.setStrokeColor(color);
    ctx.setLineWidth(0.5);
    ctx.strokeRect(button);
    ctx.setFillColor(color);
    ctx.fillRect(mark);
}

}  // namespace

// The first button fixes the row, and each later one starts 4 points after its neighbour, so the
// four must be placed in order. In a strip 800 wide and 22 high the left button is at x 704, 18
// wide and 14 high; the others follow at 726, 748 and 770, the last ending at 788.
void ZEUIFrameWindowTitleView::placeLeftDock() {
    const platform::Rect b = bounds();
    rectLeftDock = {b.width() - b.height() - 74, b.y() + 4, b.height() - 4, b.height() - 8};
}
void ZEUIFrameWindowTitleView::placeBottomDock() {
    rectBottomDock = rectLeftDock.offsetBy(rectLeftDock.width() + 4, 0);
}
void ZEUIFrameWindowTitleView::placeRightDock() {
    rectRightDock = rectBottomDock.offsetBy(rectBottomDock.width() + 4, 0);
}
void ZEUIFrameWindowTitleView::placeRightMoreDock() {
    rectMoreDock = rectRightDock.offsetBy(rectRightDock.width() + 4, 0);
}

// The mark is a bar 3 points thick, set 2 points in from the edge where the dock sits: here the
// left, in the next two methods the bottom and the right.
void ZEUIFrameWindowTitleView::drawLeftDock() {
    placeLeftDock();
    const platform::Rect& r = rectLeftDock;
    drawDockButton(*this, r, {r.x() + 2, r.y() + 2, 3, r.height() - 4}, 0);
}

void ZEUIFrameWindowTitleView::drawBottomDock() {
    placeBottomDock();
    const platform::Rect& r = rectBottomDock;
    drawDockButton(*this, r, {r.x() + 2, r.maxY() - 5, r.width() - 4, 3}, 1);
}

void ZEUIFrameWindowTitleView::drawRightDock() {
    placeRightDock();
    const platform::Rect& r = rectRightDock;
    drawDockButton(*this, r, {r.maxX() - 5, r.y() + 2, 3, r.height() - 4}, 2);
}

void ZEUIFrameWindowTitleView::drawRightMoreDock() {
    placeRightMoreDock();
    const platform::Rect& r = rectMoreDock;
    const auto& c = xbase::gMainFrameColor;
    auto* window = mainWindowOf(*this);
    const bool shown = window && window->getToggleDockStatus(3) != 0;
    const platform::Color outline =
        colorOf(shown ? c.windowTitleButtonDownForeground : c.windowTitleButtonForeground);
    const platform::Color fill =
        colorOf(shown ? c.windowTitleButtonDownBackground : c.windowTitleButtonBackground);
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    ctx.setFillColor(fill);
    ctx.fillRect(r);
    ctx.setStrokeColor(outline);
    ctx.setLineWidth(0.5);
    ctx.strokeRect(r);
    ctx.setFillColor(outline);
    // Three rows of a small square and a longer bar, like a bulleted list, 4 points apart. In an
    // 18 by 14 button the last row covers y offsets 10 to 12, so it stays inside the outline.
    for (int row = 0; row < 3; ++row) {
        const double y = r.y() + 2 + 4 * row;
        ctx.fillRect({r.x() + 3, y, 2, 2});
        ctx.fillRect({r.x() + 7, y, 8, 2});
    }
}

// Goes from view to window to screen coordinates. The result is empty when the view has no window.
platform::Rect ZEUIFrameWindowTitleView::dockButtonRect() const {
    auto w = window();
    if (!w) return {};
    return w->convertRectToScreen(convertRectToView(rectMoreDock, nullptr));
}

void ZEUIFrameWindowTitleView::mouseDown(const platform::Event& e) {
    auto* window = mainWindowOf(*this);
    if (!window) return;
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Assumed handled until no button is found under the point. Docks 0 to 2 pass toggleDock a
    // rectangle in this view's coordinates, while dock 3 passes one on the screen.
    messageDone = true;
    const platform::Rect* dockRects[] = {&rectLeftDock, &rectBottomDock, &rectRightDock};
    bool hit = false;
    for (int64_t dock = 0; dock < 3 && !hit; ++dock) {
        if (!platform::pointInRectInclusive(p, *dockRects[dock])) continue;
        window->toggleDock(dock, *dockRects[dock]);
        hit = true;
    }
    if (!hit && platform::pointInRectInclusive(p, rectMoreDock)) {
        // Only the first click of a multi-click toggles the side bar.
        if (e.clickCount <= 1) window->toggleDock(3, dockButtonRect());
        // Later clicks of a multi-click count as a hit too, so they do not start a window drag.
        hit = true;
    }
    if (!hit) messageDone = false;
    setNeedsDisplay(true);
    if (messageDone || window->isFullScreen()) return;
    // The press no button took moves the window, as a title bar does.
    dragging_ = true;
    // Kept in screen coordinates because the window moves under the pointer, which shifts window
    // coordinates during the drag.
    startMouse_ = screenPoint(e);
    startOrigin_ = window->frame().origin;
}

void ZEUIFrameWindowTitleView::mouseDragged(const platform::Event& e) {
    auto* window = mainWindowOf(*this);
    if (!window || !dragging_) return;
    // Works from the start of the drag, not the last move, so no error builds up. Pressed at (500,
    // 400) with the origin at (100, 100), a pointer now at (530, 390) puts the origin at (130,
    // 90).
    window->setFrameOrigin(startOrigin_ + (screenPoint(e) - startMouse_));
    frame::trackDockIndicatorForWindow(std::dynamic_pointer_cast<frame::ZEUIMainWindow>(window->shared_from_this()));
}

// The drag state is cleared before any return, so a release without a window also ends the drag.
void ZEUIFrameWindowTitleView::mouseUp(const platform::Event&) {
    const bool wasDragging = dragging_;
    dragging_ = false;
    messageDone = false;
    auto* window = mainWindowOf(*this);
    if (!window || !wasDragging) return;
    auto held = std::dynamic_pointer_cast<frame::ZEUIMainWindow>(window->shared_from_this());
    // Docking is tried only when the window did not take a snapped screen area, and only while
    // dragging tabs out is enabled.
    if (!frame::finishWindowDragUndocked(held) && shell::state().TabDragOutEnabled)
        frame::dockDraggedWindowIntoTarget();
}

// Left empty on purpose of the override: a right click here does not reach the base class's
// handling.
void ZEUIFrameWindowTitleView::rightMouseDown(const platform::Event&) {}

std::string ZEUIFrameWindowTitleView::description() const {
    return fmt::format("hidden:{}, {}<{}>:{} {}", isHidden() ? 1 : 0, objectClass().name(),
                       static_cast<const void*>(this), identifier(), frame().toString());
}

}  // namespace frame
