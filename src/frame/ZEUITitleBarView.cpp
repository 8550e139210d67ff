#include "frame/ZEUITitleBarView.h"

#include "frame/ZEUIKeyboardGeniusWindow.h"
#include "frame/ZEUIMainWindow.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "xbase/MainFrameColor.h"

namespace frame {

HX_CLASS(ZEUITitleBarView) {
    c.declare({
        property("title", &ZEUITitleBarView::title, &ZEUITitleBarView::setTitle),
        property("canFullScreen", &ZEUITitleBarView::canFullScreen, &ZEUITitleBarView::setCanFullScreen),
        property("canMoveWindow", &ZEUITitleBarView::canMoveWindow, &ZEUITitleBarView::setCanMoveWindow),
        method("performZoom", &ZEUITitleBarView::performZoom),
    });
}

namespace {

frame::ZEUIMainWindow* mainWindowOfTitleBarView(const platform::View& view) {
    return dynamic_cast<frame::ZEUIMainWindow*>(view.window().get());
}

}  // namespace

ZEUITitleBarView::ZEUITitleBarView() {
    setTagname(std::string("titlebar"));
}

void ZEUITitleBarView::setTitle(const std::string& title) {
    if (title_ == title) return;
    title_ = title;
    setNeedsDisplay(true);
}

void ZEUITitleBarView::drawRect(const platform::Rect& dirty) {
    widgets::ZEUIView::drawRect(dirty);  // the background colour
    if (title_.empty()) return;
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    // The widget's text colour, else the title colour of the frame, so that a dark title stays legible.
    platform::TextAttributes attrs;
    if (appearance().forecolor)
        attrs.foreground = *appearance().forecolor;
    else if (xbase::gMainFrameColor.windowTitleForeground)
        attrs.foreground = platform::Color::fromInt(uint32_t(xbase::gMainFrameColor.windowTitleForeground));
    platform::AttributedString text(title_, attrs);
    const platform::Size size = text.size();
    const platform::Rect b = bounds();
    text.drawInRect(ctx, {b.x() + (b.width() - size.width) / 2, b.y() + (b.height() - size.height) / 2,
                          size.width, b.height()});
}

bool ZEUITitleBarView::mouseDownCanMoveWindow() const {
    // The window manager moves a dialog by its drawn title bar too (the only one it has).
    auto w = window();
    if (!canMoveWindow_ || !w || !(mainWindowOfTitleBarView(*this) || !w->canBecomeMainWindow())) return false;
    auto genius = KeyboardGeniusWindow();
    return !(genius && genius->isVisible());
}

void ZEUITitleBarView::performZoom() {
    auto window = this->window();
    if (!window) return;
    // The window manager maximises and restores the window (to its work area and back).
    if (window->zoomsThroughWindowSystem()) return window->zoom();
    if (frameNormal_.isEmpty()) frameNormal_ = window->frame();
    if (window->frame() == frameNormal_)
        window->setFrame(platform::Screen::screenForRect(window->frame()).visibleFrame);
    else
        window->setFrame(frameNormal_);
}

void ZEUITitleBarView::viewDidEndLiveResize() {
    frameNormal_ = {};
}

void ZEUITitleBarView::mouseDown(const platform::Event& e) {
    pointMouseDown_ = convertPointFromView(e.locationInWindow, nullptr);
    if (canFullScreen_ && mainWindowOfTitleBarView(*this) && e.clickCount >= 2) performZoom();
    // Not passed on: the bar's press, double-click and click scripts never run.
}

bool ZEUITitleBarView::overCodeSearchField(const platform::Event& e) const {
    for (auto v = superview(); v; v = v->superview()) {
        auto* page = dynamic_cast<page::ZEUIPage*>(v.get());
        if (!page) continue;
        auto field = page->getWidgets("keyboardgenius");
        return field && field->bounds().contains(field->convertPointFromView(e.locationInWindow, nullptr));
    }
    return false;
}

void ZEUITitleBarView::mouseDragged(const platform::Event& e) {
    // Under a window manager a drag of the bar's free part moves the window through it (a dialog's too).
    if (auto w = this->window(); w && mouseDownCanMoveWindow() && !overCodeSearchField(e) && w->beginWindowManagerDrag(0, w->convertPointToScreen(convertPointToView(pointMouseDown_, nullptr))))
        return;
    auto* window = mainWindowOfTitleBarView(*this);
    if (!canMoveWindow_ || !window) return;
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (overCodeSearchField(e)) return;
    platform::Rect f = window->frame();
    // The bar is flipped like the screen: the window follows the pointer with the pressed point under it.
    window->setFrameOrigin({f.x() + p.x - pointMouseDown_.x, f.y() + p.y - pointMouseDown_.y});
}

}  // namespace frame
