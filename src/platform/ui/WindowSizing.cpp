// Window size limits, zoom, full screen and live resize.
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowBackend.h"

namespace platform {

namespace {

// Parents are called before their children, depth first.
void forEachView(View& view, void (View::*method)()) {
    (view.*method)();
    // The list is copied, so a callback that adds or removes subviews cannot invalidate this loop,
    // and the copy keeps each child alive until its turn.
    auto children = view.subviews();
    for (auto& s : children) forEachView(*s, method);
}

}  // namespace

void Window::setMinSize(const Size& size) {
    if (!changeProperty("minSize", minSize_, size)) return;
    if (native_) native_->setMinimumSize(size);
    // Setting the unchanged frame again lets the new minimum take hold at once instead of at the
    // next resize.
    setFrame(frame_);
}

void Window::setMaxSize(const Size& size) {
    if (changeProperty("maxSize", maxSize_, size)) setFrame(frame_);
}

// The native window's answer wins when it has one. Otherwise only the size is compared, within one
// unit: with a visible frame of 1920 by 1050 and a maximum width of 1200, a 1200 by 1050 window
// counts as zoomed wherever it lies.
bool Window::isZoomed() const {
    if (native_)
        if (auto maximized = native_->isMaximized()) return *maximized;
    Rect visible = Screen::screenForRect(frame_).visibleFrame;
    return std::abs(frame_.width() - std::min(visible.width(), maxSize_.width)) < 1 &&
           std::abs(frame_.height() - std::min(visible.height(), maxSize_.height)) < 1;
}

bool Window::zoomsThroughWindowSystem() const { return native_ && native_->isMaximized().has_value(); }

void Window::zoom() {
    if (isFullScreen()) return;
    // A true result means the native side took the change over, so userFrame_ is neither saved nor
    // used. On false the zoom is done here through setFrame.
    if (native_ && native_->setMaximized(!isZoomed())) return;
    if (isZoomed() && userFrame_) {
        Rect back = *userFrame_;
        userFrame_.reset();
        setFrame(back);
        return;
    }
    userFrame_ = frame_;
    Rect visible = Screen::screenForRect(frame_).visibleFrame;
    setFrame(Rect(visible.origin, Size{std::min(visible.width(), maxSize_.width), std::min(visible.height(), maxSize_.height)}));
}

bool Window::beginWindowManagerDrag(unsigned edges, const Point& pressOnScreen) {
    if (closed_ || isFullScreen() || !native_) return false;
    // Zero edges means a move, which a zoomed or fixed-size window may still start; only resizing
    // is refused.
    if (edges && (isZoomed() || !(styleMask_ & kWindowStyleResizable))) return false;
    return native_->beginWindowManagerDrag(edges, pressOnScreen);
}

std::shared_ptr<Window> Window::ownerWindow() const {
    if (auto o = owner_.lock(); o && o.get() != this && !o->isClosed()) return o;
    return nullptr;
}

void Window::miniaturize() {
    if (native_) native_->minimize();
}

// Entering saves the frame before anything changes it, and leaving puts it back, falling back to
// the current frame if none was saved.
void Window::toggleFullScreen() {
    if (isFullScreen()) {
        styleMask_ &= ~kWindowStyleFullScreen;
        if (native_) native_->setFullScreen(false);
        Rect back = beforeFullScreen_.value_or(frame_);
        beforeFullScreen_.reset();
        setFrame(back);
        return;
    }
    beforeFullScreen_ = frame_;
    styleMask_ |= kWindowStyleFullScreen;
    if (native_) native_->setFullScreen(true);
    // The limits do not apply to a full-screen window.
    Size min = minSize_, max = maxSize_;
    // The limits are widened just for the setFrame call below and restored right after it, so
    // later zooming and resizing see the real ones.
    minSize_ = {1, 1};
    maxSize_ = {1e7, 1e7};
    setFrame(Screen::screenForRect(frame_).frame);
    minSize_ = min;
    maxSize_ = max;
}

void Window::beginLiveResize() {
    if (liveResize_) return;
    // Set before the callbacks, so a nested call returns at the guard and views and delegate are
    // told once per resize.
    liveResize_ = true;
    if (contentView_) forEachView(*contentView_, &View::viewWillStartLiveResize);
    if (auto d = delegate()) d->windowWillStartLiveResize(*this);
}

void Window::endLiveResize() {
    if (!liveResize_) return;
    liveResize_ = false;
    if (contentView_) forEachView(*contentView_, &View::viewDidEndLiveResize);
    if (auto d = delegate()) d->windowDidEndLiveResize(*this);
    // Views that drew cheaply during the resize draw properly now.
    invalidateRect(Rect({0, 0}, frame_.size));
}

}  // namespace platform
